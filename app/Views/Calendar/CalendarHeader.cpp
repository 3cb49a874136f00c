/*
 * Shows the week's title, state chip, summary, navigation and plan decisions, and rearranges them
 * to fit the width. Data comes in through setWeek, which keeps the plan and week, then fills the
 * chip, summary and week label and decides which buttons show. Clicks go the other way: each
 * handler calls the store and changes no widget itself. The kept plan is shared by the summary's
 * clock callback and the Reject and Approve handlers. Resizes and layout requests both lead to
 * arrange, which switches between one row and two stacked rows.
 */
#include "CalendarHeader.h"

#include "AppModel.h"
#include "CalendarTexts.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/RelativeClock.h"
#include "Views/Kit/ThemedLabel.h"
#include "Week.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtMath>

namespace tavo {

namespace {

// Used for both measuring in sizeHint and drawing in paintEvent; if the two used different fonts,
// the label could be cut off or sit loosely in its capsule.
QFont chipFont()
{
    return Font::system(11, QFont::Medium);
}
constexpr qreal kChipPadX = 8, kChipPadY = 4, kDot = 6, kDotGap = 5;

// The week buttons: borderless, secondary, at the large control size, and never taking the focus from the
// place on a click (the place keeps the arrow keys).
QPushButton *navigationButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setFocusPolicy(Qt::TabFocus);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// ---- PlanStatusChip

PlanStatusChip::PlanStatusChip(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("planStatusChip"));
    // Fixed in both directions, so the layout gives the chip its sizeHint and the capsule hugs the
    // label instead of stretching across the title row.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    hide();
}

// Without a plan the chip is only hidden: the label and colour of the last plan stay, so label()
// alone does not tell whether a plan is shown.
void PlanStatusChip::setPlan(const std::optional<PostingPlan> &plan)
{
    const std::optional<CalendarTexts::Chip> chip = CalendarTexts::chip(plan);
    setVisible(chip.has_value());
    if (!chip)
        return;
    m_label = chip->label;
    m_color = chip->color;
    setAccessibleName(m_label);
    // The width depends on the label, so the layout has to ask for sizeHint again; update() alone
    // would repaint the new label at the old width.
    updateGeometry();
    update();
}

QSize PlanStatusChip::sizeHint() const
{
    const QFontMetricsF fm(chipFont());
    // The fixed parts take 2 * 8 + 6 + 5 = 27 pixels. A label 50.3 wide gives 77.3, rounded up to
    // 78, so a fraction of a pixel never clips the last letter.
    return {qCeil(2 * kChipPadX + kDot + kDotGap + fm.horizontalAdvance(m_label)),
            qCeil(2 * kChipPadY + fm.height())};
}

void PlanStatusChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The colour is resolved against this widget at each paint and not stored as a QColor, so a
    // repaint is enough to pick up another resolved value.
    const QColor color = m_color.resolved(this);
    QPainterPath capsule;
    // Half the height as the radius makes both ends full half circles at whatever height the font
    // gives.
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.fillPath(capsule, Palette::withOpacity(color, 0.14));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // Centred vertically: in a chip 22 high the dot starts at (22 - 6) / 2 = 8.
    p.drawEllipse(QRectF(kChipPadX, (height() - kDot) / 2.0, kDot, kDot));
    p.setFont(chipFont());
    p.setPen(Palette::primary(this));
    // The text starts at 8 + 6 + 5 = 19, the same sum sizeHint uses. The rectangle runs past the
    // right edge, which does no harm because left-aligned text of the measured width ends before
    // the padding.
    p.drawText(QRectF(kChipPadX + kDot + kDotGap, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
               m_label);
}

// ---- CalendarHeader

CalendarHeader::CalendarHeader(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("calendarHeader"));
    m_row = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(16);

    m_titleBlock = new QVBoxLayout;
    m_titleBlock->setSpacing(6);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    QFont titleFont = Font::pageTitle();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    auto *title = new ThemedLabel(QStringLiteral("CALENDAR"), titleFont, Foreground::Primary, this);
    title->setWordWrap(false);
    // Level with the other places' titles, which keep room for the marks of capitals.
    title->keepRoomForMarksAbove();
    // The place's name is never shortened: the summary under it gives way, and the controls move below it.
    title->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    titleRow->addWidget(title, 0, Qt::AlignVCenter);
    m_chip = new PlanStatusChip(this);
    titleRow->addWidget(m_chip, 0, Qt::AlignVCenter);
    // Takes the spare width of the title row, so the chip stays right beside the title.
    titleRow->addStretch(1);
    m_titleBlock->addLayout(titleRow);
    m_summary = new ThemedLabel(QString(), Font::system(13.5), Foreground::Secondary, this);
    m_summary->setObjectName(QStringLiteral("calendarSummary"));
    m_summary->setWordWrap(false);
    m_titleBlock->addWidget(m_summary);
    // "drafted 2 minutes ago" moves on while the header shows.
    RelativeClock::keep(m_summary, [this] {
        // Built from the members and not from captured values, so each run describes the plan and
        // week last given to setWeek. Keep the arguments the same as in setWeek, or the summary
        // would change its wording when the clock next runs.
        return CalendarTexts::summary(m_plan, m_store.entries(m_shownWeek).size(), m_store.channels().size());
    });
    m_row->addLayout(m_titleBlock);
    // In one row this stretch pushes the controls to the right edge. It follows the row's
    // direction, so when stacked it takes up spare height instead.
    m_row->addStretch(1);

    auto *navigation = new QHBoxLayout;
    navigation->setSpacing(2);
    m_previous = navigationButton(QString(), this);
    m_previous->setObjectName(QStringLiteral("previousWeek"));
    m_previous->setIcon(Icons::icon(u"chevron.left", Foreground::Secondary));
    m_previous->setIconSize(QSize(16, 16));
    m_previous->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    m_previous->setToolTip(QStringLiteral("Previous week (Ctrl+[ or ←)"));
    // The button has an icon and no text, so a screen reader depends on this name.
    m_previous->setAccessibleName(QStringLiteral("Previous week"));
    connect(m_previous, &QPushButton::clicked, this, [this] { move(-1); });
    navigation->addWidget(m_previous);
    m_week = navigationButton(QString(), this);
    m_week->setObjectName(QStringLiteral("thisWeek"));
    m_week->setFont(Font::withTabularDigits(Font::system(13, QFont::DemiBold)));
    // Shorter week labels all get the same width, so the arrows do not shift under the pointer
    // while stepping through weeks.
    m_week->setMinimumWidth(150);
    m_week->setToolTip(QStringLiteral("Back to this week"));
    // The current time is read at the click, not when the header is built, so the button still
    // finds the right week after midnight has passed.
    connect(m_week, &QPushButton::clicked, this,
            [this] { m_store.setCalendarWeek(Week::monday(QDateTime::currentDateTime())); });
    navigation->addWidget(m_week);
    m_next = navigationButton(QString(), this);
    m_next->setObjectName(QStringLiteral("nextWeek"));
    m_next->setIcon(Icons::icon(u"chevron.right", Foreground::Secondary));
    m_next->setIconSize(QSize(16, 16));
    m_next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
    m_next->setToolTip(QStringLiteral("Next week (Ctrl+] or →)"));
    m_next->setAccessibleName(QStringLiteral("Next week"));
    connect(m_next, &QPushButton::clicked, this, [this] { move(1); });
    navigation->addWidget(m_next);
    // The week's navigation and the plan's decisions stay together: beside the title where the width
    // holds all of them, else in a row of their own under it, the decisions at its trailing edge.
    m_controls = new QHBoxLayout;
    m_controls->setSpacing(0);
    m_controls->addLayout(navigation);
    m_controls->addSpacing(16);
    m_controls->addStretch(1);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_reject = quietButton(new QPushButton(QStringLiteral("Reject"), this));
    m_reject->setObjectName(QStringLiteral("rejectPlan"));
    // Qt replaces a button's shortcut whenever its text is set, so a later setText on this button
    // would need the shortcut set again. While the button is hidden, Qt does not trigger its
    // shortcut.
    m_reject->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backspace));
    m_reject->setToolTip(QStringLiteral("Set this plan aside (Ctrl+Backspace). Nothing is scheduled."));
    connect(m_reject, &QPushButton::clicked, this, [this] {
        if (m_plan)
            m_store.reject(*m_plan);
    });
    actions->addWidget(m_reject);
    m_approve = prominentButton(new QPushButton(QStringLiteral("Approve Week"), this));
    m_approve->setObjectName(QStringLiteral("approvePlan"));
    m_approve->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    // The handler passes the plan kept by the last setWeek, the one the user was looking at. The
    // test guards the dereference when the week has no plan.
    connect(m_approve, &QPushButton::clicked, this, [this] {
        if (m_plan)
            m_store.approve(*m_plan);
    });
    actions->addWidget(m_approve);
    m_draft = prominentButton(new QPushButton(QStringLiteral("Draft a Plan"), this));
    m_draft->setObjectName(QStringLiteral("draftPlan"));
    m_draft->setIcon(Icons::icon(u"sparkles", Foreground(Palette::ink)));
    m_draft->setToolTip(QStringLiteral("tavo proposes a week of posts from the approved clips. Free."));
    connect(m_draft, &QPushButton::clicked, this, [this] { m_store.draftShownWeek(); });
    actions->addWidget(m_draft);
    for (QPushButton *button : {m_reject, m_approve, m_draft}) {
        button->setFocusPolicy(Qt::TabFocus);
        button->setAutoDefault(false);
    }
    m_controls->addLayout(actions);
    m_row->addLayout(m_controls);
    setControlSize(this, ControlSize::Large);
}

// Compares with the size hints of the two parts, which do not depend on the current direction, so
// the answer cannot flip back and forth after a switch. With a title block of 400, spacing of 16
// and controls of 500, one row needs 916; a width of exactly 916 still counts as enough.
bool CalendarHeader::inOneRow(int width) const
{
    return width >= m_titleBlock->sizeHint().width() + m_row->spacing() + m_controls->sizeHint().width();
}

// Without this override the one-row arrangement would report the sum of both parts as its minimum,
// and the parent layout would never make the header narrow enough to stack. With minimums of 300
// and 420 the width reported is 420.
QSize CalendarHeader::minimumSizeHint() const
{
    // At its narrowest the header stacks its two parts, so the place never asks for the width of one row;
    // the height is that of the arrangement shown.
    const int width = qMax(m_titleBlock->minimumSize().width(), m_controls->minimumSize().width());
    return {width, m_row->minimumSize().height()};
}

// Does nothing when the direction is already right. That check ends the cycle: a switch causes a
// new layout request and perhaps a resize, both of which call this method again.
void CalendarHeader::arrange()
{
    const QBoxLayout::Direction direction =
        inOneRow(width()) ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_row->direction() == direction)
        return;
    m_row->setDirection(direction);
    // The place above lays the header out again at the height of its new arrangement.
    updateGeometry();
}

void CalendarHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

bool CalendarHeader::event(QEvent *event)
{
    // The base class handles the event first and its answer is returned unchanged, so rearranging
    // does not alter how the event is delivered.
    const bool handled = QWidget::event(event);
    // Buttons shown or hidden and a summary grown or shortened change what one row needs.
    if (event->type() == QEvent::LayoutRequest)
        arrange();
    return handled;
}

// The plan and week are stored before any widget changes, because the summary callback and the
// decision buttons read them. Safe to call again with the same values, as each call sets every
// widget's state anew.
void CalendarHeader::setWeek(const QString &week, const std::optional<PostingPlan> &plan)
{
    m_plan = plan;
    m_shownWeek = week;
    m_chip->setPlan(plan);
    m_summary->setText(CalendarTexts::summary(plan, m_store.entries(week).size(), m_store.channels().size()));
    m_week->setText(Week::label(week));

    // The choice is made in one place, so the decision pair and the draft button cannot show
    // together; for an approved plan none of the three shows.
    const CalendarTexts::PlanActions actions = CalendarTexts::actions(plan, !m_store.channels().isEmpty());
    const bool decide = actions == CalendarTexts::PlanActions::Decide;
    m_reject->setVisible(decide);
    m_approve->setVisible(decide);
    m_draft->setVisible(actions == CalendarTexts::PlanActions::Draft);
    // Decide is returned only for a plan that exists, which is what makes the dereferences of plan
    // below valid.
    if (decide) {
        m_approve->setEnabled(!plan->items.isEmpty());
        m_approve->setToolTip(CalendarTexts::approveHelp(*plan));
    }
}

QString CalendarHeader::summaryText() const
{
    return m_summary->text();
}

// Steps from the store's week and not from m_shownWeek, which changes only at the next setWeek. A
// negative count goes back: -1 is the previous week.
void CalendarHeader::move(qint64 weeks)
{
    m_store.setCalendarWeek(Week::shifted(m_store.shownWeek(), weeks));
}

} // namespace tavo
