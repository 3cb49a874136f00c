/*
 * Parses a comma-separated word list into a Switches value, starting from the defaults so that
 * words not recognised change nothing. The full-disk switch stores only a file path; rendersFull()
 * and storeFull() look at that file on each call, so creating or deleting it changes their answer
 * while the program runs.
 */
#include "Switches.h"

#include <QFile>
#include <QStringList>

namespace tavo::standin {

Switches Switches::fromEnvironment()
{
    return parse(qEnvironmentVariable("TAVO_STANDIN"));
}

Switches Switches::parse(const QString &text)
{
    Switches s;
    for (const QString &raw : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString word = raw.trimmed();
        const qsizetype eq = word.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? word : word.left(eq);
        bool ok = false;
        // "slow=200" gives 200 with ok true; "slow" and "slow=abc" leave ok false, so the delay
        // keeps its value.
        const int number = eq < 0 ? 0 : word.mid(eq + 1).toInt(&ok);
        if (name == QLatin1String("sync-fail"))
            s.syncFail = true;
        else if (name == QLatin1String("prefetch-fail"))
            s.prefetchFail = true;
        else if (name == QLatin1String("exit-at-start"))
            s.exitAtStart = true;
        else if (name == QLatin1String("no-health"))
            s.noHealth = true;
        else if (name == QLatin1String("slow") && ok && number >= 0)
            s.slowMs = number;
        else if (name == QLatin1String("job-step") && ok && number >= 0)
            s.jobStepMs = number;
        else if (name == QLatin1String("publish-fail"))
            s.publishFail = true;
        else if (name == QLatin1String("no-analytics"))
            s.noAnalytics = true;
        else if (name == QLatin1String("full-disk") && eq > 0 && eq + 1 < word.size())
            s.fullDiskFlag = word.mid(eq + 1);
        else if (name == QLatin1String("stripe") && word.mid(eq + 1) == u"off")
            s.stripe.reset();
        else if (name == QLatin1String("stripe") && word.mid(eq + 1) == u"live")
            s.stripe = QStringLiteral("live");
    }
    return s;
}

bool Switches::rendersFull() const
{
    return fullDiskFlag && QFile::exists(*fullDiskFlag);
}

bool Switches::storeFull() const
{
    if (!fullDiskFlag)
        return false;
    QFile flag(*fullDiskFlag);
    if (!flag.open(QIODevice::ReadOnly))
        return false;
    // An empty flag file makes the store count as full too; with "renders" in its first 64 bytes
    // only the renders fail.
    return !flag.read(64).contains("renders");
}

} // namespace tavo::standin
