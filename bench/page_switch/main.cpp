// Page switches in a library of many clips, in the real main window (offscreen), the store fed a state
// directly (no engine): one client with 20 clips to a video, three in eight of them approved, every clip with
// a 720 by 1280 poster on disk, as the engine renders them, and half of the clips sharing their poster file
// with another clip. The sidebar's choice goes Approved, Library, a video's page, Review, round after round.
//
// Figures, for each page, the first switch to it and the later ones:
//   shown      from the sidebar's choice until the end of the first window repaint that painted the page's
//              content (a clip card, a video row, Review's clip title) (ms)
//   settled    until the last window repaint within a second of the choice: pictures read late, layout that
//              came after (ms)
//   block      the longest the GUI thread answered none of a 2 ms timer's ticks in that second (ms)
//   work       the GUI thread's own processor time until shown (ms): on a machine that others share, where
//              waiting for a processor stretches the times above, compare this
//
//   page_switch [--clips N[,N...]] [--rounds N] [--before PROGRAM] [--posters FOLDER]
//                                                                          (default 80,800; 4 rounds)
//
// Each series runs in a process of its own on the same pictures (made in FOLDER when missing there; the
// videos need ffmpeg), in a home of its own: the media framework finds no record of its plugins there and
// reads them all again, as at a first run, when Review first needs it. With
// --before, PROGRAM is this benchmark built from another tree (an older version of the app) and both series
// are printed side by side. Build it in Release without sanitizers (TAVO_BUILD_BENCH).
#include "AppModel.h"
#include "BenchHome.h"
#include "BenchSeries.h"
#include "BenchShell.h"
#include "BenchSnapshot.h"
#include "BenchVideo.h"
#include "BlockMeter.h"
#include "RepaintWatch.h"
#include "Views/Clips/ClipCard.h"
#include "Views/Library/VideoRow.h"
#include "Views/Players/MediaBackend.h"
#include "Views/Review/ApprovedView.h"
#include "Views/Root/RootView.h"
#include "Views/Shell/AppShell.h"
#include "Views/Video/VideoView.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using namespace tavo;
using namespace tavo::bench;

namespace {

constexpr int kClipsPerVideo = 20; // as the shared state makes them
constexpr int kWatchMs = 1000;
constexpr int kClipFiles = 4;

enum class PageKind { Approved, Library, Video, Review };
constexpr PageKind kPages[] = {PageKind::Approved, PageKind::Library, PageKind::Video, PageKind::Review};

const char *nameOf(PageKind page)
{
    switch (page) {
    case PageKind::Approved:
        return "Approved";
    case PageKind::Library:
        return "Library";
    case PageKind::Video:
        return "video page";
    case PageKind::Review:
        return "Review";
    }
    return "";
}

// ---------------------------------------------------------------- the pictures

// A poster as the engine renders one: 720 by 1280, a picture of its own (a gradient and shapes), as JPEG.
bool makePosters(const QString &folder, int count)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/poster-%1.jpg").arg(i);
        if (QFile::exists(path))
            continue;
        QImage image(720, 1280, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient fade(0, 0, 720, 1280);
        fade.setColorAt(0, QColor::fromHsv(i * 37 % 360, 140, 220));
        fade.setColorAt(1, QColor::fromHsv((i * 37 + 120) % 360, 200, 60));
        painter.fillRect(image.rect(), fade);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int k = 0; k < 12; ++k) {
            painter.setBrush(QColor::fromHsv((i * 53 + k * 29) % 360, 180, 200, 160));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QPointF((i * 97 + k * 131) % 720, (i * 61 + k * 211) % 1280), 40 + k * 9,
                                60 + k * 7);
        }
        painter.end();
        if (!image.save(path, "JPG", 85)) {
            say("could not write %s", qPrintable(path));
            return false;
        }
    }
    // The rendered clips, a few files that every clip shares: Review plays one.
    for (int i = 0; i < kClipFiles; ++i) {
        const QString path = folder + QStringLiteral("/clip-%1.mp4").arg(i);
        if (!QFile::exists(path) && !makeVideo(path, 5, QSize(360, 640), 30)) {
            say("ffmpeg made no video");
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- the state

// One client holding `clips` clips (the others empty); every clip's poster on disk, the second half sharing
// the files of the first.
Snapshot libraryOf(int clips, const QString &posters)
{
    Snapshot s = makeSnapshot((clips + kClipsPerVideo - 1) / kClipsPerVideo);
    const QString client = s.workspaces.first().id;
    for (Video &video : s.videos)
        video.workspaceId = client;
    QList<Clip> kept;
    for (qsizetype i = 0; i < s.clips.size() && i < clips; ++i) {
        Clip clip = s.clips[i];
        clip.review = i % 8 < 3 ? QStringLiteral("approved") : QStringLiteral("unreviewed");
        const qsizetype file = i < (clips + 1) / 2 ? i : i - (clips + 1) / 2;
        clip.posterPath = posters + QStringLiteral("/poster-%1.jpg").arg(file);
        clip.path = posters + QStringLiteral("/clip-%1.mp4").arg(i % kClipFiles);
        kept.append(clip);
    }
    s.clips = kept;
    QList<Publication> publications;
    for (Publication p : s.publications.value_or(QList<Publication>())) {
        if (std::any_of(kept.cbegin(), kept.cend(), [&](const Clip &c) { return c.id == p.clipId; })) {
            p.workspaceId = client;
            publications.append(p);
        }
    }
    s.publications = publications;
    return s;
}

// ---------------------------------------------------------------- the watch

// The content that tells a page is there.
std::function<bool(QWidget *)> contentOf(PageKind page)
{
    switch (page) {
    case PageKind::Approved:
        return [](QWidget *w) { return qobject_cast<ClipCard *>(w) && inside<ApprovedView>(w); };
    case PageKind::Library:
        return [](QWidget *w) { return qobject_cast<VideoRow *>(w) != nullptr; };
    case PageKind::Video:
        return [](QWidget *w) { return qobject_cast<ClipCard *>(w) && inside<VideoView>(w); };
    case PageKind::Review:
        return [](QWidget *w) { return w->objectName() == u"clipTitle"; };
    }
    return {};
}

SidebarItem itemOf(PageKind page, const QString &videoId)
{
    switch (page) {
    case PageKind::Approved:
        return SidebarItem::of(SidebarItem::Kind::Approved);
    case PageKind::Library:
        return SidebarItem::of(SidebarItem::Kind::Library);
    case PageKind::Video:
        return SidebarItem::video(videoId);
    case PageKind::Review:
        return SidebarItem::of(SidebarItem::Kind::Review);
    }
    return {};
}

// One series; lines on stdout: "switch <page> <shown ms> <settled ms> <block ms>" per switch.
int run(int clips, const QString &posters, int rounds)
{
    QTemporaryDir home;
    if (!enterOwnHome(home))
        return 2;
    qputenv("QT_LOGGING_RULES", "qt.multimedia.*=false");
    // The window paints as the app's does.
    MediaBackend::beforeTheApplication();
    const auto app = seriesApplication("page_switch");
    nameAsTavo();

    const Snapshot state = libraryOf(clips, posters);
    AppModel store;
    signInWithoutEngine(store);
    store.apply(state);
    store.setWorkspaceId(state.workspaces.first().id);
    store.setSelection(SidebarItem::of(SidebarItem::Kind::Library));
    const QString videoId = state.videos.first().id;

    RepaintWindow window;
    RootView *root = buildMainWindow(window, store);
    window.clock.start();
    window.show();
    QApplication::setActiveWindow(&window);
    settle(1000);
    if (!root->shell()) {
        say("the main window shows no shell");
        return 1;
    }
    say("state: %lld clips, %lld approved, %lld videos", qint64(store.clips().size()),
        qint64(store.approved().size()), qint64(store.videos().size()));

    PaintWatch watch(window);
    app->installEventFilter(&watch);
    BlockMeter meter;
    for (int round = 0; round < rounds; ++round) {
        for (const PageKind page : kPages) {
            window.isContent = contentOf(page);
            const Acted chosen =
                actAndWatch(window, meter, kWatchMs, [&] { store.setSelection(itemOf(page, videoId)); });
            qint64 shown = -1;
            qint64 settled = -1;
            double work = -1;
            for (const RepaintWindow::Repaint &r : window.repaints) {
                if (r.at < chosen.at)
                    continue;
                if (r.content && shown < 0) {
                    shown = r.at - chosen.at;
                    work = r.work - chosen.work;
                }
                settled = r.at - chosen.at;
            }
            say("switch %d %lld %lld %lld %.0f", int(page), shown, settled,
                qint64(meter.longestNs / 1'000'000), work);
        }
    }
    app->removeEventFilter(&watch);
    window.close();
    delete root;
    settle(300);
    return 0;
}

// ---------------------------------------------------------------- the parent

struct Switch {
    double shown = -1;
    double settled = -1;
    double block = -1;
    double work = -1;
};

struct Series {
    std::map<int, std::vector<Switch>> pages; // by PageKind, in order
    bool ok = false;
};

Series series(const QString &program, int clips, const QString &posters, int rounds)
{
    Series s;
    s.ok = runSeries(
        program, {"--run", QString::number(clips), "--posters", posters, "--rounds", QString::number(rounds)},
        [&](const QList<QByteArray> &words) {
            if (words.size() != 6 || words[0] != "switch")
                return false;
            s.pages[words[1].toInt()].push_back(
                Switch{words[2].toDouble(), words[3].toDouble(), words[4].toDouble(), words[5].toDouble()});
            return true;
        });
    return s;
}

double worst(const std::vector<Switch> &switches, double Switch::*field, size_t from)
{
    double w = -1;
    for (size_t i = from; i < switches.size(); ++i)
        w = std::max(w, switches[i].*field);
    return w;
}

double median(const std::vector<Switch> &switches, double Switch::*field, size_t from)
{
    std::vector<double> values;
    for (size_t i = from; i < switches.size(); ++i)
        values.push_back(switches[i].*field);
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString figure(double ms)
{
    return ms < 0 ? QStringLiteral("none") : QString::number(ms, 'f', 0);
}

} // namespace

int main(int argc, char **argv)
{
    QList<int> sizes{80, 800};
    int rounds = 4;
    QString before;
    int runClips = 0;
    QString posters;
    readOptions(argc, argv, [&](const QByteArray &name, const QByteArray &value) {
        if (name == "--run")
            runClips = std::max(1, value.toInt());
        else if (name == "--posters")
            posters = QString::fromLocal8Bit(value);
        else if (name == "--clips")
            sizes = sizesOf(value);
        else if (name == "--rounds")
            rounds = std::max(2, value.toInt());
        else if (name == "--before")
            before = QString::fromLocal8Bit(value);
        else
            return false;
        return true;
    });
    if (runClips > 0)
        return run(runClips, posters, rounds);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir scratch;
    if (posters.isEmpty())
        posters = scratch.path() + QStringLiteral("/posters");
    say("page switch: the sidebar's choice of Approved, Library, a video's page and Review, %d rounds, in a "
        "1280 by 820 window; goal: shown within 100 ms, no block over 50 ms",
        rounds);
    bool ok = true;
    for (const int clips : sizes) {
        if (!makePosters(posters, (clips + 1) / 2))
            return 1;
        std::vector<std::pair<QString, Series>> runs;
        if (!before.isEmpty())
            runs.emplace_back(QStringLiteral("before"), series(before, clips, posters, rounds));
        runs.emplace_back(QStringLiteral("after"),
                          series(QCoreApplication::applicationFilePath(), clips, posters, rounds));
        say("%d clips", clips);
        say("  %-10s %-7s | %-33s | %-42s", "", "", "first switch (ms)", "later switches (ms)");
        say("  %-10s %-7s | %-6s %-8s %-6s %-8s | %-14s %-8s %-9s %-8s", "", "", "shown", "settled", "block",
            "work", "shown med/max", "settled", "block max", "work max");
        bool met = true;
        for (const PageKind page : kPages) {
            for (const auto &[label, s] : runs) {
                ok = ok && s.ok;
                const auto found = s.pages.find(int(page));
                if (found == s.pages.end() || found->second.empty()) {
                    say("  %-10s %-7s | no figures", nameOf(page), qPrintable(label));
                    met = met && &s != &runs.back().second;
                    continue;
                }
                const std::vector<Switch> &w = found->second;
                say("  %-10s %-7s | %-6s %-8s %-6s %-8s | %-14s %-8s %-9s %-8s", nameOf(page),
                    qPrintable(label), qPrintable(figure(w[0].shown)), qPrintable(figure(w[0].settled)),
                    qPrintable(figure(w[0].block)), qPrintable(figure(w[0].work)),
                    qPrintable(figure(median(w, &Switch::shown, 1)) + u'/' +
                               figure(worst(w, &Switch::shown, 1))),
                    qPrintable(figure(median(w, &Switch::settled, 1))),
                    qPrintable(figure(worst(w, &Switch::block, 1))),
                    qPrintable(figure(worst(w, &Switch::work, 1))));
                if (&s == &runs.back().second) {
                    met = met && w[0].shown >= 0 && worst(w, &Switch::shown, 0) <= 100 &&
                          worst(w, &Switch::block, 0) <= 50;
                    for (const Switch &one : w)
                        met = met && one.shown >= 0;
                }
            }
        }
        say("  after: %s", met ? "every switch shown within 100 ms, no block over 50 ms"
                               : "NOT every switch shown within 100 ms with no block over 50 ms");
    }
    return ok ? 0 : 1;
}
