// Publishing, client review links, watched accounts and weekly plans. Nothing leaves this computer: a
// publication that falls due is "published" on a page of the stand-in itself with made-up numbers, a review
// link is a page of the stand-in, and a watched account gets made-up numbers (Posting.h).
#include "Cutter.h"
#include "EngineServer.h"
#include "Model.h"
#include "PlanDraft.h"
#include "Posting.h"

#include <algorithm>

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QTimeZone>
#include <QUrl>

namespace tavo::standin {

namespace {

// Drops milliseconds and converts whatever zone `at` carries, so stored times share one form. The
// readers below parse with Qt::ISODateWithMs, which accepts text without a fraction as well.
QString utcIso(const QDateTime &at)
{
    return at.toUTC().toString(Qt::ISODate); // "2025-03-01T09:00:00Z"
}

// Empty when mainChannel finds none among the stored channels. Publishing goes on without a
// channel in that case, while proposePlan refuses.
std::optional<Channel> mainChannelOf(const Tx &tx, const QString &workspaceId)
{
    return mainChannel(tx.readAll<Channel>(kind::channels), workspaceId);
}

// When each of `count` publications goes out under a schedule: `perDay` a day from the start, evenly spaced.
QList<QDateTime> scheduleTimes(const PublishSchedule &schedule, qsizetype count)
{
    // Text that doesn't match the pattern gives an invalid QDate or QTime instead of an exception,
    // so one test below covers the malformed fields and the unknown zone together.
    const QDate date = QDate::fromString(schedule.startDate, QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(schedule.startTime, QStringLiteral("HH:mm"));
    const QTimeZone zone(schedule.timezone.toUtf8());
    // The range of perDay also protects the arithmetic below: zero would divide by zero, and up to
    // 24 keeps the gap at an hour or more.
    if (!date.isValid() || !time.isValid() || !zone.isValid() || schedule.perDay < 1 || schedule.perDay > 24)
        throw HttpError::unprocessable(
            QStringLiteral("The schedule needs a start date, a time, a known time zone "
                           "and 1 to 24 posts a day."));
    const QDateTime start(date, time, zone);
    QList<QDateTime> times;
    // Whole minutes, rounded down: 3 a day gives 480, 7 a day gives 205. The last gap of a day
    // then takes the few minutes left over.
    const qint64 gapMinutes = 24 * 60 / schedule.perDay;
    for (qsizetype i = 0; i < count; ++i) {
        // With 3 a day from 09:00, i = 4 gives day 1 and slot 1, so the fifth post goes out at
        // 17:00 on the second day. A late start runs past midnight: from 20:00 the second post
        // falls at 04:00 the next morning.
        const qint64 day = i / schedule.perDay;
        const qint64 slot = i % schedule.perDay;
        // addDays works on the calendar in the schedule's zone, so the first post of a day keeps
        // its clock time across a daylight saving change. addSecs then counts real elapsed time
        // from there.
        times.append(start.addDays(day).addSecs(slot * gapMinutes * 60));
    }
    return times;
}

// Only builds the record and takes an id for it; the caller has to write it to the store. Both
// ways to a post, the publish request and an approved plan, come through here, so they start out
// alike as "scheduled".
Publication newPublication(Tx &tx, const Workspace &ws, const Clip &clip, const QString &privacy,
                           const QDateTime &at, const std::optional<QString> &channelId)
{
    Publication publication;
    publication.id = tx.newId(QStringLiteral("pub"));
    publication.workspaceId = ws.id;
    publication.clipId = clip.id;
    publication.platform = QStringLiteral("youtube");
    publication.title = clip.title;
    // The clip's own description wins. The workspace default fills in only when the clip has none
    // and the workspace has publishing settings; otherwise the text stays empty.
    publication.description =
        clip.description.isEmpty() && ws.publishing ? ws.publishing->defaultDescription : clip.description;
    publication.privacy = privacy;
    publication.status = QStringLiteral("scheduled");
    publication.scheduledAt = utcIso(at);
    publication.createdAt = nowIso();
    publication.channelId = channelId;
    return publication;
}

// Shared by the publish request and by retry, so that both refuse a rejected clip in the same
// words.
QString rejectedClip(const Clip &clip)
{
    return QStringLiteral("\"%1\" is rejected, so it is not posted. Approve it first.").arg(clip.title);
}

// dayOfWeek runs from 1 for Monday to 7 for Sunday. Wednesday 2025-03-05 moves back 2 days and
// Sunday 2025-03-09 moves back 6, both to 2025-03-03. Plans are matched by this text, so a week
// must have just one spelling.
QString mondayOf(const QDate &day)
{
    return day.addDays(1 - day.dayOfWeek()).toString(QStringLiteral("yyyy-MM-dd"));
}

// Looks at the host alone, in lower case, and never at the path. Text without a scheme, such as
// "youtube.com/@name", is parsed by QUrl as a path with no host, so it ends at nullopt.
std::optional<QString> platformOf(const QUrl &url)
{
    const QString host = url.host().toLower();
    if (host.endsWith(u"youtube.com") || host == u"youtu.be")
        return QStringLiteral("youtube");
    if (host.endsWith(u"instagram.com"))
        return QStringLiteral("instagram");
    if (host.endsWith(u"tiktok.com"))
        return QStringLiteral("tiktok");
    return std::nullopt;
}

// The week's draft: every approved clip not yet posted, scheduled or planned for another week, in the order
// they were made, on the days the main channel has room for under its cadence. A draft that would propose
// nothing is refused with the reason, and stores no plan.
PostingPlan proposePlan(Tx &tx, const Workspace &ws, const QString &weekStart, const QDateTime &now)
{
    PostingPlan plan;
    plan.workspaceId = ws.id;
    plan.weekStart = weekStart;
    plan.status = QStringLiteral("proposed");
    plan.createdAt = nowIso();
    const std::optional<Channel> channel = mainChannelOf(tx, ws.id);
    if (!channel)
        throw HttpError::conflict(QStringLiteral("Connect a channel to plan posts."));
    // Two separate questions are answered from the same publications: takenClips says which clips
    // may not be proposed again, and posts says which days of the channel are already filled.
    QSet<QString> takenClips;
    QList<QDateTime> posts; // the channel's posts there are, which its cadence counts
    for (const Publication &publication : tx.readAll<Publication>(kind::publications)) {
        // Added before any test of status or channel, so a clip with a publication of whatever
        // kind stays out of the draft. A failed or cancelled one can still be brought back by its
        // own retry.
        takenClips.insert(publication.clipId);
        const bool out = publication.status == u"scheduled" || publication.status == u"uploading" ||
                         publication.status == u"published";
        // A publication made while no main channel existed has no channelId. It is counted against
        // this channel if it belongs to the same workspace.
        const bool here =
            publication.channelId ? *publication.channelId == channel->id : publication.workspaceId == ws.id;
        if (!out || !here)
            continue;
        // The real publishing time counts once there is one; until then the planned time stands in
        // for it.
        const QDateTime at = QDateTime::fromString(publication.publishedAt.value_or(publication.scheduledAt),
                                                   Qt::ISODateWithMs);
        if (at.isValid())
            posts.append(at);
    }
    // Plans for the same week are left out on purpose, because the draft being made takes their
    // place. A rejected plan gives its clips back.
    for (const PostingPlan &other : tx.readAll<PostingPlan>(kind::plans)) {
        if (other.status != u"rejected" && other.weekStart != weekStart) {
            for (const PlanItem &item : other.items)
                takenClips.insert(item.clipId);
        }
    }
    const QDate monday = QDate::fromString(weekStart, QStringLiteral("yyyy-MM-dd"));
    QTimeZone zone(channel->schedule.timezone.toUtf8());
    // The zone here comes from the stored channel, not from the request, so an unknown one falls
    // back to UTC instead of refusing the draft as scheduleTimes does.
    if (!zone.isValid())
        zone = QTimeZone::utc();
    QList<Clip> waiting;
    for (const Clip &clip : clipsOfWorkspace(tx, ws.id)) {
        if (clip.review == u"approved" && clip.status == u"ready" && !takenClips.contains(clip.id))
            waiting.append(clip);
    }
    if (waiting.isEmpty())
        throw HttpError::conflict(
            QStringLiteral("There is nothing to plan: no approved clip is waiting to be posted."));
    // A stored cadence of zero or less is treated as one a day, so that draftTimes and the wording
    // of the plan get a usable number.
    const qint64 perDay = std::max<qint64>(1, channel->schedule.perDay);
    // Gets the number of waiting clips as its limit. The loop below pairs times[i] with
    // waiting[i], so the result must never be longer than the waiting list. It may be shorter when
    // the week has too little room.
    const QList<QDateTime> times =
        draftTimes(monday, channel->schedule.slots, zone, perDay, posts, waiting.size(), now);
    if (times.isEmpty())
        throw HttpError::conflict(
            QStringLiteral("There is nothing to plan this week: its days still ahead have all the posts the "
                           "channel takes."));
    const QString cadence =
        perDay == 1 ? QStringLiteral("one a day") : QStringLiteral("%1 a day").arg(perDay);
    for (qsizetype i = 0; i < times.size(); ++i) {
        PlanItem item;
        item.clipId = waiting[i].id;
        item.channelId = channel->id;
        item.at = utcIso(times[i]);
        item.reason = QStringLiteral("Stand-in plan (no AI): approved clips in the order they were made, on "
                                     "the days the channel has room for, %1.")
                          .arg(cadence);
        plan.items.append(item);
    }
    const QString planned = plan.items.size() == 1
                                ? QStringLiteral("1 approved clip")
                                : QStringLiteral("%1 approved clips").arg(plan.items.size());
    // With 5 clips waiting and 3 times found, the plan holds 3 items and the note ends with " 2
    // more wait for a week with room." Those 2 are in no plan, so a draft for another week can
    // pick them up.
    const qsizetype left = waiting.size() - plan.items.size();
    plan.note =
        QStringLiteral("Stand-in plan: %1 on the days the channel has room for, %2.").arg(planned, cadence);
    if (left > 0)
        plan.note += left == 1 ? QStringLiteral(" 1 more waits for a week with room.")
                               : QStringLiteral(" %1 more wait for a week with room.").arg(left);
    // The id is taken last, after each refusal above, so a draft that is turned down uses none.
    // The caller stores the plan.
    plan.id = tx.newId(QStringLiteral("plan"));
    return plan;
}

// The client's page: each clip with its answer so far, "Approve" and "Ask for changes" with a note. Every
// text from the engine's records and from the client is escaped.
std::string reviewPage(const Review &review, const QList<Clip> &clips)
{
    QString items;
    const QString action = QStringLiteral("/review/%1/answer").arg(review.id.toHtmlEscaped());
    for (const Clip &clip : clips) {
        QString answer;
        if (clip.clientReview == u"approved")
            answer = QStringLiteral("<p>You approved this clip.</p>");
        else if (clip.clientReview == u"changes")
            answer = QStringLiteral("<p>You asked for changes: %1</p>")
                         .arg(clip.clientNote.value_or(QString()).toHtmlEscaped());
        const QString id = clip.id.toHtmlEscaped();
        // All four values go into a single arg call, which fills the places in one pass. With
        // chained calls, a "%2" inside a clip's title would be taken for a place to fill. `answer`
        // is markup already, with its note escaped above, so it is not escaped again.
        items +=
            QStringLiteral("<li><h2>%1</h2>%2"
                           "<form method=\"post\" action=\"%3\"><input type=\"hidden\" name=\"clip\" "
                           "value=\"%4\"><button name=\"answer\" value=\"approved\">Approve</button></form>"
                           "<form method=\"post\" action=\"%3\"><input type=\"hidden\" name=\"clip\" "
                           "value=\"%4\"><textarea name=\"note\"></textarea>"
                           "<button name=\"answer\" value=\"changes\">Ask for changes</button></form></li>")
                .arg(clip.title.toHtmlEscaped(), answer, action, id);
    }
    // `items` is finished markup and goes in as it is, while title and note are escaped here. The
    // single arg call again keeps percent signs in those texts from being replaced.
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head><body>"
                          "<h1>%1</h1><p>%2</p><ul>%3</ul><p><small>A review page of tavo's stand-in engine, "
                          "seen on this computer only.</small></p></body></html>")
        .arg(review.title.toHtmlEscaped(), review.note.toHtmlEscaped(), items)
        .toStdString();
}

// A form's fields (application/x-www-form-urlencoded, "+" for a space).
QMap<QString, QString> formFields(const std::string &body)
{
    QMap<QString, QString> fields;
    for (const QByteArray &pair : QByteArray::fromStdString(body).split('&')) {
        // Only the first "=" separates name and value, so "a=b=c" gives the value "b=c".
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0)
            continue;
        // Plus signs have to become spaces before the percent decoding: "a%2Bb+c" gives "a+b c",
        // while the other order would lose the real plus. The part is taken by value because
        // replace changes it in place.
        auto decode = [](QByteArray part) { return QUrl::fromPercentEncoding(part.replace('+', ' ')); };
        fields.insert(decode(pair.left(eq)), decode(pair.mid(eq + 1)));
    }
    return fields;
}

} // namespace

// Moves each uploading review on by at most one stage per call and answers whether one still has a
// stage to come, so the caller knows to call again. Reviews that went live or failed in this pass
// don't count as pending.
bool advanceReviewUploads(Tx &tx, qint64 stepMs, int port)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    bool pending = false;
    for (Review &review : tx.readAll<Review>(kind::reviews)) {
        if (review.status != u"uploading")
            continue;
        // 0 % when made, 50 % one step later, live a step after that: one step per pass, so each stage is
        // a revision of its own however short the step.
        const QDateTime made = QDateTime::fromString(review.createdAt, Qt::ISODateWithMs);
        // A creation time that can't be read counts as long past, so the review moves on at each
        // pass instead of waiting forever.
        const qint64 elapsed = made.isValid() ? made.msecsTo(now) : stepMs * 2;
        // Both limits count from the creation time. With a step of 1000 ms, 50 % is due at 1000 ms
        // and live at 2000 ms. If the first pass comes only at 5000 ms it still sets 50 %, and the
        // next pass makes the review live.
        const qint64 due = review.progress < 50 ? stepMs : stepMs * 2;
        if (elapsed < due) {
            pending = true;
            continue;
        }
        if (review.progress < 50) {
            // Nothing is uploaded, but a clip without a rendered file could not be.
            for (const QString &clipId : review.clipIds) {
                const std::optional<Clip> clip = tx.read<Clip>(kind::clips, clipId);
                // Checked once, on the way to 50 %. A clip has to exist, have a path, and that
                // path has to be a file on disk. The first one that fails ends the search, and the
                // error names only that one.
                if (!clip || !clip->path || !QFileInfo(*clip->path).isFile()) {
                    review.status = QStringLiteral("failed");
                    review.error =
                        clip ? QStringLiteral("“%1” has no rendered file to upload.").arg(clip->title)
                             : QStringLiteral("The clip %1 is gone, so it couldn't be uploaded.").arg(clipId);
                    break;
                }
            }
            // The loop above may just have set "failed"; such a review keeps its progress and its
            // error and is not pending any more.
            if (review.status == u"uploading") {
                review.progress = 50;
                pending = true;
            }
        } else {
            review.status = QStringLiteral("live");
            review.progress = 100;
            // The address is built only now, from the port of this run, so a review that is still
            // uploading has none to hand out.
            review.url = QStringLiteral("http://127.0.0.1:%1/review/%2").arg(port).arg(review.id);
        }
        // Reached only when the stage changed, since reviews still waiting left the loop above.
        // That saves a write on each idle pass.
        tx.write(kind::reviews, review.id, review);
    }
    return pending;
}

// Handlers keep `context` by reference, so it has to outlive the router. What can be checked from
// the request alone is mostly refused before the store is opened, and checks against records run
// in the same store.write as the change they guard.
void addPublishingRoutes(Router &router, EngineContext &context)
{
    router.add("POST", "publications", [&context](Call &call) {
        const auto body = call.body<PublishBody>();
        if (body.privacy != u"public" && body.privacy != u"unlisted" && body.privacy != u"private")
            throw HttpError::unprocessable(
                QStringLiteral("\"privacy\" should be public, unlisted or private."));
        if (body.clipIds.isEmpty())
            throw HttpError::unprocessable(QStringLiteral("Choose at least one clip."));
        // Without a schedule each clip gets the present moment, so all are due at once. Either way
        // there is one time per clip, which the loop below relies on when it reads times[i].
        const QList<QDateTime> times =
            body.schedule ? scheduleTimes(*body.schedule, body.clipIds.size())
                          : QList<QDateTime>(body.clipIds.size(), QDateTime::currentDateTimeUtc());
        const PublicationList list = context.store.write([&](Tx &tx) {
            const Workspace ws = requireWorkspace(tx, body.workspaceId);
            // Looked up once for the whole request, so all its publications carry the same
            // channel, or none when the workspace has no main channel.
            const std::optional<Channel> channel = mainChannelOf(tx, ws.id);
            PublicationList list;
            for (qsizetype i = 0; i < body.clipIds.size(); ++i) {
                const Clip clip = requireClip(tx, body.clipIds[i]);
                if (clip.status != u"ready")
                    throw HttpError::conflict(QStringLiteral("\"%1\" is not rendered yet.").arg(clip.title));
                if (clip.review == u"rejected")
                    throw HttpError::conflict(rejectedClip(clip));
                const Publication publication =
                    newPublication(tx, ws, clip, body.privacy, times[i],
                                   channel ? std::optional(channel->id) : std::nullopt);
                tx.write(kind::publications, publication.id, publication);
                list.publications.append(publication);
            }
            return list;
        });
        call.reply(list);
    });

    // The numbers of every published post read again for its age.
    router.add("POST", "publications/refresh", [&context](Call &call) {
        // Takes no argument from the request: published posts of all workspaces are read again,
        // not only those of one.
        context.store.write([&](Tx &tx) { readPublished(tx, QDateTime::currentDateTimeUtc()); });
        call.replyRaw("{}");
    });

    // The page a published post's address opens: it says that nothing went to YouTube.
    router.addOpen("GET", "published/{}", [&context](Call &call) {
        const auto publication = context.store.read(
            [&](const Tx &tx) { return tx.read<Publication>(kind::publications, call.param(0)); });
        call.res.status = publication ? 200 : 404;
        call.res.set_content(publication ? publishedPage(*publication)
                                         : std::string("<!doctype html><p>No such post.</p>"),
                             "text/html; charset=utf-8");
    });
    router.addOpen("GET", "watched-post/{}/{}", [](Call &call) {
        call.res.status = 200;
        // toInt gives 0 for text that is not a number, so an odd address shows the page for index
        // 0 instead of an error.
        call.res.set_content(watchedPostPage(call.param(0), call.param(1).toInt()),
                             "text/html; charset=utf-8");
    });
    router.addOpen("GET", "thumb/{}", [](Call &call) {
        call.res.status = 200;
        call.res.set_content(thumbnailBmp(call.param(0)), "image/bmp");
    });

    // The allowed moves are scheduled or failed to canceled, and failed or canceled to scheduled.
    // A post that is uploading or published can't be changed by either action.
    router.add("POST", "publications/{}/{}", [&context](Call &call) {
        const QString action = call.param(1);
        if (action != u"cancel" && action != u"retry")
            throw HttpError::notFound(QStringLiteral("Publications know cancel and retry."));
        const Publication publication = context.store.write([&](Tx &tx) {
            Publication publication = tx.require<Publication>(
                kind::publications, call.param(0),
                QStringLiteral("No publication with the id \"%1\".").arg(call.param(0)));
            if (action == u"cancel") {
                // A failed post is cancelled too: that is how it is dismissed.
                if (publication.status != u"scheduled" && publication.status != u"failed")
                    throw HttpError::conflict(
                        QStringLiteral("Only a scheduled or failed post can be cancelled."));
                publication.status = QStringLiteral("canceled");
            } else {
                if (publication.status != u"failed" && publication.status != u"canceled")
                    throw HttpError::conflict(
                        QStringLiteral("Only a failed or cancelled post can be tried again."));
                // A clip may have been rejected after its post was made, so the verdict is looked
                // at again here. A clip that no longer exists doesn't stop the retry.
                const auto clip = tx.read<Clip>(kind::clips, publication.clipId);
                if (clip && clip->review == u"rejected")
                    throw HttpError::conflict(rejectedClip(*clip));
                publication.status = QStringLiteral("scheduled");
                publication.error.reset();
                // The old time is replaced by the present one, so a retried post is due at once,
                // even if it was cancelled long before its planned time.
                publication.scheduledAt = utcIso(QDateTime::currentDateTimeUtc());
            }
            tx.write(kind::publications, publication.id, publication);
            return publication;
        });
        call.reply(publication);
    });

    router.add("POST", "reviews", [&context](Call &call) {
        const auto body = call.body<ReviewBody>();
        if (body.clipIds.isEmpty())
            throw HttpError::unprocessable(QStringLiteral("Choose at least one clip."));
        const Review review = context.store.write([&](Tx &tx) {
            // Called only for the refusal when the workspace is unknown; the same goes for the
            // clips in the loop below.
            requireWorkspace(tx, body.workspaceId);
            for (const QString &clipId : body.clipIds)
                requireClip(tx, clipId);
            Review review;
            // The identifier is also the page's address, so it is not guessable.
            review.id = QStringLiteral("rev_") + randomToken(12);
            review.workspaceId = body.workspaceId;
            review.title = body.title;
            review.note = body.note;
            // Uploaded a step at a time by the worker (advanceReviewUploads); the address comes once live.
            review.status = QStringLiteral("uploading");
            review.progress = 0;
            review.clipIds = body.clipIds;
            review.createdAt = nowIso();
            tx.write(kind::reviews, review.id, review);
            return review;
        });
        // Woken after the write has finished, so the worker finds the new review when it looks.
        // The cutter may be absent, hence the test.
        if (context.cutter)
            context.cutter->wake();
        call.reply(review);
    });

    // Removes only the review record. The clips and the answers the client gave on them stay,
    // because those answers are kept on the clips.
    router.add("DELETE", "reviews/{}", [&context](Call &call) {
        context.store.write([&](Tx &tx) {
            if (!tx.remove(kind::reviews, call.param(0)))
                throw HttpError::notFound(
                    QStringLiteral("No review link with the id \"%1\".").arg(call.param(0)));
        });
        call.replyRaw("{}");
    });

    router.addOpen("GET", "review/{}", [&context](Call &call) {
        // A page view needs write access because the first one is recorded. Later views find
        // viewedAt set and leave it alone, so it keeps the first time.
        const std::optional<std::string> page =
            context.store.write([&](Tx &tx) -> std::optional<std::string> {
                auto review = tx.read<Review>(kind::reviews, call.param(0));
                if (!review)
                    return std::nullopt;
                if (!review->viewedAt) {
                    review->viewedAt = nowIso();
                    tx.write(kind::reviews, review->id, *review);
                }
                QList<Clip> clips;
                // Clips deleted since the link was made are left out of the page without an error.
                for (const QString &id : review->clipIds) {
                    if (auto clip = tx.read<Clip>(kind::clips, id))
                        clips.append(*clip);
                }
                return reviewPage(*review, clips);
            });
        call.res.status = page ? 200 : 404;
        call.res.set_content(page.value_or("<!doctype html><p>This review link was taken down.</p>"),
                             "text/html; charset=utf-8");
    });

    // The client's answer on one clip of the page. It needs no token: the link's unguessable id is what the
    // client holds, and only that link's own clips can be answered.
    router.addOpen("POST", "review/{}/answer", [&context](Call &call) {
        const QMap<QString, QString> fields = formFields(call.req.body);
        const QString clipId = fields.value(QStringLiteral("clip"));
        const QString answer = fields.value(QStringLiteral("answer"));
        if (answer != u"approved" && answer != u"changes")
            throw HttpError::badRequest(QStringLiteral("Answer with approved or changes."));
        const std::string page = context.store.write([&](Tx &tx) {
            auto review = tx.read<Review>(kind::reviews, call.param(0));
            if (!review)
                throw HttpError::notFound(QStringLiteral("This review link was taken down."));
            // This test has to come before the clip is loaded: the clip id arrives in the form,
            // and without it one link could set answers on clips of another.
            if (!review->clipIds.contains(clipId))
                throw HttpError::notFound(QStringLiteral("That clip is not on this review page."));
            Clip clip = requireClip(tx, clipId);
            clip.clientReview = answer;
            if (answer == u"changes")
                clip.clientNote = fields.value(QStringLiteral("note")).trimmed();
            else
                clip.clientNote.reset();
            tx.write(kind::clips, clip.id, clip);
            QList<Clip> clips;
            qint64 answered = 0;
            // Read after the clip was written, so the page and the count include the answer just
            // given.
            for (const QString &id : review->clipIds) {
                if (auto c = tx.read<Clip>(kind::clips, id)) {
                    clips.append(*c);
                    // Counted afresh instead of adding one, so a client who approves a clip and
                    // then asks for changes is still counted once. Answers belong to the clip, so
                    // one given through another link that holds the same clip counts here too.
                    answered += c->clientReview ? 1 : 0;
                }
            }
            review->answered = answered;
            tx.write(kind::reviews, review->id, *review);
            return reviewPage(*review, clips);
        });
        call.res.status = 200;
        call.res.set_content(page, "text/html; charset=utf-8");
    });

    router.add("POST", "workspaces/{}/watched", [&context](Call &call) {
        const auto body = call.body<WatchBody>();
        const QUrl url(body.url.trimmed());
        const std::optional<QString> platform = platformOf(url);
        if (!url.isValid() || !platform)
            throw HttpError::unprocessable(
                QStringLiteral("Paste the link of a YouTube, Instagram or TikTok profile."));
        const WatchedAccount account = context.store.write([&](Tx &tx) {
            requireWorkspace(tx, call.param(0));
            for (const WatchedAccount &other : tx.readAll<WatchedAccount>(kind::watched)) {
                // Duplicates are found by the exact trimmed text, and only within the workspace.
                // Two workspaces may watch the same account.
                if (other.workspaceId == call.param(0) && other.url == body.url.trimmed())
                    throw HttpError::conflict(QStringLiteral("That account is watched already."));
            }
            WatchedAccount account;
            account.id = tx.newId(QStringLiteral("watch"));
            account.workspaceId = call.param(0);
            account.platform = *platform;
            account.url = body.url.trimmed();
            // The path starts with a slash, so section 0 is empty and section 1 is the first real
            // part: "/@name/videos" gives "name". For a bare host it is empty; the handle then
            // stays unset and the title falls back to the host.
            const QString handle = url.path().section(u'/', 1, 1).remove(u'@');
            if (!handle.isEmpty())
                account.handle = handle;
            account.title = handle.isEmpty() ? url.host() : QStringLiteral("@") + handle;
            // Read at the engine's next tick, into made-up numbers.
            account.status = QStringLiteral("waiting");
            account.createdAt = nowIso();
            tx.write(kind::watched, account.id, account);
            return account;
        });
        call.reply(account);
    });

    router.add("POST", "watched/{}/check", [&context](Call &call) {
        const WatchedAccount account = context.store.write([&](Tx &tx) {
            WatchedAccount account =
                tx.require<WatchedAccount>(kind::watched, call.param(0),
                                           QStringLiteral("No watched account \"%1\".").arg(call.param(0)));
            // Reads the account within the request instead of leaving it for the next tick, so the
            // reply already carries the new numbers.
            readWatchedAccount(account, context.config, QDateTime::currentDateTimeUtc());
            tx.write(kind::watched, account.id, account);
            return account;
        });
        call.reply(account);
    });

    router.add("DELETE", "watched/{}", [&context](Call &call) {
        context.store.write([&](Tx &tx) {
            if (!tx.remove(kind::watched, call.param(0)))
                throw HttpError::notFound(QStringLiteral("No watched account \"%1\".").arg(call.param(0)));
        });
        call.replyRaw("{}");
    });

    router.add("POST", "workspaces/{}/plans", [&context](Call &call) {
        const auto body = call.body<WeekBody>();
        QDate day = QDate::currentDate();
        if (body.weekStart) {
            // Any day of the week is accepted and moved to its Monday below. Without one, the week
            // that holds this computer's local date is planned.
            day = QDate::fromString(*body.weekStart, QStringLiteral("yyyy-MM-dd"));
            if (!day.isValid())
                throw HttpError::unprocessable(QStringLiteral("\"week_start\" should be a day, yyyy-MM-dd."));
        }
        const QString weekStart = mondayOf(day);
        const PostingPlan plan = context.store.write([&](Tx &tx) {
            const Workspace ws = requireWorkspace(tx, call.param(0));
            // At most a proposed plan is replaced. An approved plan for the week blocks a new
            // draft, and a rejected one is left in the store as it is.
            for (const PostingPlan &other : tx.readAll<PostingPlan>(kind::plans)) {
                if (other.workspaceId != ws.id || other.weekStart != weekStart)
                    continue;
                if (other.status == u"approved")
                    throw HttpError::conflict(QStringLiteral("The plan for that week is approved already."));
                if (other.status == u"proposed")
                    tx.remove(kind::plans, other.id); // drafted again
            }
            const PostingPlan plan = proposePlan(tx, ws, weekStart, QDateTime::currentDateTimeUtc());
            tx.write(kind::plans, plan.id, plan);
            return plan;
        });
        call.reply(plan);
    });

    router.add("PATCH", "plans/{}", [&context](Call &call) {
        const auto body = call.body<PlanItemsBody>();
        const PostingPlan plan = context.store.write([&](Tx &tx) {
            PostingPlan plan = tx.require<PostingPlan>(
                kind::plans, call.param(0), QStringLiteral("No plan with the id \"%1\".").arg(call.param(0)));
            if (plan.status != u"proposed")
                throw HttpError::conflict(QStringLiteral("Only a proposed plan can be changed."));
            // The list that was sent replaces the old one entirely: an item left out is dropped
            // from the plan, and the order sent is the order kept.
            QList<PlanItem> items;
            for (const PlanItemBody &sent : body.items) {
                requireClip(tx, sent.clipId);
                tx.require<Channel>(kind::channels, sent.channelId,
                                    QStringLiteral("No channel with the id \"%1\".").arg(sent.channelId));
                if (!QDateTime::fromString(sent.at, Qt::ISODateWithMs).isValid())
                    throw HttpError::unprocessable(
                        QStringLiteral("\"%1\" is not a date and time.").arg(sent.at));
                PlanItem item{sent.clipId, sent.channelId, sent.at, sent.reason, std::nullopt};
                // publicationId can't be set by the request. It is carried over from the old item
                // with the same clip, so an edit of time or reason doesn't lose the link to a
                // post.
                for (const PlanItem &old : plan.items) {
                    if (old.clipId == sent.clipId)
                        item.publicationId = old.publicationId;
                }
                items.append(item);
            }
            plan.items = items;
            tx.write(kind::plans, plan.id, plan);
            return plan;
        });
        call.reply(plan);
    });

    router.add("POST", "plans/{}/{}", [&context](Call &call) {
        const QString action = call.param(1);
        if (action != u"approve" && action != u"reject")
            throw HttpError::notFound(QStringLiteral("Plans know approve and reject."));
        const PostingPlan plan = context.store.write([&](Tx &tx) {
            PostingPlan plan = tx.require<PostingPlan>(
                kind::plans, call.param(0), QStringLiteral("No plan with the id \"%1\".").arg(call.param(0)));
            // Approve and reject both work only once. This also keeps a second approval from
            // making a second set of publications.
            if (plan.status != u"proposed")
                throw HttpError::conflict(QStringLiteral("The plan was decided already."));
            plan.decidedAt = nowIso();
            if (action == u"reject") {
                plan.status = QStringLiteral("rejected");
            } else {
                plan.status = QStringLiteral("approved");
                const Workspace ws = requireWorkspace(tx, plan.workspaceId);
                // Taken by reference because the new publication's id is written into the item
                // below and stored with the plan.
                for (PlanItem &item : plan.items) {
                    const auto clip = tx.read<Clip>(kind::clips, item.clipId);
                    // Items are skipped one by one and don't stop the approval. A skipped item
                    // whose clip is gone or rejected stays in the plan without a publicationId,
                    // which shows that nothing was scheduled for it.
                    if (!clip || item.publicationId || clip->review == u"rejected")
                        continue;
                    // Posts from a plan are public, and they use the item's own channel, which an
                    // edit may have set to another than the main one.
                    const Publication publication =
                        newPublication(tx, ws, *clip, QStringLiteral("public"),
                                       QDateTime::fromString(item.at, Qt::ISODateWithMs), item.channelId);
                    tx.write(kind::publications, publication.id, publication);
                    item.publicationId = publication.id;
                }
            }
            tx.write(kind::plans, plan.id, plan);
            return plan;
        });
        call.reply(plan);
    });
}

} // namespace tavo::standin
