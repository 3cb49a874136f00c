// What the clip editor's model needs of the stage's player: the playback state it reads and the few
// commands it gives. Times are render times, seconds on the rendered clip's own time line.
#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

namespace tavo {

class StagePlayer {
public:
    // What a render time shows: the transcript word under it and whether it lies in the cold open.
    struct Located {
        std::optional<qsizetype> word;
        bool teaser = false;
        bool operator==(const Located &) const = default;
    };
    using Locate = std::function<Located(double)>;

    virtual ~StagePlayer() = default;

    virtual double time() const = 0;
    virtual double duration() const = 0; // 0 until known
    virtual bool isPlaying() const = 0;
    virtual std::optional<qsizetype> word() const = 0;
    virtual bool inTeaser() const = 0;

    // Installs the word look-up (none clears it) and relocates at once.
    virtual void setLocate(Locate locate) = 0;
    // Runs the look-up on the current time.
    virtual void relocate() = 0;
    // Moves the playhead, clamped to the video, and plays when asked.
    virtual void seek(double time, bool play) = 0;
    // Plays or pauses; a play at the end starts again from the beginning.
    virtual void toggle() = 0;
};

} // namespace tavo
