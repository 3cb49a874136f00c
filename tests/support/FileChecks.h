// Reading back what the code under test wrote to disk.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>

#include <sys/stat.h>

namespace filecheck {

// The file's bytes; empty when it cannot be read.
inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file's permission bits (0600, 0755 …), or -1 when there is no such file.
inline int modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

// A file where this application's settings folder would be, so that nothing can be written there (as a
// settings folder that cannot be made), until this goes.
class BlockedSettingsFolder {
public:
    BlockedSettingsFolder() : m_path(QFileInfo(QSettings().fileName()).absolutePath())
    {
        // Nothing may have made the folder above it yet.
        QFile file(m_path);
        m_blocked = QDir(m_path).removeRecursively() && QDir().mkpath(QFileInfo(m_path).absolutePath()) &&
                    file.open(QIODevice::WriteOnly);
    }
    ~BlockedSettingsFolder() { QFile::remove(m_path); }
    BlockedSettingsFolder(const BlockedSettingsFolder &) = delete;
    BlockedSettingsFolder &operator=(const BlockedSettingsFolder &) = delete;

    bool isBlocked() const { return m_blocked; }
    // The folder can be made again.
    bool unblock() { return QFile::remove(m_path); }

private:
    QString m_path;
    bool m_blocked = false;
};

} // namespace filecheck
