#include "ThemedLabel.h"

#include <QPalette>

namespace tavo {

ThemedLabel::ThemedLabel(const QString &text, const QFont &font, Foreground foreground, QWidget *parent)
    : QLabel(parent), m_foreground(foreground)
{
    setTextFormat(Qt::PlainText);
    setFont(font);
    setText(text);
}

void ThemedLabel::setForeground(Foreground foreground)
{
    if (foreground == m_foreground)
        return;
    m_foreground = foreground;
    update();
}

QColor ThemedLabel::resolvedColor() const
{
    // From the parent: this label's own text colour is the answer of the last paint.
    return m_foreground.resolved(parentWidget());
}

int ThemedLabel::heightForWidth(int width) const
{
    return QLabel::heightForWidth(qMin(width, maximumWidth()));
}

void ThemedLabel::paintEvent(QPaintEvent *event)
{
    const QColor color = resolvedColor();
    if (palette().color(QPalette::WindowText) != color) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, color);
        p.setColor(QPalette::Text, color);
        setPalette(p);
    }
    QLabel::paintEvent(event);
}

} // namespace tavo
