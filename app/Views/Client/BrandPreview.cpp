/*
 * Draws a live mock-up of a vertical 9:16 clip from a brand kit, an optional still and the store's
 * clips and caption styles. The Stage paints the backdrop, headline and older captions, a
 * CaptionStyleSample child shows a built style above it, and the Overlay puts the logo and frame
 * edge on top. A new brand kit, width or clock, a store signal or a show event leads to refresh(),
 * which reads the logo, picks the caption, aims the step timer and repaints, in that order.
 * Positions are given on a 1080 by 1920 canvas and scaled by width / 1080. The layout rules are
 * pure functions, so they can be worked out without a widget.
 */
#include "BrandPreview.h"

#include "AppModel.h"
#include "BrandLogo.h"
#include "CaptionStyleSample.h"
#include "Colors.h"
#include "Net/RemotePicture.h"
#include "Views/Icons.h"

#include <QDateTime>
#include <QGraphicsBlurEffect>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tavo {

namespace {

constexpr qint64 kReferenceDateMs = 978307200000; // 1 January 2001, in milliseconds since the Unix epoch
// Shared by lookIndex() and msToNextStep(): the timer only wakes when the look changes if both
// divide time by the same step.
constexpr qint64 kStepMs = 1600;
// Stage clips to this radius and Overlay draws its hairline with it, so the two curves have to
// stay equal.
constexpr qreal kCornerRadius = 20;

const QString kPreviewHeadline = QStringLiteral("He turned down $300K");

const QStringList &sampleWords()
{
    static const QStringList words{QStringLiteral("that's"), QStringLiteral("when"), QStringLiteral("it"),
                                   QStringLiteral("clicked")};
    return words;
}

void paintScene(QPainter &p, const QRectF &rect)
{
    QLinearGradient scene(rect.topLeft(), rect.bottomLeft());
    scene.setColorAt(0, QColor(58, 66, 84));
    scene.setColorAt(1, QColor(23, 26, 33));
    p.fillRect(rect, scene);
}

// The still filling `frame` (aspect kept, overflow cropped), or the placeholder figure on the scene.
void paintPicture(QPainter &p, const QRectF &frame, const QImage &image, bool fit)
{
    // The save and restore pair keeps the clip set here from cutting off whatever the caller
    // paints next.
    p.save();
    p.setClipRect(frame, Qt::IntersectClip);
    if (!image.isNull()) {
        QSizeF size = image.size();
        // Expanding scales by the larger of the two ratios. A 1200 by 900 still in a 480 by 270
        // frame scales by 0.4 to 480 by 360, and centring it crops 45 pixels at the top and at the
        // bottom.
        size.scale(frame.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2,
                           size.width(), size.height()),
                    image);
    } else {
        paintScene(p, frame);
        // The fit layout shows the picture in a low band, so its figure is small and centred; the
        // filled frame takes a larger one, set 30 pixels below the centre.
        const qreal side = fit ? 54 : 150;
        const QPointF centre = frame.center() + QPointF(0, fit ? 0 : 30);
        Icons::paint(p, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side),
                     QStringLiteral("person.fill"), QColor::fromRgbF(1, 1, 1, 0.22));
    }
    p.restore();
}

// A Gaussian-like blur whose edges fade out, then every channel lowered by 0.12 of its range.
QImage blurredDarker(const QImage &source, qreal radius)
{
    // The blur is a graphics effect, which needs a scene item to act on, so the image goes through
    // a throwaway scene. The scene owns the item and the item owns the effect, so all of them go
    // when this function returns.
    QGraphicsScene scene;
    auto *item = new QGraphicsPixmapItem(QPixmap::fromImage(source));
    auto *blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(radius);
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    scene.addItem(item);
    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the loop below edits the pixels through
        // scanLine(). Equal source and target rectangles keep the render at one to one.
        QPainter p(&out);
        scene.render(&p, QRectF(QPointF(0, 0), source.size()), QRectF(QPointF(0, 0), source.size()));
    }
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            const int a = qAlpha(c);
            // The drop scales with alpha because premultiplied channels do: alpha 255 gives 31 and
            // alpha 128 gives 16. A flat 31 would darken the faded edges too much. Channels stop
            // at 0 rather than wrapping round.
            const int drop = (31 * a + 127) / 255; // 0.12 of 255, in premultiplied form
            line[x] = qRgba(std::max(0, qRed(c) - drop), std::max(0, qGreen(c) - drop),
                            std::max(0, qBlue(c) - drop), a);
        }
    }
    return out;
}

QFont lookFont(const QString &family, qreal pixelSize)
{
    QFont font(family);
    // Rounds to whole pixels and never goes below 1, since QFont does not accept a pixel size of
    // zero or less.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setBold(true);
    return font;
}

} // namespace

// ---------------------------------------------------------------- pure parts

QList<BrandPreview::Look> BrandPreview::cycle(const QList<Clip> &clips, const QList<CaptionStyleInfo> &styles)
{
    // Sorts a copy, newest first, so the cap of four keeps the looks used most recently. The sort
    // is stable, so clips with equal times keep the order they came in.
    QList<Clip> newest = clips;
    std::stable_sort(newest.begin(), newest.end(),
                     [](const Clip &a, const Clip &b) { return a.createdAt > b.createdAt; });
    QList<Look> looks;
    for (const Clip &clip : newest) {
        // The clip's own caption style is the starting point; caption overrides, where present,
        // can replace it and are the only source of a lit colour.
        std::optional<QString> key = clip.captionStyle;
        std::optional<QString> lit;
        if (clip.overrides && clip.overrides->captions) {
            const ClipCaptions &own = *clip.overrides->captions;
            // Order of preference: the style the override extends, then the style it names, then
            // the clip's own. An override that changes only the lit colour therefore still finds
            // its style.
            key = own.extends ? own.extends : own.styleId ? own.styleId : clip.captionStyle;
            lit = own.lit;
        }
        if (!key || key->isEmpty())
            continue;
        // A clip whose style is not in the list is passed over and does not use up one of the four
        // places.
        const auto style = std::find_if(styles.cbegin(), styles.cend(),
                                        [&](const CaptionStyleInfo &s) { return s.id == *key; });
        if (style == styles.cend())
            continue;
        // One look per style and lit, compared as a pair: "x" lit "#FF0000" is not "x#FF0000" unlit.
        const Look look{*style, lit};
        const bool seen = std::any_of(looks.cbegin(), looks.cend(), [&](const Look &l) {
            // An absent lit colour and an empty one count as the same look here.
            return l.style.id == look.style.id && l.lit.value_or(QString()) == look.lit.value_or(QString());
        });
        if (!seen)
            looks << look;
        if (looks.size() == 4)
            break;
    }
    // With no usable clip, the first four known styles stand in. The result is empty only when
    // there are no styles at all, which refreshCaption() checks before it indexes the list.
    if (looks.isEmpty()) {
        for (const CaptionStyleInfo &style : styles.mid(0, 4))
            looks << Look{style, std::nullopt};
    }
    return looks;
}

qsizetype BrandPreview::lookIndex(qint64 msSinceEpoch, qsizetype count)
{
    // Returns 0 for an empty list to avoid a remainder by zero; 0 is not a valid index there, so
    // callers must check for emptiness themselves.
    if (count <= 0)
        return 0;
    const qint64 since = msSinceEpoch - kReferenceDateMs;
    // Floored, so times before 2001 step the same way.
    const qint64 step = since >= 0 ? since / kStepMs : -((-since + kStepMs - 1) / kStepMs);
    const qint64 index = step % count;
    return index < 0 ? index + count : index;
}

qint64 BrandPreview::msToNextStep(qint64 msSinceEpoch)
{
    // The result runs from 1 to 1600 and is never 0: exactly on a boundary it is a full step, so
    // the timer cannot spin. 400 ms into a step gives 1200.
    qint64 into = (msSinceEpoch - kReferenceDateMs) % kStepMs;
    if (into < 0)
        into += kStepMs;
    return kStepMs - into;
}

QPointF BrandPreview::headlineCentre(const BrandKit &brand, qreal width)
{
    const qreal k = width / 1080;
    // In the fit layout the 16:9 band starts about 656 units down, so 560 puts the headline just
    // above it. At a width of 270 the scale is 0.25 and the centre lies at 140.
    return {width / 2, k * (brand.layout == u"fit" ? 560 : 215)};
}

qreal BrandPreview::olderCaptionY(const BrandKit &brand)
{
    // The bottom position wins over the layout. Otherwise fit uses 1374, below the picture band
    // that ends near 1264. The value is in canvas units, and callers scale it.
    if (brand.captions.position == u"bottom")
        return 1480;
    return brand.layout == u"fit" ? 1374 : 1210;
}

QRectF BrandPreview::logoFrame(const LogoOptions &logo, const QSize &imageSize, qreal width)
{
    // Example: width 270, scale 0.2 and a 200 by 100 logo give 54 by 27. In the top right corner
    // the side margin is 13.5 and the top margin 37.5, so the frame starts at (202.5, 37.5).
    const qreal k = width / 1080;
    const qreal lw = logo.scale * width;
    // The height follows the image's own proportions; the lower bound of 1 avoids dividing by zero
    // for an image without width.
    const qreal lh = lw * imageSize.height() / std::max<qreal>(imageSize.width(), 1);
    // Only "left" at the end and "top" at the start are tested, so any other identifier lands on
    // the right or at the bottom.
    const bool left = logo.position.endsWith(QLatin1String("left"));
    const bool top = logo.position.startsWith(QLatin1String("top"));
    const qreal cx = left ? k * 54 + lw / 2 : width - k * 54 - lw / 2;
    const qreal cy = top ? k * 150 + lh / 2 : width * 16 / 9 - k * 340 - lh / 2;
    return {cx - lw / 2, cy - lh / 2, lw, lh};
}

BrandPreview::OlderLook BrandPreview::olderLook(const QString &style, bool upper)
{
    OlderLook look;
    if (style == u"word_level") {
        look.words = {QStringLiteral("that's"), QStringLiteral("when"), QStringLiteral("it")};
        look.highlighted = 1;
    } else {
        look.words = {QStringLiteral("and"), QStringLiteral("that's"), QStringLiteral("when"),
                      QStringLiteral("it"), QStringLiteral("clicked")};
        // An index into words, where -1 matches no word. Both word lists put the highlight on
        // "when", at index 1 in the short one and 2 in the long one.
        look.highlighted = style == u"plain" ? -1 : 2;
    }
    if (upper) {
        for (QString &word : look.words)
            word = word.toUpper();
    }
    look.boxed = style == u"boxed";
    return look;
}

// ---------------------------------------------------------------- layers

// The picture, the headline and an older look's caption, clipped to the rounded frame.
class BrandPreview::Stage : public QWidget {
public:
    Stage(BrandPreview *owner, QWidget *parent) : QWidget(parent), m_owner(owner) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
        p.setClipPath(clip);
        // The backdrop is built on demand here, at the stage's current size, and comes from a
        // cache on later paints, so fade frames do not repeat the blur.
        p.drawImage(QPointF(0, 0), m_owner->backdrop(size()));
        const BrandKit &brand = m_owner->m_brand;
        if (brand.hook.enabled)
            paintHeadline(p, brand);
        if (m_owner->m_caption == Caption::older) {
            // Cross-fade between two older looks: at a blend of 0.25 the previous one is painted
            // at 0.75 and the new one at 0.25. A null m_olderFrom means there is nothing to fade
            // from.
            if (m_owner->m_olderBlend < 1 && !m_owner->m_olderFrom.isNull()) {
                p.setOpacity(1 - m_owner->m_olderBlend);
                paintOlder(p, brand, m_owner->m_olderFrom);
            }
            p.setOpacity(m_owner->m_olderBlend);
            paintOlder(p, brand, m_owner->m_olderStyle);
            p.setOpacity(1);
        }
    }

private:
    void paintHeadline(QPainter &p, const BrandKit &brand)
    {
        const qreal width = m_owner->m_width;
        const qreal k = width / 1080;
        const QColor hl = ASSColor::color(brand.captions.highlightColor);
        const QFont font = lookFont(brand.captions.fontName, k * 60);
        const QFontMetricsF metrics(font);
        const QSizeF text(metrics.horizontalAdvance(kPreviewHeadline), metrics.height());
        // The coloured box grows from the measured text, with padding of 16 units at each side and
        // 8 above and below, so it follows the font.
        const QSizeF box(text.width() + 2 * k * 16, text.height() + 2 * k * 8);
        const QPointF centre = headlineCentre(brand, width);
        const QRectF frame(centre.x() - box.width() / 2, centre.y() - box.height() / 2, box.width(),
                           box.height());
        p.fillRect(frame, hl);
        p.setFont(font);
        // The text turns dark on a light highlight colour, so the headline stays readable whatever
        // colour the brand picks.
        p.setPen(isLight(hl) ? QColor(21, 23, 28) : Qt::white);
        p.drawText(frame, Qt::AlignCenter, kPreviewHeadline);
    }

    void paintOlder(QPainter &p, const BrandKit &brand, const QString &style)
    {
        const qreal width = m_owner->m_width;
        const qreal k = width / 1080;
        const OlderLook look = olderLook(style, brand.captions.uppercase.value_or(true));
        const QColor hl = ASSColor::color(brand.captions.highlightColor);
        const qreal full = k * brand.captions.fontSize * (look.boxed ? 0.82 : 1);
        const QString line = look.words.join(u' ');
        // Leaves 12 pixels at each side of the frame; the boxed look gives up 12 more for the 6
        // pixels its box adds at either end.
        const qreal room = width - 24 - (look.boxed ? 12 : 0);
        // One line: shrink to fit, down to half the size.
        qreal size = std::max<qreal>(full, 1);
        const qreal measured = QFontMetricsF(lookFont(brand.captions.fontName, size)).horizontalAdvance(line);
        if (measured > room && measured > 0)
            size = std::max(size * room / measured, size / 2);
        const QFont font = lookFont(brand.captions.fontName, size);
        const QFontMetricsF metrics(font);
        const qreal lineWidth = std::min(metrics.horizontalAdvance(line), room);
        const QPointF centre(width / 2, k * olderCaptionY(brand));
        QRectF textRect(centre.x() - lineWidth / 2, centre.y() - metrics.height() / 2, lineWidth,
                        metrics.height());
        if (look.boxed) {
            const QRectF box = textRect.adjusted(-6, -3, 6, 3);
            QPainterPath path;
            path.addRoundedRect(box, 3, 3);
            p.fillPath(path, QColor::fromRgbF(0, 0, 0, 0.75));
        }
        p.save();
        p.setClipRect(textRect.adjusted(-2, -2, 2, 2), Qt::IntersectClip);
        qreal x = textRect.left();
        const qreal baseline = textRect.top() + metrics.ascent();
        for (int i = 0; i < look.words.size(); ++i) {
            // The space belongs to the following word, so the summed advances place the words as
            // they stand in the joined line that was measured.
            const QString word = (i > 0 ? QStringLiteral(" ") : QString()) + look.words.at(i);
            QPainterPath glyphs;
            // Words are drawn as paths because they need an outline. Shadow, rim and fill go down
            // in that order, so the strokes do not cover the letter's face.
            glyphs.addText(QPointF(x, baseline), font, word);
            if (!look.boxed) {
                // A thin dark rim and a soft shadow below it, so the words read on any picture.
                p.strokePath(glyphs.translated(0, 1), QPen(QColor::fromRgbF(0, 0, 0, 0.8), 3));
                p.strokePath(glyphs, QPen(Qt::black, 1.2));
            }
            p.fillPath(glyphs, i == look.highlighted ? hl : QColor(Qt::white));
            x += metrics.horizontalAdvance(word);
        }
        p.restore();
    }

    BrandPreview *m_owner;
};

// The logo in its corner and the hairline round the frame, over every other layer.
class BrandPreview::Overlay : public QWidget {
public:
    Overlay(BrandPreview *owner, QWidget *parent) : QWidget(parent), m_owner(owner)
    {
        // The overlay covers the whole stage and would otherwise take the mouse events meant for
        // the widgets below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
        if (const std::optional<QRectF> frame = m_owner->logoRect()) {
            p.save();
            // The rounded clip and the opacity apply to the logo alone; restore() drops both
            // before the hairline is drawn at full strength.
            p.setClipPath(clip);
            p.setOpacity(std::clamp(m_owner->m_brand.logo.opacity, 0.0, 1.0));
            p.drawImage(*frame, m_owner->m_logo);
            p.restore();
        }
        QColor edge = palette().color(QPalette::WindowText);
        edge.setAlphaF(0.1);
        p.setPen(QPen(edge, 1));
        // Half a pixel inwards centres the one-pixel pen on the outermost pixels, so none of the
        // line falls outside the widget; the radius shrinks to match.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5,
                          kCornerRadius - 0.5);
    }

private:
    BrandPreview *m_owner;
};

// ---------------------------------------------------------------- the preview

BrandPreview::BrandPreview(AppModel &store, qreal width, QWidget *parent)
    : QWidget(parent), m_store(store), m_width(width),
      m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    setAccessibleName(QStringLiteral("Preview of the clip layout"));
    auto *layout = new QVBoxLayout(this);
    // Room for the shadow under the frame.
    layout->setContentsMargins(22, 12, 22, 32);
    m_stage = new Stage(this, this);
    m_stage->setFixedSize(QSizeF(width, width * 16 / 9).toSize());
    auto *shadow = new QGraphicsDropShadowEffect(m_stage);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.18));
    shadow->setBlurRadius(44);
    shadow->setOffset(0, 10);
    m_stage->setGraphicsEffect(shadow);
    layout->addWidget(m_stage, 0, Qt::AlignCenter);

    // The sample and the overlay are children of the stage, so their coordinates are the frame's
    // own and they are painted over what the stage paints.
    m_sample = new CaptionStyleSample(CaptionStyleInfo{}, QColor(), std::nullopt, width - 24, sampleWords(),
                                      m_stage);
    m_sample->hide();
    m_overlay = new Overlay(this, m_stage);
    m_overlay->setGeometry(m_stage->rect());
    m_overlay->raise();

    m_picture = new RemotePicture(this);
    connect(m_picture, &RemotePicture::finished, m_stage, qOverload<>(&QWidget::update));

    m_olderFade = new QVariantAnimation(this);
    m_olderFade->setDuration(350);
    m_olderFade->setEasingCurve(QEasingCurve::OutCubic);
    m_olderFade->setStartValue(0.0);
    m_olderFade->setEndValue(1.0);
    connect(m_olderFade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_olderBlend = value.toReal();
        m_stage->update();
    });

    // Single shot, since aimStep() measures the wait afresh each time and delays do not add up. A
    // timeout that comes slightly early finds the same look and is aimed again at the remaining
    // milliseconds.
    m_step.setSingleShot(true);
    connect(&m_step, &QTimer::timeout, this, [this] {
        refreshCaption();
        aimStep();
    });

    connect(&m_store, &AppModel::captionStylesChanged, this, &BrandPreview::refresh);
    connect(&m_store, &AppModel::allClipsChanged, this, &BrandPreview::refresh);
    connect(&m_store, &AppModel::allVideosChanged, this, &BrandPreview::refresh);
    connect(&m_store, &AppModel::workspacesChanged, this, &BrandPreview::refresh);
    connect(&m_store, &AppModel::workspaceIdChanged, this, &BrandPreview::refresh);
    refresh();
}

BrandPreview::~BrandPreview() = default;

QSize BrandPreview::sizeHint() const
{
    return QSizeF(m_width + 44, m_width * 16 / 9 + 44).toSize();
}

void BrandPreview::setPreviewWidth(qreal width)
{
    if (qFuzzyCompare(width, m_width))
        return;
    m_width = width;
    // Stage, overlay and sample have fixed sizes that no layout adjusts, so each is resized by
    // hand. The refresh() at the end then moves the caption to its new centre.
    m_stage->setFixedSize(QSizeF(width, width * 16 / 9).toSize());
    m_overlay->setGeometry(m_stage->rect());
    m_sample->setFrameWidth(width - 24);
    updateGeometry();
    refresh();
}

void BrandPreview::setBrand(const BrandKit &brand)
{
    m_brand = brand;
    refresh();
}

void BrandPreview::setFrame(const std::optional<QUrl> &frame)
{
    if (frame == m_frame)
        return;
    m_frame = frame;
    m_picture->load(frame);
    m_stage->update();
}

void BrandPreview::setClock(Clock clock)
{
    m_clock = std::move(clock);
    refresh();
}

bool BrandPreview::showsStill() const
{
    // Asks for an address as well as an image, so a picture still held from an earlier address
    // does not count once the frame is cleared.
    return m_frame && !m_picture->image().isNull();
}

std::optional<QRectF> BrandPreview::logoRect() const
{
    if (m_logo.isNull())
        return std::nullopt;
    return logoFrame(m_brand.logo, m_logo.size(), m_width);
}

std::optional<QPointF> BrandPreview::captionCentre() const
{
    const qreal k = m_width / 1080;
    switch (m_caption) {
    case Caption::none:
        return std::nullopt;
    case Caption::built:
        return QPointF(m_width / 2, k * m_shown->style.y);
    case Caption::older:
        return QPointF(m_width / 2, k * olderCaptionY(m_brand));
    }
    return std::nullopt;
}

void BrandPreview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // While hidden the timer is stopped, so the look may be out of date; refreshing here catches
    // up with the clock and starts the stepping again.
    refresh();
}

void BrandPreview::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_step.stop();
}

void BrandPreview::readLogo()
{
    m_logo = BrandLogo::image(m_brand.logo.path);
}

void BrandPreview::refresh()
{
    readLogo();
    // The caption comes before the timer because aimStep() reads the m_caption chosen here.
    refreshCaption();
    aimStep();
    m_stage->update();
    m_overlay->update();
}

void BrandPreview::refreshCaption()
{
    const CaptionOptions &captions = m_brand.captions;
    const QColor hl = ASSColor::color(captions.highlightColor);
    std::optional<Look> built;
    switch (captions.look()) {
    case CaptionOptions::Look::None:
        break;
    case CaptionOptions::Look::PerClip: {
        const QList<Look> looks = cycle(m_store.clips(), m_store.captionStyles());
        // The look depends on the clock alone and no position is stored, so a refresh in the
        // middle of a step keeps the same look on screen.
        if (!looks.isEmpty())
            built = looks.at(lookIndex(m_clock(), looks.size()));
        break;
    }
    case CaptionOptions::Look::Pinned:
        if (const std::optional<CaptionStyleInfo> style = m_store.captionStyle(captions.styleId))
            built = Look{*style, std::nullopt};
        break;
    case CaptionOptions::Look::Older:
        break;
    }

    // Disabled captions show nothing. With captions on, a per-clip kit without any looks, or a
    // pinned style the store does not return, falls back to the older look.
    const Caption caption = !captions.enabled ? Caption::none : built ? Caption::built : Caption::older;
    // Both members have to be set before the sample is placed, because captionCentre() reads them.
    m_caption = caption;
    m_shown = built;
    if (built) {
        m_sample->setStyle(built->style, hl, built->lit);
        m_sample->adjustSize();
        const QSize size = m_sample->sizeHint();
        const QPointF centre = *captionCentre();
        m_sample->setGeometry(QRectF(centre.x() - size.width() / 2.0, centre.y() - size.height() / 2.0,
                                     size.width(), size.height())
                                  .toRect());
        m_sample->show();
        // Keeps the logo and the hairline above the sample.
        m_overlay->raise();
    } else {
        m_sample->hide();
    }
    // Runs only when the older style really changes, so other refreshes do not restart the fade.
    // m_olderStyle keeps its value while a built look is shown.
    if (caption == Caption::older && captions.style != m_olderStyle) {
        // The older looks change with a short eased fade from one to the next.
        m_olderFrom = m_olderStyle;
        m_olderStyle = captions.style;
        if (!m_olderFrom.isNull() && isVisible()) {
            // Set to 0 before the animation starts, so no paint in between shows the new style at
            // full strength. Without a previous style, or while hidden, the new one appears at
            // once.
            m_olderBlend = 0;
            m_olderFade->stop();
            m_olderFade->start();
        } else {
            m_olderBlend = 1;
        }
    }
    m_stage->update();
}

void BrandPreview::aimStep()
{
    // Only while shown and stepping through looks: aimed at the next 1.6-second boundary of the clock.
    const bool stepping = isVisible() && m_brand.captions.look() == CaptionOptions::Look::PerClip &&
                          m_caption == Caption::built;
    if (!stepping) {
        m_step.stop();
        return;
    }
    m_step.start(int(msToNextStep(m_clock())));
}

QImage BrandPreview::backdrop(const QSize &size)
{
    const QImage &still = m_picture->image();
    // The cache key identifies the still's pixels, and 0 stands for the placeholder. With the size
    // and the layout it forms the key of the cached backdrop; anything new that affects the
    // drawing has to join that test.
    const qint64 picture = m_frame && !still.isNull() ? still.cacheKey() : 0;
    const bool fit = m_brand.layout == u"fit";
    if (picture == m_backdropPicture && size == m_backdropSize && fit == m_backdropFit &&
        !m_backdrop.isNull())
        return m_backdrop;
    const QImage shown = picture ? still : QImage();
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const qreal w = size.width();
        const qreal h = size.height();
        // The scene goes down first because the blurred fill fades out at its edges, and this
        // gradient shows through at the top and bottom.
        paintScene(p, QRectF(0, 0, w, h));
        if (fit) {
            // The whole 16:9 picture across the middle, on a blurred, darker fill of itself.
            const QSize wide(int(std::ceil(w * 3.2)), size.height());
            QImage fill(wide, QImage::Format_ARGB32_Premultiplied);
            fill.fill(Qt::transparent);
            {
                QPainter q(&fill);
                q.setRenderHint(QPainter::SmoothPixmapTransform);
                paintPicture(q, QRectF(QPointF(0, 0), QSizeF(wide)), shown, true);
            }
            p.drawImage(QPointF((w - wide.width()) / 2, 0), blurredDarker(fill, 28));
            const qreal band = w * 9 / 16;
            paintPicture(p, QRectF(0, (h - band) / 2, w, band), shown, true);
        } else {
            // The middle of the 16:9 picture filling the vertical frame.
            const qreal wide = h * 16 / 9;
            paintPicture(p, QRectF((w - wide) / 2, 0, wide, h), shown, false);
        }
    }
    m_backdrop = out;
    m_backdropPicture = picture;
    m_backdropSize = size;
    m_backdropFit = fit;
    return m_backdrop;
}

} // namespace tavo
