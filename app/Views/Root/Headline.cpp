/*
 * Paints two lines at a shared scale set from outside, with a further shrink per line worked out
 * from the current width. The size hints follow the shared scale alone, so setScale() has to renew
 * the layout, while the shrink of one line only matters in painting.
 */
#include "Headline.h"

#include <QPainter>
#include <QtMath>

namespace tavo {

Headline::Headline(QString first, QString second, Look look, QWidget *parent)
    : QWidget(parent), m_first(std::move(first)), m_second(std::move(second)), m_look(std::move(look))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setObjectName(QStringLiteral("headline"));
    setAccessibleName(m_first + u' ' + m_second);
}

qreal Headline::fullHeight() const
{
    return QFontMetricsF(m_look.font).height() * 2 - m_look.overlap;
}

void Headline::setScale(qreal scale)
{
    scale = qBound(kSmallest, scale, 1.0);
    if (qFuzzyCompare(scale, m_scale))
        return;
    m_scale = scale;
    updateGeometry();
    update();
}

qreal Headline::lineScale(int index) const
{
    const qreal natural = QFontMetricsF(m_look.font).horizontalAdvance(index == 0 ? m_first : m_second);
    return natural * m_scale > width() ? qMax(kSmallest, width() / natural) : m_scale;
}

QSize Headline::sizeHint() const
{
    const QFontMetricsF fm(m_look.font);
    const qreal w = qMax(fm.horizontalAdvance(m_first), fm.horizontalAdvance(m_second));
    return QSize(qCeil(w), qCeil(fullHeight() * m_scale));
}

QSize Headline::minimumSizeHint() const
{
    return QSize(qCeil(sizeHint().width() * kSmallest), sizeHint().height());
}

void Headline::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF fm(m_look.font);
    qreal y = 0;
    for (int i = 0; i < 2; ++i) {
        const QString &text = i == 0 ? m_first : m_second;
        const qreal natural = fm.horizontalAdvance(text);
        // A line narrower than the width keeps the pair's scale; a wider one shrinks further, centred in
        // its line's height.
        const qreal scale = lineScale(i);
        qreal x = 0;
        if (m_look.alignment & Qt::AlignHCenter)
            x = (width() - natural * scale) / 2;
        else if (m_look.alignment & Qt::AlignRight)
            x = width() - natural * scale;
        p.save();
        // The baseline lies midway between the two scales' ascents: with ascent 40, pair scale 1
        // and line scale 0.6 it is 32 below the line's top.
        p.translate(x, y + fm.ascent() * (m_scale + scale) / 2);
        p.scale(scale, scale);
        p.setFont(m_look.font);
        p.setPen((i == 0 ? m_look.first : m_look.second).resolved(this));
        p.drawText(QPointF(0, 0), text);
        p.restore();
        // The step uses the pair's scale, so shrinking the first line alone does not move the
        // second.
        y += (fm.height() - m_look.overlap) * m_scale;
    }
}

} // namespace tavo
