// The three forms of a request for the cut playground that the views make, and the video file chooser they
// share. Every request has a fresh identifier and no video: only a video's own page cuts a video again.
#pragma once

#include "StoreTypes.h"

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;
class QFileDialog;

namespace tavo {
class AppModel;
}

namespace tavo::Requests {

// A link request: the link as given, no file.
PlaygroundRequest link(const QString &link);
// A file request: an empty link and the local file's path.
PlaygroundRequest file(const QString &path);
// An empty request: neither link nor file.
PlaygroundRequest empty();
// A file request for a local file's address, else a link request for the address written out.
PlaygroundRequest forUrl(const QUrl &url);
// Whether typed text holds anything but spaces and tabs, i.e. something to cut.
bool hasLinkText(const QString &text);

// The sentence for dropped folders, named by their last path components: a folder is not cut.
QString foldersRefusal(const QStringList &names);
// A drop of addresses, wherever in the window it lands: one opens the cut playground with it, several are
// each added as their own cut. A folder among them is said in a banner and left out. False (nothing done)
// for a drop without an address.
bool drop(AppModel &store, const QList<QUrl> &urls);

// What a chooser of one existing file shows: its object name, the name filter, the folder it opens in, and
// the settings key under which the folder of the chosen file is remembered (none when empty).
struct FileChoice {
    QString objectName;
    QString nameFilter;
    QString folder;
    QString lastFolderKey;
};
// Opens the chooser of one existing file over `parent`'s window and returns at once. `chosen` gets the chosen
// file's path; `closed` runs when the chooser closes, chosen or not. A cancelled choice calls only `closed`.
QFileDialog *chooseFile(QWidget *parent, const FileChoice &choice,
                        std::function<void(const QString &path)> chosen, std::function<void()> closed = {});

// Opens the chooser of one video file over `parent`'s window and returns at once. It starts in
// `videoChooserFolder()` and remembers the folder of the file chosen. `chosen` gets the chosen
// file's path; `closed` runs when the chooser closes, chosen or not. A cancelled choice calls only `closed`.
QFileDialog *chooseVideoFile(QWidget *parent, std::function<void(const QString &path)> chosen,
                             std::function<void()> closed = {});
// Where the chooser opens: the folder of the last video chosen, else the user's videos folder, else home.
QString videoChooserFolder();
// The name filter of the chooser: every file type the system knows as a video.
QString videoNameFilter();

// The chooser of one PNG or JPEG picture, as `chooseVideoFile` but opening in the folder of the last picture
// chosen, else the user's pictures folder, else the user's videos folder, else home.
QFileDialog *chooseImageFile(QWidget *parent, std::function<void(const QString &path)> chosen,
                             std::function<void()> closed = {});
QString imageChooserFolder();
QString imageNameFilter();

// The views' "choose a video file" command: one chooser at a time for `owner` (`busy`, a flag of the owner's,
// stays set while it shows), and the chosen file becomes the store's playground request.
void choosePlaygroundFile(QWidget *owner, AppModel &store, bool &busy);

} // namespace tavo::Requests
