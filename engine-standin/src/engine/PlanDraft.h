// When the stand-in's drafted week puts its posts, as a plain function of the clock, so that the rule can be
// checked at any moment of a week.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

namespace tavo::standin {

// The times of up to `count` new posts in the week that begins on `monday`, in the channel's `zone`, against
// its cadence: each day takes at most `perDay` posts (1 when below 1), counting the channel's posts already
// there (`taken`: its scheduled and published posts, at any time), and never a slot one of those holds (a
// post holds the slot nearest its time). Days go from Monday on; a day's first choice is its own slot (the
// day's place in the week, counted round the slots; "09:00" without slots or for an unreadable slot), then
// its other slots by the clock. A post only ever goes out after `now`: a slot that has passed is skipped,
// so a week that has gone by gets no time at all.
QList<QDateTime> draftTimes(const QDate &monday, const QStringList &slots, const QTimeZone &zone,
                            qint64 perDay, const QList<QDateTime> &taken, qsizetype count,
                            const QDateTime &now);

} // namespace tavo::standin
