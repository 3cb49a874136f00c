// Text formatters for money, media times and dates, shared by every view. Each call reads the user's current
// locale and keeps nothing between calls.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace tavo::Format {

// US dollars with exactly two fraction digits in the user's locale; an amount above 0 and below half a
// cent reads "<$0.01".
QString usd(double dollars);

// Seconds as "m:ss" below an hour and "h:mm:ss" from an hour on, rounded to whole seconds with halves away
// from zero (754 reads 12:34, 3723 reads 1:02:03). Nothing, a negative or a non-finite value reads "–".
QString timecode(std::optional<double> seconds);

// An ISO 8601 internet date-time (with or without fractional seconds) as a phrase relative to `now` in
// the user's locale ("2 hours ago"). Every date it is given is a moment that has passed (a video added, an
// invoice made, a post published): one that lies ahead of `now` (this computer's clock set back, or behind
// the engine's) reads as `now`, never as "added in 12 minutes". Nothing or an unreadable text reads "".
QString relative(const std::optional<QString> &date, const QDateTime &now = QDateTime::currentDateTime());

// The time from `start` to `end` as a timecode. A missing or unreadable start reads "–"; a missing or
// unreadable end counts as `now`; an end before the start reads "–".
QString elapsed(const std::optional<QString> &start, const std::optional<QString> &end,
                const QDateTime &now = QDateTime::currentDateTime());

// An RFC 3339 instant (with or without fractional seconds) as a short date and time in the user's locale
// and time zone: day, abbreviated month, hour and minute in the locale's own order and clock ("5 Mar,
// 14:30" or "Mar 5, 2:30 PM"), never a weekday, year or zone. Nothing or an unreadable text reads "".
QString dateTime(const std::optional<QString> &instant);

} // namespace tavo::Format
