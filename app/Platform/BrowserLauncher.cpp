#include "BrowserLauncher.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcBrowser, "tavo.browser")

namespace tavo {

BrowserLauncher::BrowserLauncher(QObject *parent) : QObject(parent) {}

BrowserLauncher::~BrowserLauncher()
{
    // The browser is xdg-open's child, not ours: killing the script leaves it running. Waiting for a
    // killed process takes no time, and a process that has finished is destroyed without Qt's warning.
    const QList<QProcess *> processes = findChildren<QProcess *>(Qt::FindDirectChildrenOnly);
    for (QProcess *process : processes) {
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished();
        }
    }
}

namespace {

// The browser the environment names, as the platform's own opener would take it without xdg-open: the
// program DEFAULT_BROWSER names, else BROWSER's, when it is one on PATH (or a path to one).
QString namedBrowser()
{
    QString name = qEnvironmentVariable("DEFAULT_BROWSER");
    if (name.isEmpty())
        name = qEnvironmentVariable("BROWSER");
    return name.isEmpty() ? QString() : QStandardPaths::findExecutable(name);
}

} // namespace

bool BrowserLauncher::open(const QUrl &url, std::function<void()> failedLater)
{
    QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    QStringList arguments{url.toString(QUrl::FullyEncoded)};
    if (program.isEmpty()) {
        const QString browser = namedBrowser();
        if (browser.isEmpty())
            return QDesktopServices::openUrl(url);
        // Started by a shell of ours, so its exit status is heard, as xdg-open's is (a browser that will
        // not start, or BROWSER=false, ends at once with a failure), while stopping the shell leaves the
        // browser running. Not the last command, so the shell does not hand itself over to it.
        arguments = QStringList{QStringLiteral("-c"), QStringLiteral("\"$0\" \"$1\"; exit $?"), browser,
                                arguments.first()};
        program = QStringLiteral("/bin/sh");
    }
    const QString opener = arguments.size() == 1 ? program : arguments.at(2);

    auto *process = new QProcess(this);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Each way a run ends gives one report: finished() after a start, errorOccurred() when there was none.
    // Queued, so the caller never hears of a failure inside open() itself.
    const auto ended = [this, process, failedLater = std::move(failedLater)](bool failed) {
        process->disconnect(this);
        process->deleteLater();
        if (failed)
            QMetaObject::invokeMethod(this, failedLater, Qt::QueuedConnection);
    };
    connect(process, &QProcess::finished, this, [ended, opener](int code, QProcess::ExitStatus status) {
        const bool failed = status != QProcess::NormalExit || code != 0;
        if (failed)
            qCWarning(lcBrowser).noquote()
                << QStringLiteral("%1 failed (%2)")
                       .arg(opener, status == QProcess::NormalExit
                                        ? QStringLiteral("exit status %1").arg(code)
                                        : QStringLiteral("crashed"));
        ended(failed);
    });
    connect(process, &QProcess::errorOccurred, this, [ended, process, opener](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        qCWarning(lcBrowser).noquote()
            << QStringLiteral("%1 did not start: %2").arg(opener, process->errorString());
        ended(true);
    });
    process->start(program, arguments);
    return true;
}

} // namespace tavo
