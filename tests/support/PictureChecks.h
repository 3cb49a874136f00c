// Whether a screenshot a test saves shows something: a drawn page (texts, fills, a test picture) has many
// colours, a blank or failed grab one or two.
#pragma once

#include <QImage>
#include <QSet>

namespace testsupport {

// The distinct colours of every fourth pixel across and down.
inline qsizetype sampledColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

} // namespace testsupport
