// A plain-text label whose colour is resolved when it is painted, from the window it sits in, so it follows
// the window's light or dark appearance. Text is never read as rich text: texts from outside stay text.
#pragma once

#include "Views/Theme.h"

#include <QLabel>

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

private:
    Foreground m_foreground;
};

} // namespace tavo
