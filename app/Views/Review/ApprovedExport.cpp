#include "ApprovedExport.h"

#include "ReviewTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace tavo::ApprovedExport {

namespace {

bool stopping(const std::atomic<bool> *stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}

// Writes all of `size` bytes: a write the system takes only in part (the disk filled during it) is followed
// by one for the rest, which then fails with the system's reason.
bool writeWhole(QSaveFile &out, const char *data, qint64 size)
{
    while (size > 0) {
        const qint64 written = out.write(data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// Why writing `out` failed, in the system's words; a full disk says so. Read before cancelWriting(), whose
// own words ("Writing canceled by application") take the place of the system's.
QString writeFailure(const QSaveFile &out)
{
    if (out.error() == QFileDevice::ResourceError) // what Qt makes of the system's ENOSPC
        return QStringLiteral("the disk is full (%1)").arg(out.errorString());
    return out.errorString();
}

// Copies `source` to `destination` through a temporary file renamed into place; the reason on failure (none
// told when it was asked to stop).
std::optional<QString> copyInto(const QString &source, const QString &destination,
                                const std::atomic<bool> *stop)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    char buffer[1 << 16];
    while (true) {
        if (stopping(stop)) {
            out.cancelWriting();
            return QString();
        }
        const qint64 read = in.read(buffer, sizeof buffer);
        if (read < 0) {
            out.cancelWriting();
            return in.errorString();
        }
        if (read == 0)
            break;
        if (!writeWhole(out, buffer, read)) {
            const QString why = writeFailure(out);
            out.cancelWriting();
            return why;
        }
    }
    if (!out.commit())
        return writeFailure(out);
    return std::nullopt;
}

} // namespace

QString numberedName(const QString &name, int occurrence)
{
    if (occurrence <= 1)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot starts a hidden name, not an extension.
    if (dot <= 0)
        return name + QStringLiteral(" (%1)").arg(occurrence);
    return name.left(dot) + QStringLiteral(" (%1)").arg(occurrence) + name.mid(dot);
}

Result run(const QList<Clip> &clips, const QString &folder, const std::atomic<bool> *stop)
{
    Result result;
    const QDir dir(folder);
    QSet<QString> used;
    for (const Clip &clip : clips) {
        if (stopping(stop)) {
            result.stopped = true;
            break;
        }
        if (!clip.path)
            continue;
        const QFileInfo source(*clip.path);
        const QString name = source.fileName();
        QString target = name;
        for (int occurrence = 2; used.contains(target); ++occurrence)
            target = numberedName(name, occurrence);
        used.insert(target);
        const QFileInfo destination(dir.filePath(target));
        const auto fail = [&](const QString &reason) {
            result.failures << QStringLiteral("“%1”: %2").arg(target, reason);
        };

        if (!source.isFile() || !source.isReadable()) {
            fail(QStringLiteral("the rendered file is missing or can't be read"));
            continue;
        }
        if (destination.exists() && destination.canonicalFilePath() == source.canonicalFilePath()) {
            ++result.exported; // already in place
            continue;
        }
        if (destination.isDir()) {
            fail(QStringLiteral("a folder of that name is in the way"));
            continue;
        }
        if (const std::optional<QString> reason = copyInto(source.filePath(), destination.filePath(), stop)) {
            if (stopping(stop)) {
                result.stopped = true;
                break;
            }
            fail(*reason);
            continue;
        }
        ++result.exported;
    }
    return result;
}

QString bannerText(const Result &result)
{
    const QString exported = QStringLiteral("Exported ") + ReviewTexts::clipsText(result.exported);
    if (result.failures.isEmpty())
        return exported;
    return exported + QStringLiteral(". ") + ReviewTexts::clipsText(result.failures.size()) +
           QStringLiteral(" couldn't be copied: ") + result.failures.first();
}

} // namespace tavo::ApprovedExport
