// A plain-text label that wraps onto at most a given number of lines and ends its last allowed line with an
// ellipsis when the text goes on. QLabel wraps without a limit, so long engine texts would push rows apart.
#pragma once

#include "ThemedLabel.h"

#include <QStringList>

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
    struct Laid {
        QString text;
        QFont font;
        qreal width = -1;
        int maxLines = 0;
        QStringList lines;
    };
    mutable Laid m_laid[2];
    mutable int m_nextLaid = 0;

    int m_maxLines;
};

} // namespace tavo
