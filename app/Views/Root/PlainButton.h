// A button drawn as its label alone: an optional symbol and a text in the given font and colour, dimmed
// while pressed or disabled. The pointer turns into a hand over it.
#pragma once

#include "Views/Theme.h"

#include <QAbstractButton>

namespace tavo {

class PlainButton : public QAbstractButton {
    Q_OBJECT
public:
    PlainButton(const QString &text, const QFont &font, Foreground foreground, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    void setForeground(Foreground foreground);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Foreground m_foreground;
    QString m_symbol;
};

} // namespace tavo
