// The notes vault as the application reads it: where a note's file is, its text, and which note a link
// between notes names. The application never writes notes.
#pragma once

#include "Records/Learning.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

namespace tavo::NoteLinks {

// The file address of a note (or, with a trailing "/", a folder) inside the vault. None without an index,
// and none for a path that climbs out of the vault through "..".
std::optional<QUrl> noteUrl(const std::optional<KnowledgeIndex> &index, const QString &path);

// The vault folder's own address; none without an index.
std::optional<QUrl> vaultUrl(const std::optional<KnowledgeIndex> &index);

// The most bytes a note may have: a larger file is no note the reader can lay out.
constexpr qint64 kMostNoteBytes = 1024 * 1024;

// A note's file as read: its text, or none, and then whether the file holds more than a note may.
struct NoteFile {
    std::optional<QString> text;
    bool tooLarge = false; // it holds more than kMostNoteBytes
    bool operator==(const NoteFile &) const = default;
};

// The whole file as UTF-8 text; no text when it cannot be read, is not a regular file (a folder, a pipe, a
// device), holds more than `kMostNoteBytes` (tooLarge: the reader says so) or is not valid UTF-8.
// A pipe or device is never opened for reading, so it cannot make the caller wait.
NoteFile readNote(const QUrl &url);
// Its text alone.
std::optional<QString> readText(const QUrl &url);

// `readNote` on a worker thread, for the interface thread: a slow disk never stalls it.
QCoro::Task<NoteFile> readNoteInBackground(QUrl url);

// The note a link names ("Hook length|this note" names "Hook length"): first a note whose path is the name,
// with or without ".md"; then one whose file name without ".md" is the name's last component, ignoring case.
std::optional<KnowledgeIndex::Note> linked(const std::optional<KnowledgeIndex> &index, const QString &link);

} // namespace tavo::NoteLinks
