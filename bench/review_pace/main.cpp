// Quick decisions in Review, in the real main window (offscreen) against the stand-in engine, in a library
// with the history an hour of use leaves: videos that failed to cut ("Needs you": a text file, an empty file,
// a cut-off video, a folder), every picture request put off with Esc, the engine killed and started again,
// and the videos dropped all at once. "A" is pressed at 2.4 a second, as quick hands do, the keys arriving
// from outside the GUI thread as the window system's do, so a blocked GUI thread makes them wait.
//
// Figures, for each library size:
//   key to next clip shown   from the key's arrival to the first paint of the next clip's title (ms)
//   longest block            the longest the GUI thread answered nothing while the keys came (ms)
//   stored                   decisions the engine holds, out of the decisions made
//
//   review_pace [--clips N[,N...]] [--presses N] [--kills N] [--before PROGRAM] [--library FOLDER]
//                                                                     (default 80,800; 30 presses; 3 kills)
//
// The library of each size is made once (the stand-in renders every clip; with --library it is kept in FOLDER
// and made only when missing there) and each series runs in a process of its own on a copy of it. With
// --before, PROGRAM is this benchmark built from another tree (an older version of the app) and both series
// are printed side by side. Build it in Release without sanitizers (TAVO_BUILD_BENCH); it needs ffmpeg and
// the stand-in engine built beside it (share/tavo/bin).
#include "AppModel.h"
#include "BenchHome.h"
#include "BenchSeries.h"
#include "BenchShell.h"
#include "BenchVideo.h"
#include "BlockMeter.h"
#include "EngineState.h"
#include "Processes.h"
#include "Views/Players/ClipPlayer.h"
#include "Views/Review/ReviewView.h"
#include "Views/Root/RootView.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

using namespace tavo;
using namespace tavo::bench;

namespace {

constexpr int kClipsPerVideo = 10;
constexpr int kKeyIntervalMs = 417; // 2.4 a second
constexpr QByteArrayView kStandin = "job-step=5";

// ---------------------------------------------------------------- the engine

bool connected(const AppModel &store)
{
    return store.engineState().isReady() && store.client() && !store.workspaces().isEmpty();
}

qsizetype readyClips(const AppModel &store)
{
    return std::count_if(store.allClips().cbegin(), store.allClips().cend(), [](const Clip &clip) {
        return clip.status == u"ready" && clip.path && clip.posterPath;
    });
}

bool cutting(const AppModel &store)
{
    return !store.activeJobs().isEmpty();
}

// Kills the engine as a crash would and waits for the store to have started and reached another one.
bool killEngine(AppModel &store, const QString &home)
{
    const std::shared_ptr<EngineClient> before = store.client();
    const QList<qint64> engines = testsupport::enginesOf(home);
    if (engines.isEmpty())
        return false;
    for (const qint64 pid : engines)
        ::kill(pid_t(pid), SIGKILL);
    if (!spinUntil([&] { return connected(store) && store.client() != before; }, 120000)) {
        say("the store did not come back after the engine was killed: %s",
            qPrintable(store.engineState().message));
        return false;
    }
    // Each start reads the account again; the bench's home holds no account token, and a user who is
    // signed in stays so across a restart.
    store.setAccountChecked(true);
    store.setSignedIn(true);
    return true;
}

// ---------------------------------------------------------------- making the library

// Videos enough for `clips` clips, dropped all at once, and the inputs that fail; waits until every clip is
// rendered and every cut ended.
// The application of one process of this bench (making a library, or one series) in `home`.
std::unique_ptr<QApplication> application(const QString &home)
{
    benchhome::useHome(home, kStandin.toByteArray());
    // No sound server here: the players say so at every load.
    qputenv("QT_LOGGING_RULES", "qt.multimedia.*=false");
    static int argc = 1;
    static char name[] = "review_pace";
    static char *argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

int prepare(const QString &home, int clips)
{
    const std::unique_ptr<QApplication> app = application(home);
    AppModel store;
    if (!startSignedIn(store))
        return 77;

    const QString files = home + QStringLiteral("/talks");
    QDir().mkpath(files);
    const QString first = files + QStringLiteral("/talk-001.mp4");
    if (!makeVideo(first, 60, QSize(320, 180), 10)) {
        say("ffmpeg made no video");
        return 1;
    }
    const int videos = (clips + kClipsPerVideo - 1) / kClipsPerVideo;
    QList<QUrl> urls{QUrl::fromLocalFile(first)};
    for (int i = 2; i <= videos; ++i) {
        const QString copy = files + QStringLiteral("/talk-%1.mp4").arg(i, 3, 10, QLatin1Char('0'));
        QFile::copy(first, copy);
        urls.append(QUrl::fromLocalFile(copy));
    }
    // What fails: a text file, an empty file, a video cut off half way, a folder.
    const QString text = files + QStringLiteral("/notes.txt");
    {
        QFile f(text);
        f.open(QIODevice::WriteOnly);
        f.write("Not a video, only words.\n");
    }
    const QString empty = files + QStringLiteral("/empty.mp4");
    QFile(empty).open(QIODevice::WriteOnly);
    const QString cut = files + QStringLiteral("/cut-off.mp4");
    {
        QFile source(first);
        QFile f(cut);
        if (source.open(QIODevice::ReadOnly) && f.open(QIODevice::WriteOnly))
            f.write(source.read(source.size() / 2));
    }
    const QString folder = files + QStringLiteral("/a folder");
    QDir().mkpath(folder);
    urls << QUrl::fromLocalFile(text) << QUrl::fromLocalFile(empty) << QUrl::fromLocalFile(cut)
         << QUrl::fromLocalFile(folder);

    JobOptionsPatch options;
    Strategy strategy;
    strategy.focusMode = QStringLiteral("prefer");
    strategy.maxClips = kClipsPerVideo;
    strategy.minS = 4;
    strategy.maxS = 5;
    options.strategy = strategy;
    options.brief = QString();
    for (const QUrl &url : urls)
        store.add(url, options);
    settle(2000);
    QElapsedTimer clock;
    clock.start();
    if (!spinUntil([&] { return readyClips(store) >= clips && !cutting(store); }, 3600 * 1000)) {
        say("the stand-in rendered %lld clips of %d", qint64(readyClips(store)), clips);
        return 1;
    }
    say("made: %lld videos, %lld clips (%lld ready), %lld picture requests in %.0f s",
        qint64(store.allVideos().size()), qint64(store.allClips().size()), qint64(readyClips(store)),
        qint64(store.resourceRequests().size()), clock.elapsed() / 1000.0);
    store.shutdown();
    settle(500);
    return 0;
}

// ---------------------------------------------------------------- the presses

// Keys from outside the GUI thread, at the pace of quick hands; each remembers when it was sent.
class Keyboard : public QThread {
public:
    Keyboard(QWidget *target, int presses) : m_target(target), m_presses(presses) {}
    std::vector<qint64> sentAt; // ms on `clock`, written before each key is posted
    QElapsedTimer clock;

protected:
    void run() override
    {
        for (int i = 0; i < m_presses; ++i) {
            sentAt[size_t(i)] = clock.elapsed();
            QCoreApplication::postEvent(
                m_target, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
            QCoreApplication::postEvent(
                m_target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
            QThread::msleep(kKeyIntervalMs);
        }
    }

private:
    QPointer<QWidget> m_target;
    int m_presses;
};

// Watches the GUI thread: when each key reached it, when the next clip's title was painted after it.
class Watch : public QObject {
public:
    Watch(const Keyboard &keys, QWidget *title) : m_keys(keys), m_title(title) {}
    std::vector<qint64> arrived; // ms the key press was dispatched
    std::vector<qint64> shown;   // ms the title was first painted after the key was handled
    int unpainted = 0;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_A &&
            !static_cast<QKeyEvent *>(event)->spontaneous()) {
            arrived.push_back(m_keys.clock.elapsed());
            if (shown.size() + 1 < arrived.size()) {
                shown.push_back(arrived.at(shown.size() + 1) - 1); // no paint came before the next key
                ++unpainted;
            }
        } else if (event->type() == QEvent::Paint && watched == m_title && shown.size() < arrived.size()) {
            shown.push_back(m_keys.clock.elapsed());
        }
        return false;
    }

private:
    const Keyboard &m_keys;
    QPointer<QWidget> m_title;
};

int blockedWarnings = 0;
QtMessageHandler passOn = nullptr;

void countWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("main thread blocked")))
        ++blockedWarnings;
    if (passOn)
        passOn(type, context, message);
}

// One series on a copy of the library in `library`; lines on stdout: "key <ms>" per press, "block <ms>",
// "stored <n> <made>", "warnings <n>".
int run(const QString &library, int presses, int kills)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), library + QStringLiteral("/."), home.path()});
    if (!copy.waitForFinished(-1) || copy.exitCode() != 0) {
        say("the library was not copied");
        return 2;
    }
    passOn = qInstallMessageHandler(countWarnings);
    const std::unique_ptr<QApplication> app = application(home.path());
    AppModel store;
    if (!startSignedIn(store))
        return 77;
    QMainWindow window;
    RootView *root = showMainWindow(window, store);
    if (!spinUntil([&] { return readyClips(store) > 0 && store.reviewQueueCount() > 0; }, 60000)) {
        say("the library has no clip to review");
        return 1;
    }

    // The history: the engine killed and started again, and every picture request put off with Esc.
    for (int i = 0; i < kills; ++i) {
        if (!killEngine(store, home.path()))
            return 1;
        settle(500);
    }
    int putOff = 0;
    while (spinUntil([&] { return root->requestSheet() && root->requestSheet()->isVisible(); }, 3000)) {
        root->requestSheet()->reject();
        ++putOff;
        settle(20);
    }

    store.go(Screen::of(Screen::Kind::Review));
    ReviewView *page = nullptr;
    if (!spinUntil(
            [&] {
                for (ReviewView *view : root->findChildren<ReviewView *>()) {
                    if (view->isVisible())
                        page = view;
                }
                return page && page->player() && page->player()->isVisible();
            },
            30000)) {
        say("the Review page showed no player");
        return 1;
    }
    auto *form = page->findChild<QWidget *>(QStringLiteral("reviewingForm"));
    auto *title = page->findChild<QWidget *>(QStringLiteral("clipTitle"));
    QApplication::setActiveWindow(&window);
    settle(1500);
    if (!form || !title || QApplication::focusWidget() != form) {
        say("the reviewing form does not hold the keyboard");
        return 1;
    }
    const qsizetype queued = store.reviewQueueCount();
    say("history: %lld failed videos, %d picture requests put off, %d engine kills; %lld clips, %lld to "
        "review",
        qint64(store.needsYouItems().size()), putOff, kills, qint64(store.allClips().size()), qint64(queued));
    const auto approved = [](const QList<Clip> &clips) {
        return std::count_if(clips.cbegin(), clips.cend(),
                             [](const Clip &c) { return c.review == u"approved"; });
    };
    const qsizetype approvedBefore = approved(store.allClips());

    Keyboard keys(form, presses);
    keys.sentAt.assign(size_t(presses), 0);
    Watch watch(keys, title);
    app->installEventFilter(&watch);
    BlockMeter meter;
    blockedWarnings = 0;
    keys.clock.start();
    meter.start();
    keys.start();
    spinUntil([&] { return keys.isFinished() && watch.shown.size() >= watch.arrived.size(); }, 600000);
    settle(1000);
    meter.stop();
    app->removeEventFilter(&watch);

    const qsizetype made = approved(store.allClips()) - approvedBefore;
    // The engine's word, once what was sent has had time to arrive.
    qsizetype stored = -1;
    spinUntil(
        [&] {
            const std::optional<Snapshot> state = engineState(store);
            stored = state ? approved(state->clips) - approvedBefore : -1;
            return stored >= made;
        },
        30000);
    for (size_t i = 0; i < watch.shown.size() && i < keys.sentAt.size(); ++i)
        say("key %lld", qint64(watch.shown[i] - keys.sentAt[i]));
    say("block %lld", qint64(meter.longestNs / 1'000'000));
    say("stored %lld %lld", qint64(stored), qint64(made));
    say("warnings %d %d", blockedWarnings, watch.unpainted);

    closeMainWindow(window, root, store);
    return 0;
}

// ---------------------------------------------------------------- the parent

struct Series {
    std::vector<double> keys;
    double block = -1;
    qint64 stored = -1;
    qint64 made = -1;
    int warnings = 0;
    int unpainted = 0;
    bool ok = false;

    double at(double q) const
    {
        if (keys.empty())
            return -1;
        std::vector<double> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        return sorted[size_t(
            std::min<double>(double(sorted.size() - 1), q * double(sorted.size() - 1) + 0.5))];
    }
};

Series series(const QString &program, const QString &library, int presses, int kills)
{
    Series s;
    s.ok = runSeries(
        program, {"--run", library, "--presses", QString::number(presses), "--kills", QString::number(kills)},
        [&](const QList<QByteArray> &words) {
            if (words.size() == 2 && words[0] == "key")
                s.keys.push_back(words[1].toDouble());
            else if (words.size() == 2 && words[0] == "block")
                s.block = words[1].toDouble();
            else if (words.size() == 3 && words[0] == "stored")
                s.stored = words[1].toLongLong(), s.made = words[2].toLongLong();
            else if (words.size() == 3 && words[0] == "warnings")
                s.warnings = words[1].toInt(), s.unpainted = words[2].toInt();
            else
                return false;
            return true;
        });
    return s;
}

bool made(const QString &library, int clips)
{
    if (QFile::exists(library + QStringLiteral("/made")))
        return true;
    QDir(library).removeRecursively();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--prepare", library, "--clips", QString::number(clips)});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        say("the library of %d clips was not made", clips);
        return false;
    }
    QFile mark(library + QStringLiteral("/made"));
    return mark.open(QIODevice::WriteOnly);
}

} // namespace

int main(int argc, char **argv)
{
    QList<int> sizes{80, 800};
    int presses = 30;
    int kills = 3;
    QString before;
    QString library;
    QString runOn;
    QString prepareIn;
    readOptions(argc, argv, [&](const QByteArray &name, const QByteArray &value) {
        if (name == "--run")
            runOn = QString::fromLocal8Bit(value);
        else if (name == "--prepare")
            prepareIn = QString::fromLocal8Bit(value);
        else if (name == "--clips")
            sizes = sizesOf(value);
        else if (name == "--presses")
            presses = std::max(1, value.toInt());
        else if (name == "--kills")
            kills = std::max(0, value.toInt());
        else if (name == "--before")
            before = QString::fromLocal8Bit(value);
        else if (name == "--library")
            library = QString::fromLocal8Bit(value);
        else
            return false;
        return true;
    });
    if (!prepareIn.isEmpty())
        return prepare(prepareIn, sizes.value(0));
    if (!runOn.isEmpty())
        return run(runOn, presses, kills);

    QCoreApplication app(argc, argv);
    QTemporaryDir scratch;
    if (library.isEmpty())
        library = scratch.path();
    say("review pace: \"A\" pressed %d times at 2.4 a second in Review, after %d engine kills, every picture "
        "request put off and four failed videos",
        presses, kills);
    bool ok = true;
    for (const int clips : sizes) {
        const QString folder = library + QStringLiteral("/library-%1").arg(clips);
        if (!made(folder, clips))
            return 1;
        std::vector<std::pair<QString, Series>> runs;
        if (!before.isEmpty())
            runs.emplace_back(QStringLiteral("before"), series(before, folder, presses, kills));
        runs.emplace_back(QStringLiteral("after"),
                          series(QCoreApplication::applicationFilePath(), folder, presses, kills));
        say("%d clips%s", clips, "");
        say("  %-8s | %-32s | %-18s | %-16s | %s", "", "key to next clip shown (ms)", "longest block (ms)",
            "stored / made", "\"main thread blocked\"");
        say("  %-8s | %-32s | %-18s | %-16s |", "", "median   p90     worst", "", "");
        for (const auto &[label, s] : runs) {
            say("  %-8s | %-8.0f %-7.0f %-15.0f | %-18.0f | %-16s | %d", qPrintable(label), s.at(0.5),
                s.at(0.9), s.at(1.0), s.block,
                qPrintable(QStringLiteral("%1 / %2").arg(s.stored).arg(s.made)), s.warnings);
            ok = ok && s.ok;
        }
        const Series &after = runs.back().second;
        if (!after.ok || after.keys.empty()) {
            say("  after: the run failed");
            continue;
        }
        say("  after: median %s 16 ms, worst %s 100 ms, block %s 50 ms, %s", after.at(0.5) <= 16 ? "<=" : ">",
            after.at(1.0) <= 100 ? "<=" : ">", after.block <= 50 ? "<=" : ">",
            after.stored == after.made && after.made == presses ? "every decision stored"
                                                                : "NOT every decision stored");
    }
    return ok ? 0 : 1;
}
