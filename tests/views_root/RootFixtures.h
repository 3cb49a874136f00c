// What the root view tests share: a store in a state of the test's choosing (no engine), snapshots with
// clients, videos and clips, and small helpers for windows and keys. Compiled once, in RootFixtures.cpp.
#pragma once

#include "../store_ops/Fixtures.h"

#include "AppModel.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <QWidget>

#include <memory>

class QAction;
class QMenu;

namespace tavo {
class AppShell;
class RootView;
} // namespace tavo

namespace roottest {

tavo::Workspace client(const QString &id, const QString &name,
                       const QString &color = QStringLiteral("#F4C21B"));
tavo::Video video(const QString &id, const QString &clientId, const QString &title);
tavo::Clip clip(const QString &id, const QString &videoId, const QString &status, const QString &review);

// An open request for a picture (the guest's company logo) for clip c1 of video v1 of "Acme".
tavo::ResourceRequest logoRequest();

// Acme's connected YouTube channel "ch1", posting once a day at 09:00 and 17:00 in `timezone`.
tavo::Channel acmeChannel(const QString &timezone);

// A post of clip `clipId` on Acme's channel, in `status`, for `scheduledAt`, made on `createdAt`.
tavo::Publication acmePost(const QString &id, const QString &clipId, const QString &status,
                           const QString &scheduledAt, const QString &createdAt);

// Two clients. "Acme" (current) has three clips to review (two ready, one rendering) and two approved;
// "Beta" has one ready clip to review.
tavo::Snapshot twoClients(qint64 rev = 1);

// A store past set-up, the account check and onboarding, with the engine in `state` (no engine runs).
void enterShell(tavo::AppModel &store, tavo::EngineState state = tavo::EngineState::ready());

// Shows `w` as the active window, as a user's main window is.
bool showActive(QWidget *w);

// A main window like the application's (not yet shown), the root view over `store` as its content, `size`
// large; `root` is set to the view.
std::unique_ptr<QMainWindow> mainWindow(tavo::AppModel &store, QSize size, tavo::RootView *&root);

// The application's shell over `store`, filling `window` as the main window's content does, in the app's
// theme, 1280 by 820 and shown.
tavo::AppShell *showShell(QWidget &window, tavo::AppModel &store);

// The action of `menu` whose text is `text`, or null.
QAction *actionNamed(QMenu &menu, const QString &text);

// A failure message long enough to wrap wherever it shows.
extern const QString kLongFailure;

// Why `label`, laid out in a shown window, does not show `text` whole: empty when it shows it wrapped, as
// tall as its width needs and inside the window.
QString notShownWhole(const QLabel *label, const QString &text);

} // namespace roottest
