// The list of clip changes in flight on its own: how often a decision that gets no answer is sent, which
// decision of a clip counts and when it may go, when a taken change stops being laid over snapshots, and
// which decision is kept across runs.
#include "../support/TestMain.h"
#include "ClipChangesInFlight.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavo;

namespace {

using Settled = ClipChangesInFlight::Outcome;

const QString kEarlierKept = QStringLiteral("decisionsToSend");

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

KeptDecision keeping(const QString &clipId, const QString &review, const QString &replaces = "unreviewed")
{
    KeptDecision kept;
    kept.clipId = clipId;
    kept.review = review;
    kept.replaces = {replaces};
    kept.videoId = QStringLiteral("v1");
    kept.jobId = QStringLiteral("j1");
    kept.createdAt = QStringLiteral("2026-12-01T10:00:00.000Z");
    return kept;
}

quint64 decide(ClipChangesInFlight &changes, const QString &clipId, const QString &review, bool waits = false)
{
    return changes.add(
        clipId, [review](Clip &c) { c.review = review; }, {}, {}, false, ClipChangesInFlight::reviewKind(),
        keeping(clipId, review), waits);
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

QString keptPath()
{
    return KeptChanges::defaultPath();
}

// The decisions the file holds once written, as the next start reads them: by clip, what each sets.
QHash<QString, QString> keptOnDisk(KeptChanges &keeper)
{
    keeper.flush();
    QHash<QString, QString> reviews;
    const KeptChanges read(keeper.path());
    for (const KeptDecision &d : read.decisions())
        reviews.insert(d.clipId, d.review);
    return reviews;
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

    void init()
    {
        QSettings().clear();
        QFile::remove(keptPath());
    }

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
        KeptChanges keeper;
        ClipChangesInFlight changes(keeper);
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
        QCOMPARE(keptOnDisk(keeper).contains("c1"), false);
    }

    // A newer decision for a clip replaces an older one, and goes only once the older one has its answer (two
    // on their way at once may reach the engine in either order): one waiting to be sent again goes at once,
    // one on its way is never shown or sent again over it, and the newer one follows its answer, whatever it
    // was. The next start keeps the newer one until the engine has it; a decision of another clip is its own.
    void theNewestDecisionOfAClipCounts_data()
    {
        QTest::addColumn<QString>(
            "olderFirst");                      // how the older one's sending ended before the newer was made
        QTest::addColumn<QString>("olderEnds"); // then how it ends, when it was still on its way
        QTest::addColumn<Settled>("olderSettles");
        QTest::newRow("older waiting to be sent again") << "no answer" << QString() << Settled::Gone;
        QTest::newRow("older on its way, then taken") << "in flight"
                                                      << "taken" << Settled::Taken;
        QTest::newRow("older on its way, then refused") << "in flight"
                                                        << "refused" << Settled::Dropped;
        QTest::newRow("older on its way, then no answer") << "in flight"
                                                          << "no answer" << Settled::Superseded;
    }

    void theNewestDecisionOfAClipCounts()
    {
        QFETCH(QString, olderFirst);
        QFETCH(QString, olderEnds);
        QFETCH(Settled, olderSettles);
        const QString review = ClipChangesInFlight::reviewKind();
        KeptChanges keeper;
        ClipChangesInFlight changes(keeper);
        const quint64 other = decide(changes, "c2", "approved");
        changes.send(other);
        const quint64 older = decide(changes, "c1", "approved");
        changes.send(older);
        if (olderFirst != u"in flight")
            QCOMPARE(changes.answered(older, ending(olderFirst), 1), Settled::Resend);
        const quint64 newest = decide(changes, "c1", "rejected");
        QCOMPARE(keptOnDisk(keeper).value("c1"), QStringLiteral("rejected"));
        QCOMPARE(reviewsShown(changes), (QStringList{"rejected", "approved"}));

        const bool waitsItsTurn = olderFirst == u"in flight";
        QCOMPARE(changes.sendsNow(newest), !waitsItsTurn);
        QCOMPARE(changes.nextInTurn("c1", review),
                 waitsItsTurn ? std::nullopt : std::optional<quint64>(newest));
        if (waitsItsTurn) {
            QVERIFY(!changes.waitsToResend(newest));
            QCOMPARE(changes.answered(older, ending(olderEnds), 2), olderSettles);
            QCOMPARE(changes.nextInTurn("c1", review), std::optional<quint64>(newest));
        } else {
            QCOMPARE(changes.answered(older, ending("no answer"), 2), Settled::Gone);
        }
        QCOMPARE(reviewsShown(changes), (QStringList{"rejected", "approved"}));
        QVERIFY(changes.send(newest));
        QCOMPARE(changes.nextInTurn("c1", review), std::nullopt);
        QVERIFY(changes.toResend().isEmpty());
        // The older one's end leaves the newer one's kept decision; the other clip's is its own.
        QCOMPARE(keptOnDisk(keeper), (QHash<QString, QString>{{"c1", "rejected"}, {"c2", "approved"}}));
        QCOMPARE(changes.answered(newest, std::nullopt, 3), Settled::Taken);
        QCOMPARE(keptOnDisk(keeper), (QHash<QString, QString>{{"c2", "approved"}}));
    }

    // A decision waiting its turn is replaced by a newer one: it is never sent, and the newest follows the
    // answer of the one on its way.
    void aDecisionWaitingItsTurnIsReplacedByANewerOne()
    {
        KeptChanges keeper;
        ClipChangesInFlight changes(keeper);
        const quint64 first = decide(changes, "c1", "approved");
        changes.send(first);
        const quint64 second = decide(changes, "c1", "rejected");
        const quint64 third = decide(changes, "c1", "unreviewed");
        QVERIFY(!changes.sendsNow(third));
        QCOMPARE(changes.answered(first, std::nullopt, 1), Settled::Taken);
        QCOMPARE(changes.nextInTurn("c1", ClipChangesInFlight::reviewKind()), std::optional<quint64>(third));
        QCOMPARE(changes.send(second), nullptr);
        QCOMPARE(reviewsShown(changes), (QStringList{"unreviewed", "unreviewed"}));
    }

    // An approval that got no answer, then a rejection the engine took: the states the engine shows after,
    // in turn, and how many decisions each of them has made again. Only a state showing the older decision
    // brings the newest back, once for each sending that may come late, and only while the engine it went to
    // answers: the first state of the next engine still counts, as that engine holds what the ended one
    // stored, but nothing after it.
    void aLateOlderDecisionBringsTheNewestBack_data()
    {
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("nextEngine"); // the states come from the engine started after the first
        QTest::addColumn<QList<qsizetype>>("madeAgain");
        QTest::newRow("the approval comes late")
            << QStringList{"rejected", "approved", "rejected"} << false << QList<qsizetype>{0, 1, 0};
        QTest::newRow("a late sending counts once")
            << QStringList{"approved", "approved"} << false << QList<qsizetype>{1, 0};
        QTest::newRow("someone else decided since")
            << QStringList{"unreviewed", "approved"} << false << QList<qsizetype>{0, 0};
        QTest::newRow("in the next engine's first state")
            << QStringList{"approved"} << true << QList<qsizetype>{1};
        QTest::newRow("not after the next engine's first state")
            << QStringList{"rejected", "approved"} << true << QList<qsizetype>{0, 0};
    }
    void aLateOlderDecisionBringsTheNewestBack()
    {
        QFETCH(QStringList, shown);
        QFETCH(bool, nextEngine);
        QFETCH(QList<qsizetype>, madeAgain);
        const std::shared_ptr<EngineClient> first = EngineClient::create(1, QStringLiteral("first"));
        const std::shared_ptr<EngineClient> next = EngineClient::create(2, QStringLiteral("next"));
        KeptChanges keeper;
        ClipChangesInFlight changes(keeper);
        const quint64 older = decide(changes, "c1", "approved");
        changes.send(older);
        const quint64 newest = decide(changes, "c1", "rejected");
        QCOMPARE(changes.answered(older, ending("no answer"), 1, first), Settled::Superseded);
        QVERIFY(changes.send(newest));
        QCOMPARE(changes.answered(newest, ending("taken"), 1, first), Settled::Taken);
        quint64 asked = 2;
        QList<qsizetype> got;
        for (const QString &review : std::as_const(shown)) {
            changes.retireTaken(asked);
            Snapshot engines = twoClips();
            engines.clips[0].review = review;
            QList<ClipChangesInFlight::Change> again =
                changes.overruledLate(engines, nextEngine ? next : first);
            got << again.size();
            // Made again as the store does, and taken.
            for (ClipChangesInFlight::Change &change : again) {
                QCOMPARE(change.clipId, QStringLiteral("c1"));
                const quint64 id =
                    changes.add(change.clipId, change.change, change.work, change.failed,
                                change.withdrawsPosts, change.decisionKind, change.keep, false);
                QCOMPARE(reviewsShown(changes), (QStringList{"rejected", "unreviewed"}));
                QVERIFY(changes.send(id));
                QCOMPARE(changes.answered(id, ending("taken"), asked, nextEngine ? next : first),
                         Settled::Taken);
            }
            ++asked;
        }
        QCOMPARE(got, madeAgain);
    }

    // A taken change stays laid over every snapshot asked for before its answer came, which may not hold it,
    // and goes once one asked for after it is in.
    void aTakenChangeStaysUntilASnapshotAskedAfterIt()
    {
        KeptChanges keeper;
        ClipChangesInFlight changes(keeper);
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

    // The decisions an earlier run kept come back once, each with the clip it was made for, without those the
    // user decided again meanwhile, whose kept decision then replaces the engine's review or the earlier
    // decision. One kept by an earlier version with the clip's id alone is let go: it cannot tell its clip.
    void keptDecisionsComeBackOnceUnlessDecidedAgain()
    {
        QSettings().setValue(kEarlierKept, QVariantMap{{"c9", "approved"}});
        {
            KeptChanges earlier;
            earlier.keep(keeping("c1", "approved"));
            earlier.keep(keeping("c2", "rejected"));
        }
        KeptChanges keeper;
        ClipChangesInFlight changes(keeper);
        QVERIFY(!QSettings().contains(kEarlierKept));
        QVERIFY(changes.hasDecisionsToRestore());
        changes.send(decide(changes, "c2", "approved"));
        QCOMPARE(keeper.decisions().value("c2").replaces, (QList<QString>{"unreviewed", "rejected"}));
        QCOMPARE(changes.takeDecisionsToRestore(),
                 (QHash<QString, KeptDecision>{{"c1", keeping("c1", "approved")}}));
        QVERIFY(!changes.hasDecisionsToRestore());
        QVERIFY(changes.takeDecisionsToRestore().isEmpty());
        changes.forgetKept("c1");
        QCOMPARE(keptOnDisk(keeper), (QHash<QString, QString>{{"c2", "approved"}}));
    }

    // A kept file another version wrote, or one cut short: what can be read of it comes back, the rest is let
    // go, and nothing fails.
    void aKeptFileReadsWhatItCan_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("clips");
        QTest::newRow("cut short") << QByteArray("{\"decisions\":[{\"clip_id\":\"c1\",\"rev")
                                   << QStringList();
        QTest::newRow("not an object") << QByteArray("[1,2]") << QStringList();
        QTest::newRow("one entry of another form")
            << QByteArray("{\"decisions\":[{\"clip_id\":\"c1\"},{\"clip_id\":\"c2\",\"review\":\"approved\","
                          "\"replaces\":[\"unreviewed\"],\"video_id\":\"v1\",\"job_id\":\"j1\","
                          "\"created_at\":\"t\"}],\"clients\":[7]}")
            << QStringList{"c2"};
    }
    void aKeptFileReadsWhatItCan()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, clips);
        QVERIFY(QDir().mkpath(QFileInfo(keptPath()).absolutePath()));
        QFile written(keptPath());
        QVERIFY(written.open(QIODevice::WriteOnly));
        written.write(file);
        written.close();
        const KeptChanges keeper;
        QCOMPARE(keeper.decisions().keys(), clips);
        QVERIFY(keeper.clientCopies().isEmpty());
    }

    // The file of what is kept: written off the GUI thread, gone once nothing waits, and a write that fails
    // is told with the system's reason, not taken for kept.
    void whatCannotBeWrittenIsTold()
    {
        {
            KeptChanges keeper;
            QSignalSpy told(&keeper, &KeptChanges::notKept);
            keeper.keep(keeping("c1", "rejected"));
            keeper.forgetDecision("c1");
            keeper.flush();
            QVERIFY(!QFile::exists(keeper.path()));
            QCoreApplication::processEvents();
            QCOMPARE(told.size(), 0);
        }
        // The settings folder is a file: nothing can be written in it.
        const QString folder = QFileInfo(keptPath()).absolutePath();
        QVERIFY(QDir(folder).removeRecursively());
        // Run first, nothing made the folder above it yet.
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        QFile blocking(folder);
        QVERIFY(blocking.open(QIODevice::WriteOnly));
        blocking.close();
        KeptChanges keeper;
        keeper.setRetryInterval(std::chrono::milliseconds(20));
        QSignalSpy told(&keeper, &KeptChanges::notKept);
        keeper.keep(keeping("c1", "rejected"));
        keeper.flush();
        QVERIFY(told.wait(5000));
        QVERIFY(!told.first().value(0).toString().isEmpty());
        // Tried again while it waits, told once: tries that fail as the first did say nothing new.
        QTest::qWait(300);
        QCOMPARE(told.size(), 1);
        QVERIFY(!keeper.whyNotKept().isEmpty());
        // Once the folder can be made, a try holds it: nothing is said to be lost any more.
        QVERIFY(QFile::remove(folder));
        QTRY_VERIFY_WITH_TIMEOUT(keeper.whyNotKept().isEmpty(), 5000);
        QVERIFY(QFile::exists(keeper.path()));
        QCOMPARE(KeptChanges(keeper.path()).decisions().keys(), QList<QString>{"c1"});
        QCOMPARE(told.size(), 1);
        keeper.forgetDecision("c1");
        keeper.flush();
    }

    // What was said of a write that failed holds until a write holds what waits: then it is taken back, once,
    // and a failure after that is said again. A failure a later write has overtaken is not said at all.
    void aFailureIsTakenBackOnceAWriteHolds()
    {
        const QString folder = QFileInfo(keptPath()).absolutePath();
        // The settings folder a file, as far as `blocked` says; nothing can be written while it is one.
        const auto block = [&](bool blocked) {
            if (!blocked)
                return QFile::remove(folder);
            QFile blocking(folder);
            return QDir(folder).removeRecursively() && QDir().mkpath(QFileInfo(folder).absolutePath()) &&
                   blocking.open(QIODevice::WriteOnly);
        };
        KeptChanges keeper;
        keeper.setRetryInterval(std::chrono::hours(1)); // only what the test writes is written
        QSignalSpy told(&keeper, &KeptChanges::notKept);
        QSignalSpy taken(&keeper, &KeptChanges::kept);
        const auto cleanUp = qScopeGuard([&] {
            block(false);
            keeper.forgetDecision("c1");
            keeper.forgetDecision("c2");
            keeper.flush();
        });

        // Failed, then held by the next write before the failure reached this thread: nothing to say.
        QVERIFY(block(true));
        keeper.keep(keeping("c1", "rejected"));
        keeper.flush();
        QVERIFY(block(false));
        keeper.keep(keeping("c2", "approved"));
        keeper.flush();
        QCoreApplication::processEvents();
        QCOMPARE(told.size(), 0);
        QCOMPARE(taken.size(), 0);
        QCOMPARE(keeper.whyNotKept(), QString());

        // Failed and said; the folder back, the next write takes it back.
        QVERIFY(block(true));
        keeper.keep(keeping("c1", "approved"));
        QVERIFY(told.wait(5000));
        QVERIFY(block(false));
        keeper.writeAgain();
        QVERIFY(taken.wait(5000));
        QCOMPARE(keeper.whyNotKept(), QString());
        QCOMPARE(KeptChanges(keeper.path()).decisions().size(), 2);

        // Failing again, it is said again, and taken back again.
        QVERIFY(block(true));
        keeper.keep(keeping("c2", "rejected"));
        QVERIFY(told.wait(5000));
        QCOMPARE(told.size(), 2);
        QVERIFY(block(false));
        keeper.forgetDecision("c2");
        QVERIFY(taken.wait(5000));
        QCOMPARE(taken.size(), 2);
        QCoreApplication::processEvents();
        QCOMPARE(told.size(), 2);
    }
};

TAVO_TEST_GUILESS_MAIN(ClipChangesTest)
#include "test_clip_changes.moc"
