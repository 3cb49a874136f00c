// The application's shell without an engine: the menus and their shortcuts, the tray's pictures and panel,
// links handed over by a later launch, which windows come forward, and the update window's text.
#include "../store_ops/Fixtures.h"
#include "../support/FileChecks.h"
#include "../support/TestMain.h"

#include "AppQuit.h"
#include "MenuBarPanel.h"
#include "Platform/SingleInstance.h"
#include "TavoApp.h"
#include "Updater.h"
#include "Views/Review/ReviewView.h"
#include "Views/Shell/AppShell.h"
#include "Views/Sidebar/SidebarView.h"
#include "Views/Update/UpdateWindow.h"

#include "Views/Icons.h"
#include <QPushButton>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QThread>
#include <QWindow>

using namespace tavo;

namespace {

Workspace client(int n, QString name = {})
{
    Workspace w;
    w.id = QStringLiteral("w%1").arg(n);
    w.name = name.isEmpty() ? QStringLiteral("Client %1").arg(n) : name;
    w.color = QStringLiteral("#336699");
    return w;
}

Video videoWithJob(const QString &id, const QString &title, const QString &status, qint64 progress,
                   std::optional<QString> message)
{
    Video v;
    v.id = id;
    v.workspaceId = QStringLiteral("w1");
    v.title = title;
    Job job;
    job.id = id + QStringLiteral("-job");
    job.videoId = id;
    job.status = status;
    job.stage = QStringLiteral("find");
    job.progress = progress;
    job.message = std::move(message);
    v.latestJob = job;
    return v;
}

QImage imageOf(const QIcon &icon, int side)
{
    return icon.pixmap(QSize(side, side), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

QMenu *goMenu(QMainWindow *window)
{
    for (QAction *a : window->menuBar()->actions()) {
        if (a->menu() && a->text() == u"Go")
            return a->menu();
    }
    return nullptr;
}

// The Go menu's client items: everything after its separator.
QList<QAction *> clientItems(QMenu *menu)
{
    QList<QAction *> items;
    bool afterSeparator = false;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator())
            afterSeparator = true;
        else if (afterSeparator)
            items.append(a);
    }
    return items;
}

QAction *actionFor(QMenu *menu, const QKeySequence &shortcut)
{
    for (QAction *a : menu->actions()) {
        if (a->shortcut() == shortcut)
            return a;
    }
    return nullptr;
}

// A text field in `window`, shown and taking typing.
QLineEdit *shownField(QWidget *window)
{
    for (QLineEdit *field : window->findChildren<QLineEdit *>()) {
        if (field->isVisible() && field->isEnabled() && !field->isReadOnly())
            return field;
    }
    auto *field = new QLineEdit(window);
    field->show();
    return field;
}

QStringList labelTexts(const QWidget *widget)
{
    QStringList texts;
    for (const QLabel *l : widget->findChildren<QLabel *>())
        texts.append(l->text());
    return texts;
}

} // namespace

class ShellTest : public QObject {
    Q_OBJECT

    opstest::Home m_home;
    QTemporaryDir m_runtime;
    std::unique_ptr<AppModel> m_store;
    std::unique_ptr<AppUpdater> m_updater;
    std::unique_ptr<TavoApp> m_app;
    std::unique_ptr<SingleInstance> m_instance;
    qint64 m_rev = 0;
    bool m_trayOffered = false; // whether the desktop the app is told of offers a tray

    void feed(QList<Workspace> workspaces, QList<Video> videos = {})
    {
        Snapshot s;
        s.rev = ++m_rev;
        s.workspaces = std::move(workspaces);
        s.videos = std::move(videos);
        m_store->apply(s);
    }

    // A later launch, as a process of its own would make it: claims the instance and hands `link` (a reopen
    // when none) over. Runs on a thread of its own while this one serves the hand-over.
    SingleInstance::Role launchAgain(const std::optional<QString> &link)
    {
        SingleInstance::Role role = SingleInstance::Role::Failed;
        const QString directory = m_instance->directory();
        const QString home = m_instance->home();
        std::unique_ptr<QThread> later(QThread::create([&] {
            SingleInstance instance(home, directory);
            role = instance.claim(link).role;
        }));
        later->start();
        // The claim gives up within seconds when nobody answers; this side answers while it waits here.
        while (!later->isFinished())
            QTest::qWait(10);
        later->wait();
        return role;
    }

    // Lets pending window activations arrive.
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(20);
        }
    }

    // The main window past set-up, the account check and onboarding, on the shell's pages, with a client
    // whose video has two clips waiting for review.
    AppShell *enterShell()
    {
        // A settings window an earlier function left open checks the account whenever the sign-in changes,
        // and finds none here (the sign-in below is the test's word, with no token kept): it would sign the
        // store out again, at once when the key store answers quickly.
        if (QWidget *settings = m_app->settingsWindow())
            settings->close();
        m_store->setEngineState(EngineState::ready());
        m_store->setAccountChecked(true);
        m_store->setSignedIn(true);
        m_store->setOnboardingDone(true);
        Video video = videoWithJob(QStringLiteral("v1"), QStringLiteral("Episode one"),
                                   QStringLiteral("done"), 100, std::nullopt);
        Snapshot s;
        s.rev = ++m_rev;
        s.workspaces = {client(1)};
        s.videos = {video};
        for (const QString &id : {QStringLiteral("c1"), QStringLiteral("c2")}) {
            Clip c;
            c.id = id;
            c.videoId = video.id;
            c.title = QStringLiteral("Clip ") + id;
            c.status = QStringLiteral("ready");
            c.review = QStringLiteral("unreviewed");
            c.path = QStringLiteral("/clips/") + id + QStringLiteral(".mp4");
            s.clips.append(c);
        }
        m_store->apply(s);
        m_store->select(s.workspaces.first());
        m_app->showMainWindow();
        return m_app->mainWindow()->findChild<AppShell *>();
    }

    // The app as a process starts it, in place of the one there was and its windows.
    void newApp()
    {
        m_app.reset();
        m_app = std::make_unique<TavoApp>(*m_store, *m_updater, [this] { return m_trayOffered; });
        m_app->listenTo(*m_instance);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        m_store = std::make_unique<AppModel>();
        m_store->setNotifier({});
        m_updater = std::make_unique<AppUpdater>();
        QApplication::setQuitOnLastWindowClosed(false);
        m_instance = std::make_unique<SingleInstance>(m_runtime.filePath(QStringLiteral("home")),
                                                      m_runtime.filePath(QStringLiteral("tavo")));
        QCOMPARE(m_instance->claim(std::nullopt).role, SingleInstance::Role::Running);
        newApp();
    }

    void cleanupTestCase()
    {
        m_app.reset();
        m_instance.reset();
    }

    // The Go items, by shortcut; each sets the selection, and leaves the calendar even when the item was
    // selected already.
    void goCommands_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("kind");
        QTest::newRow("1") << int(Qt::Key_1) << "Review" << int(SidebarItem::Kind::Review);
        QTest::newRow("2") << int(Qt::Key_2) << "Approved" << int(SidebarItem::Kind::Approved);
        QTest::newRow("3") << int(Qt::Key_3) << "Library" << int(SidebarItem::Kind::Library);
        QTest::newRow("4") << int(Qt::Key_4) << "Strategy & Brand" << int(SidebarItem::Kind::Workspace);
        QTest::newRow("5") << int(Qt::Key_5) << "Billing" << int(SidebarItem::Kind::Billing);
        QTest::newRow("6") << int(Qt::Key_6) << "Performance" << int(SidebarItem::Kind::Performance);
    }
    void goCommands()
    {
        QFETCH(int, key);
        QFETCH(QString, title);
        QFETCH(int, kind);
        QMenu *go = goMenu(m_app->mainWindow());
        QVERIFY(go);
        QAction *item = actionFor(go, QKeySequence(Qt::CTRL | key));
        QVERIFY(item);
        // What the menu shows once mnemonics are read: "&" stays a visible "&".
        QCOMPARE(item->iconText(), title);

        const SidebarItem wanted = SidebarItem::of(SidebarItem::Kind(kind));
        m_store->setSelection(SidebarItem::of(SidebarItem::Kind::Library));
        m_store->setPlace(Place::Inbox);
        item->trigger();
        QCOMPARE(m_store->selection(), std::optional(wanted));

        m_store->setSelection(wanted);
        m_store->setPlace(Place::Calendar);
        item->trigger();
        QCOMPARE(m_store->selection(), std::optional(wanted));
        QCOMPARE(m_store->place(), Place::Videos);
    }

    // The first nine clients get items, in order, bound to Ctrl+Alt+1..9; names show as written; the items
    // follow the list as it changes.
    void clientItemsFollowTheFirstNine()
    {
        QList<Workspace> eleven;
        for (int n = 1; n <= 11; ++n)
            eleven.append(client(n, n == 2 ? QStringLiteral("Tom & Jerry") : QString()));
        feed(eleven);
        QMenu *go = goMenu(m_app->mainWindow());
        QVERIFY(go);
        const QList<QAction *> items = clientItems(go);
        QCOMPARE(items.size(), 9);
        for (int i = 0; i < 9; ++i) {
            QCOMPARE(items[i]->iconText(), eleven[i].name);
            QCOMPARE(items[i]->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | (Qt::Key_1 + i)));
        }
        items[8]->trigger();
        QCOMPARE(m_store->workspaceId(), std::optional<QString>(QStringLiteral("w9")));

        feed({client(1), client(3)});
        const QList<QAction *> two = clientItems(go);
        QCOMPARE(two.size(), 2);
        QCOMPARE(two[1]->iconText(), QStringLiteral("Client 3"));
        QCOMPARE(two[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_2));
    }

    // A quit that would lose what waits for the engine (it could not be kept for the next start: the settings
    // folder cannot be written) asks first, naming it; keeping tavo open keeps it running. Only the
    // question's own buttons decide: another Quit while it is open (the command again, the tray panel's Quit)
    // brings the same question forward instead of ending tavo or asking twice.
    void aQuitThatWouldLoseWhatWaitsAsksFirst_data()
    {
        QTest::addColumn<QString>("again");
        QTest::newRow("asked once") << QString();
        QTest::newRow("the command again") << QStringLiteral("command");
        QTest::newRow("the tray panel's Quit") << QStringLiteral("tray");
    }
    void aQuitThatWouldLoseWhatWaitsAsksFirst()
    {
        QFETCH(QString, again);
        const filecheck::BlockedSettingsFolder blocked;
        QVERIFY(blocked.isBlocked());
        AppModel store;
        store.setNotifier({});
        // An updater of its own: as this app goes it lets go of its updater's panel and window, which the
        // shared app of the other tests still presents.
        AppUpdater updater;
        TavoApp app(store, updater, [] { return true; });
        QVERIFY(app.trayPanel());
        Snapshot engines;
        engines.rev = 1;
        engines.workspaces = {client(1)};
        store.apply(engines);
        Workspace typed = client(1);
        typed.strategy.brief = QStringLiteral("Typed with no engine");
        store.save(typed);
        QAction *quit = nullptr;
        for (QAction *action : app.mainWindow()->actions()) {
            if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Q))
                quit = action;
        }
        QVERIFY(quit);
        QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
        // Over whichever window is active: another test's window may still be.
        const auto questions = [] {
            QList<QMessageBox *> open;
            for (QWidget *window : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(window);
                    box && box->isVisible() && box->objectName() == QStringLiteral("confirmation"))
                    open.append(box);
            return open;
        };
        quit->trigger();
        QTRY_COMPARE(questions().size(), 1);
        QMessageBox *asked = questions().first();
        QCOMPARE(asked->text(), QStringLiteral("Quit tavo?"));
        QVERIFY2(
            asked->informativeText().startsWith(
                u"What waits for the engine could not be kept for the next start (") &&
                asked->informativeText().contains(u"): the edits of \u201cClient 1\u201d. If tavo quits"),
            qPrintable(asked->informativeText()));
        if (!again.isEmpty()) {
            // Something else takes the front meanwhile: the question comes back to it.
            app.showSettingsWindow();
            QVERIFY(QTest::qWaitForWindowActive(app.settingsWindow()));
            if (again == u"command") {
                quit->trigger();
            } else {
                app.trayPanel()->show();
                QPushButton *panelQuit = nullptr;
                for (QPushButton *b : app.trayPanel()->findChildren<QPushButton *>())
                    if (b->text() == u"Quit")
                        panelQuit = b;
                QVERIFY(panelQuit);
                panelQuit->click();
            }
            QCoreApplication::processEvents();
            QCOMPARE(quitting.size(), 0);
            QCOMPARE(questions(), QList<QMessageBox *>{asked});
            QTRY_COMPARE(QApplication::activeWindow(), asked);
        }
        asked->button(QMessageBox::Cancel)->click();
        QCoreApplication::processEvents();
        QCOMPARE(quitting.size(), 0);
        QCOMPARE(questions().size(), 0);
    }

    // Without a tray, closing the main window is quitting, and asks as the Quit command does when the quit
    // would lose what waits for the engine; so does an installed update's relaunch. Keeping tavo open keeps
    // the window open.
    void otherWaysOfQuittingAskToo_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("the main window closed, no tray") << QStringLiteral("close");
        QTest::newRow("an update's relaunch") << QStringLiteral("relaunch");
    }
    void otherWaysOfQuittingAskToo()
    {
        QFETCH(QString, way);
        const filecheck::BlockedSettingsFolder blocked;
        QVERIFY(blocked.isBlocked());
        AppModel store;
        store.setNotifier({});
        AppUpdater updater;
        TavoApp app(store, updater, [] { return false; });
        QVERIFY(!app.trayPanel());
        Snapshot engines;
        engines.rev = 1;
        engines.workspaces = {client(1)};
        store.apply(engines);
        Workspace typed = client(1);
        typed.strategy.brief = QStringLiteral("Typed with no engine");
        store.save(typed);
        app.showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow()));
        QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
        if (way == u"close")
            QVERIFY(!app.mainWindow()->close());
        else
            updater.quitToRelaunch();
        QTRY_VERIFY(app.quitter().question() && app.quitter().question()->isVisible());
        QMessageBox *asked = app.quitter().question();
        QCOMPARE(asked->text(), QStringLiteral("Quit tavo?"));
        QVERIFY(app.mainWindow() && app.mainWindow()->isVisible());
        QCOMPARE(quitting.size(), 0);
        asked->button(QMessageBox::Cancel)->click();
        QCoreApplication::processEvents();
        QCOMPARE(quitting.size(), 0);
        QVERIFY(!app.quitter().decided());
        QVERIFY(app.mainWindow() && app.mainWindow()->isVisible());
    }

    void panelLines_data()
    {
        QTest::addColumn<qsizetype>("jobs");
        QTest::addColumn<qsizetype>("waiting");
        QTest::addColumn<QString>("line");
        QTest::newRow("nothing") << qsizetype(0) << qsizetype(0) << "Nothing running.";
        QTest::newRow("clips waiting") << qsizetype(0) << qsizetype(3) << "3 clips waiting for review.";
        QTest::newRow("a job runs") << qsizetype(1) << qsizetype(3) << "";
    }
    void panelLines()
    {
        QFETCH(qsizetype, jobs);
        QFETCH(qsizetype, waiting);
        QFETCH(QString, line);
        QCOMPARE(MenuBarPanel::idleLine(jobs, waiting), line);
    }

    // Before the engine's first state is read the panel says what the engine is doing, never "Nothing
    // running." of a library nobody has read; the first state read, what it holds.
    void panelBeforeTheFirstState()
    {
        AppModel store;
        store.setNotifier({});
        store.setEngineState(EngineState::starting());
        MenuBarPanel panel(store);
        QVERIFY(labelTexts(&panel).contains(QStringLiteral("Starting.")));
        store.setEngineState(EngineState::ready());
        QVERIFY(labelTexts(&panel).contains(QStringLiteral("Reading the library.")));
        QVERIFY(!labelTexts(&panel).contains(QStringLiteral("Nothing running.")));
        Snapshot nothing;
        nothing.rev = 1;
        store.apply(nothing);
        QVERIFY(labelTexts(&panel).contains(QStringLiteral("Nothing running.")));
        QVERIFY(!labelTexts(&panel).contains(QStringLiteral("Reading the library.")));
    }

    // Running jobs replace the idle line with a block each; a job without a message reads "Queued".
    void panelShowsRunningJobs()
    {
        QCOMPARE(MenuBarPanel::jobLine(QStringLiteral("Finding moments"), 42),
                 QStringLiteral("Finding moments · 42%"));
        QCOMPARE(MenuBarPanel::jobLine(QString(), 0), QStringLiteral("Queued · 0%"));

        feed({client(1)});
        MenuBarPanel panel(*m_store);
        QVERIFY(labelTexts(&panel).contains(QStringLiteral("Nothing running.")));

        feed({client(1)}, {videoWithJob(QStringLiteral("v1"), QStringLiteral("Talk one"),
                                        QStringLiteral("queued"), 0, std::nullopt),
                           videoWithJob(QStringLiteral("v2"), QStringLiteral("Talk two"),
                                        QStringLiteral("succeeded"), 100, QStringLiteral("Done"))});
        const QStringList texts = labelTexts(&panel);
        QVERIFY(!texts.contains(QStringLiteral("Nothing running.")));
        QVERIFY(texts.contains(QStringLiteral("Talk one")));
        QVERIFY(texts.contains(QStringLiteral("Queued · 0%")));
        QVERIFY(!texts.contains(QStringLiteral("Talk two")));
        feed({client(1)});
    }

    // Busy and idle differ in the tray; the tray gets pictures, never a name for the desktop to look up, and
    // they carry light and dark so they read on any panel.
    void trayIconTellsBusyFromIdle()
    {
        QVERIFY(imageOf(Icons::icon(u"scissors"), 22) !=
                imageOf(Icons::icon(u"scissors.badge.ellipsis"), 22));
        QVERIFY(Icons::icon(u"scissors").name().isEmpty());

        const QIcon idle = Icons::trayIcon(u"scissors");
        const QIcon busy = Icons::trayIcon(u"scissors.badge.ellipsis");
        for (const QIcon &icon : {idle, busy}) {
            QVERIFY(!icon.isNull());
            QVERIFY(icon.name().isEmpty());
        }
        for (const int side : {16, 22, 48}) {
            const QImage a = imageOf(idle, side);
            const QImage b = imageOf(busy, side);
            QCOMPARE(a.size(), QSize(side, side));
            QVERIFY2(a != b, qPrintable(QStringLiteral("same picture at %1").arg(side)));
            bool light = false, dark = false;
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    const QColor c = b.pixelColor(x, y);
                    light |= c.alpha() == 255 && c.lightness() > 200;
                    dark |= c.alpha() > 150 && c.lightness() < 60;
                }
            }
            QVERIFY2(light && dark, qPrintable(QStringLiteral("one-toned at %1").arg(side)));
        }
    }

    // The link reaches the store as the later launch was given it: scheme and host keep their case.
    void handedOverLinksKeepTheirCase()
    {
        m_store->setSelection(SidebarItem::of(SidebarItem::Kind::Approved));
        QCOMPARE(launchAgain(QStringLiteral("TAVO://review")), SingleInstance::Role::HandedOver);
        settle();
        QCOMPARE(m_store->selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Approved)));

        QCOMPARE(launchAgain(QStringLiteral("tavo://Review")), SingleInstance::Role::HandedOver);
        QTRY_COMPARE(m_store->selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Library)));

        QCOMPARE(launchAgain(QStringLiteral("tavo://review?from=%41")), SingleInstance::Role::HandedOver);
        QTRY_COMPARE(m_store->selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Review)));
    }

    void firstLaunchLinkIsKeptAsWritten_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("link"); // empty: none
        QTest::newRow("upper-case scheme") << QStringList{"tavo", "TAVO://review"} << "TAVO://review";
        QTest::newRow("host case, escapes")
            << QStringList{"tavo", "tavo://Review?x=%41"} << "tavo://Review?x=%41";
        QTest::newRow("other scheme") << QStringList{"tavo", "https://example.com"} << "";
        QTest::newRow("line break") << QStringList{"tavo", "tavo://a\nb"} << "";
    }
    void firstLaunchLinkIsKeptAsWritten()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, link);
        const std::optional<QString> found = SingleInstance::linkArgument(arguments);
        QCOMPARE(found.value_or(QString()), link);
    }

    // The settings window opens over the main window the first time and after that where the user left it,
    // as desktop apps place their settings; not where the window manager finds the screen free (beside a
    // large main window, the screen's corner). Closed, it gives the keyboard back to the widget that had it.
    // The first time is the app's: a new one, as a new process has, whatever functions before opened.
    void settingsWindowOpensOverTheMainWindowThenWhereItWasLeft()
    {
        newApp();
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1440, 900));
        m_app->showMainWindow();
        QMainWindow *main = m_app->mainWindow();
        main->move(60, 40);
        QTRY_COMPARE(QApplication::activeWindow(), main);
        QLineEdit *field = shownField(main);
        field->setFocus();
        QCOMPARE(QApplication::focusWidget(), field);

        m_app->showSettingsWindow();
        QPointer<QWidget> settings = m_app->settingsWindow();
        QTRY_COMPARE(QApplication::activeWindow(), settings.data());
        const QPoint off = settings->frameGeometry().center() - main->frameGeometry().center();
        QVERIFY2(off.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
        QTRY_VERIFY(!settings);
        QTRY_COMPARE(QApplication::activeWindow(), main);
        QTRY_COMPARE(QApplication::focusWidget(), field);

        m_app->showSettingsWindow();
        settings = m_app->settingsWindow();
        settings->move(30, 20);
        settings->close();
        QTRY_VERIFY(!settings);
        main->move(200, 100);
        m_app->showSettingsWindow();
        settings = m_app->settingsWindow();
        QTRY_COMPARE(QApplication::activeWindow(), settings.data());
        QCOMPARE(settings->pos(), QPoint(30, 20));
        settings->close();
        QTRY_VERIFY(!settings);
    }

    // Only the sign-in's return and a reopen bring the main window forward; other links leave the
    // user's window where it is.
    void onlySignInAndReopenComeForward()
    {
        QMainWindow *main = m_app->mainWindow();
        QVERIFY(main);
        main->show();
        m_app->showSettingsWindow();
        QWidget *settings = m_app->settingsWindow();
        QTRY_COMPARE(QApplication::activeWindow(), settings);

        QCOMPARE(launchAgain(QStringLiteral("tavo://approved")), SingleInstance::Role::HandedOver);
        QTRY_COMPARE(m_store->selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Approved)));
        settle();
        QCOMPARE(QApplication::activeWindow(), settings);

        QCOMPARE(launchAgain(QStringLiteral("tavo://signed-in?code=none")), SingleInstance::Role::HandedOver);
        QTRY_COMPARE(QApplication::activeWindow(), main);

        settings->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), settings);
        QCOMPARE(launchAgain(std::nullopt), SingleInstance::Role::HandedOver);
        QTRY_COMPARE(QApplication::activeWindow(), main);
    }

    // The menu's keys act from whichever tavo window is active, also with a text field focused there and
    // with the main window closed; a sheet keeps them.
    void commandsActFromEveryWindow()
    {
        feed({client(1), client(2)});
        m_app->showMainWindow();
        QTRY_COMPARE(QApplication::activeWindow(), m_app->mainWindow());
        QSignalSpy added(m_app.get(), &TavoApp::tavoAddVideo);
        QSignalSpy opened(m_app.get(), &TavoApp::tavoOpenFile);
        const auto press = [](QWidget *window, QKeyCombination keys) {
            QTRY_COMPARE(QApplication::activeWindow(), window);
            QWidget *target = window->focusWidget() ? window->focusWidget() : window;
            QTest::keyClick(target, keys.key(), keys.keyboardModifiers());
        };

        m_app->showSettingsWindow();
        QPointer<QWidget> settings = m_app->settingsWindow();
        press(settings, Qt::CTRL | Qt::Key_2);
        QCOMPARE(m_store->selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Approved)));
        press(settings, Qt::CTRL | Qt::ALT | Qt::Key_2);
        QCOMPARE(m_store->workspaceId(), std::optional<QString>(QStringLiteral("w2")));
        press(settings, Qt::CTRL | Qt::Key_N);
        QCOMPARE(added.size(), 1);
        press(settings, Qt::CTRL | Qt::Key_O);
        QCOMPARE(opened.size(), 1);
        QLineEdit *field = shownField(settings);
        QVERIFY(field);
        field->setFocus();
        const QString typed = field->text();
        press(settings, Qt::CTRL | Qt::Key_3);
        QCOMPARE(m_store->selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Library)));
        QCOMPARE(field->text(), typed);

        m_updater->presentWindow();
        QWidget *update = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->property("tavoWindowId").toString() == u"update")
                update = w;
        }
        QVERIFY(update);
        QApplication::setActiveWindow(update);
        press(update, Qt::CTRL | Qt::Key_4);
        QCOMPARE(m_store->selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Workspace)));
        update->hide();

        // The main window closed (on a desktop with a tray, where tavo lives on): its companions close with
        // it, and the keys still act where tavo is.
        m_trayOffered = true;
        QTRY_VERIFY(m_app->trayPanel());
        m_app->mainWindow()->close();
        QTRY_VERIFY(!m_app->mainWindow());
        QTRY_VERIFY(!settings);
        m_app->showSettingsWindow();
        settings = m_app->settingsWindow();
        press(settings, Qt::CTRL | Qt::Key_5);
        QCOMPARE(m_store->selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Billing)));
        press(settings, Qt::CTRL | Qt::ALT | Qt::Key_1);
        QCOMPARE(m_store->workspaceId(), std::optional<QString>(QStringLiteral("w1")));

        // A sheet over a window keeps the keys to itself.
        auto *sheet = new QDialog(settings);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        press(sheet, Qt::CTRL | Qt::Key_6);
        QCOMPARE(m_store->selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Billing)));
        sheet->reject();

        m_app->showMainWindow();
        QVERIFY(goMenu(m_app->mainWindow()));
        QCOMPARE(clientItems(goMenu(m_app->mainWindow())).size(), 2);
        press(m_app->mainWindow(), Qt::CTRL | Qt::Key_6);
        QCOMPARE(m_store->selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Performance)));
        settings->close();
        // The other tests' app starts on a desktop without a tray.
        m_trayOffered = false;
        newApp();
    }

    // Closing a sheet gives the keyboard back to the window it was opened over, so its keys work at once.
    void closedSheetsHandTheKeyboardBack()
    {
        m_app->showMainWindow();
        QMainWindow *main = m_app->mainWindow();
        // Each window has the keyboard as the window system reports it, as it has when a user works in it.
        // The application's own active window alone may be ahead of that report (a window shown, or made
        // active, just before): the report would then arrive after the sheet has closed.
        QTRY_COMPARE(QGuiApplication::focusWindow(), main->windowHandle());
        QTRY_COMPARE(QApplication::activeWindow(), main);
        auto *sheet = new QDialog(main);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        QTRY_COMPARE(QGuiApplication::focusWindow(), sheet->windowHandle());
        QTRY_COMPARE(QApplication::activeWindow(), sheet);
        sheet->reject();
        QTRY_COMPARE(QApplication::activeWindow(), main);
        m_store->setSelection(SidebarItem::of(SidebarItem::Kind::Library));
        QTest::keyClick(main, Qt::Key_6, Qt::ControlModifier);
        QCOMPARE(m_store->selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Performance)));
    }

    // The settings window closes with Esc and Ctrl+W, also from a text field.
    void settingsWindowClosesWithItsKeys_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<bool>("fromField");
        QTest::newRow("Esc") << QKeySequence(Qt::Key_Escape) << false;
        QTest::newRow("Esc in a field") << QKeySequence(Qt::Key_Escape) << true;
        QTest::newRow("Ctrl+W") << QKeySequence(Qt::CTRL | Qt::Key_W) << false;
        QTest::newRow("Ctrl+W in a field") << QKeySequence(Qt::CTRL | Qt::Key_W) << true;
    }
    void settingsWindowClosesWithItsKeys()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(bool, fromField);
        m_app->showSettingsWindow();
        QPointer<QWidget> settings = m_app->settingsWindow();
        QTRY_COMPARE(QGuiApplication::focusWindow(), settings->windowHandle());
        QTRY_COMPARE(QApplication::activeWindow(), settings.data());
        QWidget *target = settings;
        if (fromField) {
            target = shownField(settings);
            QVERIFY(target);
            target->setFocus();
        }
        QTest::keyClick(target, keys[0].key(), keys[0].keyboardModifiers());
        QTRY_VERIFY(!settings || !settings->isVisible());
    }

    // Idle has checked nothing: the panel says it is looking, never that tavo is current; "Check for
    // Updates…" in a developer build shows the developer-build text.
    void updateWindowNeverClaimsUpToDateUnchecked()
    {
        QCOMPARE(m_updater->phase().kind, AppUpdater::Phase::Kind::Idle);
        m_updater->presentWindow();
        UpdateWindowController *window = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->property("tavoWindowId").toString() == u"update")
                window = qobject_cast<UpdateWindowController *>(w);
        }
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("tavo Update"));
        QCOMPARE(window->view()->titleText(), QStringLiteral("Checking for updates"));
        QCOMPARE(window->view()->subtitleText(), QStringLiteral("Looking for a newer version."));

        m_updater->checkNow();
        QCOMPARE(window->view()->subtitleText(), AppUpdater::developerBuildText());
        window->view()->button(UpdateTexts::Button::Done)->click();
        QVERIFY(!window->isVisible());
        QCOMPARE(m_updater->phase(), AppUpdater::Phase::failed(AppUpdater::developerBuildText()));
    }

    // A page switch by its shortcut leaves the keyboard on the new page, never on the sidebar's client
    // switcher (where Space would open the client page), and the page's own keys work at once: the review
    // queue's Right shows the next clip, the calendar's Left the week before.
    void pageShortcutsLeaveTheKeyboardOnThePage_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("page");
        QTest::newRow("Ctrl+1") << QKeySequence(Qt::CTRL | Qt::Key_1) << "review";
        QTest::newRow("Ctrl+2") << QKeySequence(Qt::CTRL | Qt::Key_2) << "approved";
        QTest::newRow("Ctrl+3") << QKeySequence(Qt::CTRL | Qt::Key_3) << "videos";
        QTest::newRow("Ctrl+4") << QKeySequence(Qt::CTRL | Qt::Key_4) << "client";
        QTest::newRow("Ctrl+5") << QKeySequence(Qt::CTRL | Qt::Key_5) << "billing";
        QTest::newRow("Ctrl+6") << QKeySequence(Qt::CTRL | Qt::Key_6) << "performance";
        QTest::newRow("Ctrl+7") << QKeySequence(Qt::CTRL | Qt::Key_7) << "calendar";
    }
    void pageShortcutsLeaveTheKeyboardOnThePage()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, page);
        AppShell *shell = enterShell();
        QVERIFY(shell);
        QMainWindow *main = m_app->mainWindow();
        QTRY_COMPARE(QGuiApplication::focusWindow(), main->windowHandle());
        QTRY_COMPARE(QApplication::activeWindow(), main);
        // From another page, the keyboard on its first control as a click puts it there.
        // (The client page, whose fields always take a click, for the library: Approved may have nothing to
        // click when no clip is approved.)
        m_store->go(Screen::of(page == u"videos" ? Screen::Kind::Client : Screen::Kind::Library));
        QWidget *from = shell->detailPage();
        // A page's cards come in the turn after it has painted.
        const auto firstTaker = [from]() -> QWidget * {
            for (QWidget *w : from->findChildren<QWidget *>()) {
                if ((w->focusPolicy() & Qt::ClickFocus) && w->isEnabled() && w->isVisibleTo(from))
                    return w;
            }
            return nullptr;
        };
        QTRY_VERIFY(firstTaker());
        QWidget *taker = firstTaker();
        taker->setFocus(Qt::MouseFocusReason);
        QCOMPARE(QApplication::focusWidget(), taker);

        QTest::keyClick(QApplication::focusWidget(), keys[0].key(), keys[0].keyboardModifiers());
        QCOMPARE(shell->detailPage()->objectName(), page);
        QWidget *now = QApplication::focusWidget();
        QVERIFY2(now && (now == shell->detailPage() || shell->detailPage()->isAncestorOf(now)),
                 now ? now->metaObject()->className() : "nothing has the keyboard");
        QVERIFY(!shell->sidebar()->isAncestorOf(now));
        const Screen screen = m_store->screen();
        QTest::keyClick(now, Qt::Key_Space);
        QCOMPARE(m_store->screen(), screen);

        if (page == u"review") {
            auto *review = qobject_cast<ReviewView *>(shell->detailPage());
            QVERIFY(review);
            const std::optional<QString> first = review->currentId();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
            QVERIFY(review->currentId() && review->currentId() != first);
        } else if (page == u"calendar") {
            const QString week = m_store->shownWeek();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
            QVERIFY(m_store->shownWeek() < week);
        }
    }

    // A tray the desktop starts after tavo (its panel restarting, or coming up after the applications) is
    // taken up when it comes: the icon and its panel, and the app lives on in it with no window open. Last,
    // as the tray stays.
    void aTrayThatComesLaterIsTakenUp()
    {
        QVERIFY(!m_app->hasTray());
        QVERIFY(!m_app->trayPanel());
        QApplication::setQuitOnLastWindowClosed(true); // as the app starts without a tray
        m_trayOffered = true;
        QTRY_VERIFY(m_app->trayPanel());
        QVERIFY(!QApplication::quitOnLastWindowClosed());
    }
};

TAVO_TEST_MAIN(ShellTest)
#include "test_shell.moc"
