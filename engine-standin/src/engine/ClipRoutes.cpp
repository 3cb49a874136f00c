// Clips: the review decision and renaming, the headline, the editor's cut, versions, the prompt edit and the
// transcript; and the engine's picture requests. A change to what a clip shows renders it again.
#include "Cutter.h"
#include "EngineServer.h"
#include "Inserts.h"
#include "Model.h"
#include "Moments.h"

#include <QFileInfo>

namespace tavo::standin {

namespace {

const QStringList kReviews{QStringLiteral("unreviewed"), QStringLiteral("approved"),
                           QStringLiteral("rejected")};
// The refusal in applyCut lists these words in this order.
const QStringList kFormats{QStringLiteral("full"), QStringLiteral("card"), QStringLiteral("bar"),
                           QStringLiteral("duo"), QStringLiteral("stack")};

// Reads and checks the clip inside the caller's transaction, so no render can begin between the
// check and the change that follows it. The routes that change what a clip shows start here; the
// plain PATCH does not.
Clip editableClip(const Tx &tx, const QString &id)
{
    Clip clip = requireClip(tx, id);
    if (!clip.acceptsEdits())
        throw HttpError::conflict(QStringLiteral("The clip is being rendered. Try again when it is ready."));
    return clip;
}

// Queues the clip for a render of its own.
void renderAgain(Clip &clip)
{
    // The cutter's loop picks up pending clips whose job is no longer active. The caller must
    // still write the clip and wake the cutter. The path of the earlier file stays, so a render
    // that fails can fall back on it.
    clip.status = QStringLiteral("pending");
    clip.error.reset();
}

void requirePairs(const QList<QList<double>> &pairs, const char *name)
{
    for (const QList<double> &pair : pairs) {
        // The size is tested first, so the indexes stay inside the pair. Writing the comparison as
        // "not less than" also refuses equal times and values that are not numbers: (3, 3) fails.
        // An empty list passes.
        if (pair.size() != 2 || !(pair[0] < pair[1]))
            throw HttpError::unprocessable(
                QStringLiteral("Each entry of \"%1\" should be a (start, end) pair.")
                    .arg(QLatin1String(name)));
    }
}

// A video of unknown length counts as ending where the clip ends, so the clip can then be
// shortened but not run on.
double videoDuration(const Tx &tx, const Clip &clip)
{
    return requireVideo(tx, clip.videoId).durationS.value_or(clip.endS);
}

// Works on the caller's copy of the clip. A field the body leaves out keeps its present value. A
// refusal part-way throws before the caller writes, so none of the earlier changes are stored.
void applyCut(const Tx &tx, Clip &clip, const ClipCutBody &body)
{
    if (body.startS.has_value() != body.endS.has_value())
        throw HttpError::unprocessable(QStringLiteral("\"start_s\" and \"end_s\" travel together."));
    if (body.startS) {
        // An end a little past the video's (the editor adds a tail after the last word) is the video's end.
        const double end = std::min(*body.endS, videoDuration(tx, clip));
        // The start is held against the shortened end. In a 60 s video, 58 to 61.5 becomes 58 to
        // 60, while 61 to 63 is refused because its end falls back to 60.
        if (*body.startS < 0 || end <= *body.startS)
            throw HttpError::unprocessable(
                QStringLiteral("The clip should start before it ends, inside the video."));
        clip.startS = *body.startS;
        clip.endS = end;
    }
    ClipEdit edit = clip.edit.value_or(ClipEdit{});
    // A list that is present but empty is still a value: it replaces the stored cuts with none,
    // where a missing one leaves them alone.
    if (body.cuts) {
        requirePairs(*body.cuts, "cuts");
        edit.cuts = body.cuts;
    }
    if (body.keepAuto) {
        requirePairs(*body.keepAuto, "keep_auto");
        edit.keepAuto = body.keepAuto;
    }
    if (body.fixes)
        edit.fixes = body.fixes;
    if (body.emphasis)
        edit.emphasis = body.emphasis;
    if (body.teaser) {
        // An empty teaser is let through and stored, which takes the cold open away.
        if (!body.teaser->isEmpty() && (body.teaser->size() != 2 || !((*body.teaser)[0] < (*body.teaser)[1])))
            throw HttpError::unprocessable(
                QStringLiteral("\"teaser\" should be a (start, end) pair or empty."));
        edit.teaser = body.teaser;
    }
    // The body's list replaces the whole earlier one, so an insert it leaves out is dropped. One
    // with exactly the same start and end keeps what the earlier insert held besides the three
    // fields set here; an insert whose times moved starts blank.
    if (body.inserts) {
        QList<ClipInsert> inserts;
        for (const InsertChoice &choice : *body.inserts) {
            ClipInsert insert;
            const QList<ClipInsert> earlier = edit.inserts.value_or(QList<ClipInsert>{});
            const auto same = std::find_if(earlier.begin(), earlier.end(), [&](const ClipInsert &i) {
                return i.s == choice.s && i.e == choice.e;
            });
            if (same != earlier.end())
                insert = *same;
            insert.s = choice.s;
            insert.e = choice.e;
            insert.display = choice.display;
            inserts.append(insert);
        }
        edit.inserts = inserts;
    }
    clip.edit = edit;
    // Captions switched off or given a style are the clip's caption overrides, which the editor reads back.
    if (body.look && *body.look == u"none") {
        // Starts from the overrides the clip has and changes only the switch, so a style chosen
        // earlier stays stored while captions are off.
        ClipOverrides overrides = clip.overrides.value_or(ClipOverrides{});
        ClipCaptions captions = overrides.captions.value_or(ClipCaptions{});
        captions.enabled = false;
        overrides.captions = captions;
        clip.overrides = overrides;
    } else if (body.look) {
        clip.captionLook = body.look;
    }
    // Comes after the look, so a body with both the look "none" and a style ends with captions on.
    // The captions part starts blank here, which drops earlier caption overrides; the other
    // overrides stay.
    if (body.captionStyle) {
        ClipOverrides overrides = clip.overrides.value_or(ClipOverrides{});
        ClipCaptions captions;
        captions.enabled = true;
        captions.styleId = body.captionStyle;
        overrides.captions = captions;
        clip.overrides = overrides;
        // This field is the one captionPosteriors counts by, so later review decisions go to the
        // new style. The decision is noted as a person's, where the first cut notes the engine's.
        clip.captionStyle = body.captionStyle;
        decideCaptionStyle(clip, body.captionStyle, QStringLiteral("person"));
    }
    if (body.format) {
        if (!kFormats.contains(*body.format))
            throw HttpError::unprocessable(
                QStringLiteral("\"format\" should be one of %1.").arg(kFormats.join(u", ")));
        ClipOverrides overrides = clip.overrides.value_or(ClipOverrides{});
        overrides.format = body.format;
        clip.overrides = overrides;
    }
    if (body.headline) {
        clip.title = *body.headline;
        clip.hook = body.headline;
    }
    if (body.pace)
        clip.pace = body.pace;
}

// A render asked for again ("Get the Words") brings the video's words when it has none yet: the stand-in
// text over the video's length.
void makeMissingWords(Tx &tx, const Clip &clip)
{
    const Video video = requireVideo(tx, clip.videoId);
    const auto stored = tx.read<VideoWords>(kind::words, video.id);
    // Words already stored are kept as they are; only a missing or empty list is filled.
    if (stored && !stored->words.isEmpty())
        return;
    VideoWords words;
    if (const auto sidecar = video.sourcePath ? sidecarWords(*video.sourcePath) : std::nullopt)
        words = sidecar->first;
    if (words.words.isEmpty())
        words = standInWords(video.durationS.value_or(clip.endS));
    tx.write(kind::words, video.id, words);
}

HeadlineResult headlineResult(const Clip &clip)
{
    HeadlineResult result;
    result.clip = clip;
    return result;
}

} // namespace

// The handlers share one pattern: check the body, make the change in a single store write, then
// reply with what was stored. Those that may queue a render wake the cutter only after the write.
// Woken sooner, it could look before the change is stored and go back to waiting, up to a second.
// The handlers hold the context by reference, so it must outlive the router.
void addClipRoutes(Router &router, EngineContext &context)
{
    router.add("PATCH", "clips/{}", [&context](Call &call) {
        const auto patch = call.body<ClipPatch>();
        if (patch.review && !kReviews.contains(*patch.review))
            throw HttpError::unprocessable(
                QStringLiteral("\"review\" should be one of %1.").arg(kReviews.join(u", ")));
        if (patch.title && patch.title->trimmed().isEmpty())
            throw HttpError::unprocessable(QStringLiteral("A clip needs a title."));
        const Clip clip = context.store.write([&](Tx &tx) {
            // A clip in its render is accepted here, as this route queues no render. The cutter
            // reads the clip again before it stores a finished render, so a title or review
            // changed meanwhile is kept.
            Clip clip = requireClip(tx, call.param(0));
            // The channel must exist before anything on the clip changes.
            if (patch.channelId)
                tx.require<Channel>(kind::channels, *patch.channelId,
                                    QStringLiteral("No channel with the id \"%1\".").arg(*patch.channelId));
            if (patch.title)
                clip.title = *patch.title;
            if (patch.description)
                clip.description = *patch.description;
            if (patch.review)
                setReview(tx, clip, *patch.review);
            if (patch.hook)
                clip.hook = patch.hook;
            if (patch.channelId)
                clip.channelId = patch.channelId;
            tx.write(kind::clips, clip.id, clip);
            return clip;
        });
        call.reply(clip);
    });

    router.add("POST", "clips/{}/headline", [&context](Call &call) {
        const auto body = call.body<HeadlineBody>();
        // Trimming serves only this test; the headline is stored with the spaces it came with.
        if (body.headline.trimmed().isEmpty())
            throw HttpError::unprocessable(QStringLiteral("A headline needs words."));
        const Clip clip = context.store.write([&](Tx &tx) {
            Clip clip = editableClip(tx, call.param(0));
            clip.title = body.headline;
            clip.hook = body.headline;
            renderAgain(clip);
            // The version is added once the clip holds its new headline, because a restore takes
            // the title, hook and cut back from the stored version. The clip is written after it,
            // as the list of versions is part of the clip.
            addVersion(tx, clip, QStringLiteral("New headline"));
            tx.write(kind::clips, clip.id, clip);
            return clip;
        });
        context.cutter->wake();
        call.reply(headlineResult(clip));
    });

    router.add("PUT", "clips/{}/cut", [&context](Call &call) {
        const auto body = call.body<ClipCutBody>();
        const Clip clip = context.store.write([&](Tx &tx) {
            Clip clip = editableClip(tx, call.param(0));
            // The clip's state was checked first, so even an empty body gets a conflict during a
            // render. Otherwise the clip comes back unchanged, with no new version.
            if (body.isEmpty())
                return clip; // nothing to change, nothing to render
            applyCut(tx, clip, body);
            if (body.refresh.value_or(false))
                makeMissingWords(tx, clip);
            renderAgain(clip);
            addVersion(tx, clip, QStringLiteral("Edited"));
            tx.write(kind::clips, clip.id, clip);
            return clip;
        });
        context.cutter->wake();
        call.reply(headlineResult(clip));
    });

    router.add("POST", "clips/{}/versions/{}/restore", [&context](Call &call) {
        bool ok = false;
        const qint64 number = call.param(1).toLongLong(&ok);
        if (!ok)
            throw HttpError::unprocessable(QStringLiteral("A version is a whole number."));
        const Clip clip = context.store.write([&](Tx &tx) {
            Clip clip = editableClip(tx, call.param(0));
            // Versions are stored under the clip's id and their number, such as "clip7#2" for
            // version 2 of a clip "clip7", so a number finds only this clip's own versions.
            const Clip earlier =
                tx.require<Clip>(kind::clipVersions, clip.id + u'#' + QString::number(number),
                                 QStringLiteral("The clip has no version %1.").arg(number));
            // Only the span, the edit, the words on screen and the caption and override choices
            // come back. The review, description, channel and list of changes stay as they are
            // now.
            clip.startS = earlier.startS;
            clip.endS = earlier.endS;
            clip.edit = earlier.edit;
            clip.title = earlier.title;
            clip.hook = earlier.hook;
            clip.captionLook = earlier.captionLook;
            clip.captionStyle = earlier.captionStyle;
            clip.overrides = earlier.overrides;
            QList<ClipVersion> versions = clip.versions.value_or(QList<ClipVersion>{});
            // Going back adds no version; it moves the "kept" mark to the one restored and takes
            // it off the others.
            for (ClipVersion &version : versions)
                version.kept = version.id == number;
            clip.versions = versions;
            renderAgain(clip);
            tx.write(kind::clips, clip.id, clip);
            return clip;
        });
        context.cutter->wake();
        call.reply(headlineResult(clip));
    });

    router.add("POST", "clips/{}/edit", [&context](Call &call) {
        const auto body = call.body<EditBody>();
        const QString prompt = body.prompt.trimmed();
        if (prompt.isEmpty())
            throw HttpError::unprocessable(QStringLiteral("Say what should change."));
        const ClipEditResult result = context.store.write([&](Tx &tx) {
            Clip clip = editableClip(tx, call.param(0));
            const QString lower = prompt.toLower();
            QString note;
            bool done = true;
            // No AI here: two plain words change the length. Anything else it cannot do: the clip stays
            // as it is and the ask is recorded as failed, saying what could not be done.
            // The length told is what the render will play: the span less the cuts, the cold open and
            // what tightening takes out, as the clip's length reads once it is rendered.
            const auto played = [&] {
                // Reads the clip as it stands at the moment of the call, so the branches below
                // must change the end before they ask for the length.
                return nextTimeline(tx, requireVideo(tx, clip.videoId), clip).duration.value_or(0);
            };
            // Plain substring tests, in this order: "shorter, not longer" shortens the clip.
            if (lower.contains(u"shorter") || lower.contains(u"tighter")) {
                const double length = clip.endS - clip.startS;
                // Takes a fifth off the end of the span and leaves the start: 10 to 40 becomes 10
                // to 34. The span is not cut below one second, so 1.1 s becomes 1 s and not 0.88.
                clip.endS = clip.startS + std::max(1.0, length * 0.8);
                note = QStringLiteral("Stand-in engine (no AI): the clip ends earlier, now %1 s long.")
                           .arg(played(), 0, 'f', 1);
            } else if (lower.contains(u"longer")) {
                // Adds up to 5 s, stopping at the video's end: in a 60 s video, an end at 58 moves
                // to 60.
                clip.endS = std::min(videoDuration(tx, clip), clip.endS + 5);
                note = QStringLiteral("Stand-in engine (no AI): the clip runs on, now %1 s long.")
                           .arg(played(), 0, 'f', 1);
            } else {
                done = false;
                note = QStringLiteral("Stand-in engine (no AI): only \"shorter\", \"tighter\" and \"longer\" "
                                      "change a clip here. Couldn't do: %1")
                           .arg(prompt);
            }
            QList<ClipChange> changes = clip.changes.value_or(QList<ClipChange>{});
            changes.append(ClipChange{prompt, note,
                                      done ? QStringLiteral("applied") : QStringLiteral("failed"), nowIso()});
            clip.changes = changes;
            // The ask is recorded above either way, but only one that changed the clip costs a
            // render and a version. The version's label takes the first 40 characters of the
            // prompt.
            if (done) {
                renderAgain(clip);
                addVersion(tx, clip, QStringLiteral("Asked: %1").arg(prompt.left(40)));
            }
            tx.write(kind::clips, clip.id, clip);
            ClipEditResult result;
            result.clip = clip;
            result.note = note;
            return result;
        });
        context.cutter->wake();
        call.reply(result);
    });

    router.add("GET", "clips/{}/transcript", [&context](Call &call) {
        const ClipTranscript transcript = context.store.read([&](const Tx &tx) {
            const Clip clip = requireClip(tx, call.param(0));
            ClipTranscript transcript;
            transcript.clipId = clip.id;
            // A video without stored words gives an empty transcript, not an error.
            if (const auto words = tx.read<VideoWords>(kind::words, clip.videoId))
                transcript.words =
                    wordsBetween(words->words, clip.startS - 30, clip.endS + 30); // room to widen
            return transcript;
        });
        call.reply(transcript);
    });

    router.add("POST", "requests/{}/answer", [&context](Call &call) {
        const auto body = call.body<RequestAnswerBody>();
        // Checked before the transaction, so a wrong path leaves the request open for another
        // answer.
        if (body.file && !QFileInfo(*body.file).isFile())
            throw HttpError::unprocessable(QStringLiteral("There is no picture at %1.").arg(*body.file));
        const RequestResult result = context.store.write([&](Tx &tx) {
            ResourceRequest request =
                tx.require<ResourceRequest>(kind::requests, call.param(0),
                                            QStringLiteral("No picture request \"%1\".").arg(call.param(0)));
            // Tested in the same transaction that closes the request, so of two answers sent at
            // once only one is taken.
            if (!request.isOpen())
                throw HttpError::conflict(QStringLiteral("The request was already answered."));
            request.status = QStringLiteral("answered");
            tx.write(kind::requests, request.id, request);
            // A picture renders the clip again; a note alone changes nothing on screen.
            if (body.file || body.url) {
                // The request stays answered even when its clip has been deleted since; there is
                // then nothing to render.
                if (auto clip = tx.read<Clip>(kind::clips, request.clipId)) {
                    if (body.file) {
                        const VideoWords words =
                            tx.read<VideoWords>(kind::words, clip->videoId).value_or(VideoWords{});
                        ClipEdit edit = clip->edit.value_or(ClipEdit{});
                        QList<ClipInsert> inserts = edit.inserts.value_or(QList<ClipInsert>{});
                        inserts.append(pictureInsert(request, *body.file, *clip, words.words));
                        // Keeps the inserts in order of their start. The sort is stable, so a new
                        // picture that starts together with an earlier insert comes after it.
                        std::stable_sort(inserts.begin(), inserts.end(),
                                         [](const ClipInsert &a, const ClipInsert &b) { return a.s < b.s; });
                        edit.inserts = inserts;
                        clip->edit = edit;
                    }
                    // A clip in its render keeps the picture for its next one.
                    if (clip->acceptsEdits())
                        renderAgain(*clip);
                    // Written whether or not a render was queued. A render under way reads the
                    // clip again when it ends and changes only the plan inside the edit, so the
                    // new insert is not lost.
                    tx.write(kind::clips, clip->id, *clip);
                }
            }
            RequestResult result;
            result.request = request;
            return result;
        });
        context.cutter->wake();
        call.reply(result);
    });

    router.add("POST", "requests/{}/skip", [&context](Call &call) {
        const RequestResult result = context.store.write([&](Tx &tx) {
            ResourceRequest request =
                tx.require<ResourceRequest>(kind::requests, call.param(0),
                                            QStringLiteral("No picture request \"%1\".").arg(call.param(0)));
            if (!request.isOpen())
                throw HttpError::conflict(QStringLiteral("The request was already answered."));
            // Closes the request without touching the clip, so there is nothing to wake the cutter
            // for. A skipped request is no longer open and cannot be answered later.
            request.status = QStringLiteral("skipped");
            tx.write(kind::requests, request.id, request);
            RequestResult result;
            result.request = request;
            return result;
        });
        call.reply(result);
    });
}

} // namespace tavo::standin
