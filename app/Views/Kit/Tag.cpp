/*
 * Draws one line of text in a capsule. New text renews the size hint as well as the picture, while
 * a new tint only repaints. Painting and tooltip both rely on shownText, so they agree on whether
 * the text is cut.
 */
#include "Tag.h"

#include "PlainToolTip.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QtMath>

namespace tavo {

namespace {
QFont tagLabelFont()
{
    return Font::system(11.5, QFont::Medium);
}
// Sizing, eliding and painting must use the same padding, or a tag at its hinted size could cut
// its text.
constexpr qreal tagPadX = 8, tagPadY = 3;
} // namespace

Tag::Tag(const QString &text, Foreground tint, QWidget *parent) : QWidget(parent), m_text(text), m_tint(tint)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void Tag::setText(const QString &text)
{
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void Tag::setTint(Foreground tint)
{
    m_tint = tint;
    update();
}

QSize Tag::sizeHint() const
{
    const QFontMetricsF fm(tagLabelFont());
    // Rounded up to leave room for the fraction: an advance of 40.3 gives 56.3, so 57 pixels.
    return QSize(qCeil(fm.horizontalAdvance(m_text) + 2 * tagPadX), qCeil(fm.height() + 2 * tagPadY));
}

QString Tag::shownText() const
{
    // Narrower than its 16 pixels of padding, the tag has room 0, not a negative one.
    return QFontMetricsF(tagLabelFont()).elidedText(m_text, Qt::ElideRight, qMax<qreal>(0, width() - 2 * tagPadX));
}

bool Tag::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && shownText() != m_text) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), plainToolTip(m_text), this);
        return true;
    }
    return QWidget::event(event);
}

void Tag::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tint = m_tint.resolved(this);
    QPainterPath capsule;
    // Half the height as radius makes the ends half circles.
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.fillPath(capsule, Palette::withOpacity(tint, 0.15));
    p.setFont(tagLabelFont());
    p.setPen(tint);
    const QRectF inner = QRectF(rect()).adjusted(tagPadX, 0, -tagPadX, 0);
    p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, shownText());
}

} // namespace tavo
