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

Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace tavo {

namespace {

const QString kFileName = QStringLiteral("waiting-for-the-engine.json");

// Each entry read on its own: one an older or newer version wrote differently is left, the rest still kept.
template <class T> QList<T> entries(const QJsonObject &file, const QString &key)
{
    QList<T> read;
    for (const QJsonValue &entry : file.value(key).toArray()) {
        const QByteArray text = QJsonDocument(entry.toObject()).toJson(QJsonDocument::Compact);
        auto decoded = json::decode<T>(text);
        if (decoded)
            read.append(std::move(decoded).value());
        else
            qCWarning(lcStore).noquote()
                << "a kept change could not be read:" << decoded.error().description();
    }
    return read;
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
    if (content.isEmpty()) {
        QFile::remove(path);
        return {};
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("the folder %1 cannot be made").arg(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return file.errorString();
    return {};
}

} // namespace

struct KeptChanges::Writer {
    QString path;
    QMutex mutex;
    QByteArray content; // the newest content, guarded by the mutex with the two counts
    quint64 made = 0;
    quint64 written = 0;
    bool running = false;
    QThreadPool pool;
};

KeptChanges::KeptChanges(QString path, QObject *parent)
    : QObject(parent), m_writer(std::make_unique<Writer>())
{
    m_writer->path = path.isEmpty() ? defaultPath() : std::move(path);
    // One writer: the file's writes never overtake each other.
    m_writer->pool.setMaxThreadCount(1);
    QFile file(m_writer->path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    for (KeptDecision &decision : entries<KeptDecision>(stored, QStringLiteral("decisions")))
        m_decisions.insert(decision.clipId, std::move(decision));
    for (KeptClientCopy &copy : entries<KeptClientCopy>(stored, QStringLiteral("clients")))
        m_clients.insert(copy.client.id, std::move(copy));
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

void KeptChanges::changed()
{
    QByteArray content;
    if (!m_decisions.isEmpty() || !m_clients.isEmpty())
        content = "{\"decisions\":" + listOf(m_decisions) + ",\"clients\":" + listOf(m_clients) + '}';
    const QMutexLocker lock(&m_writer->mutex);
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
