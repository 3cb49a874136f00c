// tavo as launched: the main window, the engine brought up by the store, the companion windows closing with
// the main window, and quitting leaving no engine behind.
#include "../store_ops/Fixtures.h"
#include "../support/TestMain.h"

#include "TavoApp.h"
#include "Updater.h"
#include "Views/Kit/MoreOptionsToggle.h"
#include "Views/Root/WindowCommands.h"
#include "Views/Settings/SettingsView.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QTimer>

using namespace tavo;
using opstest::enginesOf;

class AppTest : public QObject {
    Q_OBJECT

    opstest::Home m_home;
    std::unique_ptr<AppModel> m_store;
    std::unique_ptr<AppUpdater> m_updater;
    std::unique_ptr<TavoApp> m_app;

    // The app launched with its engine up, as the first function leaves it or, run alone, done here.
    void launched()
    {
        if (m_store->engineState().isReady())
            return;
        m_app->launch();
        QTRY_VERIFY_WITH_TIMEOUT(m_store->engineState().isReady(), 180000);
        QTRY_COMPARE(enginesOf(m_home.path()).size(), 1);
    }

    // The store and the app as a process starts them, in place of the ones there were.
    void newApp()
    {
        m_app.reset();
        m_store = std::make_unique<AppModel>();
        m_store->setNotifier({});
        m_updater = std::make_unique<AppUpdater>();
        // On a desktop with a tray, where the app lives on with no window open.
        m_app = std::make_unique<TavoApp>(*m_store, *m_updater, [] { return true; });
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!opstest::standinBuilt())
            QSKIP("the stand-in engine is not built");
        newApp();
    }

    void cleanupTestCase()
    {
        m_app.reset();
        if (m_store)
            m_store->shutdown();
    }

    void launchShowsTheMainWindowAndBringsTheEngineUp()
    {
        m_app->launch();
        QMainWindow *main = m_app->mainWindow();
        QVERIFY(main);
        QVERIFY(main->isVisible());
        QCOMPARE(main->windowTitle(), QStringLiteral("tavo"));
        QCOMPARE(main->minimumSize(), QSize(900, 600));
        QCOMPARE(main->size(), QSize(1280, 820));

        // The first launch sets the engine up, then starts it and mirrors its first snapshot.
        QTRY_VERIFY_WITH_TIMEOUT(m_store->engineState().isReady(), 180000);
        QTRY_VERIFY(!m_store->workspaces().isEmpty());
        QCOMPARE(enginesOf(m_home.path()).size(), 1);
    }

    // Closing the main window closes the settings window with it; the app and its engine live on, and a
    // window that is not tavo's (as the toolkit's own tray icon window is on X11) is left open.
    void closingTheMainWindowClosesItsCompanions()
    {
        launched();
        if (QTest::currentTestFailed())
            return;
        QApplication::setQuitOnLastWindowClosed(false);
        // A page's "Open Settings" reaches the application through the command hub.
        WindowCommands::center().postOpenSettings();
        QPointer<QWidget> settings = m_app->settingsWindow();
        QVERIFY(settings && settings->isVisible());
        QWidget foreign;
        foreign.show();
        QPointer<QMainWindow> main = m_app->mainWindow();
        QVERIFY(main->close());
        QTRY_VERIFY(!settings || !settings->isVisible());
        QVERIFY(foreign.isVisible());
        QTRY_VERIFY(!main); // deleted on close
        QCOMPARE(enginesOf(m_home.path()).size(), 1);

        // Asked for again, the main window comes back.
        m_app->reopen();
        QVERIFY(m_app->mainWindow() && m_app->mainWindow()->isVisible());
    }

    // Links reach the store: places are shown at once, an add waits for the user's confirmation.
    void linksReachTheStore()
    {
        m_app->openLink(QStringLiteral("tavo://review"));
        QCOMPARE(m_store->selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Review)));
        m_app->openLink(QStringLiteral("tavo://add?url=https%3A%2F%2Fexample.com%2Ftalk.mp4"));
        QVERIFY(m_store->pendingAdd());
        QCOMPARE(m_store->pendingAdd()->url,
                 std::optional<QString>(QStringLiteral("https://example.com/talk.mp4")));
        m_store->dropPendingAdd(m_store->pendingAdd()->id);
        QVERIFY(m_app->mainWindow()->isVisible());
    }

    // A sheet over the main window keeps the window's keys, but it is offered Quit (Ctrl+Q) too.
    void ctrlQReachesQuitFromASheet()
    {
        QMainWindow *main = m_app->mainWindow();
        QVERIFY(main);
        main->show();
        QDialog sheet(main);
        sheet.setWindowModality(Qt::WindowModal);
        sheet.show();
        sheet.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QAction *quit = nullptr;
        for (QAction *action : sheet.actions()) {
            if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Q))
                quit = action;
        }
        QVERIFY(quit);
        QCOMPARE(quit->text(), QStringLiteral("Quit tavo"));
        QCOMPARE(quit->shortcutContext(), Qt::WindowShortcut);
    }

    // A quit with a name still being typed in the settings (no Return, the field not left) finishes it as
    // leaving the field does, and waits for the engine to take it before it stops the engine.
    void quittingKeepsWhatIsBeingTyped()
    {
        launched();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_store->settings());
        WindowCommands::center().postOpenSettings();
        auto *settings = m_app->settingsWindow();
        QVERIFY(settings && settings->isVisible());
        auto *view = settings->findChild<SettingsView *>();
        QVERIFY(view);
        EngineOptionsView *options = view->engineOptions();
        if (!options->toggle()->isOpen())
            options->toggle()->click();
        QTRY_VERIFY(options->modelField()->isVisible());
        settings->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(settings));
        QLineEdit *field = options->modelField();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->selectAll();
        const QString typed = m_store->settings()->llm.model == u"llama3.1" ? QStringLiteral("qwen2.5")
                                                                            : QStringLiteral("llama3.1");
        QTest::keyClicks(field, typed);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCOMPARE(QApplication::exec(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(enginesOf(m_home.path()).isEmpty(), 60000);

        // The next run's engine has it.
        newApp();
        launched();
        QVERIFY(m_store->settings());
        QCOMPARE(m_store->settings()->llm.model, typed);
    }

    void quittingStopsTheEngine()
    {
        launched();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(enginesOf(m_home.path()).size(), 1);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCOMPARE(QApplication::exec(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(enginesOf(m_home.path()).isEmpty(), 60000);
        // The process would end here: a function after this one has the app a new process starts.
        newApp();
    }
};

TAVO_TEST_MAIN(AppTest)
#include "test_app.moc"
