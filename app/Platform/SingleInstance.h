// One tavo per user: the first process listens on a local socket that only this user can reach; a later one
// hands its tavo:// link (or, without one, a request to show the window) to it and exits without starting
// anything, so two apps never run two engines over one engine.db and keys.json.
//
//     SingleInstance instance;
//     const auto claim = instance.claim(SingleInstance::urlArgument(app.arguments()));
//     if (claim.role == SingleInstance::Role::HandedOver) return 0;
//     if (claim.role == SingleInstance::Role::Failed) { report claim.message; return 1; }
//     connect(&instance, &SingleInstance::urlReceived, ...);      // hand to the store's URL handling
//     connect(&instance, &SingleInstance::reopenRequested, ...);  // bring the main window forward
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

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

    // Becomes the running tavo, or hands `url` (a reopen request when there is none) to the one already
    // running. Blocks for at most a few seconds; call it once, before anything else starts.
    Claim claim(const std::optional<QUrl> &url);

    // The tavo:// link among a command line's arguments (the desktop entry passes it as the one argument).
    static std::optional<QUrl> urlArgument(const QStringList &arguments);

Q_SIGNALS:
    // A later tavo process handed over its link.
    void urlReceived(const QUrl &url);
    // A later tavo process was started without a link: show the main window.
    void reopenRequested();

private:
    Claim handOver(QLocalSocket &socket, const std::optional<QUrl> &url);
    void accept();
    void serve(QLocalSocket *socket);

    QString m_directory;
    QLocalServer *m_server = nullptr;
};

} // namespace tavo
