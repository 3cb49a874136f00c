// The posting calendar's dates as short texts, and the labels it shows for them.
//
// A day is "yyyy-MM-dd", a week is the day text of its Monday, a posting slot is "HH:mm" (or "H:mm") in a
// channel's own zone, and a plan time is an ISO 8601 date-time, written in UTC with whole seconds and "Z".
// Days and weeks are read in this computer's time zone on a Monday-first calendar; the display labels follow
// the user's locale. Nothing here keeps state, so every function may be called from any thread.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace tavo {

class Week {
public:
    Week() = delete;

    struct DayParts {
        QString weekday; // the abbreviated weekday name ("Mon")
        QString day;     // the day of the month without padding ("6")
        bool operator==(const DayParts &) const = default;
    };
    struct LocalTime {
        QString day;  // "yyyy-MM-dd"
        QString time; // "HH:mm"
        bool operator==(const LocalTime &) const = default;
    };

    // The first moment of the day in this computer's zone; none for a text that is not "yyyy-MM-dd".
    static std::optional<QDateTime> date(const QString &day);
    // The day text of a moment in this computer's zone.
    static QString day(const QDateTime &date);
    // The seven days from the given start (which need not be a Monday); empty for an unreadable text.
    static QList<QString> days(const QString &weekStart);
    // The week start `weeks` weeks later (earlier when negative); an unreadable text comes back unchanged.
    static QString shifted(const QString &weekStart, qint64 weeks);
    // The Monday of the week holding the moment.
    static QString monday(const QDateTime &date);
    // "6–12 Jan 2025" ("Jan 6 – 12 2025" in US English), "31 Mar – 6 Apr 2025" in the user's order of day
    // and month; a week across the new year gives each day its year ("Dec 28, 2026 – Jan 3, 2027"). An
    // unreadable text comes back unchanged.
    static QString label(const QString &weekStart);
    // The weekday and day-of-month pieces of a day; (the text, "") for an unreadable text.
    static DayParts dayParts(const QString &day);
    // The day and slot in `zone` of a plan time (with or without fractional seconds, any zone offset).
    static std::optional<LocalTime> local(const QString &planTime, const QTimeZone &zone);
    // The plan time, in UTC, of a slot on a day in `zone`. A wall time that the zone skips (clocks going
    // forward) reads with the offset before the change; one that occurs twice, with the offset after it.
    static std::optional<QString> utc(const QString &day, const QString &time, const QTimeZone &zone);
    // Minutes since midnight: the two numbers of "H:mm"; 0 for anything else. No range applies ("25:99" is
    // 1599), but a value that does not fit in 64 bits counts as unreadable and gives 0.
    static qint64 minutes(const QString &slot);
    // "9:00 AM" or "09:00" as the user's locale writes a time; an unreadable slot comes back unchanged.
    static QString timeLabel(const QString &slot);
};

} // namespace tavo
