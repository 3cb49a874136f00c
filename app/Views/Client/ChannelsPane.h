// The current client's publishing channels: a card per channel, the watch settings under them, the rows that
// start connecting a YouTube channel or an Instagram account in the browser, and the way to tavo's notes.
// The connected channel shows up once a later snapshot lists it. Cards are kept by channel id and given each
// new record, so typed text survives a snapshot.
#pragma once

#include "Watch.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>

class QPushButton;
class QVBoxLayout;

namespace tavo {

class AppModel;
class ChannelCard;
class SettingsBlock;
class ThemedLabel;
class WatchBlock;

class ChannelsPane : public QScrollArea {
    Q_OBJECT
public:
    // The YouTube row's note for the engine's settings and the sign-in.
    static QString youtubeNote(bool youtubeClient, bool signedIn);
    static QString instagramNote(bool instagramClient);

    explicit ChannelsPane(AppModel &store, Watch &watch = Watch::shared(), QWidget *parent = nullptr);

    QList<ChannelCard *> cards() const;
    ChannelCard *card(const QString &channelId) const { return m_cards.value(channelId); }
    SettingsBlock *noChannelBlock() const { return m_none; }
    WatchBlock *watchBlock() const { return m_watch; }
    QPushButton *connectYouTubeButton() const { return m_youtube; }
    ThemedLabel *youtubeNoteLabel() const { return m_youtubeNote; }
    QPushButton *openSettingsButton() const { return m_openSettings; }
    QPushButton *connectInstagramButton() const { return m_instagram; }
    ThemedLabel *instagramNoteLabel() const { return m_instagramNote; }
    QPushButton *notesButton() const { return m_notes; }
    // Whether "Connect a Channel…" wears the quiet look (a channel waits to be signed in again).
    bool youtubeButtonIsQuiet() const { return m_youtubeQuiet; }

private:
    void refresh();

    AppModel &m_store;
    SettingsBlock *m_none;
    QWidget *m_cardBox;
    QVBoxLayout *m_cardColumn;
    QHash<QString, ChannelCard *> m_cards;
    WatchBlock *m_watch;
    QPushButton *m_youtube;
    ThemedLabel *m_youtubeNote;
    QPushButton *m_openSettings;
    QPushButton *m_instagram;
    ThemedLabel *m_instagramNote;
    QPushButton *m_notes;
    bool m_youtubeQuiet = false;
    bool m_lookSet = false;
};

} // namespace tavo
