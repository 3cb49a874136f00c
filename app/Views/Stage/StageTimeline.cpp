/*
 * Draws the clip's timeline and turns mouse drags on it into picks and seeks. `StageTimeline`
 * writes its inputs straight into the lane's fields and asks for a repaint when one changes; the
 * lane takes its shapes and hit tests from a `StageLane`. A scrub goes from the lane to the
 * player's `seek`, and the player's signals come back through `playbackChanged`, which updates the
 * time text, the play button and the playhead. A pick is just reported: the highlight changes when
 * `setPicked` is called.
 */
#include "StageTimeline.h"

#include "StageJumpRow.h"
#include "StagePlayback.h"
#include "StageStyle.h"
#include "Views/Format.h"
#include "Views/Icons.h"
#include "Views/Kit/ThemedLabel.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tavo {

// ---- StagePlayButton

StagePlayButton::StagePlayButton(qreal diameter, qreal glyph, QWidget *parent)
    : QAbstractButton(parent), m_diameter(diameter), m_glyph(glyph)
{
    setCursor(Qt::PointingHandCursor);
    // Without focus the button does not take the Space key for itself, and a click leaves the
    // keyboard where it was.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setPlaying(false);
}

QSize StagePlayButton::sizeHint() const
{
    return {int(m_diameter), int(m_diameter)};
}

void StagePlayButton::setPlaying(bool playing)
{
    m_playing = playing;
    update();
}

bool StagePlayButton::hitButton(const QPoint &pos) const
{
    // Limits clicks to the disc. With a diameter of 28 the radius is 14, and the point (1, 1) is
    // about 18.4 from the centre, so the square's corners do not react.
    const QPointF c = QRectF(rect()).center();
    return QLineF(c, pos).length() <= m_diameter / 2;
}

void StagePlayButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, m_diameter, m_diameter);
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::mark.resolved(this));
    p.drawEllipse(circle);
    const QRectF glyph(circle.center().x() - m_glyph / 2, circle.center().y() - m_glyph / 2, m_glyph,
                       m_glyph);
    Icons::paint(p, glyph, m_playing ? u"pause.fill" : u"play.fill", Palette::ink.resolved(this),
                 QFont::Bold);
}

// ---- StageTimelineLane

StageTimelineLane::StageTimelineLane(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(int(StageLane::kHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    // Move events then arrive only while a button is held, which is all that dragging needs;
    // hovering is followed by the enter and leave events.
    setMouseTracking(false);
}

void StageTimelineLane::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    // `m_hover` is an input of the lane's shapes, so a change needs a repaint.
    update();
    QWidget::enterEvent(event);
}

void StageTimelineLane::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void StageTimelineLane::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Must be set before `drag`, which reads it without a check. It stays fixed until the release,
    // so a drag that strays from the marks into the track goes on picking.
    m_pressY = event->position().y();
    drag(event->position());
}

void StageTimelineLane::mouseMoveEvent(QMouseEvent *event)
{
    // `m_pressY` is empty unless a left press began on the lane, and `drag` must not run without
    // it.
    if (m_pressY && (event->buttons() & Qt::LeftButton))
        drag(event->position());
}

void StageTimelineLane::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressY.reset();
}

void StageTimelineLane::drag(const QPointF &at)
{
    const StageLane geometry = lane();
    // Where the drag began decides: on the marks it keeps picking, in the track it keeps scrubbing.
    if (*m_pressY <= StageLane::kMarksBottom) {
        // Emits just when the mark under the pointer differs from the picked one, including a
        // change to none. `m_picked` is not set here, so moves keep emitting until `setPicked`
        // delivers the new value.
        const std::optional<qsizetype> id = geometry.pick(at.x(), m_jumps);
        if (id != m_picked)
            Q_EMIT picked(id);
        return;
    }
    // Sent for the press as well as for each move, so a plain click in the track also seeks.
    Q_EMIT scrubbed(geometry.scrubTarget(at.x(), m_timing));
}

void StageTimelineLane::paintEvent(QPaintEvent *)
{
    using Kind = StageLane::Shape::Kind;
    using Tone = StageLane::Shape::Tone;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const StageLane geometry = lane();
    const auto colour = [this](Tone tone, qreal opacity) {
        QColor c;
        switch (tone) {
        case Tone::mark:
            c = Palette::mark.resolved(this);
            break;
        case Tone::text:
            c = StageStyle::text.resolved(this);
            break;
        case Tone::faint:
            c = StageStyle::faint.resolved(this);
            break;
        case Tone::canvas:
            c = StageStyle::canvas(this);
            break;
        }
        return Palette::withOpacity(c, opacity);
    };
    const QList<StageLane::Shape> shapes =
        geometry.shapes(m_words, m_removed, m_jumps, m_picked, m_selection, m_hover);
    // Collects the body's outline, which then clips removals, ticks, inserts and cuts to its
    // rounded corners. The body therefore has to come before them in the list; until then the path
    // is empty.
    QPainterPath bodyShape;
    for (const StageLane::Shape &shape : shapes) {
        // Each shape gets its own saved state, so the clip or pen of one does not reach the next.
        p.save();
        p.setPen(Qt::NoPen);
        switch (shape.kind) {
        case Kind::teaser: {
            p.setBrush(colour(shape.tone, shape.opacity));
            p.drawRoundedRect(shape.rect, shape.radius, shape.radius);
            const QPointF c = shape.rect.center();
            Icons::paint(p, QRectF(c.x() - 4, c.y() - 4.5, 8, 9), u"play.fill", Palette::ink.resolved(this));
            break;
        }
        case Kind::body:
            bodyShape.addRoundedRect(shape.rect, shape.radius, shape.radius);
            p.setBrush(colour(shape.tone, shape.opacity));
            p.drawPath(bodyShape);
            break;
        case Kind::removal:
        case Kind::tick:
        case Kind::insert:
            p.setClipPath(bodyShape);
            p.setBrush(colour(shape.tone, shape.opacity));
            p.drawRoundedRect(shape.rect, shape.radius, shape.radius);
            break;
        case Kind::cut: {
            p.setClipPath(bodyShape);
            p.setBrush(colour(shape.tone, shape.opacity));
            p.drawRect(shape.rect);
            // Intersecting keeps the body's clip and adds the cut's own box, since the hatch lines
            // start and end outside it.
            p.setClipRect(shape.rect, Qt::IntersectClip);
            p.setPen(QPen(colour(Tone::text, 0.12), 1));
            const QRectF r = shape.rect;
            // Starts one height to the left because each line leans right by the height. For a cut
            // from 100 to 120 that is 30 high, x runs 70, 74 and so on to 118: 13 lines, the first
            // ending at the top left corner.
            for (qreal x = r.left() - r.height(); x < r.right(); x += 4)
                p.drawLine(QPointF(x, r.bottom()), QPointF(x + r.height(), r.top()));
            break;
        }
        case Kind::selection:
            p.setBrush(colour(shape.tone, shape.opacity));
            // The outline is at full strength over the fill's own opacity, and is not clipped to
            // the body.
            p.setPen(QPen(colour(Tone::mark, 1), 1));
            p.drawRoundedRect(shape.rect, shape.radius, shape.radius);
            break;
        case Kind::mark:
            p.setBrush(colour(shape.tone, shape.opacity));
            p.drawPolygon(shape.triangle);
            break;
        case Kind::pickLine:
            p.setBrush(colour(shape.tone, shape.opacity));
            p.drawRect(shape.rect);
            break;
        }
        p.restore();
    }
    // Drawn after all shapes so that nothing covers the playhead. The line is 2 wide, centred on
    // x, and runs from 14 to 1 above the lane's bottom; the knob is 8 across on the same centre.
    const qreal x = geometry.playheadX(m_time, m_timing);
    const QColor head = StageStyle::text.resolved(this);
    p.setPen(Qt::NoPen);
    p.setBrush(head);
    p.drawRoundedRect(QRectF(x - 1, 14, 2, StageLane::kHeight - 15), 1, 1);
    p.drawEllipse(QRectF(x - 4, 13, 8, 8));
}

// ---- StageTimeline

StageTimeline::StageTimeline(QWidget *parent)
    : QWidget(parent), m_play(new StagePlayButton(30, 12, this)), m_lane(new StageTimelineLane(this)),
      m_time(new ThemedLabel(QString(), StageType::micro(), StageStyle::faint, this)),
      m_length(new ThemedLabel(QString(), StageType::micro(), StageStyle::faint, this)),
      m_row(new StageJumpRow(this))
{
    setAccessibleName(QStringLiteral("Timeline"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(m_play, 0, Qt::AlignVCenter);
    top->addWidget(m_lane, 1);
    column->addLayout(top);
    auto *times = new QHBoxLayout;
    // The 40 is the play button's 30 plus the spacing of 10, which lines the times up with the
    // lane's left edge.
    times->setContentsMargins(40, 0, 0, 0);
    times->addWidget(m_time);
    times->addStretch(1);
    times->addWidget(m_length);
    column->addLayout(times);
    column->addWidget(m_row);

    // Reads `m_playback` at the click, so this connection outlasts a change of player and does
    // nothing without one.
    connect(m_play, &QAbstractButton::clicked, this, [this] {
        if (m_playback)
            m_playback->toggle();
    });
    connect(m_lane, &StageTimelineLane::picked, this, &StageTimeline::pickChanged);
    connect(m_lane, &StageTimelineLane::scrubbed, this, [this](double render) {
        // Scrubbing moves the playhead and leaves playing or pausing as it was.
        if (m_playback)
            m_playback->seek(render, false);
    });
    connect(m_row, &StageJumpRow::playAcross, this, &StageTimeline::playAcross);
    connect(m_row, &StageJumpRow::putBack, this, &StageTimeline::putBack);
    // Without a player this shows time 0 and gives the button its "Play" texts.
    playbackChanged();
    // `setDraft` returns early for a draft equal to the default, so the length text needs a first
    // value here.
    m_length->setText(lengthText());
}

QString StageTimeline::timeText() const
{
    return m_time->text();
}

QString StageTimeline::lengthText() const
{
    // Computed from the draft and the removals, not from `m_timing`. That is why `setDraft` and
    // `setRemoved` renew the label and `setTiming` does not.
    return Format::timecode(StageTiming::of(m_lane->m_draft, m_lane->m_removed).length());
}

void StageTimeline::setDraft(const StageDraft &draft)
{
    if (m_lane->m_draft == draft)
        return;
    m_lane->m_draft = draft;
    m_length->setText(lengthText());
    m_lane->update();
}

void StageTimeline::setTiming(const StageTiming &timing)
{
    if (m_lane->m_timing == timing)
        return;
    m_lane->m_timing = timing;
    m_lane->update();
}

void StageTimeline::setWords(const QList<TranscriptWord> &words)
{
    if (m_lane->m_words == words)
        return;
    m_lane->m_words = words;
    m_lane->update();
}

void StageTimeline::setSelection(std::optional<TimeSpan> selection)
{
    if (m_lane->m_selection == selection)
        return;
    m_lane->m_selection = selection;
    m_lane->update();
}

void StageTimeline::setRemoved(const StageAutoEdits &removed)
{
    if (m_lane->m_removed == removed)
        return;
    m_lane->m_removed = removed;
    m_length->setText(lengthText());
    m_lane->update();
}

void StageTimeline::setJumps(const QList<StageJump> &jumps)
{
    // The row is told on each call; the comparison below spares just the lane's repaint.
    // `setPicked` does the same.
    m_row->setJumps(jumps);
    if (m_lane->m_jumps == jumps)
        return;
    m_lane->m_jumps = jumps;
    m_lane->update();
}

void StageTimeline::setPicked(std::optional<qsizetype> picked)
{
    m_row->setPicked(picked);
    if (m_lane->m_picked == picked)
        return;
    m_lane->m_picked = picked;
    m_lane->update();
}

void StageTimeline::setPlayback(StagePlayback *playback)
{
    if (m_playback == playback)
        return;
    // Drops all connections from the old player to this widget, so its signals no longer trigger
    // updates. The old player is not deleted.
    if (m_playback)
        disconnect(m_playback, nullptr, this, nullptr);
    m_playback = playback;
    if (playback) {
        connect(playback, &StagePlayback::timeChanged, this, &StageTimeline::playbackChanged);
        connect(playback, &StagePlayback::playingChanged, this, &StageTimeline::playbackChanged);
    }
    // Shows the new player's time and state at once instead of waiting for its next signal; a null
    // player resets them to 0 and paused.
    playbackChanged();
}

void StageTimeline::playbackChanged()
{
    const double time = m_playback ? m_playback->time() : 0;
    const bool playing = m_playback && m_playback->isPlaying();
    m_time->setText(Format::timecode(time));
    // This runs on each time change, so the button is left alone while its state stays the same.
    // The empty tooltip marks the first call, where the state already matches but the texts are
    // still missing.
    if (m_play->playing() != playing || m_play->toolTip().isEmpty()) {
        m_play->setPlaying(playing);
        m_play->setToolTip(playing ? QStringLiteral("Pause (Space)") : QStringLiteral("Play (Space)"));
        m_play->setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    }
    if (m_lane->m_time != time) {
        m_lane->m_time = time;
        m_lane->update();
    }
}

} // namespace tavo
