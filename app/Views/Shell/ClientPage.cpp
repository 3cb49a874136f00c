/*
 * Keeps one editor in step with the store's current client and shows the empty state when there is
 * none. Both store signals lead to refresh(), which repeats refreshOnce() until a pass ends
 * without a signal having come in.
 */
#include "ClientPage.h"

#include "AppModel.h"
#include "Views/Client/ClientEditor.h"
#include "Views/Kit/EmptyState.h"
#include "Views/Root/WindowCommands.h"

#include <QVBoxLayout>

namespace tavo {

ClientPage::ClientPage(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_empty =
        new EmptyState(QStringLiteral("person.2"), QStringLiteral("No client yet"),
                       QStringLiteral("Add a client from the switcher at the top of the sidebar. One per "
                                      "client or account."),
                       std::nullopt, this);
    stack->addWidget(m_empty);
    for (auto signal : {&AppModel::workspacesChanged, &AppModel::workspaceIdChanged})
        connect(&m_store, signal, this, &ClientPage::refresh);
    // A link that sends the user here to connect a channel lands on the pane where that is done.
    connect(&WindowCommands::center(), &WindowCommands::tavoShowChannels, this, [this] {
        if (m_editor)
            m_editor->setPane(ClientEditor::Pane::Channels);
    });
    refresh();
}

ClientPage::~ClientPage()
{
    // Cut first, or the editor's last save would run refresh() on a page being destroyed.
    disconnect(&m_store, nullptr, this, nullptr);
    delete m_editor;
}

void ClientPage::refresh()
{
    // The old editor's save changes the store's clients while this runs: read the store again after it.
    if (m_refreshing) {
        // A nested pass here would build a second editor while the outer one is still replacing
        // the first.
        m_again = true;
        return;
    }
    m_refreshing = true;
    do {
        m_again = false;
        refreshOnce();
    } while (m_again);
    m_refreshing = false;
}

void ClientPage::refreshOnce()
{
    // Read before the flush below: going from client A to B, A's save signals the store's change,
    // and the second pass hands B's new editor the record as then stored.
    const std::optional<Workspace> current = m_store.workspace();
    if (m_editor && (!current || current->id != m_editor->clientId())) {
        ClientEditor *old = m_editor;
        m_editor = nullptr;
        old->flush();
        layout()->removeWidget(old);
        old->hide();
        // Deferred, as a save by this same editor may be what started the refresh.
        old->deleteLater();
    }
    m_empty->setVisible(!current);
    if (!current)
        return;
    if (m_editor) {
        m_editor->takeStored(*current);
        return;
    }
    m_editor = new ClientEditor(m_store, *current, this);
    layout()->addWidget(m_editor);
    static_cast<QVBoxLayout *>(layout())->setStretchFactor(m_editor, 1);
}

} // namespace tavo
