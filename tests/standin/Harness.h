// Starting the stand-in programs from the build's bin/ folder for a test, and plain HTTP to them.
#pragma once

#include "../support/PermissionOverride.h"
#include "../support/SmallDisk.h"
#include "../support/TestPaths.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

namespace standintest {

// A request body as the app sends it: compact JSON.
inline QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

inline QString binary(const QString &name)
{
    return testsupport::testPath(testsupport::buildDir, "/bin/") + name;
}

inline QString resources()
{
    return testsupport::testPath(testsupport::buildDir, "/share/tavo");
}

inline int freePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

struct Answer {
    int status = 0; // 0: no HTTP answer
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    qint64 elapsedMs = 0;

    QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

// One blocking request; redirects are not followed.
inline Answer request(const QByteArray &method, const QString &url, const QByteArray &token = {},
                      const std::optional<QByteArray> &body = std::nullopt, int timeoutMs = 30000)
{
    QNetworkAccessManager manager;
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest req{QUrl(url)};
    req.setTransferTimeout(timeoutMs);
    if (!token.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + token);
    if (body)
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QElapsedTimer timer;
    timer.start();
    QNetworkReply *reply =
        body ? manager.sendCustomRequest(req, method, *body) : manager.sendCustomRequest(req, method);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Answer answer;
    answer.elapsedMs = timer.elapsed();
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.headers = reply->rawHeaderPairs();
    answer.error = reply->error();
    delete reply;
    return answer;
}

inline int nextEngineNumber()
{
    static std::atomic<int> made{0};
    return ++made;
}

// A running stand-in engine with its own home and library folders.
class Engine {
public:
    explicit Engine(QProcessEnvironment extra = {}) : m_extra(std::move(extra)) {}
    ~Engine() { stop(); }

    // The folder that holds the home and the library (a test may put a small filesystem there).
    QString root() const { return m_dir.path(); }
    QString home() const { return m_dir.path() + QStringLiteral("/home"); }
    QString library() const { return m_dir.path() + QStringLiteral("/library"); }
    QByteArray token() const { return m_token; }
    int port() const { return m_port; }
    void setPort(int port)
    {
        m_port = port;
        m_portPicked = false;
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path);
    }
    QProcess &process() { return *m_process; }
    // Runs this copy of the engine instead of the build's, as laid out elsewhere.
    void setProgram(const QString &path) { m_program = path; }
    // Adds to what the engine is started with from its next start on (a small disk at root(), say).
    void addEnvironment(const QProcessEnvironment &more)
    {
        for (const QString &key : more.keys())
            m_extra.insert(key, more.value(key));
    }
    // Has the engine, and what it runs, write to `disk` from its next start on.
    void addDisk(const testsupport::SmallDisk &disk)
    {
        QProcessEnvironment more;
        disk.addTo(more);
        addEnvironment(more);
    }
    // Keeps the engine's stderr for errors() instead of passing it on.
    void keepErrors() { m_keepErrors = true; }
    QByteArray errors() { return m_process ? m_errors += m_process->readAllStandardError() : m_errors; }
    // Runs the engine, and what it starts, without the superuser's way past file permissions, so that a
    // folder or a file it may not write or read refuses it as it refuses everyone else (tests run as root).
    void withoutPermissionOverride() { m_noOverride = true; }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVO_ENGINE_TOKEN"), QString::fromLatin1(m_token));
        env.insert(QStringLiteral("TAVO_HOME"), home());
        env.insert(QStringLiteral("TAVO_LIBRARY"), library());
        for (const QString &key : m_extra.keys())
            env.insert(key, m_extra.value(key));
        return env;
    }

    // Starts the engine on a free port (the same port again after a restart) and waits for its health. A port
    // picked here may be taken by another program before the engine binds it (tests run side by side): the
    // engine then exits, and another port is picked.
    bool start()
    {
        for (int attempt = 1;; ++attempt) {
            if (launch() && waitForHealth())
                return true;
            const bool exited = m_process && m_process->state() == QProcess::NotRunning;
            if (!m_portPicked || !exited || attempt == 5)
                return false;
            m_port = 0;
        }
    }

    // Starts the engine without waiting for it.
    bool launch()
    {
        if (m_port == 0) {
            m_port = freePort();
            m_portPicked = true;
        }
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(environment());
        m_process->setProcessChannelMode(m_keepErrors ? QProcess::SeparateChannels
                                                      : QProcess::ForwardedErrorChannel);
        if (m_noOverride)
            m_process->setChildProcessModifier(testsupport::dropPermissionOverride);
        m_process->start(m_program.isEmpty() ? binary(QStringLiteral("tavo-standin-engine")) : m_program,
                         {QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                          QString::number(m_port), QStringLiteral("--log-level"), QStringLiteral("warning")});
        return m_process->waitForStarted(5000);
    }

    bool waitForHealth(int timeoutMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            if (m_process && m_process->state() == QProcess::NotRunning)
                return false;
            // Health needs no token: only an answer to this engine's own token (an unknown route, 404) tells
            // it from another test's engine on the same port.
            if (request("GET", url(QStringLiteral("health")), {}, std::nullopt, 2000).status == 200 &&
                get(QStringLiteral("no-such-route"), 2000).status == 404)
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    // Terminates politely and answers how long the engine took to exit (-1: it did not). The wait is far
    // below the 25 s a held poll lasts, and room enough for a busy machine.
    qint64 stop()
    {
        if (!m_process || m_process->state() == QProcess::NotRunning)
            return 0;
        QElapsedTimer timer;
        timer.start();
        m_process->terminate();
        if (!m_process->waitForFinished(15000)) {
            m_process->kill();
            m_process->waitForFinished(2000);
            return -1;
        }
        return timer.elapsed();
    }

    Answer get(const QString &path, int timeoutMs = 30000) const
    {
        return request("GET", url(path), m_token, std::nullopt, timeoutMs);
    }
    Answer send(const QByteArray &method, const QString &path,
                const std::optional<QByteArray> &body = std::nullopt) const
    {
        return request(method, url(path), m_token, body);
    }

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_extra;
    // One of its own for every engine of every test program, so that a request never reaches another's
    // engine.
    QByteArray m_token = QByteArrayLiteral("test-token-") +
                         QByteArray::number(QCoreApplication::applicationPid()) + '-' +
                         QByteArray::number(nextEngineNumber());
    int m_port = 0;
    bool m_portPicked = false;
    QString m_program;
    bool m_keepErrors = false;
    bool m_noOverride = false;
    QByteArray m_errors;
    std::unique_ptr<QProcess> m_process;
};

// A video of a snapshot by id (empty when gone), its latest job, and its clips by id.
inline QJsonObject videoIn(const QJsonObject &snapshot, const QString &id)
{
    for (const QJsonValue &video : snapshot.value(QStringLiteral("videos")).toArray()) {
        if (video.toObject().value(QStringLiteral("id")).toString() == id)
            return video.toObject();
    }
    return {};
}

inline QJsonObject jobOf(const QJsonObject &snapshot, const QString &videoId)
{
    return videoIn(snapshot, videoId).value(QStringLiteral("latest_job")).toObject();
}

inline QHash<QString, QJsonObject> clipsById(const QJsonObject &snapshot, const QString &videoId)
{
    QHash<QString, QJsonObject> clips;
    for (const QJsonValue &value : snapshot.value(QStringLiteral("clips")).toArray()) {
        const QJsonObject clip = value.toObject();
        if (clip.value(QStringLiteral("video_id")).toString() == videoId)
            clips.insert(clip.value(QStringLiteral("id")).toString(), clip);
    }
    return clips;
}

// A landscape test picture with sound, `seconds` long.
inline bool makeTalk(const QString &path, int seconds)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=size=160x90:rate=10"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440"),
                  QStringLiteral("-t"), QString::number(seconds), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

} // namespace standintest
