// A small filesystem of its own at a folder, for as long as a test runs (a tmpfs: mounting needs the
// superuser, so a test without it skips): one that fills to the last byte, or that is mounted read-only.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

class MountedDisk {
public:
    MountedDisk(const QString &folder, const char *size) : m_folder(QFile::encodeName(folder))
    {
        const QByteArray options = QByteArrayLiteral("size=") + size;
        if (::mount("tmpfs", m_folder.constData(), "tmpfs", 0, options.constData()) == 0)
            m_mounted = true;
        else
            m_why = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~MountedDisk()
    {
        if (!m_mounted)
            return;
        ::umount2(m_folder.constData(), MNT_DETACH);
        QDir(QFile::decodeName(m_folder)).removeRecursively(); // what the engine's own temporary folder left
    }
    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }

    // Fills what is left of it, down to the last byte.
    bool fill()
    {
        const QByteArray path = m_folder + "/filler";
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(64 * 1024, 'x');
        for (qsizetype size = block.size(); size > 0; size /= 2) {
            while (::write(fd, block.constData(), size_t(size)) == size) {
            }
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }
    void free() { QFile::remove(QFile::decodeName(m_folder + "/filler")); }
    // Mounted again for reading only, or for writing again.
    bool setReadOnly(bool readOnly)
    {
        return ::mount(nullptr, m_folder.constData(), nullptr, MS_REMOUNT | (readOnly ? MS_RDONLY : 0),
                       nullptr) == 0;
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    QString m_why;
};

} // namespace testsupport
