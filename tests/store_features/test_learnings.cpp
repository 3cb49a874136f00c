// What the learnings place shows: findings in order, running experiments, the messages of a learning pass and
// a vault rebuild, finding groups and labels; and the notes vault's addresses, texts and links.
#include "../support/TestMain.h"
#include "Store/Learnings.h"
#include "Store/NoteLinks.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace tavo;

namespace {

Finding finding(const QString &id, const QString &status, const QString &updatedAt,
                const QString &statement = {})
{
    Finding f;
    f.id = id;
    f.scope = QStringLiteral("workspace");
    f.scopeId = QStringLiteral("w1");
    f.status = status;
    f.updatedAt = updatedAt;
    f.statement = statement;
    return f;
}

// Mind the order of the two numbers: n, the amount of evidence, comes before mean. Posteriors that
// share scope, scope id, factor and metric compete with each other.
Posterior posterior(const QString &factor, const QString &value, double n, double mean,
                    const QString &scope = "workspace", const QString &metric = "views")
{
    Posterior p;
    p.scope = scope;
    p.scopeId = QStringLiteral("w1");
    p.factor = factor;
    p.value = value;
    p.metric = metric;
    p.n = n;
    p.mean = mean;
    return p;
}

QStringList ids(const QList<Finding> &findings)
{
    QStringList out;
    for (const Finding &f : findings)
        out.append(f.id);
    return out;
}

// An experiment gives its id through a method: scope, scope id, factor, metric and the
// challenger's value joined by slashes, as in "workspace/w1/hook/views/early".
QStringList ids(const QList<Experiment> &experiments)
{
    QStringList out;
    for (const Experiment &e : experiments)
        out.append(e.id());
    return out;
}

KnowledgeIndex::Note note(const QString &path)
{
    KnowledgeIndex::Note n;
    n.path = path;
    return n;
}

} // namespace

class LearningsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The report's findings and the store's are merged by id, the report's copy winning. Supported
    // ones come first, and newer dates before older ones: f3 (February) and f1 (January) are
    // supported, then come f4 (April) and f2 (March). f5 shares its date with f2 and comes after
    // it.
    void findingsShownOnceSupportedFirst()
    {
        LearningReport report;
        report.workspaceId = QStringLiteral("w1");
        report.findings = {finding("f1", "supported", "2025-01-01", "report copy"),
                           finding("f2", "tentative", "2025-03-01")};
        const QList<Finding> store{
            finding("f1", "tentative", "2025-09-09", "store copy"), finding("f3", "supported", "2025-02-01"),
            finding("f4", "tentative", "2025-04-01"), finding("f5", "weak", "2025-03-01")};
        const auto shown = Learnings::shownFindings(report, store);
        QCOMPARE(ids(shown), (QStringList{"f3", "f1", "f4", "f2", "f5"}));
        // The order can't show which copy of f1 was taken: the store's tentative one, dated
        // 2025-09-09, would also stand second. The statement can.
        QCOMPARE(shown[1].statement, QStringLiteral("report copy"));

        // With no report the store stands alone, and f1 is second because of its September date.
        QCOMPARE(ids(Learnings::shownFindings(std::nullopt, store)), (QStringList{"f3", "f1", "f4", "f5"}));
    }

    // In each group the leader is the posterior with the greatest mean, and each other one with
    // some evidence but less than 15 becomes a challenger. Progress is its n over 15.
    void experimentsOfAReport()
    {
        LearningReport report;
        report.posteriors = {
            // hook: the leader has the greatest mean; one challenger runs, one is done, one has no evidence.
            posterior("hook", "question", 7.5, 0.3), posterior("hook", "number", 20, 0.9),
            posterior("hook", "done", 15, 0.1), posterior("hook", "fresh", 0, 0.2),
            posterior("hook", "early", 3, 0.2),
            // pace: equal means, the one with more evidence leads.
            posterior("pace", "fast", 12, 0.5), posterior("pace", "slow", 4, 0.5),
            // a lone posterior runs no experiment.
            posterior("music", "on", 5, 0.4),
            // another metric is another group.
            posterior("hook", "question", 14.9, 0.1, "workspace", "hold"),
            posterior("hook", "x", 30, 0.8, "workspace", "hold")};
        const auto found = Learnings::experiments(report);
        // Most advanced first: 14.9 / 15 is about 0.99, 7.5 / 15 is 0.5, 4 / 15 about 0.27 and 3 /
        // 15 is 0.2. "done" at 15 and "fresh" at 0 are left out.
        QCOMPARE(ids(found),
                 (QStringList{"workspace/w1/hook/hold/question", "workspace/w1/hook/views/question",
                              "workspace/w1/pace/views/slow", "workspace/w1/hook/views/early"}));
        QCOMPARE(found[1].progress(), 0.5);
        QCOMPARE(found[1].leader.value, QStringLiteral("number"));
        QCOMPARE(found[2].leader.value, QStringLiteral("fast"));
        QCOMPARE(found[2].factor, QStringLiteral("pace"));
        QCOMPARE(found[2].metric, QStringLiteral("views"));

        QVERIFY(Learnings::experiments(std::nullopt).isEmpty());
    }

    void experimentTiesAndCopiesOfTheLeader()
    {
        LearningReport report;
        // Equal in mean and evidence: the first leads; an exact copy of the leader is no challenger.
        report.posteriors = {posterior("hook", "a", 5, 0.5), posterior("hook", "a", 5, 0.5),
                             posterior("hook", "b", 5, 0.5), posterior("hook", "c", 5, 0.1)};
        // b equals the leader in mean and n but differs in value, so it still counts as a
        // challenger, with the same progress of 5 / 15 as c.
        const auto found = Learnings::experiments(report);
        // Equal progress: by id, greatest first.
        QCOMPARE(ids(found), (QStringList{"workspace/w1/hook/views/c", "workspace/w1/hook/views/b"}));
        QCOMPARE(found[0].leader, report.posteriors[0]);
    }

    void learnedMessage_data()
    {
        QTest::addColumn<qint64>("outcomes");
        QTest::addColumn<qint64>("findings");
        QTest::addColumn<qint64>("notes");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing") << qint64(0) << qint64(0) << qint64(0) << "Nothing new to learn from yet.";
        QTest::newRow("results and notes")
            << qint64(2) << qint64(0) << qint64(3) << "Learned from 2 new results, 3 notes.";
        // The words don't bend to the number: one note is told as "1 notes".
        QTest::newRow("plural for one")
            << qint64(3) << qint64(0) << qint64(1) << "Learned from 3 new results, 1 notes.";
        QTest::newRow("all three") << qint64(1) << qint64(4) << qint64(5)
                                   << "Learned from 1 new results, 4 findings, 5 notes.";
        QTest::newRow("findings only") << qint64(0) << qint64(2) << qint64(0) << "Learned from 2 findings.";
    }
    void learnedMessage()
    {
        QFETCH(qint64, outcomes);
        QFETCH(qint64, findings);
        QFETCH(qint64, notes);
        // 9 appears in none of the rows, so a message built from the wrong field would show it.
        QFETCH(QString, message);
        // Cells and indexed notes are not told.
        QCOMPARE(Learnings::learnedMessage(LearningRun{outcomes, 9, findings, notes, 9}), message);
    }

    void rebuiltMessage()
    {
        QCOMPARE(Learnings::rebuiltMessage(KnowledgeRebuild{1, 12}),
                 QStringLiteral("Wrote 1 note, 12 indexed."));
        QCOMPARE(Learnings::rebuiltMessage(KnowledgeRebuild{2, 40}),
                 QStringLiteral("Wrote 2 notes, 40 indexed."));
        QCOMPARE(Learnings::rebuiltMessage(KnowledgeRebuild{0, 0}),
                 QStringLiteral("Wrote 0 notes, 0 indexed."));
    }

    void groupsAndLabels()
    {
        QCOMPARE(allFindingGroups(),
                 (QList<FindingGroup>{FindingGroup::Client, FindingGroup::Niche, FindingGroup::Everywhere}));
        // Each group has to survive the way to its raw value and back; comparing with the returned
        // optional also fails when nothing comes back.
        for (FindingGroup g : allFindingGroups())
            QCOMPARE(findingGroupFromRawValue(rawValue(g)), g);
        // "global" is a finding's scope, which groupOf maps to Everywhere, and not the raw value
        // of a group.
        QVERIFY(!findingGroupFromRawValue(QStringLiteral("global")));
        Finding f;
        f.scope = QStringLiteral("global");
        QCOMPARE(groupOf(f), FindingGroup::Everywhere);
        f.scope = QStringLiteral("niche_geo");
        QCOMPARE(groupOf(f), FindingGroup::Niche);
        f.scope = QStringLiteral("channel");
        QCOMPARE(groupOf(f), FindingGroup::Client);
        QCOMPARE(Learnings::nicheGeoLabel(QStringLiteral("fitness_us/ca")),
                 QStringLiteral("fitness · us · ca"));
    }

    void linkedNotes_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("found"); // empty: none
        QTest::newRow("file name ignoring case") << "Hook-Length"
                                                 << "ideas/hook-length.md";
        QTest::newRow("whole path with extension") << "ideas/hook-length.md"
                                                   << "ideas/hook-length.md";
        QTest::newRow("whole path without extension") << "ideas/hook-length"
                                                      << "ideas/hook-length.md";
        QTest::newRow("alias after a bar") << "Hook-Length|this note"
                                           << "ideas/hook-length.md";
        // The part before the bar is empty, so the next one serves as the link; in "||" no part is
        // left and nothing is found.
        QTest::newRow("leading bar") << "|pacing"
                                     << "pacing.md";
        // clients/acme/pacing.md comes earlier in the index and has the same file name, yet the
        // note whose whole path fits wins.
        QTest::newRow("exact path before a name match") << "pacing"
                                                        << "pacing.md";
        // No path fits, so the last part is compared with file names ignoring case. Two notes are
        // called pacing.md, and the first in the index is taken.
        QTest::newRow("last component of a path link") << "elsewhere/PACING"
                                                       << "clients/acme/pacing.md";
        QTest::newRow("a note without extension") << "readme"
                                                  << "readme";
        QTest::newRow("unknown") << "nothing here"
                                 << "";
        QTest::newRow("bars only") << "||"
                                   << "";
    }
    void linkedNotes()
    {
        QFETCH(QString, link);
        QFETCH(QString, found);
        KnowledgeIndex index;
        index.path = QStringLiteral("/vault");
        index.notes = {note("clients/acme/pacing.md"), note("ideas/hook-length.md"), note("pacing.md"),
                       note("readme")};
        // From here on this variable hides the helper function of the same name, so the index has
        // to be built above it.
        const auto note = NoteLinks::linked(index, link);
        QCOMPARE(note ? note->path : QString(), found);
        QVERIFY(!NoteLinks::linked(std::nullopt, link));
    }

    void noteAddresses()
    {
        KnowledgeIndex index;
        index.path = QStringLiteral("/home/me/vault");
        QCOMPARE(NoteLinks::noteUrl(index, "ideas/hook.md"),
                 QUrl::fromLocalFile("/home/me/vault/ideas/hook.md"));
        QCOMPARE(NoteLinks::noteUrl(index, "ideas/"), QUrl::fromLocalFile("/home/me/vault/ideas/"));
        index.path = QStringLiteral("/home/me/vault/");
        QCOMPARE(NoteLinks::noteUrl(index, "a.md"), QUrl::fromLocalFile("/home/me/vault/a.md"));
        QCOMPARE(NoteLinks::vaultUrl(index), QUrl::fromLocalFile("/home/me/vault/"));
        // A note never lies outside the vault.
        QVERIFY(!NoteLinks::noteUrl(index, "../secrets.txt"));
        // One step down and two up ends at /home/me/x.md. Looking only for a leading ".." would
        // let it through.
        QVERIFY(!NoteLinks::noteUrl(index, "ideas/../../x.md"));
        QVERIFY(!NoteLinks::noteUrl(std::nullopt, "a.md"));
        QVERIFY(!NoteLinks::vaultUrl(std::nullopt));
    }

    void noteTexts()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The file is closed when the lambda returns, so the bytes are written out before anything
        // reads them.
        auto write = [&](const QString &name, const QByteArray &bytes) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        write("good.md", "# Hook length\nShort hooks hold — 3 s.\n");
        // The bytes ff and fe never occur in UTF-8, so the whole note is refused instead of being
        // shown with replacement characters.
        write("bad.md", "broken \xff\xfe text");
        write("empty.md", "");
        KnowledgeIndex index;
        index.path = dir.path();

        QCOMPARE(NoteLinks::readText(*NoteLinks::noteUrl(index, "good.md")),
                 std::optional<QString>(QStringLiteral("# Hook length\nShort hooks hold — 3 s.\n")));
        // An empty note is a text of length zero, not a failed read.
        QCOMPARE(NoteLinks::readText(*NoteLinks::noteUrl(index, "empty.md")),
                 std::optional<QString>(QString()));
        QVERIFY(!NoteLinks::readText(*NoteLinks::noteUrl(index, "bad.md")));
        QVERIFY(!NoteLinks::readText(*NoteLinks::noteUrl(index, "missing.md")));
        QVERIFY(!NoteLinks::readText(*NoteLinks::vaultUrl(index)));

        // Only a regular file of at most the limit is read; a pipe is never waited on, even behind a link.
        write("largest.md", QByteArray(NoteLinks::kMostNoteBytes, 'a'));
        // One byte over the limit; together with the file above it fixes the limit as inclusive.
        write("too-large.md", QByteArray(NoteLinks::kMostNoteBytes + 1, 'a'));
        // Opening a pipe for reading normally blocks until a writer comes, and none does here, so
        // a read without a check of the file type would hang the test.
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("pipe.md")).constData(), 0600) == 0);
        QVERIFY(QFile::link(dir.filePath("pipe.md"), dir.filePath("to-pipe.md")));
        QVERIFY(QFile::link(dir.filePath("good.md"), dir.filePath("to-good.md")));
        // The letter a is one byte in UTF-8 and one QChar, so the text's size equals the file's.
        QCOMPARE(NoteLinks::readText(*NoteLinks::noteUrl(index, "largest.md"))->size(),
                 NoteLinks::kMostNoteBytes);
        QVERIFY(!NoteLinks::readText(*NoteLinks::noteUrl(index, "too-large.md")));
        QVERIFY(!NoteLinks::readText(*NoteLinks::noteUrl(index, "pipe.md")));
        QVERIFY(!NoteLinks::readText(*NoteLinks::noteUrl(index, "to-pipe.md")));
        // A link is judged by what it points to: this one ends at a regular file and is read.
        QVERIFY(NoteLinks::readText(*NoteLinks::noteUrl(index, "to-good.md")));
    }
};

TAVO_TEST_GUILESS_MAIN(LearningsTest)
#include "test_learnings.moc"
