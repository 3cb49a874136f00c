// When the stand-in's drafted week puts its posts, as a plain function of the clock, so that the rule can be
// checked at any moment of a week.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

namespace tavo::standin {

// The times of up to `count` posts in the week that begins on `monday`, one a day from Monday on, in the
// channel's `zone`: each day at its slot in turn (the day's place in the week, counted round the slots;
// "09:00" without slots or for an unreadable slot). A post only ever goes out after `now`: a day whose slot
// has passed takes its earliest slot still ahead, and a day with none ahead is skipped, so a week that has
// gone by gets no time at all.
QList<QDateTime> draftTimes(const QDate &monday, const QStringList &slots, const QTimeZone &zone,
                            qsizetype count, const QDateTime &now);

} // namespace tavo::standin
