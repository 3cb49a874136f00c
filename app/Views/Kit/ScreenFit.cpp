#include "ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace tavo {

namespace {

// Held by the main window until its frame is known: fits it again then, once.
class FramedFit : public QObject {
public:
    FramedFit(QWidget *window, const QSize &wanted, const QSize &minimum)
        : QObject(window), m_window(window), m_wanted(wanted), m_minimum(minimum)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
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
        const QMargins frame = ScreenFit::frameOf(m_window);
        if (frame.isNull() || !m_window->isVisible())
            return false;
        m_window->removeEventFilter(this);
        const QRect available = ScreenFit::availableFor(m_window);
        if (available.isValid()) {
            m_window->setMinimumSize(ScreenFit::minimum(m_minimum, available, frame));
            // Only a window that runs past the free area moves: one the user or the window manager put
            // elsewhere on it stays where it is.
            const bool normal = !(m_window->windowState() &
                                  (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
            if (normal && !available.contains(m_window->frameGeometry()))
                m_window->setGeometry(ScreenFit::place(m_wanted, available, frame));
        }
        deleteLater();
        return false;
    }

private:
    QWidget *m_window; // the parent: outlives this
    QSize m_wanted;
    QSize m_minimum;
};

} // namespace

QSize ScreenFit::room(const QRect &available, const QMargins &frame)
{
    return available.marginsRemoved(frame).size().expandedTo(QSize(0, 0));
}

QRect ScreenFit::place(const QSize &wanted, const QRect &available, const QMargins &frame)
{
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
    new FramedFit(window, wanted, minimum);
}

QMargins ScreenFit::frameOf(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect inside = window->geometry();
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
