// The processes /proc lists, for the tests and the engine-death soak that check which of the engine's
// processes still run: the engine itself, found by the home in its environment, and the tools it starts.
// Header-only, so that the soak (built by the benchmarks as well as by the tests) includes it without a
// library of the tests.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

namespace testsupport {

struct Process {
    qint64 pid = 0;
    qint64 parent = 0;
};

// The processes alive whose command line contains `part`. A zombie has ended already (and lists no command
// line); one that ends while it is read is left out.
inline QList<Process> processesNaming(const QByteArray &part)
{
    QList<Process> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains(part))
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, the fields after it do not.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2 || fields.at(0) == "Z")
            continue;
        found.append(Process{pid, fields.at(1).toLongLong()});
    }
    return found;
}

// Whether the environment the process started with contains `part`.
inline bool environmentHolds(qint64 pid, const QByteArray &part)
{
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    return environ.open(QIODevice::ReadOnly) && environ.readAll().contains(part);
}

// The stand-in engines alive whose environment names this home: a restart must leave exactly one behind,
// and quitting none.
inline QList<qint64> enginesOf(const QString &home)
{
    QList<qint64> pids;
    for (const Process &process : processesNaming("tavo-standin-engine")) {
        if (environmentHolds(process.pid, QFile::encodeName(home)))
            pids.append(process.pid);
    }
    return pids;
}

// The processes whose command line names a file in `folder` (the engine's tools at work there), those
// started by `parent` only when it is given.
inline QList<qint64> toolsWriting(const QString &folder, qint64 parent = 0)
{
    QList<qint64> pids;
    for (const Process &process : processesNaming(QFile::encodeName(folder))) {
        if (parent == 0 || process.parent == parent)
            pids.append(process.pid);
    }
    return pids;
}

} // namespace testsupport
