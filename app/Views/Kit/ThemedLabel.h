// A plain-text label whose colour is resolved when it is painted, from the window it sits in, so it follows
// the window's light or dark appearance. Text is never read as rich text: texts from outside stay text.
#pragma once

#include "Views/Theme.h"

#include <QFont>
#include <QLabel>
#include <QMargins>

#include <array>
#include <optional>
#include <utility>

namespace tavo {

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

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Foreground m_foreground;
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
};

} // namespace tavo
