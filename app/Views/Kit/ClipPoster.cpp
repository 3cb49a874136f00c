/*
 * Paints a clip's poster picture, or a tile in its place, in a frame of fixed size. Each paint
 * describes the wanted framing and looks for it in memory; on a miss it asks the cache to make one
 * and draws the tile meanwhile. The answer comes back to the widget and can schedule another
 * paint, which looks again. Two flags carry the state between paints: a request under way, and a
 * failed one.
 */
#include "ClipPoster.h"

#include "Accessibility.h"
#include "RoundedBox.h"
#include "Views/Icons.h"
#include "Views/PosterCache.h"
#include "Views/Theme.h"

#include <QPainter>
#include <QtMath>

#include <utility>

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
    // The failure belonged to the old path; the new one starts out as a plain tile.
    m_unreadable = false;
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
    return PosterCache::covered(picture, frame);
}

QSize ClipPoster::sizeHint() const
{
    const QSizeF frame = frameSize();
    // Rounded up so the frame is not cut: 40 wide gives 71.1 high, so the widget is 72.
    return {qCeil(frame.width()), qCeil(frame.height())};
}

void ClipPoster::setOpacity(qreal opacity)
{
    if (qFuzzyCompare(opacity, m_opacity))
        return;
    m_opacity = opacity;
    update();
}

PosterCache::Framing ClipPoster::framing() const
{
    return framing(m_path, m_width, m_radius, this);
}

PosterCache::Framing ClipPoster::framing(const std::optional<QString> &path, qreal width, qreal cornerRadius,
                                         const QWidget *on)
{
    PosterCache::Framing framing;
    framing.path = path;
    framing.size = QSizeF(width, width * 16.0 / 9.0);
    framing.ratio = on->devicePixelRatioF();
    framing.radius = cornerRadius;
    framing.fill = PosterCache::Framing::Fill::Cover;
    framing.background = Palette::fillStrong.resolved(on);
    return framing;
}

void ClipPoster::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(m_opacity);
    // Framed once and kept: a row of posters is painted again whenever anything near it changes.
    const PosterCache::Framing wanted = framing();
    if (const std::optional<QImage> picture = PosterCache::framedInMemory(wanted)) {
        p.drawImage(QPointF(0, 0), *picture);
        return;
    }
    const bool hasPath = m_path && !m_path->isEmpty();
    // One request at a time: repaints while it runs ask for nothing, and a path set meanwhile is
    // requested at the paint after the answer.
    if (hasPath && !std::exchange(m_framing, true)) {
        PosterCache::frame(wanted, this, [this](bool framed) {
            m_framing = false;
            // An unreadable picture is tried again at the next paint, without asking for one itself.
            if (framed) {
                m_unreadable = false;
                update();
            } else if (!std::exchange(m_unreadable, true)) {
                // Only the first failure in a row repaints, to bring up the symbol. Repainting at
                // each one could ask again, fail again and never stop.
                update();
            }
        });
    }
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(QPointF(0, 0), frameSize());
    RoundedBox::paint(p, frame, m_radius, Palette::fillStrong.resolved(this));
    // At 40 wide the symbol is 16 square, centred in the frame.
    const qreal symbol = 0.4 * m_width;
    const QRectF box(frame.center() - QPointF(symbol / 2, symbol / 2), QSizeF(symbol, symbol));
    if (!hasPath || m_unreadable)
        Icons::paint(p, box, u"film", Palette::tertiary(this), QFont::Light);
}

} // namespace tavo
