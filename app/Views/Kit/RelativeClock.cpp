#include "RelativeClock.h"

#include <QEvent>
#include <QLabel>
#include <QMetaMethod>
#include <QWidget>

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

namespace {

// One follower of the clock: writes its widget at a tick only while it is on screen, and the moment it is
// shown again, since the ticks passed it by while it was away.
class Follower : public QObject {
public:
    Follower(QWidget *owner, std::function<void()> rewrite)
        : QObject(owner), m_owner(owner), m_rewrite(std::move(rewrite))
    {
        owner->installEventFilter(this);
    }

    void tick()
    {
        if (m_owner->isVisible())
            m_rewrite();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == m_owner)
            m_rewrite();
        return false;
    }

private:
    QWidget *m_owner; // the parent: outlives this
    std::function<void()> m_rewrite;
};

} // namespace

void RelativeClock::follow(QWidget *owner, std::function<void()> rewrite)
{
    auto *follower = new Follower(owner, std::move(rewrite));
    connect(&shared(), &RelativeClock::ticked, follower, [follower] { follower->tick(); });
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
