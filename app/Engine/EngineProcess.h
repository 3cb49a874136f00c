// The local engine as a child process: where it and its installer are, its first-run set-up, its start with
// environment, port and token, the wait for its health, its log and its stop.
#pragma once

#include <QCoroTask>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QFile;
class QProcess;

namespace tavo {

class EngineClient;

class EngineProcess : public QObject {
    Q_OBJECT

public:
    // One report of the first-run set-up: which part runs ("runtime", "speech", "aligner" ...) and a short
    // line for the user.
    struct SetupProgress {
        QString step;
        QString detail;
        bool operator==(const SetupProgress &) const = default;
    };

    // Why the set-up or the start failed, as one sentence for the user. Besides the engine's own sentences it
    // carries the system's description of a failed file or process operation.
    struct LaunchError {
        QString message;
        bool operator==(const LaunchError &) const = default;
        QString description() const { return message; }
    };

    // Where the engine's project folder (the one holding "pyproject.toml") is.
    struct Location {
        enum class Kind {
            Development, // a developer's checkout: never set up, runs with the developer's own uv settings
            Bundled,     // the "engine" folder in the app's resources: copied, set up, run from the copy
        };
        Kind kind = Kind::Bundled;
        QString folder;
        bool operator==(const Location &) const = default;
        bool isBundled() const { return kind == Kind::Bundled; }
        static Location development(QString folder) { return {Kind::Development, std::move(folder)}; }
        static Location bundled(QString folder) { return {Kind::Bundled, std::move(folder)}; }
    };

    // What the engine's location, set-up and start read from the machine. current() is the real one; tests
    // build their own over a temporary tree.
    struct Context {
        QString resourcesDir;  // <folder of the executable>/../share/tavo
        QString executableDir; // the folder of the running executable
        QString homeDir;
        QString supportDir; // the support folder (Folders::Root::Support)
        QString cachesDir;
        QString libraryDir;
        QString version;                 // the build's version text: the first part of the set-up stamp
        QProcessEnvironment environment; // the app's own environment
        QStringList systemUvFolders;     // folders outside the home tried for uv, in order
        std::chrono::milliseconds startTimeout{std::chrono::minutes(3)};
        // How long a stopped engine is given to end by itself before it is killed.
        std::chrono::milliseconds stopGrace{std::chrono::seconds(5)};
        // Picks the port of each launch; freePort() when none. Tests hand the engine a port they hold.
        std::function<int()> choosePort;

        static Context current();
    };

    // The outcome of a start: the engine's client, or why there is none.
    struct StartResult {
        std::shared_ptr<EngineClient> client; // set when ok()
        std::optional<LaunchError> error;     // set when !ok()
        bool ok() const { return !error.has_value(); }
    };

    using ProgressHandler = std::function<void(const SetupProgress &)>;

    explicit EngineProcess(Context context = Context::current(), QObject *parent = nullptr);
    // Asks a running engine to end and gives it a moment before it is ended for good.
    ~EngineProcess() override;

    const Context &context() const { return m_context; }

    // Location -------------------------------------------------------------------------------------------
    // The TAVO_BACKEND development folder, the engine in the resources, or a "backend" checkout above the
    // executable, in that order.
    static std::optional<Location> locate(const Context &context);
    // The uv executable: the resources' bin/uv first, then the system folders, then ~/.local/bin,
    // ~/.cargo/bin.
    static std::optional<QString> findUV(const Context &context);
    // The folder with an executable "ffmpeg" to put first on the engine's search path, if any.
    static std::optional<QString> ffmpegDirectory(const Context &context);

    // First-run set-up -----------------------------------------------------------------------------------
    // "engine-env/.tavo-ready" in the support folder; it holds the stamp of the set-up that wrote it.
    QString readyMarkerPath() const;
    // The version, a hyphen, and the first 8 bytes of the SHA-256 of the folder's uv.lock as hex digits.
    static QString setupStamp(const QString &engineFolder, const QString &version);
    // An earlier set-up or engine run left its traces: the set-up screen speaks of an update.
    bool isUpdating() const;
    // True only for the engine in the resources whose ready marker is missing or holds another stamp.
    bool needsSetup() const;
    // Copies the engine to the support folder, installs its environment and downloads its models, reporting
    // progress on the caller's thread. None when the ready marker was written (or there was nothing to set
    // up); the error otherwise. Does not ask needsSetup() itself.
    QCoro::Task<std::optional<LaunchError>> setup(ProgressHandler progress);

    // Start and stop -------------------------------------------------------------------------------------
    // Stops any engine it holds and waits until every engine it stopped has ended (killed after the
    // context's stopGrace), starts the engine with `keys` added to its environment and waits until it
    // answers its health check, for no longer than the context's startTimeout: a check still under way then
    // is given up on. Nothing is sent to the port before the engine has said on its output that it listens
    // there; an engine that ended because another program held its port is started again on another one.
    // Two engines never run on one home: a new one starts only once the old one has ended.
    QCoro::Task<StartResult> start(QMap<QString, QString> keys);
    // Closes the engine's standard input and asks it to terminate; does not wait. One that has not ended
    // after the context's stopGrace is killed. Safe when nothing runs.
    void stop();
    // stop(), then waits here until every engine this object started has ended: for the stopGrace, then
    // killed, a moment more. For the end of the app, whose claim on the home must outlive its engine.
    void stopAndWait();
    // Whether the engine's process exists and still runs (the poll loop restarts the engine when it doesn't).
    bool isRunning() const;
    // Whether the engine this object started has ended by itself (a stop() lets go of it first): its port may
    // be another program's by now. False when it never started one.
    bool hasEnded() const;
    // The client of the engine that answered its health check; none before that and after stop().
    std::shared_ptr<EngineClient> client() const { return m_client; }

    // Pieces, public for their own tests -------------------------------------------------------------------
    static QProcessEnvironment environment(const Location &location, const QMap<QString, QString> &keys,
                                           const Context &context);
    // A loopback port that was free a moment ago, or 47820.
    static int freePort();
    // Two random UUIDs in upper case, one after the other: 72 characters.
    static QString makeToken();
    // "engine.log" in the support folder, opened for appending (created 0600), with the header line written.
    static std::unique_ptr<QFile> openLog(const QString &supportDir, const QString &header,
                                          LaunchError *error);
    // A file or folder the start or the set-up could not make or write, said with the system's words for
    // why (`reason`; `error` its errno, 0 when unknown). A full or a read-only disk is for the user to mend,
    // so it is said in a whole sentence with what helps, as the engine says it of its store; anything else
    // is the path and the reason.
    static LaunchError fileError(const QString &path, const QString &reason, int error);
    // "\n--- <header> <yyyy-MM-dd HH:mm:ss +0000>\n" for the current time in UTC.
    static QByteArray logHeaderLine(const QString &header);
    // The user-facing word for one line of the environment install.
    static QString describeUvLine(const QString &line);
    // Reads one line of the model download; `step` carries the current step from line to line.
    static std::optional<SetupProgress> prefetchProgress(const QString &line, QString &step);

    // Cuts a command's output into trimmed, non-empty lines; appending and flushing are safe from any thread.
    // A line is kept up to kMostLineChars characters and what follows until its break is dropped, so output
    // that never breaks its line holds no more than that; the log still gets every byte.
    class LineBuffer {
    public:
        // Far above any real line of the set-up's commands (a package, a progress bar, a path of a
        // traceback: a few hundred characters), and small enough that keeping it costs nothing. Of a longer
        // line the set-up screen shows what it reads in the kept beginning: its word or its percentage.
        static constexpr qsizetype kMostLineChars = 64 * 1024;

        explicit LineBuffer(std::function<void(const QString &)> onLine) : m_onLine(std::move(onLine)) {}
        void append(QByteArrayView bytes);
        void flush();

    private:
        QMutex m_lock;
        QStringDecoder m_decoder{QStringDecoder::Utf8};
        QString m_pending;
        bool m_cut = false; // the pending line met the cap: the rest of it is dropped
        std::function<void(const QString &)> m_onLine;
    };

private:
    struct RunOutcome {
        int status = 0;
        std::optional<LaunchError> error; // the command could not be started
    };
    QCoro::Task<RunOutcome> run(QString program, QStringList arguments, QProcessEnvironment environment,
                                QFile *log, std::function<void(const QString &)> onLine);
    void retire(QProcess *process);
    void track(QProcess *process);
    // Whether an engine this object stopped still runs.
    bool anEngineEnding() const;
    QCoro::Task<> waitForStoppedEngines();

    Context m_context;
    std::shared_ptr<EngineClient> m_client;
    QPointer<QProcess> m_process;         // the engine, from its launch until stop()
    QList<QPointer<QProcess>> m_children; // every child still running: the engine, stopped engines, commands
    QList<QPointer<QProcess>> m_ending;   // engines stopped that may still run
    QList<std::weak_ptr<EngineClient>> m_issued; // the clients handed out, retired when their engine ends
    quint64 m_stops = 0;                         // counts stop(): a start waiting meanwhile was superseded
};

} // namespace tavo
