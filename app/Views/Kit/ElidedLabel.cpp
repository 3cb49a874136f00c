/*
 * Keeps the whole text apart from the shortened one the base label draws. A new text, a resize or
 * a change of font or style cuts the whole text again to the room there is, so widening brings
 * letters back.
 */
#include "ElidedLabel.h"

#include "PlainToolTip.h"

#include <QEvent>

namespace tavo {

ElidedLabel::ElidedLabel(const QFont &font, Foreground foreground, Qt::TextElideMode mode, QWidget *parent)
    : ThemedLabel(QString(), font, foreground, parent), m_mode(mode)
{
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString &text)
{
    // Views set their texts again at every change of the store: shortening lays the text out, so only a
    // new text does.
    if (text == m_full)
        return;
    m_full = text;
    setToolTip(plainToolTip(text));
    shorten();
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // Measured on the whole text: a hint taken from the shortened one would keep the label narrow
    // once it had been cut.
    return {fontMetrics().horizontalAdvance(m_full) + margins.left() + margins.right() + 2 * margin(),
            ThemedLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, ThemedLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    ThemedLabel::resizeEvent(event);
    shorten();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    ThemedLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        shorten();
}

void ElidedLabel::shorten()
{
    const QRect room = contentsRect().adjusted(margin(), 0, -margin(), 0);
    const QString shown = fontMetrics().elidedText(m_full, m_mode, qMax(0, room.width()));
    // Skipping an unchanged text spares the base label a new layout at each resize step.
    if (shown != text())
        setText(shown);
}

} // namespace tavo
