// A client's brief of megabytes on one line, in the real main window (offscreen), the store fed a state
// directly (no engine): 200 clients, the first with the brief, and a cut of that client running.
//
// Figures, one series each:
//   open       from the choice of the client page until its first repaint has ended (ms)
//   key max    the longest of 13 keys typed at the brief's end, each until its repaint has ended (ms)
//   paste      a paste of the whole brief at its end, until the repaint has ended (ms): a text of megabytes
//              is read and stored whatever the layout, so it has no goal of its own
//   update max the longest of 10 snapshots of the running cut applied while the page shows, each until its
//              repaint has ended (ms)
//   block      the longest the GUI thread answered none of a 2 ms timer's ticks over 3 s of the cut's
//              snapshots, one every 300 ms, with the brief's cursor blinking (ms)
//   resident   the process's resident size at the end (MiB)
//
//   brief_typing [--mb N] [--before PROGRAM]                                (default 2 MB)
//
// With --before, PROGRAM is this benchmark built from another tree (an older version of the app) and both
// series are printed side by side. Each series checks that the copy the page saves holds the brief, what was
// typed and the paste whole. Build it in Release without sanitizers (TAVO_BUILD_BENCH).
#include "AppModel.h"
#include "BenchHome.h"
#include "BenchSay.h"
#include "BenchSeries.h"
#include "BenchShell.h"
#include "BlockMeter.h"
#include "ProcStatus.h"
#include "Views/Client/BriefEditor.h"
#include "Views/Client/ClientCopy.h"
#include "Views/Client/ClientEditor.h"
#include "Views/Client/StrategyPane.h"
#include "Views/Root/RootView.h"
#include "Views/Shell/ClientPage.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <map>

using namespace tavo;
using namespace tavo::bench;

namespace {

const char *const kFigures[] = {"open", "key max", "paste", "update max", "block", "resident"};

QString briefOf(int megabytes)
{
    static const QString words[] = {QStringLiteral("weekly "), QStringLiteral("interviews "),
                                    QStringLiteral("with "),   QStringLiteral("founders "),
                                    QStringLiteral("clips "),  QStringLiteral("that "),
                                    QStringLiteral("land "),   QStringLiteral("the payoff, ")};
    QString brief;
    brief.reserve(megabytes * 1024 * 1024);
    for (int i = 0; brief.size() < megabytes * 1024 * 1024; ++i)
        brief += words[(i * 5) % 8];
    return brief;
}

// 200 clients, the first with the brief and a video whose cut is at `progress` percent.
Snapshot stateOf(const QString &brief, qint64 rev, qint64 progress)
{
    Snapshot s;
    s.rev = rev;
    for (int i = 0; i < 200; ++i) {
        Workspace client;
        client.id = QStringLiteral("client-%1").arg(i);
        client.name = QStringLiteral("Client %1").arg(i);
        client.color = QStringLiteral("#4F7CFF");
        if (i == 0)
            client.strategy.brief = brief;
        s.workspaces.append(client);
    }
    Video video;
    video.id = QStringLiteral("video-1");
    video.workspaceId = s.workspaces.first().id;
    video.source = QStringLiteral("youtube");
    video.title = QStringLiteral("Episode one");
    video.createdAt = QStringLiteral("2026-01-05T10:00:00Z");
    Job job;
    job.id = QStringLiteral("job-1");
    job.videoId = video.id;
    job.status = QStringLiteral("running");
    job.stage = QStringLiteral("find");
    job.progress = progress;
    video.latestJob = job;
    s.videos.append(video);
    return s;
}

// Runs the loop until what is posted (a repaint included) is done.
void drain()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// One series; lines on stdout: "figure <name words> <value>".
int run(int megabytes)
{
    QTemporaryDir home;
    if (!enterOwnHome(home))
        return 2;
    const auto app = seriesApplication("brief_typing");
    nameAsTavo();

    const QString brief = briefOf(megabytes);
    AppModel store;
    signInWithoutEngine(store);
    qint64 rev = 1;
    store.apply(stateOf(brief, rev, 0));
    store.setWorkspaceId(store.workspaces().first().id);
    store.setSelection(SidebarItem::of(SidebarItem::Kind::Library));

    QMainWindow window;
    RootView *root = buildMainWindow(window, store, QSize(1440, 900));
    window.show();
    QApplication::setActiveWindow(&window);
    settle(1000);

    const auto report = [](const char *figure, double value) { say("figure %s %.0f", figure, value); };
    QElapsedTimer clock;
    clock.start();
    store.go(Screen::of(Screen::Kind::Client));
    drain();
    window.repaint();
    report("open", double(clock.elapsed()));

    ClientPage *page = window.findChild<ClientPage *>();
    auto *pane =
        page && page->editor() ? qobject_cast<StrategyPane *>(page->editor()->paneWidget()) : nullptr;
    if (!pane) {
        say("the client page shows no strategy pane");
        return 1;
    }
    QPlainTextEdit *field = pane->briefEditor()->briefField();
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    settle(200);

    const QString typed = QStringLiteral("Hello, world!");
    qint64 keyMax = 0;
    for (const QChar c : typed) {
        clock.restart();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QApplication::sendEvent(field, &release);
        drain();
        keyMax = std::max(keyMax, clock.elapsed());
    }
    report("key max", double(keyMax));

    QApplication::clipboard()->setText(brief);
    clock.restart();
    field->paste();
    drain();
    report("paste", double(clock.elapsed()));

    qint64 updateMax = 0;
    for (int i = 1; i <= 10; ++i) {
        clock.restart();
        store.apply(stateOf(brief, ++rev, i));
        drain();
        updateMax = std::max(updateMax, clock.elapsed());
    }
    report("update max", double(updateMax));

    BlockMeter meter;
    meter.start();
    QTimer cut;
    qint64 progress = 10;
    QObject::connect(&cut, &QTimer::timeout, &store, [&] { store.apply(stateOf(brief, ++rev, ++progress)); });
    cut.start(300);
    QEventLoop loop;
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    cut.stop();
    meter.stop();
    report("block", double(meter.longestNs) / 1e6);
    report("resident", procStatus().residentMiB);

    const QString saved = page->editor()->copy().value().strategy.brief;
    if (saved != brief + typed + brief) {
        say("the copy does not hold the brief, the keys and the paste whole (%lld characters of %lld)",
            qint64(saved.size()), qint64(2 * brief.size() + typed.size()));
        return 1;
    }
    window.close();
    delete root;
    settle(300);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    int megabytes = 2;
    QString before;
    bool series = false;
    readOptions(argc, argv, [&](const QByteArray &name, const QByteArray &value) {
        if (name == "--run") {
            series = true;
            return false;
        }
        if (name == "--mb")
            megabytes = std::max(1, value.toInt());
        else if (name == "--before")
            before = QString::fromLocal8Bit(value);
        else
            return false;
        return true;
    });
    if (series)
        return run(megabytes);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    say("brief typing: a brief of %d MB on one line, 200 clients, a cut of the brief's client running, in a "
        "1440 by 900 window; goal: open within 100 ms, no key or update over 50 ms",
        megabytes);
    std::vector<std::pair<QString, QString>> programs;
    if (!before.isEmpty())
        programs.emplace_back(QStringLiteral("before"), before);
    programs.emplace_back(QStringLiteral("after"), QCoreApplication::applicationFilePath());
    std::map<QString, std::map<QString, double>> figures;
    bool ok = true;
    for (const auto &[label, program] : programs) {
        auto &mine = figures[label];
        ok = runSeries(program, {"--run", "--mb", QString::number(megabytes)},
                       [&](const QList<QByteArray> &words) {
                           if (words.size() < 3 || words[0] != "figure")
                               return false;
                           mine[QString::fromUtf8(words.mid(1, words.size() - 2).join(' '))] =
                               words.last().toDouble();
                           return true;
                       }) &&
             ok;
    }
    say("  %-12s %10s %10s", "", "before", "after");
    for (const char *figure : kFigures) {
        const auto shown = [&](const QString &label) {
            const auto found = figures[label].find(QString::fromUtf8(figure));
            return found == figures[label].end() ? QStringLiteral("-")
                                                 : QString::number(found->second, 'f', 0);
        };
        say("  %-12s %10s %10s", figure, qPrintable(shown(QStringLiteral("before"))),
            qPrintable(shown(QStringLiteral("after"))));
    }
    const auto &after = figures[QStringLiteral("after")];
    const auto value = [&](const char *figure) {
        const auto found = after.find(QString::fromUtf8(figure));
        return found == after.end() ? 1e9 : found->second;
    };
    const bool met =
        value("open") <= 100 && value("key max") <= 50 && value("update max") <= 50 && value("block") <= 50;
    say("  after: %s", met ? "open within 100 ms, no key, update or block over 50 ms"
                           : "NOT open within 100 ms with no key, update or block over 50 ms");
    return ok ? 0 : 1;
}
