/*
 * Converts colour texts to QColor and back through packed 24-bit RGB numbers, leaving the text
 * formats to cssColor, assColor and assColorText.
 */
#include "Colors.h"

#include "Records/Workspace.h"

#include <algorithm>
#include <cmath>

namespace tavo {

namespace {

QColor fromRgb(quint32 rgb)
{
    // 0xF4C21B splits into 244, 194 and 27.
    return QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// The sRGB components of `color`, extended values kept as they are.
void components(const QColor &color, float &r, float &g, float &b)
{
    QColor c = color;
    if (c.spec() != QColor::Rgb && c.spec() != QColor::ExtendedRgb)
        c = c.isValid() ? c.toRgb() : QColor(Qt::white);
    r = c.redF();
    g = c.greenF();
    b = c.blueF();
}

int byte(float component)
{
    // A NaN would pass through the clamp below, and converting it to int is undefined.
    if (!std::isfinite(component))
        return 0;
    // 0.5 gives 127.5 and so 127; 1.2 gives 306, held to 255.
    return int(std::clamp(std::trunc(double(component) * 255.0), 0.0, 255.0));
}

} // namespace

QColor colorFromCss(QStringView css)
{
    return fromRgb(cssColor(css));
}

bool isLight(const QColor &color)
{
    float r, g, b;
    components(color.isValid() ? color : QColor(Qt::white), r, g, b);
    return 0.2126 * r + 0.7152 * g + 0.0722 * b > 0.55;
}

QColor ASSColor::color(QStringView text)
{
    return fromRgb(assColor(text));
}

QString ASSColor::string(const QColor &color)
{
    float r, g, b;
    components(color.isValid() ? color : QColor(Qt::yellow), r, g, b);
    return assColorText((quint32(byte(r)) << 16) | (quint32(byte(g)) << 8) | quint32(byte(b)));
}

} // namespace tavo
