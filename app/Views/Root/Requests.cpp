/*
 * Turns links, files, drops and chooser results into playground requests and passes them to the
 * store. The video and image choosers are both chooseFile() with their own filter, start folder
 * and settings key; the folder saved under that key is where the next chooser starts. Choosers
 * open without blocking, so their outcome arrives through callbacks, and whatever those capture
 * has to last until then.
 */
#include "Requests.h"

#include "AppModel.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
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
    // A local address becomes a plain path, while any other keeps its percent-encoding, so a space
    // stays %20 in the link.
    return url.isLocalFile() ? file(url.toLocalFile()) : link(url.toString(QUrl::FullyEncoded));
}

bool hasLinkText(const QString &text)
{
    // Only space and tab count as blank: a line break alone gives true, an empty string false.
    for (const QChar c : text) {
        if (c != u' ' && c != u'\t')
            return true;
    }
    return false;
}

// Needs at least one name, since an empty list would reach quoted.last() with nothing in it.
// drop() calls it only when it has found a folder.
QString foldersRefusal(const QStringList &names)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted << u'\u201C' + name + u'\u201D';
    if (quoted.size() == 1)
        return quoted.first() + QStringLiteral(" is a folder. Drop the videos in it instead.");
    // Three names read “A”, “B” and “C”; with two, the joined part holds one name and no comma
    // appears.
    const QString list =
        quoted.mid(0, quoted.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + quoted.last();
    return list + QStringLiteral(" are folders. Drop the videos in them instead.");
}

bool drop(AppModel &store, const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return false;
    QList<QUrl> items;
    QStringList folders;
    for (const QUrl &url : urls) {
        const QFileInfo info(url.isLocalFile() ? url.toLocalFile() : QString());
        // A path that ends in a slash, such as the root, has an empty fileName() and is named by
        // its whole path instead.
        if (url.isLocalFile() && info.isDir())
            folders << (info.fileName().isEmpty() ? info.filePath() : info.fileName());
        else
            items << url;
    }
    const QString leftOut = folders.isEmpty() ? QString() : foldersRefusal(folders);
    if (items.size() > 1) {
        // Several at once: each becomes its own cut on the current client, without the sheet; the folders
        // are said after their banners.
        store.add(items, leftOut);
        return true;
    }
    // At most one item is left here. A drop of folders alone shows just the refusal and still
    // returns true, as it has been dealt with.
    if (!leftOut.isEmpty())
        store.show(leftOut, true);
    if (items.size() == 1)
        store.setPlayground(forUrl(items.first()));
    return true;
}

QString videoNameFilter()
{
    // Movies of every kind, MPEG-4 and QuickTime among them, whatever the shared MIME database calls video.
    QStringList patterns{QStringLiteral("*.mp4"), QStringLiteral("*.m4v"), QStringLiteral("*.mov"),
                         QStringLiteral("*.qt")};
    // The set starts with the fixed patterns, so the database cannot list them twice; the list
    // keeps the order, which a QSet does not.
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
// The two keys must differ for videos and images to keep separate folders, and renaming one loses
// the folder remembered under it.
const auto kLastVideoFolder = QStringLiteral("videoChooserFolder");
const auto kLastImageFolder = QStringLiteral("imageChooserFolder");
} // namespace

QString videoChooserFolder()
{
    const QString last = QSettings().value(kLastVideoFolder).toString();
    // The remembered folder may have been deleted or unmounted since, so it is checked before each
    // use.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (!movies.isEmpty() && QFileInfo(movies).isDir())
        return movies;
    return QDir::homePath();
}

namespace {

// The chooser of one file. Its name field still takes several quoted names, which the plain dialog accepts
// and then reports only as a list that a chooser of one file never hears of: the dialog would close with
// nothing done. Several names are refused here instead, and the dialog stays open for one.
class OneFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        if (selectedFiles().size() > 1) {
            auto *note = new QMessageBox(QMessageBox::Information, windowTitle(),
                                         QStringLiteral("Choose one file at a time."), QMessageBox::Ok, this);
            note->setObjectName(QStringLiteral("oneFileNote"));
            note->setAttribute(Qt::WA_DeleteOnClose);
            // open() returns at once, so the note deletes itself on closing. Returning without the
            // base accept() is what keeps the chooser up.
            note->open();
            return;
        }
        QFileDialog::accept();
    }
};

} // namespace

QFileDialog *chooseFile(QWidget *parent, const FileChoice &choice,
                        std::function<void(const QString &)> chosen, std::function<void()> closed)
{
    QFileDialog *dialog = new OneFileDialog(parent ? parent->window() : nullptr);
    dialog->setObjectName(choice.objectName);
    // The returned pointer is good only until the dialog closes; a caller that keeps it longer
    // needs a QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(choice.nameFilter);
    dialog->setDirectory(choice.folder);
    // Copied because `choice` is a reference, often to a temporary of the caller, that is gone by
    // the time a file is selected.
    const QString key = choice.lastFolderKey;
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen, key](const QString &path) {
        if (path.isEmpty())
            return;
        if (!key.isEmpty())
            QSettings().setValue(key, QFileInfo(path).absolutePath());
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

QFileDialog *chooseVideoFile(QWidget *parent, std::function<void(const QString &)> chosen,
                             std::function<void()> closed)
{
    // The braces fill FileChoice by position: object name, filter, folder, key. All four are
    // strings, so a swapped pair would still compile.
    return chooseFile(
        parent,
        {QStringLiteral("videoFileChooser"), videoNameFilter(), videoChooserFolder(), kLastVideoFolder},
        std::move(chosen), std::move(closed));
}

QString imageNameFilter()
{
    // The chooser's own dialog matches patterns as written, so both spellings of each ending are listed.
    return QStringLiteral("PNG or JPEG images (*.png *.PNG *.jpg *.JPG *.jpeg *.JPEG)");
}

QString imageChooserFolder()
{
    const QString last = QSettings().value(kLastImageFolder).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    // A picture for a clip is as often a frame or a screen kept beside the videos as a photo.
    for (const auto location : {QStandardPaths::PicturesLocation, QStandardPaths::MoviesLocation}) {
        // The location can be an empty string or a folder that does not exist; either way the loop
        // moves on, and home is the last resort.
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

QFileDialog *chooseImageFile(QWidget *parent, std::function<void(const QString &)> chosen,
                             std::function<void()> closed)
{
    return chooseFile(
        parent,
        {QStringLiteral("imageFileChooser"), imageNameFilter(), imageChooserFolder(), kLastImageFolder},
        std::move(chosen), std::move(closed));
}

void choosePlaygroundFile(QWidget *owner, AppModel &store, bool &busy)
{
    if (busy)
        return;
    // Set before the chooser opens, so a second call returns early until the closing callback
    // clears it.
    busy = true;
    // `busy` belongs to the owner, so its address may be written only while the owner lives; the
    // guard turns null once it is destroyed.
    const QPointer<QWidget> guard(owner);
    // The store has no such guard: it must outlive the chooser, whose callback uses this bare
    // pointer.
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
