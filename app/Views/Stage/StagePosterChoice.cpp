/*
 * Draws a selectable poster card: a picture supplied by a preview callback, with a name and an
 * optional reason below it. The setters store the new state, refresh the labels where needed and
 * ask for a repaint. Painting then runs from paintEvent through poster, which has paintPoster call
 * the preview inside a rounded clip, greys and fades the result for an unavailable choice, and
 * adds the border last.
 */
#include "StagePosterChoice.h"

#include "StageStyle.h"
#include "Views/Kit/Accessibility.h"
#include "Views/Kit/FocusRing.h"
#include "Views/Kit/ThemedLabel.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QVBoxLayout>

namespace tavo {

namespace {

constexpr qreal kChoiceRadius = 10;
constexpr int kChoiceWidth = 78;

// Saturation 0: each pixel's luminance, alpha kept.
void greyOut(QImage &image)
{
    // Lines are read as QRgb, so the image must have 32-bit pixels. The grey is a weighted sum:
    // opaque pure red (255, 0, 0) becomes 87.
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            const int grey = qGray(c);
            line[x] = qRgba(grey, grey, grey, qAlpha(c)); // premultiplied: grey ≤ alpha holds still
        }
    }
}

} // namespace

// Being off is tested first, so an unavailable choice gets the stop colour only while it is the
// selected one.
QColor StagePosterChoice::border(bool available, bool on, const QWidget *context)
{
    if (!on)
        return StageStyle::hairline.resolved(context);
    if (!available)
        return Palette::withOpacity(Palette::stop.resolved(context), 0.7);
    return Palette::mark.resolved(context);
}

void StagePosterChoice::paintFrame(QPainter &p, const QRectF &box, const std::optional<QImage> &image)
{
    if (!image || image->isNull()) {
        p.fillRect(box, Palette::strip.resolved(false));
        return;
    }
    // Fills the box and cuts the overflow evenly: a 160×90 image in a 90×160 box grows to about
    // 284×160 and loses about 97 on each side.
    const QSizeF size = QSizeF(image->size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                        size.width(), size.height());
    p.save();
    // Intersecting keeps a clip already on the painter, such as the rounded one from paintPoster.
    p.setClipRect(box, Qt::IntersectClip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, *image);
    p.restore();
}

StagePosterChoice::StagePosterChoice(const Choice &choice, bool on, Preview preview, QWidget *parent)
    : QAbstractButton(parent), m_choice(choice), m_on(on), m_preview(std::move(preview))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // It rings the poster alone, not the poster with its caption.
    FocusRing::leaveOut(this);
    setFixedWidth(kChoiceWidth);
    auto *layout = new QVBoxLayout(this);
    // The top margin reserves the poster's area, which is painted rather than laid out, plus a gap
    // of 8 above the name.
    layout->setContentsMargins(0, int(kPoster.height()) + 8, 0, 0);
    layout->setSpacing(8);
    m_name = new ThemedLabel(QString(), Font::system(12), StageStyle::quiet, this);
    m_name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Lets clicks on the label reach the button beneath.
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_reason = new ThemedLabel(QString(), Font::system(11), StageStyle::faint, this);
    m_reason->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_reason->setWordWrap(true);
    m_reason->setFixedWidth(76);
    m_reason->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_name, 0, Qt::AlignHCenter);
    layout->addWidget(m_reason, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // An unavailable card is not disabled: it still takes the click but emits nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_choice.available)
            Q_EMIT chosen();
    });
    refreshTexts();
}

void StagePosterChoice::setChoice(const Choice &choice)
{
    if (choice == m_choice)
        return;
    m_choice = choice;
    refreshTexts();
    update();
}

void StagePosterChoice::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    refreshTexts();
    update();
}

// Repaints on every call, as previews are not compared.
void StagePosterChoice::setPreview(Preview preview)
{
    m_preview = std::move(preview);
    update();
}

void StagePosterChoice::refreshTexts()
{
    auto *name = static_cast<ThemedLabel *>(m_name);
    name->setText(m_choice.name);
    name->setFont(Font::system(12, m_on ? QFont::DemiBold : QFont::Normal));
    // Unavailable outranks selected here, while the weight above follows the selection alone.
    name->setForeground(!m_choice.available ? StageStyle::faint
                        : m_on              ? StageStyle::text
                                            : StageStyle::quiet);
    m_reason->setText(m_choice.reason.value_or(QString()));
    m_reason->setVisible(m_choice.reason.has_value());
    // Tooltips read markup: the engine's words are shown as they are.
    const QString tip = m_choice.reason.value_or(m_choice.detail);
    setToolTip(Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal));
    setAccessibleName(m_choice.name);
    setAccessibleDescription(tip);
    Accessibility::setSelected(this, m_on);
    // Showing or hiding the reason changes the height the card needs.
    updateGeometry();
}

// The preview draws in coordinates starting at 0, 0, wherever the box lies. Without a preview the
// area stays as it was.
void StagePosterChoice::paintPoster(QPainter &p, const QRectF &box) const
{
    QPainterPath shape;
    shape.addRoundedRect(box, kChoiceRadius, kChoiceRadius);
    if (m_preview) {
        p.save();
        p.setClipPath(shape, Qt::IntersectClip);
        p.translate(box.topLeft());
        m_preview(p, QRectF(QPointF(0, 0), box.size()), this);
        p.restore();
    }
}

QImage StagePosterChoice::poster(qreal devicePixelRatio) const
{
    // The image is sized in device pixels but drawn in points: at a ratio of 1.5, 80 points cover
    // 120 pixels.
    const QSize pixels = (kPoster * devicePixelRatio).toSize();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    {
        // The inner scope ends this painter before greyOut changes the pixels directly.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        paintPoster(p, QRectF(QPointF(0, 0), kPoster));
    }
    if (!m_choice.available)
        greyOut(image);
    QImage framed(pixels, QImage::Format_ARGB32_Premultiplied);
    framed.setDevicePixelRatio(devicePixelRatio);
    framed.fill(Qt::transparent);
    QPainter p(&framed);
    p.setRenderHint(QPainter::Antialiasing);
    // Fading the finished picture as one image keeps overlapping parts from showing through each
    // other. Opacity returns to 1 afterwards so that the border is not faded.
    p.setOpacity(m_choice.available ? 1.0 : 0.35);
    p.drawImage(QPointF(0, 0), image);
    p.setOpacity(1);
    // A selected card has a width of 2, so dashes of 1.5 pen widths, an inset of 1 and a corner
    // radius of 9; otherwise the width is 1, with dashes of 3, an inset of 0.5 and a radius of
    // 9.5. Insetting by half the pen keeps the whole stroke inside the image.
    const qreal width = m_on ? 2 : 1;
    QPen pen(border(m_choice.available, m_on, this), width);
    if (!m_choice.available) {
        // 3 points drawn, 3 left out: the pattern is given in pen widths.
        pen.setDashPattern({3 / width, 3 / width});
    }
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const qreal inset = width / 2;
    p.drawRoundedRect(QRectF(QPointF(0, 0), kPoster).adjusted(inset, inset, -inset, -inset),
                      kChoiceRadius - inset, kChoiceRadius - inset);
    return framed;
}

void StagePosterChoice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Centred across the card and flush with its top, matching the space the layout's margin
    // leaves free.
    const qreal x = (width() - kPoster.width()) / 2;
    p.drawImage(QPointF(x, 0), poster(devicePixelRatioF()));
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        // The ring's line runs 1 point outside the poster at the sides but 1 point inside it at
        // top and bottom, since the poster touches the widget's top edge and anything above would
        // be cut off.
        p.drawRoundedRect(QRectF(x - 2, -0, kPoster.width() + 4, kPoster.height()).adjusted(1, 1, -1, -1),
                          kChoiceRadius + 1, kChoiceRadius + 1);
    }
}

} // namespace tavo
