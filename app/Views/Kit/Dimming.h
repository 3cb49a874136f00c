// A whole widget drawn at an opacity, as a rejected clip's card and row are dimmed.
#pragma once

#include <QtGlobal>

class QWidget;

namespace tavo {

// Draws `widget` at `opacity` (0 to 1) through an opacity effect that exists only while the opacity is below
// 1: an effect draws its widget off screen first.
void drawAtOpacity(QWidget *widget, qreal opacity);

} // namespace tavo
