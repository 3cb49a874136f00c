/*
 * Turns a caption style into a few painted words. Static helpers choose the words, font, size and
 * colours, and both `sizeHint` and `paintEvent` build on them, so the space asked for and the
 * drawing use the same measures. Text is measured at 100 pixels and scaled to the frame width,
 * which makes that width, not the widget's own, decide the size of the letters. Fonts come through
 * a process-wide cache of faces keyed by file path. The tile paints a gradient and passes its
 * width on to a sample child at every resize.
 */
#include "CaptionStyleSample.h"

#include "Colors.h"
#include "Views/Theme.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <algorithm>
#include <cmath>

namespace tavo {

// ---------------------------------------------------------------- CaptionFonts

std::optional<CaptionFonts::Face> CaptionFonts::face(const CaptionStyleInfo::FontInfo &font)
{
    if (!font.file || font.file->isEmpty())
        return std::nullopt;
    // Process-wide, main thread only: a file is read and registered at most once.
    static QHash<QString, Face> faces;
    const QString path = *font.file;
    auto it = faces.constFind(path);
    if (it == faces.constEnd()) {
        Face found;
        // The file is read on its own first, so one that cannot be parsed is never registered with
        // the font database.
        const QRawFont raw(path, 100);
        if (raw.isValid() && !raw.familyName().isEmpty()) {
            const int id = QFontDatabase::addApplicationFont(path);
            const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
            // The name the database gives is preferred, since fonts are later looked up by it; the
            // file's own name fills in when the list is empty.
            found.family = families.value(0, raw.familyName());
            found.styleName = raw.styleName();
            if (id < 0)
                found = {};
        }
        // Failures are stored too, as a face without a family, and that mark is what the test
        // below turns into no face.
        it = faces.insert(path, found);
    }
    if (it->family.isEmpty())
        return std::nullopt;
    return *it;
}

std::optional<QString> CaptionFonts::name(const CaptionStyleInfo::FontInfo &font)
{
    const std::optional<Face> f = face(font);
    return f ? std::optional<QString>(f->family) : std::nullopt;
}

// ---------------------------------------------------------------- CaptionStyleSample

QStringList CaptionStyleSample::shownWords(const CaptionStyleInfo &style, const QStringList &words)
{
    // A list ending in 5 is held to 3 and one ending in 0 raised to 1. If fewer sample words are
    // passed in, all of them are shown.
    const qint64 n = std::clamp<qint64>(style.words.isEmpty() ? 3 : style.words.last(), 1, 3);
    QStringList shown = words.mid(0, int(n));
    for (QString &word : shown) {
        if (style.case_ == u"upper")
            word = word.toUpper();
        else if (style.case_ == u"lower")
            word = word.toLower();
    }
    return shown;
}

int CaptionStyleSample::activeIndex(int shown)
{
    // Three and two words give 1, one gives 0, and none gives -1, which matches no word when
    // painting.
    return std::min(shown, 2) - 1;
}

QFont::Weight CaptionStyleSample::weight(qint64 w)
{
    // The limits lie halfway between the hundreds, so 700 gives Bold and 450 already Medium.
    // Anything lighter than 450 stays Normal.
    if (w < 450)
        return QFont::Normal;
    if (w < 550)
        return QFont::Medium;
    if (w < 650)
        return QFont::DemiBold;
    if (w < 750)
        return QFont::Bold;
    if (w < 850)
        return QFont::ExtraBold;
    return QFont::Black;
}

QFont CaptionStyleSample::font(const CaptionStyleInfo &style, qreal pixelSize)
{
    QFont f;
    if (const std::optional<CaptionFonts::Face> face = CaptionFonts::face(style.font)) {
        f.setFamily(face->family);
        // The file's own face; a family alone would give its Regular.
        if (!face->styleName.isEmpty())
            f.setStyleName(face->styleName);
    } else {
        // The 12 is only a starting size; the pixel size set below replaces it.
        f = Font::system(12, weight(style.font.weight));
    }
    // Qt takes whole pixel sizes above 0, so 12.4 becomes 12 and 0.3 becomes 1. Metrics taken from
    // this font follow the rounded size.
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    return f;
}

qreal CaptionStyleSample::fittedSize(const CaptionStyleInfo &style, const QStringList &shown, qreal width)
{
    // Measured at size 100, so the sums below are in hundredths of the final size. The 70 equals
    // the box padding of 0.35 on both sides, and the 36 the active word's padding of 0.18 on both
    // sides; a change to either in `paintEvent` has to be made here as well.
    const qreal measured = QFontMetricsF(font(style, 100)).horizontalAdvance(shown.join(u' '));
    qreal line = measured;
    if (style.box)
        line += 70;
    if (style.active && style.active->kind == u"box")
        line += 36;
    if (shown.size() > 1)
        line -= 4 * (shown.size() - 1);
    // For a width of 300 and a line of 564 the fit is 50. A `capPx` of 60 allows 300 * 60 / 1080 *
    // 2.6, about 43.3, which is above the floor of 33, so the result is 43.3. The lower bound of 1
    // on the line avoids a division by zero when there are no words; the cap then decides.
    const qreal fit = width * 0.94 / std::max<qreal>(line, 1) * 100;
    const qreal cap = std::max(width * qreal(style.font.capPx) / 1080 * 2.6, width * 0.11);
    return std::max<qreal>(std::min(fit, cap), 6);
}

QColor CaptionStyleSample::colour(const QString &reference, const QColor &highlight)
{
    if (reference == u"brand")
        return highlight;
    // Ink for text lying on the highlight: dark on a light colour, white on a dark one.
    if (reference == u"brand_ink")
        return isLight(highlight) ? Palette::ink.resolved(false) : QColor(Qt::white);
    if (reference.startsWith(u'#'))
        return colorFromCss(reference);
    return Qt::white;
}

QColor CaptionStyleSample::litColour(const CaptionStyleInfo &style, const QColor &highlight,
                                     const std::optional<QString> &lit)
{
    // Only a "#" colour made for the clip wins. Any other value falls through to the style's
    // active colour, and without that to the highlight.
    if (lit && lit->startsWith(u'#'))
        return colorFromCss(*lit);
    if (style.active && style.active->color)
        return colour(*style.active->color, highlight);
    return highlight;
}

CaptionStyleSample::CaptionStyleSample(const CaptionStyleInfo &style, const QColor &highlight,
                                       const std::optional<QString> &lit, qreal width, const QStringList &words,
                                       QWidget *parent)
    : QWidget(parent), m_style(style), m_highlight(highlight), m_lit(lit), m_width(width), m_words(words)
{
    setAccessibleName(style.name + QStringLiteral(" caption"));
    // Clicks pass to the widget beneath, so a sample inside a tile does not swallow them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CaptionStyleSample::setStyle(const CaptionStyleInfo &style, const QColor &highlight,
                                  const std::optional<QString> &lit)
{
    m_style = style;
    m_highlight = highlight;
    m_lit = lit;
    setAccessibleName(style.name + QStringLiteral(" caption"));
    // The size hint depends on the style's font, case and box, so layouts have to ask for it
    // again.
    updateGeometry();
    update();
}

void CaptionStyleSample::setFrameWidth(qreal width)
{
    // A tile resized only in height passes the same width again and causes no new layout or
    // painting.
    if (qFuzzyCompare(m_width, width))
        return;
    m_width = width;
    updateGeometry();
    update();
}

qreal CaptionStyleSample::currentSize() const
{
    return fittedSize(m_style, shownWords(m_style, m_words), m_width);
}

QSize CaptionStyleSample::sizeHint() const
{
    const QStringList shown = shownWords(m_style, m_words);
    const qreal size = currentSize();
    const QFontMetricsF metrics(font(m_style, size));
    qreal w = 0;
    for (const QString &word : shown)
        w += metrics.horizontalAdvance(word);
    // The gap must equal the one `paintEvent` adds after a word: at size 50 it is 12. The lower
    // bound keeps an empty list from giving a negative width.
    w += 0.24 * size * std::max<qsizetype>(0, shown.size() - 1);
    qreal h = metrics.height();
    if (m_style.box) {
        // Twice the 0.35 and 0.15 insets used in painting: at size 50 the box adds 35 across and
        // 15 down.
        w += 0.7 * size;
        h += 0.3 * size;
    }
    return {int(std::ceil(w)), int(std::ceil(h))};
}

void CaptionStyleSample::paintEvent(QPaintEvent *)
{
    const QStringList shown = shownWords(m_style, m_words);
    const qreal size = currentSize();
    const QFont f = font(m_style, size);
    const QFontMetricsF metrics(f);
    const QSize ideal = sizeHint();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Centres the words in whatever room the widget got; in a narrower one the offset turns
    // negative and both ends overhang equally.
    const QPointF origin((width() - ideal.width()) / 2.0, (height() - ideal.height()) / 2.0);
    if (m_style.box) {
        // Scaled from the 1080 frame and then tripled: a radius of 12 at a width of 270 becomes 3,
        // drawn as 9.
        const qreal radius = m_style.box->radius * m_width / 1080 * 3;
        QColor fill = colour(m_style.box->color, m_highlight);
        fill.setAlphaF(float(std::clamp(m_style.box->opacity, 0.0, 1.0)));
        QPainterPath box;
        box.addRoundedRect(QRectF(origin, QSizeF(ideal)), radius, radius);
        p.fillPath(box, fill);
    }
    const QString kind = m_style.active ? m_style.active->kind : QString();
    const int active = activeIndex(int(shown.size()));
    const QColor fill = colour(m_style.fill, m_highlight);
    const QColor lit = litColour(m_style, m_highlight, m_lit);
    qreal x = origin.x() + (m_style.box ? 0.35 * size : 0);
    // Text paths are placed by their baseline, not their top, hence the added ascent.
    const qreal baseline = origin.y() + (m_style.box ? 0.15 * size : 0) + metrics.ascent();
    for (int i = 0; i < shown.size(); ++i) {
        const QString &word = shown.at(i);
        const qreal advance = metrics.horizontalAdvance(word);
        const bool isActive = i == active;
        // Words keep the style's fill unless a case below applies. In a sweep over three words the
        // first two keep it and the third is white. The keyword colour reaches the active word
        // only when the kind is none of color, box and fill_sweep.
        QColor ink = fill;
        if (isActive && kind == u"color")
            ink = lit;
        else if (isActive && kind == u"box")
            ink = isLight(lit) ? Palette::ink.resolved(false) : QColor(Qt::white);
        else if (kind == u"fill_sweep" && active >= 0 && i > active)
            ink = Qt::white;
        else if (isActive && kind != u"fill_sweep" && m_style.keyword)
            ink = colour(*m_style.keyword, m_highlight);
        QPainterPath text;
        text.addText(QPointF(x, baseline), f, word);
        // One branch per word, drawn beneath its letters: an active word with a box or glow gets
        // no outline, whatever the stroke says.
        if (isActive && kind == u"box") {
            QPainterPath back;
            const qreal pad = 0.18 * size;
            back.addRoundedRect(QRectF(x - pad, baseline - metrics.ascent(), advance + 2 * pad, metrics.height()),
                                0.2 * size, 0.2 * size);
            p.fillPath(back, lit);
        } else if (isActive && kind == u"glow") {
            // Two strokes make the glow, the wide faint one first: at size 40 they are 7 and 3
            // pixels across, centred on the letters' edges.
            QColor glow = lit;
            glow.setAlphaF(0.45f);
            p.strokePath(text, QPen(glow, 0.35 * size * 0.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            glow.setAlphaF(0.7f);
            p.strokePath(text, QPen(glow, 0.15 * size * 0.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        } else if (m_style.stroke && m_style.stroke->width > 0) {
            // The outline is switched on by the stroke, drawn thin: its width does not set the thickness.
            p.strokePath(text, QPen(colour(m_style.stroke->color, m_highlight), 1.2, Qt::SolidLine, Qt::RoundCap,
                                    Qt::RoundJoin));
        } else if (!m_style.box) {
            p.strokePath(text, QPen(QColor(0, 0, 0, 153), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        }
        // Filled last, so the inner half of an outline or glow is covered and the letters keep
        // their full shape.
        p.fillPath(text, ink);
        x += advance + 0.24 * size;
    }
}

// ---------------------------------------------------------------- CaptionStyleTileFace

const QStringList &CaptionStyleTileFace::sampleWords()
{
    // Built on the first call and shared by every tile. `shownWords` stops at three, so the fourth
    // word is not drawn.
    static const QStringList words{QStringLiteral("that's"), QStringLiteral("when"), QStringLiteral("it"),
                                   QStringLiteral("clicked")};
    return words;
}

CaptionStyleTileFace::CaptionStyleTileFace(const CaptionStyleInfo &style, const QColor &highlight,
                                           const std::optional<QString> &lit, qreal height, QWidget *parent)
    : QWidget(parent), m_height(height)
{
    // The 80 stands only until the first resize gives the real width.
    m_sample = new CaptionStyleSample(style, highlight, lit, 80, sampleWords(), this);
    setFixedHeight(int(std::lround(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CaptionStyleTileFace::setStyle(const CaptionStyleInfo &style, const QColor &highlight,
                                    const std::optional<QString> &lit)
{
    m_sample->setStyle(style, highlight, lit);
}

QSize CaptionStyleTileFace::sizeHint() const
{
    return {96, int(std::lround(m_height))};
}

void CaptionStyleTileFace::resizeEvent(QResizeEvent *)
{
    // A tile 96 wide gives the sample a frame of 84. Below 12 the width is held at 0, and
    // `fittedSize` then answers its minimum of 6.
    m_sample->setFrameWidth(std::max(0, width() - 12));
    // No layout manages the child, so it is stretched over the tile by hand and centres its words
    // itself.
    m_sample->setGeometry(rect());
}

// Qt paints a parent before its children, so the gradient ends up behind the words.
void CaptionStyleTileFace::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(58, 66, 84));
    gradient.setColorAt(1, QColor(23, 26, 33));
    p.fillPath(shape, gradient);
}

} // namespace tavo
