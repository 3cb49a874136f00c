// One tavo per home: the first process claims the home (a lock beside the engine's data, held for its whole
// life, so two apps never run two engines over one engine.db and keys.json) and listens on a local socket
// that only this user can reach, named after the home. A later one of the same home hands its tavo:// link
// (or, without one, a request to show the window) to it and exits without starting anything; a tavo of
// another home is a tavo of its own.
//
//     SingleInstance instance(homeFolder);
//     const auto claim = instance.claim(SingleInstance::linkArgument(app.arguments()));
//     if (claim.role == SingleInstance::Role::HandedOver) return 0;
//     if (claim.role == SingleInstance::Role::Failed) { report claim.message; return 1; }
//     connect(&instance, &SingleInstance::linkReceived, ...);     // hand to the store's URL handling
//     connect(&instance, &SingleInstance::reopenRequested, ...);  // bring the main window forward
//
// A tavo that is ending (its quit decided, its end's steps under way) still holds the home, and must not
// take a link it would drop as it exits: it answers that it is ending, and the later launch waits for the
// end (within a bound) and then runs in its place, or says that tavo is still ending. Two launches waiting
// for one end: the first to take the home runs, and the other hands its link to it.
//
// A link travels as the text it was written as: the store compares its scheme and host case-sensitively,
// which a QUrl (it lower-cases both and resolves escapes) could no longer tell.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace tavo {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Running,    // this process is the one tavo: go on starting
        HandedOver, // another tavo took the link or the reopen request: exit now
        Failed,     // neither: `message` says why; do not start a second engine
    };
    struct Claim {
        Role role = Role::Failed;
        QString message;
    };

    // `home`: the folder of the engine's data (~/.local/share/tavo), claimed for this process's life.
    // `directory`: the user's own folder in the runtime location (XDG_RUNTIME_DIR), e.g. /run/user/1000/tavo,
    // where the socket is.
    explicit SingleInstance(QString home, QString directory = defaultDirectory(), QObject *parent = nullptr);
    // Lets go of the home: only once nothing of this tavo writes there any more (its engine has ended).
    ~SingleInstance() override;

    static QString defaultDirectory();
    QString directory() const { return m_directory; }
    QString home() const { return m_home; }
    // The lock beside the engine's data that the running tavo holds.
    QString lockPath() const;
    // The socket of this home's tavo in the runtime folder.
    QString socketPath() const;

    // Becomes the running tavo of the home, or hands `link` (the text of a tavo:// link as written; a reopen
    // request when there is none) to the one of this home already running: HandedOver only when that one
    // took it. A tavo of this home that can't be reached (started in another session, with another runtime
    // folder) fails the claim. One that is ending (its quit under way, killed, or past its main thread's end)
    // is waited for, endingWait() at most: then this process runs in its place, or hands over to the launch
    // that took the home first as it was let go, or the claim fails with stillEndingText(). A link holding a
    // line break or another control character fails with unusableLinkText(), whether a tavo runs or not.
    // Every failure's message says what the user can do. Blocks for at most a few seconds; call it once,
    // before anything else starts.
    Claim claim(const std::optional<QString> &link);
    static QString unusableLinkText();
    static QString stillEndingText();

    // How long a launch waits for a tavo of its home that is ending (tests shorten it).
    std::chrono::milliseconds endingWait() const { return m_endingWait; }
    void setEndingWait(std::chrono::milliseconds wait) { m_endingWait = wait; }
    // This running tavo has begun to end: from now on it takes no link or reopen request, and tells a later
    // launch that it is ending, so that the launch waits for it and then runs instead of handing over to a
    // process about to exit. Told twice: in the lock file, which a launch reads while the end's steps hold
    // the event loop (the engine's stop), and as the answer to a request.
    void beginEnding();

    // Whether `text` reads as a link of the tavo scheme (in any letter case, as the desktop matches
    // schemes); the store decides what the link's exact spelling means.
    static bool isTavoLink(const QString &text);
    // The text of the tavo:// link among a command line's arguments, as written (the desktop entry passes
    // it as the one argument).
    static std::optional<QString> linkArgument(const QStringList &arguments);

Q_SIGNALS:
    // A later tavo process handed over its link: the text as that process was given it.
    void linkReceived(const QString &link);
    // A later tavo process was started without a link: show the main window.
    void reopenRequested();

private:
    // The running tavo's answer to `link`; none when it is ending (`lock`: the home's lock file, open).
    std::optional<Claim> handOver(QLocalSocket &socket, const std::optional<QString> &link, int lock);
    enum class End {
        Ours,         // the ending tavo let go of the home, and this process holds it now
        ChangedHands, // another process took the home as it was let go: ask that one
        StillEnding,  // endingWait() passed
    };
    // Waits, endingWait() at most, for the ending tavo to let go of the home's lock; `holder`: what the lock
    // file held when that tavo was found ending.
    End waitForTheEnd(int lock, const QByteArray &holder) const;
    void accept();
    void serve(QLocalSocket *socket);

    QString m_home;
    QString m_directory;
    QLocalServer *m_server = nullptr;
    int m_homeLock = -1; // the open lock file, locked while this process is the home's tavo
    // The longest end of a tavo: the answers it waits for, its engine's stop grace and kill, the file of
    // what waits for the engine and its background work, with room to spare.
    std::chrono::milliseconds m_endingWait{30000};
    bool m_ending = false;
};

} // namespace tavo
