// One tavo per user: the first process listens on a local socket that only this user can reach; a later one
// hands its tavo:// link (or, without one, a request to show the window) to it and exits without starting
// anything, so two apps never run two engines over one engine.db and keys.json.
//
//     SingleInstance instance;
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

    // The user's own folder in the runtime location (XDG_RUNTIME_DIR), e.g. /run/user/1000/tavo.
    explicit SingleInstance(QObject *parent = nullptr);
    // The same in another folder (tests).
    explicit SingleInstance(QString directory, QObject *parent = nullptr);
    ~SingleInstance() override;

    static QString defaultDirectory();
    QString directory() const { return m_directory; }
    QString socketPath() const;

    // Becomes the running tavo, or hands `link` (the text of a tavo:// link as written; a reopen request when
    // there is none) to the one already running: HandedOver only when that one took it. A link holding a
    // line break or another control character fails with unusableLinkText(), whether a tavo runs or not.
    // Blocks for at most a few seconds; call it once, before anything else starts.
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

    QString m_directory;
    QLocalServer *m_server = nullptr;
};

} // namespace tavo
