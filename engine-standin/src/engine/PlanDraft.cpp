#include "PlanDraft.h"

#include <algorithm>

namespace tavo::standin {

QList<QDateTime> draftTimes(const QDate &monday, const QStringList &slots, const QTimeZone &zone,
                            qsizetype count, const QDateTime &now)
{
    QList<QTime> times;
    for (const QString &slot : slots) {
        const QTime time = QTime::fromString(slot, QStringLiteral("H:mm"));
        times.append(time.isValid() ? time : QTime(9, 0));
    }
    if (times.isEmpty())
        times.append(QTime(9, 0));
    QList<QTime> byClock = times;
    std::sort(byClock.begin(), byClock.end());

    QList<QDateTime> drafted;
    for (int day = 0; day < 7 && drafted.size() < count; ++day) {
        const QDate date = monday.addDays(day);
        QDateTime at(date, times[day % times.size()], zone);
        if (at <= now) {
            const auto ahead = std::find_if(byClock.begin(), byClock.end(), [&](const QTime &time) {
                return QDateTime(date, time, zone) > now;
            });
            if (ahead == byClock.end())
                continue;
            at = QDateTime(date, *ahead, zone);
        }
        drafted.append(at);
    }
    return drafted;
}

} // namespace tavo::standin
