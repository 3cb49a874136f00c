// Unpacking an update package (a tar archive, compressed or not) into an empty staging folder. It runs off
// the GUI thread. Anything that could reach outside the folder or carry rights it should not is refused:
// absolute names, "..", links leading out (or nowhere), hard links, devices, FIFOs, sockets and set-id
// bits, names with control characters or too long to name whole, and more than 8 GiB of declared file
// sizes (sparse ones at their full size). The package must hold an executable bin/tavo.
#pragma once

#include <QString>

namespace tavo::update {

struct PackageUnpacker {
    // Empty on success; else the reason, and the folder's content is left for the caller to remove.
    static QString unpack(const QString &archivePath, const QString &folder);
    static QString refusedText();
};

} // namespace tavo::update
