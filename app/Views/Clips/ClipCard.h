// The grid form of one clip: a 9:16 tile filled with the clip's poster, a dark gradient rising from the
// bottom and, over it, the rank, subject, review mark, title, facts, notices and the last change asked for.
// While the pointer rests on a playable clip the tile grows a little and the clip plays in it, muted and
// looping. A click emits `opened()`; a drag carries the rendered file out; the secondary click, or the Menu
// key or Shift+F10 on the focused card, opens the clip's menu. A page keeps one card per clip id and hands it
// each new copy with `setClip`.
#pragma once

#include "ClipTexts.h"
#include "Records/Clip.h"

#include <QPoint>
#include <QWidget>

#include <functional>

class QLabel;
class QMimeData;
class QVariantAnimation;

namespace tavo {

class AppModel;
class ClampedLabel;
class ClipPicture;
class NoticeLine;
class RankBadge;
class ThemedLabel;

class ClipCard : public QWidget {
    Q_OBJECT
public:
    ClipCard(AppModel &store, const Clip &clip, QWidget *parent = nullptr);

    void setClip(const Clip &clip);
    const Clip &clip() const { return m_clip; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    bool isHovering() const { return m_hovering; }

    // What a drag of `clip` carries: the rendered file's URL, or nothing without a file.
    static QMimeData *dragData(const Clip &clip);
    // Runs the drag; tests replace it, as a real drag holds the pointer until the button is released.
    void setDragRunner(std::function<void(QMimeData *)> runner) { m_runDrag = std::move(runner); }

    // The tile's scale now: 1, or 1.015 while a playable clip is hovered (animated in between).
    qreal scale() const { return m_scale; }
    // The tile's rectangle at `scale` inside a card of `size`: 1.015 fills it, so the growth stays inside.
    static QRectF tileRect(const QSizeF &size, qreal scale);

    ClipPicture *picture() const { return m_picture; }
    QWidget *overlay() const { return m_overlay; }
    QString factsText() const;
    QString titleText() const;
    // The texts shown over the gradient, top to bottom, without the rank (for tests and screen readers).
    QStringList shownTexts() const;
    // The review mark drawn at the top trailing corner; kind None while none is drawn.
    ClipTexts::ReviewMark shownReviewMark() const;
    // Where the publication line goes, under the change line. Empty until the publishing views fill it.
    QWidget *publicationSlot() const { return m_publicationSlot; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void opened();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class CardOverlay;
    void setHovering(bool hovering);
    void refresh();
    void place();

    AppModel &m_store;
    Clip m_clip;
    bool m_selected = false;
    bool m_hovering = false;
    qreal m_scale = 1;
    QVariantAnimation *m_growth;
    ClipPicture *m_picture;
    QWidget *m_overlay;
    RankBadge *m_rank;
    QWidget *m_subject;
    QWidget *m_mark;
    ClampedLabel *m_title;
    ThemedLabel *m_facts;
    NoticeLine *m_format;
    NoticeLine *m_quality;
    NoticeLine *m_change;
    QWidget *m_publicationSlot;
    QPoint m_pressAt;
    bool m_pressed = false;
    bool m_dragged = false;
    std::function<void(QMimeData *)> m_runDrag;
};

} // namespace tavo
