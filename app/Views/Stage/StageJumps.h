// The jumps of the picture: where a cut or an automatic removal makes the render skip.
#pragma once

#include "StageAutoEdits.h"

namespace tavo {

struct StageJump {
    struct Cause {
        enum class Kind { cut, removed };
        Kind kind = Kind::cut;
        qsizetype cut = 0;  // cut: the index into the unsaved edit's cuts
        StageAutoEdit edit; // removed: the automatic edit
        bool operator==(const Cause &) const = default;

        static Cause ofCut(qsizetype index) { return {Kind::cut, index, {}}; }
        static Cause ofRemoval(const StageAutoEdit &edit) { return {Kind::removed, 0, edit}; }
    };

    qsizetype id = 0;
    Cause cause;
    double s = 0;
    double e = 0;
    bool kept = false; // an automatic removal the user keeps in
    bool operator==(const StageJump &) const = default;

    // "Cut, 0.8 s out", "Pause, 0.8 s out", "Filler, “um”", "False Start".
    QString label() const;
};

namespace StageJumps {
// The jumps of an edit in source order, numbered by position: every cut and every removal the render makes
// that lies inside the clip (not within 0.05 s of either end, where the picture does not jump).
QList<StageJump> list(const StageDraft &draft, const StageAutoEdits &removed);
// "The picture never jumps.", "1 jump. Click its mark to hear it.", "3 jumps. Click a mark to hear one."
QString summary(qsizetype count);
} // namespace StageJumps

} // namespace tavo
