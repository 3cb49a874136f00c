/*
 * Walks the seven days from `monday`, turns the posts already on each day into held slots and
 * remaining room, then fills free slots until the day or `count` is full. The slots are read once
 * and kept in two orders: as given, which decides a day's first choice, and by the clock, for the
 * other choices. Nothing is kept between calls.
 */
#include "PlanDraft.h"

#include <algorithm>
#include <cstdlib>

namespace tavo::standin {

QList<QDateTime> draftTimes(const QDate &monday, const QStringList &slots, const QTimeZone &zone,
                            qint64 perDay, const QList<QDateTime> &taken, qsizetype count,
                            const QDateTime &now)
{
    QList<QTime> times;
    for (const QString &slot : slots) {
        const QTime time = QTime::fromString(slot, QStringLiteral("H:mm"));
        times.append(time.isValid() ? time : QTime(9, 0));
    }
    if (times.isEmpty())
        times.append(QTime(9, 0));
    QList<QTime> byClock = times;
    std::stable_sort(byClock.begin(), byClock.end());
    // The slot a post at `time` shows in: the nearest by the clock, the earlier on a tie.
    const auto slotOf = [&](const QTime &time) {
        QTime nearest = byClock.first();
        for (const QTime &slot : byClock) {
            if (std::abs(slot.secsTo(time)) < std::abs(nearest.secsTo(time)))
                nearest = slot;
        }
        return nearest;
    };

    QList<QDateTime> drafted;
    for (int day = 0; day < 7 && drafted.size() < count; ++day) {
        const QDate date = monday.addDays(day);
        QList<QTime> held;
        for (const QDateTime &post : taken) {
            // The date is judged after conversion, since a post late on one day in UTC can fall on
            // the next day in `zone`.
            const QDateTime local = post.toTimeZone(zone);
            if (local.date() == date)
                held.append(slotOf(local.time()));
        }
        qint64 room = std::max<qint64>(1, perDay) - held.size();
        // With slots 18:00 and 09:00, Monday tries 18:00 first and Tuesday 09:00.
        QList<QTime> choices{times[day % times.size()]};
        for (const QTime &time : byClock) {
            if (!choices.contains(time))
                choices.append(time);
        }
        for (const QTime &time : choices) {
            if (room <= 0 || drafted.size() >= count)
                break;
            const QDateTime at(date, time, zone);
            if (at <= now || held.contains(time))
                continue;
            drafted.append(at);
            held.append(time);
            --room;
        }
    }
    // A day's first choice can be later than its second, so the order of drafting is not yet the
    // order of time.
    std::sort(drafted.begin(), drafted.end());
    return drafted;
}

} // namespace tavo::standin
