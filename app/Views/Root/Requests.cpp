#include "Requests.h"

#include "AppModel.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

namespace tavo::Requests {

PlaygroundRequest link(const QString &link)
{
    PlaygroundRequest request;
    request.link = link;
    return request;
}

PlaygroundRequest file(const QString &path)
{
    PlaygroundRequest request;
    request.file = path;
    return request;
}

PlaygroundRequest empty()
{
    return PlaygroundRequest{};
}

PlaygroundRequest forUrl(const QUrl &url)
{
    return url.isLocalFile() ? file(url.toLocalFile()) : link(url.toString(QUrl::FullyEncoded));
}

bool hasLinkText(const QString &text)
{
    for (const QChar c : text) {
        if (c != u' ' && c != u'\t')
            return true;
    }
    return false;
}

QString videoNameFilter()
{
    // Movies of every kind, MPEG-4 and QuickTime among them, whatever the shared MIME database calls video.
    QStringList patterns{QStringLiteral("*.mp4"), QStringLiteral("*.m4v"), QStringLiteral("*.mov"),
                         QStringLiteral("*.qt")};
    QSet<QString> seen(patterns.cbegin(), patterns.cend());
    for (const QMimeType &type : QMimeDatabase().allMimeTypes()) {
        if (!type.name().startsWith(QLatin1String("video/")))
            continue;
        for (const QString &pattern : type.globPatterns()) {
            if (!seen.contains(pattern)) {
                seen.insert(pattern);
                patterns << pattern;
            }
        }
    }
    return QStringLiteral("Movies (%1)").arg(patterns.join(u' '));
}

namespace {
const auto kLastVideoFolder = QStringLiteral("videoChooserFolder");
} // namespace

QString videoChooserFolder()
{
    const QString last = QSettings().value(kLastVideoFolder).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (!movies.isEmpty() && QFileInfo(movies).isDir())
        return movies;
    return QDir::homePath();
}

QFileDialog *chooseVideoFile(QWidget *parent, std::function<void(const QString &)> chosen,
                             std::function<void()> closed)
{
    auto *dialog = new QFileDialog(parent ? parent->window() : nullptr);
    dialog->setObjectName(QStringLiteral("videoFileChooser"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(videoNameFilter());
    dialog->setDirectory(videoChooserFolder());
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString &path) {
        if (path.isEmpty())
            return;
        QSettings().setValue(kLastVideoFolder, QFileInfo(path).absolutePath());
        if (chosen)
            chosen(path);
    });
    QObject::connect(dialog, &QFileDialog::finished, dialog, [closed](int) {
        if (closed)
            closed();
    });
    dialog->open();
    return dialog;
}

void choosePlaygroundFile(QWidget *owner, AppModel &store, bool &busy)
{
    if (busy)
        return;
    busy = true;
    const QPointer<QWidget> guard(owner);
    AppModel *target = &store;
    bool *flag = &busy;
    chooseVideoFile(
        owner, [target](const QString &path) { target->setPlayground(file(path)); },
        [guard, flag] {
            if (guard)
                *flag = false;
        });
}

} // namespace tavo::Requests
