#include "TavoApp.h"

#include "AppModel.h"
#include "AppQuit.h"
#include "Common/UserText.h"
#include "MenuBarPanel.h"
#include "Platform/SingleInstance.h"
#include "Updater.h"
#include "Views/Client/Confirmation.h"
#include "Views/Icons.h"
#include "Views/Kit/ScreenFit.h"
#include "Views/Kit/SheetPlacement.h"
#include "Views/Players/MediaBackend.h"
#include "Views/Root/RootView.h"
#include "Views/Root/WindowCommands.h"
#include "Views/Settings/SettingsView.h"
#include "Views/Update/UpdateWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace tavo {

namespace {

const char *kWindowIdProperty = "tavoWindowId";

} // namespace

TavoApp::TavoApp(AppModel &store, AppUpdater &updater, TrayProbe trayProbe, QObject *parent)
    : QObject(parent), m_store(store), m_updater(updater), m_quit(new AppQuit(store, this)),
      m_trayProbe(trayProbe ? std::move(trayProbe) : TrayProbe(&QSystemTrayIcon::isSystemTrayAvailable))
{
    // Without a tray the app cannot live on without windows, so closing the main window quits it, but through
    // the quit's question like every other way of quitting (see eventFilter), never by the toolkit's own
    // rule, which would end tavo past it.
    QApplication::setQuitOnLastWindowClosed(false);
    buildCommands();
    // Every sheet opens over its window, takes the keyboard and gives it back when it closes.
    SheetPlacement::install();
    // Closing the main window is watched to close its companions.
    qApp->installEventFilter(this);
    buildMainWindow();
    takeUpTray();
    // The update state shows and hides its panel; the panel is made the first time it is shown.
    m_updater.installPanel([this]() -> UpdatePanel * {
        auto *panel = new UpdateWindowController(m_updater);
        m_updateWindow = panel;
        offerCommands(panel);
        return panel;
    });
    // The sign-in's return asks for the app to come forward; other links leave the windows where they are.
    connect(&m_store, &AppModel::activationRequested, this, &TavoApp::showMainWindow);
    // "Open Settings" in a page (the client's channels, a video's publishing) opens the settings window.
    connect(&WindowCommands::center(), &WindowCommands::tavoOpenSettings, this, &TavoApp::showSettingsWindow);
    // An installed update relaunches tavo through the same quit.
    m_updater.setQuit([this] { quit(); });
}

TavoApp::~TavoApp()
{
    // The windows go first, and their last events are not this object's any more; nor are the store's
    // signals their going sends (an edit saved as its page goes), which would add this object's commands to
    // a window half gone.
    qApp->removeEventFilter(this);
    disconnect(&m_store, nullptr, this, nullptr);
    m_updater.installPanel({});
    m_updater.setQuit({});
    delete m_main;
    delete m_settings;
    delete m_updateWindow;
    delete m_panel;
}

void TavoApp::quit()
{
    m_quit->ask(QApplication::activeWindow() ? QApplication::activeWindow() : m_main.data());
}

bool TavoApp::hasTray() const
{
    return m_trayProbe();
}

void TavoApp::buildMainWindow()
{
    m_main = new QMainWindow;
    m_main->setAttribute(Qt::WA_DeleteOnClose);
    m_main->setProperty(kWindowIdProperty, QStringLiteral("main"));
    m_main->setWindowTitle(QStringLiteral("tavo"));
    // At least 900 by 600 and 1280 by 820 at first, as far as the screen it opens on holds them.
    ScreenFit::fitMainWindow(m_main, QSize(1280, 820), QSize(900, 600));
    auto *root = new RootView(m_store, m_main);
    // The menu's "New Video…" and "New Video from File…" reach the window's content through the command hub.
    WindowCommands::center().relayFrom(this);
    connect(root, &RootView::settingsRequested, this, &TavoApp::showSettingsWindow);
    m_main->setCentralWidget(root);
    buildMenus(m_main->menuBar());
    offerCommands(m_main);
}

bool TavoApp::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Close:
        // Without a tray, closing the main window is quitting: it stays until the quit is decided, which may
        // first ask whether to lose what waits for the engine. Asked once this close is over, so that a quit
        // decided at once closes the windows itself.
        if (watched == m_main && !m_quit->decided() && !m_tray) {
            event->ignore();
            QMetaObject::invokeMethod(
                this, [this] { m_quit->ask(m_main); }, Qt::QueuedConnection);
            return true;
        }
        // Closing the main window closes its companions at the normal level (settings, update, a sheet over
        // either); the tray panel, a popup, stays. Only tavo's own windows: the toolkit keeps windows of its
        // own among the top-level ones (on X11 the tray icon is one), and closing those takes them away.
        if (watched == m_main) {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w == m_main || !w->isVisible() || !w->isWindow() || !isCompanion(w))
                    continue;
                const Qt::WindowType type = w->windowType();
                if ((type == Qt::Window || type == Qt::Dialog) &&
                    !(w->windowFlags() & Qt::WindowStaysOnTopHint))
                    w->close();
            }
        }
        break;
    case QEvent::Show:
        // A sheet keeps the window's other keys to itself, but not Quit: with a sheet up (a picture request,
        // a confirmation) Ctrl+Q reached nothing, and the app could not be quit from the keyboard.
        if (watched->isWidgetType()) {
            auto *window = static_cast<QWidget *>(watched);
            if (window->isWindow() && qobject_cast<QDialog *>(window) && isCompanion(window) &&
                !window->actions().contains(m_quitCommand))
                window->addAction(m_quitCommand);
        }
        break;
    case QEvent::Hide:
        if (!event->spontaneous() && m_settings && watched == m_settings.data())
            settingsWindowClosed();
        break;
    case QEvent::DeferredDelete:
        // A window about to be deleted takes no more commands: its pages save what was typed as they go,
        // and a client item added to it or its menus then would outlive it.
        if (watched->isWidgetType()) {
            auto *window = static_cast<QWidget *>(watched);
            m_commandWindows.removeAll(window);
            if (m_goMenu && window->isAncestorOf(m_goMenu))
                m_goMenu = nullptr;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool TavoApp::isCompanion(const QWidget *window) const
{
    if (window == m_settings || window == m_updateWindow)
        return true;
    // A sheet is opened over one of tavo's windows, its parent.
    const QWidget *opener = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    return opener && (opener == m_main || opener == m_settings || opener == m_updateWindow);
}

void TavoApp::buildCommands()
{
    const auto command = [this](const QString &title, const QKeySequence &keys) {
        auto *action = new QAction(title, this);
        action->setShortcut(keys);
        // Window-scoped, and offered to every tavo window: the keys act in whichever of them is active, and
        // a sheet, a window of its own, keeps them.
        action->setShortcutContext(Qt::WindowShortcut);
        return action;
    };
    m_settingsCommand = command(QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(m_settingsCommand, &QAction::triggered, this, &TavoApp::showSettingsWindow);
    m_updateCommand = command(QStringLiteral("Check for Updates…"), {});
    connect(m_updateCommand, &QAction::triggered, this, [this] { m_updater.checkNow(); });
    m_quitCommand = command(QStringLiteral("Quit tavo"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(m_quitCommand, &QAction::triggered, this, &TavoApp::quit);
    m_newVideoCommand = command(QStringLiteral("New Video…"), QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(m_newVideoCommand, &QAction::triggered, this, &TavoApp::tavoAddVideo);
    m_openFileCommand = command(QStringLiteral("New Video from File…"), QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(m_openFileCommand, &QAction::triggered, this, &TavoApp::tavoOpenFile);

    const std::pair<QString, SidebarItem::Kind> items[] = {
        {QStringLiteral("Review"), SidebarItem::Kind::Review},
        {QStringLiteral("Approved"), SidebarItem::Kind::Approved},
        {QStringLiteral("Library"), SidebarItem::Kind::Library},
        {QStringLiteral("Strategy & Brand"), SidebarItem::Kind::Workspace},
        {QStringLiteral("Billing"), SidebarItem::Kind::Billing},
        {QStringLiteral("Performance"), SidebarItem::Kind::Performance},
    };
    int key = Qt::Key_1;
    for (const auto &[title, kind] : items) {
        QAction *item = command(UserText::forControl(title), QKeySequence(Qt::CTRL | key++));
        connect(item, &QAction::triggered, this, [this, kind = kind] { go(int(kind)); });
        m_goCommands.append(item);
    }
    connect(&m_store, &AppModel::workspacesChanged, this, &TavoApp::rebuildClientItems);
    rebuildClientItems();
}

void TavoApp::offerCommands(QWidget *window)
{
    if (!window)
        return;
    m_commandWindows.removeAll(nullptr);
    if (!m_commandWindows.contains(window))
        m_commandWindows.append(window);
    window->addActions({m_settingsCommand, m_quitCommand, m_newVideoCommand, m_openFileCommand});
    window->addActions(m_goCommands);
    for (const QPointer<QAction> &item : std::as_const(m_clientItems))
        window->addAction(item);
}

void TavoApp::buildMenus(QMenuBar *bar)
{
    QMenu *app = bar->addMenu(QStringLiteral("tavo"));
    app->addAction(m_settingsCommand);
    app->addAction(m_updateCommand);
    app->addSeparator();
    app->addAction(m_quitCommand);

    QMenu *file = bar->addMenu(QStringLiteral("File"));
    file->addAction(m_newVideoCommand);
    file->addAction(m_openFileCommand);

    m_goMenu = bar->addMenu(QStringLiteral("Go"));
    m_goMenu->addActions(m_goCommands);
    m_goMenu->addSeparator();
    for (const QPointer<QAction> &item : std::as_const(m_clientItems))
        m_goMenu->addAction(item);
}

void TavoApp::go(int itemKind)
{
    m_store.setSelection(SidebarItem::of(SidebarItem::Kind(itemKind)));
    // The selection alone does not leave the calendar when the item was already selected.
    if (m_store.place() == Place::Calendar)
        m_store.setPlace(Place::Videos);
}

void TavoApp::rebuildClientItems()
{
    // A deleted action leaves every menu and window that held it.
    for (const QPointer<QAction> &a : std::as_const(m_clientItems))
        delete a.data();
    m_clientItems.clear();
    const QList<Workspace> clients = m_store.workspaces();
    for (qsizetype i = 0; i < clients.size() && i < 9; ++i) {
        const Workspace client = clients[i];
        auto *item = new QAction(UserText::forControl(client.name), this);
        item->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | (Qt::Key_1 + int(i))));
        item->setShortcutContext(Qt::WindowShortcut);
        connect(item, &QAction::triggered, this, [this, client] { m_store.select(client); });
        m_clientItems.append(item);
        if (m_goMenu)
            m_goMenu->addAction(item);
        for (const QPointer<QWidget> &window : std::as_const(m_commandWindows)) {
            if (window)
                window->addAction(item);
        }
    }
}

void TavoApp::takeUpTray()
{
    // The desktop may start its tray after tavo (a session that starts its applications before its panel),
    // and nothing tells of it coming. Once the icon exists, the toolkit itself moves it into a tray that
    // restarts, so the asking ends with the tray found.
    if (!hasTray()) {
        if (!m_trayWatch) {
            m_trayWatch = new QTimer(this);
            m_trayWatch->setInterval(2000);
            connect(m_trayWatch, &QTimer::timeout, this, &TavoApp::takeUpTray);
            m_trayWatch->start();
        }
        return;
    }
    if (m_trayWatch) {
        m_trayWatch->stop();
        m_trayWatch->deleteLater();
        m_trayWatch = nullptr;
        // Now the app lives on in the tray with no window open.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    buildTray();
}

void TavoApp::buildTray()
{
    m_tray = new QSystemTrayIcon(this);
    m_tray->setToolTip(QStringLiteral("tavo"));
    m_panel = new MenuBarPanel(m_store);
    m_panel->setWindowFlags(Qt::Popup);
    offerCommands(m_panel);
    connect(m_panel, &MenuBarPanel::openRequested, this, [this] {
        m_panel->hide();
        showMainWindow();
    });
    connect(m_panel, &MenuBarPanel::quitRequested, this, [this] {
        // The panel, a popup, goes first: the question it may bring forward is not left under it.
        m_panel->hide();
        quit();
    });
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::Context)
            return;
        const QRect tray = m_tray->geometry();
        QPoint at = tray.isValid() ? tray.bottomLeft() : QCursor::pos();
        if (QScreen *screen = QGuiApplication::screenAt(at)) {
            const QRect area = screen->availableGeometry();
            at.setX(qMin(at.x(), area.right() - m_panel->width()));
            if (at.y() + m_panel->height() > area.bottom())
                at.setY((tray.isValid() ? tray.top() : at.y()) - m_panel->height());
        }
        m_panel->move(at);
        m_panel->show();
    });
    connect(&m_store, &AppModel::allVideosChanged, this, &TavoApp::updateTrayIcon);
    updateTrayIcon();
    m_tray->show();
}

void TavoApp::updateTrayIcon()
{
    if (!m_tray)
        return;
    // Every snapshot that changes a video lands here; the picture changes only with busy.
    const bool busy = !m_store.activeJobs().isEmpty();
    if (m_trayBusy == busy)
        return;
    m_trayBusy = busy;
    m_tray->setIcon(Icons::trayIcon(busy ? u"scissors.badge.ellipsis" : u"scissors"));
}

void TavoApp::launch()
{
    m_store.start();
    m_updater.start();
    showMainWindow();
    // Every place plays clips: the media framework starts in the background once the window is on the screen,
    // so that the first player neither waits for it nor delays the window.
    MediaBackend::startAfterPaint(m_main);
    QTimer::singleShot(1000, this, [this] {
        if (!anyMainWindowVisible())
            openLink(QStringLiteral("tavo://library"));
    });
}

bool TavoApp::anyMainWindowVisible() const
{
    return m_main && m_main->isVisible();
}

void TavoApp::showMainWindow()
{
    if (!m_main)
        buildMainWindow();
    m_main->show();
    m_main->setWindowState(m_main->windowState() & ~Qt::WindowMinimized);
    m_main->raise();
    m_main->activateWindow();
}

void TavoApp::showSettingsWindow()
{
    if (!m_settings) {
        m_settings = new QWidget(nullptr, Qt::Window);
        m_settings->setAttribute(Qt::WA_DeleteOnClose);
        m_settings->setProperty(kWindowIdProperty, QStringLiteral("settings"));
        m_settings->setWindowTitle(QStringLiteral("Settings"));
        auto *layout = new QVBoxLayout(m_settings);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->addWidget(new SettingsView(m_store, m_updater, m_settings));
        // Closed with Esc and Ctrl+W like other desktop windows; none of its fields uses either key.
        auto *close = new QAction(m_settings);
        QList<QKeySequence> keys{QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
        for (const QKeySequence &standard : QKeySequence::keyBindings(QKeySequence::Close)) {
            if (!keys.contains(standard))
                keys.append(standard);
        }
        close->setShortcuts(keys);
        close->setShortcutContext(Qt::WindowShortcut);
        connect(close, &QAction::triggered, m_settings, &QWidget::close);
        m_settings->addAction(close);
        offerCommands(m_settings);
        placeSettingsWindow();
    }
    if (!m_settings->isVisible()) {
        QWidget *focused = QApplication::focusWidget();
        m_keyboardBeforeSettings = focused && focused->window() != m_settings ? focused : nullptr;
    }
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
}

void TavoApp::placeSettingsWindow()
{
    // Placed before it shows: a window the app has placed is left where it is by the window manager, which
    // otherwise puts it where the screen is free (beside a large main window, the screen's corner).
    const QWidget *over = m_main && m_main->isVisible() ? m_main.data() : nullptr;
    QScreen *screen = over ? over->screen() : QGuiApplication::primaryScreen();
    const QRect free = screen ? screen->availableGeometry() : QRect();
    // Framed as the main window is, the frame not yet known before the window manager draws it.
    const QMargins frame = over ? ScreenFit::frameOf(over) : QMargins();
    auto *view = m_settings->findChild<SettingsView *>();
    if (view && free.isValid()) {
        view->fitTo(ScreenFit::room(free, frame));
        // Once framed, with its own frame: without a main window to go by, a small screen's bottom would
        // hold the title bar's height of it.
        QPointer<QWidget> window = m_settings;
        ScreenFit::whenFramed(m_settings, [window, view] {
            const QRect free = ScreenFit::availableFor(window);
            if (!free.isValid())
                return;
            view->fitTo(ScreenFit::room(free, ScreenFit::frameOf(window)));
            window->adjustSize();
            if (!free.contains(window->frameGeometry()))
                window->move(
                    SheetPlacement::place(window->frameGeometry(), window->frameGeometry().size(), free));
        });
    }
    m_settings->adjustSize();
    const QSize size = m_settings->size().grownBy(frame);
    QPoint at;
    if (m_settingsPlace)
        at = SheetPlacement::place(QRect(*m_settingsPlace, size), size, free); // kept on the screen
    else if (over)
        at = SheetPlacement::place(over->frameGeometry(), size, free);
    else if (free.isValid())
        at = SheetPlacement::place(free, size, free);
    else
        return;
    m_settings->move(at);
}

void TavoApp::settingsWindowClosed()
{
    m_settingsPlace = m_settings->pos();
    QPointer<QWidget> keyboard = m_keyboardBeforeSettings;
    m_keyboardBeforeSettings = nullptr;
    // Only when it had the keyboard: a user who went to another window, or another application, keeps it
    // there. Asked of the window system's focus: the application counts no window active any more once the
    // active one hides.
    if (!QGuiApplication::focusWindow() || QGuiApplication::focusWindow() != m_settings->windowHandle())
        return;
    QWidget *window = keyboard ? keyboard->window() : m_main.data();
    if (window && window != m_settings)
        SheetPlacement::giveKeyboardBack(keyboard, window);
}

void TavoApp::openLink(const QString &link)
{
    // A link is delivered to the main window, which opens for it when it is not on screen.
    if (!m_main)
        buildMainWindow();
    if (!m_main->isVisible())
        m_main->show();
    // The store reads every tavo:// link as written: the sign-in's return, adds (which it asks the user to
    // confirm) and the places to show.
    m_store.handle(link);
}

void TavoApp::reopen()
{
    // Launching tavo again is the user asking for it: the window comes forward either way.
    if (!anyMainWindowVisible())
        openLink(QStringLiteral("tavo://library"));
    showMainWindow();
}

void TavoApp::listenTo(SingleInstance &instance)
{
    connect(&instance, &SingleInstance::linkReceived, this, &TavoApp::openLink);
    connect(&instance, &SingleInstance::reopenRequested, this, &TavoApp::reopen);
    // Once the end begins, a later launch is told to wait for it: a link handed over now would be lost.
    connect(m_quit, &AppQuit::endBegins, &instance, &SingleInstance::beginEnding);
}

} // namespace tavo
