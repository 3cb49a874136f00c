// A disk that really fills, on any machine and without the superuser: the programs a test starts with
// environment() have the small-disk library preloaded (SmallDisk.c), which refuses their writes under one
// folder with ENOSPC once the room the test gives is used up. The stand-in engine, the ffmpeg it runs and its
// SQLite all take from the same room, so their own full-disk paths run: a half-written file, ffmpeg ending
// well after "Error closing file", a commit that fails.
#pragma once

#include "TestPaths.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class SmallDisk {
public:
    // `folder`: where the disk is; it starts with room without limit.
    explicit SmallDisk(QString folder) : m_folder(std::move(folder)) {}
    ~SmallDisk() { makeRoom(); }

    static QString library() { return testPath(buildDir, "/tests-bin/libtavo_small_disk.so"); }
    bool available() const { return QFile::exists(library()) && m_free.isValid(); }

    // What a program needs in its environment to write to this disk. AddressSanitizer's runtime in an
    // instrumented program would refuse a library preloaded ahead of it; the library needs nothing of it.
    void addTo(QProcessEnvironment &env) const
    {
        // After what is preloaded already: a sanitizer's runtime preloaded there must stay first.
        const QString preload = env.value(QStringLiteral("LD_PRELOAD"), qEnvironmentVariable("LD_PRELOAD"));
        env.insert(QStringLiteral("LD_PRELOAD"), preload.isEmpty() ? library() : preload + u':' + library());
        env.insert(QStringLiteral("TAVO_SMALL_DISK"), m_folder);
        env.insert(QStringLiteral("TAVO_SMALL_DISK_FREE"), freeFile());
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"), qEnvironmentVariable("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   (asan.isEmpty() ? QString() : asan + u':') + QStringLiteral("verify_asan_link_order=0"));
    }

    // Leaves `bytes` of room: every write past it is refused.
    bool setRoom(qint64 bytes)
    {
        QFile file(freeFile());
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(QByteArray::number(bytes) + '\n') > 0;
    }
    bool fill() { return setRoom(0); }
    // Room without limit again.
    void makeRoom() { QFile::remove(freeFile()); }
    // The room left (-1: without limit).
    qint64 room() const
    {
        QFile file(freeFile());
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        return file.readAll().trimmed().toLongLong();
    }

private:
    QString freeFile() const { return m_free.filePath(QStringLiteral("free")); }

    QString m_folder;
    QTemporaryDir m_free; // outside the disk, so that its own writes never count
};

} // namespace testsupport
