// The calendar's texts and choices as plain functions: summaries, chips and actions by plan status, lifts,
// the footer's words, zone labels, experiment phrases, ages, a post's status line and tooltip, and which
// post addresses may be opened.
#include "../support/TestMain.h"
#include "Views/Calendar/CalendarDrag.h"
#include "Views/Calendar/CalendarTexts.h"
#include "Views/Calendar/LiftLabel.h"
#include "Week.h"

#include <QMimeData>
#include <QTest>

#include <cmath>
#include <limits>

using namespace tavo;
using namespace tavo::CalendarTexts;

namespace {

// Every item sits on channel c1 at the same minute, and the creation time is exactly two days
// before kNow, which is where "drafted 2 days ago" comes from. Leaving out decidedAt gives a
// decided plan without a time, and zero items give an empty week.
PostingPlan plan(const QString &status, qsizetype items = 1, std::optional<QString> decidedAt = std::nullopt)
{
    PostingPlan p;
    p.id = QStringLiteral("plan_1");
    p.weekStart = QStringLiteral("2026-12-07");
    p.status = status;
    p.createdAt = QStringLiteral("2026-12-08T12:00:00Z");
    p.decidedAt = decidedAt;
    for (qsizetype i = 0; i < items; ++i)
        p.items.append(PlanItem{QStringLiteral("clip_%1").arg(i), QStringLiteral("c1"),
                                QStringLiteral("2026-12-07T08:00:00Z"), QStringLiteral("why"), std::nullopt});
    return p;
}

Publication publication(const QString &status)
{
    Publication p;
    p.id = QStringLiteral("pub_1");
    p.clipId = QStringLiteral("clip_1");
    p.title = QStringLiteral("Posted title");
    p.status = status;
    p.scheduledAt = QStringLiteral("2026-12-07T08:00:00Z");
    return p;
}

// Carries an age and no reading at all. A test has to fill in a number such as views or logRel
// before statusLine() treats the outcome as a result.
Outcome outcome(const QString &bucket)
{
    Outcome o;
    o.ageBucket = bucket;
    return o;
}

// With an experiment, the list starts with a "usual" decision on the same factor, so help() must
// find the "explore" one behind it. Taking the first would give "steady" instead of "fast pace".
Clip clip(const QString &title, std::optional<ClipDecision> experiment = std::nullopt)
{
    Clip c;
    c.id = QStringLiteral("clip_1");
    c.title = title;
    if (experiment)
        c.decisions = QList<ClipDecision>{
            ClipDecision{QStringLiteral("pace"), QStringLiteral("steady"), QStringLiteral("usual"), {}},
            *experiment};
    return c;
}

// The fixed present for the ages in the header rows, so the expected "2 days ago" holds on
// whatever day the tests run.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-12-10T12:00:00Z"), Qt::ISODate);

} // namespace

// Holds no state: each test builds its own values, and a function named like another plus _data
// feeds it rows. The locale set at the start is all they share.
class CalendarTextsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Short numbers and clock times may follow the default locale, so it is set before the first
    // test; "1.2K" and the like are compared as literal text.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The limits belong to the good and poor ranges: 1.15 is already "go" and 0.85 already "stop".
    // The text is rounded from the stored double: 1.15 is held as 1.14999…, so it prints as 1.1
    // although it reaches the limit, and 0.85, held as 0.84999…, prints as 0.8.
    void lift_data()
    {
        QTest::addColumn<std::optional<double>>("lift");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("color");
        QTest::newRow("1.15 is good") << std::optional(1.15) << "1.1×"
                                      << "go";
        QTest::newRow("0.85 is poor") << std::optional(0.85) << "0.8×"
                                      << "stop";
        QTest::newRow("1.149 is plain") << std::optional(1.149) << "1.1×"
                                        << "primary";
        QTest::newRow("0.851 is plain") << std::optional(0.851) << "0.9×"
                                        << "primary";
        QTest::newRow("twelve") << std::optional(12.0) << "12.0×"
                                << "go";
        // Comparing NaN with either limit is false, so it gets the plain color, while infinity
        // passes the upper limit and stays "go". Both print as a dash, and so does a missing lift,
        // which differs from them by its secondary color.
        QTest::newRow("not a number") << std::optional(std::numeric_limits<double>::quiet_NaN()) << "–"
                                      << "primary";
        QTest::newRow("infinite") << std::optional(std::numeric_limits<double>::infinity()) << "–"
                                  << "go";
        QTest::newRow("missing") << std::optional<double>() << "–"
                                 << "secondary";
    }
    void lift()
    {
        QFETCH(std::optional<double>, lift);
        QFETCH(QString, text);
        QFETCH(QString, color);
        const Foreground expected = color == u"go"        ? Foreground(Palette::go)
                                    : color == u"stop"    ? Foreground(Palette::stop)
                                    : color == u"primary" ? Foreground(Foreground::Primary)
                                                          : Foreground(Foreground::Secondary);
        QCOMPARE(liftText(lift), text);
        QVERIFY(liftColor(lift) == expected);
        LiftLabel label(lift, 12);
        QCOMPARE(label.text(), text);
        QVERIFY(label.foreground() == expected);
    }

    // One clip drops the plural, and three is the first count that says something: 2 is still too
    // few.
    void footerTexts()
    {
        QCOMPARE(typicalText(5), QStringLiteral("typical · 5 clips"));
        QCOMPARE(typicalText(1), QStringLiteral("typical · 1 clip"));
        QVERIFY(tooFewToSay(1));
        QVERIFY(tooFewToSay(2));
        QVERIFY(!tooFewToSay(3));
    }

    // An empty chip text in a row means no chip at all. The two action columns ask about the same
    // plan with a channel and without one, since drafting needs a channel while deciding on a
    // proposed plan does not.
    void headerByStatus_data()
    {
        QTest::addColumn<std::optional<PostingPlan>>("plan");
        QTest::addColumn<qint64>("posts");
        QTest::addColumn<qint64>("channels");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("actions");
        QTest::addColumn<int>("actionsWithoutChannel");
        const QString twoDays = QStringLiteral("2026-12-08T12:00:00Z");
        const int none = int(PlanActions::None), decide = int(PlanActions::Decide),
                  draft = int(PlanActions::Draft);
        QTest::newRow("proposed") << std::optional(plan(QStringLiteral("proposed"))) << qint64(1) << qint64(1)
                                  << "1 post proposed on 1 channel · drafted 2 days ago"
                                  << "Proposed" << decide << decide;
        QTest::newRow("approved") << std::optional(plan(QStringLiteral("approved"), 3, twoDays)) << qint64(3)
                                  << qint64(0) << "3 posts on 0 channels · approved 2 days ago"
                                  << "Approved" << none << none;
        QTest::newRow("approved without a time")
            << std::optional(plan(QStringLiteral("approved"), 3)) << qint64(3) << qint64(2)
            << "3 posts on 2 channels · approved "
            << "Approved" << none << none;
        QTest::newRow("rejected") << std::optional(plan(QStringLiteral("rejected"), 1, twoDays)) << qint64(0)
                                  << qint64(1) << "The proposed plan was set aside 2 days ago"
                                  << "Set aside" << draft << none;
        QTest::newRow("no plan, two posts")
            << std::optional<PostingPlan>() << qint64(2) << qint64(1) << "2 posts on 1 channel"
            << "" << draft << none;
        QTest::newRow("no plan, nothing")
            << std::optional<PostingPlan>() << qint64(0) << qint64(1) << "No plan for this week yet"
            << "" << draft << none;
        // A status the texts do not know gets the summary of a week without a plan and the chip of
        // a rejected one, but no action, with or without a channel.
        QTest::newRow("unknown status") << std::optional(plan(QStringLiteral("weird"))) << qint64(0)
                                        << qint64(1) << "No plan for this week yet"
                                        << "Set aside" << none << none;
    }
    void headerByStatus()
    {
        QFETCH(std::optional<PostingPlan>, plan);
        QFETCH(qint64, posts);
        QFETCH(qint64, channels);
        QFETCH(QString, summary);
        QFETCH(QString, chip);
        QFETCH(int, actions);
        QFETCH(int, actionsWithoutChannel);
        // The fetched locals hide the functions of the same names, hence the full CalendarTexts::
        // here; "plan" hides the helper above in the same way.
        QCOMPARE(CalendarTexts::summary(plan, posts, channels, kNow), summary);
        QCOMPARE(CalendarTexts::chip(plan) ? CalendarTexts::chip(plan)->label : QString(), chip);
        QCOMPARE(int(CalendarTexts::actions(plan, true)), actions);
        QCOMPARE(int(CalendarTexts::actions(plan, false)), actionsWithoutChannel);
    }

    void approveHelpSaysWhy()
    {
        QCOMPARE(approveHelp(plan(QStringLiteral("proposed"), 0)),
                 QStringLiteral("Put at least one clip on the week first"));
        QCOMPARE(approveHelp(plan(QStringLiteral("proposed"), 2)),
                 QStringLiteral("Schedule every post on this week (Ctrl+Return)"));
    }

    // The label is the last piece of the zone's name with underscores as spaces, so
    // America/Argentina/Buenos_Aires gives "Buenos Aires"; UTC has no slash and stands whole. An
    // empty label means that the zone need not be named.
    void zoneLabels_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("label");
        QTest::newRow("this computer's") << "Europe/Berlin"
                                         << "";
        QTest::newRow("unknown stands for this computer's") << "Not/AZone"
                                                            << "";
        QTest::newRow("New York") << "America/New_York"
                                  << "New York";
        QTest::newRow("three pieces") << "America/Argentina/Buenos_Aires"
                                      << "Buenos Aires";
        QTest::newRow("Kolkata") << "Asia/Kolkata"
                                 << "Kolkata";
        QTest::newRow("UTC") << "UTC"
                             << "UTC";
    }
    void zoneLabels()
    {
        QFETCH(QString, zone);
        QFETCH(QString, label);
        QCOMPARE(zoneLabel(zone, QTimeZone("Europe/Berlin")), label);
    }

    // The handle wins over the title as soon as there is one. A platform without a symbol of its
    // own, such as vimeo here, gets the one of youtube.
    void channelNamesAndSymbols()
    {
        Channel channel;
        channel.title = QStringLiteral("Acme Clips");
        QCOMPARE(channelName(channel), QStringLiteral("Acme Clips"));
        channel.handle = QStringLiteral("@acme");
        QCOMPARE(channelName(channel), QStringLiteral("@acme"));
        QCOMPARE(platformSymbol(QStringLiteral("instagram")), QStringLiteral("camera"));
        QCOMPARE(platformSymbol(QStringLiteral("tiktok")), QStringLiteral("music.note"));
        QCOMPARE(platformSymbol(QStringLiteral("youtube")), QStringLiteral("play.rectangle"));
        QCOMPARE(platformSymbol(QStringLiteral("vimeo")), QStringLiteral("play.rectangle"));
    }

    void experimentPhrasesAndAges()
    {
        const auto phrase = [](const char *factor, const char *value) {
            return experimentPhrase(ClipDecision{
                QString::fromUtf8(factor), QString::fromUtf8(value), QStringLiteral("explore"), {}});
        };
        QCOMPARE(phrase("hook_style", "question"), QStringLiteral("question hook style"));
        // The value already names the factor, so "pace" is not added again. The check ignores
        // case, as the next line shows, yet the text keeps the case it came in.
        QCOMPARE(phrase("pace", "fast_pace"), QStringLiteral("fast pace"));
        QCOMPARE(phrase("Pace", "FAST_PACE"), QStringLiteral("FAST PACE"));
        // A "d" and a number become days; h24 comes back as it stands, and an empty age stays
        // empty.
        QCOMPARE(ageText(QStringLiteral("d7")), QStringLiteral("7 d"));
        QCOMPARE(ageText(QStringLiteral("d28")), QStringLiteral("28 d"));
        QCOMPARE(ageText(QStringLiteral("h24")), QStringLiteral("h24"));
        QCOMPARE(ageText(QString()), QString());
    }

    // statusLine() goes by the post's status first and, for a published post, by its outcomes. The
    // second argument is the slot's time as text, which shows for a scheduled post and where there
    // is nothing else to tell.
    void statusLines()
    {
        using Kind = StatusLine::Kind;
        Publication published = publication(QStringLiteral("published"));
        StatusLine line = statusLine(published, QStringLiteral("9:00 AM"));
        QCOMPARE(line.kind, Kind::Views);
        QCOMPARE(line.text, QStringLiteral("0 views · results soon"));
        published.views = 1234;
        QCOMPARE(statusLine(published, {}).text, QStringLiteral("1.2K views · results soon"));
        // An outcome without any reading does not count: the post still waits for results.
        published.outcomes = QList<Outcome>{outcome(QStringLiteral("d1"))};
        QCOMPARE(statusLine(published, {}).kind, Kind::Views);

        Outcome read = outcome(QStringLiteral("d28"));
        // Zero is a true reading: the lift is the exponential of logRel, so 0 means exactly
        // typical, 1.0. The bare d1 outcome before it in the list is passed over, and 41.5 percent
        // rounds up to 42.
        read.logRel = 0;
        read.avgPct = 41.5;
        published.outcomes = QList<Outcome>{outcome(QStringLiteral("d1")), read};
        line = statusLine(published, {});
        QCOMPARE(line.kind, Kind::Outcome);
        QCOMPARE(line.lift, std::optional(1.0));
        QCOMPARE(line.percent, std::optional<QString>(QStringLiteral("42")));
        QCOMPARE(line.age, QStringLiteral("28 d"));
        QCOMPARE(line.text, QStringLiteral("1.0× · 42% · 28 d"));
        Outcome bare = outcome(QStringLiteral("d7"));
        // Views alone are enough to count as a result, but give neither a lift nor a percentage:
        // the lift becomes a dash and the percentage is left out with its separator.
        bare.views = 90;
        published.outcomes = QList<Outcome>{bare};
        line = statusLine(published, {});
        QVERIFY(!line.lift);
        QVERIFY(!line.percent);
        QCOMPARE(line.text, QStringLiteral("– · 7 d"));

        Publication uploading = publication(QStringLiteral("uploading"));
        uploading.progress = 37;
        QCOMPARE(statusLine(uploading, {}).text, QStringLiteral("Uploading 37%"));
        QCOMPARE(statusLine(publication(QStringLiteral("failed")), {}).text, QStringLiteral("Not published"));
        line = statusLine(publication(QStringLiteral("scheduled")), QStringLiteral("9:00 AM"));
        QCOMPARE(line.kind, Kind::Scheduled);
        QCOMPARE(line.text, QStringLiteral("9:00 AM"));
        // Without a post the line is just the time, and a canceled post below is treated the same
        // way.
        line = statusLine(std::nullopt, QStringLiteral("5:00 PM"));
        QCOMPARE(line.kind, Kind::Time);
        QCOMPARE(line.text, QStringLiteral("5:00 PM"));
        QCOMPARE(statusLine(publication(QStringLiteral("canceled")), QStringLiteral("x")).kind, Kind::Time);
    }

    void localTimesInTheRowsZone()
    {
        Channel channel;
        channel.schedule.timezone = QStringLiteral("America/New_York");
        // New York is five hours behind UTC in December, so 14:30 becomes 09:30. The expected text
        // goes through Week::timeLabel, so this checks the zone and not the clock format.
        QCOMPARE(localTime(QStringLiteral("2026-12-07T14:30:00Z"), channel),
                 Week::timeLabel(QStringLiteral("09:30")));
        channel.schedule.timezone = QStringLiteral("No/Such_Zone"); // this computer's: Berlin
        // Berlin is one hour ahead in December, so 14:30 becomes 15:30, which holds as long as the
        // process runs in Berlin's zone. The fraction of a second must not keep the time from
        // being read.
        QCOMPARE(localTime(QStringLiteral("2026-12-07T14:30:00.250Z"), channel),
                 Week::timeLabel(QStringLiteral("15:30")));
        QCOMPARE(localTime(QStringLiteral("tomorrow"), channel), QString());
    }

    // The tooltip's parts stand one per line in a set order: title, reason, result, experiment,
    // error. A part that is missing or empty adds no line, and the clip's title goes before the
    // post's.
    void helpTexts()
    {
        QCOMPARE(help(clip(QStringLiteral("Title")), std::nullopt, std::nullopt), QStringLiteral("Title"));
        QCOMPARE(help(std::nullopt, std::nullopt, std::nullopt), QString());
        QCOMPARE(help(std::nullopt, std::nullopt, QString()), QString());
        QCOMPARE(
            help(std::nullopt, publication(QStringLiteral("scheduled")), QStringLiteral("Fits the slot")),
            QStringLiteral("Posted title\nFits the slot"));

        Publication published = publication(QStringLiteral("published"));
        Outcome read = outcome(QStringLiteral("d7"));
        read.engagedViews = 1500;
        read.views = 9000;
        read.baseline = 2400.7;
        published.outcomes = QList<Outcome>{read};
        published.error = QStringLiteral("The platform said no.");
        const ClipDecision fast{
            QStringLiteral("pace"), QStringLiteral("fast_pace"), QStringLiteral("explore"), {}};
        QCOMPARE(
            help(clip(QStringLiteral("T"), fast), published, QStringLiteral("R")),
            QStringLiteral("T\nR\n1.5K engaged views against the channel's typical 2.4K at 7 d\n"
                           "Trying fast pace on this one, instead of the usual.\nThe platform said no."));
        // Without engaged views the plain ones take their place in the same sentence. A baseline
        // that is not finite cannot be compared with, so the words about the typical count go.
        read.engagedViews.reset();
        read.views = 900;
        read.baseline = std::numeric_limits<double>::infinity();
        read.ageBucket = QStringLiteral("d3");
        published.outcomes = QList<Outcome>{read};
        published.error = QString();
        QCOMPARE(help(std::nullopt, published, std::nullopt),
                 QStringLiteral("Posted title\n900 engaged views at 3 d"));
    }

    void onlyWebAddressesOpen_data()
    {
        QTest::addColumn<std::optional<QString>>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << std::optional<QString>(QStringLiteral("https://youtu.be/abc")) << true;
        QTest::newRow("http") << std::optional<QString>(QStringLiteral("http://example.com/v/1")) << true;
        QTest::newRow("file") << std::optional<QString>(QStringLiteral("file:///etc/passwd")) << false;
        QTest::newRow("script") << std::optional<QString>(QStringLiteral("javascript:alert(1)")) << false;
        QTest::newRow("no host") << std::optional<QString>(QStringLiteral("https://")) << false;
        QTest::newRow("words") << std::optional<QString>(QStringLiteral("not a link")) << false;
        QTest::newRow("none") << std::optional<QString>() << false;
    }
    void onlyWebAddressesOpen()
    {
        QFETCH(std::optional<QString>, url);
        QFETCH(bool, opens);
        QCOMPARE(webAddress(url).has_value(), opens);
    }

    void dragPayloads()
    {
        std::unique_ptr<QMimeData> data(CalendarDrag::mimeFor(QStringLiteral("clip_7")));
        QCOMPARE(data->text(), QStringLiteral("clip_7"));
        QCOMPARE(CalendarDrag::firstClipId(QStringLiteral("clip_1\nclip_2\nclip_3")),
                 std::optional<QString>("clip_1"));
        // Lines are trimmed and blank ones skipped, so the first real line wins; a text of nothing
        // but blanks gives no clip.
        QCOMPARE(CalendarDrag::firstClipId(QStringLiteral("\n  \n clip_2 \nclip_3")),
                 std::optional<QString>("clip_2"));
        QVERIFY(!CalendarDrag::firstClipId(QStringLiteral(" \n")));
    }
};

TAVO_TEST_MAIN(CalendarTextsTest)
#include "test_calendar_texts.moc"
