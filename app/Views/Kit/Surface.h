// The card surface every card and row of the application sits on: a fill in a rounded rectangle with a
// 1-pixel hairline inside its edge. No padding, shadow or clipping is added.
#pragma once

#include "Views/Theme.h"

#include <QWidget>

class QPainter;

namespace tavo {

// Paints the surface into `rect`, its colours resolved for the window `context` sits in.
void paintSurface(QPainter &painter, const QRectF &rect, qreal radius, ThemeColor fill,
                  const QWidget *context);

// Marks `widget` as drawn over a picture or another dark surface, under a scrim: the themed colours of it and
// of everything in it resolve to their dark-appearance values (light text, the bright accent text) whatever
// the window's appearance, so text over a poster stays legible in a light window too.
void drawOnDarkSurface(QWidget *widget);

// A container drawn as a surface; its content fills it edge to edge.
class Surface : public QWidget {
    Q_OBJECT
public:
    explicit Surface(qreal radius, ThemeColor fill = Palette::card, QWidget *parent = nullptr);

    // Puts `content` on a surface and answers the surface, which takes the content's place in a layout.
    static Surface *wrap(QWidget *content, qreal radius, ThemeColor fill);
    // The card: a surface filled with `Palette::card`.
    static Surface *card(QWidget *content, qreal radius);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    ThemeColor fill() const { return m_fill; }
    void setFill(ThemeColor fill);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    ThemeColor m_fill;
};

} // namespace tavo
