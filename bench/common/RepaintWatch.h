// The benchmarks that time a page in the live main window count it shown at the end of the window repaint
// that painted its content, and compare the GUI thread's own processor time too: on a shared machine,
// waiting for a processor stretches the wall-clock figures.
#pragma once

#include "BlockMeter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>

#include <time.h>

#include <functional>
#include <vector>

namespace tavo::bench {

// The processor time the calling thread has used, in ms.
inline double threadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

template <typename T> bool inside(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<T *>(w))
            return true;
    }
    return false;
}

// The main window, telling when each of its repaints ends and whether it painted content.
class RepaintWindow : public QMainWindow {
public:
    std::function<bool(QWidget *)> isContent = [](QWidget *) { return false; };
    QElapsedTimer clock;
    struct Repaint {
        qint64 at = 0;   // ms on `clock` at its end
        double work = 0; // the thread's processor time then
        bool content = false;
    };
    std::vector<Repaint> repaints;
    bool paintedContent = false;

    // Content painted anywhere in the application; a benchmark that shows windows of its own beside this
    // one (a sheet) hooks here to time those.
    virtual void contentPainted(QWidget *) { paintedContent = true; }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::UpdateRequest)
            return QMainWindow::event(event);
        paintedContent = false;
        const bool done = QMainWindow::event(event);
        repaints.push_back({clock.elapsed(), threadMs(), paintedContent});
        return done;
    }
};

// Installed on the application, so that the paints of every widget, in whichever window, are seen.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(RepaintWindow &window) : m_window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            m_window.isContent(static_cast<QWidget *>(watched)))
            m_window.contentPainted(static_cast<QWidget *>(watched));
        return false;
    }

private:
    RepaintWindow &m_window;
};

// When an action ran: ms on the window's clock (-1 when it has not) and the thread's processor time then.
struct Acted {
    qint64 at = -1;
    double work = 0;
};

// Runs `act` from the event loop, as a user's input would, with `meter` started just before it, and lets the
// loop run `ms` after; the window's repaints are forgotten first so that those recorded are its answer.
inline Acted actAndWatch(RepaintWindow &window, BlockMeter &meter, int ms, const std::function<void()> &act)
{
    window.repaints.clear();
    Acted acted;
    QEventLoop loop;
    QTimer::singleShot(0, &window, [&] {
        meter.start();
        acted.at = window.clock.elapsed();
        acted.work = threadMs();
        act();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return acted;
}

} // namespace tavo::bench
