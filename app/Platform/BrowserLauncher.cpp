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

bool BrowserLauncher::open(const QUrl &url, std::function<void()> failedLater)
{
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty())
        return QDesktopServices::openUrl(url);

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
    connect(process, &QProcess::finished, this, [ended, xdgOpen](int code, QProcess::ExitStatus status) {
        const bool failed = status != QProcess::NormalExit || code != 0;
        if (failed)
            qCWarning(lcBrowser).noquote()
                << QStringLiteral("%1 failed (%2)")
                       .arg(xdgOpen, status == QProcess::NormalExit
                                         ? QStringLiteral("exit status %1").arg(code)
                                         : QStringLiteral("crashed"));
        ended(failed);
    });
    connect(process, &QProcess::errorOccurred, this, [ended, process, xdgOpen](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        qCWarning(lcBrowser).noquote()
            << QStringLiteral("%1 did not start: %2").arg(xdgOpen, process->errorString());
        ended(true);
    });
    process->start(xdgOpen, {url.toString(QUrl::FullyEncoded)});
    return true;
}

} // namespace tavo
