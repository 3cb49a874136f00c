// An agency's year in the real main window (offscreen), the store fed a state directly (no engine): 200
// clients, the first of them (the one shown) with a channel, 5,000 posts scheduled over the year ahead and
// 2,000 invoices, its brief 2 MB on one line, and a vault of 5,000 notes. From the library, each page in
// turn: Performance, Calendar, Billing, the notes sheet and Strategy & Brand.
//
// Figures, for each page:
//   shown      from the choice until the end of the first window repaint that painted the page (ms); for
//              the notes, a sheet of its own, until its first paint of the notes began
//   block      the GUI thread's longest stretch without a 2 ms timer's tick in the second after the choice
//   work       the GUI thread's own processor time until shown (ms): on a shared machine, compare this
// then, while the page shows, five engine revisions a second apart (a post's upload moving on, an invoice
// paid, another client's usage changing), as a cut's progress brings them:
//   update     from the store's apply until the end of the repaint after it, the worst of the five (ms)
//   block      the longest block over those five seconds, which hold a tick of the clock that moves
//              relative times on (ms)
// and for the calendar, the next week shown (its arrow key) as one more figure. Last, the process's peak
// resident size.
//
//   agency_year [--before PROGRAM] [--rounds N]
//   agency_year --run ROUNDS [--only PAGE]   one series, its lines on stdout (PAGE: one of the names
//                                            below, to profile that page alone)
//
// Each series runs in a process of its own. With --before, PROGRAM is this benchmark built from another tree
// (an older version of the app) and both series are printed side by side. Build it in Release without
// sanitizers (TAVO_BUILD_BENCH). Goals: every page shown within 100 ms, no update blocking over 50 ms, peak
// resident size within 400 MB.
#include "AppModel.h"
#include "BenchHome.h"
#include "BenchSeries.h"
#include "BenchShell.h"
#include "BenchSnapshot.h"
#include "BlockMeter.h"
#include "RepaintWatch.h"
#include "Views/Billing/BillingPage.h"
#include "Views/Calendar/CalendarPlace.h"
#include "Views/Client/ClientEditor.h"
#include "Views/Learnings/NotesSheet.h"
#include "Views/Learnings/VaultBrowser.h"
#include "Views/Publishing/PerformanceView.h"
#include "Views/Root/RootView.h"
#include "Views/Shell/AppShell.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

using namespace tavo;
using namespace tavo::bench;

namespace {

constexpr int kClients = 200;
constexpr int kPosts = 5000;
constexpr int kInvoices = 2000;
constexpr int kNotes = 5000;
constexpr int kBriefBytes = 2 * 1024 * 1024;
constexpr int kUpdates = 5;

enum class PageKind { Performance, Calendar, Billing, Notes, Strategy };
constexpr PageKind kPages[] = {PageKind::Performance, PageKind::Calendar, PageKind::Billing, PageKind::Notes,
                               PageKind::Strategy};
// The calendar's week change, figured as a page's update.
constexpr int kWeekChange = 99;

const char *nameOf(int page)
{
    switch (page) {
    case int(PageKind::Performance):
        return "Performance";
    case int(PageKind::Calendar):
        return "Calendar";
    case int(PageKind::Billing):
        return "Billing";
    case int(PageKind::Notes):
        return "Notes";
    case int(PageKind::Strategy):
        return "Strategy";
    case kWeekChange:
        return "next week";
    }
    return "";
}

// ---------------------------------------------------------------- the state

QString isoUtc(const QDateTime &at)
{
    return at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
}

// The year of one agency; `now` anchors the schedule so the calendar's week holds posts.
Snapshot agencyYear(const QDateTime &now)
{
    Snapshot s = makeSnapshot(10);
    const Workspace model = s.workspaces.first();
    s.workspaces.clear();
    for (int i = 0; i < kClients; ++i) {
        Workspace w = model;
        w.id = QStringLiteral("ws_%1").arg(i, 3, 10, QLatin1Char('0'));
        w.name = QStringLiteral("Client %1").arg(i + 1);
        w.usage = Usage{QStringLiteral("2026-12"), 4, 20, 0, QStringLiteral("usd"), {}, 150000};
        s.workspaces.append(w);
    }
    Workspace &shown = s.workspaces.first();
    // 2 MB of brief on one line, as pasted from a long document.
    QString brief;
    brief.reserve(kBriefBytes);
    for (int i = 0; brief.size() < kBriefBytes; ++i)
        brief += QStringLiteral("Clip the moments where the founder talks about hiring, item %1; ").arg(i);
    shown.strategy.brief = brief;
    shown.publishing =
        Publishing{YouTubeChannel{QStringLiteral("UC_agency"), QStringLiteral("Agency channel"),
                                  isoUtc(now.addDays(-300)), true},
                   QString(), std::nullopt, std::nullopt};
    for (Video &video : s.videos)
        video.workspaceId = shown.id;

    Channel channel;
    channel.id = QStringLiteral("ch_main");
    channel.workspaceId = shown.id;
    channel.platform = QStringLiteral("youtube");
    channel.title = QStringLiteral("Agency channel");
    channel.role = QStringLiteral("main");
    channel.schedule.slots = {QStringLiteral("09:00"), QStringLiteral("13:00"), QStringLiteral("18:00")};
    channel.schedule.timezone = QStringLiteral("Europe/Berlin");
    channel.status = QStringLiteral("connected");
    channel.createdAt = isoUtc(now.addDays(-300));
    s.channels = QList<Channel>{channel};
    s.plans = QList<PostingPlan>();

    // 5,000 posts over the year ahead, one every 105 minutes, and the published ones of the clips.
    QList<Publication> publications;
    const QDateTime start = now.addDays(-(now.date().dayOfWeek() - 1));
    for (int i = 0; i < kPosts; ++i) {
        Publication p;
        p.id = QStringLiteral("pub_q%1").arg(i, 5, 10, QLatin1Char('0'));
        p.workspaceId = shown.id;
        p.clipId = s.clips[i % s.clips.size()].id;
        p.platform = QStringLiteral("youtube");
        p.title = QStringLiteral("Why the first ten hires decide the culture, part %1").arg(i + 1);
        p.privacy = QStringLiteral("public");
        p.status = QStringLiteral("scheduled");
        p.scheduledAt = isoUtc(start.addSecs(qint64(i) * 105 * 60));
        p.createdAt = isoUtc(now.addDays(-2));
        p.channelId = channel.id;
        publications.append(p);
    }
    for (int i = 0; i < 40; ++i) {
        Publication p;
        p.id = QStringLiteral("pub_p%1").arg(i, 3, 10, QLatin1Char('0'));
        p.workspaceId = shown.id;
        p.clipId = s.clips[i].id;
        p.platform = QStringLiteral("youtube");
        p.title = QStringLiteral("Published clip %1").arg(i + 1);
        p.privacy = QStringLiteral("public");
        p.status = QStringLiteral("published");
        p.scheduledAt = isoUtc(now.addDays(-i - 1));
        p.publishedAt = p.scheduledAt;
        p.youtubeId = QStringLiteral("yt%1").arg(i);
        p.url = QStringLiteral("https://www.youtube.com/watch?v=yt%1").arg(i);
        p.views = 1000 * (40 - i);
        p.likes = 40 - i;
        p.comments = i % 5;
        p.createdAt = p.scheduledAt;
        p.channelId = channel.id;
        publications.append(p);
    }
    s.publications = publications;

    QList<Invoice> invoices;
    static const char *const kStatuses[] = {"paid", "paid", "paid", "open", "void"};
    for (int i = 0; i < kInvoices; ++i) {
        Invoice invoice;
        invoice.id = QStringLiteral("in_%1").arg(i, 5, 10, QLatin1Char('0'));
        invoice.workspaceId = shown.id;
        invoice.period = QStringLiteral("%1-%2").arg(2026 - i / 12).arg(12 - i % 12, 2, 10, QLatin1Char('0'));
        invoice.currency = QStringLiteral("usd");
        invoice.total = 150000 + 5000 * (i % 7);
        invoice.delivered = 20 + i % 7;
        invoice.status = QString::fromLatin1(kStatuses[i % 5]);
        invoice.url = QStringLiteral("https://invoice.example.com/i/%1").arg(i);
        invoice.number = QStringLiteral("AG-%1").arg(kInvoices - i, 5, 10, QLatin1Char('0'));
        invoice.createdAt = isoUtc(now.addDays(-i));
        invoices.append(invoice);
    }
    s.invoices = invoices;
    s.rev = 1;
    return s;
}

// The revision a running cut brings: the next post's upload moves on, an invoice is paid, another client's
// month changes.
Snapshot revision(Snapshot s, int n)
{
    s.rev += n;
    Publication &moving = (*s.publications)[n % 3];
    moving.status = QStringLiteral("uploading");
    moving.progress = 10 * n;
    Invoice &paid = (*s.invoices)[3 + 5 * n];
    paid.status = QStringLiteral("paid");
    Workspace &other = s.workspaces[1 + n];
    other.usage->delivered += n;
    return s;
}

KnowledgeIndex vaultOf(const QString &folder)
{
    KnowledgeIndex index;
    index.path = folder;
    index.exists = true;
    static const char *const kKinds[] = {"client", "hook", "format", "lesson", ""};
    for (int i = 0; i < kNotes; ++i) {
        KnowledgeIndex::Note note;
        note.path = QStringLiteral("notes/note-%1.md").arg(i, 4, 10, QLatin1Char('0'));
        note.kind = QString::fromLatin1(kKinds[i % 5]);
        note.author = i % 3 ? QStringLiteral("tavo") : QStringLiteral("owner");
        note.summary =
            QStringLiteral("What worked for client %1's hooks in week %2").arg(i % kClients).arg(i % 52);
        note.mtime = 1.7e9 + i;
        index.notes.append(note);
    }
    return index;
}

// ---------------------------------------------------------------- the watch

// The process's peak resident size (VmHWM), in MiB.
double peakResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// The main window, also timing the first content painted in a window of its own (the notes sheet): the sheet
// shows before the main window repaints.
class Window : public RepaintWindow {
public:
    // When that paint began (ms on `clock`) and the thread's processor time then.
    qint64 sheetPaintAt = -1;
    double sheetPaintWork = 0;

    void contentPainted(QWidget *widget) override
    {
        RepaintWindow::contentPainted(widget);
        if (widget->window() != this && sheetPaintAt < 0) {
            sheetPaintAt = clock.elapsed();
            sheetPaintWork = threadMs();
        }
    }
};

std::function<bool(QWidget *)> contentOf(PageKind page)
{
    switch (page) {
    case PageKind::Performance:
        return [](QWidget *w) { return inside<PerformanceView>(w); };
    case PageKind::Calendar:
        return [](QWidget *w) { return inside<CalendarPlace>(w); };
    case PageKind::Billing:
        return [](QWidget *w) { return inside<BillingPage>(w); };
    case PageKind::Notes:
        return [](QWidget *w) { return inside<VaultBrowser>(w); };
    case PageKind::Strategy:
        return [](QWidget *w) { return inside<ClientEditor>(w); };
    }
    return {};
}

void choose(AppModel &store, RootView *root, PageKind page)
{
    switch (page) {
    case PageKind::Performance:
        store.go(Screen::of(Screen::Kind::Performance));
        return;
    case PageKind::Calendar:
        store.go(Screen::of(Screen::Kind::Calendar));
        return;
    case PageKind::Billing:
        store.go(Screen::of(Screen::Kind::Billing));
        return;
    case PageKind::Notes:
        root->shell()->openNotes();
        return;
    case PageKind::Strategy:
        store.go(Screen::of(Screen::Kind::Client));
        return;
    }
}

struct Watched {
    qint64 shown = -1;
    double work = -1;
    qint64 block = -1;
};

// Runs `act` and watches the window for `ms`: the first repaint after it that painted content, and the
// longest block.
Watched watch(Window &window, BlockMeter &meter, int ms, const std::function<void()> &act)
{
    window.sheetPaintAt = -1;
    const auto [at, work] = actAndWatch(window, meter, ms, act);
    Watched w;
    for (const Window::Repaint &r : window.repaints) {
        if (r.at >= at && r.content && w.shown < 0) {
            w.shown = r.at - at;
            w.work = r.work - work;
        }
    }
    if (w.shown < 0 && window.sheetPaintAt >= at && at >= 0) {
        w.shown = window.sheetPaintAt - at;
        w.work = window.sheetPaintWork - work;
    }
    w.block = meter.longestNs / 1'000'000;
    return w;
}

// One series; lines on stdout: "page <page> <shown> <block> <work>", "update <page> <worst ms> <block>",
// "memory <peak MiB>".
int run(int rounds, const QByteArray &only)
{
    QTemporaryDir home;
    if (!enterOwnHome(home))
        return 2;
    const auto app = seriesApplication("agency_year");
    nameAsTavo();

    const QString vault = home.path() + QStringLiteral("/vault");
    QDir().mkpath(vault + QStringLiteral("/notes"));
    const Snapshot state = agencyYear(QDateTime::currentDateTime());
    AppModel store;
    signInWithoutEngine(store);
    store.apply(state);
    store.setKnowledgeIndex(vaultOf(vault));
    store.setWorkspaceId(state.workspaces.first().id);
    store.go(Screen::of(Screen::Kind::Library));

    Window window;
    RootView *root = buildMainWindow(window, store, QSize(1440, 860));
    window.clock.start();
    window.show();
    QApplication::setActiveWindow(&window);
    settle(1000);
    say("state: %lld clients, %lld posts, %lld invoices, %lld notes", qint64(store.workspaces().size()),
        qint64(store.publications().size()), qint64(store.allInvoices().size()),
        qint64(store.knowledgeIndex()->notes.size()));

    PaintWatch paints(window);
    app->installEventFilter(&paints);
    BlockMeter meter;
    int next = 1;
    for (int round = 0; round < rounds; ++round) {
        for (const PageKind page : kPages) {
            if (!only.isEmpty() && QByteArray(nameOf(int(page))).toLower() != only.toLower())
                continue;
            window.isContent = contentOf(page);
            const Watched shown = watch(window, meter, 1000, [&] { choose(store, root, page); });
            say("page %d %lld %lld %.0f", int(page), shown.shown, shown.block, shown.work);

            // Revisions while it shows, a second apart; each one's figure is until the repaint after it.
            window.isContent = [](QWidget *) { return true; };
            qint64 worst = -1;
            qint64 block = 0;
            for (int u = 0; u < kUpdates; ++u) {
                const Snapshot changed = revision(state, next++);
                const Watched w = watch(window, meter, 1000, [&] { store.apply(changed); });
                worst = std::max(worst, w.shown);
                block = std::max(block, w.block);
            }
            say("update %d %lld %lld", int(page), worst, block);

            if (page == PageKind::Calendar) {
                window.isContent = contentOf(page);
                const Watched week = watch(window, meter, 1000, [&] {
                    QWidget *focus = QApplication::focusWidget();
                    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
                    QApplication::sendEvent(focus ? focus : root, &right);
                });
                say("update %d %lld %lld", kWeekChange, week.shown, week.block);
                store.setCalendarWeek(std::nullopt);
            }
            watch(window, meter, 300, [&] {
                if (auto *sheet = window.findChild<NotesSheet *>())
                    sheet->close();
                store.go(Screen::of(Screen::Kind::Library));
            });
        }
    }
    app->removeEventFilter(&paints);
    say("memory %.0f", peakResidentMiB());
    window.close();
    delete root;
    settle(300);
    return 0;
}

// ---------------------------------------------------------------- the parent

struct Figures {
    std::map<int, std::vector<std::array<double, 3>>> pages;   // shown, block, work
    std::map<int, std::vector<std::array<double, 2>>> updates; // worst, block
    double memory = -1;
    bool ok = false;
};

Figures series(const QString &program, int rounds)
{
    Figures f;
    f.ok = runSeries(program, {"--run", QString::number(rounds)}, [&](const QList<QByteArray> &words) {
        if (words.size() == 5 && words[0] == "page") {
            f.pages[words[1].toInt()].push_back(
                {words[2].toDouble(), words[3].toDouble(), words[4].toDouble()});
            return true;
        }
        if (words.size() == 4 && words[0] == "update") {
            f.updates[words[1].toInt()].push_back({words[2].toDouble(), words[3].toDouble()});
            return true;
        }
        if (words.size() == 2 && words[0] == "memory") {
            f.memory = words[1].toDouble();
            return true;
        }
        return false;
    });
    return f;
}

template <size_t N> double worst(const std::vector<std::array<double, N>> &rows, size_t field)
{
    double w = -1;
    for (const auto &row : rows)
        w = row[field] < 0 ? std::max(w, 1e9) : std::max(w, row[field]);
    return w;
}

QString figure(double ms)
{
    return ms < 0      ? QStringLiteral("none")
           : ms >= 1e9 ? QStringLiteral("never")
                       : QString::number(ms, 'f', 0);
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = 2;
    int runRounds = 0;
    QByteArray only;
    QString before;
    readOptions(argc, argv, [&](const QByteArray &name, const QByteArray &value) {
        if (name == "--run")
            runRounds = std::max(1, value.toInt());
        else if (name == "--only")
            only = value;
        else if (name == "--rounds")
            rounds = std::max(1, value.toInt());
        else if (name == "--before")
            before = QString::fromLocal8Bit(value);
        else
            return false;
        return true;
    });
    if (runRounds > 0)
        return run(runRounds, only);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    say("an agency's year: %d clients, %d scheduled posts, %d invoices, %d notes, a 2 MB brief on one line; "
        "each page from the library, %d rounds, in a 1440 by 860 window; goal: shown within 100 ms, no "
        "update "
        "blocking over 50 ms, peak resident size within 400 MB",
        kClients, kPosts, kInvoices, kNotes, rounds);
    std::vector<std::pair<QString, Figures>> runs;
    if (!before.isEmpty())
        runs.emplace_back(QStringLiteral("before"), series(before, rounds));
    runs.emplace_back(QStringLiteral("after"), series(QCoreApplication::applicationFilePath(), rounds));
    say("  %-12s %-7s | %-23s | %-8s %-8s | (worst of the rounds, ms)", "", "", "first show", "update", "");
    say("  %-12s %-7s | %-6s %-7s %-8s | %-8s %-8s |", "", "", "shown", "block", "work", "apply", "block");
    bool met = true;
    bool ok = true;
    std::vector<int> rows;
    for (const PageKind page : kPages) {
        rows.push_back(int(page));
        if (page == PageKind::Calendar)
            rows.push_back(kWeekChange);
    }
    for (const int page : rows) {
        for (const auto &[label, f] : runs) {
            ok = ok && f.ok;
            const bool after = &f == &runs.back().second;
            const auto shown = f.pages.find(page);
            const auto update = f.updates.find(page);
            const bool hasShown = shown != f.pages.end() && !shown->second.empty();
            const bool hasUpdate = update != f.updates.end() && !update->second.empty();
            say("  %-12s %-7s | %-6s %-7s %-8s | %-8s %-8s |", nameOf(page), qPrintable(label),
                qPrintable(hasShown ? figure(worst(shown->second, 0)) : QStringLiteral("-")),
                qPrintable(hasShown ? figure(worst(shown->second, 1)) : QStringLiteral("-")),
                qPrintable(hasShown ? figure(worst(shown->second, 2)) : QStringLiteral("-")),
                qPrintable(hasUpdate ? figure(worst(update->second, 0)) : QStringLiteral("-")),
                qPrintable(hasUpdate ? figure(worst(update->second, 1)) : QStringLiteral("-")));
            if (after) {
                if (page == kWeekChange)
                    met =
                        met && hasUpdate && worst(update->second, 0) <= 100 && worst(update->second, 1) <= 50;
                else
                    met = met && hasShown && hasUpdate && worst(shown->second, 0) <= 100 &&
                          worst(update->second, 1) <= 50;
            }
        }
    }
    for (const auto &[label, f] : runs)
        say("  peak resident size, %s: %s MB", qPrintable(label), qPrintable(figure(f.memory)));
    met = met && runs.back().second.memory >= 0 && runs.back().second.memory <= 400;
    say("  after: %s", met ? "every page shown within 100 ms, no update blocking over 50 ms, within 400 MB"
                           : "NOT every page within 100 ms, updates within 50 ms and memory within 400 MB");
    return ok ? 0 : 1;
}
