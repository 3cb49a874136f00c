/*
 * Builds the sidebar's column once and keeps its rows in step with the store. A click on a row
 * only calls the store's go(); the row is not marked there but in refresh(), which runs on the
 * store's signals and gives each row its count and selection anew. The foot's settings request is
 * passed on as the view's own signal.
 */
#include "SidebarView.h"

#include "AppModel.h"
#include "ClientSwitcher.h"
#include "PlaceRow.h"
#include "StatusFoot.h"
#include "Views/Kit/Accessibility.h"
#include "Views/Theme.h"

#include <QAccessible>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavo {

namespace {

// The upper-cased section label between the places and the client's pages. It draws its text itself: a
// label widget would always be read as plain text, never as the heading it is.
class SidebarLabel : public QWidget {
public:
    // Upper-cased once here, so the text that is measured, drawn and read out is the same.
    SidebarLabel(const QString &text, QWidget *parent) : QWidget(parent), m_text(text.toUpper())
    {
        m_font = Font::eyebrow();
        m_font.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
        // These margins count twice: sizeHint() adds them to the text, and paintEvent() draws
        // inside the contentsRect() they leave. A font 13 high gives a label of 13 + 18 + 5 = 36.
        setContentsMargins(9, 18, 9, 5);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setObjectName(QStringLiteral("sidebarLabel"));
        Accessibility::setRole(this, QAccessible::Heading);
        setAccessibleName(m_text);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(m_font);
        const QMargins m = contentsMargins();
        return QSize(fm.horizontalAdvance(m_text) + m.left() + m.right(), fm.height() + m.top() + m.bottom());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(m_font);
        p.setPen(Palette::tertiary(this));
        p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
    QFont m_font;
};

} // namespace

SidebarView::SidebarView(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("sidebar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_switcher = new ClientSwitcher(m_store, this);
    auto *switcherBox = new QVBoxLayout;
    switcherBox->setContentsMargins(10, 6, 10, 12);
    switcherBox->addWidget(m_switcher);
    column->addLayout(switcherBox);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without scroll bars it is no control: Tab goes from the client switcher straight to the places.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The list follows the viewport's width, so the rows stretch and shrink with the sidebar.
    scroll->setWidgetResizable(true);
    auto *list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(10, 0, 10, 10);
    rows->setSpacing(1);
    using K = Screen::Kind;
    // The hints are the digits of the application's shortcuts: the calendar is Ctrl+7, the client's pages
    // after it Ctrl+4 to Ctrl+6.
    const PlaceRow::Spec specs[] = {
        {Screen::of(K::Review), QStringLiteral("Review"), QStringLiteral("rectangle.stack.badge.play"),
         QStringLiteral("1"), true},
        {Screen::of(K::Approved), QStringLiteral("Approved"), QStringLiteral("checkmark.seal"),
         QStringLiteral("2"), false},
        {Screen::of(K::Library), QStringLiteral("Library"), QStringLiteral("film.stack"), QStringLiteral("3"),
         false},
        {Screen::of(K::Calendar), QStringLiteral("Calendar"), QStringLiteral("calendar"), QStringLiteral("7"),
         false},
        {Screen::of(K::Client), QStringLiteral("Strategy & Brand"), QStringLiteral("slider.horizontal.3"),
         QStringLiteral("4"), false},
        {Screen::of(K::Billing), QStringLiteral("Billing"), QStringLiteral("creditcard"), QStringLiteral("5"),
         false},
        {Screen::of(K::Performance), QStringLiteral("Performance"), QStringLiteral("chart.bar"),
         QStringLiteral("6"), false},
    };
    for (const PlaceRow::Spec &spec : specs) {
        // The heading goes in just before the Client entry, so it follows that entry if the table
        // is reordered.
        if (spec.screen.kind == K::Client)
            rows->addWidget(new SidebarLabel(QStringLiteral("Client"), list));
        auto *row = new PlaceRow(spec, list);
        // The screen is captured by value because the table of specs is local and gone by the time
        // of a click.
        connect(row, &QAbstractButton::clicked, this, [this, screen = spec.screen] { m_store.go(screen); });
        rows->addWidget(row);
        m_rows.append(row);
    }
    // Takes the spare height, so the rows stay together at the top.
    rows->addStretch(1);
    // Handed over once its layout is set, as QScrollArea expects; the scroll area then owns the
    // list and the rows in it.
    scroll->setWidget(list);
    // Only the scroll area stretches, which holds the switcher at the top and the foot at the
    // bottom.
    column->addWidget(scroll, 1);

    m_foot = new StatusFoot(m_store, this);
    connect(m_foot, &StatusFoot::settingsRequested, this, &SidebarView::settingsRequested);
    column->addWidget(m_foot);

    // The loop needs signals of one and the same type, so one with other arguments would need its
    // own connect. refresh() follows only these: a count taken from other store data needs its
    // signal here too.
    for (auto signal :
         {&AppModel::placeChanged, &AppModel::selectionChanged, &AppModel::allClipsChanged,
          &AppModel::allVideosChanged, &AppModel::workspacesChanged, &AppModel::workspaceIdChanged,
          &AppModel::allPlansChanged, &AppModel::calendarWeekChanged})
        connect(&m_store, signal, this, &SidebarView::refresh);
    // The signals tell only of later changes, so the first counts and selection are set here.
    refresh();
}

PlaceRow *SidebarView::row(const QString &title) const
{
    for (PlaceRow *row : m_rows) {
        // The match is exact and case-sensitive: "review" finds no row.
        if (row->spec().title == title)
            return row;
    }
    return nullptr;
}

void SidebarView::refresh()
{
    const Screen screen = m_store.screen();
    // Looked up once, before the loop, since only the calendar row uses it; it is empty when the
    // shown week has no plan.
    const std::optional<PostingPlan> plan = m_store.plan(m_store.shownWeek());
    for (PlaceRow *row : std::as_const(m_rows)) {
        // Starts at 0 for each row, so places without a case below never show a count.
        qint64 count = 0;
        switch (row->spec().screen.kind) {
        case Screen::Kind::Review:
            count = m_store.reviewQueueCount();
            break;
        case Screen::Kind::Approved:
            count = m_store.approvedCount();
            break;
        case Screen::Kind::Calendar:
            // Not a number of posts but a flag: 1 while the shown week's plan is proposed, 0 for
            // any other status or no plan.
            count = plan && plan->status == u"proposed" ? 1 : 0;
            break;
        default:
            break;
        }
        row->setCount(count);
        // The whole screen is compared, not just its kind; if no row matches, none is selected.
        row->setSelected(screen == row->spec().screen);
    }
}

} // namespace tavo
