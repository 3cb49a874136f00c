#include "AppShell.h"

#include "AppModel.h"
#include "ClientPage.h"
#include "PlaceholderPage.h"
#include "ShellKeys.h"
#include "Updater.h"
#include "Views/Billing/BillingPage.h"
#include "Views/Calendar/CalendarPlace.h"
#include "Views/Icons.h"
#include "Views/Kit/EmptyState.h"
#include "Views/Kit/HeldKeyboard.h"
#include "Views/Kit/KeyboardHome.h"
#include "Views/Kit/PageToolbar.h"
#include "Views/Kit/SheetPlacement.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Learnings/NotesSheet.h"
#include "Views/Places/VideosPlace.h"
#include "Views/Publishing/PerformanceView.h"
#include "Views/Review/ApprovedView.h"
#include "Views/Review/ReviewView.h"
#include "Views/Root/Requests.h"
#include "Views/Root/Spinner.h"
#include "Views/Root/WindowCommands.h"
#include "Views/Setup/SetupView.h"
#include "Views/Sidebar/PlaceRow.h"
#include "Views/Sidebar/SidebarView.h"
#include "Views/Theme.h"
#include "Views/Update/UpdateToolbarButton.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavo {

namespace {

// A spinner over a title and one sentence: the engine's pages that wait for it.
QWidget *waitingPage(const QString &title, const QString &sentence, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->setSpacing(12);
    column->addStretch(1);
    auto *spinner = new Spinner(24, page);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addWidget(new ThemedLabel(title, Font::system(17, QFont::DemiBold), Foreground::Primary, page), 0,
                      Qt::AlignHCenter);
    column->addWidget(new ThemedLabel(sentence, Font::system(13.5), Foreground::Secondary, page), 0,
                      Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

QWidget *startingPage(QWidget *parent)
{
    return waitingPage(QStringLiteral("Starting the engine"),
                       QStringLiteral("The first launch takes about a minute while the engine starts."),
                       parent);
}

QWidget *readingPage(QWidget *parent)
{
    return waitingPage(AppModel::readingText(),
                       QStringLiteral("tavo shows your videos as soon as the engine's state is read."),
                       parent);
}

// Beside the page the user goes on working in: a small spinner and one quiet sentence.
QWidget *makeRestartingLine(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setObjectName(QStringLiteral("engineRestarting"));
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new Spinner(12, line), 0, Qt::AlignVCenter);
    auto *text =
        // Only what the store keeps for the new engine is promised here: anything else asked for meanwhile is
        // refused at once, with its own banner.
        new ThemedLabel(
            QStringLiteral("The engine is restarting. Decisions and client edits are sent when it's back."),
            Font::system(12), Foreground::Secondary, line);
    text->setObjectName(QStringLiteral("engineRestartingText"));
    row->addWidget(text, 0, Qt::AlignVCenter);
    line->setAccessibleName(text->text());
    line->hide();
    return line;
}

// Beside a page whose state the store read before, while the engine's answers cannot be read: the page shows
// what was last read, and this says so; the reason is in its tooltip (and was in a banner once).
QWidget *makeUnreadLine(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setObjectName(QStringLiteral("engineStateUnread"));
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), 12, Palette::wait, line), 0,
                   Qt::AlignVCenter);
    auto *text = new ThemedLabel(
        QStringLiteral("Not up to date: tavo can't read the engine's latest state, and keeps trying."),
        Font::system(12), Foreground::Secondary, line);
    text->setObjectName(QStringLiteral("engineStateUnreadText"));
    row->addWidget(text, 0, Qt::AlignVCenter);
    line->setAccessibleName(text->text());
    line->hide();
    return line;
}

QWidget *unreadPage(const QString &why, QWidget *parent)
{
    return new EmptyState(
        QStringLiteral("exclamationmark.triangle"), QStringLiteral("tavo can't read the engine's state"),
        why + QStringLiteral("\n\nNothing was changed. tavo keeps asking the engine, and shows "
                             "your videos as soon as it can read them."),
        std::nullopt, parent);
}

} // namespace

AppShell::AppShell(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("appShell"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setChildrenCollapsible(false);
    m_split->setHandleWidth(1);
    outer->addWidget(m_split);

    m_sidebar = new SidebarView(m_store, m_split);
    m_sidebar->setMinimumWidth(212);
    m_sidebar->setMaximumWidth(320);
    connect(m_sidebar, &SidebarView::settingsRequested, this, &AppShell::settingsRequested);
    m_split->addWidget(m_sidebar);

    m_detail = new QWidget(m_split);
    m_detail->setMinimumWidth(620);
    // A sheet the page opens stands over the page, leaving the sidebar's places and counts in view.
    SheetPlacement::setSheetArea(m_detail);
    auto *detail = new QVBoxLayout(m_detail);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(0);
    // The detail column's toolbar: a flexible space, the update button (shown only while an update is
    // available), the items of the page on show, then "New Video".
    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 6, 12, 6);
    m_restarting = makeRestartingLine(m_detail);
    toolbar->addWidget(m_restarting);
    m_unread = makeUnreadLine(m_detail);
    toolbar->addWidget(m_unread);
    toolbar->addStretch(1);
    m_updateButton = new UpdateToolbarButton(AppUpdater::shared(), m_detail);
    toolbar->addWidget(m_updateButton);
    m_newVideo = new QToolButton(m_detail);
    m_newVideo->setObjectName(QStringLiteral("newVideo"));
    m_newVideo->setText(QStringLiteral("New Video"));
    m_newVideo->setIcon(Icons::icon(u"plus"));
    m_newVideo->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_newVideo->setAutoRaise(true);
    m_newVideo->setToolTip(QStringLiteral("Cut a new video with its own prompt and settings (Ctrl+N)"));
    connect(m_newVideo, &QToolButton::clicked, this, [this] { m_store.setPlayground(Requests::empty()); });
    toolbar->insertWidget(toolbar->indexOf(m_updateButton) + 1, new PageToolbar(m_detail));
    toolbar->addWidget(m_newVideo);
    detail->addLayout(toolbar);
    m_split->addWidget(m_detail);
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({240, 1000});

    m_keys = new ShellKeys(m_store, this);
    m_parkedKeyboard = new HeldKeyboard(this);
    // A control of a page that is disabled, hidden or removed under the keyboard leaves it with its page,
    // never with the next button of the chain (see KeyboardHome.h).
    KeyboardHome::install();

    // A selection made by any route while the calendar shows brings back the page of the selected item.
    connect(&m_store, &AppModel::selectionChanged, this, [this] {
        if (m_store.place() == Place::Calendar)
            m_store.setPlace(Place::Videos);
    });
    connect(&WindowCommands::center(), &WindowCommands::tavoOpenNotes, this, &AppShell::openNotes);
    connect(&WindowCommands::center(), &WindowCommands::tavoOpenClient, this,
            [this] { m_store.go(Screen::of(Screen::Kind::Client)); });
    for (auto signal : {&AppModel::engineStateChanged, &AppModel::placeChanged, &AppModel::selectionChanged,
                        &AppModel::stateUnreadChanged, &AppModel::knowsEngineStateChanged})
        connect(&m_store, signal, this, &AppShell::refreshDetail);
    refreshDetail();
}

QString AppShell::detailKey(const AppModel &store)
{
    const EngineState &state = store.engineState();
    switch (state.kind) {
    case EngineState::Kind::SettingUp:
        return QStringLiteral("setup");
    case EngineState::Kind::Starting:
        // Only the first start has nothing to show but itself; an engine starting again leaves the page the
        // user works in where it is.
        if (!store.knowsEngineState())
            return QStringLiteral("starting");
        break;
    case EngineState::Kind::Failed:
        return QStringLiteral("failed");
    case EngineState::Kind::Ready:
        // An engine whose first state could not be read has not said that it holds nothing: no screen's
        // page (a library's first-run page above all) stands for it.
        if (!store.knowsEngineState() && store.stateUnread())
            return QStringLiteral("unread");
        // Nor one whose first state is still on its way: a large one takes a while to come and be read.
        if (!store.knowsEngineState())
            return QStringLiteral("reading");
        break;
    }
    switch (store.screen().kind) {
    case Screen::Kind::Video:
    case Screen::Kind::Library:
        return QStringLiteral("videos");
    case Screen::Kind::Review:
        return QStringLiteral("review");
    case Screen::Kind::Approved:
        return QStringLiteral("approved");
    case Screen::Kind::Calendar:
        return QStringLiteral("calendar");
    case Screen::Kind::Client:
        return QStringLiteral("client");
    case Screen::Kind::Billing:
        return QStringLiteral("billing");
    case Screen::Kind::Performance:
        return QStringLiteral("performance");
    }
    return QStringLiteral("videos");
}

bool AppShell::isEnginePage(const QString &key)
{
    return key == u"setup" || key == u"starting" || key == u"reading" || key == u"failed" || key == u"unread";
}

bool AppShell::isKeptPage(const QString &key)
{
    // Pages of many rows and cards whose building takes long enough to be seen; they follow the store in
    // place while hidden, as while shown.
    return key == u"videos" || key == u"approved";
}

void AppShell::putAway(QWidget *page, const QString &key)
{
    if (isKeptPage(key) && !m_kept.value(key)) {
        page->hide();
        m_kept.insert(key, page);
        return;
    }
    page->deleteLater();
}

void AppShell::refreshDetail()
{
    const QString key = detailKey(m_store);
    m_restarting->setVisible(m_store.engineState().kind == EngineState::Kind::Starting && !isEnginePage(key));
    const std::optional<QString> &unread = m_store.stateUnread();
    m_unread->setToolTip(unread.value_or(QString()));
    m_unread->setAccessibleDescription(unread.value_or(QString()));
    m_unread->setVisible(m_store.engineState().isReady() && unread && !isEnginePage(key));
    // The set-up page follows every new progress report and the failure pages every new message; the other
    // pages stay as they are while only their own content changes.
    const bool rebuild = key != m_pageKey || key == u"setup" || key == u"failed" || key == u"unread";
    if (!rebuild)
        return;
    // Whether the keyboard is in the page that goes (or nowhere): then it is this shell's to place, not
    // somewhere the user put it (a field or a row of the sidebar, the toolbar).
    QWidget *keys = window()->focusWidget();
    // A keyboard left on a sidebar row whose page another route replaced (a store change, not the row) would
    // leave the row's focus ring, in the mark's colour, on a row that is not the page's: read as the mark, it
    // names the wrong place. It goes with the page. Through the engine's own pages (a restart) it stays on the
    // row.
    const auto *row = qobject_cast<const PlaceRow *>(keys);
    const bool keyboardOnAnotherRow = row && m_sidebar->isAncestorOf(row) &&
                                      row->spec().screen != m_store.screen() && !isEnginePage(m_pageKey) &&
                                      !isEnginePage(key);
    const bool keyboardInPage =
        !keys || keys == m_detail || (m_page && m_page->isAncestorOf(keys)) || keyboardOnAnotherRow;
    if (m_page) {
        const bool parking = !isEnginePage(m_pageKey) && isEnginePage(key);
        if (parking) {
            // The field that had the keyboard keeps its caret and selection and finishes no edit while its
            // page waits for the engine: to the user it never left.
            if (keys && m_page->isAncestorOf(keys))
                m_parkedKeyboard->holdKeyboard(keys, m_detail);
        }
        // Hiding the page would hand the keyboard to the next widget in the chain (the sidebar's client
        // switcher), where the next keys would do something unasked: the detail area holds it until the next
        // page takes it.
        if (keys && keyboardInPage)
            m_detail->setFocus(Qt::OtherFocusReason);
        // Hidden before the next page is built: a page that saves on hiding has its save in the store
        // before the next one copies what it shows.
        m_page->hide();
        if (parking) {
            // The engine went away under a page: the page waits, with whatever was typed into it and not yet
            // sent, and comes back as it was when the engine is ready again on the same screen.
            if (m_parked)
                m_parked->deleteLater();
            m_parked = m_page;
            m_parkedKey = m_pageKey;
        } else {
            putAway(m_page, m_pageKey);
        }
        m_page = nullptr;
    }
    m_pageKey = key;
    if (m_parked && !isEnginePage(key)) {
        if (m_parkedKey == key) {
            m_page = m_parked;
            m_parked = nullptr;
            m_page->show();
            // The field that had the keyboard when the engine went away has it again, however many
            // start-up and failure pages came between; without one, the page takes it.
            if (keyboardInPage) {
                m_parkedKeyboard->giveKeyboardBack();
                giveKeyboard(m_page);
            } else {
                m_parkedKeyboard->letKeyboardGo();
            }
            return;
        }
        // The field that had the keyboard finishes its edit before its page goes.
        m_parkedKeyboard->letKeyboardGo();
        putAway(m_parked, m_parkedKey);
        m_parked = nullptr;
    }
    if (QWidget *kept = m_kept.take(key)) {
        m_page = kept;
        m_page->show();
    } else {
        m_page = buildPage(key);
        m_page->setObjectName(key);
        KeyboardHome::mark(m_page);
        m_detail->layout()->addWidget(m_page);
        m_page->show();
        static_cast<QVBoxLayout *>(m_detail->layout())->setStretchFactor(m_page, 1);
    }
    if (keyboardInPage)
        giveKeyboard(m_page);
}

void AppShell::giveKeyboard(QWidget *page)
{
    // A page that takes the keyboard as it shows (the review form, the calendar) has it already.
    QWidget *keys = window()->focusWidget();
    if (keys && (keys == page || page->isAncestorOf(keys)))
        return;
    // The failure page's one way out; any other page holds the keyboard itself, so its own keys work and
    // Tab goes on to its first control.
    if (auto *failure = qobject_cast<EmptyState *>(page); failure && failure->actionButton()) {
        failure->actionButton()->setFocus(Qt::OtherFocusReason);
        return;
    }
    page->setFocus(Qt::OtherFocusReason);
}

QWidget *AppShell::buildPage(const QString &key)
{
    const EngineState &state = m_store.engineState();
    if (key == u"setup")
        return new SetupView(state.progress, m_store.engine().isUpdating(), m_detail);
    if (key == u"starting")
        return startingPage(m_detail);
    if (key == u"reading")
        return readingPage(m_detail);
    if (key == u"unread")
        return unreadPage(m_store.stateUnread().value_or(QString()), m_detail);
    if (key == u"failed") {
        return new EmptyState(
            QStringLiteral("bolt.horizontal.circle"), QStringLiteral("The engine didn't start"),
            state.message,
            EmptyState::Action{QStringLiteral("Try Again"), [this] { m_store.restartEngine(); }}, m_detail);
    }
    if (key == u"videos")
        return new VideosPlace(m_store, m_detail);
    if (key == u"calendar")
        return new CalendarPlace(m_store, m_detail);
    if (key == u"client")
        return new ClientPage(m_store, m_detail);
    if (key == u"billing")
        return new BillingPage(m_store, m_detail);
    if (key == u"review")
        return new ReviewView(m_store, m_detail);
    if (key == u"approved")
        return new ApprovedView(m_store, m_detail);
    if (key == u"performance")
        return new PerformanceView(m_store, m_detail);
    return new PlaceholderPage(key, QString(), m_detail);
}

void AppShell::openNotes()
{
    if (m_notes)
        return;
    auto *sheet = new NotesSheet(m_store, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_notes = sheet;
    sheet->open();
}

void AppShell::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_keys->install();
    // Shown in place of set-up or onboarding, whose fields had the keyboard: once they have gone, nothing of
    // the window holds it but the window itself, which kept it for what comes next, and the page takes it
    // rather than the first Tab landing in the sidebar.
    QTimer::singleShot(0, this, [this] {
        QWidget *keys = window()->focusWidget();
        if (m_page && isVisible() && (!keys || keys->isWindow() || !keys->isVisible()))
            giveKeyboard(m_page);
    });
}

void AppShell::hideEvent(QHideEvent *event)
{
    m_keys->remove();
    QWidget::hideEvent(event);
}

} // namespace tavo
