// The media framework behind every player and video surface, and the thread their sinks live in.
//
// The framework starts once a session, at its first use, and whoever uses it first waits for the whole start:
// its plugins loaded and started, a tenth of a second; most of a second on a first run, or after the system's
// media plugins changed, when it reads every plugin again. `start` has that happen on the frames' thread,
// where nothing waits for it; a player that can come a moment later asks `whenStarted` rather than holding
// the GUI thread until the framework is up.
#pragma once

#include <QtGlobal>

#include <functional>

class QObject;
class QWidget;

namespace tavo::MediaBackend {

// Called before the application object is made: the widgets paint in memory, video frames too. Otherwise the
// media framework converts each frame a surface paints through an OpenGL context of the GUI thread and reads
// it back: the context's start held the window for 0.2 s at the session's first frame, and each frame after
// took 15 to 45 ms of the GUI thread where converting it in memory takes a few. The framework's steps also
// run without compiling code into a mapped file, which a full disk turned into a crash.
void beforeTheApplication();

// The thread every video sink is made in and belongs to (see VideoSurface).
QObject *frameHome();

// Starts the framework on the frames' thread, once; returns at once.
void start();
// Whether the framework has started: using it now waits for nothing of its start.
bool isStarted();
// Calls `then` on the GUI thread once the framework has started (starting it if nothing has yet), at once if
// it has; never once `context` is gone.
void whenStarted(QObject *context, std::function<void()> then);
// Starts the framework once `window` has next been painted: after what the user waits to see (the first
// window, a page that comes up), whose paint a start beside it would slow down.
void startAfterPaint(QWidget *window);

} // namespace tavo::MediaBackend
