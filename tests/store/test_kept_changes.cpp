// The file of what waits for the engine, as the next start finds it: written for the user's eyes only with
// its form's version, read back whole, and, when it cannot be read, said once and put aside rather than
// dropped.
#include "../support/FileChecks.h"
#include "../support/TestMain.h"
#include "KeptChanges.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace tavo;

namespace {

KeptDecision decision(const QString &clipId)
{
    KeptDecision kept;
    kept.clipId = clipId;
    kept.review = QStringLiteral("rejected");
    kept.replaces = {QStringLiteral("unreviewed")};
    kept.videoId = QStringLiteral("v1");
    kept.jobId = QStringLiteral("j1");
    kept.createdAt = QStringLiteral("2026-12-01T10:00:00.000Z");
    return kept;
}

KeptClientCopy clientCopy()
{
    KeptClientCopy copy;
    copy.client.id = QStringLiteral("w1");
    copy.client.name = QStringLiteral("Kanzlei Müller");
    copy.client.strategy.brief = QStringLiteral("Typed while the engine did not answer");
    copy.library = QStringLiteral("/home/someone/Videos/tavo");
    return copy;
}

const QByteArray kOneDecision =
    "{\"decisions\":[{\"clip_id\":\"c1\",\"review\":\"approved\",\"replaces\":"
    "[\"unreviewed\"],\"video_id\":\"v1\",\"job_id\":\"j1\",\"created_at\":\"t\"}],"
    "\"clients\":[]}";

} // namespace

class KeptChangesTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_folder;

    QString path() const { return m_folder.filePath(QStringLiteral("waiting-for-the-engine.json")); }
    QString asidePath() const { return path() + QStringLiteral(".unread"); }
    // Where this version keeps what waits while a newer version's file stands at path().
    QString ownFormPath() const
    {
        return m_folder.filePath(QStringLiteral("waiting-for-the-engine.v1.json"));
    }

    void writeFile(const QByteArray &content) const
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

private Q_SLOTS:
    void init()
    {
        const QDir folder(m_folder.path());
        for (const QString &name : folder.entryList(QDir::Files))
            QFile::remove(folder.filePath(name));
    }

    // What is kept reaches the next start as it was, in a file only its user can read, with its version.
    void whatIsKeptIsReadBackWhole()
    {
        {
            KeptChanges keeper(path());
            keeper.keep(decision(QStringLiteral("c1")));
            keeper.keep(clientCopy());
            keeper.flush();
            QCOMPARE(keeper.whyNotKept(), QString());
        }
        QCOMPARE(filecheck::modeOf(path()), 0600);
        const QJsonObject written = QJsonDocument::fromJson(filecheck::readAll(path())).object();
        QCOMPARE(written.value(u"version").toInt(), 1);
        const KeptChanges read(path());
        QCOMPARE(read.readProblem(), QString());
        QCOMPARE(read.decisions().value(QStringLiteral("c1")), decision(QStringLiteral("c1")));
        QCOMPARE(read.clientCopies().value(QStringLiteral("w1")), clientCopy());
    }

    // A file an earlier version wrote before the file had a version is read as it stands.
    void aFileWithoutAVersionIsRead()
    {
        writeFile(kOneDecision);
        const KeptChanges read(path());
        QCOMPARE(read.readProblem(), QString());
        QCOMPARE(read.decisions().keys(), QStringList{"c1"});
    }

    // A file that cannot be read is said once, with why, and put aside as it was, not written over: nothing
    // of it is sent, and what is kept from now on goes to a new file.
    void aFileThatCannotBeReadIsSaidAndPutAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("why");
        QTest::newRow("cut off") << kOneDecision.left(kOneDecision.size() / 2) << "the file is damaged";
        QTest::newRow("noise") << QByteArray("\x01\x7f\xfe garbage", 12) << "the file is damaged";
        QTest::newRow("not an object") << QByteArray("[1,2]") << "the file is damaged";
        QTest::newRow("a version that is no number")
            << QByteArray("{\"version\":\"one\",\"decisions\":[]}") << "the file is damaged";
    }
    void aFileThatCannotBeReadIsSaidAndPutAside()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, why);
        writeFile(content);
        KeptChanges keeper(path());
        QVERIFY(keeper.decisions().isEmpty());
        QVERIFY(keeper.clientCopies().isEmpty());
        QVERIFY2(keeper.readProblem().contains(u'(' + why + u')'), qPrintable(keeper.readProblem()));
        QVERIFY2(keeper.readProblem().contains(asidePath()), qPrintable(keeper.readProblem()));
        QCOMPARE(filecheck::readAll(asidePath()), content);
        keeper.keep(decision(QStringLiteral("c2")));
        keeper.flush();
        QCOMPARE(filecheck::readAll(asidePath()), content);
        QCOMPARE(KeptChanges(path()).decisions().keys(), QStringList{"c2"});
    }

    // Each file that cannot be read is put aside under a name of its own: a later one never takes the place
    // of one put aside before, and what is said names where each is.
    void everyFileThatCannotBeReadIsKept()
    {
        const QByteArray first = kOneDecision.left(20);
        const QByteArray second = kOneDecision.left(40);
        const QByteArray third("[3]");
        QStringList said;
        for (const QByteArray &content : {first, second, third}) {
            writeFile(content);
            said.append(KeptChanges(path()).readProblem());
        }
        QCOMPARE(filecheck::readAll(asidePath()), first);
        QCOMPARE(filecheck::readAll(asidePath() + QStringLiteral(".2")), second);
        QCOMPARE(filecheck::readAll(asidePath() + QStringLiteral(".3")), third);
        QVERIFY2(said[1].endsWith(QStringLiteral(" The file is kept as %1.").arg(asidePath() + ".2")),
                 qPrintable(said[1]));
        QVERIFY2(said[2].endsWith(QStringLiteral(" The file is kept as %1.").arg(asidePath() + ".3")),
                 qPrintable(said[2]));
    }

    // A newer version's file stays where it is, as it is, for that version: this one keeps what waits in a
    // file of its own form beside it, reads that at its next start, and says where each is. Once the newer
    // file has gone (that version sent what it held), what this one kept goes back into the one file.
    void aNewerVersionsFileIsLeftForIt()
    {
        const QByteArray newer("{\"version\":7,\"decisions\":[{\"clip_id\":\"c9\",\"later\":true}],"
                               "\"clients\":[]}");
        writeFile(newer);
        {
            KeptChanges keeper(path());
            QVERIFY(keeper.decisions().isEmpty());
            QCOMPARE(keeper.path(), ownFormPath());
            QCOMPARE(keeper.readProblem(),
                     QStringLiteral("What waited for the engine at the last quit was kept by a newer version "
                                    "of tavo, so this one can't send it: it stays in %1 for that version. "
                                    "What waits for the engine now is kept in %2.")
                         .arg(path(), ownFormPath()));
            keeper.keep(decision(QStringLiteral("c2")));
            keeper.flush();
            QCOMPARE(keeper.whyNotKept(), QString());
        }
        QCOMPARE(filecheck::readAll(path()), newer);
        QCOMPARE(filecheck::modeOf(ownFormPath()), 0600);
        QVERIFY(!QFile::exists(asidePath()));
        {
            const KeptChanges again(path());
            QCOMPARE(again.decisions().keys(), QStringList{"c2"});
            QCOMPARE(again.path(), ownFormPath());
        }
        QCOMPARE(filecheck::readAll(path()), newer);

        QVERIFY(QFile::remove(path()));
        {
            KeptChanges back(path());
            QCOMPARE(back.readProblem(), QString());
            QCOMPARE(back.path(), path());
            QCOMPARE(back.decisions().keys(), QStringList{"c2"});
            back.flush();
        }
        QVERIFY(!QFile::exists(ownFormPath()));
        QCOMPARE(KeptChanges(path()).decisions().value(QStringLiteral("c2")), decision(QStringLiteral("c2")));
    }

    // Once the form is counted up, what an older tavo kept in an earlier form is read, not put aside as
    // damaged: its file in the one place, and its own file beside a newer version's, which then goes into
    // this version's file beside it.
    void anEarlierFormIsReadByALaterVersion()
    {
        const QByteArray older = "{\"version\":1," + kOneDecision.mid(1);
        writeFile(older);
        {
            KeptChanges later(path(), 2);
            QCOMPARE(later.readProblem(), QString());
            QCOMPARE(later.decisions().keys(), QStringList{"c1"});
            later.keep(decision(QStringLiteral("c2")));
            later.flush();
        }
        QVERIFY(!QFile::exists(asidePath()));
        QCOMPARE(QJsonDocument::fromJson(filecheck::readAll(path())).object().value(u"version").toInt(), 2);

        const QByteArray newest("{\"version\":3,\"decisions\":[],\"clients\":[]}");
        writeFile(newest);
        {
            QFile beside(ownFormPath());
            QVERIFY(beside.open(QIODevice::WriteOnly));
            beside.write(older);
        }
        const QString laterOwn = m_folder.filePath(QStringLiteral("waiting-for-the-engine.v2.json"));
        {
            KeptChanges later(path(), 2);
            QCOMPARE(later.path(), laterOwn);
            QCOMPARE(later.decisions().keys(), QStringList{"c1"});
            QVERIFY2(!later.readProblem().contains(QStringLiteral("could not be read")),
                     qPrintable(later.readProblem()));
            later.flush();
        }
        QVERIFY(!QFile::exists(ownFormPath() + QStringLiteral(".unread")));
        QVERIFY(!QFile::exists(ownFormPath()));
        QCOMPARE(filecheck::readAll(path()), newest);
        QCOMPARE(KeptChanges(path(), 2).decisions().keys(), QStringList{"c1"});
    }

    // Entries an other version wrote in another form are named in what is said; the rest is read.
    void entriesThatCannotBeReadAreNamed()
    {
        writeFile("{\"version\":1,\"decisions\":[{\"clip_id\":\"c7\"},{\"clip_id\":\"c8\"}," +
                  kOneDecision.mid(14, kOneDecision.indexOf("}]") - 13) +
                  "],\"clients\":[{\"client\":{\"name\":\"Kanzlei Müller\"}},7]}");
        const KeptChanges read(path());
        QCOMPARE(read.decisions().keys(), QStringList{"c1"});
        QCOMPARE(
            read.readProblem(),
            QStringLiteral("Some of what waited for the engine at the last quit could not be read and "
                           "was not sent: 2 review decisions, the edits of \u201cKanzlei Müller\u201d, a "
                           "client's edits."));
        QVERIFY(!QFile::exists(asidePath()));
    }
};

TAVO_TEST_GUILESS_MAIN(KeptChangesTest)
#include "test_kept_changes.moc"
