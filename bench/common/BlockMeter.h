// How long the GUI thread leaves its events waiting, as the benchmarks that drive the live app measure it.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace tavo::bench {

// The longest stretch the GUI thread answered none of a timer's 2 ms ticks.
class BlockMeter : public QObject {
public:
    BlockMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            longestNs = std::max(longestNs, now - m_last - 2'000'000);
            m_last = now;
        });
        m_clock.start();
    }
    // Measures from now on, forgetting the longest stretch so far.
    void start()
    {
        m_last = m_clock.nsecsElapsed();
        longestNs = 0;
        if (!m_timer.isActive())
            m_timer.start();
    }
    void stop() { m_timer.stop(); }
    qint64 longestNs = 0;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
};

} // namespace tavo::bench
