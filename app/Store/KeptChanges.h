// What waits for the engine and must outlive a quit or a crash: review decisions the engine has not taken yet
// and client copies no engine has stored, kept in a small file of their own beside the settings until the
// engine has them.
//
// Each is kept with what it was made for, as the engine's records tell it apart: a new library numbers its
// clips and clients from the start again, so an id alone may name another clip at the next start.
//
// Writing the file (all of it, made durable) never happens on the GUI thread: one writer takes the newest
// content each time, so a burst of decisions costs a write or two, not one each. A write that fails is told
// (notKept), so that nothing shows as kept that is not, and tried again a little later while something waits
// (the folder or the disk may be back by then); a write that holds it takes that word back (kept); flush() waits for the writer (the app's quit, for at
// most a bound: a disk that does not answer does not hold the end). The file is the user's alone (it holds
// client copies), carries its form's version, and one that cannot be read is said, never dropped in silence.
#pragma once

#include "Records/Records.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class QTimer;

namespace tavo {

// One review decision kept for the next start.
struct KeptDecision {
    QString clipId;
    QString review; // what the decision sets
    // The reviews the engine may show for the clip while it has not taken this decision: the one it showed
    // before the user decided, and the user's earlier decisions on the clip still on their way. Shown any
    // other, someone else decided since, and this decision is not sent over it.
    QList<QString> replaces;
    // Which clip it is.
    QString videoId;
    QString jobId;
    QString createdAt;
    std::optional<QString> library; // the engine's library folder, when its settings were known
    bool operator==(const KeptDecision &) const = default;
};
TAVO_RECORD(KeptDecision, clipId, review, replaces, videoId, jobId, createdAt, library)

// One client copy kept for the next start: the whole copy as the user left it.
struct KeptClientCopy {
    Workspace client;
    std::optional<QString> library;
    bool operator==(const KeptClientCopy &) const = default;
};
TAVO_RECORD(KeptClientCopy, client, library)

class KeptChanges : public QObject {
    Q_OBJECT
public:
    // The form of the file this version writes. A later version that changes the form counts it up, and reads
    // every earlier form still: an older tavo's file is read, never taken for a damaged one.
    static constexpr int kForm = 1;

    // Reads what an earlier run kept in the file at `path` (beside the settings when none is given).
    explicit KeptChanges(QString path = {}, QObject *parent = nullptr);
    // The same for a run that writes the file in `form` (a later version's start, as tests try it).
    KeptChanges(QString path, int form, QObject *parent = nullptr);
    // Waits for the writer: what was kept is on disk before the process goes on to end.
    ~KeptChanges() override;

    static QString defaultPath();
    // The file this run keeps what waits in.
    QString path() const;

    const QHash<QString, KeptDecision> &decisions() const { return m_decisions; }
    void keep(const KeptDecision &decision);
    void forgetDecision(const QString &clipId);

    const QHash<QString, KeptClientCopy> &clientCopies() const { return m_clients; }
    void keep(const KeptClientCopy &copy);
    void forgetClientCopy(const QString &clientId);

    // Blocks until the file holds everything kept so far (or its failure has been told).
    void flush();
    // The same for at most `bound` (a disk that does not answer holds the writer for as long as it likes);
    // whether the writer is done. With no bound, only whether it is done now.
    bool flush(std::chrono::milliseconds bound);

    // Why what waits is not on disk, once the writer is done (it waits for it); empty when it is there, or
    // nothing waits.
    QString whyNotKept();
    // After a write that failed, writes what waits again now rather than at the next try: what the user is
    // asked (a quit) is then said of the disk as it is, not as it was.
    void writeAgain();
    // How long after a failed write the next try comes.
    void setRetryInterval(std::chrono::milliseconds interval);

    // What an earlier run kept that could not be read, in sentences for the user; empty when all was read.
    // A file that could not be read at all is put aside under a name of its own (the file's name with
    // ".unread", then ".unread.2" …), never over an earlier one. A file a newer version of tavo wrote stays
    // where that version reads it, untouched: this run keeps what waits in a file of its own form beside it
    // (path() then names it), which the next start of any version reads as well.
    const QString &readProblem() const { return m_readProblem; }

Q_SIGNALS:
    // The file could not be written: what it holds now is not kept for the next start. `reason` is the
    // system's word for it.
    void notKept(const QString &reason);
    // What waits is on disk again after notKept was told: what that said holds no longer. A failure after
    // this is told anew.
    void kept();

private:
    struct Writer;
    enum class FileRead { Absent, Read, Newer, Unreadable };
    void read();
    // Reads the entries of one file into those kept, leaving those already read (a file read earlier holds
    // the later word); adds what could not be read to `lost` (entries) or `problems` (the whole file, which
    // is put aside).
    FileRead readFile(const QString &path, QStringList &lost, QStringList &problems);
    // Moves an unreadable file aside, to a name nothing holds, and says so.
    static QString setAside(const QString &path, const QString &reason);
    void changed();
    void startWriter(); // with the writer's mutex held
    static void write(Writer *writer, KeptChanges *self);
    // On this object's thread, after writes ended: tells what the last of them left (notKept, kept).
    void settle();

    QHash<QString, KeptDecision> m_decisions;
    QHash<QString, KeptClientCopy> m_clients;
    QString m_readProblem;
    int m_form = kForm;
    QTimer *m_retry;
    quint64 m_settled = 0; // the writes settle() has looked at
    QString m_told;        // the failure notKept told last, until a write holds what waits
    std::unique_ptr<Writer> m_writer;
};

} // namespace tavo
