/*
 * Builds the row of format cards and draws the miniature on each. The cards are created once; each
 * refresh then hands them the current choices by position, marks the one in the unsaved edit and
 * replaces the previews only when the poster path has changed. A preview is a closure that owns
 * its poster and paints whenever its card asks. A click goes the other way, through the draft
 * binding, and the mark follows when the binding reports the change.
 */
#include "StageFormatCards.h"

#include "StageDraftBinding.h"
#include "Store/AppModel.h"
#include "Views/Icons.h"
#include "Views/PosterCache.h"

#include <QCache>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace tavo {

namespace {

using Frame = std::optional<QImage>;

// The frame clipped to a rounded rectangle (radius 0: its plain rectangle).
void frameIn(QPainter &p, const QRectF &box, const Frame &poster, qreal radius = 0)
{
    // Saving and restoring confines the clip to this frame. The clip is intersected, so one
    // already set by the caller still holds.
    p.save();
    if (radius > 0) {
        QPainterPath shape;
        shape.addRoundedRect(box, radius, radius);
        p.setClipPath(shape, Qt::IntersectClip);
    }
    StagePosterChoice::paintFrame(p, box, poster);
    p.restore();
}

// Darkens by a quarter of full brightness, as a brightness adjustment does: each channel less 0.25.
void darken(QImage &image)
{
    // Expects 32-bit premultiplied pixels, the format both callers create. For an opaque pixel the
    // step is 63, so 200 becomes 137 and 40 stops at 0; at alpha 128 the step is 32, which has the
    // same effect on the visible colour.
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            const int a = qAlpha(c);
            const int down = a / 4; // premultiplied: a quarter of this pixel's full value
            line[x] = qRgba(qMax(0, qRed(c) - down), qMax(0, qGreen(c) - down), qMax(0, qBlue(c) - down), a);
        }
    }
}

// Bounded: a backdrop is made for every clip opened and every size its card takes, and one is quick to make
// again.
struct BlurCache {
    // Costs are counted in kilobytes to match this limit, and the cache owns and deletes its
    // images.
    QCache<QString, QImage> images{StageFormatCards::kBackdropCacheKilobytes};
};

BlurCache &blurCache()
{
    static BlurCache cache; // touched on the interface thread only
    return cache;
}

} // namespace

QImage StageFormatCards::blurredBackdrop(const std::optional<QString> &path, const QImage &poster, QSize size,
                                         qreal devicePixelRatio)
{
    // Size and pixel ratio are part of the key because the result is rendered for exactly that
    // many pixels.
    const QString key = QStringLiteral("%1|%2x%3|%4")
                            .arg(path.value_or(QString()))
                            .arg(size.width())
                            .arg(size.height())
                            .arg(devicePixelRatio);
    // Without a path, different posters would share one key, so such a backdrop is neither looked
    // up nor stored.
    if (path) {
        if (const QImage *hit = blurCache().images.object(key))
            return *hit;
    }
    // Everything up to the end works in device pixels: 68 by 120 at ratio 2 is drawn as 136 by
    // 240, with a blur radius of 8 instead of 4.
    const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
    QImage filled(pixels, QImage::Format_ARGB32_Premultiplied);
    filled.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is read; the same holds for the second
        // painter below, before the darkening.
        QPainter p(&filled);
        StagePosterChoice::paintFrame(p, QRectF(QPointF(0, 0), QSizeF(pixels)), poster);
    }
    QGraphicsScene scene;
    // The scene takes ownership of the item and the item that of the effect, so both go when the
    // scene does.
    auto *item = new QGraphicsPixmapItem(QPixmap::fromImage(filled));
    auto *blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(4 * devicePixelRatio);
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    scene.addItem(item);
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        // Source and target are the same rectangle, so the picture is neither scaled nor shifted,
        // and blur spreading past the edges is cut off.
        scene.render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)), QRectF(QPointF(0, 0), QSizeF(pixels)));
    }
    darken(out);
    // Set last, as a painter opened on the image after this would scale its coordinates by the
    // ratio.
    out.setDevicePixelRatio(devicePixelRatio);
    if (path)
        blurCache().images.insert(key, new QImage(out), int(out.sizeInBytes() / 1024) + 1);
    // Returns its own copy, not the cached one, since the cache may drop an entry at once if it
    // costs more than the limit. An image of 136 by 240 takes 130560 bytes and costs 128.
    return out;
}

StagePosterChoice::Preview StageFormatCards::preview(const QString &id, const Frame &poster,
                                                     const std::optional<QString> &posterPath)
{
    // The closures capture by value because they run long after this call returns. An id matching
    // none of the branches gets the plain poster.
    if (id == u"card") {
        return [poster, posterPath](QPainter &p, const QRectF &box, const QWidget *context) {
            if (poster) {
                // The ratio comes from the device being painted on, so a card moved to a screen
                // with another ratio gets a backdrop of its own.
                const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1;
                p.drawImage(box, blurredBackdrop(posterPath, *poster, box.size().toSize(), dpr));
            } else {
                // The strip blurred and darkened is the strip, a little darker.
                QImage strip(box.size().toSize(), QImage::Format_ARGB32_Premultiplied);
                strip.fill(Palette::strip.resolved(false));
                darken(strip);
                p.drawImage(box, strip);
            }
            QFont serif = Font::system(6, QFont::DemiBold);
            serif.setFamilies({QStringLiteral("serif")});
            serif.setStyleHint(QFont::Serif);
            const QFontMetricsF metrics(serif);
            const QRectF line(box.left(), box.top() + 13, box.width(), metrics.height());
            p.setFont(serif);
            p.setPen(Palette::markText.resolved(context));
            p.drawText(line, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("A line that stays"));
            const QRectF frame(box.center().x() - 30, line.bottom() + 4, 60, 76);
            frameIn(p, frame, poster, 6);
        };
    }
    if (id == u"bar") {
        return [poster](QPainter &p, const QRectF &box, const QWidget *context) {
            p.fillRect(box, Qt::black);
            QFont heavy = Font::system(7.5, QFont::Black);
            heavy.setStretch(QFont::Condensed);
            const QFontMetricsF metrics(heavy);
            // Drawn in three parts so that only the middle one takes the mark colour. The spaces
            // belong to the outer parts, and the summed width centres the line as a whole.
            const QStringList parts{QStringLiteral("THE "), QStringLiteral("BIG"), QStringLiteral(" IDEA")};
            qreal width = 0;
            for (const QString &part : parts)
                width += metrics.horizontalAdvance(part);
            qreal x = box.center().x() - width / 2;
            // Text drawn at a point sits on its baseline, so the ascent is added to keep 14 free
            // above the letters.
            const qreal baseline = box.top() + 14 + metrics.ascent();
            p.setFont(heavy);
            for (int i = 0; i < parts.size(); ++i) {
                p.setPen(i == 1 ? Palette::markText.resolved(context) : QColor(Qt::white));
                p.drawText(QPointF(x, baseline), parts[i]);
                x += metrics.horizontalAdvance(parts[i]);
            }
            frameIn(p, QRectF(box.left(), box.top() + 14 + metrics.height() + 3, 68, 72), poster);
        };
    }
    if (id == u"duo") {
        return [poster](QPainter &p, const QRectF &box, const QWidget *) {
            // Two frames of 60 with a gap of 1 make 121, centred on the box; the lower one
            // therefore starts 61 below the upper.
            const qreal top = box.center().y() - (60 + 1 + 60) / 2.0;
            frameIn(p, QRectF(box.left(), top, 68, 60), poster);
            p.save();
            // Mirrored left to right about the lower frame's centre.
            const QRectF lower(box.left(), top + 61, 68, 60);
            // Moves the centre to the origin, flips, and moves back. With the centre at 34, a
            // point at x = 10 lands at 58, still inside the frame.
            p.translate(lower.center());
            p.scale(-1, 1);
            p.translate(-lower.center());
            frameIn(p, lower, poster);
            p.restore();
        };
    }
    if (id == u"stack") {
        return [poster](QPainter &p, const QRectF &box, const QWidget *) {
            p.fillRect(box, Palette::strip.resolved(false));
            // The frame ends 34 above the bottom and the band is 50 high, so the band tints the
            // frame's lowest 16. It has to be painted after the frame.
            frameIn(p, QRectF(box.left(), box.bottom() - 70 - 34, 68, 70), poster);
            const QColor mark = Palette::mark.resolved(false);
            const QRectF band(box.left(), box.bottom() - 50, box.width(), 50);
            p.fillRect(band, Palette::withOpacity(mark, 0.18));
            const QRectF symbol(band.center().x() - 8, band.center().y() - 8, 16, 16);
            Icons::paint(p, symbol, u"play.rectangle.fill", Palette::withOpacity(mark, 0.7));
        };
    }
    return [poster](QPainter &p, const QRectF &box, const QWidget *) { frameIn(p, box, poster); };
}

StageFormatCards::StageFormatCards(AppModel &store, const Clip &clip, StageDraftBinding *draft,
                                   QWidget *parent)
    : QWidget(parent), m_store(store), m_clip(clip), m_draft(draft)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Made without a brand kit, only to get one card per format; `refresh` at the end of the
    // constructor fills in the real choices.
    for (const Choice &choice : Capability::formats(m_clip, std::nullopt)) {
        auto *card = new StagePosterChoice(choice, false, {}, this);
        // The id is read at the click, not captured, because `refresh` may replace the card's
        // choice.
        connect(card, &StagePosterChoice::chosen, this, [this, card] { choose(card->choice().id); });
        layout->addWidget(card, 0, Qt::AlignTop);
        m_cards.append(card);
    }
    layout->addStretch(1);
    connect(&store, &AppModel::workspacesChanged, this, &StageFormatCards::refresh);
    connect(&store, &AppModel::workspaceIdChanged, this, &StageFormatCards::refresh);
    if (m_draft)
        connect(m_draft, &StageDraftBinding::changed, this, &StageFormatCards::refresh);
    refresh();
}

void StageFormatCards::setClip(const Clip &clip)
{
    if (clip == m_clip)
        return;
    m_clip = clip;
    refresh();
}

void StageFormatCards::refresh()
{
    const std::optional<Workspace> client = m_store.workspace();
    const QList<Choice> choices =
        Capability::formats(m_clip, client ? std::optional<BrandKit>(client->brand) : std::nullopt);
    const std::optional<QString> chosen = m_draft ? m_draft->draft().format : std::nullopt;
    // The flag is needed besides the path: a clip without a poster has an empty path, which equals
    // the initial `m_previewsFor`, and its cards would otherwise never get a preview.
    const bool newPoster = !m_previewsMade || m_previewsFor != m_clip.posterPath;
    const std::optional<QImage> poster =
        newPoster
            ? PosterCache::image(m_clip.posterPath, PosterCache::pixels(this, StagePosterChoice::kPoster))
            : std::nullopt;
    // Cards and choices are paired by position, so the formats must come in the same order with
    // and without a brand kit. The double bound covers lists of unequal length.
    for (qsizetype i = 0; i < m_cards.size() && i < choices.size(); ++i) {
        m_cards[i]->setChoice(choices[i]);
        m_cards[i]->setOn(chosen && *chosen == choices[i].id);
        if (newPoster)
            m_cards[i]->setPreview(preview(choices[i].id, poster, m_clip.posterPath));
    }
    m_previewsMade = true;
    m_previewsFor = m_clip.posterPath;
}

void StageFormatCards::choose(const QString &id)
{
    // Choosing the format already set would add an undo step that changes nothing. An edit without
    // a format equals no id, so its first choice goes through.
    if (!m_draft || m_draft->draft().format == id)
        return;
    m_draft->change([&](StageDraft &draft) { draft.format = id; });
}

} // namespace tavo
