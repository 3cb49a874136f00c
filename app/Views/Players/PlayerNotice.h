// The short line a player shows over its picture when the picture cannot come: the file is gone (its folder
// renamed or moved while tavo runs) or it is no video the player can play. Without it the player stays black,
// which looks like a video still on its way.
#pragma once

#include <QLabel>
#include <QPointer>

#include <optional>

class QMediaPlayer;

namespace tavo {

class PlayerNotice : public QLabel {
    Q_OBJECT
public:
    explicit PlayerNotice(QWidget *parent);

    // Follows `player` (none: shows nothing): shown while it cannot play its file, hidden once it can.
    void follow(QMediaPlayer *player);
    // Whether the followed player failed at its file.
    bool isFailed() const { return m_failed; }

    // What `player` says over its picture now; none while it plays or loads its file.
    static std::optional<QString> textFor(const QMediaPlayer &player);

private:
    void refresh();

    QPointer<QMediaPlayer> m_player;
    bool m_failed = false;
};

} // namespace tavo
