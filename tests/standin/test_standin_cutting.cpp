// A cutting job that is stopped part-way, by a cancel, a delete or the engine's own end: it makes no
// further clips, renders nothing and lets go of its download, even one whose sender has gone quiet.
#include "Harness.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QTcpSocket>
#include <QtTest>

using namespace standintest;

namespace {

// A loopback video link that answers the request with the start of a large file and then says nothing
// more, as a stalled sender does, until the test ends.
class StallingSender {
public:
    StallingSender()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                    QByteArray &received = m_received[socket];
                    const bool complete = received.contains("\r\n\r\n");
                    received += socket->readAll();
                    if (complete || !received.contains("\r\n\r\n"))
                        return;
                    ++m_requests;
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 100000000\r\n\r\n");
                    socket->write(QByteArray(64 * 1024, 'v'));
                });
                QObject::connect(socket, &QTcpSocket::disconnected, [this] { ++m_closed; });
            }
        });
    }
    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/episode.mp4").arg(m_server.serverPort());
    }
    int requests() const { return m_requests; }
    int closed() const { return m_closed; }

private:
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_received;
    int m_requests = 0;
    int m_closed = 0;
};

QJsonObject videoIn(const QJsonObject &snapshot, const QString &id)
{
    for (const QJsonValue &video : snapshot.value(QStringLiteral("videos")).toArray()) {
        if (video.toObject().value(QStringLiteral("id")).toString() == id)
            return video.toObject();
    }
    return {};
}

QJsonObject jobOf(const QJsonObject &snapshot, const QString &videoId)
{
    return videoIn(snapshot, videoId).value(QStringLiteral("latest_job")).toObject();
}

int clipsOf(const QJsonObject &snapshot, const QString &videoId)
{
    int count = 0;
    for (const QJsonValue &clip : snapshot.value(QStringLiteral("clips")).toArray())
        count += clip.toObject().value(QStringLiteral("video_id")).toString() == videoId ? 1 : 0;
    return count;
}

// Files the library holds whose name starts with `prefix` (downloaded sources, rendered clips).
QStringList filesIn(const QString &folder, const QString &prefix)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().startsWith(prefix))
            found.append(path);
    }
    return found;
}

} // namespace

class StandinCuttingTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;

    // A file the engine takes for a video: no tool can measure it, so the cut guesses a minute and
    // places its clips all the same.
    QString sourceFile(const QString &name)
    {
        const QString path = m_files.path() + u'/' + name;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(1024, 'x'));
        return path;
    }

    static QString addVideo(const Engine &engine, const QString &key, const QString &value)
    {
        const Answer added = engine.send("POST", QStringLiteral("videos"), json({{key, value}}));
        return added.status == 200 ? added.object().value(QStringLiteral("id")).toString() : QString();
    }

private Q_SLOTS:
    void aStoppedJobMakesNoClipsAndLetsGoOfItsDownload_data()
    {
        QTest::addColumn<bool>("link");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<bool>("remove");
        QTest::newRow("cancelled while finding moments") << false << QStringLiteral("find") << false;
        QTest::newRow("cancelled while downloading") << true << QStringLiteral("download") << false;
        QTest::newRow("deleted while downloading") << true << QStringLiteral("download") << true;
    }

    void aStoppedJobMakesNoClipsAndLetsGoOfItsDownload()
    {
        QFETCH(bool, link);
        QFETCH(QString, stage);
        QFETCH(bool, remove);
        StallingSender sender;
        QProcessEnvironment env;
        // Steps slow enough that the find stage can be caught before its moments are placed.
        env.insert(QStringLiteral("TAVO_STANDIN"), QStringLiteral("job-step=2000"));
        Engine engine(env);
        QVERIFY(engine.start());

        const QString videoId =
            link ? addVideo(engine, QStringLiteral("url"), sender.url())
                 : addVideo(engine, QStringLiteral("path"), sourceFile(QStringLiteral("first.mp4")));
        QVERIFY(!videoId.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(jobOf(engine.get(QStringLiteral("snapshot")).object(), videoId)
                                      .value(QStringLiteral("stage"))
                                      .toString(),
                                  stage, 30000);
        if (link)
            QTRY_COMPARE_WITH_TIMEOUT(sender.requests(), 1, 30000); // the download is under way
        const QString jobId = jobOf(engine.get(QStringLiteral("snapshot")).object(), videoId)
                                  .value(QStringLiteral("id"))
                                  .toString();

        if (remove) {
            QCOMPARE(engine.send("DELETE", QStringLiteral("videos/%1?files=false").arg(videoId)).status, 204);
        } else {
            const Answer cancelled = engine.send("POST", QStringLiteral("jobs/%1/cancel").arg(jobId));
            QCOMPARE(cancelled.status, 200);
            QCOMPARE(cancelled.object().value(QStringLiteral("status")).toString(),
                     QStringLiteral("canceled"));
        }

        // One worker takes the jobs in turn: once the next video's job runs, the stopped one is behind it.
        const QString nextId =
            addVideo(engine, QStringLiteral("path"), sourceFile(QStringLiteral("second.mp4")));
        QVERIFY(!nextId.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(jobOf(engine.get(QStringLiteral("snapshot")).object(), nextId)
                                      .value(QStringLiteral("status"))
                                      .toString(),
                                  QStringLiteral("running"), 30000);
        if (link)
            QTRY_COMPARE_WITH_TIMEOUT(sender.closed(), 1, 30000);

        const QJsonObject after = engine.get(QStringLiteral("snapshot")).object();
        QCOMPARE(clipsOf(after, videoId), 0);
        if (remove) {
            QVERIFY(videoIn(after, videoId).isEmpty());
        } else {
            const QJsonObject job = jobOf(after, videoId);
            QCOMPARE(job.value(QStringLiteral("id")).toString(), jobId);
            QCOMPARE(job.value(QStringLiteral("status")).toString(), QStringLiteral("canceled"));
            QCOMPARE(job.value(QStringLiteral("stage")).toString(), stage);
        }
        QCOMPARE(filesIn(engine.library(), QStringLiteral("source.")), QStringList()); // no partial download
        QCOMPARE(filesIn(engine.library(), QStringLiteral("clip")), QStringList());    // nothing rendered
    }

    void terminatingDuringAStalledDownloadEndsTheEngineAndKeepsTheJob()
    {
        StallingSender sender;
        QProcessEnvironment env;
        env.insert(QStringLiteral("TAVO_STANDIN"), QStringLiteral("job-step=0"));
        Engine engine(env);
        QVERIFY(engine.start());
        const QString videoId = addVideo(engine, QStringLiteral("url"), sender.url());
        QVERIFY(!videoId.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(sender.requests(), 1, 30000);

        QVERIFY(engine.stop() >= 0); // it ended by itself, not by the harness's kill
        QCOMPARE(engine.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(engine.process().exitCode(), 0);
        QCOMPARE(filesIn(engine.library(), QStringLiteral("source.")), QStringList());

        // The stop was not the job's failure: the next start takes the job up again and downloads anew.
        QVERIFY(engine.start());
        QTRY_COMPARE_WITH_TIMEOUT(sender.requests(), 2, 30000);
        const QJsonObject job = jobOf(engine.get(QStringLiteral("snapshot")).object(), videoId);
        QCOMPARE(job.value(QStringLiteral("status")).toString(), QStringLiteral("running"));
        QCOMPARE(job.value(QStringLiteral("stage")).toString(), QStringLiteral("download"));
    }
};

QTEST_GUILESS_MAIN(StandinCuttingTest)
#include "test_standin_cutting.moc"
