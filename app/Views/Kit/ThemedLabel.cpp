#include "ThemedLabel.h"

#include <QEvent>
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
    const int w = qMin(width, maximumWidth());
    if (!wordWrap())
        return QLabel::heightForWidth(w);
    const QString shown = text();
    const QMargins margins = contentsMargins();
    if (!m_measured || m_measured->text != shown || m_measured->font != font() || m_measured->margins != margins ||
        m_measured->margin != margin() || m_measured->indent != indent() || m_measured->format != textFormat())
        m_measured = Measured{shown, font(), margins, margin(), indent(), textFormat()};
    for (const auto &[at, height] : m_measured->heights) {
        if (at == w)
            return height;
    }
    const int height = QLabel::heightForWidth(w);
    m_measured->heights[m_measured->next] = {w, height};
    m_measured->next = (m_measured->next + 1) % m_measured->heights.size();
    return height;
}

void ThemedLabel::changeEvent(QEvent *event)
{
    // A style may measure text apart from the font and margins kept.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        m_measured.reset();
    QLabel::changeEvent(event);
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
