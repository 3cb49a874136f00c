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
    m_clip = clip;
    refresh();
}

void ClipPicture::setClip(const Clip &clip)
{
    if (clip == m_clip)
        return;
    m_clip = clip;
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

void ClipPicture::refresh()
{
    const bool hasPoster = PosterCache::image(m_clip.posterPath).has_value();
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
    m_spinner->setVisible(placeholder && ClipTexts::placeholder(m_clip.status).symbol.isEmpty());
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
    const QSize spin = m_spinner->sizeHint();
    // The card's spinner sits over its text, 8 apart; the row's alone in the middle.
    const int textHeight = m_withText ? QFontMetrics(Font::meta()).height() + 8 : 0;
    m_spinner->move((width() - spin.width()) / 2, (height() - spin.height() - textHeight) / 2);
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
        if (const std::optional<QImage> poster = PosterCache::image(m_clip.posterPath)) {
            // Scaled to fill: the longer side overflows and the clip shape crops it.
            const QSizeF scaled =
                QSizeF(poster->size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
            const QRectF target(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2),
                                scaled);
            painter.drawImage(target, *poster);
            return;
        }
    }
    painter.fillRect(rect(), Palette::fillStrong.resolved(this));
    const ClipTexts::Placeholder shown = ClipTexts::placeholder(m_clip.status);
    const QColor secondary = Palette::secondary(this);
    const int textHeight = m_withText ? QFontMetrics(Font::meta()).height() + 8 : 0;
    if (!shown.symbol.isEmpty()) {
        const qreal side = m_withText ? 17 : 16;
        const QRectF symbol((width() - side) / 2, (height() - side - textHeight) / 2, side, side);
        Icons::paint(painter, symbol, shown.symbol, secondary);
    }
    if (m_withText) {
        const int iconHeight = shown.symbol.isEmpty() ? m_spinner->sizeHint().height() : 17;
        const int top = (height() - iconHeight - textHeight) / 2 + iconHeight + 8;
        painter.setPen(secondary);
        painter.setFont(Font::meta());
        painter.drawText(QRect(4, top, width() - 8, textHeight), Qt::AlignHCenter | Qt::AlignTop, shown.text);
    }
}

} // namespace tavo
