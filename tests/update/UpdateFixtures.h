// What update tests need: Ed25519 keys and signatures, update packages (hostile ones too), signed feeds, a
// folder the stand-in account server publishes, and an installed tavo laid out under a temporary prefix.
#pragma once

#include "../support/TestPaths.h"
#include <QByteArray>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <sys/prctl.h>
#include <sys/sysmacros.h>

namespace updatetest {

// --- keys and signatures ---------------------------------------------------------------------------------

class KeyPair {
public:
    KeyPair() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free) {}
    // The public key as the build carries it: base64 of its 32 bytes.
    QString publicKey() const
    {
        unsigned char raw[32];
        size_t size = sizeof raw;
        EVP_PKEY_get_raw_public_key(m_key.get(), raw, &size);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(raw), int(size)).toBase64());
    }
    // The base64 signature of `data`.
    QByteArray sign(const QByteArray &data) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        unsigned char sig[64];
        size_t size = sizeof sig;
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, m_key.get());
        EVP_DigestSign(ctx.get(), sig, &size, reinterpret_cast<const unsigned char *>(data.constData()),
                       size_t(data.size()));
        return QByteArray(reinterpret_cast<const char *>(sig), int(size)).toBase64();
    }

private:
    std::shared_ptr<EVP_PKEY> m_key;
};

// --- packages --------------------------------------------------------------------------------------------

struct Entry {
    enum Type { File, Folder, Link, HardLink, Fifo, Device, Sparse };
    Type type = File;
    QByteArray name;
    QByteArray data; // File; Sparse: its one stretch of data, at the start
    int mode = 0644;
    QByteArray target; // Link, HardLink
    qint64 size = 0;   // Sparse: the declared size, holes included
};

inline Entry file(const QByteArray &name, const QByteArray &data, int mode = 0644)
{
    return {Entry::File, name, data, mode, {}};
}
inline Entry folder(const QByteArray &name)
{
    return {Entry::Folder, name, {}, 0755, {}};
}
inline Entry linkTo(const QByteArray &name, const QByteArray &target)
{
    return {Entry::Link, name, {}, 0777, target};
}
// A file of `size` bytes that holds `data` at its start and a hole after it.
inline Entry sparse(const QByteArray &name, qint64 size, const QByteArray &data)
{
    return {Entry::Sparse, name, data, 0644, {}, size};
}

// Writes the headers and data of `entries` to an archive opened for writing; whether all went in.
inline bool writeEntries(archive *a, const QList<Entry> &entries)
{
    bool ok = true;
    for (const Entry &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.constData());
        archive_entry_set_perm(entry, mode_t(e.mode & 07777));
        switch (e.type) {
        case Entry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, e.data.size());
            break;
        case Entry::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case Entry::Link:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.target.constData());
            break;
        case Entry::HardLink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.target.constData());
            archive_entry_set_size(entry, 0);
            break;
        case Entry::Fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        case Entry::Device:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_rdev(entry, makedev(1, 3));
            break;
        case Entry::Sparse:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, e.size);
            archive_entry_sparse_add_entry(entry, 0, e.data.size());
            break;
        }
        ok = ok && archive_write_header(a, entry) == ARCHIVE_OK;
        if ((e.type == Entry::File || e.type == Entry::Sparse) && !e.data.isEmpty())
            ok = ok && archive_write_data(a, e.data.constData(), size_t(e.data.size())) == e.data.size();
        archive_entry_free(entry);
    }
    return ok;
}

// A gzip-compressed tar archive of `entries`, in their order.
inline bool writePackage(const QString &path, const QList<Entry> &entries)
{
    archive *a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    if (archive_write_open_filename(a, QFile::encodeName(path).constData()) != ARCHIVE_OK) {
        archive_write_free(a);
        return false;
    }
    bool ok = writeEntries(a, entries);
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

// The start of a plain tar archive: `entries`, then the header of a file `name` declaring `size` bytes and
// only `data` of them. What a decompression bomb is to the reader, without making one.
inline QByteArray headOfPackage(const QList<Entry> &entries, const QByteArray &name, qint64 size,
                                const QByteArray &data)
{
    struct Sink {
        QByteArray bytes;
        bool full = false;
    } sink;
    const auto write = [](archive *, void *client, const void *buffer, size_t length) -> la_ssize_t {
        auto *s = static_cast<Sink *>(client);
        if (s->full)
            return -1; // what the writer pads the entry with never goes in
        s->bytes.append(static_cast<const char *>(buffer), qsizetype(length));
        return la_ssize_t(length);
    };
    archive *a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_set_bytes_per_block(a, 0);
    bool ok = archive_write_open2(a, &sink, nullptr, write, nullptr, nullptr) == ARCHIVE_OK &&
              writeEntries(a, entries);
    archive_entry *entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.constData());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, size);
    ok = ok && archive_write_header(a, entry) == ARCHIVE_OK &&
         archive_write_data(a, data.constData(), size_t(data.size())) == data.size();
    archive_entry_free(entry);
    sink.full = true;
    archive_write_free(a);
    return ok ? sink.bytes : QByteArray();
}

// `data` compressed with gzip alone, as no archive.
inline QByteArray gzipped(const QByteArray &data)
{
    archive *a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_raw(a);
    QByteArray out(data.size() + 4096, Qt::Uninitialized);
    size_t used = 0;
    bool ok = archive_write_open_memory(a, out.data(), size_t(out.size()), &used) == ARCHIVE_OK;
    archive_entry *entry = archive_entry_new();
    archive_entry_set_pathname(entry, "data");
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_size(entry, data.size());
    ok = ok && archive_write_header(a, entry) == ARCHIVE_OK &&
         archive_write_data(a, data.constData(), size_t(data.size())) == data.size();
    archive_entry_free(entry);
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok ? out.left(qsizetype(used)) : QByteArray();
}

// The program of a test package: a script that writes where it was started from and the process it
// replaces into the file named by TAVO_TEST_START_RECORD.
inline QByteArray recordingProgram(const QString &version)
{
    return QByteArrayLiteral(
               "#!/bin/sh\n"
               "printf '%s %s %s\\n' \"$(readlink -f \"$0\")\" \"$TAVO_UPDATE_PREVIOUS_PID\" ") +
           version.toUtf8() + QByteArrayLiteral(" > \"$TAVO_TEST_START_RECORD\"\n");
}

// A whole tavo tree of `version`: bin/tavo and a resource.
inline QList<Entry> tavoTree(const QString &version)
{
    return {folder("bin"), file("bin/tavo", recordingProgram(version), 0755), folder("share/tavo"),
            file("share/tavo/VERSION", version.toUtf8())};
}

// --- feeds -----------------------------------------------------------------------------------------------

struct Published {
    QString version;
    QString url; // as written in the feed
    QByteArray package;
    QString architecture;
    QString notes;
    std::optional<quint64> length; // the package's own when not given
    std::optional<QByteArray> sha256;
};

inline QByteArray feedJson(const QList<Published> &entries)
{
    QJsonArray list;
    for (const Published &p : entries) {
        list.append(QJsonObject{
            {QStringLiteral("version"), p.version},
            {QStringLiteral("notes"), p.notes},
            {QStringLiteral("url"), p.url},
            {QStringLiteral("length"), double(p.length.value_or(quint64(p.package.size())))},
            {QStringLiteral("sha256"),
             QString::fromLatin1(
                 p.sha256.value_or(QCryptographicHash::hash(p.package, QCryptographicHash::Sha256).toHex()))},
            {QStringLiteral("architecture"), p.architecture},
        });
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("entries"), list}}).toJson(QJsonDocument::Compact);
}

// A folder of files to publish: a feed, its signature and packages.
class Site {
public:
    QString path() const { return m_dir.path(); }
    bool put(const QString &name, const QByteArray &data) const
    {
        QFile f(m_dir.filePath(name));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
    }
    QByteArray read(const QString &name) const
    {
        QFile f(m_dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Writes the packages and the feed "feed.json" with its signature "feed.json.sig" by `key`.
    bool publish(const QList<Published> &entries, const KeyPair &key) const
    {
        for (const Published &p : entries) {
            if (!p.url.contains(u'/') && !put(p.url, p.package))
                return false;
        }
        const QByteArray feed = feedJson(entries);
        return put(QStringLiteral("feed.json"), feed) && put(QStringLiteral("feed.json.sig"), key.sign(feed));
    }

private:
    QTemporaryDir m_dir;
};

inline QByteArray packageBytes(const QList<Entry> &entries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.tar.gz"));
    if (!writePackage(path, entries))
        return {};
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// --- an installed tavo -----------------------------------------------------------------------------------

// <prefix>/lib/tavo/<version>/bin/tavo, lib/tavo/current -> <version>, bin/tavo ->
// ../lib/tavo/current/bin/tavo.
class Install {
public:
    explicit Install(const QString &version)
    {
        namespace fs = std::filesystem;
        const fs::path root(m_dir.path().toStdString());
        fs::create_directories(root / "lib/tavo" / version.toStdString() / "bin");
        fs::create_directories(root / "bin");
        QFile program(m_dir.filePath(QStringLiteral("lib/tavo/%1/bin/tavo").arg(version)));
        program.open(QIODevice::WriteOnly);
        program.write(recordingProgram(version));
        program.close();
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        fs::create_directory_symlink(version.toStdString(), root / "lib/tavo/current");
        fs::create_symlink("../lib/tavo/current/bin/tavo", root / "bin/tavo");
    }
    QString root() const { return m_dir.path(); }
    QString versions() const { return m_dir.filePath(QStringLiteral("lib/tavo")); }
    // What lib/tavo holds, hidden entries included, sorted.
    QStringList entries() const
    {
        return QDir(versions())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Where lib/tavo/current points, as written.
    QString current() const
    {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(
            m_dir.filePath(QStringLiteral("lib/tavo/current")).toStdString(), error);
        return error ? QString() : QString::fromStdString(target.string());
    }

private:
    QTemporaryDir m_dir;
};

// --- the stand-in account server publishing a folder -----------------------------------------------------

class UpdateServer {
public:
    explicit UpdateServer(const QString &folder)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start(testsupport::testPath(testsupport::buildDir, "/bin/tavo-standin-account"),
                        {QStringLiteral("--updates"), folder});
        QDeadlineTimer deadline(30000);
        while (!m_process.canReadLine() && !deadline.hasExpired())
            m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        const auto match = QRegularExpression(QStringLiteral("(http://127\\.0\\.0\\.1:\\d+)"))
                               .match(QString::fromUtf8(m_process.readLine()));
        if (match.hasMatch())
            m_base = match.captured(1);
    }
    ~UpdateServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool running() const { return !m_base.isEmpty(); }
    QString url(const QString &name) const { return m_base + QStringLiteral("/updates/") + name; }

private:
    QProcess m_process;
    QString m_base;
};

} // namespace updatetest
