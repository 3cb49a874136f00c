/*
 * Paints a video's clips as spans on a film strip and turns clicks and pointer moves on them into
 * a selection signal, a hand cursor and tooltips. One calculation, spanRect, places a clip both
 * for painting and for finding the clip at a point, so what reacts to the pointer is what is
 * drawn. The setters store new state and ask for a repaint only when it differs. The strip emits
 * clipSelected but leaves its own selection alone: the highlight moves when setSelected is called.
 */
#include "SourceStrip.h"

#include "Views/Format.h"
#include "Views/Theme.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QtMath>

namespace tavo {

namespace {

constexpr qreal rowGap = 6;

QFont rankFont()
{
    return Font::withTabularDigits(Font::system(10, QFont::ExtraBold, Font::Design::Rounded));
}

QFont stripLabelFont()
{
    return Font::withTabularDigits(Font::system(10.5));
}

} // namespace

SourceStrip::SourceStrip(double duration, const QList<Clip> &clips, const std::optional<QString> &selected,
                         QWidget *parent)
    : QWidget(parent), m_duration(duration), m_clips(clips), m_selected(selected)
{
    // Without tracking, move events come only while a button is held, and the cursor would not
    // change on hovering.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The page hands the strip its state again at every change of the store (a job's progress, say): it is
// painted again only when what it draws changed.
void SourceStrip::setDuration(double duration)
{
    if (duration == m_duration)
        return;
    m_duration = duration;
    update();
}

void SourceStrip::setClips(const QList<Clip> &clips)
{
    // Two lists sharing the same data are equal, so this cheap test first spares comparing the
    // clips one by one.
    if (clips.isSharedWith(m_clips) || clips == m_clips)
        return;
    m_clips = clips;
    update();
}

void SourceStrip::setSelected(const std::optional<QString> &selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QRectF SourceStrip::spanRect(const Clip &clip, double duration, qreal width)
{
    // For a strip 600 wide and a video of 120 seconds, a clip from 30 to 45 gets x 150 and width
    // 75. One from 119 to 120 would be 5 wide: it is widened to 14 so that it can still be seen
    // and clicked, and its x is pulled back from 595 to 586 to end at the strip's edge.
    const double d = std::max(duration, 1.0);
    const qreal w = std::max(minimumSpan, qreal((clip.endS - clip.startS) * width / d));
    const qreal x = std::min(width - w, qreal(clip.startS * width / d));
    return {x, (stripHeight - spanHeight) / 2.0, w, spanHeight};
}

int SourceStrip::holeCount(qreal width)
{
    return std::max(1, int(width / 12.0));
}

QStringList SourceStrip::timeLabels(double duration)
{
    QStringList labels;
    for (int i = 0; i <= 4; ++i)
        labels << Format::timecode(duration * i * 0.25);
    return labels;
}

std::optional<Clip> SourceStrip::clipAt(const QPointF &point) const
{
    // Later spans are drawn over earlier ones, so the search runs from the last.
    for (auto it = m_clips.crbegin(); it != m_clips.crend(); ++it) {
        // The point's height counts too, so a point on the time labels or on the film above and
        // below the spans finds nothing.
        if (spanRect(*it, m_duration, width()).contains(point))
            return *it;
    }
    return std::nullopt;
}

QSize SourceStrip::sizeHint() const
{
    return QSize(400, minimumSizeHint().height());
}

QSize SourceStrip::minimumSizeHint() const
{
    // The height is rounded up so that the labels are not cut off. sizeHint uses the same height,
    // and the fixed vertical policy holds the widget to it.
    return QSize(int(minimumSpan), qCeil(stripHeight + rowGap + QFontMetricsF(stripLabelFont()).height()));
}

void SourceStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal W = width();

    const QColor stripColor = Palette::strip.resolved(this);
    const qreal ratio = devicePixelRatioF();
    // The key names everything the cached film depends on, so a resize, a move to a screen with
    // another pixel ratio or a change of theme colour draws it anew. Anything else that comes to
    // affect the film must go into the key, or an old picture would stay.
    const QString key = QStringLiteral("%1 %2 %3").arg(W).arg(ratio).arg(stripColor.rgba());
    if (key != m_filmKey) {
        // The pixmap is sized in device pixels to stay sharp. Once its ratio is set, the painter
        // below works in the same logical coordinates as the widget.
        m_film = QPixmap(QSize(qCeil(W * ratio), qCeil(stripHeight * ratio)));
        m_film.setDevicePixelRatio(ratio);
        m_film.fill(Qt::transparent);
        QPainter film(&m_film);
        film.setRenderHint(QPainter::Antialiasing);
        QPainterPath base;
        base.addRoundedRect(QRectF(0, 0, W, stripHeight), 6, 6);
        film.fillPath(base, stripColor);
        // Sprocket holes: two rows, 3 pixels in from the top and the bottom, centred across the whole width.
        const int holes = holeCount(W);
        // Holes are 5 wide with 7 between them, a step of 12. A strip 600 wide has 50 holes: 250 +
        // 343 = 593, so the first one starts at 3.5.
        const qreal rowWidth = holes * 5.0 + (holes - 1) * 7.0;
        const qreal firstX = (W - rowWidth) / 2.0;
        film.setPen(Qt::NoPen);
        film.setBrush(QColor::fromRgbF(1, 1, 1, 0.13));
        for (const qreal y : {3.0, stripHeight - 3.0 - 3.0}) {
            for (int i = 0; i < holes; ++i)
                film.drawRoundedRect(QRectF(firstX + i * 12.0, y, 5, 3), 1, 1);
        }
        m_filmKey = key;
    }
    p.drawPixmap(QPointF(0, 0), m_film);
    p.setPen(Qt::NoPen);

    p.setFont(rankFont());
    for (const Clip &clip : m_clips) {
        const QRectF span = spanRect(clip, m_duration, W);
        QPainterPath shape;
        shape.addRoundedRect(span, 3, 3);
        const QColor mark = Palette::mark.resolved(this);
        // A rejected clip stays in its place and can still be clicked, only fainter.
        p.fillPath(shape, clip.review == u"rejected" ? Palette::withOpacity(mark, 0.35) : mark);
        p.setPen(Palette::ink.resolved(this));
        p.drawText(span, Qt::AlignCenter | Qt::TextSingleLine, QString::number(clip.rank));
        if (m_selected && *m_selected == clip.id) {
            p.setPen(QPen(Qt::white, 2));
            p.setBrush(Qt::NoBrush);
            // The 2-pixel pen is centred on the outline, so insetting by 1 keeps the whole stroke
            // inside the span.
            p.drawRoundedRect(span.adjusted(1, 1, -1, -1), 3, 3);
            p.setPen(Qt::NoPen);
        }
    }

    // Time labels: the five texts with equal flexible gaps between them.
    const QStringList labels = timeLabels(m_duration);
    p.setFont(stripLabelFont());
    p.setPen(Palette::tertiary(this));
    const QFontMetricsF fm(stripLabelFont());
    qreal textWidth = 0;
    for (const QString &label : labels)
        textWidth += fm.horizontalAdvance(label);
    // Four gaps take up what the five texts leave, so the last label ends at the right edge: texts
    // of 150 in a width of 600 give gaps of 112.5. When the texts are wider than the strip, the
    // gap stays 0 and they follow each other directly.
    const qreal gap = std::max<qreal>(0, (W - textWidth) / 4.0);
    qreal x = 0;
    const qreal top = stripHeight + rowGap;
    for (const QString &label : labels) {
        const qreal w = fm.horizontalAdvance(label);
        // The extra pixel of width keeps rounding from clipping a label's last character.
        p.drawText(QRectF(x, top, w + 1, fm.height()), Qt::AlignLeft | Qt::AlignTop, label);
        x += w + gap;
    }
}

void SourceStrip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        if (const std::optional<Clip> clip = clipAt(event->position())) {
            Q_EMIT clipSelected(*clip);
            event->accept();
            return;
        }
    }
    // Other buttons and presses beside the spans get the default handling, which lets the parent
    // have them.
    QWidget::mousePressEvent(event);
}

void SourceStrip::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(clipAt(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

bool SourceStrip::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // The spans are not widgets with tooltips of their own, so the text is made here for the
        // clip under the pointer. Beside them, any open tip is closed and the event is ignored.
        if (const std::optional<Clip> clip = clipAt(help->pos())) {
            QToolTip::showText(help->globalPos(),
                               clip->title + QStringLiteral(" \u00B7 ") + Format::timecode(clip->startS),
                               this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace tavo
