// The benchmarks that drive the live app: their lines on stdout, the event loop let run, and the app's store
// and main window brought up as a signed-in user has them after onboarding.
#pragma once

#include "AppModel.h"
#include "BenchHome.h"
#include "BenchSay.h"
#include "SpinUntil.h"
#include "Views/Root/RootView.h"
#include "Views/Theme.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QSize>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace tavo::bench {

// Lets posted work, deferred deletions and timers due within `ms` run.
inline void settle(int ms = 50)
{
    QDeadlineTimer deadline(ms);
    do {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (!deadline.hasExpired());
}

// A series run in a process of its own keeps to a home of its own, so that nothing of the user's is read or
// changed, and paints as soon as asked: the platform's default waits 5 ms before a repaint. False when no
// home could be made.
inline bool enterOwnHome(const QTemporaryDir &home)
{
    if (!home.isValid())
        return false;
    benchhome::useHome(home.path(), QByteArray());
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    return true;
}

// The application of such a series, `name` alone on its command line; Qt holds on to the arguments for the
// application's whole life, hence their static storage.
inline std::unique_ptr<QApplication> seriesApplication(const char *name)
{
    static int argc = 1;
    static QByteArray program;
    static char *argv[] = {nullptr, nullptr};
    program = name;
    argv[0] = program.data();
    return std::make_unique<QApplication>(argc, argv);
}

// Names the application as tavo does, so that its settings and caches land where the app's would, and themes
// it.
inline void nameAsTavo()
{
    QCoreApplication::setOrganizationName(QStringLiteral("tavo"));
    QCoreApplication::setApplicationName(QStringLiteral("tavo"));
    installTheme();
}

// Nothing a run does may reach the desktop, and banners stay for the whole run.
inline void keepQuiet(AppModel &store)
{
    store.setNotifier({});
    store.setBrowserOpener([](const QUrl &) {});
    store.setBannerDurations(10 * 60 * 1000, 10 * 60 * 1000);
}

// `store` past set-up, the account check and onboarding with no engine behind it: the benchmarks that feed it
// states directly measure the views alone.
inline void signInWithoutEngine(AppModel &store)
{
    keepQuiet(store);
    store.setEngineState(EngineState::ready());
    store.setAccountChecked(true);
    store.setSignedIn(true);
    store.setOnboardingDone(true);
}

// Names the application as tavo does and starts `store` against the stand-in engine, signed in to its first
// client; false, said on stdout, when the engine does not come up.
inline bool startSignedIn(AppModel &store)
{
    nameAsTavo();
    keepQuiet(store);
    store.start();
    if (!spinUntil([&] { return store.engineState().isReady() && !store.workspaces().isEmpty(); }, 300000)) {
        say("the store did not start the stand-in engine: %s", qPrintable(store.engineState().message));
        return false;
    }
    store.setAccountChecked(true);
    store.setSignedIn(true);
    store.setOnboardingDone(true);
    store.setWorkspaceId(store.workspaces().first().id);
    return true;
}

// The main window built as the application builds it, at `size`, not yet shown; answers its root view.
inline RootView *buildMainWindow(QMainWindow &window, AppModel &store, QSize size = QSize(1280, 820))
{
    window.resize(size);
    auto *root = new RootView(store, &window);
    window.setCentralWidget(root);
    tavoTheme(&window);
    return root;
}

// The main window at its first size over `store`, shown; answers its root view.
inline RootView *showMainWindow(QMainWindow &window, AppModel &store)
{
    RootView *root = buildMainWindow(window, store);
    window.show();
    settle(300);
    return root;
}

// Closes the window shown by showMainWindow and stops the store, letting the deletions they post run.
inline void closeMainWindow(QMainWindow &window, RootView *root, AppModel &store)
{
    window.close();
    delete root;
    store.shutdown();
    settle(300);
}

} // namespace tavo::bench
