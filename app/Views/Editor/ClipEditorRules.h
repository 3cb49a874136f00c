// The clip editor sheet's rules without widgets: how large the picture is and when the side panel takes its
// narrow form, when the clip counts as busy, the player's key, the header's texts, the footer's status line
// and Apply title, the cold-open line and the flags the action bar is built with.
#pragma once

#include "Records/Clip.h"
#include "Records/ClipCut.h"
#include "Records/Video.h"
#include "Views/Stage/StageAutoEdits.h"
#include "Views/Stage/StageDraft.h"

#include <optional>

namespace tavo::ClipEditorRules {

// The picture's width for a stage `height` tall: 9/16 of the height left by the timeline, the decisions and
// the spacing (at least 220), rounded half away from zero, at most 400.
int pictureWidth(double height);
// The picture's height for its width: 16/9 of it, not rounded.
double pictureHeight(int width);
// The side panel takes its narrow form below 640 points.
bool compact(double width, int pictureWidth);

// Waiting for a render, or rendered and rendering again: the picture shows the overlay, the footer says so.
bool busy(const Clip &clip);
// Rendered and waiting for or in a new render: no edit can be applied.
bool reRendering(const Clip &clip);
// Rendered and ready: it can be asked to render again as it is.
bool canRerender(const Clip &clip);
// The body of a render without changes.
ClipCutBody refreshBody();

// A double in its shortest exact decimal form, a whole number with ".0" (31.0).
QString shortestDecimal(double value);
// "path|status|duration": the player loads the clip again when this changes.
QString playerKey(const Clip &clip);

// The header's title: the unsaved headline when it has one (even an empty one), else the clip's title.
QString title(const Clip &clip, const StageDraft &draft);
// The length and source start the header gives an edit the clip does not play yet.
struct EditSpan {
    double length = 0;
    double start = 0;
    bool operator==(const EditSpan &) const = default;
};
// "0:42 · from 12:05 · Episode 12"; without the clip's video in `videos` the last part is left out. With
// `edit`, its length and start in place of the clip's.
QString subtitle(const Clip &clip, const QList<Video> &videos,
                 const std::optional<EditSpan> &edit = std::nullopt);
// What the header says of an edit that is not what the clip plays: while it has changes, the length the
// status line gives them and the start they have; while the clip renders again, the edit it renders (its
// length and start are the clip's again once the render is in). None otherwise: the clip's own.
std::optional<EditSpan> editSpan(const Clip &clip, int changes, const StageDraft &draft,
                                 const StageAutoEdits &removed);
// Why the clip was cut as it was; none when the plan gives no reason or an empty one.
std::optional<QString> planReason(const Clip &clip);

// The footer's status line: the first of the notice, the render under way and the pending changes.
struct StatusLine {
    enum class Kind { none, notice, busy, changes };
    Kind kind = Kind::none;
    QString text;
    bool operator==(const StatusLine &) const = default;
};
StatusLine statusLine(const std::optional<QString> &notice, bool busy, int changes, const StageDraft &draft,
                      const StageAutoEdits &removed);
// "3 changes · about 0:41 · not rendered yet".
QString changesText(int changes, double seconds);
// "Apply Change", "Apply 3 Changes".
QString applyTitle(int changes);

// The unsaved cold open's words (fixed words as fixed), joined; past 140 characters cut to 139 and "…".
QString teaserText(const StageDraft &draft, const QList<TranscriptWord> &words);

// What the action bar is built with for the selected words; all false without a selection.
struct BarFlags {
    bool isCut = false;
    bool starred = false;
    bool single = false;
    bool operator==(const BarFlags &) const = default;
};
BarFlags barFlags(const StageDraft &draft, const QList<TranscriptWord> &words,
                  std::optional<WordRange> selection);

} // namespace tavo::ClipEditorRules
