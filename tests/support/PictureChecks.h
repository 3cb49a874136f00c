// Pictures in tests: whether a screenshot a test saves shows something (a drawn page of texts, fills and a
// test picture has many colours, a blank or failed grab one or two), and plain pictures to stand in for
// posters.
#pragma once

#include <QColor>
#include <QImage>
#include <QSet>
#include <QString>

namespace testsupport {

// Saves a picture of one colour at `path`.
inline bool savePlain(const QString &path, QSize size, const QColor &colour)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    return picture.save(path);
}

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
