// The two colour texts colours reach the application in, as colours: a client's CSS colour ("#F4C21B") and a
// caption highlight in the subtitle form ("&H00BBGGRR&"). Bad text gives the accent yellow, never an error.
#pragma once

#include <QColor>
#include <QString>

namespace tavo {

// A client's colour: "#" trimmed at both ends, the rest read as hexadecimal, the low 24 bits red, green,
// blue. "#F00" is a very dark green (0x000F00), not red.
QColor colorFromCss(QStringView css);
// Whether dark text reads well on `color`: sRGB luminance 0.2126 R + 0.7152 G + 0.0722 B above 0.55.
bool isLight(const QColor &color);

namespace ASSColor {
// A subtitle colour text as a colour; unreadable text gives the accent.
QColor color(QStringView text);
// "&H00BBGGRR&" of a colour's sRGB components, each times 255 cut toward zero and held to 0..255 (colours
// beyond sRGB are clamped, a non-finite component counts as 0): always 11 characters.
QString string(const QColor &color);
} // namespace ASSColor

} // namespace tavo
