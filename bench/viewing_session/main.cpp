// A session of the views that play video, in the real main window (offscreen) against the stand-in engine:
// what the app's resident size and its thread count do while the user goes round the same work again and
// again. Each round opens the clip editor on a clip and plays it, opens and closes the notes sheet, plays the
// Review page's clip, and switches pages seven times; every tenth round cuts the video again. Playback is
// real: a round waits until each player has drawn decoded frames, and fails when one draws none.
//
// The figures are what the system sees (VmRSS and Threads of /proc/self/status), taken without asking the
// allocator for anything, after each round, while each round's clip editor plays (three times, a second
// apart), after an idle minute, and after every view that plays was closed. With --editor-open the editor
// stays open, playing, while the rest of the round runs under it, and is sampled again after each part: the
// size with the editor open after long use. --platform, --size and --scale run the window as the app runs on
// a desktop (e.g. xcb on a display of its own, 1440x900, a device pixel ratio of 2).
//
//   viewing_session [--rounds N] [--idle S] [--editor-open] [--platform NAME] [--size WxH] [--scale F]
//                   [--before PROGRAM]                   (default 30 rounds, 60 s, offscreen, 1280x820, 1)
//
// Each series runs in a process of its own (the program runs itself with --run). With --before, PROGRAM is
// this benchmark built from another tree (an older version of the app) and both series are printed side by
// side. Build it in Release without sanitizers (TAVO_BUILD_BENCH); it needs ffmpeg and the stand-in engine
// built beside it (share/tavo/bin).
#include "AppModel.h"
#include "BenchHome.h"
#include "BenchSeries.h"
#include "BenchShell.h"
#include "BenchVideo.h"
#include "ProcStatus.h"
#include "Views/Editor/ClipEditor.h"
#include "Views/Players/ClipPlayer.h"
#include "Views/Players/MediaBackend.h"
#include "Views/Players/VideoSurface.h"
#include "Views/Review/ReviewView.h"
#include "Views/Root/RootView.h"
#include "Views/Shell/AppShell.h"
#include "Views/Stage/StagePlayback.h"
#include "Views/Theme.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace tavo;
using namespace tavo::bench;

namespace {

template <class T> T *visibleChild(QWidget *root)
{
    for (T *child : root->findChildren<T *>()) {
        if (child->isVisible())
            return child;
    }
    return nullptr;
}

// Frames a surface draws from now on.
class FrameCount {
public:
    explicit FrameCount(VideoSurface *surface) : m_surface(surface)
    {
        if (surface)
            m_connection = QObject::connect(surface, &VideoSurface::frameShown, [this] { ++m_frames; });
    }
    ~FrameCount() { QObject::disconnect(m_connection); }
    int frames() const { return m_frames; }

private:
    QPointer<VideoSurface> m_surface;
    QMetaObject::Connection m_connection;
    int m_frames = 0;
};

constexpr int kFramesPerView = 20;
constexpr int kClips = 6;

struct Options {
    int rounds = 30;
    int idleSeconds = 60;
    bool editorOpen = false;
    QByteArray platform = "offscreen";
    QSize size{1280, 820};
    QByteArray scale;

    QStringList arguments() const
    {
        QStringList out{"--rounds",   QString::number(rounds),
                        "--idle",     QString::number(idleSeconds),
                        "--platform", QString::fromLatin1(platform),
                        "--size",     QStringLiteral("%1x%2").arg(size.width()).arg(size.height())};
        if (editorOpen)
            out << QStringLiteral("--editor-open");
        if (!scale.isEmpty())
            out << QStringLiteral("--scale") << QString::fromLatin1(scale);
        return out;
    }
};

class Session {
public:
    Session(AppModel &store, RootView &root, QString files, bool editorOpen)
        : m_store(store), m_root(root), m_files(std::move(files)), m_editorOpen(editorOpen)
    {
    }

    bool prepare()
    {
        const QString path = m_files + QStringLiteral("/talk.mp4");
        if (!makeVideo(path, 40)) {
            say("ffmpeg made no video");
            return false;
        }
        JobOptionsPatch options;
        Strategy strategy;
        strategy.focusMode = QStringLiteral("prefer");
        strategy.maxClips = kClips;
        strategy.minS = 4;
        strategy.maxS = 6;
        options.strategy = strategy;
        options.brief = QString();
        m_store.add(QUrl::fromLocalFile(path), options);
        if (!rendered(600000))
            return false;
        m_videoId = m_store.allClips().first().videoId;
        return true;
    }

    // One round; `frames` gets the frames the players drew in it.
    bool round(int number, int &frames)
    {
        frames = 0;
        m_editorSamples.clear();
        const auto sample = [this] {
            if (m_editorOpen)
                m_editorSamples.append(procStatus().residentMiB);
            return true;
        };
        if (!editor(number, frames) || !notes() || !sample() || !review(frames) || !sample() || !switches() ||
            !sample())
            return false;
        if (m_editorOpen) {
            m_store.setEditorClipId(std::nullopt);
            settle(200);
        }
        if (number % 10 == 0 && !cutAgain())
            return false;
        return true;
    }

    // Every view that plays closed: the library shows, nothing else.
    void closeAll()
    {
        m_store.setEditorClipId(std::nullopt);
        m_store.go(Screen::of(Screen::Kind::Library));
    }

private:
    QStringList readyClips() const
    {
        QStringList ids;
        for (const Clip &clip : m_store.allClips()) {
            if (clip.status == u"ready" && clip.path && clip.posterPath)
                ids.append(clip.id);
        }
        return ids;
    }

    bool rendered(int timeoutMs)
    {
        if (!spinUntil([&] { return readyClips().size() >= kClips; }, timeoutMs)) {
            say("the stand-in rendered %lld clips of %d", qint64(readyClips().size()), kClips);
            return false;
        }
        return true;
    }

    bool editor(int number, int &frames)
    {
        const QStringList clips = readyClips();
        if (clips.isEmpty()) {
            say("no clip to edit");
            return false;
        }
        const QString id = clips.at(number % clips.size());
        m_store.setEditorClipId(id);
        auto *sheet = qobject_cast<ClipEditor *>(m_root.editorSheet());
        if (!sheet || !spinUntil([&] { return sheet->isVisible(); }, 20000)) {
            say("the editor did not open on %s", qPrintable(id));
            return false;
        }
        FrameCount count(sheet->findChild<VideoSurface *>());
        settle(300);
        if (!sheet->playback().isPlaying())
            sheet->playback().toggle();
        const bool played = spinUntil([&] { return count.frames() >= kFramesPerView; }, 20000);
        frames += count.frames();
        if (!played) {
            say("the editor drew %d frames of %s", count.frames(), qPrintable(id));
            return false;
        }
        // Sampled as it plays on, a second apart: its decoders' buffers come and go with the frames.
        for (int i = 0; i < 3; ++i) {
            if (i > 0)
                settle(1000);
            m_editorSamples.append(procStatus().residentMiB);
        }
        if (!m_editorOpen) {
            m_store.setEditorClipId(std::nullopt);
            settle(200);
        }
        return true;
    }

    bool notes()
    {
        AppShell *shell = m_root.shell();
        if (!shell) {
            say("no shell");
            return false;
        }
        shell->openNotes();
        QPointer<QDialog> sheet = shell->notesSheet();
        if (!sheet || !spinUntil([&] { return sheet->isVisible(); }, 10000)) {
            say("the notes sheet did not open");
            return false;
        }
        settle(100);
        sheet->reject();
        settle(100);
        return true;
    }

    bool review(int &frames)
    {
        m_store.go(Screen::of(Screen::Kind::Review));
        ReviewView *page = nullptr;
        if (m_editorOpen) {
            // Under the editor: whatever the page plays or holds while it stays there a while.
            if (!spinUntil([&] { return (page = visibleChild<ReviewView>(&m_root)) != nullptr; }, 20000)) {
                say("the Review page did not show");
                return false;
            }
            settle(1500);
            return true;
        }
        if (!spinUntil(
                [&] {
                    page = visibleChild<ReviewView>(&m_root);
                    return page && page->player() && page->player()->isVisible();
                },
                20000)) {
            say("the Review page showed no player");
            return false;
        }
        // The player started when it was made: count from the next frame on.
        FrameCount count(page->player()->surface());
        const bool played = spinUntil([&] { return count.frames() >= kFramesPerView; }, 20000);
        frames += count.frames();
        if (!played) {
            say("the Review player drew %d frames", count.frames());
            return false;
        }
        return true;
    }

    bool switches()
    {
        const Screen screens[] = {Screen::of(Screen::Kind::Library),  Screen::video(m_videoId),
                                  Screen::of(Screen::Kind::Approved), Screen::of(Screen::Kind::Calendar),
                                  Screen::of(Screen::Kind::Client),   Screen::of(Screen::Kind::Performance),
                                  Screen::of(Screen::Kind::Library)};
        for (const Screen &screen : screens) {
            m_store.go(screen);
            settle(250);
        }
        return true;
    }

    bool cutAgain()
    {
        const auto video = std::find_if(m_store.allVideos().cbegin(), m_store.allVideos().cend(),
                                        [&](const Video &v) { return v.id == m_videoId; });
        if (video == m_store.allVideos().cend() || !video->latestJob) {
            say("no job to cut again");
            return false;
        }
        // The job runs again under its own id or a new one: either way it leaves where it stood.
        const Job before = *video->latestJob;
        m_store.retry(before);
        auto job = [&]() -> std::optional<Job> {
            for (const Video &v : m_store.allVideos()) {
                if (v.id == m_videoId)
                    return v.latestJob;
            }
            return std::nullopt;
        };
        if (!spinUntil([&] { return job() && *job() != before; }, 30000)) {
            say("Cut Again started no job");
            return false;
        }
        if (!spinUntil([&] { return job() && job()->status == u"succeeded"; }, 600000)) {
            say("the cut again did not finish: %s", job() ? qPrintable(job()->status) : "no job");
            return false;
        }
        return rendered(600000);
    }

    AppModel &m_store;
    RootView &m_root;
    QString m_files;
    QString m_videoId;
    bool m_editorOpen = false;

public:
    // The resident sizes taken with the last round's clip editor open.
    QList<double> m_editorSamples;
};

// One series, in this process; lines of "at <label> <MiB> <threads> <frames> <most MiB with the editor open>"
// and "editor <MiB>" for each sample with the editor open, on stdout.
int run(const Options &options)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    benchhome::useHome(home, "job-step=5");
    qputenv("QT_QPA_PLATFORM", options.platform);
    if (!options.scale.isEmpty())
        qputenv("QT_SCALE_FACTOR", options.scale);
    // No sound server here: the players say so at every load.
    qputenv("QT_LOGGING_RULES", "qt.multimedia.*=false");

    int argc = 1;
    char name[] = "viewing_session";
    char *argv[] = {name, nullptr};
    // The window paints as the app's does.
    MediaBackend::beforeTheApplication();
    QApplication app(argc, argv);
    AppModel store;
    if (!startSignedIn(store))
        return 77;
    QMainWindow window;
    RootView *root = showMainWindow(window, store);
    window.resize(options.size);
    settle(300);

    Session session(store, *root, home.path(), options.editorOpen);
    if (!session.prepare())
        return 1;
    settle(1000);
    auto report = [](const QString &label, int frames = 0, double editorMiB = 0) {
        const ProcStatus r = procStatus();
        say("at %s %.1f %d %d %.1f", qPrintable(label), r.residentMiB, r.threads, frames, editorMiB);
    };
    report(QStringLiteral("start"));
    for (int round = 1; round <= options.rounds; ++round) {
        int frames = 0;
        if (!session.round(round, frames))
            return 1;
        settle(500);
        for (const double mib : session.m_editorSamples)
            say("editor %.1f", mib);
        report(QString::number(round), frames,
               *std::max_element(session.m_editorSamples.cbegin(), session.m_editorSamples.cend()));
    }
    settle(options.idleSeconds * 1000);
    report(QStringLiteral("idle"));
    session.closeAll();
    settle(3000);
    report(QStringLiteral("closed"));

    closeMainWindow(window, root, store);
    return 0;
}

struct Series {
    QStringList labels;
    QHash<QString, QList<double>> values; // MiB, threads, frames, most MiB with the editor open
    QList<double> editor;                 // every sample with the editor open
    bool ok = false;
};

Series series(const QString &program, const Options &options)
{
    Series s;
    s.ok =
        runSeries(program, QStringList{"--run"} + options.arguments(), [&](const QList<QByteArray> &words) {
            if (words.size() == 6 && words[0] == "at") {
                const QString label = QString::fromUtf8(words[1]);
                s.labels.append(label);
                s.values[label] = {words[2].toDouble(), words[3].toDouble(), words[4].toDouble(),
                                   words[5].toDouble()};
            } else if (words.size() == 2 && words[0] == "editor") {
                s.editor.append(words[1].toDouble());
            } else {
                return false;
            }
            return true;
        });
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    bool child = false;
    QString before;
    readOptions(argc, argv, [&](const QByteArray &name, const QByteArray &value) {
        if (name == "--run") {
            child = true;
            return false;
        }
        if (name == "--editor-open") {
            options.editorOpen = true;
            return false;
        }
        if (name == "--rounds") {
            options.rounds = std::max(1, value.toInt());
        } else if (name == "--idle") {
            options.idleSeconds = std::max(0, value.toInt());
        } else if (name == "--platform") {
            options.platform = value;
        } else if (name == "--size") {
            const QList<QByteArray> sides = value.split('x');
            if (sides.size() == 2 && sides[0].toInt() > 0 && sides[1].toInt() > 0)
                options.size = QSize(sides[0].toInt(), sides[1].toInt());
        } else if (name == "--scale") {
            options.scale = value;
        } else if (name == "--before") {
            before = QString::fromLocal8Bit(value);
        } else {
            return false;
        }
        return true;
    });
    if (child)
        return run(options);

    QCoreApplication app(argc, argv);
    say("viewing session: %d rounds (clip editor played%s, notes sheet, Review played, 7 page switches; Cut "
        "Again every 10th), then %d s idle, then every playing view closed; %s, %dx%d, scale %s",
        options.rounds, options.editorOpen ? " and kept open through the round" : "", options.idleSeconds,
        options.platform.constData(), options.size.width(), options.size.height(),
        options.scale.isEmpty() ? "1" : options.scale.constData());
    std::vector<std::pair<QString, Series>> runs;
    if (!before.isEmpty())
        runs.emplace_back(QStringLiteral("before"), series(before, options));
    runs.emplace_back(QStringLiteral("after"), series(QCoreApplication::applicationFilePath(), options));

    QString header = QStringLiteral("%1").arg(QStringLiteral("at"), -8);
    for (const auto &[label, s] : runs)
        header += QStringLiteral(" | %1").arg(label + QStringLiteral(": MiB  threads frames editor"), -38);
    say("%s", qPrintable(header));
    const QStringList labels = runs.back().second.labels.size() >= runs.front().second.labels.size()
                                   ? runs.back().second.labels
                                   : runs.front().second.labels;
    for (const QString &at : labels) {
        QString line = QStringLiteral("%1").arg(at, -8);
        for (const auto &[label, s] : runs) {
            const QList<double> v = s.values.value(at);
            line += v.size() == 4 ? QStringLiteral(" | %1 %2 %3 %4")
                                        .arg(v[0], 11, 'f', 1)
                                        .arg(int(v[1]), 8)
                                        .arg(int(v[2]), 7)
                                        .arg(v[3] > 0 ? QString::number(v[3], 'f', 1) : QString(), 7)
                                        .leftJustified(38)
                                  : QStringLiteral(" | %1").arg(QString(), -38);
        }
        say("%s", qPrintable(line));
    }
    for (const auto &[label, s] : runs) {
        const QList<double> fifth = s.values.value(QStringLiteral("5"));
        double most = 0;
        double widest = 0;
        double editorMost = 0;
        int editorOver = 0;
        for (const double editor : s.editor) {
            editorMost = std::max(editorMost, editor);
            editorOver += editor > 400 ? 1 : 0;
        }
        const qsizetype editorSamples = s.editor.size();
        // The last third of the rounds: the size with the editor open once the session is long.
        QList<double> late(s.editor.cbegin() + editorSamples * 2 / 3, s.editor.cend());
        std::sort(late.begin(), late.end());
        for (const QString &at : s.labels) {
            const double mib = s.values.value(at).value(0);
            most = std::max(most, mib);
            bool numbered = false;
            const int round = at.toInt(&numbered);
            if (numbered && round >= 5 && !fifth.isEmpty())
                widest = std::max(widest, std::abs(mib - fifth[0]));
        }
        say("%s: at most %.1f MiB; with the editor open at most %.1f MiB, %d of %lld samples over 400, the "
            "last "
            "third's median %.1f MiB; rounds 5 on stay within %.1f MiB of round 5; closed %.1f MiB, %d "
            "threads%s",
            qPrintable(label), most, editorMost, editorOver, qint64(editorSamples),
            late.isEmpty() ? 0.0 : late.at(late.size() / 2), widest,
            s.values.value(QStringLiteral("closed")).value(0),
            int(s.values.value(QStringLiteral("closed")).value(1)), s.ok ? "" : " (the run failed)");
    }
    bool ok = true;
    for (const auto &[label, s] : runs)
        ok = ok && s.ok;
    return ok ? 0 : 1;
}
