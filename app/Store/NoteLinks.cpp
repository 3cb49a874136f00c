#include "NoteLinks.h"
#include "Engine/WorkPool.h"

#include <QCoroFuture>
#include <QFile>
#include <QStringDecoder>
#include <QtConcurrent>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavo::NoteLinks {

namespace {

const QString kMarkdown = QStringLiteral(".md");

QString withoutMarkdownExtension(QString name)
{
    if (name.endsWith(kMarkdown))
        name.chop(kMarkdown.size());
    return name;
}

// The last component of a "/"-separated path; trailing separators are not components.
QString lastComponent(const QString &path)
{
    const QList<QString> parts = path.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return path.isEmpty() ? QString() : QStringLiteral("/");
    return parts.last();
}

} // namespace

std::optional<QUrl> vaultUrl(const std::optional<KnowledgeIndex> &index)
{
    if (!index)
        return std::nullopt;
    QString folder = index->path;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return QUrl::fromLocalFile(folder);
}

std::optional<QUrl> noteUrl(const std::optional<KnowledgeIndex> &index, const QString &path)
{
    if (!index)
        return std::nullopt;
    QList<QString> parts;
    for (const QString &part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"..") // a note's path never leaves the vault
            return std::nullopt;
        if (part != u".")
            parts.append(part);
    }
    QString folder = index->path;
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    QString file = folder == u"/" ? folder : folder + u'/';
    file += parts.join(u'/');
    if (path.endsWith(u'/') && !parts.isEmpty())
        file += u'/';
    return QUrl::fromLocalFile(file);
}

NoteFile readNote(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    // Opened without waiting and judged by what was opened, not by the name: a pipe put in the vault (or put
    // in a file's place after a look at it) would otherwise hold the reader until something writes to it.
    const QByteArray name = QFile::encodeName(url.toLocalFile());
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {};
    }
    if (info.st_size > kMostNoteBytes) {
        ::close(fd);
        return {std::nullopt, true};
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    // The file may grow after the look at its size: one byte past the limit tells.
    const QByteArray bytes = file.read(kMostNoteBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return {};
    if (bytes.size() > kMostNoteBytes)
        return {std::nullopt, true};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return {};
    return {std::move(text), false};
}

std::optional<QString> readText(const QUrl &url)
{
    return readNote(url).text;
}

QCoro::Task<NoteFile> readNoteInBackground(QUrl url)
{
    co_return co_await QtConcurrent::run(&workPool(), &readNote, url);
}

std::optional<KnowledgeIndex::Note> linked(const std::optional<KnowledgeIndex> &index, const QString &link)
{
    if (!index)
        return std::nullopt;
    const QList<QString> pieces = link.split(u'|', Qt::SkipEmptyParts);
    const QString name = withoutMarkdownExtension(pieces.isEmpty() ? link : pieces.first());

    for (const KnowledgeIndex::Note &note : index->notes) {
        if (note.path == name || note.path == name + kMarkdown)
            return note;
    }
    const QString wanted = lastComponent(name);
    for (const KnowledgeIndex::Note &note : index->notes) {
        if (withoutMarkdownExtension(lastComponent(note.path)).compare(wanted, Qt::CaseInsensitive) == 0)
            return note;
    }
    return std::nullopt;
}

} // namespace tavo::NoteLinks
