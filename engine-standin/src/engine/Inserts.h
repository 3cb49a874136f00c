// What the stand-in puts over its clips without any AI: a name tag on each clip's first words, a big number
// on each word that is a figure, and the picture a user answers a picture request with. It also records
// who settled each clip's caption style. The render does not draw inserts.
#pragma once

#include "Records/Clip.h"
#include "Records/ClipCut.h"
#include "Records/Review.h"

namespace tavo::standin {

// The guest's name tag over the first words of [from, to) and a big number on each figure said there, in
// time order. The name is "Guest" when the guest has none.
QList<ClipInsert> standInInserts(const QList<TranscriptWord> &words, double from, double to,
                                 const QString &guestName);

// The picture insert an answered request puts on its clip: the file, searched for as the request asked,
// standing on the clip's words from the request's time, split with the speaker below.
ClipInsert pictureInsert(const ResourceRequest &request, const QString &file, const Clip &clip,
                         const QList<TranscriptWord> &words);

// Sets the clip's "caption_style" decision to `style`, decided by `source` ("engine" or "person"); no style
// takes the decision away.
void decideCaptionStyle(Clip &clip, const std::optional<QString> &style, const QString &source);

} // namespace tavo::standin
