/*
 * Works out a size and place that keep a window and its frame within a screen's free area, and
 * applies them. fitMainWindow() fits at once with the frame known so far, then hands whenFramed()
 * a second pass, which an event filter on the window holds back until the window is visible with a
 * non-zero frame. The size and the minimum are both bounded by room(), so the minimum cannot force
 * the window past the free area.
 */
#include "ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <functional>

namespace tavo {

namespace {

// Held by a window until its frame is known: calls back then, once.
class WhenFramed : public QObject {
public:
    // A child of the window: it deletes itself after the call, or goes with a window that closes
    // for good before that.
    WhenFramed(QWidget *window, std::function<void()> framed)
        : QObject(window), m_window(window), m_framed(std::move(framed))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        // None of these events reports the frame itself; they are moments at which it may have
        // become known, so it is measured again at each.
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::WindowActivate:
        case QEvent::UpdateRequest:
        case QEvent::Paint:
            break;
        default:
            return false;
        }
        if (ScreenFit::frameOf(m_window).isNull() || !m_window->isVisible())
            return false;
        // Removed before the callback, since a setGeometry() in there sends Move and Resize, which
        // would enter this filter again and run the callback twice.
        m_window->removeEventFilter(this);
        // Deferred because this object's own function is still running and m_framed is yet to be
        // called.
        deleteLater();
        m_framed();
        return false;
    }

private:
    QWidget *m_window; // the parent: outlives this
    std::function<void()> m_framed;
};

} // namespace

QSize ScreenFit::room(const QRect &available, const QMargins &frame)
{
    // A frame larger than the free area would give a negative size; it becomes 0.
    return available.marginsRemoved(frame).size().expandedTo(QSize(0, 0));
}

QRect ScreenFit::place(const QSize &wanted, const QRect &available, const QMargins &frame)
{
    // For example, 1280 by 820 wanted on a free area of 1366 by 728 at (0, 0), with a frame of 30
    // on top only: the size becomes 1280 by 698, framed 1280 by 728, the corner (43, 0), and the
    // inside starts at (43, 30).
    const QSize size = wanted.boundedTo(room(available, frame));
    const QSize framed = size.grownBy(frame);
    const QPoint corner(available.x() + (available.width() - framed.width()) / 2,
                        available.y() + (available.height() - framed.height()) / 2);
    return QRect(corner + QPoint(frame.left(), frame.top()), size);
}

QSize ScreenFit::minimum(const QSize &minimum, const QRect &available, const QMargins &frame)
{
    return minimum.boundedTo(room(available, frame));
}

void ScreenFit::fit(QWidget *window, const QSize &wanted, const QSize &minimum, const QRect &available,
                    const QMargins &frame)
{
    // The minimum goes first: Qt keeps a window's geometry at or above its minimum, so a larger
    // old one would override the size set next.
    window->setMinimumSize(ScreenFit::minimum(minimum, available, frame));
    window->setGeometry(place(wanted, available, frame));
}

void ScreenFit::fitMainWindow(QWidget *window, const QSize &wanted, const QSize &minimum)
{
    const QRect available = availableFor(window);
    if (!available.isValid()) {
        window->setMinimumSize(minimum);
        window->resize(wanted);
        return;
    }
    fit(window, wanted, minimum, available, frameOf(window));
    QPointer<QWidget> guarded(window);
    whenFramed(window, [guarded, wanted, minimum] {
        if (!guarded)
            return;
        QWidget *window = guarded;
        // Measured anew, as the window may stand on another screen by the time it is framed.
        const QRect available = availableFor(window);
        if (!available.isValid())
            return;
        const QMargins frame = frameOf(window);
        window->setMinimumSize(ScreenFit::minimum(minimum, available, frame));
        // Only a window that runs past the free area moves: one the user or the window manager put
        // elsewhere on it stays where it is.
        const bool normal =
            !(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
        if (normal && !available.contains(window->frameGeometry()))
            window->setGeometry(place(wanted, available, frame));
    });
}

void ScreenFit::whenFramed(QWidget *window, std::function<void()> framed)
{
    if (!frameOf(window).isNull() && window->isVisible()) {
        framed();
        return;
    }
    new WhenFramed(window, std::move(framed));
}

QMargins ScreenFit::frameOf(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect inside = window->geometry();
    // QRect's right() and bottom() are one less than the true edge in both rectangles, so the
    // differences come out exact: 110 and 105 give 5.
    return QMargins(inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
                    frame.bottom() - inside.bottom());
}

QRect ScreenFit::availableFor(const QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace tavo
