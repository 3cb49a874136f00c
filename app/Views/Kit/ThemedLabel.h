// A plain-text label whose colour is resolved when it is painted, from the window it sits in, so it follows
// the window's light or dark appearance. Text is never read as rich text: texts from outside stay text.
#pragma once

#include "Views/Theme.h"

#include <QFont>
#include <QLabel>
#include <QLayout>
#include <QMargins>

#include <array>
#include <optional>
#include <utility>

namespace tavo {

// A row that holds `wrapped`, a label of wrapping text, centred in the width it is offered, for a column to
// add in place of the label with an alignment. A box layout measures an aligned widget's height at the
// column's width but lays it out at its size hint's width, which QLabel narrows for short texts: the label
// would wrap onto more lines than it was given room for, and its last lines would be cut off. Any widget
// meant to fill the width up to its maximum, centred, is held the same way (an aligned one never grows past
// its size hint).
QLayout *centredWrapping(QWidget *wrapped);

class ThemedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ThemedLabel(const QString &text = {}, const QFont &font = Font::bodyText(),
                         Foreground foreground = Foreground::Primary, QWidget *parent = nullptr);

    void setForeground(Foreground foreground);
    Foreground foreground() const { return m_foreground; }
    // The colour the text is drawn in now.
    QColor resolvedColor() const;

    // A wrapped label is never laid out wider than its maximum width, so its height is taken there: a layout
    // asks at the width it offers, and a shorter answer cuts the text's last lines off.
    int heightForWidth(int width) const override;
    // A label on one line may be laid out narrower than its text, down to a few characters: it then ends
    // each line it cannot show whole with "…", and the controls beside it keep their room. A wrapped label
    // breaks a word longer than its room inside the word (a name or a link typed without spaces), so such a
    // word never holds the label, and the controls beside it, wider than the window.
    QSize minimumSizeHint() const override;
    // The text as drawn at the label's present width: each line that does not fit ends in "…".
    QString shownText() const;
    // Keeps room above the first line for the marks of capitals (the dots of Ü and Ä, the ring of Å), which
    // in a heading's heavy cut rise past the font's ascent, the top of the room a label gives its line:
    // without it they are cut off at the label's top edge. The room is the font's, not the text's, so a
    // heading stands at the same height whatever it reads; it follows changes of the font.
    void keepRoomForMarksAbove();
    // How far the marks of capitals rise above the ascent of `font`, in whole pixels; 0 when they do not.
    static int marksAbove(const QFont &font);

protected:
    // A text cut for room shows whole in the label's tooltip, unless the label has a tooltip of its own.
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Foreground m_foreground;
    bool m_roomForMarks = false;
    void setRoomForMarks();
    // Wrapped text is shaped anew at every measure, and one layout pass asks several times: the heights of
    // the last few widths are kept while what they depend on stays.
    struct Measured {
        QString text;
        QFont font;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        Qt::TextFormat format = Qt::PlainText;
        std::array<std::pair<int, int>, 4> heights{{{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}}; // width, height
        std::size_t next = 0;
    };
    mutable std::optional<Measured> m_measured;
    struct WidestWord {
        QString text;
        QFont font;
        qreal width = 0;
    };
    mutable std::optional<WidestWord> m_widestWord;

    // Whether the label draws its own text: plain, on one line, not selectable.
    bool elides() const;
    // Whether the label wraps plain text that it may lay out itself: not selectable, no picture.
    bool wrapsPlainText() const;
    // The width the text has inside a label `width` wide.
    int textRoom(int width) const;
    // Whether some word of the text is wider than `room`, so that it has to break inside the word.
    bool hasWordWiderThan(int room) const;
};

} // namespace tavo
