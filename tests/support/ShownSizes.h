// The sizes a window is asked to take once it is on screen. A window manager places a window as it is shown;
// under X11 a size asked for just after that carries the position the toolkit last read, which may be where
// the manager's frame stood before it was placed (the screen's corner), and the window lands there. So a
// sheet has to be shown at the size it keeps.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <QWindow>

namespace testsupport {

// Watches every window of the application while it lives.
class ShownSizes : public QObject {
public:
    ShownSizes() { qApp->installEventFilter(this); }
    ~ShownSizes() override { qApp->removeEventFilter(this); }

    // The size `window` was shown at, then each size it was asked to take while shown; empty before it
    // showed.
    QList<QSize> of(const QWidget *window) const
    {
        return window->windowHandle() ? m_sizes.value(window->windowHandle()) : QList<QSize>();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The native window shows after the widget's own show event, with the widget's size by then.
        if (event->type() == QEvent::Show) {
            if (auto *window = qobject_cast<QWindow *>(watched))
                m_sizes[window] = {window->size()};
            return false;
        }
        // Asked by the application (what the window system reports back comes spontaneously).
        if (event->type() != QEvent::Resize || event->spontaneous() || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        QWindow *window = widget->isWindow() ? widget->windowHandle() : nullptr;
        if (!window || !window->isVisible() || !m_sizes.contains(window))
            return false;
        QList<QSize> &sizes = m_sizes[window];
        if (sizes.last() != widget->size())
            sizes.append(widget->size());
        return false;
    }

private:
    QHash<const QWindow *, QList<QSize>> m_sizes;
};

} // namespace testsupport
