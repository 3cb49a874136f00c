/*
 * Draws and sizes the small stage controls by hand. Enter and leave events set a hover flag and
 * ask for a repaint, and the paint code picks its colours from that flag and the enabled state.
 * Colours are resolved against the widget at each paint rather than stored. Where a size depends
 * on text, measuring and painting share one font function, so a change to the font reaches both.
 */
#include "StageControls.h"

#include "StageStyle.h"
#include "Views/Icons.h"
#include "Views/Kit/FocusRing.h"
#include "Views/Kit/ThemedLabel.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace tavo {

namespace {

QFont stageChipFont()
{
    return Font::system(12, QFont::Medium);
}

QFont keycapFont()
{
    return Font::system(10.5, QFont::Medium, Font::Design::Rounded);
}

} // namespace

// ---- StageChip

StageChip::StageChip(const QString &title, QWidget *parent) : QAbstractButton(parent)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the chip but a click doesn't focus it, so clicking leaves the keyboard with the
    // widget that has it.
    setFocusPolicy(Qt::TabFocus);
    FocusRing::leaveOut(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

QSize StageChip::sizeHint() const
{
    // The extra 20 is the 10-point inset that paintEvent takes off each side, so the two must
    // change together. Rounding up keeps the last letter from being squeezed: an advance of 61.3
    // gives a width of 82.
    return QSize(qCeil(QFontMetricsF(stageChipFont()).horizontalAdvance(text()) + 20), 24);
}

void StageChip::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void StageChip::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Limits clicks to the painted capsule instead of the whole rectangle. On a chip 24 high the
// radius is 12, so the point (1, 1) lies about 15.6 from the corner's centre and doesn't count as
// a hit.
bool StageChip::hitButton(const QPoint &pos) const
{
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    return capsule.contains(pos);
}

void StageChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const qreal radius = r.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(r, radius, radius);
    p.fillPath(capsule, (m_hover ? StageStyle::fillStrong : StageStyle::fill).resolved(this));
    strokeInside(p, r, radius, StageStyle::hairline.resolved(this), 1);
    p.setFont(stageChipFont());
    p.setPen((m_hover ? StageStyle::text : StageStyle::quiet).resolved(this));
    p.drawText(r.adjusted(10, 0, -10, 0), Qt::AlignCenter | Qt::TextSingleLine, text());
    // Drawn last so that the wider focus outline covers the hairline.
    if (hasFocus())
        strokeInside(p, r, radius, Palette::mark.resolved(this), 1.5);
}

// ---- Keycap

Keycap::Keycap(const QString &key, bool dark, QWidget *parent) : QWidget(parent), m_key(key), m_dark(dark)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(key);
}

QSize Keycap::sizeHint() const
{
    const QFontMetricsF fm(keycapFont());
    // A single character needs no padding, as the 17-point minimum leaves room around it. A longer
    // text gets 4 points on each side: an advance of 14 gives a width of 22.
    const qreal padding = m_key.size() > 1 ? 8 : 0;
    return QSize(qMax(17, qCeil(fm.horizontalAdvance(m_key) + padding)), qMax(17, qCeil(fm.height())));
}

void Keycap::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const QColor ink = Palette::ink.resolved(this);
    QPainterPath shape;
    shape.addRoundedRect(r, 4, 4);
    p.fillPath(shape, m_dark ? Palette::withOpacity(ink, 0.10) : StageStyle::fill.resolved(this));
    strokeInside(p, r, 4, m_dark ? Palette::withOpacity(ink, 0.12) : StageStyle::hairline.resolved(this),
                 0.5);
    p.setFont(keycapFont());
    p.setPen(m_dark ? Palette::withOpacity(ink, 0.60) : StageStyle::quiet.resolved(this));
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, m_key);
}

// ---- StageIconButton

StageIconButton::StageIconButton(const QString &symbol, const QString &help, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setToolTip(help);
    setAccessibleName(help);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    FocusRing::leaveOut(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

// A repaint is enough because the size is fixed whatever the symbol. The tooltip and accessible
// name stay as they were, so a symbol with another meaning needs those set separately.
void StageIconButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    update();
}

void StageIconButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void StageIconButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

QColor StageIconButton::glyphColor() const
{
    // Tested before the hover flag, which can still be set when the button is disabled under the
    // pointer.
    if (!isEnabled())
        return StageStyle::ghost.resolved(this);
    return (m_hover ? StageStyle::text : StageStyle::quiet).resolved(this);
}

QColor StageIconButton::backgroundColor() const
{
    return m_hover && isEnabled() ? StageStyle::fillStrong.resolved(this) : QColor(Qt::transparent);
}

void StageIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    QPainterPath shape;
    shape.addRoundedRect(r, 8, 8);
    p.fillPath(shape, backgroundColor());
    const qreal side = 15; // a 13-point glyph drawn in its line box
    // Centred by hand: in a 28-point button the glyph's box runs from 6.5 to 21.5 both ways.
    Icons::paint(p, QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side), m_symbol,
                 glyphColor(), QFont::Medium);
    if (hasFocus())
        strokeInside(p, r, 8, Palette::mark.resolved(this), 1.5);
}

// ---- StageNotice

StageNotice::StageNotice(const QString &text, const QString &symbol, ThemeColor tint, QWidget *parent)
    : QWidget(parent), m_tint(tint)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto *glyph = new SymbolView(symbol, 11, Foreground(tint), this);
    glyph->setWeight(QFont::DemiBold);
    // Aligned to the top so that the symbol stays beside the first line when the text wraps.
    row->addWidget(glyph, 0, Qt::AlignTop);
    m_label = new ThemedLabel(text, StageType::caption(), StageStyle::text, this);
    m_label->setWordWrap(true);
    // The stretch gives the text all the width the symbol leaves.
    row->addWidget(m_label, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void StageNotice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const QColor tint = m_tint.resolved(this);
    QPainterPath shape;
    shape.addRoundedRect(r, 10, 10);
    p.fillPath(shape, Palette::withOpacity(tint, 0.10));
    strokeInside(p, r, 10, Palette::withOpacity(tint, 0.30), 1);
}

} // namespace tavo
