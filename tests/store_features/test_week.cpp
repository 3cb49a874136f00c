// The calendar's date texts: days and week starts in this computer's zone (Europe/Berlin here), plan times in
// a channel's zone, slot minutes and the locale's labels.
#include "../support/TestMain.h"
#include "Store/Week.h"

#include <QLocale>
#include <QTest>

#include <ctime>
#include <limits>

using namespace tavo;

namespace {

// Checks the conversions between date texts, moments and labels in Week against fixed tables. Each
// test takes its rows from the function of the same name ending in _data, and an expected text
// that is empty often means that the input must be refused. Moments are written and compared in
// UTC, so a wrong offset shows as a wrong hour. Two pieces of process-wide state matter: the time
// zone, which must be Berlin before the first test and is switched only through ZoneScope, and the
// default locale, which label tests set and cleanup() puts back after each row.
QDateTime utcMoment(const QString &iso)
{
    // A text ending in Z is read as UTC; without zone or offset it would be taken as local time
    // and then converted.
    return QDateTime::fromString(iso, Qt::ISODate).toUTC();
}

// Switches this process's zone for one test and back.
class ZoneScope {
public:
    // The old value is saved before the body overwrites the variable.
    explicit ZoneScope(const char *zone) : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // Makes the C library read TZ again; changing the variable alone need not reach its zone
        // data.
        tzset();
    }
    // Runs on an early return too, so a failed check in the test does not leave the foreign zone
    // to the next one.
    ~ZoneScope()
    {
        qputenv("TZ", m_old);
        tzset();
    }

private:
    // An own copy, since the environment's text changes while the scope lives.
    QByteArray m_old;
};

} // namespace

class WeekTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The expected UTC texts below count on Berlin's offsets, one hour in winter and two in
        // summer. A failure here stops the run before any test gives misleading results.
        QCOMPARE(QTimeZone::systemTimeZone().id(), QByteArray("Europe/Berlin"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Called after every row, also a failed one, so a locale set by one row never reaches the
    // next.
    void cleanup() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void dateReadsOnlyRealDays_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("firstMomentUtc"); // empty: unreadable
        // Midnight in Berlin is 23:00 UTC of the day before, as winter time is one hour ahead.
        QTest::newRow("winter") << "2025-01-06"
                                << "2025-01-05T23:00:00Z";
        // Two hours ahead in summer, so the day starts at 22:00 UTC.
        QTest::newRow("summer") << "2025-07-01"
                                << "2025-06-30T22:00:00Z";
        // The clocks change at 02:00, so midnight still has the winter offset.
        QTest::newRow("clocks go forward that day") << "2025-03-30"
                                                    << "2025-03-29T23:00:00Z";
        QTest::newRow("leap day") << "2024-02-29"
                                  << "2024-02-28T23:00:00Z";
        // Refused, not rolled over to 1 March.
        QTest::newRow("no such day") << "2025-02-29"
                                     << "";
        QTest::newRow("month 13") << "2025-13-01"
                                  << "";
        // Month and day need two digits here, while a slot's hour may have one, see utcOfASlot.
        QTest::newRow("unpadded") << "2025-1-6"
                                  << "";
        // Nothing may follow the ten characters, neither a space nor a time.
        QTest::newRow("trailing space") << "2025-01-06 "
                                        << "";
        QTest::newRow("with a time") << "2025-01-06T00:00"
                                     << "";
        QTest::newRow("junk") << "junk"
                              << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void dateReadsOnlyRealDays()
    {
        QFETCH(QString, text);
        QFETCH(QString, firstMomentUtc);
        const auto date = Week::date(text);
        // Refused input ends here; the checks below need a date to look into.
        if (firstMomentUtc.isEmpty()) {
            QVERIFY(!date);
            return;
        }
        QVERIFY(date);
        // Compares the moment, then day() must give back the very text that was read.
        QCOMPARE(date->toUTC(), utcMoment(firstMomentUtc));
        QCOMPARE(Week::day(*date), text);
    }

    void dayIsTheLocalDay_data()
    {
        QTest::addColumn<QString>("momentUtc");
        QTest::addColumn<QString>("day");
        // 23:30 UTC is 00:30 in Berlin, already 6 January.
        QTest::newRow("late UTC evening is the next day here") << "2025-01-05T23:30:00Z"
                                                               << "2025-01-06";
        // 21:59 UTC is 23:59 in Berlin; one minute later it would be 1 July.
        QTest::newRow("summer offset") << "2025-06-30T21:59:00Z"
                                       << "2025-06-30";
        // Exactly midnight in Berlin, which belongs to the day that begins.
        QTest::newRow("new year here first") << "2025-12-31T23:00:00Z"
                                             << "2026-01-01";
    }
    void dayIsTheLocalDay()
    {
        QFETCH(QString, momentUtc);
        QFETCH(QString, day);
        QCOMPARE(Week::day(utcMoment(momentUtc)), day);
    }

    void daysOfAWeek_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("days");
        QTest::newRow("within a month")
            << "2025-01-06" << QStringList{"2025-01-06", "2025-01-07", "2025-01-08", "2025-01-09",
                                           "2025-01-10", "2025-01-11", "2025-01-12"};
        QTest::newRow("across a year")
            << "2025-12-29" << QStringList{"2025-12-29", "2025-12-30", "2025-12-31", "2026-01-01",
                                           "2026-01-02", "2026-01-03", "2026-01-04"};
        QTest::newRow("across February of a leap year")
            << "2024-02-26" << QStringList{"2024-02-26", "2024-02-27", "2024-02-28", "2024-02-29",
                                           "2024-03-01", "2024-03-02", "2024-03-03"};
        // 30 March has only 23 hours and is still one entry, the last.
        QTest::newRow("a 23-hour day inside")
            << "2025-03-24" << QStringList{"2025-03-24", "2025-03-25", "2025-03-26", "2025-03-27",
                                           "2025-03-28", "2025-03-29", "2025-03-30"};
        // Steps of 24 hours would fail here: from midnight on 26 October they reach 23:00 of the
        // same day, which would be listed twice. The days have to be counted on the calendar.
        QTest::newRow("a 25-hour day inside")
            << "2025-10-26" << QStringList{"2025-10-26", "2025-10-27", "2025-10-28", "2025-10-29",
                                           "2025-10-30", "2025-10-31", "2025-11-01"};
        // 8 January 2025 is a Wednesday. The seven days start there; days() does not go back to a
        // Monday, that is the work of monday().
        QTest::newRow("not a Monday is taken as given")
            << "2025-01-08" << QStringList{"2025-01-08", "2025-01-09", "2025-01-10", "2025-01-11",
                                           "2025-01-12", "2025-01-13", "2025-01-14"};
        // An unreadable start gives an empty list, whereas shifted() and label() hand the text
        // back.
        QTest::newRow("junk") << "junk" << QStringList{};
    }
    void daysOfAWeek()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, days);
        QCOMPARE(Week::days(start), days);
    }

    void shiftedMovesWholeWeeks_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<qint64>("weeks");
        QTest::addColumn<QString>("result");
        QTest::newRow("back into the old year") << "2025-01-06" << qint64(-1) << "2024-12-30";
        QTest::newRow("forward") << "2025-01-06" << qint64(1) << "2025-01-13";
        // This week is an hour short, yet the result is the plain date seven days on.
        QTest::newRow("over a clock change") << "2025-03-24" << qint64(1) << "2025-03-31";
        // 52 weeks are 364 days, one short of the year, hence 5 January.
        QTest::newRow("a year of weeks") << "2025-01-06" << qint64(52) << "2026-01-05";
        QTest::newRow("zero") << "2025-01-06" << qint64(0) << "2025-01-06";
        QTest::newRow("junk") << "junk" << qint64(1) << "junk";
        // Seven times this count does not fit in 64 bits. The start comes back unchanged instead
        // of a date from a wrapped number.
        QTest::newRow("beyond any calendar")
            << "2025-01-06" << std::numeric_limits<qint64>::max() << "2025-01-06";
    }
    void shiftedMovesWholeWeeks()
    {
        QFETCH(QString, start);
        QFETCH(qint64, weeks);
        QFETCH(QString, result);
        QCOMPARE(Week::shifted(start, weeks), result);
    }

    void mondayOfAMoment_data()
    {
        QTest::addColumn<QString>("momentUtc");
        QTest::addColumn<QString>("monday");
        // Sunday closes the week, it does not open it.
        QTest::newRow("Sunday goes back six days") << "2025-01-12T12:00:00Z"
                                                   << "2025-01-06";
        QTest::newRow("Monday is itself") << "2025-01-06T12:00:00Z"
                                          << "2025-01-06";
        // The weekday is taken in the local zone: 23:30 UTC on Sunday is 00:30 on Monday in
        // Berlin.
        QTest::newRow("Sunday night UTC is Monday here") << "2025-01-12T23:30:00Z"
                                                         << "2025-01-13";
        // 1 January 2026 is a Thursday, so its week starts in the old year.
        QTest::newRow("week across the year") << "2026-01-01T10:00:00Z"
                                              << "2025-12-29";
        QTest::newRow("first ISO week of 2021 starts in 2021") << "2021-01-10T10:00:00Z"
                                                               << "2021-01-04";
        // 3 January 2021 lies in week 53 of 2020. Joining the date's own year with that week
        // number would miss the Monday, 28 December 2020.
        QTest::newRow("53rd ISO week") << "2021-01-03T10:00:00Z"
                                       << "2020-12-28";
    }
    void mondayOfAMoment()
    {
        QFETCH(QString, momentUtc);
        QFETCH(QString, monday);
        QCOMPARE(Week::monday(utcMoment(momentUtc)), monday);
    }

    void weekLabel_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("label");
        // The month once, where the locale writes it; ICU sets the dash of a US range in thin spaces.
        QTest::newRow("US, one month") << "en_US"
                                       << "2025-01-06"
                                       << "Jan 6\u2009–\u200912 2025";
        QTest::newRow("US, in December") << "en_US"
                                         << "2026-12-14"
                                         << "Dec 14\u2009–\u200920 2026";
        // The week runs into April, so both months are named, but the year is the same and stands
        // once at the end.
        QTest::newRow("US, two months") << "en_US"
                                        << "2025-03-31"
                                        << "Mar 31 – Apr 6 2025";
        // Across the new year each day carries its year, the first one too.
        QTest::newRow("US, two years") << "en_US"
                                       << "2026-12-28"
                                       << "Dec 28, 2026\u2009–\u2009Jan 3, 2027";
        // The day comes before the month, and the dash stands without spaces when only the days
        // differ.
        QTest::newRow("GB, one month") << "en_GB"
                                       << "2025-01-06"
                                       << "6–12 Jan 2025";
        QTest::newRow("GB, two years") << "en_GB"
                                       << "2025-12-29"
                                       << "29 Dec 2025\u2009–\u20094 Jan 2026";
        // The locale decides the order only; the month names stay English, so it is Dec and not
        // Dez.
        QTest::newRow("German, two years") << "de_DE"
                                           << "2026-12-28"
                                           << "28 Dec 2026\u2009–\u20093 Jan 2027";
        QTest::newRow("German") << "de_DE"
                                << "2025-01-06"
                                << "6–12 Jan 2025"; // English words, the day first
        QTest::newRow("junk") << "en_US"
                              << "junk"
                              << "junk";
    }
    void weekLabel()
    {
        QFETCH(QString, locale);
        QFETCH(QString, start);
        QFETCH(QString, label);
        // label() takes no locale argument, it follows the default one. cleanup() restores that
        // after the row.
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(Week::label(start), label);
    }

    void dayParts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("weekday");
        QTest::addColumn<QString>("number");
        QTest::newRow("US") << "en_US"
                            << "2025-01-06"
                            << "Mon"
                            << "6";
        // The day number is text without padding, one digit or two as needed.
        QTest::newRow("unpadded day, late month") << "en_US"
                                                  << "2025-01-26"
                                                  << "Sun"
                                                  << "26";
        // The app's words are English in every locale.
        QTest::newRow("French") << "fr_FR"
                                << "2025-01-07"
                                << "Tue"
                                << "7";
        // Unreadable text takes the weekday's place and the number stays empty, so the input is
        // still visible.
        QTest::newRow("junk") << "en_US"
                              << "junk"
                              << "junk"
                              << "";
    }
    void dayParts()
    {
        QFETCH(QString, locale);
        QFETCH(QString, day);
        QFETCH(QString, weekday);
        QFETCH(QString, number);
        QLocale::setDefault(QLocale(locale));
        // Both parts are compared at once. The parentheses hide the comma in the braces from the
        // macro.
        QCOMPARE(Week::dayParts(day), (Week::DayParts{weekday, number}));
    }

    void localOfAPlanTime_data()
    {
        QTest::addColumn<QString>("planTime");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("day"); // empty: unreadable
        QTest::addColumn<QString>("time");
        QTest::newRow("UTC") << "2025-01-06T08:00:00Z"
                             << "UTC"
                             << "2025-01-06"
                             << "08:00";
        // The fraction is accepted and dropped, as the result goes down to minutes only.
        QTest::newRow("fractional seconds") << "2025-01-06T08:00:00.250Z"
                                            << "UTC"
                                            << "2025-01-06"
                                            << "08:00";
        // The text's own offset is applied first: 08:00 at +01:00 is 07:00 UTC.
        QTest::newRow("offset honoured") << "2025-01-06T08:00:00+01:00"
                                         << "UTC"
                                         << "2025-01-06"
                                         << "07:00";
        // 20:30 at five hours behind is 01:30 UTC, which also moves the day on.
        QTest::newRow("negative offset") << "2025-01-06T20:30:00-05:00"
                                         << "UTC"
                                         << "2025-01-07"
                                         << "01:30";
        // 23:30 UTC plus Cairo's three summer hours is 02:30 on the next day.
        QTest::newRow("next day two hours ahead") << "2025-06-30T23:30:00Z"
                                                  << "Africa/Cairo"
                                                  << "2025-07-01"
                                                  << "02:30";
        // Five hours back from 03:00 is 22:00, so the day falls to the 5th.
        QTest::newRow("previous day behind UTC") << "2025-01-06T03:00:00Z"
                                                 << "America/New_York"
                                                 << "2025-01-05"
                                                 << "22:00";
        QTest::newRow("summer time") << "2025-07-01T08:00:00Z"
                                     << "Europe/Berlin"
                                     << "2025-07-01"
                                     << "10:00";
        // At 01:00 UTC the clocks go from 02:00 to 03:00, and the first moment after the jump
        // reads 03:00.
        QTest::newRow("just after clocks go forward") << "2025-03-30T01:00:00Z"
                                                      << "Europe/Berlin"
                                                      << "2025-03-30"
                                                      << "03:00";
        // 02:30 occurs twice that night. 00:30 UTC is the first, in summer time; 01:30 UTC is the
        // second, one hour ahead.
        QTest::newRow("second 01:30 after clocks go back") << "2025-10-26T01:30:00Z"
                                                           << "Europe/Berlin"
                                                           << "2025-10-26"
                                                           << "02:30";
        QTest::newRow("space for T") << "2025-01-06 08:00"
                                     << "UTC"
                                     << ""
                                     << "";
        // A text without Z or offset is refused; the zone passed in is for the result and does not
        // fill the gap.
        QTest::newRow("no zone") << "2025-01-06T08:00:00"
                                 << "UTC"
                                 << ""
                                 << "";
        // Seconds are required, even when they are zero.
        QTest::newRow("no seconds") << "2025-01-06T08:00Z"
                                    << "UTC"
                                    << ""
                                    << "";
        // Refused, not read as midnight of the next day.
        QTest::newRow("hour 24") << "2025-01-06T24:00:00Z"
                                 << "UTC"
                                 << ""
                                 << "";
        QTest::newRow("no such day") << "2025-02-30T08:00:00Z"
                                     << "UTC"
                                     << ""
                                     << "";
        QTest::newRow("empty") << ""
                               << "UTC"
                               << ""
                               << "";
    }
    void localOfAPlanTime()
    {
        QFETCH(QString, planTime);
        QFETCH(QString, zone);
        QFETCH(QString, day);
        QFETCH(QString, time);
        // The zone is built from its IANA name, which QTimeZone takes as bytes.
        const auto local = Week::local(planTime, QTimeZone(zone.toUtf8()));
        if (day.isEmpty()) {
            QVERIFY(!local);
            return;
        }
        QVERIFY(local);
        QCOMPARE(*local, (Week::LocalTime{day, time}));
    }

    void utcOfASlot_data()
    {
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("planTime"); // empty: none
        QTest::newRow("an hour ahead") << "2025-01-06"
                                       << "09:00"
                                       << "Europe/Berlin"
                                       << "2025-01-06T08:00:00Z";
        QTest::newRow("UTC") << "2025-01-06"
                             << "09:00"
                             << "UTC"
                             << "2025-01-06T09:00:00Z";
        // The hour may have one digit, but the result is always written with two.
        QTest::newRow("unpadded hour") << "2025-01-06"
                                       << "9:00"
                                       << "UTC"
                                       << "2025-01-06T09:00:00Z";
        // Tokyo is nine hours ahead, so 00:30 there is 15:30 UTC of the day before.
        QTest::newRow("previous UTC day") << "2025-01-06"
                                          << "00:30"
                                          << "Asia/Tokyo"
                                          << "2025-01-05T15:30:00Z";
        // Eight hours behind: 22:00 becomes 06:00 UTC on the 7th.
        QTest::newRow("next UTC day") << "2025-01-06"
                                      << "22:00"
                                      << "America/Los_Angeles"
                                      << "2025-01-07T06:00:00Z";
        // The offset is five and a half hours, so the minutes change along with the hour.
        QTest::newRow("half-hour zone") << "2025-01-06"
                                        << "09:00"
                                        << "Asia/Kolkata"
                                        << "2025-01-06T03:30:00Z";
        QTest::newRow("summer time") << "2025-07-01"
                                     << "09:00"
                                     << "Europe/Berlin"
                                     << "2025-07-01T07:00:00Z";
        // 02:30 does not exist that day. With the winter offset of one hour it becomes 01:30 UTC,
        // a moment the local clock shows as 03:30.
        QTest::newRow("skipped hour reads with the old offset") << "2025-03-30"
                                                                << "02:30"
                                                                << "Europe/Berlin"
                                                                << "2025-03-30T01:30:00Z";
        // Of the two moments the later one is taken: 02:30 less one hour is 01:30 UTC. The summer
        // offset would give 00:30 UTC.
        QTest::newRow("repeated hour reads with the new offset") << "2025-10-26"
                                                                 << "02:30"
                                                                 << "Europe/Berlin"
                                                                 << "2025-10-26T01:30:00Z";
        // The same rule west of UTC: 02:15 with the old offset of five hours behind is 07:15 UTC.
        QTest::newRow("skipped hour in New York") << "2025-03-09"
                                                  << "02:15"
                                                  << "America/New_York"
                                                  << "2025-03-09T07:15:00Z";
        QTest::newRow("noon") << "2025-01-06"
                              << "noon"
                              << "UTC"
                              << "";
        QTest::newRow("hour 24") << "2025-01-06"
                                 << "24:00"
                                 << "UTC"
                                 << "";
        // Refused, not carried over to 11:00. minutes() is looser and takes such numbers.
        QTest::newRow("minute 60") << "2025-01-06"
                                   << "10:60"
                                   << "UTC"
                                   << "";
        QTest::newRow("junk day") << "junk"
                                  << "09:00"
                                  << "UTC"
                                  << "";
    }
    void utcOfASlot()
    {
        QFETCH(QString, day);
        QFETCH(QString, slot);
        QFETCH(QString, zone);
        QFETCH(QString, planTime);
        const QTimeZone tz(zone.toUtf8());
        const auto utc = Week::utc(day, slot, tz);
        if (planTime.isEmpty()) {
            QVERIFY(!utc);
            return;
        }
        QVERIFY(utc);
        QCOMPARE(*utc, planTime);
    }

    void utcThenLocalGivesTheSlotBack_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::newRow("UTC") << "UTC";
        QTest::newRow("Berlin") << "Europe/Berlin";
        QTest::newRow("Kolkata") << "Asia/Kolkata";
        QTest::newRow("Los Angeles") << "America/Los_Angeles";
        // The offset there has a 45-minute part, which whole or half hours would not cover.
        QTest::newRow("Chatham") << "Pacific/Chatham";
    }
    void utcThenLocalGivesTheSlotBack()
    {
        QFETCH(QString, zone);
        const QTimeZone tz(zone.toUtf8());
        // This week ends on 30 March, the day Berlin's clocks go forward, so both offsets of that
        // zone are used.
        for (const QString &day : Week::days(QStringLiteral("2025-03-24"))) {
            // None of these lies in Berlin's skipped hour, from which a slot could not return:
            // 02:30 would come back as 03:30. They are padded because local() writes two digits.
            for (const QString slot : {"00:00", "08:45", "13:30", "23:59"}) {
                const auto utc = Week::utc(day, slot, tz);
                QVERIFY(utc);
                // The text from utc() goes straight into local(), so each must accept and undo
                // what the other does.
                QCOMPARE(Week::local(*utc, tz), (Week::LocalTime{day, slot}));
            }
        }
    }

    void minutesOfASlot_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<qint64>("minutes");
        // Nine hours of 60 minutes plus 30.
        QTest::newRow("09:30") << "09:30" << qint64(570);
        QTest::newRow("midnight") << "00:00" << qint64(0);
        QTest::newRow("last minute") << "23:59" << qint64(1439);
        // No clock limits apply: 25 times 60 plus 99 is 1599.
        QTest::newRow("no range") << "25:99" << qint64(1599);
        // Signs count as part of a number: 60 minus 5.
        QTest::newRow("signs") << "+1:-5" << qint64(55);
        // Empty pieces between colons are skipped, which leaves 9 and 30.
        QTest::newRow("empty pieces dropped") << "::9::30:" << qint64(570);
        // Exactly two numbers are needed; one or three give 0, the same result as midnight.
        QTest::newRow("one number") << "9" << qint64(0);
        QTest::newRow("not a number") << "12:xx" << qint64(0);
        QTest::newRow("three numbers") << "1:2:3" << qint64(0);
        // A piece with a leading space is no number, so only 30 is left.
        QTest::newRow("spaces") << " 9:30" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        // A piece that is no number is skipped without spoiling the rest: 5 and 7 remain, which
        // makes 307.
        QTest::newRow("too large for 64 bits is no number") << "99999999999999999999:5:7" << qint64(307);
        // One hour more than fits: 153722867280912930 times 60 is 9223372036854775800, just 7
        // below the largest 64-bit value. The product overflows and gives 0.
        QTest::newRow("hours that overflow") << "153722867280912931:00" << qint64(0);
        // The product fits here, but adding the minutes does not, so the sum needs a check of its
        // own.
        QTest::newRow("sum that overflows") << "153722867280912930:9223372036854775807" << qint64(0);
        // The lowest value is still valid: -9223372036854775800 less 8 is exactly the 64-bit
        // minimum. A check that refuses it would be one too strict.
        QTest::newRow("most negative") << "-153722867280912930:-8" << std::numeric_limits<qint64>::min();
    }
    void minutesOfASlot()
    {
        QFETCH(QString, slot);
        QFETCH(qint64, minutes);
        QCOMPARE(Week::minutes(slot), minutes);
    }

    void timeLabel_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("label");
        // The locale data puts a narrow no-break space before the AM/PM marker.
        QTest::newRow("US morning") << "en_US"
                                    << "09:00" << QString("9:00\u202FAM");
        // Twelve-hour form: 19 less 12 is 7, without a leading zero.
        QTest::newRow("US evening") << "en_US"
                                    << "19:05" << QString("7:05\u202FPM");
        // The 24-hour form keeps the zero in front.
        QTest::newRow("GB 24-hour") << "en_GB"
                                    << "09:00"
                                    << "09:00";
        QTest::newRow("German") << "de_DE"
                                << "19:05"
                                << "19:05";
        // A slot that cannot be read is shown as it came.
        QTest::newRow("unreadable") << "en_US"
                                    << "7pm"
                                    << "7pm";
    }
    void timeLabel()
    {
        QFETCH(QString, locale);
        QFETCH(QString, slot);
        QFETCH(QString, label);
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(Week::timeLabel(slot), label);
    }

    void midnightSkippingZone()
    {
        // São Paulo's clocks jumped from midnight to 01:00 on 4 November 2018: the day starts at 01:00.
        ZoneScope zone("America/Sao_Paulo");
        const auto start = Week::date(QStringLiteral("2018-11-04"));
        QVERIFY(start);
        // The day's first moment is 01:00 at two hours behind UTC, which is 03:00 UTC.
        QCOMPARE(start->toUTC(), utcMoment(QStringLiteral("2018-11-04T03:00:00Z")));
        // If the missing midnight were resolved backwards, to 23:00, this would read 3 November.
        QCOMPARE(Week::day(*start), QStringLiteral("2018-11-04"));
        // The day without a midnight must neither drop out of the list nor appear as its
        // neighbour.
        QCOMPARE(Week::days(QStringLiteral("2018-10-29")).last(), QStringLiteral("2018-11-04"));
        // 4 November 2018 is a Sunday, so its Monday is six days back.
        QCOMPARE(Week::monday(*start), QStringLiteral("2018-10-29"));
    }
};

// The include below holds the meta-object code of the class above. QTest finds the tests through
// it, and it must follow the class because the class is defined in this source and not in a
// header.
TAVO_TEST_GUILESS_MAIN(WeekTest)
#include "test_week.moc"
