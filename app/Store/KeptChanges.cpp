#include "KeptChanges.h"
#include "Records/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QSaveFile>
#include <QSettings>
#include <QThreadPool>

#include <fcntl.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace tavo {

namespace {

const QString kFileName = QStringLiteral("waiting-for-the-engine.json");

// The file's form; a file without one was written in this form before it had a number.
constexpr int kVersion = 1;

// What an entry that could not be read was, in the user's words, as far as its text still tells.
QString lostEntry(const QString &key, const QJsonValue &entry)
{
    if (key == u"clients") {
        const QString name =
            entry.toObject().value(QStringLiteral("client")).toObject().value(u"name").toString();
        if (!name.isEmpty())
            return QStringLiteral("the edits of \u201c%1\u201d").arg(name);
        return QStringLiteral("a client's edits");
    }
    return QStringLiteral("a review decision");
}

// Each entry read on its own: one an older or newer version wrote differently is left (and named in
// `lost`), the rest still kept.
template <class T> QList<T> entries(const QJsonObject &file, const QString &key, QStringList &lost)
{
    QList<T> read;
    for (const QJsonValue &entry : file.value(key).toArray()) {
        const QByteArray text = QJsonDocument(entry.toObject()).toJson(QJsonDocument::Compact);
        auto decoded = json::decode<T>(text);
        if (decoded) {
            read.append(std::move(decoded).value());
            continue;
        }
        qCWarning(lcStore).noquote() << "a kept change could not be read:" << decoded.error().description();
        lost.append(lostEntry(key, entry));
    }
    return read;
}

// Makes a rename or a removal in `folder` durable: the file's own data is synced by QSaveFile.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

template <class T> QByteArray listOf(const QHash<QString, T> &kept)
{
    QByteArray out("[");
    for (const T &entry : kept) {
        if (out.size() > 1)
            out.append(',');
        out.append(json::encode(entry).json);
    }
    out.append(']');
    return out;
}

// The file as it is to be, or nothing when nothing waits (the file then goes).
QString writeFile(const QString &path, const QByteArray &content)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (content.isEmpty()) {
        if (QFile::remove(path))
            syncFolder(folder);
        return {};
    }
    if (!QDir().mkpath(folder))
        return QStringLiteral("the folder %1 cannot be made").arg(folder);
    QSaveFile file(path);
    // It holds what the user typed into a client: for the user's eyes only, also while it is being written.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(content) != content.size() || !file.commit())
        return file.errorString();
    syncFolder(folder);
    return {};
}

} // namespace

struct KeptChanges::Writer {
    QString path;
    QMutex mutex;
    QByteArray content; // the newest content, guarded by the mutex with the two counts
    quint64 made = 0;
    quint64 written = 0;
    QString failure; // why the last write failed, or empty
    bool running = false;
    QThreadPool pool;
};

KeptChanges::KeptChanges(QString path, QObject *parent)
    : QObject(parent), m_writer(std::make_unique<Writer>())
{
    m_writer->path = path.isEmpty() ? defaultPath() : std::move(path);
    // One writer: the file's writes never overtake each other.
    m_writer->pool.setMaxThreadCount(1);
    read();
}

void KeptChanges::read()
{
    QFile file(m_writer->path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        unreadable(file.errorString());
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        unreadable(QStringLiteral("the file is damaged"));
        return;
    }
    const QJsonObject stored = document.object();
    const QJsonValue version = stored.value(u"version");
    if (!version.isUndefined() && version.toInt(-1) != kVersion) {
        unreadable(version.toInt(-1) > kVersion ? QStringLiteral("a newer version of tavo wrote it")
                                                : QStringLiteral("the file is damaged"));
        return;
    }
    QStringList lost;
    for (KeptDecision &decision : entries<KeptDecision>(stored, QStringLiteral("decisions"), lost))
        m_decisions.insert(decision.clipId, std::move(decision));
    for (KeptClientCopy &copy : entries<KeptClientCopy>(stored, QStringLiteral("clients"), lost))
        m_clients.insert(copy.client.id, std::move(copy));
    if (lost.isEmpty())
        return;
    // The same words once for each kind: "2 review decisions" rather than the same words twice.
    QStringList named;
    QStringList seen;
    for (const QString &what : std::as_const(lost)) {
        if (seen.contains(what))
            continue;
        seen.append(what);
        const qsizetype count = lost.count(what);
        named.append(count == 1 || what != u"a review decision"
                         ? what
                         : QStringLiteral("%1 review decisions").arg(count));
    }
    m_readProblem = QStringLiteral("Some of what waited for the engine at the last quit could not be read "
                                   "and was not sent: %1.")
                        .arg(named.join(QStringLiteral(", ")));
}

void KeptChanges::unreadable(const QString &reason)
{
    // Put aside rather than written over: what it holds may still be had from it.
    const QString aside = m_writer->path + QStringLiteral(".unread");
    QFile::remove(aside);
    const bool putAside = QFile::rename(m_writer->path, aside);
    qCWarning(lcStore).noquote() << "what waited for the engine at the last quit could not be read:" << reason
                                 << (putAside ? QStringLiteral("(put aside as %1)").arg(aside) : QString());
    m_readProblem = QStringLiteral("What waited for the engine at the last quit could not be read (%1), so "
                                   "it was not sent: review decisions or client edits made while the engine "
                                   "did not answer may be lost.")
                        .arg(reason);
    if (putAside)
        m_readProblem += QStringLiteral(" The file is kept as %1.").arg(aside);
}

KeptChanges::~KeptChanges()
{
    flush();
}

QString KeptChanges::defaultPath()
{
    return QFileInfo(QSettings().fileName()).absolutePath() + u'/' + kFileName;
}

QString KeptChanges::path() const
{
    return m_writer->path;
}

void KeptChanges::keep(const KeptDecision &decision)
{
    m_decisions.insert(decision.clipId, decision);
    changed();
}

void KeptChanges::forgetDecision(const QString &clipId)
{
    if (m_decisions.remove(clipId) > 0)
        changed();
}

void KeptChanges::keep(const KeptClientCopy &copy)
{
    m_clients.insert(copy.client.id, copy);
    changed();
}

void KeptChanges::forgetClientCopy(const QString &clientId)
{
    if (m_clients.remove(clientId) > 0)
        changed();
}

void KeptChanges::flush()
{
    m_writer->pool.waitForDone();
}

bool KeptChanges::flush(std::chrono::milliseconds bound)
{
    return m_writer->pool.waitForDone(int(bound.count()));
}

QString KeptChanges::whyNotKept()
{
    flush();
    if (m_decisions.isEmpty() && m_clients.isEmpty())
        return {};
    const QMutexLocker lock(&m_writer->mutex);
    return m_writer->failure;
}

void KeptChanges::changed()
{
    QByteArray content;
    if (!m_decisions.isEmpty() || !m_clients.isEmpty())
        content = "{\"version\":" + QByteArray::number(kVersion) + ",\"decisions\":" + listOf(m_decisions) +
                  ",\"clients\":" + listOf(m_clients) + '}';
    const QMutexLocker lock(&m_writer->mutex);
    // The same again (a copy kept once more as it is sent again) is on its way or on disk already.
    if (m_writer->made > 0 && content == m_writer->content && m_writer->failure.isEmpty())
        return;
    m_writer->content = std::move(content);
    ++m_writer->made;
    if (std::exchange(m_writer->running, true))
        return; // the writer under way takes it next
    m_writer->pool.start([writer = m_writer.get(), this] { write(writer, this); });
}

void KeptChanges::write(Writer *writer, KeptChanges *self)
{
    // The object waits for this writer before it goes (flush), so `self` and `writer` hold while it runs; a
    // failure is told on the object's own thread.
    for (;;) {
        QByteArray content;
        quint64 version = 0;
        {
            const QMutexLocker lock(&writer->mutex);
            if (writer->written == writer->made) {
                writer->running = false;
                return;
            }
            content = writer->content;
            version = writer->made;
        }
        const QString failure = writeFile(writer->path, content);
        {
            const QMutexLocker lock(&writer->mutex);
            writer->written = version;
            writer->failure = failure;
        }
        if (failure.isEmpty() || content.isEmpty())
            continue;
        qCWarning(lcStore).noquote() << "what waits for the engine could not be kept:" << failure;
        // Told only while something still waits: the engine may have taken it all meanwhile.
        QMetaObject::invokeMethod(
            self,
            [self, failure] {
                if (!self->m_decisions.isEmpty() || !self->m_clients.isEmpty())
                    Q_EMIT self->notKept(failure);
            },
            Qt::QueuedConnection);
    }
}

} // namespace tavo
