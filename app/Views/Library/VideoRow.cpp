/*
 * Shows one video as a clickable card and updates it in place. setVideo() runs refresh(), which
 * sets the texts, job line, error and pill and calls refreshClips() for the poster and the
 * finished clips; refreshClips() also runs alone when only clips changed. Hovering drives an
 * animation whose value paintEvent() mixes into the fill. A click or a key opens the video's
 * screen, and the context menu is filled by VideoMenu. ClipStack is the small fan of posters:
 * cards() picks up to three, and paintEvent() draws those in memory and asks PosterCache for the
 * others.
 */
#include "VideoRow.h"

#include "Views/Kit/RelativeClock.h"

#include "AppModel.h"
#include "VideoMenu.h"
#include "Views/Format.h"
#include "Views/Kit/Accessibility.h"
#include "Views/Kit/ClampedLabel.h"
#include "Views/Kit/FocusRing.h"
#include "Views/Kit/StageTrack.h"
#include "Views/Kit/StatusPill.h"
#include "Views/Kit/Surface.h"
#include "Views/Kit/VideoThumb.h"
#include "Views/PosterCache.h"
#include "Views/Theme.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tavo {

// ---- ClipStack

ClipStack::ClipStack(const QList<Clip> &clips, QWidget *parent) : QWidget(parent)
{
    setFixedSize(74, 60);
    Accessibility::hide(this);
    setClips(clips);
}

QList<ClipStack::Card> ClipStack::cards(const QList<Clip> &clips)
{
    QList<Card> cards;
    for (const Clip &clip : clips) {
        // A clip without a poster takes no place in the fan, so the three cards may come from
        // further down the list.
        if (!clip.posterPath)
            continue;
        // The first, second and third card get the steps −1, 0 and 1: the outer two shift and tilt
        // in opposite directions, and the middle one stands straight.
        const qreal step = qreal(cards.size()) - 1;
        cards.append({clip.id, *clip.posterPath, step * 7, step * 13});
        if (cards.size() == 3)
            break;
    }
    return cards;
}

void ClipStack::setClips(const QList<Clip> &clips)
{
    QList<Card> next = cards(clips);
    // Lists compare in order, so the same clips in another order still repaint, while an unchanged
    // set costs nothing.
    if (next == m_cards)
        return;
    m_cards = std::move(next);
    update();
}

void ClipStack::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF card(30, 53);
    const QColor edge = palette().color(QPalette::Window);
    // The first card lies at the bottom.
    for (const Card &c : m_cards) {
        // Each card moves and turns the painter; without save and restore the next card would
        // start from this one's position and tilt.
        p.save();
        p.translate(width() / 2.0 + c.offsetX, height() / 2.0);
        p.rotate(c.rotation);
        const QRectF box(-card.width() / 2, -card.height() / 2, card.width(), card.height());
        QPainterPath shape;
        shape.addRoundedRect(box, 5, 5);
        p.setClipPath(shape);
        const QSize covering = PosterCache::pixels(this, card);
        if (const std::optional<QImage> poster = PosterCache::imageInMemory(c.posterPath, covering)) {
            // Scaled to fill the card, the overflow cut off evenly.
            const QSizeF scaled = QSizeF(poster->size()).scaled(card, Qt::KeepAspectRatioByExpanding);
            // The origin is the card's centre. A 1600 × 800 poster scales to 106 × 53 and is drawn
            // from x = −53, and the clip keeps the middle 30.
            p.drawImage(QRectF(QPointF(-scaled.width() / 2, -scaled.height() / 2), scaled), *poster);
        } else {
            // Read off the GUI thread (a library shows dozens of these at once), once; plain meanwhile.
            if (!m_asked.contains(c.posterPath)) {
                // Marked before the load starts, because every repaint comes through here while
                // the image is not in memory. A poster that never arrives is asked for once, not
                // on each paint.
                m_asked.insert(c.posterPath);
                PosterCache::load(c.posterPath, covering, this, [this] { update(); });
            }
            p.fillPath(shape, Palette::fillStrong.resolved(this));
        }
        // The clip is lifted so that it does not cut into the outer edge of the outline.
        p.setClipping(false);
        p.setPen(QPen(edge, 1.5));
        p.setBrush(Qt::NoBrush);
        // Inset by half the 1.5 pen so the stroke stays inside the card; the radius shrinks with
        // it, 5 − 0.75 = 4.25.
        p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4.25, 4.25);
        p.restore();
    }
}

// ---- VideoRow

bool VideoRow::isFinished(const Clip &clip)
{
    // Ready alone is not enough, the clip must also have a path. LibraryView counts with this same
    // test, so its subtitle agrees with what the rows treat as finished.
    return clip.status == u"ready" && clip.path.has_value();
}

QString VideoRow::meta(const Video &video, const QDateTime &now)
{
    // Only parts that exist are collected, so a missing channel or duration leaves no stray dot
    // between the others.
    QStringList parts;
    if (video.channel && !video.channel->isEmpty())
        parts << *video.channel;
    if (video.durationS)
        parts << Format::timecode(video.durationS);
    const QString added = Format::relative(video.createdAt, now);
    if (!added.isEmpty())
        parts << added;
    return parts.join(QStringLiteral(" · "));
}

VideoRow::VideoRow(AppModel &store, const Video &video, QWidget *menuParent, QWidget *parent)
    : QWidget(parent), m_store(store), m_video(video), m_menuParent(menuParent)
{
    setObjectName(QStringLiteral("videoRow"));
    setAttribute(Qt::WA_Hover);
    // Tab reaches the row but a click does not focus it, so opening a video with the mouse draws
    // no focus outline.
    setFocusPolicy(Qt::TabFocus);
    FocusRing::leaveOut(this); // it outlines itself
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(16);

    m_thumb = new VideoThumb(video, std::nullopt, 8, this);
    m_thumb->setFixedSize(132, 74);
    row->addWidget(m_thumb, 0, Qt::AlignVCenter);

    auto *text = new QVBoxLayout;
    text->setSpacing(5);
    text->setContentsMargins(0, 0, 0, 0);
    m_title = new ClampedLabel(QString(), Font::system(13.5, QFont::DemiBold), Foreground::Primary, 2, this);
    m_title->setObjectName(QStringLiteral("videoTitle"));
    text->addWidget(m_title);
    m_meta = new ClampedLabel(QString(), Font::system(12), Foreground::Secondary, 1, this);
    m_meta->setObjectName(QStringLiteral("videoMeta"));
    text->addWidget(m_meta);

    // The track and the job line share one box, so hiding it removes both and their top margin
    // from the text column.
    m_trackBox = new QWidget(this);
    auto *track = new QVBoxLayout(m_trackBox);
    track->setContentsMargins(0, 3, 0, 0);
    track->setSpacing(5);
    // An empty job stands in until refresh() hands over a real one; the box stays hidden unless a
    // job is active.
    m_track = new StageTrack(Job{}, 3, m_trackBox);
    m_track->setMaximumWidth(240);
    track->addWidget(m_track);
    m_jobLine = new ClampedLabel(QString(), Font::system(11), Foreground(Palette::wait), 1, m_trackBox);
    m_jobLine->setObjectName(QStringLiteral("jobLine"));
    track->addWidget(m_jobLine);
    text->addWidget(m_trackBox);

    m_error = new ClampedLabel(QString(), Font::system(11), Foreground(Palette::stop), 2, this);
    m_error->setObjectName(QStringLiteral("errorLine"));
    text->addWidget(m_error);
    row->addLayout(text, 1);

    // The text column takes the spare room; the layout's 16 points keep more than the 12 asked for.
    m_stack = new ClipStack({}, this);
    row->addWidget(m_stack, 0, Qt::AlignVCenter);
    m_pill = new StatusPill(Job{}, this);
    row->addWidget(m_pill, 0, Qt::AlignVCenter);

    m_hoverAnimation = new QVariantAnimation(this);
    m_hoverAnimation->setDuration(120);
    m_hoverAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // m_hoverAmount is how far the fade has come, from 0 at rest to 1 when hovered.
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hoverAmount = value.toReal();
        update();
    });
    // The line holds an age that grows while the video stays the same, so it is built again here
    // and set only when its wording changed.
    RelativeClock::follow(this, [this] {
        const QString line = meta(m_video);
        if (m_meta->text() != line)
            m_meta->setText(line);
    });
    refresh();
}

QLabel *VideoRow::titleLabel() const
{
    return m_title;
}

QLabel *VideoRow::errorLine() const
{
    return m_error;
}

void VideoRow::setVideo(const Video &video)
{
    m_video = video;
    refresh();
}

void VideoRow::refreshClips()
{
    const Video &video = m_video;
    const QList<Clip> clips = m_store.clips(video.id);
    QList<Clip> finished;
    for (const Clip &clip : clips) {
        if (isFinished(clip))
            finished.append(clip);
    }
    // The thumb takes the poster of the first clip, finished or not, while the stack shows
    // finished clips only. If that first clip has no poster, none is passed, even when later clips
    // have one.
    const std::optional<QString> poster = clips.isEmpty() ? std::nullopt : clips.first().posterPath;
    m_thumb->setVideo(video, poster);
    m_stack->setVisible(!finished.isEmpty());
    m_stack->setClips(finished);
}

void VideoRow::refresh()
{
    const Video &video = m_video;
    refreshClips();
    if (m_title->text() != video.title)
        m_title->setText(video.title);
    setAccessibleName(video.title);
    const QString line = meta(video);
    if (m_meta->text() != line)
        m_meta->setText(line);

    const std::optional<Job> &job = video.latestJob;
    const bool running = job && job->isActive();
    m_trackBox->setVisible(running);
    if (running) {
        if (!(m_track->job() == *job))
            m_track->setJob(*job);
        // Only an absent message reads as Queued; an empty one is shown as it is.
        const QString message = job->message.value_or(QStringLiteral("Queued"));
        if (m_jobLine->text() != message)
            m_jobLine->setText(message);
    }
    // Requires the error to be present, which is what lets the lines below read its message. A
    // failed job without one shows only its pill.
    const bool failed = !running && job && job->status == u"failed" && job->error;
    m_error->setVisible(failed);
    if (failed && m_error->text() != job->error->message)
        m_error->setText(job->error->message);

    m_pill->setVisible(job.has_value());
    if (job)
        m_pill->setJob(*job);
}

void VideoRow::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_hoverAnimation->stop();
    // Starts from where the last fade got to: leaving at 0.4 runs from 0.4 to 0, so a quick pass
    // of the pointer causes no jump.
    m_hoverAnimation->setStartValue(m_hoverAmount);
    m_hoverAnimation->setEndValue(hovering ? 1.0 : 0.0);
    m_hoverAnimation->start();
}

void VideoRow::enterEvent(QEnterEvent *event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void VideoRow::leaveEvent(QEvent *event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void VideoRow::paintEvent(QPaintEvent *)
{
    // Blends each channel, alpha included, in a straight line: halfway between 0.2 and 0.6 gives
    // 0.4. The light and dark values are mixed separately, so the result is still a colour for
    // both themes.
    auto mix = [t = float(m_hoverAmount)](ThemeColor::Rgba a, ThemeColor::Rgba b) {
        return ThemeColor::Rgba{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                                a.a + (b.a - a.a) * t};
    };
    const ThemeColor fill{mix(Palette::card.light, Palette::fillStrong.light),
                          mix(Palette::card.dark, Palette::fillStrong.dark)};
    QPainter p(this);
    paintSurface(p, QRectF(rect()), 12, fill, this);
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Palette::mark.resolved(this), 1.5));
        // Half the pen width inside the edge, with the card's radius of 12 reduced to match,
        // 11.25.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 11.25, 11.25);
    }
}

void VideoRow::mousePressEvent(QMouseEvent *event)
{
    // Pressing another button while the left one is held also clears this, so the left release
    // that follows opens nothing.
    m_pressed = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void VideoRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The press must have begun on this row and the release must fall inside it; dragging off
    // before letting go cancels the click.
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        m_store.go(Screen::video(m_video.id));
    QWidget::mouseReleaseEvent(event);
}

void VideoRow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_store.go(Screen::video(m_video.id));
        // Returning without the base call leaves the event accepted, so the key does not travel on
        // to the parent, where Space might scroll.
        return;
    }
    QWidget::keyPressEvent(event);
}

QMenu *VideoRow::makeMenu()
{
    // A menu owned by the row would be destroyed with it if the video left the list while the menu
    // was open. LibraryView passes itself as the parent, so there the menu outlives the row.
    auto *menu = new QMenu(m_menuParent ? m_menuParent : this);
    menu->setObjectName(QStringLiteral("videoMenu"));
    VideoMenu::fill(menu, m_store, m_video);
    // Gone once closed; a chosen action runs before the deferred deletion.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    return menu;
}

void VideoRow::contextMenuEvent(QContextMenuEvent *event)
{
    // popup() returns at once, so the menu cannot be deleted here; makeMenu() ties its deletion to
    // closing.
    makeMenu()->popup(event->globalPos());
}

} // namespace tavo
