#include "RelativeClock.h"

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

void RelativeClock::keep(QLabel *label, std::function<QString()> text)
{
    const auto write = [label, text = std::move(text)] {
        const QString now = text();
        if (label->text() != now)
            label->setText(now);
    };
    write();
    follow(label, write);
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
