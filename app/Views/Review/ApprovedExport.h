// Copying approved clips' rendered files into a folder. Each copy is written beside its destination and
// renamed into place once whole, so a failed copy leaves no half file and keeps what was there before. A
// file name met twice in one export gets " (2)", " (3)" … before its extension; a file an earlier export put
// there is replaced. A destination that is the source itself is left alone and counts.
#pragma once

#include "Records/Clip.h"

#include <QString>
#include <QStringList>

namespace tavo::ApprovedExport {

struct Result {
    qsizetype exported = 0;
    QStringList failures; // one sentence per clip that could not be copied, in the clips' order
    bool operator==(const Result &) const = default;
};

// Copies the rendered file of every clip that has one into `folder`, in the clips' order.
Result run(const QList<Clip> &clips, const QString &folder);

// The file name used for the `occurrence`-th file called `name` in one export (1 keeps the name).
QString numberedName(const QString &name, int occurrence);

// "Exported 2 clips" when nothing failed; else "Exported 1 clip. 2 clips couldn't be copied: " and the first
// failure.
QString bannerText(const Result &result);

} // namespace tavo::ApprovedExport
