// The clips of a video page as a grid of cards or a list of rows. A card or row is made only once its place
// comes near the visible part of the page, and is kept by clip id across snapshots, which hand it the new
// copy of its clip; so a long cut builds only what is seen and a snapshot never rebuilds a card that is
// playing or a row whose menu is open. A page shown for the first time paints before its cards are made,
// and its cards come in the next turns: those in view, then those near it (ready for scrolling) a line a
// turn, so no turn holds the window long. Scrolled later, what comes into view is made at once.
//
// The placeholders that stand for the clips a running cut is still finding: 9:16 tiles in the same columns,
// pulsing while they are shown.
#pragma once

#include "Records/Clip.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class QKeyEvent;
class QScrollArea;
class QVariantAnimation;

namespace tavo {

class AdaptiveGridLayout;
class AppModel;
class ClipCard;
class ClipRow;

class ClipArea : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Grid, List };

    // `scroller` is the scroll area the page sits in (none: everything counts as visible).
    ClipArea(AppModel &store, QScrollArea *scroller, QWidget *parent = nullptr);

    // The page's clips in order and how to show them; cards and rows of clips that are gone are deleted,
    // the others get their new copy.
    void setClips(const QList<Clip> &clips, Mode mode);
    void setSelected(const std::optional<QString> &clipId);
    Mode mode() const { return m_mode; }
    // The widest a grid column grows; the video page's unless set.
    void setColumnMaximum(int width);

    ClipCard *card(const QString &clipId) const { return m_cards.value(clipId); }
    ClipRow *row(const QString &clipId) const { return m_rows.value(clipId); }
    // The clip's card or row, as the area shows it now; null when it is not made.
    QWidget *widgetOf(const QString &clipId) const;
    // The cards made so far, in the clips' order.
    QList<ClipCard *> madeCards() const;
    int builtCount() const { return int(m_mode == Mode::Grid ? m_cards.size() : m_rows.size()); }
    // The card or row the keyboard goes to from the page around the area: the selected clip's, else the first
    // one made; null when none is made.
    QWidget *chosen() const;
    // A key pressed on the page around the area (the page has the keyboard, as it has when arrived at) that
    // opens a clip's menu, the Menu key or Shift+F10: the chosen card or row takes the keyboard and opens its
    // menu, as it does when it has the keyboard already. False, and nothing done, for another key or with no
    // card or row made.
    bool openChosenMenu(QKeyEvent *event);
    // Where the clip's card or row lies (made or not), in this widget's coordinates; empty when not listed.
    QRect rectOf(const QString &clipId) const;

    // How far beyond the visible part cards and rows are made ahead of scrolling.
    static constexpr int kAhead = 400;
    // The height a row is given until it is made.
    static constexpr int kEstimatedRowHeight = 128;

    QSize sizeHint() const override;

Q_SIGNALS:
    // A card or row was opened (clicked, or Return on it).
    void opened(const QString &clipId);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Slot {
        QRect rect;
        bool made = false;
    };
    void place();
    void arrange(bool oneLineAhead);
    // The part of the area in the scroller's view, in the area's coordinates.
    QRect visiblePart() const;
    void schedulePlace();
    // Makes the next line of cards (or the next row) near the view but out of it, and asks again while
    // there are more.
    void makeAhead();
    // The rows above the view took `moved` more height: the view follows them.
    void keepInView(int moved);
    // The page painted: what waited for it may be made now.
    void painted();
    QWidget *make(const Clip &clip, int width);
    QList<QRect> layoutRects(int width) const;

    AppModel &m_store;
    QPointer<QScrollArea> m_scroller;
    QList<Clip> m_clips;
    Mode m_mode = Mode::Grid;
    int m_columnMaximum;
    std::optional<QString> m_selected;
    QHash<QString, ClipCard *> m_cards;
    QHash<QString, ClipRow *> m_rows;
    int m_height = 0;
    bool m_placing = false;
    bool m_placeQueued = false;
    // Whether the page has painted since the area was made: until then, what is in view waits too.
    bool m_painted = false;
    // Cards near the view wait for that paint, told by this window.
    bool m_aheadDue = false;
    QPointer<QWidget> m_paintingWindow;
    bool m_aheadQueued = false;
};

// One placeholder: a rounded 9:16 tile in the faint fill, drawn at the opacity its grid gives it.
class PlaceholderTile : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderTile(QWidget *parent = nullptr);
    void setOpacity(qreal opacity);
    qreal opacity() const { return m_opacity; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_opacity = 0.45;
};

// The placeholders of a running cut in adaptive columns. Their opacity runs between 0.45 and 0.9, each way an
// ease-in-ease-out of 1.1 s, only while the grid is on screen.
class PlaceholderGrid : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderGrid(QWidget *parent = nullptr);

    // Keeps the tiles there are and adds or removes the difference.
    void setCount(int count);
    int count() const { return int(m_tiles.size()); }
    QList<PlaceholderTile *> tiles() const { return m_tiles; }
    bool isPulsing() const;
    QVariantAnimation *pulse() const { return m_pulse; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    AdaptiveGridLayout *m_grid;
    QList<PlaceholderTile *> m_tiles;
    QVariantAnimation *m_pulse;
};

} // namespace tavo
