#include "ClipPoster.h"

#include "Accessibility.h"
#include "Views/Icons.h"
#include "Views/PosterCache.h"
#include "Views/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace tavo {

ClipPoster::ClipPoster(const std::optional<QString> &path, qreal width, qreal cornerRadius, QWidget *parent)
    : QWidget(parent), m_path(path), m_width(width), m_radius(cornerRadius)
{
    setFixedSize(sizeHint());
    // A picture without words: the row it sits in names the clip.
    Accessibility::hide(this);
}

void ClipPoster::setPath(const std::optional<QString> &path)
{
    if (path == m_path)
        return;
    m_path = path;
    update();
}

QSizeF ClipPoster::frameSize() const
{
    return {m_width, m_width * 16.0 / 9.0};
}

bool ClipPoster::showsPicture() const
{
    return PosterCache::available(m_path);
}

QRectF ClipPoster::sourceRect(const QSizeF &picture, const QSizeF &frame)
{
    if (picture.isEmpty() || frame.isEmpty())
        return {};
    const qreal scale = qMax(frame.width() / picture.width(), frame.height() / picture.height());
    const QSizeF shown(frame.width() / scale, frame.height() / scale);
    return {QPointF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2), shown};
}

QSize ClipPoster::sizeHint() const
{
    const QSizeF frame = frameSize();
    return {qCeil(frame.width()), qCeil(frame.height())};
}

void ClipPoster::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(QPointF(0, 0), frameSize());
    QPainterPath shape;
    shape.addRoundedRect(frame, m_radius, m_radius);
    p.setClipPath(shape);
    p.fillRect(frame, Palette::fillStrong.resolved(this));
    if (const std::optional<QImage> picture =
            PosterCache::image(m_path, PosterCache::pixels(this, frame.size()))) {
        p.drawImage(frame, *picture, sourceRect(picture->size(), frame.size()));
        return;
    }
    const qreal symbol = 0.4 * m_width;
    const QRectF box(frame.center() - QPointF(symbol / 2, symbol / 2), QSizeF(symbol, symbol));
    Icons::paint(p, box, u"film", Palette::tertiary(this), QFont::Light);
}

} // namespace tavo
