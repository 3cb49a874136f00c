// The application's own windows on a screen smaller than the sizes they ask for (900 by 600): each opens
// inside the screen, so that nothing in it runs off the screen's edge.
#include "../store_ops/Fixtures.h"
#include "../support/TestMain.h"

#include "TavoApp.h"
#include "Updater.h"
#include "Views/Update/UpdateWindow.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>

using namespace tavo;

// Builds the whole application once over a store and an updater, then shows its main, settings and
// update windows and measures each against the screen's free area. One helper does the judging: it
// returns an empty string for a window that fits and a sentence with the measured numbers
// otherwise, so a failed check prints them. The test functions share the application, so the state
// one leaves, such as a hidden main window, is where the next one starts.
class SmallScreenTest : public QObject {
    Q_OBJECT

    opstest::Home m_home;
    // The application is built from the store and the updater. Members are destroyed in reverse
    // order, so these two must stay declared before it.
    std::unique_ptr<AppModel> m_store;
    std::unique_ptr<AppUpdater> m_updater;
    std::unique_ptr<TavoApp> m_app;

    static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // Where `window` is not whole on the screen's free area, or empty.
    static QString offScreen(const QWidget *window)
    {
        // The frame geometry includes the title bar and borders. The minimum is compared as well:
        // one of 920 could not be met on an area 900 wide, wherever the window is now.
        if (available().contains(window->frameGeometry()) &&
            window->minimumSize().width() <= available().width() &&
            window->minimumSize().height() <= available().height())
            return {};
        const QRect at = window->frameGeometry();
        return QStringLiteral("%1 at %2,%3, %4 by %5, at least %6 by %7, on a free area %8 by %9")
            .arg(window->windowTitle())
            .arg(at.x())
            .arg(at.y())
            .arg(at.width())
            .arg(at.height())
            .arg(window->minimumWidth())
            .arg(window->minimumHeight())
            .arg(available().width())
            .arg(available().height());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 900, 600));
        m_store = std::make_unique<AppModel>();
        m_store->setNotifier({});
        m_updater = std::make_unique<AppUpdater>();
        // Closing the settings window while the main window is hidden closes the last visible one,
        // which would otherwise make Qt quit during the test.
        QApplication::setQuitOnLastWindowClosed(false);
        m_app = std::make_unique<TavoApp>(*m_store, *m_updater, [] { return false; });
    }

    void cleanupTestCase() { m_app.reset(); }

    // The main window at its first size, at its smallest and maximised.
    void mainWindowOpensInsideTheScreen()
    {
        m_app->showMainWindow();
        QMainWindow *main = m_app->mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        QVERIFY2(offScreen(main).isEmpty(), qPrintable(offScreen(main)));
        main->resize(main->minimumSize());
        QVERIFY2(offScreen(main).isEmpty(), qPrintable(offScreen(main)));
        main->showMaximized();
        // The window system may apply the state and the new geometry later, so both are polled.
        QTRY_VERIFY(main->windowState() & Qt::WindowMaximized);
        QTRY_VERIFY2(offScreen(main).isEmpty(), qPrintable(offScreen(main)));
        main->showNormal();
    }

    // The settings window over the main window, and alone (opened from the tray).
    void settingsWindowOpensInsideTheScreen_data()
    {
        QTest::addColumn<bool>("alone");
        QTest::newRow("over the main window") << false;
        QTest::newRow("alone") << true;
    }
    void settingsWindowOpensInsideTheScreen()
    {
        QFETCH(bool, alone);
        m_app->showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(m_app->mainWindow()));
        if (alone)
            m_app->mainWindow()->hide();
        m_app->showSettingsWindow();
        // The pointer clears itself when the window is deleted. The wait at the end therefore
        // proves that closing deletes it, and the next row gets a new window.
        QPointer<QWidget> settings = m_app->settingsWindow();
        QVERIFY(QTest::qWaitForWindowExposed(settings.data()));
        QVERIFY2(offScreen(settings).isEmpty(), qPrintable(offScreen(settings)));
        settings->close();
        QTRY_VERIFY(!settings);
    }

    void updateWindowOpensInsideTheScreen()
    {
        m_updater->presentWindow();
        QWidget *update = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->property("tavoWindowId").toString() == u"update")
                update = w;
        }
        QVERIFY(update && QTest::qWaitForWindowExposed(update));
        QVERIFY2(offScreen(update).isEmpty(), qPrintable(offScreen(update)));
        update->hide();
    }
};

TAVO_TEST_MAIN(SmallScreenTest)
#include "test_small_screen.moc"
