// The small kit the per-client editors, the client page, the cut playground and the settings window build
// their choices from: a titled block, a row of tiles, a selectable tile and the text inside a tile. None of
// them holds a value of its own: a tile reports a click, and whoever embeds it changes its record and sets
// the tile's selection from that record again.
#pragma once

#include "Views/Theme.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace tavo {

class SymbolView;
class ThemedLabel;

// One line of text that shrinks to 80 % of its font before it is cut with an ellipsis; cut, it shows the
// whole text in its tooltip.
class FittedLabel : public QWidget {
    Q_OBJECT
public:
    explicit FittedLabel(const QString &text, const QFont &font, Foreground foreground = Foreground::Primary,
                         QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // The font size the text is drawn at in `width`: the full size when it fits, down to 80 % of it to keep
    // it on one line; the full size again when even 80 % does not fit, and the text wraps.
    qreal fittedPixelSize(int width) const;
    // The text as drawn in `width`, its lines joined by "\n": whole, wrapped between words when even 80 %
    // does not fit on one line; only a word wider than the whole width is shortened with "…".
    QString shownText(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The lines the text is drawn in at `width`.
    QStringList lines(int width) const;

    QString m_text;
    Foreground m_foreground;
};

// A title in the section-title font, an optional wrapping subtitle, and the block's content 12 below.
class SettingsBlock : public QWidget {
    Q_OBJECT
public:
    SettingsBlock(const QString &title, const std::optional<QString> &subtitle, QWidget *content,
                  QWidget *parent = nullptr);

    ThemedLabel *titleLabel() const { return m_title; }
    // Hidden when the block has no subtitle.
    ThemedLabel *subtitleLabel() const { return m_subtitle; }
    QWidget *content() const { return m_content; }
    void setSubtitle(const std::optional<QString> &subtitle);

private:
    ThemedLabel *m_title;
    ThemedLabel *m_subtitle;
    QWidget *m_content;
};

// A selectable tile: its label on a rounded rectangle, tinted with the accent and ringed by it while
// selected. A click emits `clicked()` and changes nothing by itself; the embedder sets the selection from
// its record. Screen readers hear a selected tile as selected.
class ChoiceTile : public QAbstractButton {
    Q_OBJECT
public:
    ChoiceTile(QWidget *label, int padding, QWidget *parent = nullptr);

    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected);
    QWidget *label() const { return m_label; }

protected:
    // The label lets the pointer through to the tile: a text of the label that is cut still shows whole
    // in its own tooltip where the pointer rests, before the tile's tooltip.
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;

private:
    QWidget *m_label;
    QVBoxLayout *m_layout;
    bool m_forwardingHelp = false;
};

// The tiles of one choice side by side, 8 apart, sharing the width and as tall as the tallest of them.
class TileRow : public QWidget {
    Q_OBJECT
public:
    explicit TileRow(QWidget *parent = nullptr);

    void addTile(ChoiceTile *tile);
    // Removes every tile; they are deleted once control returns to the event loop.
    void clear();
    QList<ChoiceTile *> tiles() const { return m_tiles; }

private:
    QHBoxLayout *m_layout;
    QList<ChoiceTile *> m_tiles;
};

// The text inside a tile, centred: an optional symbol (accent-tinted while selected), the title, an optional
// one-line detail and an optional wrapping note.
class TileText : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QString title;
        std::optional<QString> detail;
        std::optional<QString> note;
        std::optional<QString> symbol;
        bool selected = false;
    };

    explicit TileText(const Content &content, QWidget *parent = nullptr);

    // Updates the shown texts in place; parts that become absent are hidden.
    void setContent(const Content &content);
    const Content &content() const { return m_content; }
    void setSelected(bool selected);

    FittedLabel *titleLabel() const { return m_title; }
    FittedLabel *detailLabel() const { return m_detail; }
    ThemedLabel *noteLabel() const { return m_note; }
    SymbolView *symbolView() const { return m_symbol; }

private:
    Content m_content;
    SymbolView *m_symbol;
    QWidget *m_symbolBox;
    FittedLabel *m_title;
    FittedLabel *m_detail;
    ThemedLabel *m_note;
};

} // namespace tavo
