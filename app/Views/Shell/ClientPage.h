// What the main window shows for the client screen: the editor of the store's current client, or an empty
// state without clients. Another current client replaces the editor (the old one saves its copy first); a
// changed record of the same client keeps it, with its copy and pane. The links that send the user here to
// connect a channel open its Channels pane.
#pragma once

#include "Views/Client/ClientEditor.h"

#include <QPointer>
#include <QWidget>

namespace tavo {

class AppModel;
class EmptyState;

class ClientPage : public QWidget {
    Q_OBJECT
public:
    explicit ClientPage(AppModel &store, QWidget *parent = nullptr);
    // The editor goes first, while this page still answers the store: its last save changes the clients.
    ~ClientPage() override;

    ClientEditor *editor() const { return m_editor; }
    EmptyState *emptyState() const { return m_empty; }

private:
    void refresh();
    void refreshOnce();

    AppModel &m_store;
    QPointer<ClientEditor> m_editor;
    EmptyState *m_empty;
    bool m_refreshing = false;
    bool m_again = false;
};

} // namespace tavo
