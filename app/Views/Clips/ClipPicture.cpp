/*
 * Chooses between a looping preview, a poster and a placeholder, and keeps its child widgets in
 * step with the choice. `refresh` stores the answer of `ClipTexts::picture` in `m_shown`, which
 * painting and the placeholder getters read. Preview and spinner are children that draw
 * themselves; poster, symbol and texts are painted here. `column` lays out the placeholder for
 * both `place` and `paintEvent`, so the spinner and the painted text line up. `paintEvent` also
 * asks for a poster not yet in memory.
 */
#include "ClipPicture.h"

#include "Views/Icons.h"
#include "Views/Players/LoopingPreview.h"
#include "Views/PosterCache.h"
#include "Views/Root/Spinner.h"
#include "Views/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace tavo {

ClipPicture::ClipPicture(const Clip &clip, bool withText, qreal radius, QWidget *parent)
    : QWidget(parent), m_withText(withText), m_radius(radius),
      m_spinner(new Spinner(withText ? 16 : 14, this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->setColor(std::nullopt);
    // Assigned directly because `setClip` returns early for a clip equal to the default one, which
    // would skip the first `refresh`.
    m_clip = clip;
    refresh();
}

void ClipPicture::setClip(const Clip &clip)
{
    if (clip == m_clip)
        return;
    m_clip = clip;
    // Lets the next paint ask again even when the new clip has the same poster path and size.
    m_posterAsked.clear();
    refresh();
}

void ClipPicture::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    refresh();
}

QString ClipPicture::placeholderText() const
{
    if (m_shown != ClipTexts::Picture::Placeholder || !m_withText)
        return {};
    return ClipTexts::placeholder(m_clip.status).text;
}

QString ClipPicture::placeholderDetail() const
{
    if (m_shown != ClipTexts::Picture::Placeholder || !m_withText)
        return {};
    return ClipTexts::renderFailure(m_clip);
}

namespace {

constexpr int kDetailLines = 4;

QFont detailFont()
{
    return Font::system(10);
}

} // namespace

// Sums the heights first, then places the parts downwards from the centred top. On a card 200 by
// 120 with a symbol, a text 15 high and no detail, the height is 17 + 8 + 15 = 40, so the icon
// starts at y = 40 and the text at 65.
ClipPicture::Column ClipPicture::column() const
{
    // Symbol (or spinner), 8 apart the text, 4 apart the reason of a failure in up to four lines; the
    // row's picture has the symbol alone.
    const bool symbol = !ClipTexts::placeholder(m_clip.status).symbol.isEmpty();
    const QSize icon = symbol ? QSize(m_withText ? 17 : 16, m_withText ? 17 : 16) : m_spinner->sizeHint();
    int height = icon.height();
    int textHeight = 0;
    int detailHeight = 0;
    // Leaves 8 on each side for the detail; the floor keeps a picture narrower than 16 from giving
    // a negative width.
    const int textWidth = std::max(0, width() - 16);
    if (m_withText) {
        textHeight = QFontMetrics(Font::meta()).height();
        height += 8 + textHeight;
        const QString detail = placeholderDetail();
        if (!detail.isEmpty()) {
            const QFontMetrics metrics(detailFont());
            // The tall rectangle lets the whole reason wrap before it is measured. At a line
            // spacing of 13, a reason 78 high is cut to 52.
            detailHeight = std::min(
                metrics
                    .boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap | Qt::AlignHCenter, detail)
                    .height(),
                metrics.lineSpacing() * kDetailLines);
            height += 4 + detailHeight;
        }
    }
    Column placed;
    int top = (this->height() - height) / 2;
    placed.icon = QRect((width() - icon.width()) / 2, top, icon.width(), icon.height());
    top += icon.height() + 8;
    placed.text = QRect(4, top, width() - 8, textHeight);
    top += textHeight + 4;
    placed.detail = QRect(8, top, textWidth, detailHeight);
    return placed;
}

void ClipPicture::refresh()
{
    const bool hasPoster = PosterCache::available(m_clip.posterPath);
    m_shown = ClipTexts::picture(m_clip, m_hovering, hasPoster);
    const QUrl file = m_clip.path ? QUrl::fromLocalFile(*m_clip.path) : QUrl();
    if (m_shown == ClipTexts::Picture::Preview) {
        // A preview keeps the file it was made with: a new render gets a new preview.
        if (m_preview && m_preview->url() != file)
            delete m_preview;
        if (!m_preview) {
            m_preview = new LoopingPreview(file, this);
            m_preview->setCornerRadius(m_radius);
            m_preview->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_preview->show();
        }
    } else if (m_preview) {
        delete m_preview; // the player goes with its view
    }
    const bool placeholder = m_shown == ClipTexts::Picture::Placeholder;
    // An empty symbol means the spinner takes its place; `column` and `paintEvent` test the same,
    // so the two never overlap.
    m_spinner->setVisible(placeholder && ClipTexts::placeholder(m_clip.status).symbol.isEmpty());
    // Comes after the preview is made, since a new one has no geometry of its own yet.
    place();
    update();
}

void ClipPicture::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void ClipPicture::place()
{
    if (m_preview)
        m_preview->setGeometry(rect());
    m_spinner->move(column().icon.topLeft());
}

void ClipPicture::paintEvent(QPaintEvent *)
{
    if (m_shown == ClipTexts::Picture::Preview)
        return; // the preview covers the whole picture
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.setClipPath(shape);
    if (m_shown == ClipTexts::Picture::Poster) {
        const QSize covering = PosterCache::pixels(this, size());
        if (const std::optional<QImage> poster = PosterCache::imageInMemory(m_clip.posterPath, covering)) {
            // Scaled to fill: the longer side overflows and the clip shape crops it.
            const QSizeF scaled =
                QSizeF(poster->size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
            // A 1080 by 1920 poster in a 90 by 120 tile scales to 90 by 160 and starts at y = -20,
            // losing 20 at the top and at the bottom.
            const QRectF target(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2),
                                scaled);
            painter.drawImage(target, *poster);
            return;
        }
        // Reading and scaling a poster takes milliseconds, and a page shows dozens at once: they are read
        // off the GUI thread, the tile plain meanwhile. One that cannot be read is not asked for again until
        // the clip changes.
        const QString wanted = *m_clip.posterPath + QLatin1Char('\n') + QString::number(covering.width()) +
                               QLatin1Char('x') + QString::number(covering.height());
        // Several paints can come before the image is in; the key stops each from starting another
        // load, while a new size still asks anew.
        if (m_posterAsked != wanted) {
            m_posterAsked = wanted;
            PosterCache::load(m_clip.posterPath, covering, this, [this] { update(); });
        }
        painter.fillRect(rect(), Palette::fillStrong.resolved(this));
        return;
    }
    painter.fillRect(rect(), Palette::fillStrong.resolved(this));
    const ClipTexts::Placeholder shown = ClipTexts::placeholder(m_clip.status);
    const QColor secondary = Palette::secondary(this);
    const Column placed = column();
    if (!shown.symbol.isEmpty())
        Icons::paint(painter, QRectF(placed.icon), shown.symbol, secondary);
    if (m_withText) {
        painter.setPen(secondary);
        painter.setFont(Font::meta());
        painter.drawText(placed.text, Qt::AlignHCenter | Qt::AlignTop, shown.text);
        const QString detail = placeholderDetail();
        if (!detail.isEmpty()) {
            // Clipped to its lines; a longer reason loses its end.
            painter.setFont(detailFont());
            painter.save();
            // Intersecting keeps the rounded outline set above in force; replacing the clip would
            // drop it.
            painter.setClipRect(placed.detail, Qt::IntersectClip);
            painter.drawText(placed.detail, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, detail);
            painter.restore();
        }
    }
}

} // namespace tavo
