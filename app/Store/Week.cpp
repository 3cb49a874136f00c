#include "Week.h"

#include "Common/LocaleFormat.h"

#include <QRegularExpression>

#include <array>

namespace tavo {

namespace {

QString dayText(QDate date)
{
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

// "yyyy-MM-dd" with ASCII digits and a real calendar day; an invalid date otherwise.
QDate parseDay(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

// "HH:mm" or "H:mm" on a 24-hour clock; an invalid time otherwise.
QTime parseSlot(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,2}):([0-9]{2})$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return {};
    const int hour = m.captured(1).toInt();
    const int minute = m.captured(2).toInt();
    if (hour > 23 || minute > 59)
        return {};
    return QTime(hour, minute);
}

QDate localDate(const QDateTime &moment)
{
    return moment.toTimeZone(QTimeZone::systemTimeZone()).date();
}

QDateTime fromSecs(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc());
}

// The moment a wall-clock time in `zone` stands for. Zone changes are never closer than a day apart, so the
// offsets a day before and a day after are the only ones the wall time can be read with.
QDateTime resolveWallTime(QDate date, QTime time, const QTimeZone &zone)
{
    const qint64 wall = QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch();
    std::optional<qint64> chosen;
    for (qint64 probe : std::array<qint64, 3>{wall - 86400, wall, wall + 86400}) {
        const int offset = zone.offsetFromUtc(fromSecs(probe));
        const qint64 candidate = wall - offset;
        // A wall time that occurs twice is read with the offset after the change: the later moment.
        if (zone.offsetFromUtc(fromSecs(candidate)) == offset && (!chosen || candidate > *chosen))
            chosen = candidate;
    }
    // A skipped wall time is read with the offset before the change.
    if (!chosen)
        chosen = wall - zone.offsetFromUtc(fromSecs(wall - 86400));
    return fromSecs(*chosen);
}

} // namespace

std::optional<QDateTime> Week::date(const QString &day)
{
    const QDate parsed = parseDay(day);
    if (!parsed.isValid())
        return std::nullopt;
    // startOfDay copes with zones whose clocks skip midnight.
    return parsed.startOfDay(QTimeZone::systemTimeZone());
}

QString Week::day(const QDateTime &date)
{
    return dayText(localDate(date));
}

QList<QString> Week::days(const QString &weekStart)
{
    const QDate start = parseDay(weekStart);
    QList<QString> out;
    if (!start.isValid())
        return out;
    for (int offset = 0; offset < 7; ++offset) {
        const QDate next = start.addDays(offset);
        if (next.isValid())
            out.append(dayText(next));
    }
    return out;
}

QString Week::shifted(const QString &weekStart, qint64 weeks)
{
    const QDate start = parseDay(weekStart);
    qint64 daysToAdd = 0;
    if (!start.isValid() || __builtin_mul_overflow(weeks, qint64(7), &daysToAdd))
        return weekStart;
    const QDate moved = start.addDays(daysToAdd);
    return moved.isValid() ? dayText(moved) : weekStart;
}

QString Week::monday(const QDateTime &date)
{
    const QDate local = localDate(date);
    if (!local.isValid())
        return dayText(local);
    return dayText(local.addDays(1 - local.dayOfWeek()));
}

QString Week::label(const QString &weekStart)
{
    const QDate first = parseDay(weekStart);
    const QDate last = first.isValid() ? first.addDays(6) : QDate();
    if (!last.isValid())
        return weekStart;
    const QString year = LocaleFormat::skeleton(last, u"y");
    const QString lastDay = LocaleFormat::skeleton(last, u"MMMd");
    // One month is named once, on the side of the days the locale writes it ("Dec 14 – 20", "14–20 Dec").
    if (first.month() == last.month())
        return LocaleFormat::dayRange(first, last, u"MMMd") + u' ' + year;
    // One year after both days would date the first into the second year: each day has its own, where the
    // locale writes a range of two years.
    if (first.year() != last.year())
        return LocaleFormat::dayRange(first, last, u"yMMMd");
    return LocaleFormat::skeleton(first, u"MMMd") + QStringLiteral(" – ") + lastDay + u' ' + year;
}

Week::DayParts Week::dayParts(const QString &day)
{
    const QDate parsed = parseDay(day);
    if (!parsed.isValid())
        return {day, QString()};
    return {LocaleFormat::skeleton(parsed, u"EEE"), LocaleFormat::skeleton(parsed, u"d")};
}

std::optional<Week::LocalTime> Week::local(const QString &planTime, const QTimeZone &zone)
{
    const std::optional<QDateTime> moment = parseInternetDateTime(planTime);
    if (!moment || !zone.isValid())
        return std::nullopt;
    const QDateTime there = moment->toTimeZone(zone);
    const QTime time = there.time();
    return LocalTime{dayText(there.date()), QString::asprintf("%02d:%02d", time.hour(), time.minute())};
}

std::optional<QString> Week::utc(const QString &day, const QString &time, const QTimeZone &zone)
{
    const QDate date = parseDay(day);
    const QTime slot = parseSlot(time);
    if (!date.isValid() || !slot.isValid() || !zone.isValid())
        return std::nullopt;
    const QDateTime moment = resolveWallTime(date, slot, zone);
    const QDate d = moment.date();
    const QTime t = moment.time();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", d.year(), d.month(), d.day(), t.hour(),
                             t.minute(), t.second());
}

qint64 Week::minutes(const QString &slot)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    QList<qint64> numbers;
    for (const QString &piece : slot.split(u':', Qt::SkipEmptyParts)) {
        if (!integer.match(piece).hasMatch())
            continue;
        bool ok = false;
        const qint64 value = piece.toLongLong(&ok, 10);
        if (ok) // a number too large for 64 bits is not a number here
            numbers.append(value);
    }
    if (numbers.size() != 2)
        return 0;
    qint64 hours = 0;
    qint64 total = 0;
    if (__builtin_mul_overflow(numbers[0], qint64(60), &hours) ||
        __builtin_add_overflow(hours, numbers[1], &total))
        return 0;
    return total;
}

QString Week::timeLabel(const QString &slot)
{
    const QTime time = parseSlot(slot);
    if (!time.isValid())
        return slot;
    // A wall-clock time of no particular day or zone: its fields are written as they stand.
    return LocaleFormat::skeleton(QDateTime(QDate(2001, 1, 1), time, QTimeZone::utc()), u"jmm");
}

} // namespace tavo
