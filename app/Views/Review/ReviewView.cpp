#include "ReviewView.h"

#include "AppModel.h"
#include "Engine/WorkPool.h"
#include "ReviewTexts.h"
#include "Views/Clips/ClipFacts.h"
#include "Views/Clips/ClipLastChange.h"
#include "Views/Clips/ClipNumbers.h"
#include "Views/Clips/DecisionButtons.h"
#include "Views/Clips/EditClipButton.h"
#include "Views/Icons.h"
#include "Views/Kit/ClampedLabel.h"
#include "Views/Kit/ClipPoster.h"
#include "Views/Kit/EmptyState.h"
#include "Views/Kit/Eyebrow.h"
#include "Views/Kit/FocusRing.h"
#include "Views/Kit/KeyCap.h"
#include "Views/Kit/KeyedRemoval.h"
#include "Views/Kit/Page.h"
#include "Views/Kit/RankBadge.h"
#include "Views/Kit/TextInput.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Players/ClipPlayer.h"
#include "Views/Players/MediaBackend.h"
#include "Views/Players/VideoSurface.h"
#include "Views/PosterCache.h"
#include "Views/Shell/NeedsYou.h"
#include "Views/Theme.h"
#include "WindowTitle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMediaPlayer>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

namespace tavo {

// ---------------------------------------------------------------- the player's frame

// Holds the current clip's player at the largest 9:16 size that fits, centred, with rounded corners and a
// soft shadow under it.
class PlayerFrame : public QWidget {
public:
    // How long the user stays on a clip before its player is made: longer than the pause between two
    // quick decisions (about 0.4 s at 2.4 a second).
    static constexpr int kSettleMs = 500;
    static constexpr qreal kCorner = 16;
    // Between the steps that take down the players passed over.
    static constexpr int kTeardownStepMs = 60;

    explicit PlayerFrame(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("playerFrame"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumSize(120, 213);
        m_settle.setSingleShot(true);
        m_settle.setInterval(kSettleMs);
        connect(&m_settle, &QTimer::timeout, this, [this] { settle(); });
    }

    ClipPlayer *player() const { return m_player; }

    // The clip editor plays on a sheet over the whole window. A player under it, out of sight, would hold a
    // second decoding pipeline, its frames and decoder threads (about as much memory as the editor's own), so
    // while it is open the frame shows the poster alone, and the player is made again when it closes.
    void setHeld(bool held)
    {
        if (m_held == held)
            return;
        m_held = held;
        if (held) {
            dropPlayers();
            update();
        } else if (!m_clipId.isEmpty()) {
            settle();
        }
    }

    // Another clip is shown at once by its poster; its player (a new one, which plays from the start) comes
    // once the user stays on it. Making a player and taking one down each hold the GUI thread for tens of
    // milliseconds, so quick hands deciding clip after clip would otherwise wait on players nobody watches.
    // The same clip keeps its player, and where it plays.
    void show(const Clip &clip)
    {
        const QUrl url = QUrl::fromLocalFile(clip.path.value_or(QString()));
        if (m_clipId == clip.id) {
            m_url = url;
            m_poster = clip.posterPath;
            if (m_player)
                m_player->setUrl(url);
            return;
        }
        m_clipId = clip.id;
        m_url = url;
        m_poster = clip.posterPath;
        if (m_player) {
            // Silent and out of sight now; taken down once the keys stop.
            m_player->hide();
            m_leaving.append(m_player);
            m_player = nullptr;
        }
        if (!m_held)
            m_settle.start();
        update();
    }
    // The poster of a clip as this frame draws it, to be made before it shows.
    PosterCache::Framing framing(const std::optional<QString> &poster) const
    {
        PosterCache::Framing framing;
        framing.path = poster;
        framing.size = QSizeF(pictureRect().size());
        framing.ratio = devicePixelRatioF();
        framing.radius = kCorner;
        framing.fill = PosterCache::Framing::Fill::Fit;
        framing.background = Qt::black;
        return framing;
    }
    // The clip's player and those passed over go (after their signals have run); none is made until asked.
    void dropPlayers()
    {
        m_settle.stop();
        for (ClipPlayer *leaving : std::exchange(m_leaving, {}))
            if (leaving)
                KeyedRemoval::remove(leaving);
        if (m_player)
            KeyedRemoval::remove(m_player);
        m_player = nullptr;
    }
    void clear()
    {
        dropPlayers();
        m_clipId.clear();
        m_poster.reset();
        update();
    }

    QRect pictureRect() const
    {
        const QRect area = rect().adjusted(0, 0, 0, -20); // room for the shadow below
        int h = area.height();
        int w = qRound(h * 0.5625);
        if (w > area.width()) {
            w = area.width();
            h = qRound(w / 0.5625);
        }
        return QRect(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h);
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    // A clip that waited out of sight gets its player once the user can see it again, after the same stay.
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        // The media framework starts meanwhile, where the window does not wait for it, once the page is
        // painted.
        MediaBackend::startAfterPaint(window());
        if (!m_player && !m_clipId.isEmpty())
            m_settle.start();
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_sheet && (event->type() == QEvent::Hide || event->type() == QEvent::Destroy)) {
            watched->removeEventFilter(this);
            m_sheet = nullptr;
            if (!m_player && !m_clipId.isEmpty())
                m_settle.start();
        }
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *event) override
    {
        // Painted again under every frame of the playing clip (the player's corners show through), so drawn
        // once for each size and copied after. Drawn on the work pool: its layers held Review's first paint
        // for 10 to 20 ms; the frame shows without it until it is there.
        const qreal ratio = devicePixelRatioF();
        QPainter p(this);
        if (!m_shadow.isNull() && m_shadow.deviceIndependentSize() == QSizeF(size()) &&
            m_shadow.devicePixelRatio() == ratio) {
            const QRect dirty = event->rect();
            p.drawImage(dirty, m_shadow,
                        QRectF(QPointF(dirty.topLeft()) * ratio, QSizeF(dirty.size()) * ratio).toRect());
        } else {
            // Resized (a window dragged larger paints every few pixels): the last shadow follows the picture,
            // scaled, until the one for this size is drawn.
            if (!m_shadow.isNull() && !m_shadowPicture.isEmpty()) {
                const QRect picture = pictureRect();
                const qreal scale = qreal(picture.width()) / m_shadowPicture.width();
                const QSizeF drawn = m_shadow.deviceIndependentSize() * scale;
                p.drawImage(
                    QRectF(QPointF(picture.topLeft()) - QPointF(m_shadowPicture.topLeft()) * scale, drawn),
                    m_shadow);
            }
            makeShadow(ratio);
        }
        // Under the player too, until its first picture comes.
        if (!m_clipId.isEmpty() && (!m_player || !m_player->surface()->currentFrame().isValid()))
            paintPoster(p);
    }

private:
    void makeShadow(qreal ratio)
    {
        const QSize box = size();
        if (m_shadowAsked == std::pair(box, ratio))
            return;
        m_shadowAsked = std::pair(box, ratio);
        const QPointer<PlayerFrame> self(this);
        workPool().start([self, box, picture = pictureRect(), ratio] {
            QImage made = shadowOf(box, picture, ratio);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, made = std::move(made), picture] {
                    if (!self)
                        return;
                    self->m_shadowAsked.reset();
                    self->m_shadow = made;
                    self->m_shadowPicture = picture;
                    self->update();
                },
                Qt::QueuedConnection);
        });
    }

    // Black at 25 % spread over about 30 pixels, 16 pixels down, around a picture at `picture` in a frame of
    // `box`.
    static QImage shadowOf(QSize box, const QRect &picture, qreal ratio)
    {
        QImage out((QSizeF(box) * ratio).toSize().expandedTo(QSize(1, 1)),
                   QImage::Format_ARGB32_Premultiplied);
        out.setDevicePixelRatio(ratio);
        out.fill(Qt::transparent);
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF below = QRectF(picture).translated(0, 16);
        constexpr int steps = 10;
        for (int i = steps; i >= 1; --i) {
            const qreal grow = 15.0 * i / steps;
            p.setBrush(QColor(0, 0, 0, int(255 * 0.25 / steps)));
            p.drawRoundedRect(below.adjusted(-grow + 8, -grow + 8, grow - 8, grow - 8), 16 + grow, 16 + grow);
        }
        return out;
    }

    // The clip's poster where its player will be, cut to the player's corners, black behind it as the
    // player's own background is. Framed once for the clip and size on the thread pool (mostly before the
    // clip shows) and copied after: reading, scaling and cutting it here held each key's paint for
    // milliseconds. One not framed yet leaves the black until it is.
    void paintPoster(QPainter &p)
    {
        const QRect picture = pictureRect();
        const PosterCache::Framing poster = framing(m_poster);
        if (const std::optional<QImage> framed = PosterCache::framedInMemory(poster)) {
            p.drawImage(picture.topLeft(), *framed);
            return;
        }
        if (poster.path && !poster.path->isEmpty() && m_framing != poster.path) {
            m_framing = poster.path;
            PosterCache::frame(poster, this, [this](bool framed) {
                m_framing.reset();
                if (framed)
                    update();
            });
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(picture), kCorner, kCorner);
    }

    // The user stays on the clip: its own player is made, then shown (its first paint), then the players
    // left behind are stopped and, later again, taken down. Each of the four holds the GUI thread for tens of
    // milliseconds on a busy machine; events posted together run in one go, so they are kept apart by
    // timers, and the window answers between them.
    void settle()
    {
        QList<QPointer<ClipPlayer>> going = std::exchange(m_leaving, {});
        if (!going.isEmpty()) {
            QTimer::singleShot(2 * kTeardownStepMs, this, [going] {
                for (ClipPlayer *leaving : going)
                    if (leaving && leaving->player())
                        leaving->player()->stop();
            });
            QTimer::singleShot(3 * kTeardownStepMs, this, [going] {
                for (ClipPlayer *leaving : going)
                    if (leaving)
                        KeyedRemoval::remove(leaving);
            });
        }
        if (m_player || m_clipId.isEmpty() || m_held || !inSight())
            return;
        // The session's first player would start the media framework, holding the window still for up to a
        // second: the poster stays until the framework has started on a thread of its own.
        if (!MediaBackend::isStarted()) {
            if (!std::exchange(m_awaitingMedia, true))
                MediaBackend::whenStarted(this, [this] {
                    m_awaitingMedia = false;
                    settle();
                });
            return;
        }
        m_player = new ClipPlayer(m_url, true, this);
        m_player->setObjectName(QStringLiteral("reviewPlayer"));
        m_player->setFocusPolicy(Qt::NoFocus);
        // The poster stays in sight until the player has a picture to show in its place.
        VideoSurface *surface = m_player->surface();
        surface->setBackground(Qt::transparent);
        connect(
            surface, &VideoSurface::frameShown, surface, [surface] { surface->setBackground(Qt::black); },
            Qt::SingleShotConnection);
        // Until it shows, it waits paused on its first picture, behind the poster.
        QTimer::singleShot(kTeardownStepMs, m_player, [this, made = m_player] {
            if (made != m_player)
                return;
            place();
            made->show();
        });
    }

    // Whether the user can see the frame: a page put aside, a window hidden to the tray or a sheet over
    // the window hides it, and a player made then would play where nobody sees it. A sheet is watched, and
    // the clip's player comes once it has gone.
    bool inSight()
    {
        if (!isVisible())
            return false;
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal->window() == window())
            return true;
        const bool overThis = modal->windowModality() == Qt::ApplicationModal ||
                              (modal->parentWidget() && modal->parentWidget()->window() == window());
        if (!overThis)
            return true;
        if (m_sheet != modal) {
            if (m_sheet)
                m_sheet->removeEventFilter(this);
            m_sheet = modal;
            modal->installEventFilter(this);
        }
        return false;
    }

    void place()
    {
        if (!m_player)
            return;
        const QRect r = pictureRect();
        m_player->setGeometry(r);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, r.width(), r.height()), 16, 16);
        m_player->setMask(QRegion(path.toFillPolygon().toPolygon()));
        update();
    }

    QPointer<ClipPlayer> m_player;
    QList<QPointer<ClipPlayer>> m_leaving;
    QString m_clipId;
    QUrl m_url;
    std::optional<QString> m_poster;
    // The poster asked of the thread pool and not framed yet.
    std::optional<QString> m_framing;
    QTimer m_settle;
    QImage m_shadow;
    QRect m_shadowPicture; // where the picture stood in the frame the shadow was drawn for
    // The size and pixel ratio of the shadow being drawn.
    std::optional<std::pair<QSize, qreal>> m_shadowAsked;
    QPointer<QWidget> m_sheet;    // the sheet over the window a clip waits behind
    bool m_held = false;          // the clip editor is open: the poster stands in for the player
    bool m_awaitingMedia = false; // a player is wanted once the media framework has started
};

// ---------------------------------------------------------------- key hints

KeyHint::KeyHint(const QString &key, const QString &label, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_cap = new KeyCap(key, this);
    row->addWidget(m_cap, 0, Qt::AlignVCenter);
    m_label = new ThemedLabel(label, Font::system(11), Foreground::Secondary, this);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
}

QString KeyHint::key() const
{
    return m_cap->shownText();
}
QString KeyHint::label() const
{
    return m_label->text();
}

// ---------------------------------------------------------------- the queue strip

namespace {

constexpr qreal kThumbWidth = 36;
constexpr qreal kCurrentThumbWidth = 44;
constexpr qreal kThumbCorner = 6;

// The rank over the poster's top-left corner and, for the current clip, the accent outline.
class ThumbOverlay : public QWidget {
public:
    explicit ThumbOverlay(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    qint64 rank = 0;
    bool current = false;
    qreal opacity = 1;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setOpacity(opacity);
        p.setRenderHint(QPainter::Antialiasing);
        QFont font = Font::system(9, QFont::Black, Font::Design::Rounded);
        p.setFont(font);
        const QString text = QString::number(rank);
        const QFontMetricsF metrics(font);
        const QRectF badge(3, 3, metrics.horizontalAdvance(text) + 8, metrics.height() + 1);
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::mark.resolved(this));
        p.drawRoundedRect(badge, 3, 3);
        p.setPen(Palette::ink.resolved(this));
        p.drawText(badge, Qt::AlignCenter, text);
        if (current) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Palette::mark.resolved(this), 2));
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
    }
};

class StripThumb : public QAbstractButton {
public:
    explicit StripThumb(QWidget *parent) : QAbstractButton(parent)
    {
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        m_poster = new ClipPoster(std::nullopt, kThumbWidth, kThumbCorner, this);
        m_poster->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_overlay = new ThumbOverlay(this);
    }

    void set(const Clip &clip, bool current)
    {
        const qreal width = current ? kCurrentThumbWidth : kThumbWidth;
        if (m_poster->posterWidth() != width || m_poster->path() != clip.posterPath) {
            delete m_poster;
            m_poster = new ClipPoster(clip.posterPath, width, kThumbCorner, this);
            m_poster->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_poster->show();
            m_overlay->raise();
        }
        // The poster's own size, rounded up as it rounds it: a thumb rounded down would cut its last row.
        const QSize size = m_poster->sizeHint();
        setFixedSize(size);
        m_poster->setGeometry(QRect(QPoint(0, 0), size));
        m_overlay->setGeometry(QRect(QPoint(0, 0), size));
        // The clips after the current one are faded; each part fades itself, as an effect over the whole
        // thumbnail would draw it all again into a picture of its own at every paint.
        const qreal opacity = current ? 1.0 : 0.6;
        m_poster->setOpacity(opacity);
        m_overlay->rank = clip.rank;
        m_overlay->current = current;
        m_overlay->opacity = opacity;
        m_overlay->update();
        setChecked(current);
        setToolTip(Qt::convertFromPlainText(clip.title, Qt::WhiteSpaceNormal));
        setAccessibleName(QStringLiteral("Clip %1, %2").arg(clip.rank).arg(clip.title));
    }

    bool isCurrent() const { return m_overlay->current; }

protected:
    void paintEvent(QPaintEvent *) override {}
    // A press picks the clip; checking is ours, not the click's.
    void nextCheckState() override {}

private:
    ClipPoster *m_poster;
    ThumbOverlay *m_overlay;
};

} // namespace

QueueStrip::QueueStrip(std::function<void(const QString &)> pick, QWidget *parent)
    : QWidget(parent), m_pick(std::move(pick))
{
    setObjectName(QStringLiteral("queueStrip"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    m_row = new QWidget(this);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    outer->addWidget(m_row, 0, Qt::AlignVCenter);
    m_more = new ThemedLabel(QString(), Font::withTabularDigits(Font::system(11, QFont::Medium)),
                             Foreground::Tertiary, this);
    m_more->setObjectName(QStringLiteral("stripMore"));
    outer->addWidget(m_more, 0, Qt::AlignVCenter);
    outer->addStretch(1);
    hide();
}

void QueueStrip::setQueue(const QList<Clip> &queue, const std::optional<QString> &current)
{
    setVisible(queue.size() >= 2);
    const QList<Clip> shown = queue.size() >= 2 ? queue.mid(0, ReviewTexts::kStripThumbnails) : QList<Clip>{};
    QList<QString> order;
    for (const Clip &clip : shown)
        order << clip.id;
    // Thumbnails of clips no longer shown go; new ones are made; the rest stay.
    for (auto it = m_buttons.begin(); it != m_buttons.end();) {
        if (!order.contains(it.key())) {
            KeyedRemoval::remove(it.value());
            it = m_buttons.erase(it);
        } else {
            ++it;
        }
    }
    auto *row = static_cast<QHBoxLayout *>(m_row->layout());
    for (const Clip &clip : shown) {
        auto *button = static_cast<StripThumb *>(m_buttons.value(clip.id));
        if (!button) {
            button = new StripThumb(m_row);
            const QString id = clip.id;
            connect(button, &QAbstractButton::clicked, this, [this, id] {
                if (m_pick)
                    m_pick(id);
            });
            m_buttons.insert(clip.id, button);
        }
        button->set(clip, current && *current == clip.id);
    }
    if (order != m_order) {
        for (const QString &id : order)
            row->removeWidget(m_buttons.value(id));
        for (const QString &id : order) {
            row->addWidget(m_buttons.value(id), 0, Qt::AlignVCenter);
            m_buttons.value(id)->show();
        }
        m_order = order;
    }
    const std::optional<QString> more = ReviewTexts::stripMore(queue.size());
    m_more->setText(more.value_or(QString()));
    m_more->setVisible(more.has_value());
}

QList<PosterCache::Framing> QueueStrip::upcoming(const QList<Clip> &queue, const QString &current,
                                                 qsizetype count) const
{
    QList<PosterCache::Framing> out;
    if (queue.size() < 2)
        return out;
    // The thumbnails the strip makes as the clips before them leave it, and the one of the clip after the
    // current one, which shows larger once a decision makes it the current one.
    const auto framing = [this](const Clip &clip, qreal width) {
        return ClipPoster::framing(clip.posterPath, width, kThumbCorner, this);
    };
    const qsizetype at = ReviewTexts::currentIndex(queue, current);
    if (at >= 0 && at + 1 < queue.size())
        out << framing(queue.at(at + 1), kCurrentThumbWidth);
    for (qsizetype i = ReviewTexts::kStripThumbnails;
         i < std::min(queue.size(), ReviewTexts::kStripThumbnails + count); ++i)
        out << framing(queue.at(i), kThumbWidth);
    return out;
}

QList<QAbstractButton *> QueueStrip::thumbnails() const
{
    QList<QAbstractButton *> out;
    for (const QString &id : m_order)
        out << m_buttons.value(id);
    return out;
}

std::optional<QString> QueueStrip::highlighted() const
{
    for (const QString &id : m_order) {
        if (static_cast<StripThumb *>(m_buttons.value(id))->isCurrent())
            return id;
    }
    return std::nullopt;
}

QString QueueStrip::moreText() const
{
    return m_more->isVisibleTo(this) ? m_more->text() : QString();
}

// ---------------------------------------------------------------- the screen

namespace {

// How many clips ahead of the current one have their pictures made before they show.
constexpr qsizetype kFramedAhead = 6;

} // namespace

ReviewView::ReviewView(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("reviewView"));
    new WindowTitle(this, QStringLiteral("Review"));
    m_stack = new QStackedLayout(this);

    // The reviewing form.
    m_reviewing = new QWidget(this);
    m_reviewing->setObjectName(QStringLiteral("reviewingForm"));
    m_reviewing->setFocusPolicy(Qt::StrongFocus);
    m_reviewing->setAttribute(Qt::WA_MacShowFocusRect, false);
    FocusRing::leaveOut(m_reviewing);
    auto *row = new QHBoxLayout(m_reviewing);
    row->setContentsMargins(32, 32, 32, 32);
    row->setSpacing(32);

    auto *left = new QVBoxLayout;
    left->setSpacing(16);
    m_playerFrame = new PlayerFrame(m_reviewing);
    left->addWidget(m_playerFrame, 1);
    m_strip = new QueueStrip(
        [this](const QString &id) {
            m_currentId = id;
            refresh();
        },
        m_reviewing);
    left->addWidget(m_strip);
    row->addLayout(left, 1);

    auto *scroll = new QScrollArea(m_reviewing);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    auto *right = new QWidget;
    right->setAutoFillBackground(false);
    right->setFixedWidth(340);
    auto *column = new QVBoxLayout(right);
    column->setContentsMargins(0, 24, 0, 0);
    column->setSpacing(16);
    m_eyebrow = new Eyebrow(QString(), std::nullopt, right);
    column->addWidget(m_eyebrow);
    m_videoTitle = new ClampedLabel(QString(), Font::system(13), Foreground::Secondary, 2, right);
    m_videoTitle->setObjectName(QStringLiteral("videoTitle"));
    column->addWidget(m_videoTitle);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    m_rank = new RankBadge(0, right);
    titleRow->addWidget(m_rank, 0, Qt::AlignTop);
    m_title = new ThemedLabel(QString(), Font::system(24, QFont::Bold), Foreground::Primary, right);
    m_title->setObjectName(QStringLiteral("clipTitle"));
    m_title->setWordWrap(true);
    titleRow->addWidget(m_title, 1);
    column->addLayout(titleRow);
    m_summary = new ThemedLabel(QString(), Font::system(14), Foreground::Secondary, right);
    m_summary->setObjectName(QStringLiteral("clipSummary"));
    m_summary->setWordWrap(true);
    column->addWidget(m_summary);
    m_hook = new QWidget(right);
    m_hook->setToolTip(QStringLiteral("The headline shown on the video"));
    auto *hook = new QHBoxLayout(m_hook);
    hook->setContentsMargins(0, 0, 0, 0);
    hook->setSpacing(6);
    hook->addWidget(new SymbolView(QStringLiteral("textformat.size"), 12, Foreground::Secondary, m_hook), 0,
                    Qt::AlignTop);
    m_hookText = new ThemedLabel(QString(), Font::system(12, QFont::Medium), Foreground::Secondary, m_hook);
    m_hookText->setWordWrap(true);
    hook->addWidget(m_hookText, 1);
    column->addWidget(m_hook);
    // The clip views are made with the first clip shown and handed every later one.
    auto *clipViews = new QVBoxLayout;
    clipViews->setSpacing(16);
    clipViews->setObjectName(QStringLiteral("clipViews"));
    column->addLayout(clipViews);
    column->addStretch(1);
    scroll->setWidget(right);
    scroll->setFixedWidth(340 + scroll->verticalScrollBar()->sizeHint().width());
    row->addWidget(scroll);
    m_stack->addWidget(m_reviewing);

    // The waiting form.
    m_waiting = new Page(QStringLiteral("Review"),
                         QStringLiteral("Nothing to decide yet. These are being cut now."), 1040, this);
    auto *list = new QWidget;
    m_runningList = new QVBoxLayout(list);
    m_runningList->setContentsMargins(0, 0, 0, 0);
    m_runningList->setSpacing(8);
    m_waiting->addContent(list);
    m_stack->addWidget(m_waiting);

    m_caughtUpHolder = new QWidget(this);
    new QVBoxLayout(m_caughtUpHolder);
    m_caughtUpHolder->layout()->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_caughtUpHolder);

    for (auto signal : {&AppModel::allClipsChanged, &AppModel::allVideosChanged, &AppModel::workspacesChanged,
                        &AppModel::workspaceIdChanged})
        connect(&m_store, signal, this, &ReviewView::refresh);
    const auto holdPlayer = [this] { m_playerFrame->setHeld(m_store.editorClipId().has_value()); };
    connect(&m_store, &AppModel::editorClipIdChanged, this, holdPlayer);
    holdPlayer();
    refresh();
}

ReviewView::~ReviewView()
{
    if (m_filtering)
        qApp->removeEventFilter(this);
}

QWidget *ReviewView::waitingPage() const
{
    return m_waiting;
}

ClipPlayer *ReviewView::player() const
{
    return m_playerFrame->player();
}

std::optional<Clip> ReviewView::current(const QList<Clip> &queue) const
{
    return ReviewTexts::current(queue, m_currentId);
}

bool ReviewView::move(int step, const QList<Clip> &queue)
{
    m_currentId = ReviewTexts::moved(queue, m_currentId, step);
    refresh();
    return true;
}

void ReviewView::decide(const QString &review)
{
    std::optional<Clip> clip;
    {
        const QList<Clip> queue = m_store.reviewQueue();
        clip = current(queue);
        if (!clip)
            return;
        // The following clip is chosen before the store takes the decided one out of the queue.
        m_currentId = ReviewTexts::afterDecision(queue, m_currentId);
    }
    m_store.setReview(*clip, review);
    refresh();
}

void ReviewView::refresh()
{
    const QList<Clip> queue = m_store.reviewQueue();
    const Form before = m_form;
    if (const std::optional<Clip> clip = current(queue)) {
        m_form = Form::Reviewing;
        showClip(*clip, queue);
        m_stack->setCurrentWidget(m_reviewing);
    } else {
        m_playerFrame->clear();
        m_shownId.clear();
        if (!m_store.activeJobs().isEmpty()) {
            m_form = Form::Waiting;
            refreshWaiting();
            m_stack->setCurrentWidget(m_waiting);
        } else {
            m_form = Form::CaughtUp;
            refreshCaughtUp();
            m_stack->setCurrentWidget(m_caughtUpHolder);
        }
    }
    // The form takes the keyboard each time it comes up, so keys work without a click.
    if (m_form == Form::Reviewing && before != Form::Reviewing && isVisible())
        m_reviewing->setFocus(Qt::OtherFocusReason);
}

void ReviewView::showClip(const Clip &clip, const QList<Clip> &queue)
{
    const qsizetype index = queue.indexOf(clip);
    m_eyebrow->setText(ReviewTexts::queueEyebrow(index, queue.size()));
    const std::optional<Video> video = m_store.video(clip.videoId);
    m_videoTitle->setText(video ? video->title : QString());
    m_videoTitle->setVisible(video.has_value());
    m_rank->setRank(clip.rank);
    m_title->setText(clip.title);
    const std::optional<QString> summary = ReviewTexts::reviewSummary(clip);
    m_summary->setText(summary.value_or(QString()));
    m_summary->setVisible(summary.has_value());
    const bool hook = clip.hook && !clip.hook->isEmpty();
    m_hookText->setText(hook ? *clip.hook : QString());
    m_hook->setVisible(hook);

    if (!m_numbers) {
        auto *views = m_reviewing->findChild<QVBoxLayout *>(QStringLiteral("clipViews"));
        QWidget *host = m_eyebrow->parentWidget();
        m_numbers = new ClipNumbers(clip, 12, host);
        m_facts = new ClipFacts(m_store, clip, host);
        m_decisions = new DecisionButtons(m_store, clip, true, host);
        m_edit = new EditClipButton(m_store, clip, host);
        auto *hints = new QWidget(host);
        hints->setObjectName(QStringLiteral("keyHints"));
        auto *hintRow = new QHBoxLayout(hints);
        hintRow->setContentsMargins(0, 0, 0, 0);
        hintRow->setSpacing(12);
        hintRow->addWidget(new KeyHint(QStringLiteral("A"), QStringLiteral("Approve"), hints));
        hintRow->addWidget(new KeyHint(QStringLiteral("X"), QStringLiteral("Reject"), hints));
        hintRow->addWidget(new KeyHint(QStringLiteral("←→"), QStringLiteral("Move"), hints));
        hintRow->addWidget(new KeyHint(QStringLiteral("⏎"), QStringLiteral("Open"), hints));
        hintRow->addStretch(1);
        m_lastChange = new ClipLastChange(clip, host);
        views->addWidget(m_numbers);
        views->addWidget(m_facts);
        views->addSpacing(8);
        views->addWidget(m_decisions);
        views->addWidget(m_edit);
        views->addSpacing(2);
        views->addWidget(hints);
        views->addSpacing(12);
        views->addWidget(m_lastChange);
    } else {
        m_numbers->setClip(clip);
        m_facts->setClip(clip);
        m_decisions->setClip(clip);
        m_edit->setClip(clip);
        m_lastChange->setClip(clip);
    }
    m_playerFrame->show(clip);
    m_strip->setQueue(queue, clip.id);
    // What the next keys show is framed meanwhile, once for each clip shown rather than at every snapshot:
    // the player's poster of the clips after this one and before it, and the thumbnails that come into the
    // strip as clips leave it. In batches, so the thread pool is woken once every few keys.
    if (clip.id != m_shownId) {
        QList<PosterCache::Framing> player;
        for (qsizetype at = index + 1; at < std::min(queue.size(), index + 1 + kFramedAhead); ++at)
            player << m_playerFrame->framing(queue.at(at).posterPath);
        QList<PosterCache::Framing> strip = m_strip->upcoming(queue, clip.id, kFramedAhead);
        const auto soon = [](const QList<PosterCache::Framing> &ahead) {
            return std::any_of(ahead.cbegin(), ahead.cbegin() + std::min<qsizetype>(2, ahead.size()),
                               [](const PosterCache::Framing &f) { return !PosterCache::kept(f); });
        };
        QList<PosterCache::Framing> wanted;
        if (soon(player))
            wanted << player;
        if (soon(strip))
            wanted << strip;
        if (index > 0)
            wanted << m_playerFrame->framing(queue.at(index - 1).posterPath);
        PosterCache::prepare(wanted);
    }
    m_shownId = clip.id;
}

void ReviewView::refreshWaiting()
{
    const QList<Job> jobs = m_store.activeJobs();
    QSet<QString> ids;
    for (const Job &job : jobs)
        ids.insert(job.id);
    for (auto it = m_running.begin(); it != m_running.end();) {
        if (!ids.contains(it.key())) {
            KeyedRemoval::remove(it.value());
            it = m_running.erase(it);
        } else {
            ++it;
        }
    }
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        const Job &job = jobs.at(i);
        RunningRow *row = m_running.value(job.id);
        if (!row) {
            row = new RunningRow(m_store, job, m_runningList->parentWidget());
            m_running.insert(job.id, row);
        } else {
            row->setJob(job);
        }
        if (m_runningList->indexOf(row) != i) {
            m_runningList->removeWidget(row);
            m_runningList->insertWidget(int(i), row);
        }
    }
}

void ReviewView::refreshCaughtUp()
{
    const bool approved = !m_store.approved().isEmpty();
    if (m_caughtUp && m_caughtUpWithApproved == approved)
        return;
    KeyedRemoval::remove(m_caughtUp);
    m_caughtUpWithApproved = approved;
    AppModel *store = &m_store;
    const EmptyState::Action action =
        approved ? EmptyState::Action{QStringLiteral("See Approved"),
                                      [store] { store->go(Screen::of(Screen::Kind::Approved)); }}
                 : EmptyState::Action{QStringLiteral("Go to Library"),
                                      [store] { store->go(Screen::of(Screen::Kind::Library)); }};
    m_caughtUp = new EmptyState(
        QStringLiteral("checkmark.seal"), QStringLiteral("All caught up"),
        approved ? QStringLiteral("Every clip has a decision. Your approved clips are ready to post.")
                 : QStringLiteral(
                       "New clips land here as soon as they render. Paste a link in the Library to start."),
        action, m_caughtUpHolder);
    m_caughtUp->setObjectName(QStringLiteral("caughtUp"));
    m_caughtUpHolder->layout()->addWidget(m_caughtUp);
}

QString ReviewView::eyebrowText() const
{
    return m_form == Form::Reviewing
               ? ReviewTexts::queueEyebrow(ReviewTexts::currentIndex(m_store.reviewQueue(), m_currentId),
                                           m_store.reviewQueue().size())
               : QString();
}
QString ReviewView::titleText() const
{
    return m_title->text();
}
QString ReviewView::videoTitleText() const
{
    return m_videoTitle->isVisibleTo(m_reviewing) ? m_videoTitle->text() : QString();
}
QString ReviewView::summaryText() const
{
    return m_summary->isVisibleTo(m_reviewing) ? m_summary->text() : QString();
}
QString ReviewView::hookText() const
{
    return m_hook->isVisibleTo(m_reviewing) ? m_hookText->text() : QString();
}

void ReviewView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
    if (m_form == Form::Reviewing)
        m_reviewing->setFocus(Qt::OtherFocusReason);
}

void ReviewView::hideEvent(QHideEvent *event)
{
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    QWidget::hideEvent(event);
}

bool ReviewView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    // Only keys typed into this window while the reviewing form, or something inside it, has the focus.
    auto *target = qobject_cast<QWidget *>(watched);
    QWidget *focus = QApplication::focusWidget();
    if (!target || m_form != Form::Reviewing || !m_reviewing->isVisible() || target->window() != window() ||
        !focus || (focus != m_reviewing && !m_reviewing->isAncestorOf(focus)))
        return QWidget::eventFilter(watched, event);
    return handleKey(static_cast<QKeyEvent *>(event), type == QEvent::KeyPress);
}

bool ReviewView::handleKey(QKeyEvent *event, bool press)
{
    if (TextInput::hasFocus())
        return false;
    if (event->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier))
        return false;
    const int key = event->key();
    const bool known = key == Qt::Key_A || key == Qt::Key_X || key == Qt::Key_Left || key == Qt::Key_Right ||
                       key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!known)
        return false;
    // The queue is not held past this look: a decision then takes its clip out of the store's own list
    // rather than out of a copy made because this one still shared it.
    const std::optional<Clip> clip = current(m_store.reviewQueue());
    if (!clip)
        return false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Only a ready clip with a file opens; otherwise the key goes on as if unseen.
        if (clip->status != u"ready" || !clip->path)
            return false;
        if (press)
            m_store.setEditorClipId(clip->id);
        event->accept();
        return true;
    }
    event->accept();
    if (!press)
        return true; // taken before any shortcut or control sees it; acted on at the press
    switch (key) {
    case Qt::Key_A:
    case Qt::Key_X:
        // A key held down would decide a run of clips: only the first press counts.
        if (!event->isAutoRepeat())
            decide(key == Qt::Key_A ? QStringLiteral("approved") : QStringLiteral("rejected"));
        return true;
    case Qt::Key_Left:
        return move(-1, m_store.reviewQueue());
    case Qt::Key_Right:
        return move(+1, m_store.reviewQueue());
    }
    return false;
}

} // namespace tavo
