// The clip editor's player model: one media player for the editor's whole life, and the playback state the
// picture, the transcript and the timeline follow (time, duration, playing, the word under the playhead and
// whether it is in the cold open). Times are render times. The model knows nothing of words or edits: the
// editor hands it the look-up from a time to a word.
#pragma once

#include "StagePlayer.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <memory>

class QMediaPlayer;

namespace tavo {

// What the model drives: a media player, or a scripted one in tests. Times are seconds.
class StagePlaybackBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The player whose picture the stage shows; none for a scripted backend.
    virtual QMediaPlayer *mediaPlayer() const { return nullptr; }
    // Makes `url` the item, loaded anew even when it names the same file; an empty address empties it.
    virtual void setSource(const QUrl &url) = 0;
    virtual bool hasItem() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // Whether the player runs (its rate is not 0).
    virtual bool running() const = 0;
    // A frame-exact move; one asked before the item has loaded waits for it.
    virtual void seek(double seconds) = 0;
    // The playhead; none while the item loads or a seek is under way, when the player's reading is stale.
    virtual std::optional<double> position() const = 0;
    // The item's length; none until it is known.
    virtual std::optional<double> duration() const = 0;

Q_SIGNALS:
    // The playing state or the item's status changed.
    void changed();
};

class StagePlayback : public QObject, public StagePlayer {
    Q_OBJECT
public:
    // A model over its own media player (with audio).
    explicit StagePlayback(double time = 0, QObject *parent = nullptr);
    // A model over `backend`, which it owns.
    StagePlayback(double time, std::unique_ptr<StagePlaybackBackend> backend, QObject *parent = nullptr);
    ~StagePlayback() override;

    static constexpr int kTickMs = 33;

    double time() const override { return m_time; }
    double duration() const override { return m_duration; }
    bool isPlaying() const override { return m_playing; }
    std::optional<qsizetype> word() const override { return m_word; }
    bool inTeaser() const override { return m_inTeaser; }
    // The key of the loaded video; none before the first load and after `stop()`.
    const std::optional<QString> &loaded() const { return m_loaded; }
    bool observing() const { return m_observing; }
    QMediaPlayer *player() const { return m_backend->mediaPlayer(); }
    StagePlaybackBackend &backend() const { return *m_backend; }

    // Loads the video at `url` (none empties the player) unless the video of `key` is loaded already.
    void load(const std::optional<QUrl> &url, const QString &key);
    // Pauses, stops observing the player and forgets the loaded key.
    void stop();
    void toggle() override;
    void seek(double time, bool play) override;
    void setLocate(Locate locate) override;
    void relocate() override;

Q_SIGNALS:
    void timeChanged();
    void durationChanged();
    void playingChanged();
    void wordChanged();
    void inTeaserChanged();

private:
    void tick();
    void setTime(double value);
    void setDuration(double value);
    void setPlaying(bool value);
    void updateTimer();

    std::unique_ptr<StagePlaybackBackend> m_backend;
    double m_time = 0;
    double m_duration = 0;
    bool m_playing = false;
    std::optional<qsizetype> m_word;
    bool m_inTeaser = false;
    Locate m_locate;
    bool m_observing = false;
    std::optional<QString> m_loaded;
    QTimer m_ticks;
};

} // namespace tavo
