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
#include <QTimer>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace tavo {

namespace {

const QString kFileName = QStringLiteral("waiting-for-the-engine.json");

// A file without a form was written in the first one, before the file had a number.
constexpr int kFirstForm = 1;

// A full disk or a folder taken away is often mended within minutes; a try costs one small write.
constexpr std::chrono::milliseconds kRetryInterval{5000};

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

// The file in which a version keeps what waits while the file at `path` holds a newer version's: named for
// its form, beside it ("waiting-for-the-engine.v1.json"), where every later version looks for it too.
QString besidePath(const QString &path, int version)
{
    const QFileInfo file(path);
    const QString suffix = file.suffix();
    return file.absolutePath() + u'/' + file.completeBaseName() + QStringLiteral(".v") +
           QString::number(version) + (suffix.isEmpty() ? QString() : u'.' + suffix);
}

// What entries that could not be read were, once for each kind: "2 review decisions" rather than the same
// words twice.
QString lostSentence(const QStringList &lost)
{
    QStringList named;
    QStringList seen;
    for (const QString &what : lost) {
        if (seen.contains(what))
            continue;
        seen.append(what);
        const qsizetype count = lost.count(what);
        named.append(count == 1 || what != u"a review decision"
                         ? what
                         : QStringLiteral("%1 review decisions").arg(count));
    }
    return QStringLiteral("Some of what waited for the engine at the last quit could not be read and was "
                          "not sent: %1.")
        .arg(named.join(QStringLiteral(", ")));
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

// What the file is to hold, or nothing when nothing waits (the file then goes).
QByteArray contentOf(int form, const QHash<QString, KeptDecision> &decisions,
                     const QHash<QString, KeptClientCopy> &clients)
{
    if (decisions.isEmpty() && clients.isEmpty())
        return {};
    return "{\"version\":" + QByteArray::number(form) + ",\"decisions\":" + listOf(decisions) +
           ",\"clients\":" + listOf(clients) + '}';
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
    int form = KeptChanges::kForm; // the form the file is written in
    QMutex mutex;
    // The newest entries, guarded by the mutex with the two counts. The writer encodes them: a client copy
    // may hold a brief of megabytes, which the GUI thread would take a while to write out.
    QHash<QString, KeptDecision> decisions;
    QHash<QString, KeptClientCopy> clients;
    quint64 made = 0;
    quint64 written = 0;
    QString failure;    // why the last write failed, or empty
    bool again = false; // what is to be written is a failed write's, tried again
    bool running = false;
    quint64 finished = 0; // writes done, failed or not
    bool newWork = false; // a write of changed content (not a try again) finished since settle() looked
    // Files of this form beside the file whose entries were read into it: they go once it holds them. The
    // writer's alone once it runs.
    QStringList retire;
    QThreadPool pool;
};

KeptChanges::KeptChanges(QString path, QObject *parent) : KeptChanges(std::move(path), kForm, parent) {}

KeptChanges::KeptChanges(QString path, int form, QObject *parent)
    : QObject(parent), m_form(std::max(form, kFirstForm)), m_retry(new QTimer(this)),
      m_writer(std::make_unique<Writer>())
{
    m_retry->setSingleShot(true);
    m_retry->setInterval(kRetryInterval);
    connect(m_retry, &QTimer::timeout, this, &KeptChanges::writeAgain);
    m_writer->path = path.isEmpty() ? defaultPath() : std::move(path);
    m_writer->form = m_form;
    // One writer: the file's writes never overtake each other.
    m_writer->pool.setMaxThreadCount(1);
    read();
}

void KeptChanges::read()
{
    const QString main = m_writer->path;
    QStringList lost;
    QStringList problems;
    const bool newer = readFile(main, lost, problems) == FileRead::Newer;
    // What this version kept while a newer one's file stood in its place, and what earlier versions kept
    // so: read after the file itself, which holds the later word on a clip when both name it.
    QStringList ownForm;
    for (int version = kFirstForm; version <= m_form; ++version) {
        const QString beside = besidePath(main, version);
        if (QFileInfo::exists(beside) && readFile(beside, lost, problems) == FileRead::Read)
            ownForm.append(beside);
    }
    if (newer) {
        // The newer version's file stays where that version reads it, as it is: this one keeps what waits
        // in a file of its own form beside it.
        const QString own = besidePath(main, m_form);
        m_writer->path = own;
        problems.append(QStringLiteral("What waited for the engine at the last quit was kept by a newer "
                                       "version of tavo, so this one can't send it: it stays in %1 for "
                                       "that version. What waits for the engine now is kept in %2.")
                            .arg(main, own));
        ownForm.removeAll(own);
    }
    if (!lost.isEmpty())
        problems.prepend(lostSentence(lost));
    m_readProblem = problems.join(u' ');
    if (ownForm.isEmpty())
        return;
    // Taken into the one file: those beside it go once it holds their entries, not before.
    m_writer->retire = ownForm;
    changed();
}

KeptChanges::FileRead KeptChanges::readFile(const QString &path, QStringList &lost, QStringList &problems)
{
    QFile file(path);
    if (!file.exists())
        return FileRead::Absent;
    if (!file.open(QIODevice::ReadOnly)) {
        problems.append(setAside(path, file.errorString()));
        return FileRead::Unreadable;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        problems.append(setAside(path, QStringLiteral("the file is damaged")));
        return FileRead::Unreadable;
    }
    const QJsonObject stored = document.object();
    const QJsonValue version = stored.value(u"version");
    const int form = version.isUndefined() ? kFirstForm : version.toInt(kFirstForm - 1);
    if (form > m_form) {
        qCWarning(lcStore).noquote() << "what waits for the engine in" << path
                                     << "was kept by a newer version of tavo: it is left for that version";
        return FileRead::Newer;
    }
    // An earlier form is what an older tavo kept, this one's own file beside a newer one's among them: it
    // is read entry by entry, as far as its entries still read as this form's; only a form no version has
    // written is damage.
    if (form < kFirstForm) {
        problems.append(setAside(path, QStringLiteral("the file is damaged")));
        return FileRead::Unreadable;
    }
    for (KeptDecision &decision : entries<KeptDecision>(stored, QStringLiteral("decisions"), lost)) {
        if (!m_decisions.contains(decision.clipId))
            m_decisions.insert(decision.clipId, std::move(decision));
    }
    for (KeptClientCopy &copy : entries<KeptClientCopy>(stored, QStringLiteral("clients"), lost)) {
        if (!m_clients.contains(copy.client.id))
            m_clients.insert(copy.client.id, std::move(copy));
    }
    return FileRead::Read;
}

QString KeptChanges::setAside(const QString &path, const QString &reason)
{
    // Put aside rather than written over, under a name no earlier one has: what each holds may still be
    // had from it.
    QString aside;
    for (int n = 1; aside.isEmpty(); ++n) {
        const QString candidate =
            path + QStringLiteral(".unread") + (n == 1 ? QString() : u'.' + QString::number(n));
        // The rename never replaces a file: one that took the name meanwhile sends it on to the next.
        if (QFile::rename(path, candidate))
            aside = candidate;
        else if (!QFileInfo::exists(candidate) || !QFileInfo::exists(path))
            break;
    }
    if (!aside.isEmpty())
        syncFolder(QFileInfo(path).absolutePath());
    qCWarning(lcStore).noquote() << "what waited for the engine at the last quit could not be read:" << reason
                                 << (aside.isEmpty() ? QStringLiteral("(it could not be put aside)")
                                                     : QStringLiteral("(put aside as %1)").arg(aside));
    QString said = QStringLiteral("What waited for the engine at the last quit could not be read (%1), so "
                                  "it was not sent: review decisions or client edits made while the engine "
                                  "did not answer may be lost.")
                       .arg(reason);
    if (!aside.isEmpty())
        said += QStringLiteral(" The file is kept as %1.").arg(aside);
    return said;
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

void KeptChanges::setRetryInterval(std::chrono::milliseconds interval)
{
    m_retry->setInterval(interval);
}

void KeptChanges::changed()
{
    const QMutexLocker lock(&m_writer->mutex);
    // The same again (a copy kept once more as it is sent again) is on its way or on disk already.
    if (m_writer->made > 0 && m_decisions == m_writer->decisions && m_clients == m_writer->clients &&
        m_writer->failure.isEmpty())
        return;
    m_writer->decisions = m_decisions;
    m_writer->clients = m_clients;
    m_writer->again = false;
    startWriter();
}

void KeptChanges::writeAgain()
{
    const QMutexLocker lock(&m_writer->mutex);
    // Only a failure is tried again: a file written is kept, and a writer with new content under way says
    // anew. A writer that has only its ending left (it told the failure already) takes the try as its next
    // write: passed over, the try would not come before the next interval, however soon it was asked for.
    if (m_writer->failure.isEmpty() || (m_writer->running && m_writer->written != m_writer->made))
        return;
    m_writer->again = true;
    startWriter();
}

void KeptChanges::startWriter()
{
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
        QHash<QString, KeptDecision> decisions;
        QHash<QString, KeptClientCopy> clients;
        quint64 version = 0;
        bool again = false;
        {
            const QMutexLocker lock(&writer->mutex);
            if (writer->written == writer->made) {
                writer->running = false;
                return;
            }
            decisions = writer->decisions;
            clients = writer->clients;
            version = writer->made;
            again = writer->again;
        }
        const QByteArray content = contentOf(writer->form, decisions, clients);
        const QString failure = writeFile(writer->path, content);
        bool sameAgain = false;
        {
            const QMutexLocker lock(&writer->mutex);
            writer->written = version;
            sameAgain = again && !failure.isEmpty() && failure == writer->failure;
            writer->failure = failure;
            ++writer->finished;
            writer->newWork = writer->newWork || !again;
        }
        if (failure.isEmpty() && !writer->retire.isEmpty()) {
            for (const QString &beside : std::as_const(writer->retire))
                QFile::remove(beside);
            syncFolder(QFileInfo(writer->path).absolutePath());
            writer->retire.clear();
        }
        if (!failure.isEmpty() && !sameAgain)
            qCWarning(lcStore).noquote() << "what waits for the engine could not be kept:" << failure;
        // Every outcome goes to the object's thread, a success as well: one there may take back a failure
        // told before.
        QMetaObject::invokeMethod(
            self, [self] { self->settle(); }, Qt::QueuedConnection);
    }
}

void KeptChanges::settle()
{
    QString failure;
    bool newWork = false;
    {
        const QMutexLocker lock(&m_writer->mutex);
        // Writes that end close together are looked at once, as the last of them left the file: a failure a
        // later write has mended is not told at all.
        if (m_writer->finished == m_settled)
            return;
        m_settled = m_writer->finished;
        failure = m_writer->failure;
        newWork = std::exchange(m_writer->newWork, false);
    }
    if (failure.isEmpty()) {
        m_retry->stop();
        if (!std::exchange(m_told, QString()).isEmpty())
            Q_EMIT kept();
        return;
    }
    // Told only while something still waits: the engine may have taken it all meanwhile (the write that
    // follows removes the file). A try again that fails as the last one did is not told twice; a new change
    // that fails is. Tried again a while later, until a write holds it or nothing waits.
    if (m_decisions.isEmpty() && m_clients.isEmpty())
        return;
    if (newWork || failure != m_told) {
        m_told = failure;
        Q_EMIT notKept(failure);
    }
    m_retry->start();
}

} // namespace tavo
