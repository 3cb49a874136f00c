// Copying approved clips' rendered files into a folder. Each copy is written beside its destination and
// renamed into place once whole, so a failed copy leaves no half file and keeps what was there before. A
// file name met twice in one export gets " (2)", " (3)" … before its extension; a file an earlier export put
// there is replaced. A destination that is the source itself is left alone and counts. An export asked to
// stop ends within one buffer of the copy in progress, and that copy leaves nothing behind either.
#pragma once

#include "Records/Clip.h"

#include <QString>
#include <QStringList>

#include <atomic>

namespace tavo::ApprovedExport {

struct Result {
    qsizetype exported = 0;
    QStringList failures; // one sentence per clip that could not be copied, in the clips' order
    bool stopped = false; // asked to stop before every clip was copied
    bool operator==(const Result &) const = default;
};

// Copies the rendered file of every clip that has one into `folder`, in the clips' order, until `stop` (when
// given) is set.
Result run(const QList<Clip> &clips, const QString &folder, const std::atomic<bool> *stop = nullptr);

// The file name used for the `occurrence`-th file called `name` in one export (1 keeps the name).
QString numberedName(const QString &name, int occurrence);

// "Exported 2 clips" when nothing failed; else "Exported 1 clip. 2 clips couldn't be copied: " and the first
// failure.
QString bannerText(const Result &result);

} // namespace tavo::ApprovedExport
