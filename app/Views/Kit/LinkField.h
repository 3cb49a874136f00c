// The field a video link is pasted into: a rounded box holding the link symbol, a frameless field on a clear
// background and the buttons that act on it. Its edge turns to the accent while the field has the focus.
// Files and links dragged onto it go where they go anywhere else in the window, to the window's own drop
// target, each one whole, never into the field as one line of text. A drag of text alone is the field's.
#pragma once

#include "Views/Theme.h"

#include <QMargins>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;
class QLineEdit;

namespace tavo {

class SymbolView;

class LinkField : public QWidget {
    Q_OBJECT
public:
    struct Look {
        ThemeColor fill;  // inside the edge
        qreal textSize;   // the field's text
        qreal symbolSize; // the link symbol
        QMargins margins; // around the row of symbol, field and buttons
    };

    explicit LinkField(const Look &look, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    SymbolView *symbol() const { return m_symbol; }
    // Puts `button` after the field and the buttons added before it.
    void addButton(QAbstractButton *button);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ThemeColor m_fill;
    QHBoxLayout *m_row = nullptr;
    SymbolView *m_symbol = nullptr;
    QLineEdit *m_field = nullptr;
};

} // namespace tavo
