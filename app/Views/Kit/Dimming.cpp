/*
 * Adds, updates or removes a widget's opacity effect to match the opacity asked for.
 */
#include "Dimming.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

namespace tavo {

void drawAtOpacity(QWidget *widget, qreal opacity)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (opacity < 1 && !effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    } else if (opacity >= 1 && effect) {
        widget->setGraphicsEffect(nullptr);
        // Setting null deleted the old effect, so its pointer must not reach the call below.
        effect = nullptr;
    }
    if (effect)
        effect->setOpacity(opacity);
}

} // namespace tavo
