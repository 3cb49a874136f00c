// Qt reads a tooltip as rich text when it looks like markup, so a name or an engine message holding "<b>" or
// "<img src=…>" would be drawn as formatting (or fetch a picture). Texts from outside go through this first.
#pragma once

#include <QString>

namespace tavo {

// `text` as a tooltip that shows it as typed; empty for an empty text, which shows no tooltip.
QString plainToolTip(const QString &text);

} // namespace tavo
