// What the system sees of this process: its resident size and threads, as /proc/self/status has them.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

namespace tavo::bench {

struct ProcStatus {
    double residentMiB = 0; // VmRSS
    int threads = 0;
};

// Read as it stands: nothing is trimmed or freed for the reading.
inline ProcStatus procStatus()
{
    ProcStatus s;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                s.residentMiB = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
            else if (line.startsWith("Threads:"))
                s.threads = line.mid(8).trimmed().toInt();
        }
    }
    return s;
}

} // namespace tavo::bench
