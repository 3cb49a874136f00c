// The parent side of the benchmarks that run each series in a process of their own (the program itself, or
// with --before another build of it): their command line, and a series run and its lines read.
#pragma once

#include "BenchSay.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace tavo::bench {

// Reads the command line in order: `take` gets each word and the one after it (empty at the end) and answers
// whether it took that value, which is then passed over. Words it does not know it leaves alone.
inline void readOptions(int argc, char **argv,
                        const std::function<bool(const QByteArray &name, const QByteArray &value)> &take)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray value = i + 1 < argc ? QByteArray(argv[i + 1]) : QByteArray();
        if (take(QByteArray(argv[i]), value))
            ++i;
    }
}

// "N[,N...]": library sizes, each at least 1.
inline QList<int> sizesOf(const QByteArray &value)
{
    QList<int> sizes;
    for (const QByteArray &n : value.split(','))
        sizes.append(std::max(1, n.toInt()));
    return sizes;
}

// Runs `program` with `arguments` as one series: its standard error passes through, and each line of its
// standard output goes to `take` as its words; a line `take` does not know (it answers false) is said under
// the program's name. True when the program ran and ended with 0 (said when not).
inline bool runSeries(const QString &program, const QStringList &arguments,
                      const std::function<bool(const QList<QByteArray> &words)> &take)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, arguments);
    if (!child.waitForFinished(-1)) {
        say("%s did not run", qPrintable(program));
        return false;
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (!take(line.split(' ')) && !line.isEmpty())
            say("  %s: %s", qPrintable(program.section(QLatin1Char('/'), -1)), line.constData());
    }
    const bool ok = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    if (!ok)
        say("%s ended with %d", qPrintable(program), child.exitCode());
    return ok;
}

} // namespace tavo::bench
