#include "PackageUnpacker.h"

#include "OutsideText.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tavo::update {

namespace {

constexpr qint64 kLargestTree = qint64(8) * 1024 * 1024 * 1024;
constexpr int kMostEntries = 200000;

struct ArchiveFree {
    void operator()(archive *a) const { archive_read_free(a); }
};

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(Fd &&other) noexcept : m_fd(other.release()) {}
    Fd &operator=(Fd &&other) noexcept
    {
        reset(other.release());
        return *this;
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// The entry's name as plain components; none for an absolute name, "..", or an empty one.
std::optional<QList<QByteArray>> componentsOf(const QByteArray &name)
{
    if (name.isEmpty() || name.startsWith('/'))
        return std::nullopt;
    QList<QByteArray> parts;
    for (const QByteArray &part : name.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..")
            return std::nullopt;
        parts.append(part);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts;
}

// Whether a link at depth `depth` (the number of folders above it inside the tree) with this target stays
// inside the tree when read as written.
bool linkStaysInside(const QByteArray &target, qsizetype depth)
{
    if (target.isEmpty() || target.startsWith('/'))
        return false;
    for (const QByteArray &part : target.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (--depth < 0)
                return false;
        } else {
            ++depth;
        }
    }
    return true;
}

// Opens (making it when missing) each folder of `parts` under `root`, never through a link.
Fd openFolder(int root, const QList<QByteArray> &parts)
{
    Fd dir(::dup(root));
    for (const QByteArray &part : parts) {
        if (::mkdirat(dir.get(), part.constData(), 0755) != 0 && errno != EEXIST)
            return Fd();
        Fd next(::openat(dir.get(), part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0)
            return Fd();
        dir = std::move(next);
    }
    return dir;
}

// Writes the entry's data, never past its declared size: that size is what was counted against the cap, so
// nothing the archive holds beyond it reaches the disk.
QString writeFile(archive *a, int dir, const QByteArray &name, mode_t mode, qint64 size)
{
    Fd out(::openat(dir, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0)
        return QStringLiteral("can't create %1").arg(QString::fromUtf8(name));
    const void *buffer = nullptr;
    size_t got = 0;
    la_int64_t offset = 0;
    qint64 written = 0;
    for (;;) {
        const int r = archive_read_data_block(a, &buffer, &got, &offset);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK)
            return QStringLiteral("the package is damaged: %1")
                .arg(QString::fromUtf8(archive_error_string(a)));
        if (offset < 0 || qint64(got) > size || offset > size - qint64(got))
            return QStringLiteral("the package is damaged: %1 holds more than its size")
                .arg(QString::fromUtf8(name));
        if (offset != written && ::lseek(out.get(), offset, SEEK_SET) < 0)
            return QStringLiteral("can't write %1").arg(QString::fromUtf8(name));
        const char *p = static_cast<const char *>(buffer);
        size_t left = got;
        while (left > 0) {
            const ssize_t n = ::write(out.get(), p, left);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return QStringLiteral("can't write %1").arg(QString::fromUtf8(name));
            }
            p += n;
            left -= size_t(n);
        }
        written = offset + qint64(got);
    }
    // A sparse entry may end in a hole.
    if (size > written && ::ftruncate(out.get(), size) != 0)
        return QStringLiteral("can't write %1").arg(QString::fromUtf8(name));
    if (::fchmod(out.get(), (mode & 0755) | S_IRUSR | S_IWUSR) != 0)
        return QStringLiteral("can't write %1").arg(QString::fromUtf8(name));
    return {};
}

// Every link, resolved by the system, must end inside the tree at something that exists.
QString checkLinks(const QByteArray &rootReal, const QList<QByteArray> &links)
{
    for (const QByteArray &link : links) {
        char resolved[PATH_MAX];
        if (!::realpath(link.constData(), resolved))
            return QStringLiteral("a link leads nowhere");
        const QByteArray real(resolved);
        if (real != rootReal && !real.startsWith(rootReal + '/'))
            return QStringLiteral("a link leads out of the package");
    }
    return {};
}

} // namespace

QString PackageUnpacker::refusedText()
{
    return QStringLiteral("The update package holds something tavo won't install, so nothing was installed.");
}

QString PackageUnpacker::unpack(const QString &archivePath, const QString &folder)
{
    const QByteArray rootPath = QFile::encodeName(folder);
    Fd root(::open(rootPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.get() < 0)
        return QStringLiteral("the staging folder can't be opened");
    char rootResolved[PATH_MAX];
    if (!::realpath(rootPath.constData(), rootResolved))
        return QStringLiteral("the staging folder can't be opened");
    const QByteArray rootReal(rootResolved);

    std::unique_ptr<archive, ArchiveFree> a(archive_read_new());
    archive_read_support_filter_all(a.get());
    archive_read_support_format_tar(a.get());
    archive_read_support_format_gnutar(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(archivePath).constData(), 64 * 1024) !=
        ARCHIVE_OK)
        return QStringLiteral("the package can't be read: %1")
            .arg(QString::fromUtf8(archive_error_string(a.get())));

    qint64 total = 0;
    int count = 0;
    QList<QByteArray> links;
    archive_entry *entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            return QStringLiteral("the package is damaged: %1")
                .arg(QString::fromUtf8(archive_error_string(a.get())));
        if (++count > kMostEntries)
            return QStringLiteral("the package holds too many files");
        const QByteArray name(archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "");
        const auto parts = componentsOf(name);
        if (!parts)
            return QStringLiteral("an entry's name leaves the package: %1").arg(QString::fromUtf8(name));
        // A line break or an escape code in a file name is nothing a release holds, and would reach
        // listings, logs and terminals as it is.
        if (holdsControlCharacter(QString::fromUtf8(name)))
            return QStringLiteral("an entry's name holds a control character: %1")
                .arg(QString::fromUtf8(name));
        // Every path in the tree must stay one the system can name whole, or the tree can't be checked or
        // removed again.
        if (rootReal.size() + parts->join('/').size() + 1 >= PATH_MAX)
            return QStringLiteral("an entry's name is too long: %1").arg(QString::fromUtf8(name.left(200)));
        if (archive_entry_hardlink(entry))
            return QStringLiteral("the package holds a hard link: %1").arg(QString::fromUtf8(name));
        const mode_t mode = archive_entry_mode(entry);
        if (mode & (S_ISUID | S_ISGID))
            return QStringLiteral("the package asks for set-id rights: %1").arg(QString::fromUtf8(name));
        const QList<QByteArray> parents = parts->mid(0, parts->size() - 1);
        const QByteArray leaf = parts->last();
        switch (archive_entry_filetype(entry)) {
        case AE_IFDIR: {
            if (openFolder(root.get(), *parts).get() < 0)
                return QStringLiteral("can't make the folder %1").arg(QString::fromUtf8(name));
            break;
        }
        case AE_IFREG: {
            // The size counted is the one declared, before anything is written: a sparse entry takes that
            // much room once read or copied, and a bomb is refused before its first byte.
            const qint64 size = archive_entry_size_is_set(entry) ? qint64(archive_entry_size(entry)) : -1;
            if (size < 0)
                return QStringLiteral("the package is damaged: %1 has no size").arg(QString::fromUtf8(name));
            if (size > kLargestTree - total)
                return QStringLiteral("the package unpacks to more than tavo believes");
            total += size;
            const Fd dir = openFolder(root.get(), parents);
            if (dir.get() < 0)
                return QStringLiteral("can't make the folder of %1").arg(QString::fromUtf8(name));
            const QString problem = writeFile(a.get(), dir.get(), leaf, mode, size);
            if (!problem.isEmpty())
                return problem;
            break;
        }
        case AE_IFLNK: {
            const QByteArray target(archive_entry_symlink(entry) ? archive_entry_symlink(entry) : "");
            if (!linkStaysInside(target, parents.size()))
                return QStringLiteral("a link leads out of the package: %1").arg(QString::fromUtf8(name));
            const Fd dir = openFolder(root.get(), parents);
            if (dir.get() < 0 || ::symlinkat(target.constData(), dir.get(), leaf.constData()) != 0)
                return QStringLiteral("can't make the link %1").arg(QString::fromUtf8(name));
            QByteArray path = rootReal;
            for (const QByteArray &part : *parts)
                path += '/' + part;
            links.append(path);
            break;
        }
        default:
            return QStringLiteral("the package holds a device, FIFO or socket: %1")
                .arg(QString::fromUtf8(name));
        }
    }
    // Links are checked once all are there: one may lead through another.
    const QString linkProblem = checkLinks(rootReal, links);
    if (!linkProblem.isEmpty())
        return linkProblem;
    const QByteArray program = rootReal + "/bin/tavo";
    char resolved[PATH_MAX];
    struct stat st {};
    if (!::realpath(program.constData(), resolved) || ::stat(resolved, &st) != 0 || !S_ISREG(st.st_mode) ||
        !(st.st_mode & S_IXUSR))
        return QStringLiteral("the package has no executable bin/tavo");
    return {};
}

} // namespace tavo::update
