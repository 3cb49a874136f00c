/*
 * Loads a video file into a QMediaPlayer, draws it on a surface as large as the view, and lays a
 * notice and a control bar over it. A load hands the new player to the notice, then to the bar,
 * and then plays or pauses it by autoplay and visibility. From there the player's signals keep the
 * bar current, while the bar's buttons and slider act straight on the player. Whether the bar may
 * show is asked of the notice, through cannotPlay(). Hiding the view pauses playback, except
 * during the switch into or out of full screen.
 */
#include "ClipPlayer.h"

#include "PlayerMemory.h"
#include "PlayerNotice.h"
#include "VideoSurface.h"
#include "Views/Format.h"
#include "Views/Icons.h"
#include "Views/Theme.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaPlayer>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVideoSink>

#include <utility>

namespace tavo {

namespace {

constexpr ThemeColor kPlayerWhite = ThemeColor::rgb(255, 255, 255);
constexpr int barHeight = 36;
// How long the bar stays after the last reveal() before it may hide, in milliseconds: 2.5 seconds.
constexpr int idleMs = 2500;

QToolButton *controlButton(QWidget *parent, const QString &symbol, const QString &tip)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(Icons::icon(symbol, kPlayerWhite));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    // Reached with Tab but not focused by a click, so after a click on a button Space still goes
    // to the view's own key handler.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

ClipPlayer::ClipPlayer(const QUrl &url, bool autoplay, QWidget *parent)
    : QWidget(parent), m_autoplay(autoplay), m_surface(new VideoSurface(VideoSurface::Gravity::Fit, this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Without tracking, move events would come only while a button is held, and a moving pointer
    // would not bring the bar back.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    m_surface->setBackground(Qt::black);
    m_surface->setMouseTracking(true);
    // The bar's constructor may call refresh() but not reveal(): reveal() asks cannotPlay(), which
    // reads m_notice, and that is set only on the next line.
    m_controls = new PlayerControls(this);
    m_notice = new PlayerNotice(this);
    // Comes last because load() uses the surface, the bar and the notice. The view is not visible
    // yet, so autoplay is put off to showEvent() here.
    load(url);
}

ClipPlayer::~ClipPlayer()
{
    // Silence at once, and let go of the surface before it goes; the pipeline is taken down after, away from
    // whatever this view's going is part of (a page switch shows the next page first).
    PlayerMemory::retire(m_player, m_surface->takeSink());
}

void ClipPlayer::setUrl(const QUrl &url)
{
    // The same address is loaded again only when it failed and its local file exists now. A
    // missing clip asked for repeatedly keeps its failed player until the file is there; then the
    // next call loads it.
    if (m_player && m_player->source() == url &&
        !(cannotPlay() && url.isLocalFile() && QFileInfo::exists(url.toLocalFile())))
        return;
    load(url);
}

bool ClipPlayer::cannotPlay() const
{
    return m_notice->isFailed();
}

void ClipPlayer::setAutoplay(bool autoplay)
{
    m_autoplay = autoplay;
}

void ClipPlayer::load(const QUrl &url)
{
    PlayerMemory::releaseLater(m_player);
    m_surface->clear();
    m_url = url;
    auto *player = new QMediaPlayer(this);
    // The audio output is the player's child, so it is destroyed together with it.
    player->setAudioOutput(new QAudioOutput(player));
    player->setVideoOutput(m_surface->videoSink());
    player->setSource(url);
    m_player = player;
    // Qt runs slots in the order they were connected, so whatever the notice connects here runs
    // before the handler below, which relies on the notice's state.
    m_notice->follow(player);
    // Nothing to play or pause: the notice says so in their place.
    connect(player, &QMediaPlayer::errorOccurred, this, [this] {
        if (cannotPlay())
            m_controls->hide();
    });
    m_controls->setPlayer(player);
    // Without autoplay, or out of sight, the file is shown paused on its first picture.
    m_playWhenShown = m_autoplay && !isVisible();
    if (m_autoplay && !m_playWhenShown)
        player->play();
    else
        player->pause();
    Q_EMIT playerChanged(player);
}

void ClipPlayer::setFullScreenShown(bool fullScreen)
{
    if (fullScreen == m_fullScreen)
        return;
    m_fullScreen = fullScreen;
    // Moving between the page and a window of its own hides the view for a moment; playback goes on.
    m_switchingWindow = true;
    if (fullScreen) {
        setWindowFlags(Qt::Window);
        showFullScreen();
    } else {
        setWindowFlags(Qt::Widget);
        showNormal();
        show();
    }
    m_switchingWindow = false;
    m_controls->reveal();
}

int ClipPlayer::heightForWidth(int width) const
{
    // Height for a 9:16 portrait frame. Multiplying first keeps the integer division exact where
    // it can be: 270 * 16 / 9 = 480, the same as sizeHint().
    return width * 16 / 9;
}

QSize ClipPlayer::sizeHint() const
{
    return {270, 480};
}

void ClipPlayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_surface->setGeometry(rect());
    m_notice->setGeometry(rect());
    placeControls();
}

void ClipPlayer::placeControls()
{
    // The bar keeps 12 pixels free on either side and stops growing at 480. A view 270 wide gets a
    // bar of 246 at x = 12, one 800 wide gets 480 at x = 160. Below 24 the width turns negative
    // and is cut to 0.
    const int width = qMin(this->width() - 24, 480);
    m_controls->setGeometry((this->width() - width) / 2, height() - barHeight - 12, qMax(0, width),
                            barHeight);
    m_controls->raise();
}

void ClipPlayer::mouseMoveEvent(QMouseEvent *event)
{
    m_controls->reveal();
    QWidget::mouseMoveEvent(event);
}

void ClipPlayer::enterEvent(QEnterEvent *event)
{
    m_controls->reveal();
    QWidget::enterEvent(event);
}

void ClipPlayer::leaveEvent(QEvent *event)
{
    m_controls->reveal();
    QWidget::leaveEvent(event);
}

void ClipPlayer::keyPressEvent(QKeyEvent *event)
{
    // Outside full screen Escape goes on to the base class, so a parent can still use it.
    if (event->key() == Qt::Key_Escape && m_fullScreen) {
        setFullScreenShown(false);
        return;
    }
    if (event->key() == Qt::Key_Space && m_player) {
        if (m_player->playbackState() == QMediaPlayer::PlayingState)
            m_player->pause();
        else
            m_player->play();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ClipPlayer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The flag is cleared as it is read, so a delayed autoplay starts once. A player paused by
    // hideEvent() stays paused when the view shows again.
    if (std::exchange(m_playWhenShown, false) && m_player)
        m_player->play();
}

void ClipPlayer::hideEvent(QHideEvent *event)
{
    // Off the screen, the player is silent.
    if (!m_switchingWindow && m_player)
        m_player->pause();
    QWidget::hideEvent(event);
}

PlayerControls::PlayerControls(ClipPlayer *owner) : QWidget(owner), m_owner(owner)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_playPause = controlButton(this, QStringLiteral("play.fill"), QStringLiteral("Play"));
    m_position = new QSlider(Qt::Horizontal, this);
    // Dragging the slider must not take the keyboard from the view, which handles Space and
    // Escape.
    m_position->setFocusPolicy(Qt::NoFocus);
    m_position->setAccessibleName(QStringLiteral("Position"));
    QPalette sliderPalette = m_position->palette();
    sliderPalette.setColor(QPalette::Highlight, QColor(255, 255, 255, 220));
    m_position->setPalette(sliderPalette);
    m_time = new QLabel(this);
    m_time->setTextFormat(Qt::PlainText);
    m_time->setFont(Font::withTabularDigits(Font::system(11, QFont::Medium)));
    QPalette timePalette = m_time->palette();
    timePalette.setColor(QPalette::WindowText, QColor(255, 255, 255, 230));
    m_time->setPalette(timePalette);
    m_fullScreen = controlButton(this, QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                 QStringLiteral("Full Screen"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 10, 0);
    row->setSpacing(8);
    row->addWidget(m_playPause);
    row->addWidget(m_position, 1);
    row->addWidget(m_time);
    row->addWidget(m_fullScreen);

    m_idle = new QTimer(this);
    m_idle->setSingleShot(true);
    m_idle->setInterval(idleMs);
    // Hides the bar only during undisturbed playback. When a condition fails the timer is not
    // started again here; the next reveal() or the pointer leaving the bar does that.
    connect(m_idle, &QTimer::timeout, this, [this] {
        const bool playing = m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
        if (playing && !m_hovered && !m_dragging)
            hide();
    });

    connect(m_playPause, &QToolButton::clicked, this, [this] {
        if (!m_player)
            return;
        if (m_player->playbackState() == QMediaPlayer::PlayingState)
            m_player->pause();
        else
            m_player->play();
    });
    connect(m_fullScreen, &QToolButton::clicked, this,
            [this] { m_owner->setFullScreenShown(!m_owner->isFullScreenShown()); });
    connect(m_position, &QSlider::sliderPressed, this, [this] { m_dragging = true; });
    // The flag is cleared first, so that refresh() may move the handle again once the player
    // reports the new position.
    connect(m_position, &QSlider::sliderReleased, this, [this] {
        m_dragging = false;
        if (m_player)
            m_player->setPosition(m_position->value());
        reveal();
    });
    // sliderMoved comes only from the user's drag, not from setValue(), so the positions written
    // by refresh() do not turn into seeks.
    connect(m_position, &QSlider::sliderMoved, this, [this](int value) {
        if (m_player)
            m_player->setPosition(value);
    });
    refresh();
}

void PlayerControls::setPlayer(QMediaPlayer *player)
{
    // The previous player may still be alive at this point. Cutting its signals, lambdas included,
    // keeps its late changes from redrawing or revealing the bar for the new one.
    if (m_player)
        m_player->disconnect(this);
    m_player = player;
    if (player) {
        connect(player, &QMediaPlayer::positionChanged, this, &PlayerControls::refresh);
        connect(player, &QMediaPlayer::durationChanged, this, &PlayerControls::refresh);
        // A change of state also restarts the countdown: after Play the bar goes 2.5 seconds later
        // if left alone, after Pause it stays.
        connect(player, &QMediaPlayer::playbackStateChanged, this, [this] {
            refresh();
            reveal();
        });
    }
    refresh();
    reveal();
}

void PlayerControls::reveal()
{
    if (m_owner->cannotPlay()) {
        hide();
        return;
    }
    show();
    raise();
    // Starting a running timer restarts it, so each call grants the full idle time again.
    m_idle->start();
}

QString PlayerControls::timeText() const
{
    return m_time->text();
}

void PlayerControls::refresh()
{
    const qint64 duration = m_player ? m_player->duration() : 0;
    const qint64 position = m_player ? m_player->position() : 0;
    const bool playing = m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
    // The button shows what a click will do, not the present state: the pause symbol while
    // playing.
    m_playPause->setIcon(
        Icons::icon(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), kPlayerWhite));
    m_playPause->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    m_playPause->setAccessibleName(m_playPause->toolTip());
    // The range is set before the value, because QSlider clamps a value to its current range.
    // Milliseconds are capped at INT_MAX, as the slider holds an int.
    m_position->setRange(0, int(qMin<qint64>(duration, INT_MAX)));
    // During a drag the handle belongs to the user; positions reported by the player would pull it
    // away.
    if (!m_dragging)
        m_position->setValue(int(qMin<qint64>(position, INT_MAX)));
    // The player reports positions before it knows the file's length; till then the length reads as unknown.
    const std::optional<double> length = duration > 0 ? std::optional(duration / 1000.0) : std::nullopt;
    m_time->setText(Format::timecode(position / 1000.0) + QStringLiteral(" / ") + Format::timecode(length));
    m_fullScreen->setIcon(Icons::icon(m_owner->isFullScreenShown()
                                          ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                          : QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                      kPlayerWhite));
}

void PlayerControls::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    // An alpha of 170 out of 255 lets about a third of the picture show through the bar.
    p.fillPath(shape, QColor(20, 20, 22, 170));
}

void PlayerControls::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    reveal();
    QWidget::enterEvent(event);
}

void PlayerControls::leaveEvent(QEvent *event)
{
    // Cleared before the countdown restarts, since the timeout keeps the bar for as long as this
    // is set.
    m_hovered = false;
    m_idle->start();
    QWidget::leaveEvent(event);
}

} // namespace tavo
