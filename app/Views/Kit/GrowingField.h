// A plain-text field that grows with its text between a least and a most number of lines (wrapped lines
// count) and scrolls past the most. Return submits; Shift+Return starts a new line.
//
// The field is as tall as the lines the document lays out, and it takes that height the moment its text
// wraps, before it brings the cursor into view; it scrolls by whole lines, to the pixel. So the lines it
// shows are whole ones, the first at the top of the text area.
#pragma once

#include <QPlainTextEdit>

namespace tavo {

class GrowingField : public QPlainTextEdit {
    Q_OBJECT
public:
    GrowingField(int minLines, int maxLines, QWidget *parent = nullptr);

    // The space between the field's edge and its text. Kept as the viewport's margins: a frame's contents
    // margins are set back to its frame width whenever the style polishes it.
    void setPadding(const QMargins &padding);
    int shownLines() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The height of one line as the document lays it out.
    qreal lineHeight() const;
    // Follows the text: scrolls past the most lines, and takes the height of the lines now.
    void fitText();

    int m_minLines;
    int m_maxLines;
};

} // namespace tavo
