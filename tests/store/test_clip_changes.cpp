// The list of clip changes in flight on its own: how often a decision that gets no answer is sent, which
// decision of a clip counts, when a taken change stops being laid over snapshots, and which decision the user
// defaults keep across runs.
#include "../support/TestMain.h"
#include "ClipChangesInFlight.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace tavo;

namespace {

using Settled = ClipChangesInFlight::Outcome;

const QString kKept = QStringLiteral("decisionsToSend");

Snapshot twoClips()
{
    Snapshot s;
    s.rev = 1;
    for (const QString &id : {QStringLiteral("c1"), QStringLiteral("c2")}) {
        Clip c;
        c.id = id;
        c.review = QStringLiteral("unreviewed");
        s.clips.append(c);
    }
    return s;
}

// The review each clip shows with the changes laid over the snapshot.
QStringList reviewsShown(const ClipChangesInFlight &changes)
{
    const Snapshot engines = twoClips();
    const std::optional<Snapshot> laid = changes.laidOver(engines);
    QStringList reviews;
    for (const Clip &c : laid ? laid->clips : engines.clips)
        reviews << c.review;
    return reviews;
}

quint64 decide(ClipChangesInFlight &changes, const QString &clipId, const QString &review, bool waits = false)
{
    return changes.add(
        clipId, [review](Clip &c) { c.review = review; }, {}, {}, false, ClipChangesInFlight::reviewKind(),
        review, waits);
}

std::optional<EngineFailure> ending(const QString &how)
{
    if (how == u"taken")
        return std::nullopt;
    if (how == u"no answer")
        return EngineFailure::of(EngineFailure::Kind::Transport, QStringLiteral("dropped"));
    if (how == u"cancelled")
        return EngineFailure::of(EngineFailure::Kind::Cancelled, QStringLiteral("cancelled"));
    return EngineFailure::of(EngineFailure::Kind::Engine, QStringLiteral("refused"));
}

QVariantMap kept()
{
    return QSettings().value(kKept).toMap();
}

} // namespace

class ClipChangesTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toUtf8());
        QCoreApplication::setOrganizationName("tavo");
        QCoreApplication::setApplicationName("tavo");
    }

    void init() { QSettings().clear(); }

    // Each sending of one change ends as the row says, and the list tells what becomes of it: only a decision
    // that got no answer is sent again, and only a few times.
    void endingsOfEachSending_data()
    {
        QTest::addColumn<bool>("decision");
        QTest::addColumn<QStringList>("endings");
        QTest::addColumn<QList<Settled>>("outcomes");
        QTest::addColumn<QString>("shownAfter");
        const QStringList threeDropped{"no answer", "no answer", "no answer"};
        QTest::newRow("taken") << true << QStringList{"taken"} << QList<Settled>{Settled::Taken}
                               << "approved";
        QTest::newRow("refused") << true << QStringList{"refused"} << QList<Settled>{Settled::Dropped}
                                 << "unreviewed";
        QTest::newRow("cancelled is no lost answer")
            << true << QStringList{"cancelled"} << QList<Settled>{Settled::Dropped} << "unreviewed";
        QTest::newRow("no answer, then taken")
            << true << QStringList{"no answer", "no answer", "taken"}
            << QList<Settled>{Settled::Resend, Settled::Resend, Settled::Taken} << "approved";
        QTest::newRow("given up after the third sending")
            << true << threeDropped << QList<Settled>{Settled::Resend, Settled::Resend, Settled::Dropped}
            << "unreviewed";
        QTest::newRow("a change that is no decision is not sent twice")
            << false << QStringList{"no answer"} << QList<Settled>{Settled::Dropped} << "unreviewed";
    }

    void endingsOfEachSending()
    {
        QFETCH(bool, decision);
        QFETCH(QStringList, endings);
        QFETCH(QList<Settled>, outcomes);
        QFETCH(QString, shownAfter);
        ClipChangesInFlight changes;
        const quint64 id =
            decision ? decide(changes, "c1", "approved")
                     : changes.add(
                           "c1", [](Clip &c) { c.review = "approved"; }, {}, {}, false, {}, {}, false);
        QList<Settled> got;
        for (const QString &how : std::as_const(endings)) {
            QVERIFY(changes.send(id));
            got << changes.answered(id, ending(how), 7);
            QCOMPARE(changes.toResend(),
                     got.last() == Settled::Resend ? QList<quint64>{id} : QList<quint64>());
            QCOMPARE(changes.anyAwaitingResend(), got.last() == Settled::Resend);
        }
        QCOMPARE(got, outcomes);
        QCOMPARE(reviewsShown(changes), (QStringList{shownAfter, "unreviewed"}));
        // Nothing the list let go of is still kept for the next run.
        QCOMPARE(kept().contains("c1"), false);
    }

    // A newer decision for a clip replaces an older one: one waiting to be sent again goes at once, one still
    // in flight is never shown or sent again over it, whether the newer one is in flight or taken; the user
    // defaults keep the newer one until the engine has it. A decision of another clip is its own.
    void theNewestDecisionOfAClipCounts_data()
    {
        QTest::addColumn<QString>("olderFirst"); // how the older one's first sending ended before the newer
        QTest::addColumn<QString>("newer");      // how the newer one's sending ended before the older's end
        QTest::newRow("older waiting to be sent again") << "no answer"
                                                        << "in flight";
        QTest::newRow("older in flight, newer in flight") << "in flight"
                                                          << "in flight";
        QTest::newRow("older in flight, newer taken") << "in flight"
                                                      << "taken";
    }

    void theNewestDecisionOfAClipCounts()
    {
        QFETCH(QString, olderFirst);
        QFETCH(QString, newer);
        ClipChangesInFlight changes;
        const quint64 other = decide(changes, "c2", "approved");
        changes.send(other);
        const quint64 older = decide(changes, "c1", "approved");
        changes.send(older);
        if (olderFirst != u"in flight")
            QCOMPARE(changes.answered(older, ending(olderFirst), 1), Settled::Resend);
        const quint64 newest = decide(changes, "c1", "rejected");
        changes.send(newest);
        QCOMPARE(kept().value("c1").toString(), QStringLiteral("rejected"));
        if (newer != u"in flight")
            QCOMPARE(changes.answered(newest, ending(newer), 2), Settled::Taken);
        QCOMPARE(reviewsShown(changes), (QStringList{"rejected", "approved"}));

        // The older one ends with no answer: it is let go without a word, whatever the newer one's state.
        const Settled olderEnds = changes.answered(older, ending("no answer"), 2);
        QCOMPARE(olderEnds, olderFirst == u"in flight" ? Settled::Superseded : Settled::Gone);
        QVERIFY(changes.toResend().isEmpty());
        QCOMPARE(reviewsShown(changes), (QStringList{"rejected", "approved"}));
        // Its end leaves the newer one's kept decision; the other clip's is its own.
        QCOMPARE(kept().value("c1").toString(), newer == u"taken" ? QString() : QStringLiteral("rejected"));
        QCOMPARE(kept().value("c2").toString(), QStringLiteral("approved"));
    }

    // A taken change stays laid over every snapshot asked for before its answer came, which may not hold it,
    // and goes once one asked for after it is in.
    void aTakenChangeStaysUntilASnapshotAskedAfterIt()
    {
        ClipChangesInFlight changes;
        const quint64 id = decide(changes, "c1", "approved");
        changes.send(id);
        changes.retireTaken(5); // not taken yet: no snapshot lets go of it
        QCOMPARE(changes.answered(id, std::nullopt, 5), Settled::Taken);
        changes.retireTaken(5); // the fifth request was under way when the answer came
        QCOMPARE(reviewsShown(changes), (QStringList{"approved", "unreviewed"}));
        changes.retireTaken(6);
        QVERIFY(!changes.laidOver(twoClips()));
        QCOMPARE(changes.answered(id, std::nullopt, 6), Settled::Gone);
    }

    // The decisions an earlier run kept come back once, without those the user decided again meanwhile.
    void keptDecisionsComeBackOnceUnlessDecidedAgain()
    {
        QSettings().setValue(kKept, QVariantMap{{"c1", "approved"}, {"c2", "rejected"}, {"c3", ""}});
        ClipChangesInFlight changes;
        QVERIFY(changes.hasDecisionsToRestore());
        changes.send(decide(changes, "c2", "approved"));
        QCOMPARE(changes.takeDecisionsToRestore(), (QHash<QString, QString>{{"c1", "approved"}}));
        QVERIFY(!changes.hasDecisionsToRestore());
        QVERIFY(changes.takeDecisionsToRestore().isEmpty());
        ClipChangesInFlight::forgetKept("c1");
        QCOMPARE(kept().value("c1"), QVariant());
        QCOMPARE(kept().value("c2").toString(), QStringLiteral("approved"));
    }
};

TAVO_TEST_GUILESS_MAIN(ClipChangesTest)
#include "test_clip_changes.moc"
