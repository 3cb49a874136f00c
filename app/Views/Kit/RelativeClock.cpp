#include "RelativeClock.h"

#include <QEvent>
#include <QLabel>
#include <QMetaMethod>

namespace tavo {

RelativeClock::RelativeClock()
{
    m_timer.setInterval(tickMsecs);
    // Coarse: a relative time is read at a glance, and the system may bunch the wake-ups.
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &RelativeClock::ticked);
}

RelativeClock &RelativeClock::shared()
{
    static RelativeClock *clock = new RelativeClock; // lives as long as the process
    return *clock;
}

QMetaObject::Connection RelativeClock::follow(QObject *owner, std::function<void()> rewrite)
{
    return connect(&shared(), &RelativeClock::ticked, owner, [rewrite = std::move(rewrite)] { rewrite(); });
}

namespace {

// Writes a kept label the moment it is shown again, since the ticks passed it by while it was hidden.
class ShownAgain : public QObject {
public:
    ShownAgain(QLabel *label, std::function<void()> write) : QObject(label), m_write(std::move(write))
    {
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == parent())
            m_write();
        return false;
    }

private:
    std::function<void()> m_write;
};

} // namespace

void RelativeClock::keep(QLabel *label, std::function<QString()> text)
{
    const auto write = [label, text = std::move(text)] {
        const QString now = text();
        if (label->text() != now)
            label->setText(now);
    };
    write();
    // A label on a page put away, a tab not open or a closed popup costs a tick nothing.
    follow(label, [label, write] {
        if (label->isVisible())
            write();
    });
    new ShownAgain(label, write);
}

void RelativeClock::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&RelativeClock::ticked))
        QMetaObject::invokeMethod(
            this, [this] { startOrStop(); }, Qt::QueuedConnection);
}

void RelativeClock::disconnectNotify(const QMetaMethod &signal)
{
    // Called while the sender's connection list may be locked: decided once control is back.
    if (!signal.isValid() || signal == QMetaMethod::fromSignal(&RelativeClock::ticked))
        QMetaObject::invokeMethod(
            this, [this] { startOrStop(); }, Qt::QueuedConnection);
}

void RelativeClock::startOrStop()
{
    const bool listened = isSignalConnected(QMetaMethod::fromSignal(&RelativeClock::ticked));
    if (listened && !m_timer.isActive())
        m_timer.start();
    else if (!listened)
        m_timer.stop();
}

} // namespace tavo
