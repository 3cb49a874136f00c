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
// A link travels as the text it was written as: the store compares its scheme and host case-sensitively,
// which a QUrl (it lower-cases both and resolves escapes) could no longer tell.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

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
    // folder) or is still ending (killed, or past its main thread's end) fails the claim. A link holding a
    // line break or another control character fails with unusableLinkText(), whether a tavo runs or not.
    // Every failure's message says what the user can do. Blocks for at most a few seconds; call it once,
    // before anything else starts.
    Claim claim(const std::optional<QString> &link);
    static QString unusableLinkText();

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
    Claim handOver(QLocalSocket &socket, const std::optional<QString> &link);
    void accept();
    void serve(QLocalSocket *socket);

    QString m_home;
    QString m_directory;
    QLocalServer *m_server = nullptr;
    int m_homeLock = -1; // the open lock file, locked while this process is the home's tavo
};

} // namespace tavo
