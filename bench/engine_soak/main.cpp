// The engine-death soak: the real store against the stand-in engine, a stream of operations (clip renames,
// review decisions, edits of the client's clip settings, plan drafts) and the engine killed with SIGKILL at
// random moments: while the long poll is held, while an operation's request is out, and while the store is
// starting the engine again.
//
// After each kill it waits for the store to be connected again without help. A kill that lands while the store
// starts the engine may end in the failed state with its "Try Again" (nothing retries by itself): those are
// counted apart and restarted through restartEngine(), as that button does. Every operation must end either in
// the engine's state (confirmed) or with an error banner (reported); one that ends in neither was dropped
// silently (lost). At the end the engine's final snapshot and its request journal are checked against every
// confirmed operation.
//
//   engine_soak [--kills N] [--seed S]     (default 100 kills, seed 1)
//
// Exit status 0 when every kill was survived and no operation was lost.
#include "AppModel.h"
#include "BenchHome.h"
#include "EngineState.h"
#include "Processes.h"
#include "SpinUntil.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>

using namespace tavo;
using tavo::bench::engineState;
using tavo::bench::spinUntil;
using testsupport::enginesOf;

namespace {

constexpr int kReconnectLimitMs = 90000;
constexpr int kSettleLimitMs = 60000;

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

void spinFor(int ms)
{
    spinUntil([] { return false; }, ms);
}

bool makeVideo(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=size=128x72:rate=5:duration=40"), QStringLiteral("-c:v"),
                  QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}


enum class OpKind { RenameClip, Decide, EditClient, DraftPlan };

QString nameOf(OpKind kind)
{
    switch (kind) {
    case OpKind::RenameClip:
        return QStringLiteral("rename");
    case OpKind::Decide:
        return QStringLiteral("decision");
    case OpKind::EditClient:
        return QStringLiteral("clip settings");
    case OpKind::DraftPlan:
        return QStringLiteral("plan");
    }
    return {};
}

struct Operation {
    OpKind kind = OpKind::RenameClip;
    QString target; // the clip or the client
    QString value;  // the title, decision or angle; the week of a plan
    QSet<QString> plansBefore;
    enum class Outcome { Pending, Confirmed, Reported, Lost } outcome = Outcome::Pending;
    QString report; // the banner that reported it
};

// Whether the engine holds what the operation asked for.
bool holds(const Snapshot &state, const Operation &op)
{
    switch (op.kind) {
    case OpKind::RenameClip:
    case OpKind::Decide:
        for (const Clip &clip : state.clips) {
            if (clip.id == op.target)
                return (op.kind == OpKind::RenameClip ? clip.title : clip.review) == op.value;
        }
        return false;
    case OpKind::EditClient:
        for (const Workspace &client : state.workspaces) {
            if (client.id == op.target)
                return client.strategy.angle == op.value;
        }
        return false;
    case OpKind::DraftPlan:
        for (const PostingPlan &plan : state.plans.value_or(QList<PostingPlan>())) {
            if (plan.workspaceId == op.target && plan.weekStart == op.value && !op.plansBefore.contains(plan.id))
                return true;
        }
        return false;
    }
    return false;
}

// What the journal must show of a confirmed operation: its request's method, path and a piece of its body.
bool journalShows(const QList<QJsonObject> &journal, const Operation &op)
{
    for (const QJsonObject &entry : journal) {
        const QString method = entry.value(QStringLiteral("method")).toString();
        const QString path = entry.value(QStringLiteral("path")).toString();
        const QString body = entry.value(QStringLiteral("body")).toString();
        switch (op.kind) {
        case OpKind::RenameClip:
        case OpKind::Decide:
            if (method == u"PATCH" && path == QStringLiteral("/clips/") + op.target && body.contains(op.value))
                return true;
            break;
        case OpKind::EditClient:
            if (method == u"PATCH" && path == QStringLiteral("/workspaces/") + op.target && body.contains(op.value))
                return true;
            break;
        case OpKind::DraftPlan:
            if (method == u"POST" && path == QStringLiteral("/workspaces/") + op.target + QStringLiteral("/plans"))
                return true;
            break;
        }
    }
    return false;
}

QList<QJsonObject> readJournal(const QString &path)
{
    QList<QJsonObject> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.isEmpty())
            entries.append(QJsonDocument::fromJson(line).object());
    }
    return entries;
}

class Soak {
public:
    Soak(int kills, quint32 seed, QString home) : m_kills(kills), m_random(seed), m_home(std::move(home))
    {
        m_store.setNotifier({});
        m_store.setBrowserOpener([](const QUrl &) {});
        // Banners stay up until the next one, so none is missed between two looks.
        m_store.setBannerDurations(10 * 60 * 1000, 10 * 60 * 1000);
        QObject::connect(&m_store, &AppModel::bannerChanged, [this] {
            if (m_store.banner() && m_store.banner()->isError)
                m_errors.append(m_store.banner()->message);
        });
    }

    int run()
    {
        say(QStringLiteral("engine soak: %1 kills, home %2").arg(m_kills).arg(m_home));
        m_store.start();
        if (!spinUntil([this] { return connected() && !m_store.workspaces().isEmpty(); }, 300000)) {
            say(QStringLiteral("the store did not start the engine: %1").arg(m_store.engineState().message));
            return 2;
        }
        m_store.setWorkspaceId(m_store.workspaces().first().id);
        prepareClips();

        for (int kill = 1; kill <= m_kills; ++kill)
            if (!killOnce(kill))
                break;
        return finish();
    }

private:
    bool connected() const { return m_store.engineState().isReady() && m_store.client() && m_store.rev(); }

    // A video cut by the stand-in, so that there are clips to rename and decide.
    void prepareClips()
    {
        const QString source = m_home + QStringLiteral("/talk.mp4");
        if (!makeVideo(source)) {
            say(QStringLiteral("ffmpeg made no video: the soak runs without clip operations"));
            return;
        }
        m_store.add(QUrl::fromLocalFile(source));
        spinUntil([this] { return m_store.allClips().size() >= 2; }, 120000);
        say(QStringLiteral("clips to work on: %1").arg(m_store.allClips().size()));
    }

    int pick(int n) { return int(m_random.bounded(quint32(n))); }

    std::optional<Operation> nextOperation()
    {
        const std::optional<Workspace> client = m_store.workspace();
        const QList<Clip> clips = m_store.allClips();
        const std::optional<Snapshot> state = engineState(m_store);
        if (!client || !state)
            return std::nullopt;
        Operation op;
        const int count = clips.isEmpty() ? 2 : 4;
        op.kind = std::array{OpKind::EditClient, OpKind::DraftPlan, OpKind::RenameClip, OpKind::Decide}[pick(count)];
        ++m_serial;
        switch (op.kind) {
        case OpKind::EditClient: {
            Workspace changed = *client;
            op.target = changed.id;
            op.value = QStringLiteral("soak angle %1").arg(m_serial);
            changed.strategy.angle = op.value;
            m_store.save(changed);
            break;
        }
        case OpKind::DraftPlan:
            op.target = client->id;
            op.value = m_store.shownWeek();
            for (const PostingPlan &plan : state->plans.value_or(QList<PostingPlan>()))
                op.plansBefore.insert(plan.id);
            m_store.draftShownWeek();
            break;
        case OpKind::RenameClip: {
            const Clip &clip = clips[pick(int(clips.size()))];
            op.target = clip.id;
            op.value = QStringLiteral("soak title %1").arg(m_serial);
            m_store.rename(clip, op.value, clip.description, std::nullopt);
            break;
        }
        case OpKind::Decide: {
            const Clip &clip = clips[pick(int(clips.size()))];
            op.target = clip.id;
            // The other decision than the engine's, so that holding it proves this operation landed.
            QString now;
            for (const Clip &c : state->clips)
                if (c.id == clip.id)
                    now = c.review;
            op.value = now == u"approved" ? QStringLiteral("rejected") : QStringLiteral("approved");
            m_store.setReview(clip, op.value);
            break;
        }
        }
        return op;
    }

    // Starts an operation with no banner up, so that any error banner from here on is its report.
    std::optional<Operation> startOperation()
    {
        m_store.setBanner(std::nullopt);
        m_errors.clear();
        return nextOperation();
    }

    // Waits until the operation is in the engine's state, or reported and known not to be.
    void settle(Operation &op)
    {
        QDeadlineTimer deadline(kSettleLimitMs);
        while (!deadline.hasExpired()) {
            if (connected()) {
                if (const auto state = engineState(m_store)) {
                    if (holds(*state, op)) {
                        op.outcome = Operation::Outcome::Confirmed;
                        break;
                    }
                    if (!m_errors.isEmpty()) {
                        op.outcome = Operation::Outcome::Reported;
                        op.report = m_errors.first();
                        break;
                    }
                }
            }
            spinFor(50);
        }
        if (op.outcome == Operation::Outcome::Pending)
            op.outcome = m_errors.isEmpty() ? Operation::Outcome::Lost : Operation::Outcome::Reported;
        m_operations.append(op);
    }

    bool sendKill(qint64 pid)
    {
        return ::kill(pid_t(pid), SIGKILL) == 0;
    }

    // Waits for the store to be connected to an engine other than `before`. A failed start is restarted through
    // restartEngine() when `startKill`; any other failure is a kill not survived.
    bool reconnect(const std::shared_ptr<EngineClient> &before, bool startKill, qint64 &ms, bool &failedStart)
    {
        QElapsedTimer clock;
        clock.start();
        const auto back = [&] { return connected() && m_store.client() != before; };
        const auto failed = [&] { return m_store.engineState().kind == EngineState::Kind::Failed; };
        spinUntil([&] { return back() || failed(); }, kReconnectLimitMs);
        if (failed()) {
            failedStart = true;
            if (!startKill) {
                say(QStringLiteral("  the store failed without a start being killed: %1")
                        .arg(m_store.engineState().message));
                return false;
            }
            m_store.restartEngine(); // "Try Again"
            spinUntil(back, kReconnectLimitMs);
        }
        ms = clock.elapsed();
        return back();
    }

    bool killOnce(int number)
    {
        const int moment = pick(3); // 0: held poll, 1: an operation's request, 2: the engine's start
        const QList<qint64> engines = enginesOf(m_home);
        if (engines.isEmpty()) {
            say(QStringLiteral("kill %1: no engine to kill").arg(number));
            return false;
        }
        const std::shared_ptr<EngineClient> before = m_store.client();
        std::optional<Operation> op;
        QString where;
        if (moment == 1) {
            op = startOperation();
            spinFor(pick(25)); // the request is on its way, in the engine, or answering
            where = QStringLiteral("during a %1 request").arg(op ? nameOf(op->kind) : QStringLiteral("(none)"));
        } else {
            spinFor(100 + pick(1400)); // the poll is held meanwhile
            where = QStringLiteral("during a held poll");
        }
        for (const qint64 pid : engines)
            sendKill(pid);

        bool startKilled = false;
        if (moment == 2) {
            // The store notices, starts a new engine: kill that one before it answers its health check.
            if (spinUntil([&] {
                    const QList<qint64> now = enginesOf(m_home);
                    return !now.isEmpty() && now != engines;
                }, kReconnectLimitMs)) {
                spinFor(pick(150));
                if (!connected() || m_store.client() == before) {
                    for (const qint64 pid : enginesOf(m_home))
                        startKilled = sendKill(pid) || startKilled;
                }
            }
            where = startKilled ? QStringLiteral("during the engine's start") : QStringLiteral("after a held poll");
        }

        qint64 ms = 0;
        bool failedStart = false;
        const bool survived = reconnect(before, startKilled, ms, failedStart);
        if (survived) {
            ++m_survived;
            m_longestReconnect = std::max(m_longestReconnect, ms);
        }
        if (failedStart)
            ++m_failedStarts;
        if (op)
            settle(*op);
        // One more operation after the engine is back, so that operations run between kills too.
        if (survived) {
            if (auto after = startOperation())
                settle(*after);
        }
        QString line = QStringLiteral("kill %1/%2 %3: %4").arg(number).arg(m_kills).arg(where,
            survived ? QStringLiteral("back in %1 ms").arg(ms) : QStringLiteral("NOT SURVIVED"));
        if (failedStart)
            line += QStringLiteral(" (the start failed; Try Again)");
        if (op)
            line += QStringLiteral("; the operation was %1")
                        .arg(std::array{"pending", "confirmed", "reported", "LOST"}[int(op->outcome)]);
        say(line);
        return survived;
    }

    int finish()
    {
        // The final state and the journal of every engine the soak ran must hold every confirmed operation: the
        // last confirmed value of each thing, and a request for each.
        int lost = 0;
        int confirmed = 0;
        int reported = 0;
        const std::optional<Snapshot> state = engineState(m_store);
        const QList<QJsonObject> journal = readJournal(m_home + QStringLiteral("/journal.jsonl"));
        std::map<std::pair<int, QString>, const Operation *> last;
        for (const Operation &op : m_operations) {
            if (op.outcome == Operation::Outcome::Confirmed) {
                ++confirmed;
                last[{int(op.kind), op.target}] = &op;
                if (!journalShows(journal, op)) {
                    say(QStringLiteral("confirmed but not in the journal: %1 %2 %3")
                            .arg(nameOf(op.kind), op.target, op.value));
                    ++lost;
                }
            } else if (op.outcome == Operation::Outcome::Reported) {
                ++reported;
            } else {
                say(QStringLiteral("lost: %1 of %2 to %3").arg(nameOf(op.kind), op.target, op.value));
                ++lost;
            }
        }
        if (!state) {
            say(QStringLiteral("no final snapshot"));
            ++lost;
        } else {
            for (const auto &[key, op] : last) {
                // A plan drafted later replaces an earlier one of its week: only the last must still be there.
                if (!holds(*state, *op)) {
                    say(QStringLiteral("not in the final state: %1 of %2 to %3")
                            .arg(nameOf(op->kind), op->target, op->value));
                    ++lost;
                }
            }
        }
        say(QStringLiteral("kills survived: %1/%2 (%3 starts failed and came back through Try Again)")
                .arg(m_survived)
                .arg(m_kills)
                .arg(m_failedStarts));
        say(QStringLiteral("longest time to reconnect: %1 ms").arg(m_longestReconnect));
        say(QStringLiteral("operations confirmed: %1, reported as failed: %2").arg(confirmed).arg(reported));
        say(QStringLiteral("operations lost: %1").arg(lost));
        m_store.shutdown();
        spinFor(200);
        return m_survived == m_kills && lost == 0 ? 0 : 1;
    }

    int m_kills;
    QRandomGenerator m_random;
    QString m_home;
    AppModel m_store;
    QList<QString> m_errors;
    QList<Operation> m_operations;
    int m_serial = 0;
    int m_survived = 0;
    int m_failedStarts = 0;
    qint64 m_longestReconnect = 0;
};

} // namespace

int main(int argc, char **argv)
{
    int kills = 100;
    int seed = 1;
    const char *usage = "usage: engine_soak [--kills N] [--seed S]\n";
    if (argc % 2 == 0) {
        std::fputs(usage, stderr);
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray name = argv[i];
        bool ok = false;
        const int value = QByteArray(argv[i + 1]).toInt(&ok);
        if (!ok || value < 0 || (name != "--kills" && name != "--seed")) {
            std::fputs(usage, stderr);
            return 2;
        }
        (name == "--kills" ? kills : seed) = value;
    }

    // A home of the soak's own: settings, the key store, the engine's copy, its database and its journal.
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    benchhome::useHome(home, "job-step=20");
    qputenv("TAVO_STANDIN_JOURNAL", QFile::encodeName(home.filePath(QStringLiteral("journal.jsonl"))));

    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("tavo"));
    QCoreApplication::setApplicationName(QStringLiteral("tavo"));
    const QString built = QStringLiteral(TAVO_BUILD_DIR "/share/tavo/bin/tavo-standin-engine");
    if (!QFileInfo(built).isExecutable()) {
        std::fprintf(stderr, "the stand-in engine is not built (%s)\n", qPrintable(built));
        return 77;
    }
    Soak soak(kills, quint32(seed), home.path());
    return soak.run();
}
