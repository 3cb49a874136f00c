// What the set-up screen and onboarding share: both are drawn on black whatever the desktop's appearance,
// with white text at a few strengths and the brand's mark colour.
#pragma once

#include <QColor>
#include <QString>

class QFont;
class QLabel;
class QWidget;

namespace tavo::firstrun {

QColor white(qreal opacity);
// The mark colour as it reads on a dark ground.
QColor mark();
// A plain-text label in `font` and `color`.
QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent);

} // namespace tavo::firstrun
