// What a picture file is, told from its first bytes, and whether a picture request can take it: the answer
// to a request must be a PNG, JPEG, WebP, HEIC or GIF picture of no more pixels than the engine's vision
// tool reads. Said at once, while the user still has the sheet, rather than after the engine refused it.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavo::PictureFile {

enum class Format { Unknown, Png, Jpeg, Webp, Heic, Gif, Avif, Tiff, Bmp, Pbm, Pgm, Ppm, Pam };

// As many pixels as the engine reads in a picture (8,192 x 8,192); it refuses a larger one.
constexpr qint64 kMostPixels = qint64(1) << 26;
// How many of a file's first bytes `problem` looks at: a JPEG's size comes after its metadata.
constexpr qint64 kHeadBytes = 256 * 1024;

struct Header {
    Format format = Format::Unknown;
    // The size the header gives; 0 when it gives none (HEIC keeps it deep in the file, a JPEG may put it
    // beyond the first bytes).
    qint64 width = 0;
    qint64 height = 0;
    // A known format whose header ends, or names no size, where its size should be.
    bool damaged = false;
};

// The format and size of a picture from the first bytes of its file.
Header read(const QByteArray &head);

// Whether an answer may be a picture of this format.
bool isTaken(Format format);

// The sentence that says why the file called `name` cannot answer a request, from its first bytes; none
// when it can.
std::optional<QString> problem(const QByteArray &head, const QString &name);

// The same for a file on disk, which may also be a folder, missing or unreadable.
std::optional<QString> problemOfFile(const QString &path);

} // namespace tavo::PictureFile
