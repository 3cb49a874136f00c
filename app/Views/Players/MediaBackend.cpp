#include "MediaBackend.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVideoSink>
#include <QWidget>

#include <atomic>
#include <utility>

namespace tavo::MediaBackend {

namespace {

// The thread every surface's sink lives in. The media framework's video sink hands each frame, and the start
// and stop of each stream, to the thread its sink belongs to and waits for that thread to take it (up to a
// second). With the sink on the GUI thread, a pipeline taken down there while it was still starting (a player
// replaced by quick hands) waited on itself: the GUI thread stood still for 0.3 to 1 s at each such change,
// and every frame waited for whatever the GUI thread was doing. Here the sinks answer at once, whatever the
// GUI thread does.
class FrameThread {
public:
    static QObject *home()
    {
        if (!instance) {
            instance = new FrameThread;
            // Ends with the application, after the surfaces: sinks deleted meanwhile go as the thread
            // finishes.
            qAddPostRoutine([] {
                instance->m_thread.quit();
                instance->m_thread.wait();
                delete std::exchange(instance, nullptr);
            });
        }
        return &instance->m_home;
    }

private:
    FrameThread()
    {
        m_thread.setObjectName(QStringLiteral("VideoFrames"));
        m_home.moveToThread(&m_thread);
        m_thread.start();
    }
    static FrameThread *instance;
    QThread m_thread;
    QObject m_home;
};

FrameThread *FrameThread::instance = nullptr;

std::atomic<bool> s_started = false;
bool s_starting = false; // asked for; GUI thread only

struct Waiting {
    QPointer<QObject> context;
    std::function<void()> then;
};
// GUI thread only.
QList<Waiting> &waiting()
{
    static QList<Waiting> list;
    return list;
}

void tellWaiting()
{
    for (const Waiting &w : std::exchange(waiting(), {}))
        if (w.context)
            w.then();
}

} // namespace

void beforeTheApplication()
{
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    // The media framework's sound and picture steps compile code at run time into a file they map from the
    // runtime folder (else the home). With that disk full, the file is made but has no room behind it, and
    // the first write into it ends the whole process with a bus error on a streaming thread: a player
    // started then took tavo down, with nothing said. Their own portable code does the same work; it took
    // about 5% more processor time while a 1080 by 1920 clip with sound played, and needs no file at all.
    // What the user set stands.
    if (!qEnvironmentVariableIsSet("ORC_CODE"))
        qputenv("ORC_CODE", "backup");
}

QObject *frameHome()
{
    return FrameThread::home();
}

void start()
{
    if (!QCoreApplication::instance() || std::exchange(s_starting, true))
        return;
    // The framework starts with its first sink, made and let go in the thread the sinks live in, after
    // whatever that thread has to do. What uses the framework meanwhile waits for this start to end, not for
    // a second one: a surface for its turn on that thread, a player made elsewhere at the framework's own
    // guard of its start.
    QMetaObject::invokeMethod(frameHome(), [] {
        delete new QVideoSink;
        s_started = true;
        QMetaObject::invokeMethod(QCoreApplication::instance(), &tellWaiting, Qt::QueuedConnection);
    });
}

bool isStarted()
{
    return s_started;
}

void whenStarted(QObject *context, std::function<void()> then)
{
    if (s_started) {
        then();
        return;
    }
    waiting().append({context, std::move(then)});
    start();
}

void startAfterPaint(QWidget *window)
{
    // A window's repaint is its update request; the start is asked for once the next one has run.
    class Watch : public QObject {
    public:
        using QObject::QObject;

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::UpdateRequest) {
                watched->removeEventFilter(this);
                QTimer::singleShot(0, QCoreApplication::instance(), [] { start(); });
                deleteLater();
            }
            return false;
        }
    };
    if (s_starting || !window)
        return;
    window->installEventFilter(new Watch(window));
}

} // namespace tavo::MediaBackend
