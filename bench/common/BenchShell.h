// The benchmarks that drive the live app: their lines on stdout, the event loop let run, and the app's store
// and main window brought up as a signed-in user has them after onboarding.
#pragma once

#include "AppModel.h"
#include "BenchSay.h"
#include "SpinUntil.h"
#include "Views/Root/RootView.h"
#include "Views/Theme.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMainWindow>
#include <QUrl>

#include <cstdio>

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

// Names the application as tavo does and starts `store` against the stand-in engine, signed in to its first
// client; false, said on stdout, when the engine does not come up. Banners stay for the whole run.
inline bool startSignedIn(AppModel &store)
{
    QCoreApplication::setOrganizationName(QStringLiteral("tavo"));
    QCoreApplication::setApplicationName(QStringLiteral("tavo"));
    installTheme();
    store.setNotifier({});
    store.setBrowserOpener([](const QUrl &) {});
    store.setBannerDurations(10 * 60 * 1000, 10 * 60 * 1000);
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

// The main window at its first size over `store`, shown; answers its root view.
inline RootView *showMainWindow(QMainWindow &window, AppModel &store)
{
    window.resize(1280, 820);
    auto *root = new RootView(store, &window);
    window.setCentralWidget(root);
    tavoTheme(&window);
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
