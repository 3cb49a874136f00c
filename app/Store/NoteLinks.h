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

// The whole file as UTF-8 text; none when it cannot be read, is not a regular file (a folder, a pipe, a
// device), holds more than `kMostNoteBytes` or is not valid UTF-8. A pipe or device is never opened for
// reading, so it cannot make the caller wait.
std::optional<QString> readText(const QUrl &url);

// `readText` on a worker thread, for the interface thread: a slow disk never stalls it.
QCoro::Task<std::optional<QString>> readTextInBackground(QUrl url);

// The note a link names ("Hook length|this note" names "Hook length"): first a note whose path is the name,
// with or without ".md"; then one whose file name without ".md" is the name's last component, ignoring case.
std::optional<KnowledgeIndex::Note> linked(const std::optional<KnowledgeIndex> &index, const QString &link);

} // namespace tavo::NoteLinks
