// The window-wide commands that travel inside the process: the menu's "New Video…" and "New Video from
// File…" (observed by the root view), opening the notes sheet or the current client's page (observed by
// the main shell), showing the Channels pane of the client's page (observed by that page), and opening the
// settings window (observed by the application). One hub for the process; posting carries no payload and no
// sender.
#pragma once

#include <QObject>

namespace tavo {

class WindowCommands : public QObject {
    Q_OBJECT
public:
    // The process's hub, created on first use. It holds no state of its own.
    static WindowCommands &center();

    void postOpenFile() { Q_EMIT tavoOpenFile(); }
    void postAddVideo() { Q_EMIT tavoAddVideo(); }
    void postOpenNotes() { Q_EMIT tavoOpenNotes(); }
    void postOpenClient() { Q_EMIT tavoOpenClient(); }
    // Posted after going to the client screen by the links that send the user there to connect a channel.
    void postShowChannels() { Q_EMIT tavoShowChannels(); }
    void postOpenSettings() { Q_EMIT tavoOpenSettings(); }

    // Relays the like-named signals of `source` (for example the application's menu commands) into the hub.
    // A source without them relays nothing.
    void relayFrom(QObject *source);

Q_SIGNALS:
    void tavoOpenFile();
    void tavoAddVideo();
    void tavoOpenNotes();
    void tavoOpenClient();
    void tavoShowChannels();
    void tavoOpenSettings();

private:
    WindowCommands() = default;
};

} // namespace tavo
