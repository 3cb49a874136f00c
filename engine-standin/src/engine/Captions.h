// The stand-in's caption styles: one made-up catalogue, served by its route and used by the cutter, the
// style each new clip is given by the cut's brand kit, and the learning report's measure of each style
// (counts of review decisions, not a learning).
#pragma once

#include "Records/Captions.h"
#include "Records/Clip.h"
#include "Records/Learning.h"
#include "Records/Workspace.h"

namespace tavo::standin {

// About eight made-up styles with varied boxes and active kinds; "simple_lime" among them.
const CaptionCatalogue &captionCatalogue();

// The style a new clip at `position` among its video's clips gets: a catalogue style picked by position
// when the kit leaves the style to each clip (so the styles' counts differ), the pinned style when one is
// pinned, none with captions off or on an older look.
std::optional<QString> captionStyleFor(const BrandKit &brand, qint64 position);

// One "caption_style" posterior per style the client's judged clips carry: n the judged clips on it, mean
// their approved share, lift that share over the client's, 1 when there is none to compare with.
QList<Posterior> captionPosteriors(const QList<Clip> &clientClips, const QString &clientId);

} // namespace tavo::standin
