// The texts, rules and geometry of the publishing views, case by case: the line and block by status, the
// retention and growth curves, the publish sheet's last clip, schedule, header, footer and notes, the
// performance place's sorts, subtitle and row details, the analytics' percentage, the history button's
// texts and the watching section's summaries, tags and post lines. English, Berlin time.
#include "Views/Publishing/PublishTexts.h"

#include "../support/TestMain.h"
#include <QtTest>

#include <cmath>

using namespace tavo;
using namespace tavo::PublishTexts;

// Turns QFETCH, a declaration, into an expression, so a QString column can be read inside a
// QCOMPARE. The lambda keeps the declared variable to itself, which lets a test read the columns
// "note" and "tag" while it holds a local of the same name. It fits QString columns only: QFETCH
// checks the column's type at run time.
#define QFETCH_STRING(name)                                                                                  \
    [&] {                                                                                                    \
        QFETCH(QString, name);                                                                               \
        return name;                                                                                         \
    }()

namespace {

// The publication that the cases start from and then change. Its planned time, 13:30 UTC on March
// 5, is 2:30 PM in Berlin, which is an hour ahead before the clocks change at the end of March;
// the expected texts below depend on that. Numbers, address, error and publication time are not
// set here, so a case that needs one sets it itself.
Publication pub(const QString &status)
{
    Publication p;
    p.id = QStringLiteral("p1");
    p.title = QStringLiteral("A clip");
    p.status = status;
    p.privacy = QStringLiteral("public");
    p.scheduledAt = QStringLiteral("2026-03-05T13:30:00Z");
    return p;
}

// A published post for the sorting test. Views and time are optional so that a case can tell a
// missing number from a real 0, and a post without a time from a dated one.
Publication ranked(const QString &id, std::optional<qint64> views, std::optional<QString> publishedAt)
{
    Publication p = pub(QStringLiteral("published"));
    p.id = id;
    p.views = views;
    p.publishedAt = publishedAt;
    return p;
}

// Keeps the list's order, so one comparison with the expected ids checks which publications were
// kept and how they were sorted.
QStringList idsOf(const QList<Publication> &list)
{
    QStringList ids;
    for (const Publication &p : list)
        ids.append(p.id);
    return ids;
}

} // namespace

// Each test calls functions that take plain values and compares what they return; those with a
// "_data" partner run once per row of it. Cases that depend on the current time pass a fixed one
// in. The default locale is shared by the whole run, so a test that changes it sets it back to
// en_US for those after it.
class PublishTextsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before the first test. The expected "1.2K", "Mar 5" and "PM" are en_US forms, and on
    // another locale of the machine they would differ.
    void initTestCase() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }

    void statusLook_data()
    {
        // The values of a row are streamed in the order of these columns and must have their
        // types. A plain literal is accepted for a QString column because QTestData turns it into
        // one.
        QTest::addColumn<Publication>("publication");
        QTest::addColumn<QString>("lineSymbol");
        QTest::addColumn<QString>("lineText");
        QTest::addColumn<bool>("lineStop");
        QTest::addColumn<QString>("blockTitle");
        QTest::addColumn<bool>("blockWait");
        Publication uploading = pub(QStringLiteral("uploading"));
        // A progress of 0 is still a progress: the line must read "Uploading 0%", not leave the
        // figure out.
        uploading.progress = 0;
        Publication published = pub(QStringLiteral("published"));
        published.views = 1234;
        // The character before PM is U+202F, a narrow no-break space, as the locale data writes
        // it. An ordinary space looks the same in a failure message but does not match.
        QTest::newRow("scheduled") << pub(QStringLiteral("scheduled")) << "clock"
                                   << "Mar 5, 2:30\u202fPM" << false << "Goes to YouTube Mar 5, 2:30\u202fPM"
                                   << true;
        QTest::newRow("uploading at 0") << uploading << "arrow.up.circle"
                                        << "Uploading 0%" << false << "Uploading to YouTube" << true;
        // No publication time is set, so the title stops after "since " and the row checks only
        // the fixed part.
        QTest::newRow("published") << published << "play.fill"
                                   << "1.2K views" << false << "On YouTube since " << false;
        QTest::newRow("published without numbers") << pub(QStringLiteral("published")) << "play.fill"
                                                   << "0 views" << false << "On YouTube since " << false;
        // Failed and canceled share the symbol and both texts. They differ in the flag on the line
        // and in the block's colour, which is why both have a row.
        QTest::newRow("failed") << pub(QStringLiteral("failed")) << "exclamationmark.triangle.fill"
                                << "Not published" << true << "Couldn't publish to YouTube" << false;
        QTest::newRow("canceled") << pub(QStringLiteral("canceled")) << "exclamationmark.triangle.fill"
                                  << "Not published" << false << "Couldn't publish to YouTube" << true;
        Publication unreadable = pub(QStringLiteral("scheduled"));
        // A day without a time cannot be read as a moment. The line's text is then empty and the
        // title ends in its trailing space, rather than showing a wrong hour.
        unreadable.scheduledAt = QStringLiteral("2026-03-05");
        QTest::newRow("scheduled, unreadable time") << unreadable << "clock"
                                                    << "" << false << "Goes to YouTube " << true;
    }
    void statusLook()
    {
        QFETCH(Publication, publication);
        const StatusLook look = PublishTexts::statusLook(publication);
        QCOMPARE(look.lineSymbol, QFETCH_STRING(lineSymbol));
        QCOMPARE(look.lineText, QFETCH_STRING(lineText));
        QTEST(look.lineStop, "lineStop");
        QCOMPARE(look.blockTitle, QFETCH_STRING(blockTitle));
        QFETCH(bool, blockWait);
        // Comparing two booleans checks both directions: rows with false also fail if the block
        // takes the waiting colour.
        QCOMPARE(look.blockColor == Palette::wait, blockWait);
        // The stop colour is required of a failed post only; a canceled one has the waiting colour
        // by its row.
        if (publication.status == u"failed")
            QVERIFY(look.blockColor == Palette::stop);
    }

    void blockRows()
    {
        Publication p = pub(QStringLiteral("published"));
        // Nothing was counted yet, and each missing number reads as 0 instead of dropping out of
        // the line.
        QCOMPARE(blockNumbers(p), QStringLiteral("0 views · 0 likes · 0 comments"));
        p.views = 1500;
        p.likes = 12;
        p.comments = 3;
        QCOMPARE(blockNumbers(p), QStringLiteral("1.5K views · 12 likes · 3 comments"));
        // A public video is the normal case and gets no line at all, so the result is an empty
        // optional and not an empty text.
        QCOMPARE(visibilityLine(p), std::nullopt);
        p.privacy = QStringLiteral("unlisted");
        QCOMPARE(visibilityLine(p), QStringLiteral("This video is unlisted on YouTube."));

        // A failed post can still have an address. The two actions on the address then come first,
        // followed by the two that deal with the failure.
        Publication failed = pub(QStringLiteral("failed"));
        failed.url = QStringLiteral("https://youtu.be/abc");
        QCOMPARE(blockActions(failed), (QStringList{"Open on YouTube", "Copy Link", "Try Again", "Dismiss"}));
        // Without an address the link actions are left out, and a scheduled post offers only its
        // cancelling.
        QCOMPARE(blockActions(pub(QStringLiteral("scheduled"))), QStringList{"Cancel"});
        Publication canceled = pub(QStringLiteral("canceled"));
        canceled.url = QStringLiteral("https://youtu.be/abc");
        QCOMPARE(blockActions(canceled), (QStringList{"Open on YouTube", "Copy Link"}));
        // Only a web address with a host is opened or copied.
        canceled.url = QStringLiteral("javascript:alert(1)");
        QVERIFY(blockActions(canceled).isEmpty());
        // Each of these lacks something: a web scheme, a host, or both. In "http:host" the text
        // after the colon is a path, because only "//" introduces a host.
        for (const char *text :
             {"file:///etc/passwd", "/etc/passwd", "https://", "youtu.be/abc", "", "http:host"}) {
            canceled.url = QString::fromUtf8(text);
            // The message names the address that failed, which the loop would otherwise hide.
            QVERIFY2(blockActions(canceled).isEmpty(), text);
        }
    }

    void watched_data()
    {
        QTest::addColumn<double>("percent");
        QTest::addColumn<QString>("text");
        // Halves go up: 62.5 gives 63, while 62.4 gives 62.
        QTest::newRow("62.5 rounds up") << 62.5 << "63% watched on average";
        QTest::newRow("62.4 rounds down") << 62.4 << "62% watched on average";
        QTest::newRow("0") << 0.0 << "0% watched on average";
        // Not a number, and a value too large for a 64-bit integer, have no whole percentage, so
        // neither may produce a text. Converting such a double to an integer is undefined in C++.
        QTest::newRow("not a number") << std::nan("") << "";
        QTest::newRow("beyond 64 bits") << 1e300 << "";
    }
    void watched()
    {
        QFETCH(double, percent);
        // A missing text is read as an empty one, so the rows can expect "" for it.
        QCOMPARE(watchedText(percent).value_or(QString()), QFETCH_STRING(text));
    }

    void retention()
    {
        const QSizeF size(100, 20);
        // The points are spread evenly over the width, and the height is measured down from the
        // top: 0.8 of a height of 20 leaves 4 above it, and 0.5 leaves 10.
        QCOMPARE(retentionPoints({1.0, 0.8, 0.5}, size), (QList<QPointF>{{0, 0}, {50, 4}, {100, 10}}));
        // Percentages scale to their largest value: the same curve.
        QCOMPARE(retentionPoints({100, 80, 50}, size), retentionPoints({1.0, 0.8, 0.5}, size));
        // Fractions are absolute: 0.5 starts at half height.
        QCOMPARE(retentionPoints({0.5, 0.4}, size), (QList<QPointF>{{0, 10}, {100, 12}}));
        // Values below 0 are held at the bottom edge. Unclamped, -0.2 would land at 24, outside
        // the 20 high area.
        QCOMPARE(retentionPoints({0.5, -0.2}, size).last(), QPointF(100, 20));
        // A single value has no span to spread over; it sits at the left edge, with 0.7 leaving 6
        // of 20 above it.
        QCOMPARE(retentionPoints({0.7}, size), QList<QPointF>{QPointF(0, 6)});
        QVERIFY(retentionPoints({}, size).isEmpty());
    }

    void growth()
    {
        const QSizeF size(100, 20);
        // A 3-hour post spans ln 4 / ln 25 of the width: the axis covers at least a day.
        const QList<QPointF> young = growthPoints({{0, 0}, {3, 500}}, size);
        // The first reading, 0 views at 0 hours, is the bottom left corner, and the highest count
        // touches the top.
        QCOMPARE(young.first(), QPointF(0, 20));
        QCOMPARE(young.last().y(), 0.0);
        // The hours are on a logarithmic axis with 1 added, so hour 0 has a place: ln(1 + 3) /
        // ln(1 + 24) is about 0.43, or x = 43 of 100. The result comes from floating-point
        // logarithms, hence the tolerance instead of an exact comparison.
        QVERIFY(std::abs(young.last().x() - 100 * std::log(4.0) / std::log(25.0)) < 1e-9);
        // Views that never pass 1 are drawn against 1: one view touches the top.
        QCOMPARE(growthPoints({{0, 0}, {48, 1}}, size).last(), QPointF(100, 0));
        // Points are drawn in their order, not sorted.
        const QList<QPointF> unsorted = growthPoints({{48, 100}, {0, 0}}, size);
        // The 48-hour reading is first in the list and stays first in the result, at the right
        // edge.
        QCOMPARE(unsorted.first().x(), 100.0);
        QVERIFY(growthPoints({}, size).isEmpty());
    }

    void sheetLast_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("perDay");
        // QTEST compares values of one type, and secsTo returns qint64, so the column and its
        // values are qint64 too.
        QTest::addColumn<qint64>("seconds");
        // The clips are 24 hours divided by the daily count apart, and the first goes out at the
        // start. Five at 2 a day leave four gaps of 12 hours, which is two days; two at 3 a day
        // leave one gap of 8 hours.
        QTest::newRow("5 at 2 a day") << 5 << 2 << qint64(2 * 86400);
        QTest::newRow("2 at 1 a day") << 2 << 1 << qint64(86400);
        QTest::newRow("3 at 2 a day") << 3 << 2 << qint64(86400);
        QTest::newRow("2 at 3 a day") << 2 << 3 << qint64(8 * 3600);
        QTest::newRow("1") << 1 << 5 << qint64(0);
        // With nothing chosen the last time is the start itself, not one gap before it.
        QTest::newRow("none") << 0 << 1 << qint64(0);
    }
    void sheetLast()
    {
        QFETCH(int, chosen);
        QFETCH(int, perDay);
        // Local Berlin time. The clocks do not change in the days that the rows cover, so a day is
        // exactly 86400 seconds.
        const QDateTime start(QDate(2026, 3, 5), QTime(9, 0));
        QTEST(start.secsTo(Sheet::last(start, chosen, perDay)), "seconds");
    }

    void sheetSchedule()
    {
        // 14:05 in Berlin, sent as the day and time there with the zone's name, whatever the locale.
        QLocale::setDefault(QLocale(QStringLiteral("ar_EG")));
        // 13:05 UTC is 14:05 in Berlin on this day. The locale set above writes numbers in
        // Arabic-Indic digits, which must not get into the fields sent to the engine.
        const QDateTime start(QDate(2026, 3, 5), QTime(13, 5), Qt::UTC);
        const PublishSchedule berlin = Sheet::schedule(start, 3, 4, "Europe/Berlin");
        QCOMPARE(berlin.startDate, QStringLiteral("2026-03-05"));
        QCOMPARE(berlin.startTime, QStringLiteral("14:05"));
        QCOMPARE(berlin.timezone, QStringLiteral("Europe/Berlin"));
        QCOMPARE(berlin.perDay, 4);
        // Set back before the other tests, whose expected texts are English.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        // One clip goes alone: 1 a day, whatever the stepper says.
        QCOMPARE(Sheet::schedule(start, 1, 4, "Europe/Berlin").perDay, 1);
        // A POSIX TZ rule is no zone name: the time goes in UTC.
        const PublishSchedule posix = Sheet::schedule(start, 2, 2, "CET-1CEST,M3.5.0,M10.5.0/3");
        // The time is converted along with the name: it stays 13:05, the UTC hour, so the pair
        // still means the same moment.
        QCOMPARE(posix.timezone, QStringLiteral("UTC"));
        QCOMPARE(posix.startTime, QStringLiteral("13:05"));
        // An empty zone name is handled like an unusable one.
        QCOMPARE(Sheet::schedule(start, 2, 2, QByteArray()).timezone, QStringLiteral("UTC"));
        // The system's zone (TZ=Europe/Berlin in this test).
        QCOMPARE(Sheet::schedule(start, 2, 2).timezone, QStringLiteral("Europe/Berlin"));
    }

    void sheetTexts()
    {
        // Without a connected channel the sentence speaks of the client's channel; with one, its
        // name takes that place.
        QCOMPARE(
            Sheet::header(std::nullopt),
            QStringLiteral("Each clip goes to the client's YouTube channel as a Short, with its title and "
                           "description."));
        YouTubeChannel channel;
        channel.name = QStringLiteral("Studio");
        QCOMPARE(Sheet::header(channel),
                 QStringLiteral("Each clip goes to Studio as a Short, with its title and description."));
        // The noun follows the total, not the number chosen: "0 of 2 clips", but "1 of 1 clip".
        QCOMPARE(Sheet::clipsHeader(0, 2), QStringLiteral("0 of 2 clips"));
        QCOMPARE(Sheet::clipsHeader(1, 1), QStringLiteral("1 of 1 clip"));
        QCOMPARE(Sheet::clipsHeader(0, 0), QStringLiteral("0 of 0 clips"));
        // With nothing chosen, the immediate label drops the count, whereas the scheduled one
        // keeps it as "0 clips".
        QCOMPARE(Sheet::footerLabel(false, 0), QStringLiteral("Publish Now"));
        QCOMPARE(Sheet::footerLabel(false, 1), QStringLiteral("Publish 1 clip Now"));
        QCOMPARE(Sheet::footerLabel(false, 3), QStringLiteral("Publish 3 clips Now"));
        QCOMPARE(Sheet::footerLabel(true, 0), QStringLiteral("Schedule 0 clips"));
        QCOMPARE(Sheet::footerLabel(true, 1), QStringLiteral("Schedule 1 clip"));
        // 14:05 UTC, shown in the system's zone as 3:05 PM.
        QCOMPARE(Sheet::lastText(QDateTime(QDate(2026, 3, 5), QTime(14, 5), Qt::UTC)),
                 QStringLiteral("Thu, Mar 5, 3:05\u202fPM"));
    }

    void sheetNotes_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("clientReview");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("active");
        // The client's approval is set here as well: the state of an active publication comes
        // before it in the note.
        QTest::newRow("published") << "published"
                                   << "approved"
                                   << "On YouTube" << true;
        QTest::newRow("uploading") << "uploading"
                                   << ""
                                   << "Uploading" << true;
        QTest::newRow("scheduled") << "scheduled"
                                   << ""
                                   << "Scheduled Mar 5, 2:30\u202fPM" << true;
        // A failed post does not count as active, so the note falls back to what the client said.
        QTest::newRow("failed, client approved") << "failed"
                                                 << "approved"
                                                 << "Client approved" << false;
        QTest::newRow("none, changes asked") << ""
                                             << "changes"
                                             << "Changes asked" << false;
        QTest::newRow("none") << ""
                              << ""
                              << "" << false;
    }
    void sheetNotes()
    {
        QFETCH(QString, status);
        QFETCH(QString, clientReview);
        Clip clip;
        // An empty column leaves the optional unset, which stands for a clip the client has not
        // answered.
        if (!clientReview.isEmpty())
            clip.clientReview = clientReview;
        // An empty status means that the clip has no publication at all.
        const std::optional<Publication> p = status.isEmpty() ? std::nullopt : std::optional(pub(status));
        QTEST(Sheet::isActive(p), "active");
        const std::optional<Sheet::Note> note = Sheet::note(clip, p);
        // The macro's own "note" is the column's text; the one outside is the result under test. A
        // missing note is compared as an empty text.
        QCOMPARE(note ? note->text : QString(), QFETCH_STRING(note));
        if (note && clientReview == u"approved" && status == u"failed")
            QVERIFY(note->color == Foreground(Palette::go));
    }

    void performanceSorts()
    {
        // Equal views: the later publication first, one without a time after both; missing views count as 0.
        const QList<Publication> all{ranked("second", 1200, "2026-03-02T10:00:00Z"),
                                     ranked("none", 0, std::nullopt),
                                     ranked("fifth", 1200, "2026-03-05T10:00:00Z"),
                                     ranked("missing", std::nullopt, "2026-03-06T10:00:00Z"),
                                     pub(QStringLiteral("canceled")),
                                     ranked("top", 5000, "2026-01-01T00:00:00Z")};
        // 5000 views lead. The two with 1200 go by date, March 5 before March 2. "missing" and
        // "none" both count 0, and the one with a time comes first. The canceled post is left out.
        QCOMPARE(idsOf(Perf::published(all)), (QStringList{"top", "fifth", "second", "missing", "none"}));
        Publication uploading = pub(QStringLiteral("uploading"));
        uploading.id = QStringLiteral("up");
        uploading.scheduledAt = QStringLiteral("2026-03-05T10:00:00Z");
        Publication scheduled = pub(QStringLiteral("scheduled"));
        scheduled.id = QStringLiteral("sch");
        scheduled.scheduledAt = QStringLiteral("2026-03-05T09:00:00Z");
        // Uploading and scheduled posts share the queue, ordered by their planned time: 9:00 comes
        // before 10:00 although it was passed second.
        QCOMPARE(idsOf(Perf::queued({uploading, scheduled})), (QStringList{"sch", "up"}));
        Publication failed = pub(QStringLiteral("failed"));
        // Only the failed post of the three is kept.
        QCOMPARE(Perf::failed({scheduled, failed, uploading}).size(), 1);
    }

    void performanceSubtitle()
    {
        QCOMPARE(Perf::subtitle(std::nullopt), QString());
        Workspace client;
        // The period arrives as year and month in digits and is shown as the month's name.
        client.performance = Performance{QStringLiteral("2025-03"), 0, 0, 0, 0, 0};
        QCOMPARE(Perf::subtitle(client), QStringLiteral("March 2025"));
        client.publishing = Publishing{};
        client.publishing->channel = YouTubeChannel{QStringLiteral("UC1"), QStringLiteral("Studio"), {}, {}};
        QCOMPARE(Perf::subtitle(client), QStringLiteral("March 2025 · Studio"));
        // There is no month 13, so the period is shown as it came instead of being dropped.
        client.performance->period = QStringLiteral("2025-13");
        QCOMPARE(Perf::subtitle(client), QStringLiteral("2025-13 · Studio"));
        // With one part left there is no separator before or after it.
        client.performance.reset();
        QCOMPARE(Perf::subtitle(client), QStringLiteral("Studio"));
    }

    void rowDetail_data()
    {
        QTest::addColumn<Publication>("publication");
        QTest::addColumn<QString>("detail");
        // Has to be the same moment as the one in rowDetail below, as the "2 hours ago" texts are
        // counted from it.
        const QDateTime now(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC);
        Publication priv = pub(QStringLiteral("published"));
        priv.privacy = QStringLiteral("private");
        priv.publishedAt = now.addSecs(-7200).toString(Qt::ISODate);
        Publication open = priv;
        open.privacy = QStringLiteral("public");
        // Has no publication time: the age is empty and the text keeps two spaces before the
        // separator.
        Publication unlisted = pub(QStringLiteral("published"));
        unlisted.privacy = QStringLiteral("unlisted");
        Publication failed = pub(QStringLiteral("failed"));
        // Markup in an error has to come through unchanged, neither removed nor escaped.
        failed.error = QStringLiteral("Quota exceeded <b>now</b>");
        Publication failedEmpty = pub(QStringLiteral("failed"));
        // An error that is present but empty is shown as empty. The general sentence is used only
        // where no error was given, as the last two rows show.
        failedEmpty.error = QString();
        QTest::newRow("private, two hours") << priv << "published 2 hours ago · Private";
        QTest::newRow("public") << open << "published 2 hours ago";
        QTest::newRow("no time, unlisted") << unlisted << "published  · Unlisted";
        QTest::newRow("uploading") << pub(QStringLiteral("uploading")) << "Uploading to YouTube";
        QTest::newRow("scheduled") << pub(QStringLiteral("scheduled")) << "Goes out Mar 5, 2:30\u202fPM";
        QTest::newRow("failed with error") << failed << "Quota exceeded <b>now</b>";
        QTest::newRow("failed, empty error") << failedEmpty << "";
        QTest::newRow("failed without error") << pub(QStringLiteral("failed")) << "The upload failed.";
    }
    void rowDetail()
    {
        QFETCH(Publication, publication);
        QCOMPARE(Perf::rowDetail(publication, QDateTime(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC)),
                 QFETCH_STRING(detail));
    }

    void historyTexts()
    {
        // The fields go in by position: status, Shorts read, total, then the error.
        QCOMPARE(History::progress(ChannelHistory{"running", 12, 40, {}, {}}),
                 QStringLiteral("Reading Shorts 12 of 40"));
        // While the total is still 0 the text names no count, which avoids "0 of 0".
        QCOMPARE(History::progress(ChannelHistory{"running", 0, 0, {}, {}}),
                 QStringLiteral("Reading the channel…"));
        QCOMPARE(History::importHelp(ChannelHistory{"done", 1, 1, {}, {}}, "Studio"),
                 QStringLiteral("Read 1 Short from Studio. Import again to refresh."));
        QCOMPARE(History::importHelp(ChannelHistory{"done", 0, 0, {}, {}}, "Studio"),
                 QStringLiteral("Read 0 Shorts from Studio. Import again to refresh."));
        // The reason stored with a failure is the whole text; without one, a general sentence asks
        // for another try.
        QCOMPARE(History::importHelp(ChannelHistory{"failed", 0, 0, QStringLiteral("Token expired."), {}},
                                     "Studio"),
                 QStringLiteral("Token expired."));
        QCOMPARE(History::importHelp(ChannelHistory{"failed", 0, 0, {}, {}}, "Studio"),
                 QStringLiteral("The last import didn't finish. Try again."));
        // No import has run yet, so the help says what one would do.
        QCOMPARE(History::importHelp(std::nullopt, "Studio"),
                 QStringLiteral("Read the Shorts already on Studio so tavo learns what works there"));
    }

    void watchingTexts()
    {
        OwnClips own;
        own.published = 12;
        own.medianViews = 1500;
        QCOMPARE(Watched::ownSummary(own), QStringLiteral("12 published · usually 1.5K views"));
        // The 24-hour part is added only once that number exists.
        own.median24H = 300;
        QCOMPARE(Watched::ownSummary(own),
                 QStringLiteral("12 published · usually 1.5K views · 300 at 24 hours"));
        QCOMPARE(Watched::platformName(QStringLiteral("tiktok")), QStringLiteral("TikTok"));
        // An unknown platform gets the app's own name and a general symbol instead of an empty
        // label.
        QCOMPARE(Watched::platformName(QStringLiteral("vimeo")), QStringLiteral("tavo"));
        QCOMPARE(Watched::platformSymbol(QStringLiteral("vimeo")), QStringLiteral("sparkles"));
        // Up to five posts are shown until the list is opened; with six, opening it makes the
        // difference.
        QCOMPARE(Watched::shownPosts(5, false), 5);
        QCOMPARE(Watched::shownPosts(6, false), 5);
        QCOMPARE(Watched::shownPosts(6, true), 6);
    }

    void accountTags_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("outliers");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("stop");
        // The account has outliers, but its status comes first: their count is shown only after a
        // successful read.
        QTest::newRow("waiting") << "waiting" << 2 << "Reading" << false;
        QTest::newRow("refused") << "refused" << 0 << "Not shared" << false;
        QTest::newRow("missing, outliers") << "missing" << 3 << "Not found" << true;
        QTest::newRow("offline") << "offline" << 0 << "Can't reach" << false;
        QTest::newRow("read, 3 outliers") << "ok" << 3 << "3 broke out" << false;
        QTest::newRow("read, none") << "ok" << 0 << "" << false;
    }
    void accountTags()
    {
        WatchedAccount account;
        account.status = QFETCH_STRING(status);
        QFETCH(int, outliers);
        account.outliers = outliers;
        const auto tag = Watched::accountTag(account);
        QCOMPARE(tag ? tag->text : QString(), QFETCH_STRING(tag));
        QFETCH(bool, stop);
        // The colour is compared only where there is a tag. The row without one ends at the empty
        // text.
        if (tag)
            QCOMPARE(tag->tint == Palette::stop, stop);
    }

    void accountSummary()
    {
        WatchedAccount account;
        account.platform = QStringLiteral("youtube");
        account.title = QStringLiteral("@studio");
        account.handle = QStringLiteral("@studio");
        // The handle repeats the title and is dropped. The client's own 900 is not shown either,
        // because the account has no usual number to compare it with.
        QCOMPARE(Watched::accountSummary(account, 900), QStringLiteral("YouTube"));
        account.title = QStringLiteral("Studio");
        account.followers = 12000;
        QCOMPARE(Watched::accountSummary(account, 900), QStringLiteral("@studio · YouTube · 12K followers"));
        // Now there is something to compare with, and the client's number appears beside it.
        account.medianViews = 3000;
        QCOMPARE(
            Watched::accountSummary(account, 900),
            QStringLiteral("@studio · YouTube · 12K followers · usually 3K views · this client's clips 900"));
        QCOMPARE(Watched::accountSummary(account, std::nullopt),
                 QStringLiteral("@studio · YouTube · 12K followers · usually 3K views"));
    }

    void postMeta()
    {
        const QDateTime now(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC);
        // Noon to noon is two days, 42 seconds are written as minutes and seconds, and the last
        // two parts are the views after a day and after a week.
        QCOMPARE(Watched::postMeta(QStringLiteral("2026-03-03T12:00:00Z"), 42.0, 1200, 3000, now),
                 QStringLiteral("2 days ago · 0:42 · 24 h 1.2K · 7 d 3K"));
        // Missing parts vanish together with their separators, so one number stands alone.
        QCOMPARE(Watched::postMeta(QString(), std::nullopt, std::nullopt, 80, now), QStringLiteral("7 d 80"));
        // One decimal is kept even when it is 0: 2.04 becomes "2.0", not "2".
        QCOMPARE(Watched::multipleText(2.04), QStringLiteral("2.0× usual"));
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        // The decimal sign follows the default locale, while the words stay English.
        QCOMPARE(Watched::multipleText(2.04), QStringLiteral("2,0× usual"));
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }
};

// Nothing in this class creates a widget or a window. A test that needs one does not belong under
// this main.
TAVO_TEST_GUILESS_MAIN(PublishTextsTest)
#include "test_publish_texts.moc"
