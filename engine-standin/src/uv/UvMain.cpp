// The stand-in `uv`: accepts exactly the command lines with which the app sets up and starts its engine,
// checks the environment the app gives the engine in the resources, prints progress lines of the shapes
// the app reads, and for the start replaces itself with tavo-standin-engine in the same process, so that
// the app's terminate reaches the engine. Any other command line exits 2 with a message on stderr, so a
// change in the app's command lines fails loudly.
#include "Switches.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

using tavo::standin::Switches;

namespace {

// Exit status for anything refused before work begins: an unknown command line, a wrong
// environment, a missing pyproject.toml or a bad port. Failures after that point return 1, so the
// two kinds stay apart.
constexpr int kUsage = 2;

const char *const kExpected =
    "expected one of:\n"
    "  uv sync --frozen --no-dev --project <engine>\n"
    "  uv run --frozen --no-sync --project <engine> python -m app.engine.prefetch\n"
    "  uv run --quiet [--frozen --no-sync] --project <engine> uvicorn app.engine.server:app "
    "--host 127.0.0.1 --port <port> --log-level info --no-access-log\n";

// Returns the status instead of exiting, so main can write `return refuse(...)`. The arguments are
// joined with plain spaces, so one that itself contains a space looks like two in the message.
int refuse(const QStringList &args, const QString &why)
{
    std::fprintf(stderr, "uv (tavo stand-in): %s\n  got: uv %s\n%s", qPrintable(why),
                 qPrintable(args.join(u' ')), kExpected);
    return kUsage;
}

// Flushes after each piece because stdout is block-buffered when it is a pipe; without that, the
// reader would get the progress in one lump at the end. The pause spreads the lines out in time;
// final lines pass 0.
void say(const char *line, int pauseMs = 20)
{
    std::fputs(line, stdout);
    std::fflush(stdout);
    if (pauseMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
}

// Matches `args` against a pattern whose "<project>" and "<port>" entries take one argument each.
bool matches(const QStringList &args, const QStringList &pattern, QString *project, QString *port)
{
    // The equal length is what makes `pattern[i]` valid in the loop below.
    if (args.size() != pattern.size())
        return false;
    // The outputs are filled while matching, so a failed match can leave a value behind. Only read
    // them after a true result, which has overwritten every placeholder its pattern contains.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (pattern[i] == QLatin1String("<project>")) {
            *project = args[i];
        } else if (pattern[i] == QLatin1String("<port>")) {
            *port = args[i];
        } else if (args[i] != pattern[i]) {
            return false;
        }
    }
    return true;
}

// Accepts 1 to 65535 in plain decimal form only. Converting back to text rejects other spellings:
// "080" parses as 80, prints as "80", and so differs from the input.
bool validPort(const QString &text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    return ok && port > 0 && port < 65536 && QString::number(port) == text;
}

// The environment the app sets for the engine in its resources; answers what is wrong, or nothing.
std::optional<QString> bundledEnvironmentProblem(const QString &project)
{
    const QString home = qEnvironmentVariable("TAVO_HOME");
    if (home.isEmpty())
        return QStringLiteral("TAVO_HOME is not set");
    // Compares one variable verbatim with its expected value.
    const auto expect = [](const char *name, const QString &value) -> std::optional<QString> {
        const QString actual = qEnvironmentVariable(name);
        // An unset variable also reads as an empty string, so this test has to come first to tell
        // "not set" from "set to the wrong value".
        if (!qEnvironmentVariableIsSet(name))
            return QStringLiteral("%1 is not set").arg(QLatin1String(name));
        if (actual != value)
            return QStringLiteral("%1 is \"%2\", expected \"%3\"").arg(QLatin1String(name), actual, value);
        return std::nullopt;
    };
    // Cleaning lets TAVO_HOME end in a slash: "/a/b/" still gives "/a/b/engine-env". The variables
    // compared with these paths get no such cleaning and must match exactly.
    const QString homePath = QDir::cleanPath(home);
    // The whole list is evaluated first, then the earliest problem in list order is the one
    // reported.
    for (const auto &problem :
         {expect("UV_PROJECT_ENVIRONMENT", homePath + QStringLiteral("/engine-env")),
          expect("UV_PYTHON_INSTALL_DIR", homePath + QStringLiteral("/python")),
          expect("UV_PYTHON_PREFERENCE", QStringLiteral("only-managed")),
          expect("UV_PYTHON", QStringLiteral("3.11")), expect("UV_NO_CONFIG", QStringLiteral("1"))}) {
        if (problem)
            return problem;
    }
    // Only the shape is checked, since the cache folder's location is not known here: absolute,
    // with "uv" as last component. "/x/cache/uv" passes; "/x/cache/uv/" has an empty file name and
    // is refused.
    const QString cache = qEnvironmentVariable("UV_CACHE_DIR");
    if (cache.isEmpty() || !QFileInfo(cache).isAbsolute() ||
        QFileInfo(cache).fileName() != QLatin1String("uv"))
        return QStringLiteral(
                   "UV_CACHE_DIR should be the \"uv\" folder in the app's cache folder, not \"%1\"")
            .arg(cache);
    // Being set is enough to be refused, even with an empty value.
    if (qEnvironmentVariableIsSet("VIRTUAL_ENV"))
        return QStringLiteral("VIRTUAL_ENV is set; the bundled engine runs in its own environment");
    if (QDir::cleanPath(project) != homePath + QStringLiteral("/engine"))
        return QStringLiteral("the project should be the working copy \"%1/engine\", not \"%2\"")
            .arg(homePath, project);
    return std::nullopt;
}

bool hasProject(const QString &project)
{
    return QFileInfo(project + QStringLiteral("/pyproject.toml")).isFile();
}

// Relies on bundledEnvironmentProblem having passed, since the folders come straight from the
// environment variables. pyvenv.cfg is written after all folders exist, because environmentReady
// takes that file as the sign of a finished sync.
int sync(const QString &project, const Switches &switches)
{
    const QString environment = qEnvironmentVariable("UV_PROJECT_ENVIRONMENT");
    say("Using CPython 3.11.9 (tavo stand-in: nothing is downloaded)\n");
    // A redraw in place, as the real tool draws its progress, then the final lines.
    say("Resolved 4 packages in 3ms\r");
    // Fails before any folder or file is touched, so a first sync that fails this way leaves no
    // environment behind.
    if (switches.syncFail) {
        say("error: Failed to download `tavo-standin-engine==0.1.0` (TAVO_STANDIN=sync-fail)\n", 0);
        return 1;
    }
    say("Prepared 4 packages in 12ms\n");
    // mkpath also succeeds for a folder that already exists, so sync can be repeated.
    if (!QDir().mkpath(environment) || !QDir().mkpath(qEnvironmentVariable("UV_PYTHON_INSTALL_DIR")) ||
        !QDir().mkpath(qEnvironmentVariable("UV_CACHE_DIR"))) {
        std::fprintf(stderr, "error: cannot create the environment folders\n");
        return 1;
    }
    QFile config(environment + QStringLiteral("/pyvenv.cfg"));
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        config.write("home = tavo stand-in\nversion = 3.11.9\n") < 0) {
        std::fprintf(stderr, "error: cannot write %s\n", qPrintable(config.fileName()));
        return 1;
    }
    say("Installed 4 packages in 5ms\n");
    say(" + tavo-standin-engine==0.1.0\n", 0);
    (void)project;
    return 0;
}

// Looks for the marker that sync writes; prefetch and the bundled start depend on it.
bool environmentReady()
{
    return QFileInfo(qEnvironmentVariable("UV_PROJECT_ENVIRONMENT") + QStringLiteral("/pyvenv.cfg")).isFile();
}

// Only prints: nothing is stored, so a later start cannot tell whether prefetch ran.
int prefetch(const Switches &switches)
{
    if (!environmentReady()) {
        std::fprintf(stderr, "error: the project environment is missing; run `uv sync` first\n");
        return 1;
    }
    say("STEP speech Fetching the speech model (stand-in: nothing is downloaded)\n");
    for (const char *line : {"speech model:   0%\n", "speech model:  35%\n", "speech model:  70%\n"})
        say(line);
    // Placed after the 70% line so that the failure arrives in the middle of visible progress.
    if (switches.prefetchFail) {
        say("error: the download stopped (TAVO_STANDIN=prefetch-fail)\n", 0);
        return 1;
    }
    say("speech model: 100%\n");
    say("STEP aligner Fetching the word aligner\n");
    for (const char *line : {"aligner 50%\n", "aligner 100%\n"})
        say(line);
    say("Done.\n", 0);
    return 0;
}

// Returns only on failure; on success the process image has been replaced.
int start(const QString &port)
{
    // The engine is expected beside this executable. The /proc link gives its real path even when
    // it was started by bare name through PATH or through a symlink.
    const QString engine = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath() +
                           QStringLiteral("/tavo-standin-engine");
    if (!QFileInfo(engine).isExecutable()) {
        std::fprintf(stderr, "error: %s is missing\n", qPrintable(engine));
        return 1;
    }
    // Both byte arrays must stay alive until execv, which reads the raw pointers taken from them.
    const QByteArray path = engine.toLocal8Bit();
    const QByteArray portBytes = port.toLatin1();
    // execv discards whatever is still in the stdio buffers, so they are emptied first.
    std::fflush(stdout);
    std::fflush(stderr);
    // Same process: the app's terminate and the end of its stdin reach the engine itself.
    const char *argv[] = {"tavo-standin-engine", "--host", "127.0.0.1",       "--port", portBytes.constData(),
                          "--log-level",         "info",   "--no-access-log", nullptr};
    // The process id, the environment and the inherited standard streams carry over to the engine.
    // The cast only satisfies execv's signature; the strings are not modified.
    execv(path.constData(), const_cast<char *const *>(argv));
    std::perror("error: cannot start the stand-in engine");
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    const Switches switches = Switches::fromEnvironment();

    QString project;
    QString port;
    // The tail shared by both start commands, so their server arguments cannot drift apart.
    const QString server = QStringLiteral("uvicorn app.engine.server:app --host 127.0.0.1 --port <port> "
                                          "--log-level info --no-access-log");

    // The pattern is split at spaces, the received arguments are not, so a project path containing
    // spaces still fills one placeholder.
    if (matches(args, QStringLiteral("sync --frozen --no-dev --project <project>").split(u' '), &project,
                &port)) {
        if (const auto problem = bundledEnvironmentProblem(project))
            return refuse(args, *problem);
        if (!hasProject(project))
            return refuse(args, QStringLiteral("no pyproject.toml in %1").arg(project));
        return sync(project, switches);
    }
    if (matches(args,
                QStringLiteral("run --frozen --no-sync --project <project> python -m app.engine.prefetch")
                    .split(u' '),
                &project, &port)) {
        if (const auto problem = bundledEnvironmentProblem(project))
            return refuse(args, *problem);
        if (!hasProject(project))
            return refuse(args, QStringLiteral("no pyproject.toml in %1").arg(project));
        return prefetch(switches);
    }
    // Has 15 entries against 13 in the developer form below, so a command line can match only one
    // of them, and a bundled start with a wrong environment is refused rather than tried again
    // there.
    if (matches(args,
                (QStringLiteral("run --quiet --frozen --no-sync --project <project> ") + server).split(u' '),
                &project, &port)) {
        if (const auto problem = bundledEnvironmentProblem(project))
            return refuse(args, *problem);
        if (!hasProject(project) || !validPort(port))
            return refuse(args,
                          QStringLiteral("no pyproject.toml in the project, or a port that is not one"));
        // The command line itself is right here, only sync has not run, hence 1 and not the usage
        // status.
        if (!environmentReady()) {
            std::fprintf(stderr, "error: the project environment is missing; run `uv sync` first\n");
            return 1;
        }
        return start(port);
    }
    if (matches(args, (QStringLiteral("run --quiet --project <project> ") + server).split(u' '), &project,
                &port)) {
        // A developer's checkout keeps its own `uv` settings: nothing of the bundled environment is checked.
        if (!hasProject(project) || !validPort(port))
            return refuse(args,
                          QStringLiteral("no pyproject.toml in the project, or a port that is not one"));
        return start(port);
    }
    return refuse(args, QStringLiteral("unexpected arguments"));
}
