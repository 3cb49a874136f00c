// One video of the library as a row card: its thumbnail, title, meta line, the job's progress or failure,
// a small fan of its finished clips and the job's status pill. A click opens the video's page; a secondary
// click opens its menu. The row is updated in place when its video changes.
#pragma once

#include "Records/Clip.h"
#include "Records/Video.h"

#include <QDateTime>
#include <QSet>
#include <QWidget>

class QLabel;
class QVariantAnimation;

namespace tavo {

class AppModel;
class ClampedLabel;
class StageTrack;
class StatusPill;
class VideoThumb;

// A fan of up to three clip posters.
class ClipStack : public QWidget {
    Q_OBJECT
public:
    explicit ClipStack(const QList<Clip> &clips, QWidget *parent = nullptr);

    struct Card {
        QString clipId;
        QString posterPath;
        qreal rotation = 0; // degrees, clockwise
        qreal offsetX = 0;  // points from the fan's centre
        bool operator==(const Card &) const = default;
    };
    // The cards drawn for `clips`: those with a poster, in order, at most three, each turned by
    // (i - 1) x 7 degrees and moved by (i - 1) x 13 points.
    static QList<Card> cards(const QList<Clip> &clips);
    void setClips(const QList<Clip> &clips);
    const QList<Card> &shownCards() const { return m_cards; }
    QSize sizeHint() const override { return {74, 60}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<Card> m_cards;
    // The posters asked to be read off the GUI thread.
    QSet<QString> m_asked;
};

class VideoRow : public QWidget {
    Q_OBJECT
public:
    VideoRow(AppModel &store, const Video &video, QWidget *menuParent, QWidget *parent = nullptr);

    // Brings the row up to date with the video and the store's clips, changing only what differs.
    void setVideo(const Video &video);
    void refresh();
    // Only what the video's clips show (its poster and finished clips): their change leaves the rest.
    void refreshClips();
    const Video &video() const { return m_video; }

    // The meta line: channel, duration as a timecode and the relative date, the absent and empty parts left
    // out, joined with " · ".
    static QString meta(const Video &video, const QDateTime &now = QDateTime::currentDateTime());
    // A finished clip is "ready" and has a rendered file.
    static bool isFinished(const Clip &clip);

    // Builds the video's menu, parented to the library (the row may be rebuilt while the menu is open).
    QMenu *makeMenu();

    QLabel *titleLabel() const;
    QLabel *metaLabel() const { return m_meta; }
    QLabel *jobLine() const { return m_jobLine; }
    QLabel *errorLine() const;
    StageTrack *stageTrack() const { return m_track; }
    StatusPill *statusPill() const { return m_pill; }
    ClipStack *clipStack() const { return m_stack; }
    VideoThumb *thumb() const { return m_thumb; }
    bool isHovering() const { return m_hovering; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void setHovering(bool hovering);

    AppModel &m_store;
    Video m_video;
    QWidget *m_menuParent;
    VideoThumb *m_thumb = nullptr;
    ClampedLabel *m_title = nullptr;
    QLabel *m_meta = nullptr;
    QWidget *m_trackBox = nullptr;
    StageTrack *m_track = nullptr;
    QLabel *m_jobLine = nullptr;
    ClampedLabel *m_error = nullptr;
    ClipStack *m_stack = nullptr;
    StatusPill *m_pill = nullptr;
    bool m_hovering = false;
    bool m_pressed = false;
    qreal m_hoverAmount = 0;
    QVariantAnimation *m_hoverAnimation = nullptr;
};

} // namespace tavo
