#include "StagePlayback.h"

#include "Views/Players/PlayerMemory.h"

#include <QAudioOutput>
#include <QElapsedTimer>
#include <QMediaPlayer>

#include <cmath>

namespace tavo {

namespace {

// Qt's media player on GStreamer, the one frame-exact backend here, with the ways it was measured to
// misbehave handled where they arise.
class MediaPlayerBackend final : public StagePlaybackBackend {
public:
    MediaPlayerBackend()
    {
        m_player.setAudioOutput(&m_audio);
        connect(&m_player, &QMediaPlayer::playbackStateChanged, this, &StagePlaybackBackend::changed);
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this] {
            // A seek asked while the item loaded was kept for now.
            if (m_pending && loaded())
                schedule();
            Q_EMIT changed();
        });
        connect(&m_player, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
            if (m_inFlight && std::llabs(ms - *m_inFlight) < kSettledMs)
                m_inFlight.reset();
        });
    }

    ~MediaPlayerBackend() override
    {
        // The pipeline ends here, with its threads; what they held goes back to the system shortly after.
        m_player.disconnect(this);
        m_player.stop();
        m_player.setVideoOutput(nullptr);
        m_player.setSource(QUrl());
        PlayerMemory::giveBack();
    }

    QMediaPlayer *mediaPlayer() const override { return const_cast<QMediaPlayer *>(&m_player); }

    void setSource(const QUrl &url) override
    {
        m_pending.reset();
        m_inFlight.reset();
        // The player ignores the address it already holds, and a re-rendered clip keeps its path.
        const bool held = !m_player.source().isEmpty();
        m_player.setSource(QUrl());
        // The pipeline of the file it played has ended with its threads: what they held goes back, as when a
        // player goes (each new render of the clip in the editor comes this way).
        if (held)
            PlayerMemory::giveBack();
        m_player.setSource(url);
        // Nothing is drawn until the player has been paused once.
        if (!url.isEmpty())
            m_player.pause();
    }

    bool hasItem() const override { return !m_player.source().isEmpty(); }
    void play() override { m_player.play(); }
    void pause() override { m_player.pause(); }
    bool running() const override { return m_player.playbackState() == QMediaPlayer::PlayingState; }

    void seek(double seconds) override
    {
        m_pending = std::llround(seconds * 1000);
        schedule();
    }

    std::optional<double> position() const override
    {
        // While loading the player reads 0, and until a seek lands it reads where it was.
        if (!loaded() || m_pending)
            return std::nullopt;
        if (m_inFlight && m_since.elapsed() < kSeekPatienceMs)
            return std::nullopt;
        return double(m_player.position()) / 1000.0;
    }

    std::optional<double> duration() const override
    {
        if (!loaded() || m_player.duration() <= 0)
            return std::nullopt;
        return double(m_player.duration()) / 1000.0;
    }

private:
    static constexpr qint64 kSettledMs = 250;
    static constexpr qint64 kSeekPatienceMs = 1500;

    bool loaded() const
    {
        switch (m_player.mediaStatus()) {
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferingMedia:
        case QMediaPlayer::BufferedMedia:
        case QMediaPlayer::EndOfMedia:
            return true;
        default:
            return false;
        }
    }

    // A paused seek blocks for a good while; scrubbing asks for many. They are applied one at a time from
    // the event loop, each taking the latest target, so a burst ends on its last one.
    void schedule()
    {
        if (m_scheduled)
            return;
        m_scheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_scheduled = false;
            apply();
        });
    }

    void apply()
    {
        // Before the item has loaded the player drops a seek: it waits for the status change.
        if (!m_pending || !loaded())
            return;
        const qint64 target = *m_pending;
        m_pending.reset();
        m_inFlight = target;
        m_since.start();
        m_player.setPosition(target);
    }

    QMediaPlayer m_player;
    QAudioOutput m_audio;
    std::optional<qint64> m_pending;  // a target not yet handed to the player
    std::optional<qint64> m_inFlight; // handed to it, not yet reported back
    QElapsedTimer m_since;
    bool m_scheduled = false;
};

} // namespace

StagePlayback::StagePlayback(double time, QObject *parent)
    : StagePlayback(time, std::make_unique<MediaPlayerBackend>(), parent)
{
}

StagePlayback::StagePlayback(double time, std::unique_ptr<StagePlaybackBackend> backend, QObject *parent)
    : QObject(parent), m_backend(std::move(backend)), m_time(time)
{
    m_ticks.setInterval(kTickMs);
    connect(&m_ticks, &QTimer::timeout, this, &StagePlayback::tick);
    connect(m_backend.get(), &StagePlaybackBackend::changed, this, [this] {
        if (m_observing)
            tick();
    });
}

StagePlayback::~StagePlayback()
{
    // The player reports its last changes as it goes; none of them may reach a model half taken apart.
    m_backend->disconnect(this);
    m_ticks.stop();
    m_backend.reset();
}

void StagePlayback::load(const std::optional<QUrl> &url, const QString &key)
{
    if (m_loaded && *m_loaded == key)
        return;
    m_loaded = key;
    m_backend->pause();
    setPlaying(false);
    m_backend->setSource(url.value_or(QUrl()));
    m_observing = true;
    seek(0, false);
    updateTimer();
}

void StagePlayback::stop()
{
    m_backend->pause();
    setPlaying(false);
    m_observing = false;
    m_loaded.reset();
    updateTimer();
}

void StagePlayback::toggle()
{
    if (m_backend->running()) {
        m_backend->pause();
    } else {
        if (m_duration > 0 && m_time >= m_duration - 0.05)
            seek(0, false);
        m_backend->play();
    }
    setPlaying(m_backend->running());
    updateTimer();
}

void StagePlayback::seek(double time, bool play)
{
    double t = time;
    if (m_duration > 0)
        t = std::min(t, m_duration);
    t = std::max(t, 0.0);
    setTime(t);
    m_backend->seek(t);
    relocate();
    if (play) {
        m_backend->play();
        setPlaying(true);
    }
    updateTimer();
}

void StagePlayback::setLocate(Locate locate)
{
    m_locate = std::move(locate);
    relocate();
}

void StagePlayback::relocate()
{
    const Located at = m_locate ? m_locate(m_time) : Located{};
    if (m_word != at.word) {
        m_word = at.word;
        Q_EMIT wordChanged();
    }
    if (m_inTeaser != at.teaser) {
        m_inTeaser = at.teaser;
        Q_EMIT inTeaserChanged();
    }
}

void StagePlayback::tick()
{
    if (const std::optional<double> now = m_backend->position(); now && std::isfinite(*now)) {
        if (std::abs(*now - m_time) > 0.001)
            setTime(*now);
    }
    setPlaying(m_backend->running());
    if (m_backend->hasItem()) {
        if (const std::optional<double> length = m_backend->duration(); length && std::isfinite(*length))
            setDuration(*length);
    }
    relocate();
    updateTimer();
}

void StagePlayback::updateTimer()
{
    const bool run = m_observing && m_backend->running();
    if (run && !m_ticks.isActive())
        m_ticks.start();
    else if (!run && m_ticks.isActive())
        m_ticks.stop();
}

void StagePlayback::setTime(double value)
{
    if (m_time == value)
        return;
    m_time = value;
    Q_EMIT timeChanged();
}

void StagePlayback::setDuration(double value)
{
    if (m_duration == value)
        return;
    m_duration = value;
    Q_EMIT durationChanged();
}

void StagePlayback::setPlaying(bool value)
{
    if (m_playing == value)
        return;
    m_playing = value;
    Q_EMIT playingChanged();
}

} // namespace tavo
