/*
 * Lists the current client's channels as cards and keeps that list, the connect buttons and their
 * notes in step with the store. The constructor builds the fixed widgets once and ties five store
 * signals to refresh(), which reads the whole state again each time, so it must be harmless to
 * repeat. Cards live in two places that refresh() keeps matched: m_cards finds one by channel id,
 * and m_cardColumn holds their order on screen. Buttons only start an action through the store or
 * WindowCommands; what comes of it shows when a later signal runs refresh().
 */
#include "ChannelsPane.h"

#include "AppModel.h"
#include "ChannelCard.h"
#include "PaneColumn.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/KeyCap.h"
#include "Views/Kit/KeyedRemoval.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Root/WindowCommands.h"
#include "Views/Settings/SettingsKit.h"
#include "Views/Theme.h"
#include "WatchBlock.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace tavo {

namespace {

// The notes footer's label: the book, "tavo's notes" and the key cap, in the tertiary colour.
QPushButton *notesFooter(QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("notesFooter"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    // The button has no text of its own, only child widgets, so assistive tools need the name
    // spelled out.
    button->setAccessibleName(QStringLiteral("tavo's notes"));
    button->setToolTip(
        QStringLiteral("What tavo has worked out for this client, and where to ask it for something"));
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new SymbolView(QStringLiteral("book.closed"), 12, Foreground::Tertiary, button));
    auto *text =
        new ThemedLabel(QStringLiteral("tavo's notes"), Font::detail(), Foreground::Tertiary, button);
    // Lets the mouse pass through to the button, so the text and the key cap act as part of it.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text);
    auto *keys = new KeyCap(QStringLiteral("⌘⇧L"), button);
    keys->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(keys);
    // A push button sizes itself from its own text and icon, which are empty here, and takes no
    // account of the layout inside it. The row's size is therefore set as the minimum, after the
    // last child has been added.
    button->setMinimumSize(row->sizeHint());
    return button;
}

} // namespace

QString ChannelsPane::youtubeNote(bool youtubeClient, bool signedIn)
{
    // A configured client decides first, whatever the sign-in state; signing in matters only when
    // there is none.
    if (youtubeClient)
        return QStringLiteral("YouTube today; more platforms as they come.");
    if (signedIn)
        return QStringLiteral("Publishing isn't available for your account yet.");
    return QStringLiteral("Sign in to tavo first, in Settings.");
}

QString ChannelsPane::instagramNote(bool instagramClient)
{
    return instagramClient
               ? QStringLiteral(
                     "The client's Instagram Professional account, to post Reels and read how they did.")
               : QStringLiteral("Instagram connection isn't set up for tavo yet.");
}

ChannelsPane::ChannelsPane(AppModel &store, Watch &watch, QWidget *parent)
    : QScrollArea(parent), m_store(store)
{
    setObjectName(QStringLiteral("channelsPane"));
    const PaneColumn page = paneColumn(this, 24);
    QWidget *columnBox = page.box;
    QVBoxLayout *column = page.layout;

    m_none =
        new SettingsBlock(QStringLiteral("No channel yet"),
                          QStringLiteral("Connect the client's channel to post clips, read how they did, and "
                                         "learn what works for this audience."),
                          nullptr, columnBox);
    column->addWidget(m_none);
    // This box holds nothing but cards, so a card's index in the layout is its place in the
    // channel list. refresh() compares the two directly, and another widget put in here would
    // shift them.
    m_cardBox = new QWidget(columnBox);
    m_cardColumn = new QVBoxLayout(m_cardBox);
    m_cardColumn->setContentsMargins(0, 0, 0, 0);
    m_cardColumn->setSpacing(12);
    column->addWidget(m_cardBox);
    m_watch = new WatchBlock(store, watch, columnBox);
    column->addWidget(m_watch);

    auto *youtubeRow = new QHBoxLayout;
    youtubeRow->setSpacing(12);
    m_youtube = new QPushButton(Icons::icon(u"plus"), QStringLiteral("Connect a Channel…"), columnBox);
    m_youtube->setObjectName(QStringLiteral("connectYouTube"));
    m_youtube->setAutoDefault(false);
    connect(m_youtube, &QPushButton::clicked, this,
            [this] { m_store.connectChannel(QStringLiteral("youtube")); });
    youtubeRow->addWidget(m_youtube);
    m_youtubeNote = new ThemedLabel(QString(), Font::detail(), Foreground::Secondary, columnBox);
    m_youtubeNote->setWordWrap(true);
    youtubeRow->addWidget(m_youtubeNote, 1);
    m_openSettings = linkButton(new QPushButton(QStringLiteral("Open Settings"), columnBox));
    m_openSettings->setObjectName(QStringLiteral("openSettings"));
    m_openSettings->setAutoDefault(false);
    connect(m_openSettings, &QPushButton::clicked, this, [] { WindowCommands::center().postOpenSettings(); });
    youtubeRow->addWidget(m_openSettings);
    column->addLayout(youtubeRow);

    auto *instagramRow = new QHBoxLayout;
    instagramRow->setSpacing(12);
    m_instagram =
        quietButton(new QPushButton(Icons::icon(u"camera"), QStringLiteral("Connect Instagram…"), columnBox));
    m_instagram->setObjectName(QStringLiteral("connectInstagram"));
    m_instagram->setAutoDefault(false);
    connect(m_instagram, &QPushButton::clicked, this,
            [this] { m_store.connectChannel(QStringLiteral("instagram")); });
    instagramRow->addWidget(m_instagram);
    m_instagramNote = new ThemedLabel(QString(), Font::detail(), Foreground::Secondary, columnBox);
    m_instagramNote->setWordWrap(true);
    instagramRow->addWidget(m_instagramNote, 1);
    column->addLayout(instagramRow);

    m_notes = notesFooter(columnBox);
    connect(m_notes, &QPushButton::clicked, this, [] { WindowCommands::center().postOpenNotes(); });
    column->addSpacing(6);
    column->addWidget(m_notes, 0, Qt::AlignLeft);
    column->addStretch(1);
    // The scroll area takes ownership of the canvas, which is handed over once its layout is
    // complete.
    setWidget(page.canvas);

    // The list compiles because these signals share one member pointer type; a signal with other
    // parameters needs its own connect. One change in the store may emit several of them, and
    // refresh() then simply runs again.
    for (auto signal :
         {&AppModel::allChannelsChanged, &AppModel::workspacesChanged, &AppModel::workspaceIdChanged,
          &AppModel::settingsChanged, &AppModel::signedInChanged})
        connect(&m_store, signal, this, &ChannelsPane::refresh);
    // Gives the notes, the button looks and the visibility their first values, so it has to follow
    // the creation of every widget it touches.
    refresh();
}

QList<ChannelCard *> ChannelsPane::cards() const
{
    // Read from the layout because the hash has no order; the cast skips items that are not cards.
    QList<ChannelCard *> ordered;
    for (int i = 0; i < m_cardColumn->count(); ++i) {
        if (auto *card = qobject_cast<ChannelCard *>(m_cardColumn->itemAt(i)->widget()))
            ordered.append(card);
    }
    return ordered;
}

void ChannelsPane::refresh()
{
    const QList<Channel> channels = m_store.channels();
    m_none->setVisible(channels.isEmpty());
    m_cardBox->setVisible(!channels.isEmpty());
    m_watch->setVisible(!channels.isEmpty() && m_store.workspace().has_value());

    // Cards by channel id: a known channel's card takes the new record in place; gone ones go.
    QSet<QString> present;
    for (int i = 0; i < channels.size(); ++i) {
        const Channel &channel = channels.at(i);
        present.insert(channel.id);
        // value() gives a null pointer for an id not seen before, which is what leads to a new
        // card.
        ChannelCard *card = m_cards.value(channel.id);
        if (card) {
            card->setChannel(channel);
        } else {
            card = new ChannelCard(m_store, channel, m_cardBox);
            m_cards.insert(channel.id, card);
        }
        // After each round the places up to i are final. A new card has index -1 and is always
        // inserted. With A, B, C laid out and the channels now C, A, the first round moves C to
        // the front, the second finds A already at 1, and B is left behind for the loop below.
        if (m_cardColumn->indexOf(card) != i) {
            m_cardColumn->removeWidget(card);
            m_cardColumn->insertWidget(i, card);
        }
        // A child created under a visible parent stays hidden until shown. The resulting show
        // event also fills the card's text fields; for a card already on screen this does nothing,
        // so typing there is not disturbed.
        card->show();
    }
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        // The card is passed on before its entry goes, because erase() invalidates the iterator
        // and returns the next one; afterwards card() gives null for that id.
        KeyedRemoval::remove(it.value());
        it = m_cards.erase(it);
    }

    const std::optional<EngineSettings> &settings = m_store.settings();
    // Until the store has settings both flags are false, so both connect buttons stay disabled and
    // the notes read as if no client were set up.
    const bool youtube = settings && settings->hasYoutubeClient();
    const bool instagram = settings && settings->hasInstagramClient();
    // With a channel to sign in again, its card carries the prominent button and this one steps back.
    const bool quiet = std::any_of(channels.begin(), channels.end(),
                                   [](const Channel &c) { return c.status == u"reconnect"; });
    // m_youtubeQuiet starts as false, so without m_lookSet a first run with no channel to
    // reconnect would see no change and leave the button without its prominent look. Later runs
    // restyle it only when the look really switches.
    if (!m_lookSet || quiet != m_youtubeQuiet) {
        if (quiet)
            quietButton(m_youtube);
        else
            prominentButton(m_youtube);
    }
    m_lookSet = true;
    m_youtubeQuiet = quiet;
    m_youtube->setEnabled(youtube);
    m_youtubeNote->setText(youtubeNote(youtube, m_store.signedIn()));
    // Visible in exactly the case where the note says to sign in first, so the link stands beside
    // the sentence that needs it.
    m_openSettings->setVisible(!youtube && !m_store.signedIn());
    m_instagram->setEnabled(instagram);
    m_instagramNote->setText(instagramNote(instagram));
}

} // namespace tavo
