#pragma once
// Pages for the page subcommands: the fixtures beside the tests, a way to read back what the tool wrote with
// the ffmpeg tools, and a loopback web server that serves the fixtures and notes what each visit sent.

#include "VisionTestSupport.h"
#include "../support/TestPaths.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace visiontest {

inline QString pageFixture(const QString &name)
{
    return testsupport::testPath(testsupport::sourceDir, "/pages/") + name;
}

inline QByteArray runQuietly(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return {};
    }
    return process.readAllStandardOutput();
}

// One ffprobe entry of the first video stream (or of the format, with "format=..."), as text.
inline QString probe(const QString &file, const QString &entry)
{
    return QString::fromUtf8(runQuietly(QStringLiteral("ffprobe"),
                                        {"-v", "error", "-select_streams", "v:0", "-show_entries", entry,
                                         "-of", "default=noprint_wrappers=1:nokey=1", file}))
        .trimmed();
}

// Every frame's presentation time and whether it is a key frame, in decoding order.
struct ProbedFrame {
    double time = -1;
    bool key = false;
};
inline QList<ProbedFrame> probeFrames(const QString &file)
{
    const QByteArray text =
        runQuietly(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                               "frame=pts_time,key_frame", "-of", "csv=p=0", file});
    QList<ProbedFrame> frames;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(',');
        if (parts.size() < 2)
            continue;
        frames.append({parts[1].toDouble(), parts[0] == "1"});
    }
    return frames;
}

// The decoded frames of a video, one after the other, as 8-bit RGBA.
inline QByteArray rgbaFrames(const QString &file)
{
    return runQuietly(QStringLiteral("ffmpeg"),
                      {"-v", "error", "-nostdin", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
}

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
};
inline Rgba pixelOf(const QByteArray &frames, int width, int height, int frame, int x, int y)
{
    const qsizetype at = (qsizetype(frame) * width * height + qsizetype(y) * width + x) * 4;
    if (at + 3 >= frames.size())
        return {-1, -1, -1, -1};
    const auto byte = [&](int i) { return int(static_cast<unsigned char>(frames[at + i])); };
    return {byte(0), byte(1), byte(2), byte(3)};
}

inline bool near(int value, int expected, int tolerance)
{
    return std::abs(value - expected) <= tolerance;
}

// The report of a successful run: exit status 0, nothing on standard error, one JSON object with no line
// feed.
inline QJsonObject reportOf(const ToolRun &run)
{
    if (run.status != 0 || !run.error.isEmpty() || run.out.endsWith('\n')) {
        qWarning("the run failed (%d): %s", run.status, run.error.constData());
        return {};
    }
    return QJsonDocument::fromJson(run.out).object();
}

// A web server on 127.0.0.1 in a thread of its own, serving the page fixtures. "/visit" answers with the long
// page, sets a cookie, and notes the user agent and the cookies of every request to it.
class PageServer {
public:
    struct Visit {
        std::string userAgent;
        std::string cookie;
    };

    PageServer()
    {
        m_server.set_mount_point("/", std::string(testsupport::sourceDir) + "/pages");
        m_server.Get("/visit", [this](const httplib::Request &request, httplib::Response &response) {
            {
                std::lock_guard lock(m_mutex);
                m_visits.push_back(
                    {request.get_header_value("User-Agent"), request.get_header_value("Cookie")});
            }
            QFile page(pageFixture(QStringLiteral("long.html")));
            page.open(QIODevice::ReadOnly);
            response.set_header("Set-Cookie", "visited=yes; Max-Age=3600");
            response.set_content(page.readAll().toStdString(), "text/html");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // The socket listens from here on; requests wait in its queue until the thread accepts them.
        if (m_port > 0)
            m_thread = std::thread([this] {
                m_server.listen_after_bind();
                m_ended = true;
            });
    }
    ~PageServer()
    {
        if (!m_thread.joinable())
            return;
        // A stop before the loop runs would be lost, and the loop would then never end.
        while (!m_server.is_running() && !m_ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_server.stop();
        m_thread.join();
    }

    bool ok() const { return m_port > 0; }
    QString address(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path);
    }
    std::vector<Visit> visits() const
    {
        std::lock_guard lock(m_mutex);
        return m_visits;
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    std::atomic<bool> m_ended = false;
    int m_port = -1;
    mutable std::mutex m_mutex;
    std::vector<Visit> m_visits;
};

} // namespace visiontest
