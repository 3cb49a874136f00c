// When the stand-in's drafted week puts its posts: at the day's slot in turn, as many a day as the channel's
// cadence leaves room for beside the posts it has, never in a slot one of those holds, and never at a time
// that has already passed in the channel's zone.
#include "../support/TestMain.h"
#include "engine/PlanDraft.h"

#include <QTest>

using namespace tavo::standin;

namespace {

QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

QStringList utcTexts(const QList<QDateTime> &times)
{
    QStringList texts;
    for (const QDateTime &at : times)
        texts.append(at.toUTC().toString(Qt::ISODate));
    return texts;
}

} // namespace

class TestStandinPlanDraft : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void postsGoOutOnlyAfterNow_data()
    {
        QTest::addColumn<QStringList>("slots");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<int>("count");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QStringList>("expected");

        // The week of Monday 2030-01-07; Berlin is UTC+1 and New York UTC-5 in January.
        QTest::newRow("a week ahead: every day from Monday, the slots in turn")
            << QStringList{"09:00", "18:00"} << "Europe/Berlin" << 4 << utc("2029-12-20T12:00:00Z")
            << QStringList{"2030-01-07T08:00:00Z", "2030-01-08T17:00:00Z", "2030-01-09T08:00:00Z",
                           "2030-01-10T17:00:00Z"};
        QTest::newRow("one a day, seven at most")
            << QStringList{} << "UTC" << 12 << utc("2029-12-20T12:00:00Z")
            << QStringList{"2030-01-07T09:00:00Z", "2030-01-08T09:00:00Z", "2030-01-09T09:00:00Z",
                           "2030-01-10T09:00:00Z", "2030-01-11T09:00:00Z", "2030-01-12T09:00:00Z",
                           "2030-01-13T09:00:00Z"};
        // Wednesday 10:00 in Berlin: Monday and Tuesday are gone; Wednesday's own slot (09:00) has passed,
        // so it takes its later one; Thursday keeps its turn.
        QTest::newRow("today's passed slot gives way to a later one, past days are skipped")
            << QStringList{"09:00", "18:00"} << "Europe/Berlin" << 3 << utc("2030-01-09T09:00:00Z")
            << QStringList{"2030-01-09T17:00:00Z", "2030-01-10T17:00:00Z", "2030-01-11T08:00:00Z"};
        // 13:30 UTC is 08:30 in New York: its 09:00 is still ahead there, though 09:00 UTC is long gone.
        QTest::newRow("the channel's zone decides what has passed")
            << QStringList{"09:00"} << "America/New_York" << 2 << utc("2030-01-09T13:30:00Z")
            << QStringList{"2030-01-09T14:00:00Z", "2030-01-10T14:00:00Z"};
        // Wednesday 18:00: its slots are gone, the one at this very moment too; Thursday and Friday keep
        // their turns.
        QTest::newRow("a day with every slot gone is skipped")
            << QStringList{"18:00", "09:00"} << "UTC" << 2 << utc("2030-01-09T18:00:00Z")
            << QStringList{"2030-01-10T09:00:00Z", "2030-01-11T18:00:00Z"};
        QTest::newRow("a week gone by gets no time")
            << QStringList{"09:00"} << "UTC" << 3 << utc("2030-01-14T08:00:00Z") << QStringList{};
    }

    void postsGoOutOnlyAfterNow()
    {
        QFETCH(QStringList, slots);
        QFETCH(QString, zone);
        QFETCH(int, count);
        QFETCH(QDateTime, now);
        QFETCH(QStringList, expected);
        const QTimeZone channelZone(zone.toUtf8());
        QVERIFY(channelZone.isValid());
        const QList<QDateTime> times = draftTimes(QDate(2030, 1, 7), slots, channelZone, 1, {}, count, now);
        QCOMPARE(utcTexts(times), expected);
        for (const QDateTime &at : times)
            QVERIFY(at > now);
    }

    // The channel's posts there are count against its cadence: a day that has its posts takes none more, and
    // a post holds the slot nearest its time.
    void theCadenceCountsThePostsThereAre_data()
    {
        QTest::addColumn<QStringList>("slots");
        QTest::addColumn<int>("perDay");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<int>("count");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QStringList>("expected");

        // Monday 2030-01-07 at 08:00, Tuesday 09:00 scheduled: once a day, Tuesday is full and every clip
        // goes on a free day from Monday on.
        QTest::newRow("once a day: the day with its post takes no second")
            << QStringList{"09:00", "17:00"} << 1 << QStringList{"2030-01-08T09:00:00Z"} << 3
            << utc("2030-01-07T08:00:00Z")
            << QStringList{"2030-01-07T09:00:00Z", "2030-01-09T09:00:00Z", "2030-01-10T17:00:00Z"};
        // Tuesday 10:00 (the week): Monday is gone and Tuesday has its post.
        QTest::newRow("once a day, from Tuesday on")
            << QStringList{"09:00", "17:00"} << 1 << QStringList{"2030-01-08T09:00:00Z"} << 2
            << utc("2030-01-08T10:00:00Z") << QStringList{"2030-01-09T09:00:00Z", "2030-01-10T17:00:00Z"};
        // Twice a day: Tuesday takes one more, in the slot its post leaves free (its own slot, 17:00).
        QTest::newRow("twice a day: the free slot beside the post")
            << QStringList{"09:00", "17:00"} << 2 << QStringList{"2030-01-08T09:10:00Z"} << 3
            << utc("2030-01-08T08:00:00Z")
            << QStringList{"2030-01-08T17:00:00Z", "2030-01-09T09:00:00Z", "2030-01-09T17:00:00Z"};
        QTest::newRow("posts of other weeks take no room")
            << QStringList{"09:00"} << 1 << QStringList{"2030-01-06T09:00:00Z", "2030-01-14T09:00:00Z"} << 1
            << utc("2029-12-20T12:00:00Z") << QStringList{"2030-01-07T09:00:00Z"};
        QTest::newRow("a full week gets no time")
            << QStringList{"09:00"} << 1
            << QStringList{"2030-01-07T09:00:00Z", "2030-01-08T09:00:00Z", "2030-01-09T09:00:00Z",
                           "2030-01-10T09:00:00Z", "2030-01-11T09:00:00Z", "2030-01-12T09:00:00Z",
                           "2030-01-13T09:00:00Z"}
            << 2 << utc("2029-12-20T12:00:00Z") << QStringList{};
    }

    void theCadenceCountsThePostsThereAre()
    {
        QFETCH(QStringList, slots);
        QFETCH(int, perDay);
        QFETCH(QStringList, taken);
        QFETCH(int, count);
        QFETCH(QDateTime, now);
        QFETCH(QStringList, expected);
        QList<QDateTime> posts;
        for (const QString &text : taken)
            posts.append(QDateTime::fromString(text, Qt::ISODate));
        const QList<QDateTime> times =
            draftTimes(QDate(2030, 1, 7), slots, QTimeZone::utc(), perDay, posts, count, now);
        QCOMPARE(utcTexts(times), expected);
    }
};

TAVO_TEST_MAIN(TestStandinPlanDraft)
#include "test_standin_plan_draft.moc"
