// What the GUI thread pays for one engine revision with a large state. It builds the snapshot benchmark's
// state (20 clients, 1,000 videos, 20,000 clips), gives one video of the largest client a running job,
// applies it to a real store, shows the main window offscreen on that client's library and then on the video's
// page, and applies a series of snapshots in which only the job's progress moves, and a series in which
// one clip of that video is renamed. Every snapshot is decoded off the GUI thread against the lists the store
// holds, as the store's poll does.
//
// Measured on the GUI thread: from handing a decoded snapshot to the store until the event loop is idle again
// (the apply, its signals, the views' updates, layout, and the window's repaint into its offscreen image).
// The last line states the figures against their goals.
#include "AppModel.h"
#include "BenchShell.h"
#include "BenchSnapshot.h"
#include "Records/Snapshot.h"
#include "Views/Root/RootView.h"
#include "Views/Theme.h"
#include "Records/Json.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

using namespace tavo;

namespace {

struct Figures {
    double median = 0;
    double p95 = 0;
    double max = 0;
};

Figures figures(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    auto at = [&](double q) { return values[std::min(values.size() - 1, std::size_t(q * double(values.size())))]; };
    return {at(0.5), at(0.95), values.back()};
}

// The process's peak resident size since the last resetPeakResident(), from the kernel's high-water mark.
double peakResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0; // kilobytes
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The benchmark's own making of the state is no part of what the app holds: what it freed goes back to
// the system and the high-water mark starts again from here.
void resetPeakResident()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        std::fprintf(stderr, "the peak resident size could not be reset: it includes making the state\n");
}

// Counts the events delivered to any object of the application.
class EventCounter : public QObject {
public:
    qint64 count = 0;

protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        ++count;
        return false;
    }
};

// Runs everything the last change set off: posted events (layout requests, deferred updates and deletions),
// due timers and the window's repaint, until a pass delivers no event at all.
void settle()
{
    static EventCounter *counter = [] {
        auto *c = new EventCounter;
        qApp->installEventFilter(c);
        return c;
    }();
    for (int pass = 0; pass < 50; ++pass) {
        const qint64 before = counter->count;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (counter->count == before)
            break;
    }
}

// Where a value stands in the state's text: the value of `key` in the object that starts with the id `id`,
// a number (up to the next ',' or '}') or a text without escapes (its letters, without the quotes).
struct Spot {
    qsizetype at = -1;
    qsizetype length = 0;
};

Spot findValue(const QByteArray &text, const QString &id, const QByteArray &key)
{
    const qsizetype object = text.indexOf("{\"id\":\"" + id.toUtf8() + '"');
    const QByteArray quotedKey = '"' + key + "\":";
    qsizetype at = object < 0 ? -1 : text.indexOf(quotedKey, object);
    if (at < 0)
        return {};
    at += quotedKey.size();
    if (text.at(at) == '"') {
        const qsizetype end = text.indexOf('"', at + 1);
        if (end < 0 || text.sliced(at + 1, end - at - 1).contains('\\'))
            return {};
        return {at + 1, end - at - 1};
    }
    qsizetype end = at;
    while (end < text.size() && text.at(end) != ',' && text.at(end) != '}')
        ++end;
    return {at, end - at};
}

// The engine's next answer as the store's poll hands it over: its text made on a worker thread (the state's
// text is kept compressed: the application holds an answer's text only while it decodes it), decoded
// there against the lists the store holds, and judged against them.
struct Prepared {
    Snapshot next;
    Snapshot held;
    AppModel::Verdict verdict;
};

Prepared nextSnapshot(const AppModel &store, const std::function<QByteArray()> &text, qint64 rev)
{
    Prepared prepared;
    prepared.held = store.held();
    // A thread of its own: a pool's future, waited for, may run its task on the waiting thread instead.
    std::thread worker([&text, &prepared, rev] {
        auto decoded = decodeSnapshot(text(), prepared.held);
        if (!decoded.ok()) {
            std::fprintf(stderr, "decode failed: %s\n", qPrintable(decoded.error().description()));
            std::abort();
        }
        prepared.next = std::move(decoded.value());
        prepared.next.rev = rev;
        prepared.verdict = AppModel::judge(prepared.next, prepared.held);
    });
    worker.join();
    return prepared;
}

} // namespace

// snapshot_apply [revisions [videos]]: 60 revisions of each kind and 1,000 videos (20,000 clips) unless given.
int main(int argc, char **argv)
{
    // Offscreen, painting as soon as asked (the platform's default waits 5 ms before a repaint), and with
    // settings of its own, so the user's are never touched.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("tavo-bench"));
    QCoreApplication::setApplicationName(QStringLiteral("snapshot_apply"));
    const int revisions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int videoCount = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;

    // The state, with one running job on the first video of the client with the most clips.
    QByteArray compressed;
    qsizetype textSize = 0;
    Spot progressSpot;
    Spot titleSpot;
    QString jobId;
    QString clientId;
    QString videoId;
    QString clipId;
    qsizetype clipCount = 0;
    {
        Snapshot base = bench::makeSnapshot(videoCount);
        QMap<QString, qsizetype> clipsOf;
        QMap<QString, QString> clientOf;
        for (const Video &v : std::as_const(base.videos))
            clientOf.insert(v.id, v.workspaceId.value_or(QString()));
        for (const Clip &c : std::as_const(base.clips))
            ++clipsOf[clientOf.value(c.videoId)];
        qsizetype most = -1;
        for (const Workspace &w : std::as_const(base.workspaces)) {
            if (clipsOf.value(w.id) > most)
                most = clipsOf.value(w.id), clientId = w.id;
        }
        for (Video &v : base.videos) {
            if (v.workspaceId != clientId)
                continue;
            videoId = v.id;
            Job &job = *v.latestJob;
            jobId = job.id;
            job.status = QStringLiteral("running");
            job.stage = QStringLiteral("render");
            job.progress = 0;
            job.message = QStringLiteral("Rendering clips");
            job.finishedAt.reset();
            break;
        }
        for (const Clip &c : std::as_const(base.clips)) {
            if (c.videoId == videoId) {
                clipId = c.id;
                break;
            }
        }
        // The shown client's clips have posters on disk, as finished clips do: a row draws pictures it has
        // read once, not a failed read of a missing file at every paint.
        QDir posters(home.path());
        posters.mkpath(QStringLiteral("posters"));
        posters.cd(QStringLiteral("posters"));
        QImage poster(108, 192, QImage::Format_RGB32);
        QSet<QString> shownVideos;
        for (const Video &v : std::as_const(base.videos)) {
            if (v.workspaceId == clientId)
                shownVideos.insert(v.id);
        }
        int hue = 0;
        for (Clip &c : base.clips) {
            if (!shownVideos.contains(c.videoId))
                continue;
            hue = (hue + 37) % 360;
            poster.fill(QColor::fromHsv(hue, 120, 200));
            c.posterPath = posters.filePath(c.id + QStringLiteral(".jpg"));
            if (!poster.save(*c.posterPath, "JPG")) {
                std::fprintf(stderr, "could not write %s\n", qPrintable(*c.posterPath));
                return 1;
            }
        }
        clipCount = base.clips.size();
        const auto encoded = encodeSnapshot(base);
        if (!encoded) {
            std::fprintf(stderr, "encoding failed: %s\n", qPrintable(encoded.error->description()));
            return 1;
        }
        textSize = encoded.json.size();
        progressSpot = findValue(encoded.json, jobId, "progress");
        titleSpot = findValue(encoded.json, clipId, "title");
        if (progressSpot.at < 0 || titleSpot.at < 0) {
            std::fprintf(stderr, "the job's progress or the clip's title is not in the state's text\n");
            return 1;
        }
        compressed = qCompress(encoded.json, 1);
    }
    resetPeakResident();
    std::printf("snapshot: %.1f MiB, %d videos, %lld clips; client %s, running job on %s, renamed clip %s\n",
                double(textSize) / (1024.0 * 1024.0), videoCount, qint64(clipCount), qPrintable(clientId),
                qPrintable(videoId), qPrintable(clipId));

    // A store past set-up, the account check and onboarding, on the largest client, with no engine.
    installTheme();
    AppModel store;
    bench::signInWithoutEngine(store);
    store.setWorkspaceId(clientId);
    store.setSelection(SidebarItem::of(SidebarItem::Kind::Library));

    // The main window as the application builds it.
    QMainWindow window;
    RootView *root = bench::buildMainWindow(window, store);
    window.show();
    settle();
    QImage image(window.size() * window.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(window.devicePixelRatio());

    qint64 rev = 1000;
    // The store's lists it replaces are released in the measured time, as they are after a real apply.
    // Where the time of each revision went: the apply with its signals and the views' updates they run, the
    // release of what the store let go, and the posted work: layout, deferred updates, and the window's
    // repaint of what changed into its offscreen image (the platform's backing store), as a shown window
    // repaints. Not counted, and given beside for comparison: a paint of the whole window into an image of
    // our own, which no revision makes the application do.
    std::vector<double> parts[3];
    std::vector<double> wholePaints;
    auto timed = [&](Prepared prepared) {
        QElapsedTimer timer;
        timer.start();
        qint64 at[3];
        store.apply(prepared.next, std::move(prepared.held), prepared.verdict);
        at[0] = timer.nsecsElapsed();
        prepared = {};
        at[1] = timer.nsecsElapsed();
        settle();
        at[2] = timer.nsecsElapsed();
        for (int i = 0; i < 3; ++i)
            parts[i].push_back(double(at[i] - (i ? at[i - 1] : 0)) / 1e6);
        QElapsedTimer whole;
        whole.start();
        window.render(&image);
        wholePaints.push_back(double(whole.nsecsElapsed()) / 1e6);
        return double(at[2]) / 1e6;
    };

    // Each revision's text: the state's, with the job's progress and the clip's title as the engine has them
    // at that revision (a renamed clip keeps its name in every later one).
    int progress = 0;
    int renames = 0;
    auto revisionText = [&] {
        QByteArray text = qUncompress(compressed);
        std::vector<std::pair<Spot, QByteArray>> edits;
        if (progress)
            edits.push_back({progressSpot, QByteArray::number(1 + progress % 99)});
        if (renames)
            edits.push_back({titleSpot, QStringLiteral("Renamed clip %1").arg(renames).toUtf8()});
        // The later spot first, so that the earlier one stays where it was found.
        std::sort(edits.begin(), edits.end(), [](const auto &a, const auto &b) { return a.first.at > b.first.at; });
        for (const auto &[spot, value] : edits)
            text.replace(spot.at, spot.length, value);
        return text;
    };

    // The first full apply, onto the empty window.
    const double first = timed(nextSnapshot(store, revisionText, ++rev));
    std::printf("first full apply: %.1f ms (peak resident so far %.0f MiB)\n", first, peakResidentMiB());

    auto series = [&](const char *page, const char *what, int &counter) {
        std::vector<double> times;
        for (auto &part : parts)
            part.clear();
        wholePaints.clear();
        for (int i = 0; i < revisions; ++i) {
            ++rev;
            ++counter;
            times.push_back(timed(nextSnapshot(store, revisionText, rev)));
        }
        const Figures f = figures(times);
        std::printf("%-11s %-15s median %6.2f ms  p95 %6.2f ms  max %6.2f ms  (%d revisions; peak resident %.0f MiB)\n",
                    page, what, f.median, f.p95, f.max, revisions, peakResidentMiB());
        std::printf("%-27s medians: apply and views %.2f ms, release %.2f ms, layout and repaint %.2f ms; "
                    "whole window painted again, not counted: %.2f ms\n",
                    "", figures(parts[0]).median, figures(parts[1]).median, figures(parts[2]).median,
                    figures(wholePaints).median);
        return f;
    };

    // The library of the largest client.
    const Figures libraryProgress = series("library", "moved progress", progress);
    const Figures libraryRename = series("library", "renamed clip", renames);

    // One of its video pages, chosen as a user does (the sidebar's selection), the one whose job runs.
    store.setSelection(SidebarItem::video(videoId));
    settle();
    // >>> The video's page. Chosen through the store, the page shows whatever VideosPlace builds for a
    // video; until the video page (VideoView) lands there, that is a placeholder, and the figures below
    // are those of the window around it. Once it lands, nothing here changes: the line below names it.
    const QWidget *videoPage = root->findChild<QWidget *>(QStringLiteral("videoPage"));
    if (!videoPage) {
        std::fprintf(stderr, "the video's page did not show\n");
        return 1;
    }
    bool realPage = false;
    for (const QWidget *child : videoPage->findChildren<QWidget *>())
        realPage = realPage || child->inherits("tavo::VideoView");
    std::printf("video page: %s\n", realPage ? "VideoView" : "placeholder (the video page has not landed)");
    // <<<
    const Figures videoProgress = series("video page", "moved progress", progress);
    const Figures videoRename = series("video page", "renamed clip", renames);

    const double peak = peakResidentMiB();
    const double progressMedian = std::max(libraryProgress.median, videoProgress.median);
    const double progressP95 = std::max(libraryProgress.p95, videoProgress.p95);
    const double renameP95 = std::max(libraryRename.p95, videoRename.p95);
    const bool met = progressMedian <= 4 && progressP95 <= 16 && renameP95 <= 16 && first <= 250 && peak <= 300;
    std::printf("moved progress: median %.2f ms (<= 4), p95 %.2f ms (<= 16); renamed clip: p95 %.2f ms (<= 16); "
                "first full apply: %.0f ms (<= 250); peak resident: %.0f MiB (<= 300); %s\n",
                progressMedian, progressP95, renameP95, first, peak, met ? "goals met" : "goals missed");
    return 0;
}
