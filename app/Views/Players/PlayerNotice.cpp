/*
 * Watches one player and turns its error, media status and source into one of two fixed sentences,
 * or into nothing. follow() chooses the player, its signals run refresh(), and refresh() takes
 * text, visibility and m_failed from a single textFor() answer, so they can't disagree.
 */
#include "PlayerNotice.h"

#include "Views/Theme.h"

#include <QFileInfo>
#include <QMediaPlayer>

namespace tavo {

PlayerNotice::PlayerNotice(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("playerNotice"));
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setMargin(16);
    setFont(Font::system(13, QFont::Medium));
    // On the player's black, whatever the theme.
    QPalette onBlack = palette();
    onBlack.setColor(QPalette::WindowText, QColor(255, 255, 255, 220));
    setPalette(onBlack);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void PlayerNotice::follow(QMediaPlayer *player)
{
    // m_player is a QPointer, null if the old player was deleted meanwhile. Only the connections
    // to this label go; other listeners keep theirs.
    if (m_player)
        m_player->disconnect(this);
    m_player = player;
    if (player) {
        connect(player, &QMediaPlayer::errorOccurred, this, &PlayerNotice::refresh);
        connect(player, &QMediaPlayer::mediaStatusChanged, this, &PlayerNotice::refresh);
        connect(player, &QMediaPlayer::sourceChanged, this, &PlayerNotice::refresh);
    }
    refresh();
}

std::optional<QString> PlayerNotice::textFor(const QMediaPlayer &player)
{
    if (player.error() == QMediaPlayer::NoError && player.mediaStatus() != QMediaPlayer::InvalidMedia)
        return std::nullopt;
    // The disk is asked only after a failure; a source that is no local file gets the general
    // sentence.
    const QUrl source = player.source();
    if (source.isLocalFile() && !QFileInfo::exists(source.toLocalFile()))
        return QStringLiteral("This video's file can't be found. It may have been moved or renamed.");
    return QStringLiteral("This video can't be played.");
}

void PlayerNotice::refresh()
{
    const std::optional<QString> text = m_player ? textFor(*m_player) : std::nullopt;
    m_failed = text.has_value();
    if (text) {
        setText(*text);
        setAccessibleName(*text);
        // Siblings made after this label would otherwise cover it.
        raise();
    }
    setVisible(m_failed);
}

} // namespace tavo
