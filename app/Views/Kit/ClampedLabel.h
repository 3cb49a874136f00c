// A plain-text label that wraps onto at most a given number of lines and ends its last allowed line with an
// ellipsis when the text goes on. QLabel wraps without a limit, so long engine texts would push rows apart.
#pragma once

#include "ThemedLabel.h"

#include <QStringList>

#include <optional>

namespace tavo {

class ClampedLabel : public ThemedLabel {
    Q_OBJECT
public:
    ClampedLabel(const QString &text, const QFont &font, Foreground foreground, int maxLines,
                 QWidget *parent = nullptr);

    int maxLines() const { return m_maxLines; }
    void setMaxLines(int lines);
    // The lines drawn for `text` at `width`: wrapped at word boundaries (inside a word when it has to be),
    // at most `maxLines` of them, the last ending in "…" when text was left out. Line breaks in the text
    // are kept.
    static QStringList shownLines(const QString &text, const QFont &font, qreal width, int maxLines);
    // Where each line of one paragraph starts and how long it is, wrapped at `width` at word boundaries
    // (inside a word when it has to be), at most `most` of them.
    static QList<QPair<int, int>> wrapped(const QString &paragraph, const QFont &font, qreal width,
                                          qsizetype most);
    QStringList shownLines() const;
    // Whether the text as drawn now leaves something out.
    bool isClamped() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // A text clamped for room shows whole in the label's tooltip, unless the label has a tooltip of its own.
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The lines at a width, remembered with what they were made from: layout passes and paints ask for the
    // same few widths again and again, and laying out text is what they would spend their time on.
    QStringList linesAt(qreal width) const;
    // How many lines the text takes at a width, as shownLines() would give them, found without cutting the
    // last one: a layout's height-for-width asks at several widths (its hint, its least, the one it gives)
    // for every pass, so the counts are kept for a few widths while the text, font and limit stay.
    int lineCountAt(qreal width) const;
    // How many lines shownLines() gives the counted text at `width`, never cutting the last: from each
    // paragraph's width on one line where that settles it.
    int countLines(qreal width) const;
    static qreal naturalWidth(const QString &paragraph, const QFont &font);
    struct Paragraph {
        QString text;
        qreal width = 0; // on one line
        bool severalCharacters = false;
    };
    mutable std::optional<QList<Paragraph>> m_paragraphs;
    struct Counted {
        qreal width = -1;
        int lines = 0;
    };
    static constexpr int kCountedWidths = 8;
    mutable QString m_countedText;
    mutable QFont m_countedFont;
    mutable int m_countedMaxLines = 0;
    mutable Counted m_counted[kCountedWidths];
    mutable int m_nextCounted = 0;
    struct Laid {
        QString text;
        QFont font;
        qreal width = -1;
        int maxLines = 0;
        QStringList lines;
    };
    mutable Laid m_laid[2];
    mutable int m_nextLaid = 0;
    // The widest line's advance for the size hint, which layouts ask for at every pass.
    struct Measured {
        QString text;
        QFont font;
        qreal widest = 0;
    };
    mutable std::optional<Measured> m_measured;

    int m_maxLines;
};

} // namespace tavo
