/*
 * Checks the text the app writes and reads for dates, relative times, lists, counts and money, and
 * two helpers whose results must not depend on the user's locale. Most tests come in pairs, where
 * a _data table supplies rows and the function of the same name runs once per row. The state they
 * share is the default QLocale: the formatters take no locale argument, so a test sets the default
 * first and then calls them. init() puts US English back before each run, which is why tests may
 * change the default and leave it changed.
 */
#include "../support/TestMain.h"
#include "Common/LocaleFormat.h"

#include <QLocale>
#include <QTest>
#include <QTimeZone>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>

using namespace tavo;

// ICU 72 writes a narrow no-break space before the day period and a no-break space between number and code.
static const QString nnbsp(QChar(0x202F));
// Named because on screen both spaces look like a plain one, while a comparison tells them apart:
// an expected text typed with an ordinary space would fail.
static const QString nbsp(QChar(0x00A0));

class TestLocaleFormat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so a locale set
    // by one row cannot reach the next.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    // The tag carries a script only where language and region do not already imply it. Taiwan
    // implies Traditional Chinese, giving zh-TW, while Serbia implies Cyrillic, so Latin has to be
    // spelled out as sr-Latn-RS. The C locale names no user language and must come out as en-US.
    void localeTagFollowsTheDefaultLocale()
    {
        QCOMPARE(LocaleFormat::localeTag(), u"en-US");
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Austria));
        QCOMPARE(LocaleFormat::localeTag(), u"de-AT");
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan));
        QCOMPARE(LocaleFormat::localeTag(), u"zh-TW");
        QLocale::setDefault(QLocale(QLocale::Serbian, QLocale::LatinScript, QLocale::Serbia));
        QCOMPARE(LocaleFormat::localeTag(), u"sr-Latn-RS");
        QLocale::setDefault(QLocale::c());
        QCOMPARE(LocaleFormat::localeTag(), u"en-US");
    }

    // A skeleton names the fields wanted, not their order or punctuation; those come from the
    // locale. The rows hold one instant fixed, so differences in the expected text come from
    // locale and skeleton alone.
    void skeletons_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("skeleton");
        QTest::addColumn<QString>("expected");
        // Monday 6 May 2024, 15:05 UTC.
        QTest::newRow("day") << "en_US"
                             << "d"
                             << "6";
        QTest::newRow("month and day") << "en_US"
                                       << "MMMd"
                                       << "May 6";
        QTest::newRow("year") << "en_US"
                              << "y"
                              << "2024";
        QTest::newRow("weekday") << "en_US"
                                 << "EEE"
                                 << "Mon";
        // The letter j asks for the hour in the locale's own clock, so the same skeleton gives
        // 3:05 PM here and 15:05 in the next row.
        QTest::newRow("12-hour clock") << "en_US"
                                       << "jmm" << (QString("3:05") + nnbsp + "PM");
        QTest::newRow("24-hour clock") << "de_DE"
                                       << "jmm"
                                       << "15:05";
        // English words in the order of the user's locale.
        QTest::newRow("German month and day") << "de_DE"
                                              << "MMMd"
                                              << "6 May";
        QTest::newRow("French weekday") << "fr_FR"
                                        << "EEE"
                                        << "Mon";
        // Asking for no fields must give no text, not some default date format.
        QTest::newRow("empty skeleton") << "en_US"
                                        << ""
                                        << "";
    }
    void skeletons()
    {
        QFETCH(QString, locale);
        QFETCH(QString, skeleton);
        QFETCH(QString, expected);
        // Must come before the call below, which learns the locale from the default alone.
        QLocale::setDefault(QLocale(locale));
        // An afternoon hour, so that a 12-hour and a 24-hour clock give different texts.
        const QDateTime when(QDate(2024, 5, 6), QTime(15, 5), QTimeZone::utc());
        QCOMPARE(LocaleFormat::skeleton(when, skeleton), expected);
    }

    void skeletonUsesTheZoneOfTheDateTime()
    {
        // 23:30 UTC on the 6th is already the 7th two hours east of UTC.
        const QDateTime utc(QDate(2024, 5, 6), QTime(23, 30), QTimeZone::utc());
        QCOMPARE(LocaleFormat::skeleton(utc, u"MMMd"), u"May 6");
        // The same instant as above, carried as UTC+2: 23:30 becomes 01:30 on the 7th. The text
        // must follow the zone the value carries, not UTC or the machine's zone.
        QCOMPARE(LocaleFormat::skeleton(utc.toOffsetFromUtc(2 * 3600), u"MMMd"), u"May 7");
        // H asks for the 24-hour clock outright, so the US default does not turn this into 1:30
        // AM.
        QCOMPARE(LocaleFormat::skeleton(utc.toOffsetFromUtc(2 * 3600), u"Hmm"), u"01:30");
        // Berlin is on summer time in May, two hours ahead of UTC, so the named zone must agree
        // with the fixed offset above.
        const QDateTime berlin = utc.toTimeZone(QTimeZone("Europe/Berlin"));
        QCOMPARE(LocaleFormat::skeleton(berlin, u"Hmm"), u"01:30");
        // An invalid date gives empty text, which a caller can show as it is.
        QCOMPARE(LocaleFormat::skeleton(QDateTime(), u"MMMd"), QString());
    }

    void skeletonOfACalendarDay()
    {
        QCOMPARE(LocaleFormat::skeleton(QDate(2024, 12, 30), u"MMMd"), u"Dec 30");
        // 30 December 2024 is a Monday in the ISO week that counts as the first of 2025. A
        // formatter using the week's year would write 2025 here; the calendar year is wanted.
        QCOMPARE(LocaleFormat::skeleton(QDate(2024, 12, 30), u"y"), u"2024");
        QCOMPARE(LocaleFormat::skeleton(QDate(), u"y"), QString());
    }

    // Each row gives the "or" and the "and" form of the same items. Two items take no comma, while
    // three take one before the last word as well, as US English does; other locales are covered
    // further down.
    void lists_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("alternatives");
        QTest::addColumn<QString>("set");
        QTest::newRow("none") << QStringList() << ""
                              << "";
        QTest::newRow("one") << QStringList{"mp4"} << "mp4"
                             << "mp4";
        QTest::newRow("two") << QStringList{"mp4", "mov"} << "mp4 or mov"
                             << "mp4 and mov";
        QTest::newRow("three") << QStringList{"mp4", "mov", "mkv"} << "mp4, mov, or mkv"
                               << "mp4, mov, and mkv";
    }
    void lists()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, alternatives);
        QFETCH(QString, set);
        QCOMPARE(LocaleFormat::orList(items), alternatives);
        QCOMPARE(LocaleFormat::andList(items), set);
    }

    // Offsets are seconds from a fixed now, negative for the past. Each row gives the plain
    // numeric phrase and the named one, which differ where English has a word such as "yesterday".
    void relativeDates_data()
    {
        QTest::addColumn<qint64>("offsetSeconds");
        QTest::addColumn<QString>("numeric");
        QTest::addColumn<QString>("named");
        const qint64 hour = 3600, day = 86400;
        // What has just happened reads as past, never as "in 0 seconds".
        QTest::newRow("same moment") << qint64(0) << "0 seconds ago"
                                     << "now";
        QTest::newRow("seconds ago") << qint64(-45) << "45 seconds ago"
                                     << "45 seconds ago";
        // 119 seconds are 1.98 minutes. The phrase counts whole units that have passed, so it says
        // 1 and does not round to 2.
        QTest::newRow("minutes truncate") << qint64(-119) << "1 minute ago"
                                          << "1 minute ago";
        QTest::newRow("hours ago") << -2 * hour << "2 hours ago"
                                   << "2 hours ago";
        // 36 hours are one and a half days and are cut to one, which the named style then calls
        // yesterday.
        QTest::newRow("a day and a half ago") << -36 * hour << "1 day ago"
                                              << "yesterday";
        QTest::newRow("in three days") << 3 * day << "in 3 days"
                                       << "in 3 days";
        QTest::newRow("tomorrow") << day << "in 1 day"
                                  << "tomorrow";
        // From seven days on the unit becomes the week: 8 days hold one whole week.
        QTest::newRow("eight days ago") << -8 * day << "1 week ago"
                                        << "last week";
        // Forty days before 1 May is 22 March, one whole month and some days back. The named style
        // therefore says "last month" although April lies between: it names the elapsed count, not
        // the calendar month.
        QTest::newRow("forty days ago") << -40 * day << "1 month ago"
                                        << "last month";
        // 731 days after 1 May 2024 is 2 May 2026, just past two full years, as no leap day falls
        // between.
        QTest::newRow("two years on") << 731 * day << "in 2 years"
                                      << "in 2 years";
    }
    void relativeDates()
    {
        QFETCH(qint64, offsetSeconds);
        QFETCH(QString, numeric);
        QFETCH(QString, named);
        // A fixed now keeps the month and year rows from depending on the day the test runs.
        const QDateTime now(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc());
        const QDateTime date = now.addSecs(offsetSeconds);
        QCOMPARE(LocaleFormat::relative(date, now), numeric);
        // The call above passes no style and must give the numeric phrase, so that is the default.
        QCOMPARE(LocaleFormat::relative(date, now, LocaleFormat::RelativeStyle::Named), named);
    }

    void relativeDateWithinTheSameSecondIsPast()
    {
        const QDateTime now(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc());
        // 400 ms on either side of now. The later one is strictly in the future, yet less than a
        // whole second reads as past, so a slightly fast clock does not produce "in 0 seconds".
        for (const qint64 ms : {-400ll, 400ll})
            QCOMPARE(LocaleFormat::relative(now.addMSecs(ms), now), u"0 seconds ago");
    }

    // Either side may be the invalid one; both orders must give empty text instead of a phrase
    // counted from nothing.
    void relativeDateOfInvalidDates()
    {
        QCOMPARE(LocaleFormat::relative(QDateTime(), QDateTime::currentDateTime()), QString());
        QCOMPARE(LocaleFormat::relative(QDateTime::currentDateTime(), QDateTime()), QString());
    }

    // The app's sentences are English, and so are the dates, relative times, lists and region names put in
    // them; the order of a date's parts, the clock, the digits' separators and money are the user's.
    void wordsAreEnglishInEveryLocale_data()
    {
        // The words that are the same everywhere are checked in the test itself; the rows hold what is not.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("day");  // "MMMd"
        QTest::addColumn<QString>("time"); // "EEEEjmm"
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("money");
        // The texts are QStrings so that rows can join in the special spaces; the name stays a
        // plain C string because newRow takes one.
        struct Row {
            const char *name;
            QString locale, day, time, list, count, money;
        };
        // The rows vary one convention at a time where they can: Britain differs from the US in
        // day order, clock and the comma before "or", while Austria differs from Germany only in
        // where the euro sign stands.
        const Row rows[] = {
            {"US", "en_US", "Dec 6", "Sunday 3:05" + nnbsp + "PM", "mp4, mov, or mkv", "1.5M", "€1,234.56"},
            {"Britain", "en_GB", "6 Dec", "Sunday 15:05", "mp4, mov or mkv", "1.5M", "€1,234.56"},
            {"Germany", "de_DE", "6 Dec", "Sunday 15:05", "mp4, mov or mkv", "1,5M", "1.234,56" + nbsp + "€"},
            {"Austria", "de_AT", "6 Dec", "Sunday 15:05", "mp4, mov or mkv", "1,5M", "€" + nbsp + "1.234,56"},
            // No English of France in ICU: the day comes first there, as in French.
            {"France", "fr_FR", "6 Dec", "Sunday 15:05", "mp4, mov or mkv", "1,5M",
             "1" + nnbsp + "234,56" + nbsp + "€"},
            // Nor of Japan: the month comes first there, and the clock has 24 hours.
            {"Japan", "ja_JP", "Dec 6", "Sunday 15:05", "mp4, mov, or mkv", "1.5M", "€1,234.56"},
        };
        // The values must be streamed in the order the columns were added above, since Qt Test
        // matches them by position and type. With six QString columns, a swap would go unnoticed
        // until a comparison failed.
        for (const Row &row : rows)
            QTest::newRow(row.name) << row.locale << row.day << row.time << row.list << row.count
                                    << row.money;
    }
    void wordsAreEnglishInEveryLocale()
    {
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        // 6 December 2026 is a Sunday, and 15:05 tells the two clocks apart.
        const QDateTime when(QDate(2026, 12, 6), QTime(15, 5), QTimeZone::utc());
        QCOMPARE(LocaleFormat::relative(when.addSecs(-29 * 60), when), u"29 minutes ago");
        QCOMPARE(LocaleFormat::skeleton(when, u"MMMMy"), u"December 2026");
        QCOMPARE(Money::period(u"2026-12"), u"December 2026");
        // QTEST compares with the named column of the current row, so these checks need no QFETCH
        // of their own; only the locale is fetched, because it has to be set first.
        QTEST(LocaleFormat::skeleton(when, u"MMMd"), "day");
        QTEST(LocaleFormat::skeleton(when, u"EEEEjmm"), "time");
        QTEST(LocaleFormat::orList({"mp4", "mov", "mkv"}), "list");
        QCOMPARE(LocaleFormat::regionName(u"IN"), u"India");
        // The M stays English while the decimal mark is the user's: 1.5M in the US, 1,5M in
        // Germany.
        QTEST(Count::compact(1500000), "count");
        // The amount is in cents, so 123456 is 1,234.56 euros. The lower-case code must still find
        // the euro sign.
        QTEST(Money::string(123456, u"eur"), "money");
    }

    // Every relative time on screen is written again at each tick of the clock: what writes the phrases is
    // made once for a locale, not at every call, and a kept one still takes each call's zone and instant.
    void relativeWritersAreMadeOncePerLocale()
    {
        const QDateTime utc(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc());
        // Clocks in Berlin went forward on this day, so noon the day before is only 23 hours
        // earlier. The loop below still expects "yesterday", which holds only if the kept writer
        // counts days in the zone of the dates it is given.
        const QDateTime berlin(QDate(2024, 3, 31), QTime(12, 0), QTimeZone("Europe/Berlin"));
        QCOMPARE(LocaleFormat::relative(utc.addSecs(-45), utc), u"45 seconds ago");
        // Read after a first call has made the US writer. Only a lower bound is asked of it, and
        // the checks below compare against this reading, so it does not matter how many writers
        // other tests have caused.
        const int made = LocaleFormat::relativeWritersMade();
        QVERIFY(made >= 1);
        // Zone, style and direction change from call to call, so a writer made afresh for any of
        // them would raise the count, and one that kept an earlier call's zone or instant would
        // give a wrong phrase.
        for (int i = 0; i < 50; ++i) {
            QCOMPARE(LocaleFormat::relative(utc.addSecs(-2 * 3600), utc), u"2 hours ago");
            QCOMPARE(LocaleFormat::relative(berlin.addDays(-1), berlin, LocaleFormat::RelativeStyle::Named),
                     u"yesterday");
            QCOMPARE(LocaleFormat::relative(utc.addDays(3), utc), u"in 3 days");
        }
        QCOMPARE(LocaleFormat::relativeWritersMade(), made);

        // Swedish is used by no other test here. A locale used earlier could already have its
        // writer, and the count would then not rise by one.
        QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
        QCOMPARE(LocaleFormat::relative(utc.addSecs(-2 * 3600), utc), u"2 hours ago");
        QCOMPARE(LocaleFormat::relative(utc.addSecs(-3 * 3600), utc), u"3 hours ago");
        QCOMPARE(LocaleFormat::relativeWritersMade(), made + 1);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(LocaleFormat::relative(utc.addSecs(-2 * 3600), utc), u"2 hours ago");
        // Going back to US English adds nothing: the first writer is still held, so changing the
        // locale must not throw away the ones made before.
        QCOMPARE(LocaleFormat::relativeWritersMade(), made + 1);
    }

    // At most two significant digits are kept below a hundred of a unit: 1234 becomes 1.2K and
    // 12345 becomes 12K, while 999 is still written out. A missing value reads the same as zero.
    void compactCounts_data()
    {
        QTest::addColumn<std::optional<qint64>>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << std::optional<qint64>() << "0";
        QTest::newRow("zero") << std::optional<qint64>(0) << "0";
        QTest::newRow("999") << std::optional<qint64>(999) << "999";
        QTest::newRow("1000") << std::optional<qint64>(1000) << "1K";
        QTest::newRow("1234") << std::optional<qint64>(1234) << "1.2K";
        QTest::newRow("12345") << std::optional<qint64>(12345) << "12K";
        QTest::newRow("1.5 million") << std::optional<qint64>(1500000) << "1.5M";
        // Three billion does not fit in 32 bits, so this row also holds the value to 64 bits all
        // the way through.
        QTest::newRow("3 billion") << std::optional<qint64>(3000000000) << "3B";
        QTest::newRow("negative") << std::optional<qint64>(-1234) << "-1.2K";
    }
    void compactCounts()
    {
        QFETCH(std::optional<qint64>, value);
        QFETCH(QString, expected);
        QCOMPARE(Count::compact(value), expected);
    }

    // Amounts are integers in minor units. Most codes here count hundredths, so 1999 usd is
    // $19.99, while yen, won, dong and the Chilean peso have no smaller unit and 500 jpy is ¥500.
    // The case of the code must not matter.
    void money_data()
    {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("dollars") << qint64(1999) << "usd"
                                 << "$19.99";
        QTest::newRow("zero dollars") << qint64(0) << "usd"
                                      << "$0.00";
        QTest::newRow("negative dollars") << qint64(-1999) << "usd"
                                          << "-$19.99";
        QTest::newRow("euros in capitals") << qint64(1999) << "EUR"
                                           << "€19.99";
        QTest::newRow("grouping") << qint64(123456789) << "usd"
                                  << "$1,234,567.89";
        QTest::newRow("yen") << qint64(500) << "jpy"
                             << "¥500";
        QTest::newRow("yen in capitals") << qint64(5000) << "JPY"
                                         << "¥5,000";
        QTest::newRow("won") << qint64(1500) << "krw"
                             << "₩1,500";
        QTest::newRow("dong") << qint64(1500) << "vnd"
                              << "₫1,500";
        // US English has no symbol of its own for this currency, so the code stands in its place,
        // followed by a no-break space that keeps code and number on one line.
        QTest::newRow("Chilean peso") << qint64(1500) << "clp" << (QString("CLP") + nbsp + "1,500");
        QTest::newRow("unknown code is hundredths")
            << qint64(1999) << "xyz" << (QString("XYZ") + nbsp + "19.99");
        // Text that cannot be a currency code is not refused: the amount is taken as hundredths
        // and the text follows it as given, after an ordinary space.
        QTest::newRow("code that is not three letters") << qint64(1999) << "euro"
                                                        << "19.99 euro";
        // Exact digits where a double has none left, and both ends of the range to the cent.
        QTest::newRow("past 2^53") << qint64(9007199254740993) << "usd"
                                   << "$90,071,992,547,409.93";
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "usd"
                                 << "$92,233,720,368,547,758.07";
        // The smallest value has no positive counterpart in 64 bits, so taking the sign off by
        // negating the amount would overflow. Its last digit is 8 where the largest ends in 7.
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << "usd"
                                  << "-$92,233,720,368,547,758.08";
        // A currency with fewer digits of its own than its minor unit keeps the minor unit's; one with more
        // keeps its own.
        QTest::newRow("krona keeps hundredths") << qint64(1999) << "isk" << (QString("ISK") + nbsp + "19.99");
        QTest::newRow("whole krona") << qint64(2000) << "isk" << (QString("ISK") + nbsp + "20.00");
        // The amount still counts hundredths, so 1999 is 19.99; the third digit is only a zero
        // added for display, not a division by a thousand.
        QTest::newRow("dinar's three digits") << qint64(1999) << "bhd" << (QString("BHD") + nbsp + "19.990");
        QTest::newRow("negative yen") << qint64(-500) << "jpy"
                                      << "-¥500";
    }
    void money()
    {
        QFETCH(qint64, amount);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QCOMPARE(Money::string(amount, code), expected);
    }

    void moneyFollowsTheLocale()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // German swaps the two separators and puts the sign after the number, while the month on
        // the next line stays English.
        QCOMPARE(Money::string(123456, u"eur"), (QString("1.234,56") + nbsp + "€"));
        QCOMPARE(Money::period(u"2025-03"), u"March 2025");
    }

    void periods_data()
    {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("expected");
        QTest::newRow("March") << "2025-03"
                               << "March 2025";
        QTest::newRow("January") << "2025-01"
                                 << "January 2025";
        // Text that is not a month of a year is handed back unchanged, so something readable is
        // shown instead of an empty label or a wrong month.
        QTest::newRow("month 13") << "2025-13"
                                  << "2025-13";
        QTest::newRow("a word") << "March"
                                << "March";
        QTest::newRow("slash") << "2025/03"
                               << "2025/03";
        QTest::newRow("empty") << ""
                               << "";
        // The shape is right and the month is real, but QDate has no year 0, so this too comes
        // back as it was.
        QTest::newRow("year 0 cannot be written") << "0000-01"
                                                  << "0000-01";
    }
    void periods()
    {
        QFETCH(QString, period);
        QFETCH(QString, expected);
        QCOMPARE(Money::period(period), expected);
    }

    // Zones west and far east of UTC. Midnight UTC on 1 January is still 31 December in Los
    // Angeles, so a period turned into an instant and read in local time would say December 2024.
    void periodIgnoresTheTimeZone()
    {
        const QByteArray saved = qgetenv("TZ");
        for (const char *zone : {"America/Los_Angeles", "Pacific/Kiritimati", "UTC"}) {
            qputenv("TZ", zone);
            QCOMPARE(Money::period(u"2025-01"), u"January 2025");
        }
        // A null value means TZ was not set at all. That differs from being set to an empty text,
        // so it is removed again instead of being written back empty.
        if (saved.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", saved);
    }

    // The text an amount field starts with carries no currency sign. Whole amounts lose their
    // decimals, so 2000 becomes 20, but a fraction keeps both digits: 1990 is 19.90, not 19.9.
    void fieldTexts_data()
    {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cents") << qint64(1999) << "usd"
                               << "19.99";
        QTest::newRow("whole dollars") << qint64(2000) << "usd"
                                       << "20";
        QTest::newRow("dimes keep their cents") << qint64(1990) << "usd"
                                                << "19.90";
        QTest::newRow("one cent") << qint64(1) << "usd"
                                  << "0.01";
        QTest::newRow("yen") << qint64(500) << "jpy"
                             << "500";
        QTest::newRow("grouped") << qint64(123456789) << "usd"
                                 << "1,234,567.89";
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "usd"
                                 << "92,233,720,368,547,758.07";
    }
    void fieldTexts()
    {
        QFETCH(qint64, amount);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QCOMPARE(Money::fieldText(amount, code), expected);
        // What the field shows reads back as the same amount.
        QCOMPARE(Money::fromFieldText(expected, code), std::optional<qint64>(amount));
    }

    // An empty expected value means the entry is refused. Entries with too many decimals are
    // rounded to the minor unit, with halves going up.
    void fieldEntries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::addColumn<std::optional<qint64>>("expected");
        const std::optional<qint64> none;
        QTest::newRow("cents") << "19.99"
                               << "usd" << std::optional<qint64>(1999);
        // 1.005 is 100.5 cents and becomes 101. As a double it lies slightly below that and would
        // give 100.
        QTest::newRow("half a cent up, not through a double") << "1.005"
                                                              << "usd" << std::optional<qint64>(101);
        QTest::newRow("0.285 is not 28.499...") << "0.285"
                                                << "usd" << std::optional<qint64>(29);
        QTest::newRow("below half") << "1.0049999"
                                    << "usd" << std::optional<qint64>(100);
        QTest::newRow("half a yen") << "500.5"
                                    << "jpy" << std::optional<qint64>(501);
        QTest::newRow("spaces and grouping") << "  1,234.5 "
                                             << "usd" << std::optional<qint64>(123450);
        // Groups of two digits before the last three, as written in India, are accepted under the
        // US locale: 123456 dollars are 12345600 cents.
        QTest::newRow("lakh grouping") << "1,23,456"
                                       << "usd" << std::optional<qint64>(12345600);
        QTest::newRow("fraction only") << ".5"
                                       << "usd" << std::optional<qint64>(50);
        QTest::newRow("plus sign") << "+7"
                                   << "usd" << std::optional<qint64>(700);
        QTest::newRow("negative") << "-5"
                                  << "usd" << none;
        // U+2212, the typographic minus, must be understood as a minus and refused like the hyphen
        // above.
        QTest::newRow("minus sign") << "\u22125"
                                    << "usd" << none;
        // A minus sign alone is no reason to refuse: the value is zero, and zero is allowed.
        QTest::newRow("negative zero") << "-0"
                                       << "usd" << std::optional<qint64>(0);
        QTest::newRow("largest") << "92233720368547758.07"
                                 << "usd" << std::optional<qint64>(INT64_MAX);
        QTest::newRow("past the largest") << "92233720368547758.08"
                                          << "usd" << none;
        // Written out, this is 9223372036854775807.5 cents. It is past the range only once the
        // half is rounded up, so the limit has to be checked after rounding.
        QTest::newRow("rounds past the largest") << "92233720368547758.075"
                                                 << "usd" << none;
        QTest::newRow("far past") << "99999999999999999999999"
                                  << "jpy" << none;
        QTest::newRow("negative past the range") << "-99999999999999999999999"
                                                 << "usd" << none;
        QTest::newRow("word") << "abc"
                              << "usd" << none;
        QTest::newRow("empty") << ""
                               << "usd" << none;
        QTest::newRow("sign alone") << "-"
                                    << "usd" << none;
        QTest::newRow("point alone") << "."
                                     << "usd" << none;
        // General number parsers accept inf, nan and 1e3; an amount field must not, so these rows
        // and the exponent row pin the refusal.
        QTest::newRow("infinity") << "inf"
                                  << "usd" << none;
        QTest::newRow("not a number") << "nan"
                                      << "usd" << none;
        QTest::newRow("exponent") << "1e3"
                                  << "usd" << none;
        QTest::newRow("trailing word") << "12abc"
                                       << "usd" << none;
        QTest::newRow("symbol") << "$12"
                                << "usd" << none;
        QTest::newRow("two points") << "1.2.3"
                                    << "usd" << none;
        // The last group must hold exactly three digits. Reading this as 12345 would turn a slip
        // of the finger into another amount.
        QTest::newRow("badly grouped") << "1,2345"
                                       << "usd" << none;
        QTest::newRow("trailing separator") << "12,"
                                            << "usd" << none;
    }
    void fieldEntries()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        QFETCH(std::optional<qint64>, expected);
        // Comparing the optional itself keeps a refused entry apart from an accepted zero, which a
        // fallback to 0 would blur.
        QCOMPARE(Money::fromFieldText(text, code), expected);
    }

    void fieldsFollowTheLocale()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(Money::fieldText(1999, u"usd"), u"19,99");
        QCOMPARE(Money::fieldText(123456789, u"eur"), u"1.234.567,89");
        // One decimal is tenths: 12,5 is 1250 cents, and the next line shows it written back with
        // both digits.
        QCOMPARE(Money::fromFieldText(u"12,5", u"usd"), std::optional<qint64>(1250));
        QCOMPARE(Money::fieldText(1250, u"usd"), u"12,50");
        QCOMPARE(Money::fromFieldText(u"1.234,56", u"eur"), std::optional<qint64>(123456));
        // A full stop is the German grouping: "12.5" is no number there, rather than 125 or 12.5.
        QCOMPARE(Money::fromFieldText(u"12.5", u"usd"), std::nullopt);
        // What is wrong is said with an amount written the way this field reads it.
        QCOMPARE(Money::readFieldText(u"12.5", u"usd").problem,
                 QStringLiteral("Enter the amount as a number, like 19,99."));
    }

    // This formatter takes a plain double and a fixed number of decimals, not minor units, so
    // amounts below a cent can reach it: 0.004 shows as $0.00.
    void usdWithFixedDigits()
    {
        QCOMPARE(LocaleFormat::currency(0.004, u"usd", 2), u"$0.00");
        // Currency text rounds the shortest decimal form half to even, as platform number formatters do.
        QCOMPARE(LocaleFormat::currency(12.345, u"USD", 2), u"$12.34");
        // The 5 before the tie is odd and goes up to 6, where the even 4 in the line above stayed.
        QCOMPARE(LocaleFormat::currency(12.355, u"USD", 2), u"$12.36");
        QCOMPARE(LocaleFormat::currency(1234.5, u"USD", 2), u"$1,234.50");
    }

    // Here the exact binary value decides, unlike the currency text above. 0.35 is stored a little
    // below 0.35 and gives 0.3, while 1.25 is stored exactly, is a true tie and goes to the even
    // 1.2.
    void cFixed_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        // Ties of the binary value go to the even digit; values just above or below a tie go their own way.
        QTest::newRow("1.25 is an exact tie") << 1.25 << 1 << "1.2";
        QTest::newRow("1.35 lies above the tie") << 1.35 << 1 << "1.4";
        QTest::newRow("0.35 lies below the tie") << 0.35 << 1 << "0.3";
        QTest::newRow("0.05 lies above the tie") << 0.05 << 1 << "0.1";
        QTest::newRow("2.675 lies below the tie") << 2.675 << 2 << "2.67";
        QTest::newRow("0.125 is an exact tie") << 0.125 << 2 << "0.12";
        QTest::newRow("2.5 to a whole number") << 2.5 << 0 << "2";
        QTest::newRow("3.5 to a whole number") << 3.5 << 0 << "4";
        QTest::newRow("negative tie") << -1.25 << 1 << "-1.2";
        QTest::newRow("no grouping") << 1234567.891 << 1 << "1234567.9";
        QTest::newRow("padding") << 3.0 << 1 << "3.0";
    }
    void cFixed()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        QCOMPARE(tavo::cFixed(value, decimals), expected);
        char c[64];
        // The same value goes through the C library's own formatter, so the table cannot drift
        // from printf. The two agree only while LC_NUMERIC writes a decimal point.
        std::snprintf(c, sizeof c, "%.*f", decimals, value);
        QCOMPARE(tavo::cFixed(value, decimals), QString::fromLatin1(c));
    }

    void cFixedIgnoresTheProcessLocale()
    {
        // Copied into a string because setlocale returns a pointer to storage that a later call
        // may overwrite.
        const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
        // A failed setlocale changes nothing, so skipping here leaves no locale to put back. The
        // second name is tried only when the first is not installed.
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
            QSKIP("no C locale with a decimal comma is installed");
        QCOMPARE(tavo::cFixed(1.25, 1), u"1.2");
        // The locale belongs to the whole process, and later tests that use printf would otherwise
        // get a comma.
        std::setlocale(LC_NUMERIC, saved.c_str());
    }

    // An invalid QDateTime in the expected column means the text must be refused. Date, time with
    // seconds and a zone are all required, and an offset needs its colon.
    void internetDateTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime ten(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc());
        QTest::newRow("zulu") << "2024-05-01T10:00:00Z" << ten;
        QTest::newRow("fraction") << "2024-05-01T10:00:00.250Z" << ten.addMSecs(250);
        // QDateTime holds milliseconds, so digits after the third are dropped: .123456 becomes 123
        // ms.
        QTest::newRow("long fraction") << "2024-05-01T10:00:00.123456Z" << ten.addMSecs(123);
        QTest::newRow("offset") << "2024-05-01T12:00:00+02:00" << ten;
        // Local time is behind UTC here, so the offset is added: 05:30 plus 4:30 is 10:00.
        QTest::newRow("negative offset") << "2024-05-01T05:30:00-04:30" << ten;
        QTest::newRow("lower-case letters") << "2024-05-01t10:00:00z" << ten;
        QTest::newRow("bare date") << "2024-05-01" << QDateTime();
        QTest::newRow("no zone") << "2024-05-01T10:00:00" << QDateTime();
        QTest::newRow("offset without colon") << "2024-05-01T10:00:00+0200" << QDateTime();
        QTest::newRow("no seconds") << "2024-05-01T10:00Z" << QDateTime();
        QTest::newRow("empty fraction") << "2024-05-01T10:00:00.Z" << QDateTime();
        // This row and the next have the right shape but a value out of range, so matching the
        // pattern alone is not enough.
        QTest::newRow("month 13") << "2024-13-01T10:00:00Z" << QDateTime();
        QTest::newRow("hour 24") << "2024-05-01T24:00:00Z" << QDateTime();
        QTest::newRow("trailing text") << "2024-05-01T10:00:00Z!" << QDateTime();
        QTest::newRow("space for T") << "2024-05-01 10:00:00Z" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }
    void internetDateTimes()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const std::optional<QDateTime> read = parseInternetDateTime(text);
        // Stops the test when one side is empty and the other is not, so the value is compared
        // only where both exist.
        QCOMPARE(read.has_value(), expected.isValid());
        if (read)
            QCOMPARE(*read, expected);
    }
};

TAVO_TEST_GUILESS_MAIN(TestLocaleFormat)
#include "test_locale_format.moc"
