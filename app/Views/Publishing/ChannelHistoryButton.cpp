/*
 * Builds the button for signing in again, the progress line and the import button once, side by
 * side in one row, and shows at most one of them. refresh() chooses which from the store's current
 * client; it runs once at construction and again whenever the client list or the current client's
 * id changes. The two buttons only pass the client on to the store and change nothing here
 * themselves, so the item moves on when the store signals.
 */
#include "ChannelHistoryButton.h"

#include "AppModel.h"
#include "PublishTexts.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/ThemedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tavo {

ChannelHistoryButton::ChannelHistoryButton(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_reconnect = quietButton(new QPushButton(Icons::icon(u"arrow.triangle.2.circlepath"),
                                              QStringLiteral("Reconnect to See Retention"), this));
    m_reconnect->setAutoDefault(false);
    // The client is asked for at the press, not captured when the button was made, so the press
    // acts on the one current then. Without a client it does nothing.
    connect(m_reconnect, &QPushButton::clicked, this, [this] {
        if (const std::optional<Workspace> client = m_store.workspace())
            m_store.connectYouTube(*client);
    });
    // A label, not a button: there is nothing to press while an import runs.
    m_progressBox = new QWidget(this);
    auto *progress = new QHBoxLayout(m_progressBox);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(5);
    progress->addWidget(
        new SymbolView(QStringLiteral("arrow.down.circle"), 12, Foreground::Secondary, m_progressBox));
    m_progress = new ThemedLabel(QString(), Font::withTabularDigits(Font::detail()), Foreground::Secondary,
                                 m_progressBox);
    progress->addWidget(m_progress);
    m_import = quietButton(new QPushButton(Icons::icon(u"square.and.arrow.down"),
                                           QStringLiteral("Import Channel History"), this));
    m_import->setAutoDefault(false);
    connect(m_import, &QPushButton::clicked, this, [this] {
        if (const std::optional<Workspace> client = m_store.workspace())
            m_store.importChannelHistory(*client);
    });
    row->addWidget(m_reconnect);
    row->addWidget(m_progressBox);
    row->addWidget(m_import);
    for (auto signal : {&AppModel::workspacesChanged, &AppModel::workspaceIdChanged})
        connect(&store, signal, this, &ChannelHistoryButton::refresh);
    // Comes last because refresh() touches all the widgets made above.
    refresh();
}

void ChannelHistoryButton::refresh()
{
    const std::optional<Workspace> client = m_store.workspace();
    // A client without publishing data counts as one without a channel, which leaves the whole
    // item hidden.
    const std::optional<YouTubeChannel> channel =
        client && client->publishing ? client->publishing->channel : std::nullopt;
    const std::optional<ChannelHistory> history =
        client && client->publishing ? client->publishing->history : std::nullopt;
    // The order decides: a channel without access to its analytics shows Reconnect even while its
    // history is marked as running.
    if (!channel)
        m_shown = Shown::Nothing;
    else if (channel->analytics == false)
        m_shown = Shown::Reconnect;
    else if (history && history->status == u"running")
        m_shown = Shown::Progress;
    else
        m_shown = Shown::Import;
    m_reconnect->setVisible(m_shown == Shown::Reconnect);
    m_progressBox->setVisible(m_shown == Shown::Progress);
    m_import->setVisible(m_shown == Shown::Import);
    // The texts below read the channel's name, which does not exist here. The widgets are hidden
    // by now, so their old texts do no harm.
    if (!channel)
        return;
    // The channel's name comes from the platform: the tips stay plain text.
    m_reconnect->setToolTip(
        Qt::convertFromPlainText(QStringLiteral("Sign in to ") + channel->name +
                                 QStringLiteral(" again and allow tavo to read its analytics")));
    m_progress->setText(PublishTexts::History::progress(history));
    m_import->setToolTip(Qt::convertFromPlainText(PublishTexts::History::importHelp(history, channel->name)));
}

} // namespace tavo
