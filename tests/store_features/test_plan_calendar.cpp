// The posting calendar's rules: which plan a week uses, which week shows, what the week lists and where each
// post lands, which clips wait for a slot, placing a clip, and the measures of published posts.
#include "../support/TestMain.h"
#include "Store/PlanCalendar.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace tavo;

namespace {

// createdAt is given by hand because it decides between plans of equal status; tests that do not
// reach that rule pass "x".
PostingPlan calendarPlan(const QString &id, const QString &week, const QString &status,
                         const QString &createdAt, QList<PlanItem> items = {})
{
    PostingPlan p;
    p.id = id;
    p.workspaceId = QStringLiteral("w1");
    p.weekStart = week;
    p.status = status;
    p.createdAt = createdAt;
    p.items = std::move(items);
    return p;
}

// Without slots the channel stands for one whose schedule is empty, for which the rules use 09:00.
Channel calendarChannel(const QString &id, const QString &zone, QList<QString> slots = {},
                        const QString &role = "main")
{
    Channel c;
    c.id = id;
    c.workspaceId = QStringLiteral("w1");
    c.title = id;
    c.role = role;
    c.status = QStringLiteral("active");
    c.schedule.timezone = zone;
    c.schedule.slots = std::move(slots);
    return c;
}

// Belongs to client w1, so tests of another client's posts change workspaceId afterwards. Leaving
// out channelId is a case of its own: such a post goes to the main channel.
Publication publication(const QString &id, const QString &clip, const QString &status,
                        const QString &scheduledAt, std::optional<QString> publishedAt = {},
                        std::optional<QString> channelId = {})
{
    Publication p;
    p.id = id;
    p.workspaceId = QStringLiteral("w1");
    p.clipId = clip;
    p.status = status;
    p.scheduledAt = scheduledAt;
    p.publishedAt = std::move(publishedAt);
    p.channelId = std::move(channelId);
    return p;
}

Clip clip(const QString &id, const QString &review, const QString &status, bool rendered,
          std::optional<double> score, const QString &createdAt)
{
    Clip c;
    c.id = id;
    c.review = review;
    c.status = status;
    // An unrendered clip keeps path as built, which is what marks it as having no file.
    if (rendered)
        c.path = QStringLiteral("/clips/") + id + QStringLiteral(".mp4");
    c.score = score;
    c.createdAt = createdAt;
    return c;
}

// Mind the order: logRel is the second argument, ahead of engaged views and average percentage.
// latestOutcome passes over an outcome that has logRel alone.
Outcome outcome(std::optional<qint64> views, std::optional<double> logRel, std::optional<qint64> engaged = {},
                std::optional<double> avgPct = {})
{
    Outcome o;
    o.views = views;
    o.engagedViews = engaged;
    o.avgPct = avgPct;
    o.logRel = logRel;
    return o;
}

// The time is the one planned; a publication linked by id can replace it in the calendar.
PlanItem item(const QString &clip, const QString &channel, const QString &at, const QString &reason = "fits",
              std::optional<QString> publicationId = {})
{
    return PlanItem{clip, channel, at, reason, std::move(publicationId)};
}

QStringList ids(const QList<CalendarEntry> &entries)
{
    QStringList out;
    for (const CalendarEntry &e : entries)
        out.append(e.id);
    return out;
}

QStringList ids(const QList<Clip> &clips)
{
    QStringList out;
    for (const Clip &c : clips)
        out.append(c.id);
    return out;
}

// A Monday. Days are counted from it, so 0 is 2025-01-06 and 6 is Sunday, 2025-01-12.
const QString kWeek = QStringLiteral("2025-01-06");
// The client the publications of `publication()` belong to.
const std::optional<QString> kClient = QStringLiteral("w1");

} // namespace

// The tests pass in the week and the current time, so results don't depend on the day they run.
class PlanCalendarTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A lower rank is preferred. Names are matched exactly, so "Proposed" counts as unknown and
    // ranks behind even a rejected plan.
    void statusRanks()
    {
        QCOMPARE(PlanCalendar::statusRank("proposed"), 0);
        QCOMPARE(PlanCalendar::statusRank("approved"), 1);
        QCOMPARE(PlanCalendar::statusRank("rejected"), 2);
        QCOMPARE(PlanCalendar::statusRank("Proposed"), 3);
        QCOMPARE(PlanCalendar::statusRank(""), 3);
    }

    void planOfAWeek_data()
    {
        QTest::addColumn<QList<PostingPlan>>("plans");
        QTest::addColumn<QString>("chosen"); // empty: none
        // Status is weighed before age: p was made two days later and still wins with rank 0
        // against 1.
        QTest::newRow("proposed beats approved")
            << QList<PostingPlan>{calendarPlan("a", kWeek, "approved", "2025-01-01"),
                                  calendarPlan("p", kWeek, "proposed", "2025-01-03")}
            << "p";
        QTest::newRow("of two approved, the one made first")
            << QList<PostingPlan>{calendarPlan("late", kWeek, "approved", "2025-01-03"),
                                  calendarPlan("early", kWeek, "approved", "2025-01-02")}
            << "early";
        // Neither status nor creation time decides here, so the plan that comes first in the list
        // has to stay first.
        QTest::newRow("equal in both, the engine's first")
            << QList<PostingPlan>{calendarPlan("one", kWeek, "rejected", "2025-01-02"),
                                  calendarPlan("two", kWeek, "rejected", "2025-01-02")}
            << "one";
        // The odd plan is four days older, which does not help it: rank 3 loses to rank 2.
        QTest::newRow("unknown status ranks last")
            << QList<PostingPlan>{calendarPlan("odd", kWeek, "drafting", "2025-01-01"),
                                  calendarPlan("no", kWeek, "rejected", "2025-01-05")}
            << "no";
        // Plans are filtered by week before they are ranked, or the proposed one of 2025-01-13
        // would win.
        QTest::newRow("other weeks are not looked at")
            << QList<PostingPlan>{calendarPlan("next", "2025-01-13", "proposed", "2025-01-01"),
                                  calendarPlan("this", kWeek, "approved", "2025-01-02")}
            << "this";
        QTest::newRow("no plan for the week")
            << QList<PostingPlan>{calendarPlan("next", "2025-01-13", "proposed", "2025-01-01")} << "";
    }
    void planOfAWeek()
    {
        QFETCH(QList<PostingPlan>, plans);
        QFETCH(QString, chosen);
        const auto found = PlanCalendar::planForWeek(plans, kWeek);
        QCOMPARE(found ? found->id : QString(), chosen);
    }

    void shownWeek()
    {
        // A Wednesday at noon UTC, so far from midnight on Sunday that no time zone moves it to
        // another week.
        const QDateTime now = QDateTime::fromString("2025-03-05T12:00:00Z", Qt::ISODate);
        const QList<PostingPlan> proposed{calendarPlan("a", "2025-01-06", "proposed", "x"),
                                          calendarPlan("b", "2025-01-13", "proposed", "x"),
                                          calendarPlan("c", "2025-02-03", "approved", "x")};
        // A week passed in wins even though no plan is for it.
        QCOMPARE(PlanCalendar::shownWeek(QStringLiteral("2024-12-30"), proposed, now),
                 QStringLiteral("2024-12-30"));
        // Without one, the latest week with a proposed plan is shown. The approved plan of
        // February lies later but does not count.
        QCOMPARE(PlanCalendar::shownWeek(std::nullopt, proposed, now), QStringLiteral("2025-01-13"));
        // With nothing proposed it falls back to the Monday of the current week: 2025-03-05 gives
        // 2025-03-03.
        QCOMPARE(
            PlanCalendar::shownWeek(std::nullopt, {calendarPlan("c", "2025-02-03", "approved", "x")}, now),
            QStringLiteral("2025-03-03"));
    }

    void slotsOfAChannel()
    {
        // Slots are sorted by time, not as text, which would put "11:00" before "9:00". "9:00" and
        // "09:00" are the same time; both are kept, in the order they came.
        QCOMPARE(PlanCalendar::channelSlots(calendarChannel("c", "UTC", {"11:00", "9:00", "18:30", "09:00"})),
                 (QList<QString>{"9:00", "09:00", "11:00", "18:30"}));
        QCOMPARE(PlanCalendar::channelSlots(calendarChannel("c", "UTC")), QList<QString>{"09:00"});
    }

    void cellOfAnEntry_data()
    {
        QTest::addColumn<QString>("at");
        QTest::addColumn<QList<QString>>("slots");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<int>("day"); // -1: no cell
        QTest::addColumn<QString>("slot");
        // Wednesday at 10:00 lies 60 minutes from 09:00 and from 11:00. The earlier slot wins
        // although it is listed second.
        QTest::newRow("an hour from both slots takes the earlier")
            << "2025-01-08T10:00:00Z" << QList<QString>{"11:00", "09:00"} << "UTC" << 2 << "09:00";
        // 20 minutes to 18:00 against 340 to 12:00.
        QTest::newRow("nearest slot")
            << "2025-01-06T17:40:00Z" << QList<QString>{"09:00", "12:00", "18:00"} << "UTC" << 0 << "18:00";
        QTest::newRow("no slots lands on 09:00")
            << "2025-01-12T21:15:00Z" << QList<QString>{} << "UTC" << 6 << "09:00";
        // Names of the Etc kind have their sign reversed: Etc/GMT-2 is two hours ahead of UTC.
        // 23:30 on Wednesday becomes 01:30 on Thursday, day 3, and 01:00 is the nearest slot. Read
        // in UTC it would be day 2 at 20:00.
        QTest::newRow("in the channel's zone")
            << "2025-01-08T23:30:00Z" << QList<QString>{"01:00", "20:00"} << "Etc/GMT-2" << 3 << "01:00";
        // Two hours ahead this is 01:30 on Monday 2025-01-13, past the last day of the week.
        QTest::newRow("Sunday night UTC is next week two hours ahead")
            << "2025-01-12T23:30:00Z" << QList<QString>{"09:00"} << "Etc/GMT-2" << -1 << "";
        QTest::newRow("before the week")
            << "2025-01-05T12:00:00Z" << QList<QString>{"09:00"} << "UTC" << -1 << "";
        QTest::newRow("unreadable time") << "soon" << QList<QString>{"09:00"} << "UTC" << -1 << "";
        QTest::newRow("unknown zone reads in this computer's zone")
            << "2025-01-06T08:30:00Z" << QList<QString>{"09:00", "10:00"} << "Mars/Olympus" << 0 << "09:00";
        // Read as hours and minutes, 153722867280912930 * 60 + 7 is 9223372036854775807, the
        // greatest qint64, and the negative slot comes to the least. Taking the least away from
        // 09:10's 550 minutes does not fit a qint64, so distances to such slots need care to keep
        // 09:00 the nearest.
        QTest::newRow("slots far beyond a day do not overflow")
            << "2025-01-06T09:10:00Z"
            << QList<QString>{"-153722867280912930:-8", "153722867280912930:7", "09:00"} << "UTC" << 0
            << "09:00";
    }
    void cellOfAnEntry()
    {
        QFETCH(QString, at);
        QFETCH(QList<QString>, slots);
        QFETCH(QString, zone);
        QFETCH(int, day);
        QFETCH(QString, slot);
        // The entry's channel is second in the list, so taking the first channel instead of
        // looking up the id would give 07:00.
        const QList<Channel> channels{calendarChannel("other", "UTC", {"07:00"}),
                                      calendarChannel("c", zone, slots)};
        const CalendarEntry entry{"item/k/c", "k", "c", at, {}, {}, true};
        const auto cell = PlanCalendar::cell(entry, kWeek, channels);
        if (day < 0) {
            QVERIFY(!cell);
            return;
        }
        QVERIFY(cell);
        QCOMPARE(*cell, (CalendarCell{day, slot}));
    }

    // A channel that is not in the list gives no cell. The move to the main channel happens
    // earlier, in entries(), for publications.
    void cellOfAnUnknownChannel()
    {
        const CalendarEntry entry{"item/k/gone", "k", "gone", "2025-01-06T09:00:00Z", {}, {}, true};
        QVERIFY(!PlanCalendar::cell(entry, kWeek, {calendarChannel("c", "UTC")}));
    }

    // Items of the plan come first, in plan order, followed by the client's remaining publications
    // of the week.
    void entriesOfAProposedPlan()
    {
        const Channel main = calendarChannel("main", "UTC", {"09:00"});
        const QList<Channel> channels{main, calendarChannel("side", "Etc/GMT-2", {"09:00"}, "clips")};
        const PostingPlan proposed =
            calendarPlan("p", kWeek, "proposed", "x",
                         {item("k1", "main", "2025-01-06T09:00:00Z"),
                          item("k2", "side", "2025-01-07T09:00:00Z", "linked", QStringLiteral("pub-linked")),
                          item("k3", "main", "2025-02-20T09:00:00Z", "outside the week is still listed")});
        // Stands both in the plan and among the client's publications, and has to be listed once,
        // under the item.
        const Publication linked = publication("pub-linked", "k2", "scheduled", "2025-01-07T10:30:00Z");
        // Three of these do not show: the canceled one, the one on the Monday after the week and
        // the one whose time can't be read. A failed one stays. pub-own was scheduled before the
        // week but published in it, and the publication time decides.
        const QList<Publication> client{linked,
                                        publication("pub-own", "k4", "published", "2025-01-01T09:00:00Z",
                                                    QStringLiteral("2025-01-09T23:30:00Z"),
                                                    QStringLiteral("side")),
                                        publication("pub-canceled", "k5", "canceled", "2025-01-08T09:00:00Z"),
                                        publication("pub-main", "k6", "scheduled", "2025-01-10T09:00:00Z"),
                                        publication("pub-unknown-channel", "k7", "failed",
                                                    "2025-01-11T09:00:00Z", {}, QStringLiteral("nope")),
                                        publication("pub-late", "k8", "scheduled", "2025-01-13T09:00:00Z"),
                                        publication("pub-unreadable", "k9", "scheduled", "tomorrow")};
        const auto entries = PlanCalendar::entries(proposed, kWeek, client, kClient, channels, main);
        QCOMPARE(ids(entries), (QStringList{"item/k1/main", "item/k2/side", "item/k3/main", "pub/pub-own",
                                            "pub/pub-main", "pub/pub-unknown-channel"}));

        // The last field tells that the entry is an item of a proposed plan; with an approved plan
        // the same item has false.
        QCOMPARE(entries[0], (CalendarEntry{"item/k1/main", "k1", "main", "2025-01-06T09:00:00Z",
                                            QStringLiteral("fits"), std::nullopt, true}));
        // The linked publication's time wins over the item's.
        QCOMPARE(entries[1], (CalendarEntry{"item/k2/side", "k2", "side", "2025-01-07T10:30:00Z",
                                            QStringLiteral("linked"), linked, true}));
        // Published uses its publication time, in its channel's zone: 23:30 UTC is the next day there.
        QCOMPARE(entries[3].at, QStringLiteral("2025-01-09T23:30:00Z"));
        QCOMPARE(entries[3].channelId, QStringLiteral("side"));
        QVERIFY(!entries[3].planned);
        QVERIFY(!entries[3].reason);
        // Thursday 23:30 UTC is Friday 01:30 at UTC+2, hence day 4; the only slot there is 09:00.
        QCOMPARE(PlanCalendar::cell(entries[3], kWeek, channels), (CalendarCell{4, "09:00"}));
        // Without a channel, or with one that does not exist, a publication goes to the main channel.
        QCOMPARE(entries[4].channelId, QStringLiteral("main"));
        QCOMPARE(entries[5].channelId, QStringLiteral("main"));
    }

    // A year of posts is sorted by the date each time is written with; the week still gets every post that
    // falls in it in its channel's zone, written in any offset: up to two days from the week's own dates.
    void entriesAtTheWeeksEdgesInFarZones()
    {
        const Channel east = calendarChannel("east", "Pacific/Kiritimati"); // UTC+14
        const Channel west = calendarChannel("west", "Pacific/Pago_Pago");  // UTC-11
        // The two that show are written with dates two days outside the week, so choosing by the
        // written date alone would lose them.
        const QList<Publication> client{
            // Saturday before, 13:00 UTC: Monday 03:00 in the east.
            publication("early", "k1", "scheduled", "2025-01-04T23:00:00-14:00", {}, QStringLiteral("east")),
            // Tuesday after, 00:30 at +14: Sunday 23:30 in the west.
            publication("late", "k2", "scheduled", "2025-01-14T00:30:00+14:00", {}, QStringLiteral("west")),
            publication("before", "k3", "scheduled", "2025-01-04T09:00:00Z", {}, QStringLiteral("east")),
            publication("after", "k4", "scheduled", "2025-01-13T12:00:00Z", {}, QStringLiteral("west")),
            publication("far", "k5", "scheduled", "2025-06-01T09:00:00Z", {}, QStringLiteral("east"))};
        const auto entries = PlanCalendar::entries(std::nullopt, kWeek, client, kClient, {east, west}, east);
        // "before" is Saturday 23:00 at UTC+14 and "after" is Monday 01:00 at UTC-11: both are
        // near the week, but outside it in their channel's zone.
        QCOMPARE(ids(entries), (QStringList{"pub/early", "pub/late"}));
        // Neither channel has slots, so 03:00 on Monday and 23:30 on Sunday both land on 09:00.
        QCOMPARE(PlanCalendar::cell(entries[0], kWeek, {east, west}), (CalendarCell{0, "09:00"}));
        QCOMPARE(PlanCalendar::cell(entries[1], kWeek, {east, west}), (CalendarCell{6, "09:00"}));
    }

    void entriesOfOtherPlans()
    {
        const Channel main = calendarChannel("main", "UTC");
        // Another client's post of the same week is not this client's.
        Publication elsewhere = publication("pub-x", "k9", "scheduled", "2025-01-08T09:00:00Z");
        elsewhere.workspaceId = QStringLiteral("w2");
        const QList<Publication> client{publication("pub", "k1", "scheduled", "2025-01-07T09:00:00Z"),
                                        elsewhere};
        const QList<PlanItem> items{item("k0", "main", "2025-01-06T09:00:00Z")};

        // An approved plan's items are listed but no longer marked as planned.
        const auto approved = PlanCalendar::entries(calendarPlan("a", kWeek, "approved", "x", items), kWeek,
                                                    client, kClient, {main}, main);
        QCOMPARE(ids(approved), (QStringList{"item/k0/main", "pub/pub"}));
        QVERIFY(!approved[0].planned);

        // A rejected plan contributes no items, while the client's publications still show.
        const auto rejected = PlanCalendar::entries(calendarPlan("r", kWeek, "rejected", "x", items), kWeek,
                                                    client, kClient, {main}, main);
        QCOMPARE(ids(rejected), QStringList{"pub/pub"});
        QVERIFY(!rejected[0].planned);

        // Without any channel a publication has nowhere to show.
        QVERIFY(PlanCalendar::entries(std::nullopt, kWeek, client, kClient, {}, std::nullopt).isEmpty());
        // No client chosen: the plan's items only.
        QCOMPARE(ids(PlanCalendar::entries(calendarPlan("a", kWeek, "approved", "x", items), kWeek, client,
                                           std::nullopt, {main}, main)),
                 QStringList{"item/k0/main"});
    }

    void linkedPublicationOfAnotherClientStillLinks()
    {
        // The item's publication is looked up over all clients.
        const Channel main = calendarChannel("main", "UTC");
        Publication elsewhere = publication("pub-x", "k1", "scheduled", "2025-01-08T12:00:00Z");
        elsewhere.workspaceId = QStringLiteral("w2");
        const auto entries = PlanCalendar::entries(
            calendarPlan("p", kWeek, "proposed", "x",
                         {item("k1", "main", "2025-01-06T09:00:00Z", "r", QStringLiteral("pub-x"))}),
            kWeek, {elsewhere}, kClient, {main}, main);
        // The publication shows through its item only. As an entry of its own it would be dropped,
        // because it belongs to w2 and the calendar is for w1.
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].at, QStringLiteral("2025-01-08T12:00:00Z"));
        QCOMPARE(entries[0].publication, std::optional<Publication>(elsewhere));
    }

    void unplannedClips()
    {
        // The clips that must stay out all score 0.99, so one let in by mistake would lead the
        // list.
        const QList<Clip> clips{clip("low", "approved", "ready", true, 0.2, "2025-01-01"),
                                clip("none-new", "approved", "ready", true, std::nullopt, "2025-01-05"),
                                clip("none-old", "approved", "ready", true, std::nullopt, "2025-01-02"),
                                clip("high", "approved", "ready", true, 0.9, "2025-01-01"),
                                clip("unreviewed", "unreviewed", "ready", true, 0.99, "2025-01-01"),
                                clip("rendering", "approved", "rendering", true, 0.99, "2025-01-01"),
                                clip("no-file", "approved", "ready", false, 0.99, "2025-01-01"),
                                clip("planned", "approved", "ready", true, 0.99, "2025-01-01"),
                                clip("scheduled-elsewhere", "approved", "ready", true, 0.99, "2025-01-01"),
                                clip("uploading", "approved", "ready", true, 0.99, "2025-01-01"),
                                clip("published", "approved", "ready", true, 0.99, "2025-01-01"),
                                clip("failed-post", "approved", "ready", true, 0.5, "2025-01-01"),
                                clip("canceled-post", "approved", "ready", true, 0.5, "2025-01-03")};
        // A post by another client takes the clip as well.
        Publication other = publication("p1", "scheduled-elsewhere", "scheduled", "x");
        other.workspaceId = QStringLiteral("another client");
        // Scheduled, uploading and published posts hold their clip; failed and canceled ones give
        // it back.
        const QList<Publication> publications{other, publication("p2", "uploading", "uploading", "x"),
                                              publication("p3", "published", "published", "x"),
                                              publication("p4", "failed-post", "failed", "x"),
                                              publication("p5", "canceled-post", "canceled", "x")};
        // A rejected plan still holds its clips.
        const PostingPlan weekPlan = calendarPlan("r", kWeek, "rejected", "x", {item("planned", "c", "t")});
        // By score, greatest first: 0.9, then two at 0.5 where the newer canceled-post (January 3)
        // precedes failed-post (January 1), then 0.2. Clips without a score come last, again
        // newest first.
        QCOMPARE(ids(PlanCalendar::unplannedClips(weekPlan, clips, publications)),
                 (QStringList{"high", "canceled-post", "failed-post", "low", "none-new", "none-old"}));
    }

    void placingAClip()
    {
        const Channel berlin = calendarChannel("b", "Europe/Berlin", {"09:00"});
        const PostingPlan proposed =
            calendarPlan("p", kWeek, "proposed", "x",
                         {item("k1", "old", "2025-01-06T09:00:00Z", "kept reason", QStringLiteral("pub1")),
                          item("k2", "old", "2025-01-07T09:00:00Z")});

        // Day 2 is Wednesday, 2025-01-08, and 18:30 in Berlin is 17:30 UTC in winter. The slot
        // need not be one of the channel's, whose only slot is 09:00. A clip not yet in the plan
        // is appended.
        const auto added = PlanCalendar::itemsWithClipPlaced(proposed, kWeek, "k3", berlin, 2, "18:30");
        QVERIFY(added);
        QCOMPARE(added->size(), 3);
        QCOMPARE(added->last(), item("k3", "b", "2025-01-08T17:30:00Z", "Added by hand"));

        // A clip already in the plan is moved in place, so no second item arises. Channel and time
        // change (09:00 in Berlin is 08:00 UTC); reason and publication id stay.
        const auto moved = PlanCalendar::itemsWithClipPlaced(proposed, kWeek, "k1", berlin, 6, "09:00");
        QVERIFY(moved);
        QCOMPARE(*moved, (QList<PlanItem>{
                             item("k1", "b", "2025-01-12T08:00:00Z", "kept reason", QStringLiteral("pub1")),
                             item("k2", "old", "2025-01-07T09:00:00Z")}));

        // Days outside 0 to 6, a slot that is no time and a week that is no date give nullopt
        // instead of a changed list.
        QVERIFY(!PlanCalendar::itemsWithClipPlaced(proposed, kWeek, "k3", berlin, 7, "09:00"));
        QVERIFY(!PlanCalendar::itemsWithClipPlaced(proposed, kWeek, "k3", berlin, -1, "09:00"));
        QVERIFY(!PlanCalendar::itemsWithClipPlaced(proposed, kWeek, "k3", berlin, 0, "noon"));
        QVERIFY(!PlanCalendar::itemsWithClipPlaced(proposed, "junk", "k3", berlin, 0, "09:00"));
    }

    void scheduledMessage()
    {
        // Only 1 takes the singular; the empty plan reads "0 posts".
        QList<PlanItem> items;
        QCOMPARE(PlanCalendar::scheduledMessage(calendarPlan("p", kWeek, "proposed", "x", items)),
                 QStringLiteral("0 posts scheduled"));
        items.append(item("a", "c", "t"));
        QCOMPARE(PlanCalendar::scheduledMessage(calendarPlan("p", kWeek, "proposed", "x", items)),
                 QStringLiteral("1 post scheduled"));
        items.append(item("b", "c", "t"));
        items.append(item("d", "c", "t"));
        QCOMPARE(PlanCalendar::scheduledMessage(calendarPlan("p", kWeek, "proposed", "x", items)),
                 QStringLiteral("3 posts scheduled"));
    }

    void latestOutcome()
    {
        Publication p = publication("p", "k", "published", "x");
        QVERIFY(!PlanCalendar::latestOutcome(std::nullopt));
        // Outcomes left unset and an empty list, tested next, both mean no result.
        QVERIFY(!PlanCalendar::latestOutcome(p));
        p.outcomes = QList<Outcome>{};
        QVERIFY(!PlanCalendar::latestOutcome(p));
        // The first outcome in the list with views, engaged views or an average percentage is
        // taken. The first here has only logRel and is passed over; the third has views but comes
        // too late.
        p.outcomes = QList<Outcome>{outcome({}, 0.5), outcome({}, {}, {}, 42.0), outcome(100, 0.1)};
        QCOMPARE(PlanCalendar::latestOutcome(p), std::optional<Outcome>(outcome({}, {}, {}, 42.0)));
        p.outcomes = QList<Outcome>{outcome({}, 0.5), outcome({}, 0.1, 7)};
        QCOMPARE(PlanCalendar::latestOutcome(p), std::optional<Outcome>(outcome({}, 0.1, 7)));
        p.outcomes = QList<Outcome>{outcome({}, 0.5)};
        QVERIFY(!PlanCalendar::latestOutcome(p));
    }

    void recentLift()
    {
        // Fixed so that a window of 30 days starts at exactly 2025-01-01T12:00:00Z.
        const QDateTime now = QDateTime::fromString("2025-01-31T12:00:00Z", Qt::ISODate);
        const Channel main = calendarChannel("main", "UTC");
        const Channel side = calendarChannel("side", "UTC", {}, "clips");
        // Each post is scheduled at 2025-01-01T00:00:00Z, twelve hours before the 30-day window
        // starts, so a count by the scheduled time rather than the publication time would find
        // none of them.
        auto published = [](const QString &id, const QString &at, std::optional<double> logRel,
                            std::optional<QString> channelId = {}, const QString &status = "published") {
            Publication p = publication(id, "k", status, "2025-01-01T00:00:00Z", at, std::move(channelId));
            p.outcomes = QList<Outcome>{outcome(10, logRel)};
            return p;
        };

        QVERIFY(!PlanCalendar::recentLift({}, kClient, main, main, 30, now));

        const auto one = PlanCalendar::recentLift({published("a", "2025-01-20T00:00:00Z", 0.0)}, kClient,
                                                  main, main, 30, now);
        QVERIFY(one);
        // The lift is the exponential of the mean logRel, and exp(0) is exactly 1.
        QCOMPARE(one->lift, 1.0);
        QCOMPARE(one->clips, 1);

        // Counted for main are a, which has no channel, b and edge. Each other entry breaks one
        // rule: channel, window, status, readable time, a logRel, or client.
        const QList<Publication> posts{
            published("a", "2025-01-20T00:00:00Z", 0.1),
            published("b", "2025-01-21T00:00:00.500Z", -0.1, QStringLiteral("main")),
            published("c", "2025-01-22T00:00:00Z", 2.0, QStringLiteral("side")),
            published("old", "2024-12-01T00:00:00Z", 3.0),
            published("edge", "2025-01-01T12:00:00Z", 0.0),
            published("scheduled", "2025-01-22T00:00:00Z", 3.0, {}, "scheduled"),
            published("unreadable", "last week", 3.0),
            published("no-result", "2025-01-22T00:00:00Z", std::nullopt),
            // Another client's post counts for that client only.
            [&] {
                Publication p = published("elsewhere", "2025-01-22T00:00:00Z", 3.0);
                p.workspaceId = QStringLiteral("w2");
                return p;
            }(),
        };
        const auto lift = PlanCalendar::recentLift(posts, kClient, main, main, 30, now);
        QVERIFY(lift);
        // The mean of 0.1, -0.1 and 0 is 0, so the lift is 1, up to rounding.
        QVERIFY(qFuzzyCompare(lift->lift, 1.0));
        QCOMPARE(lift->clips, 3); // a, b and the one exactly at the window's start

        const auto sideLift = PlanCalendar::recentLift(posts, kClient, main, side, 30, now);
        QVERIFY(sideLift);
        // Only c is on the side channel, so the lift is exp(2.0), about 7.39.
        QVERIFY(qFuzzyCompare(sideLift->lift, std::exp(2.0)));
        QCOMPARE(sideLift->clips, 1);

        // Without a main channel a publication without a channel counts nowhere.
        QVERIFY(!PlanCalendar::recentLift({published("a", "2025-01-20T00:00:00Z", 0.1)}, kClient,
                                          std::nullopt, main, 30, now));

        // A window beyond any clock holds everything, and never overflows.
        const auto all =
            PlanCalendar::recentLift(posts, kClient, main, main, std::numeric_limits<qint64>::max(), now);
        QVERIFY(all);
        // "old" joins a, b and edge. Entries left out for other reasons than age stay out.
        QCOMPARE(all->clips, 4);
        // A negative window holds nothing, and even the least qint64 must not wrap round into a
        // huge one.
        QVERIFY(
            !PlanCalendar::recentLift(posts, kClient, main, main, std::numeric_limits<qint64>::min(), now));
        // No client chosen: none.
        QVERIFY(!PlanCalendar::recentLift(posts, std::nullopt, main, main, 30, now));
    }
};

TAVO_TEST_GUILESS_MAIN(PlanCalendarTest)
#include "test_plan_calendar.moc"
