/*
 * Paints a number centred on a rounded, filled box whose size comes from the same font the number
 * is drawn with. A new rank renews the accessible name, the size hint and the picture together.
 */
#include "RankBadge.h"

#include "Views/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace tavo {

namespace {
QFont badgeFont()
{
    return Font::withTabularDigits(Font::system(11, QFont::ExtraBold, Font::Design::Rounded));
}
} // namespace

RankBadge::RankBadge(qint64 rank, QWidget *parent) : QWidget(parent), m_rank(rank)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QString::number(rank));
}

void RankBadge::setRank(qint64 rank)
{
    m_rank = rank;
    setAccessibleName(QString::number(rank));
    // The hint depends on the digits, so the layout has to ask again; update() alone would repaint
    // at the old size.
    updateGeometry();
    update();
}

QSize RankBadge::sizeHint() const
{
    const QFontMetricsF fm(badgeFont());
    // Rounded up so no fraction of a digit is cut: an advance of 23.2 gives 24, one of 7 gives 20.
    return QSize(qMax(20, qCeil(fm.horizontalAdvance(QString::number(m_rank)))),
                 qMax(20, qCeil(fm.height())));
}

void RankBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 5, 5);
    p.fillPath(shape, Palette::mark.resolved(this));
    p.setFont(badgeFont());
    p.setPen(Palette::ink.resolved(this));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QString::number(m_rank));
}

} // namespace tavo
