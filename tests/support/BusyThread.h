// A thread kept busy while an answer arrives, as a window that is drawing or decoding would be: three times a
// second and a half without taking anything from the network, 200 ms apart. What a server manages to send
// meanwhile is what the client's bounds let Qt's network thread read ahead by itself.
#pragma once

#include <QTimer>

#include <chrono>
#include <thread>

namespace testsupport {

class BusyThread {
public:
    BusyThread()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_naps-- > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        });
        m_timer.start(200);
    }
    void stop() { m_timer.stop(); }

private:
    QTimer m_timer;
    int m_naps = 3;
};

} // namespace testsupport
