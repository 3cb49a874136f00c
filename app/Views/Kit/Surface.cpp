/*
 * Draws a filled, rounded rectangle with a hairline, either straight into a painter or as a widget
 * around other content. The widget keeps only a radius and a fill: the setters store a value and
 * schedule a repaint, and each paint resolves the colours anew against the widget.
 */
#include "Surface.h"

#include "RoundedBox.h"

#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>

namespace tavo {

void paintSurface(QPainter &painter, const QRectF &rect, qreal radius, ThemeColor fill,
                  const QWidget *context)
{
    // The stroke sits inside the edge: a 1-pixel line centred half a pixel in.
    QPen pen(Palette::hairline.resolved(context), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Half a pixel less keeps the stroke's corners concentric with the fill's: radius 12 gives
    // 11.5, and radius 0 stays 0 rather than going negative.
    const qreal inner = qMax<qreal>(0, radius - 0.5);
    RoundedBox::paint(painter, rect, radius, fill.resolved(context), rect.adjusted(0.5, 0.5, -0.5, -0.5),
                      inner, pen);
}

void drawOnDarkSurface(QWidget *widget)
{
    // The themed colours ask the palette's window colour whether they are on a dark appearance.
    QPalette palette = widget->palette();
    // All three groups are set so that the colours also hold in an inactive window or a disabled
    // widget.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, Palette::strip.resolved(true));
        palette.setColor(group, QPalette::WindowText, Qt::white);
        palette.setColor(group, QPalette::Text, Qt::white);
    }
    widget->setPalette(palette);
}

Surface::Surface(qreal radius, ThemeColor fill, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_fill(fill)
{
}

Surface *Surface::wrap(QWidget *content, qreal radius, ThemeColor fill)
{
    // Null content gives an empty surface with no parent. Otherwise the surface joins the
    // content's parent, and addWidget below makes the content its child.
    auto *surface = new Surface(radius, fill, content ? content->parentWidget() : nullptr);
    auto *layout = new QVBoxLayout(surface);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content)
        layout->addWidget(content);
    return surface;
}

Surface *Surface::card(QWidget *content, qreal radius)
{
    return wrap(content, radius, Palette::card);
}

void Surface::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void Surface::setFill(ThemeColor fill)
{
    m_fill = fill;
    update();
}

void Surface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintSurface(painter, QRectF(rect()), m_radius, m_fill, this);
}

} // namespace tavo
