/*
 * Turns publications, channel histories and watched accounts into the strings, symbols, colours
 * and canvas points that the views draw. The functions keep no state between calls: each works
 * from its arguments and returns a fresh value. Many choose by the record's status string, and the
 * order of those tests decides which text wins. Lines with optional parts collect them in a list
 * and join it with the shared dot, so a missing part leaves no stray separator. Perf::groups
 * returns pointers into the caller's list, and the three functions after it return copies instead.
 */
#include "PublishTexts.h"

#include "Common/LocaleFormat.h"
#include "Common/WebLink.h"
#include "Views/Format.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tavo::PublishTexts {

namespace {

const QString kDot = QStringLiteral(" · ");

// Only exactly 1 is singular, so 0 reads "0 clips".
QString clipsPhrase(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 clip") : QString::number(count) + QStringLiteral(" clips");
}

} // namespace

// The fields are filled by position: line symbol, line text, stop flag, then block symbol, title
// and colour. Several neighbours share a type, so a reordered StatusLook would still compile and
// show the wrong text.
StatusLook statusLook(const Publication &p)
{
    if (p.status == u"scheduled") {
        // Formatted once because the line and the block title show the same time.
        const QString when = Format::dateTime(p.scheduledAt);
        return {QStringLiteral("clock"),
                when,
                false,
                QStringLiteral("clock"),
                QStringLiteral("Goes to YouTube ") + when,
                Palette::wait};
    }
    if (p.status == u"uploading")
        return {QStringLiteral("arrow.up.circle"),
                QStringLiteral("Uploading ") + QString::number(p.progress) + u'%',
                false,
                QStringLiteral("arrow.up.circle"),
                QStringLiteral("Uploading to YouTube"),
                Palette::wait};
    if (p.status == u"published")
        return {QStringLiteral("play.fill"),
                Count::compact(p.views) + QStringLiteral(" views"),
                false,
                QStringLiteral("play.rectangle.fill"),
                QStringLiteral("On YouTube since ") + Format::relative(p.publishedAt),
                Palette::go};
    // Every status other than the three above ends here, an unknown one included. All read "Not
    // published", but only "failed" sets the stop flag and the stop colour.
    const bool failed = p.status == u"failed";
    return {QStringLiteral("exclamationmark.triangle.fill"),
            QStringLiteral("Not published"),
            failed,
            QStringLiteral("exclamationmark.triangle.fill"),
            QStringLiteral("Couldn't publish to YouTube"),
            failed ? Palette::stop : Palette::wait};
}

QString blockNumbers(const Publication &p)
{
    return Count::compact(p.views) + QStringLiteral(" views") + kDot + Count::compact(p.likes) +
           QStringLiteral(" likes") + kDot + Count::compact(p.comments) + QStringLiteral(" comments");
}

// The privacy value goes into the sentence as it is stored, so any value but "public" gives a
// line.
std::optional<QString> visibilityLine(const Publication &p)
{
    if (p.privacy == u"public")
        return std::nullopt;
    return QStringLiteral("This video is ") + p.privacy + QStringLiteral(" on YouTube.");
}

// The link entries depend on the URL and the others on the status, independently. A failed post
// that has a web link gets four entries: open, copy, try again and dismiss. An uploading one
// without a link gets an empty list.
QStringList blockActions(const Publication &p)
{
    QStringList actions;
    if (p.url && WebLink::isWebLink(*p.url))
        actions << QStringLiteral("Open on YouTube") << QStringLiteral("Copy Link");
    if (p.status == u"scheduled")
        actions << QStringLiteral("Cancel");
    if (p.status == u"failed")
        actions << QStringLiteral("Try Again") << QStringLiteral("Dismiss");
    return actions;
}

std::optional<QString> watchedText(double percentage)
{
    const double rounded = std::round(percentage); // halves away from zero
    // The bound lies just below the largest qint64, about 9.22e18, because casting a double
    // outside that range is undefined. NaN and infinity pass through std::round unchanged and are
    // stopped here too.
    if (!std::isfinite(rounded) || std::fabs(rounded) >= 9.2e18)
        return std::nullopt;
    return QString::number(qint64(rounded)) + QStringLiteral("% watched on average");
}

// The first pass finds the scale and the second places the points. Values 0.5, 2 and 1 on a 100 by
// 40 canvas give scale 2 and two gaps, so the points are (0, 30), (50, 0) and (100, 20).
QList<QPointF> retentionPoints(const QList<double> &values, const QSizeF &size)
{
    double top = 0;
    bool any = false;
    for (double v : values) {
        if (std::isfinite(v) && (!any || v > top)) {
            top = v;
            any = true;
        }
    }
    // Never below 1, so a curve that peaks at 0.4 reaches 40% of the height instead of being
    // stretched, and the division below cannot be by zero.
    const double scale = any && top > 1 ? top : 1;
    // There is one gap fewer than there are values. The minimum of 1 puts a lone value at the left
    // edge instead of dividing 0 by 0.
    const double d = std::max<double>(double(values.size()) - 1, 1);
    QList<QPointF> points;
    points.reserve(values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        // A value that isn't finite keeps its place and sits at the bottom, so there is one point
        // for each value and the spacing stays even.
        const double v = std::isfinite(values[i]) ? std::max(values[i], 0.0) : 0.0;
        points.append({size.width() * double(i) / d, size.height() * (1 - v / scale)});
    }
    return points;
}

// Ages 0 and 4 hours with 10 and 20 views on a 100 by 40 canvas give a span of ln 25 and a scale
// of 20. The second point lies at 100 * ln 5 / ln 25 = 50, so the points are (0, 20) and (50, 0).
QList<QPointF> growthPoints(const QList<CurvePoint> &curve, const QSizeF &size)
{
    qint64 most = 0;
    double oldest = curve.isEmpty() ? 1 : 0;
    for (const CurvePoint &point : curve) {
        most = std::max(most, point.views);
        if (std::isfinite(point.ageH))
            oldest = std::max(oldest, point.ageH);
    }
    // A curve without views gets scale 1, which leaves it flat on the bottom edge and avoids
    // dividing by zero.
    const double scale = curve.isEmpty() || most < 2 ? 1 : double(most);
    // With the floor of 24 hours a young curve fills only part of the width, and the span stays
    // above zero. Adding 1 before the logarithm maps age 0 to the left edge.
    const double span = std::log1p(std::max(oldest, 24.0));
    QList<QPointF> points;
    points.reserve(curve.size());
    for (const CurvePoint &point : curve) {
        // Negative ages are raised to 0 before log1p, which has no finite result at -1 or below.
        const double age = std::isfinite(point.ageH) ? std::max(point.ageH, 0.0) : 0.0;
        points.append({size.width() * std::log1p(age) / span,
                       size.height() * (1 - double(std::max<qint64>(point.views, 0)) / scale)});
    }
    return points;
}

namespace Sheet {

// The first clip goes out at the start itself, so only the clips after it add a gap. Four clips at
// 3 a day are 3 gaps of 8 hours, so the last goes out 24 hours after the start. With 0 or 1 chosen
// the result is the start, and a perDay below 1 counts as 1.
QDateTime last(const QDateTime &start, qsizetype chosen, int perDay)
{
    const double seconds = double(std::max<qsizetype>(chosen - 1, 0)) * 86400.0 / double(std::max(perDay, 1));
    // Rounded to whole milliseconds because a gap need not be a whole number of seconds: at 7 a
    // day it is 12342857 ms.
    return start.addMSecs(qint64(std::llround(seconds * 1000)));
}

PublishSchedule schedule(const QDateTime &start, qsizetype chosen, int perDay, const QByteArray &zoneId)
{
    const bool iana = !zoneId.isEmpty() && QTimeZone::isTimeZoneIdAvailable(zoneId);
    // The date, the time and the zone name must all follow the same choice, or they would name
    // another moment. 23:30 UTC on 1 March is sent as 2 March, 00:30 with "Europe/Berlin", but as
    // 1 March, 23:30 with "UTC".
    const QDateTime at = iana ? start.toTimeZone(QTimeZone(zoneId)) : start.toUTC();
    PublishSchedule schedule;
    // QDate and QTime write with the C locale: Western digits and a 24-hour clock whatever the user's.
    schedule.startDate = at.date().toString(QStringLiteral("yyyy-MM-dd"));
    schedule.startTime = at.time().toString(QStringLiteral("HH:mm"));
    schedule.timezone = iana ? QString::fromUtf8(zoneId) : QStringLiteral("UTC");
    schedule.perDay = chosen < 2 ? 1 : perDay;
    return schedule;
}

PublishSchedule schedule(const QDateTime &start, qsizetype chosen, int perDay)
{
    return schedule(start, chosen, perDay, QTimeZone::systemTimeZoneId());
}

QString header(const std::optional<YouTubeChannel> &channel)
{
    return QStringLiteral("Each clip goes to ") +
           (channel ? channel->name : QStringLiteral("the client's YouTube channel")) +
           QStringLiteral(" as a Short, with its title and description.");
}

// The plural follows the listed count, not the chosen one: "1 of 5 clips", but "1 of 1 clip".
QString clipsHeader(qsizetype chosen, qsizetype listed)
{
    return QString::number(chosen) + QStringLiteral(" of ") + clipsPhrase(listed);
}

QString lockedLine()
{
    return QStringLiteral("A clip that is scheduled, uploading or on YouTube already can't be chosen again.");
}

// Only the immediate label drops its count when nothing is chosen; the scheduled one then reads
// "Schedule 0 clips".
QString footerLabel(bool scheduled, qsizetype chosen)
{
    if (scheduled)
        return QStringLiteral("Schedule ") + clipsPhrase(chosen);
    if (chosen == 0)
        return QStringLiteral("Publish Now");
    return QStringLiteral("Publish ") + clipsPhrase(chosen) + QStringLiteral(" Now");
}

// A failed publication is not active, so its clip can be chosen again, just like a clip that has
// no publication.
bool isActive(const std::optional<Publication> &p)
{
    return p && (p->status == u"scheduled" || p->status == u"uploading" || p->status == u"published");
}

// An active publication hides the client's answer. A failed one falls through to it, so an
// approved clip whose upload failed reads "Client approved".
std::optional<Note> note(const Clip &clip, const std::optional<Publication> &p)
{
    if (isActive(p)) {
        if (p->status == u"published")
            return Note{QStringLiteral("On YouTube"), Foreground::Secondary};
        if (p->status == u"uploading")
            return Note{QStringLiteral("Uploading"), Foreground::Secondary};
        // isActive lets three statuses through and two are handled above, so this one is
        // "scheduled". A further active status would need its own branch before this line.
        return Note{QStringLiteral("Scheduled ") + Format::dateTime(p->scheduledAt), Foreground::Secondary};
    }
    if (clip.clientReview == u"approved")
        return Note{QStringLiteral("Client approved"), Foreground(Palette::go)};
    if (clip.clientReview == u"changes")
        return Note{QStringLiteral("Changes asked"), Foreground(Palette::markText)};
    return std::nullopt;
}

// Converted to local time first, so a value held in another zone still shows the user's clock.
QString lastText(const QDateTime &last)
{
    return LocaleFormat::skeleton(last.toLocalTime(), u"EEEMMMdjmm");
}

} // namespace Sheet

namespace Perf {

namespace {

bool isFailed(const Publication &p)
{
    return p.status == u"failed";
}

// An upload under way still counts as queued, until its status becomes published or failed.
bool isQueued(const Publication &p)
{
    return p.status == u"scheduled" || p.status == u"uploading";
}

bool isPublished(const Publication &p)
{
    return p.status == u"published";
}

// Equal times are before each other in neither direction, as a sort requires.
bool queuedBefore(const Publication *a, const Publication *b)
{
    return a->scheduledAt < b->scheduledAt;
}

// The most viewed first; of equal views the later publication, one without a time after both.
bool publishedBefore(const Publication *a, const Publication *b)
{
    // Missing views count as 0, so such a post ties with one that has no views yet.
    const qint64 va = a->views.value_or(0);
    const qint64 vb = b->views.value_or(0);
    if (va != vb)
        return va > vb;
    // The times are compared as text, which matches their order in time only while they share one
    // sortable format.
    return a->publishedAt.value_or(QString()) > b->publishedAt.value_or(QString());
}

// Keeps the order of the pointers, which must still point at live records here.
QList<Publication> copied(const QList<const Publication *> &order)
{
    QList<Publication> out;
    out.reserve(order.size());
    for (const Publication *p : order)
        out.append(*p);
    return out;
}

} // namespace

// The pointers refer to elements of the list passed in, so it must outlive the result and stay
// unmodified; a temporary list would leave them dangling. A record whose status fits no group is
// left out, and without a workspace all records are considered.
Groups groups(const QList<Publication> &publications, std::optional<QStringView> workspaceId)
{
    Groups out;
    for (const Publication &p : publications) {
        if (workspaceId && p.workspaceId != *workspaceId)
            continue;
        if (isFailed(p))
            out.failed.append(&p);
        else if (isQueued(p))
            out.queued.append(&p);
        else if (isPublished(p))
            out.published.append(&p);
    }
    // A stable sort keeps records that compare equal in the list's order, so rows do not swap
    // places between calls.
    std::stable_sort(out.queued.begin(), out.queued.end(), queuedBefore);
    std::stable_sort(out.published.begin(), out.published.end(), publishedBefore);
    return out;
}

// Copies while the argument is still alive, so the result may outlive it. This and the two
// functions below build all three groups to return one.
QList<Publication> failed(const QList<Publication> &publications)
{
    return copied(groups(publications, std::nullopt).failed);
}

QList<Publication> queued(const QList<Publication> &publications)
{
    return copied(groups(publications, std::nullopt).queued);
}

QList<Publication> published(const QList<Publication> &publications)
{
    return copied(groups(publications, std::nullopt).published);
}

QString subtitle(const std::optional<Workspace> &client)
{
    QStringList parts;
    if (client && client->performance)
        parts.append(Money::period(client->performance->period));
    if (client && client->publishing && client->publishing->channel)
        parts.append(client->publishing->channel->name);
    // An empty name or period equals a null QString and goes as well, so the line never starts or
    // ends with a bare dot.
    parts.removeAll(QString());
    return parts.join(kDot);
}

// Any status that is not published, uploading or scheduled ends at the error text, with a fixed
// sentence when the record has none.
QString rowDetail(const Publication &p, const QDateTime &now)
{
    if (p.status == u"published") {
        QString text = QStringLiteral("published ") + Format::relative(p.publishedAt, now);
        if (p.privacy != u"public") {
            QStringList words = p.privacy.split(u' ');
            // Each word gets one capital and the rest in lower case, in place: "unlisted" becomes
            // "Unlisted".
            for (QString &word : words) {
                if (!word.isEmpty())
                    word = word.left(1).toUpper() + word.mid(1).toLower();
            }
            text += kDot + words.join(u' ');
        }
        return text;
    }
    if (p.status == u"uploading")
        return QStringLiteral("Uploading to YouTube");
    if (p.status == u"scheduled")
        return QStringLiteral("Goes out ") + Format::dateTime(p.scheduledAt);
    return p.error.value_or(QStringLiteral("The upload failed."));
}

QString rowReactions(const Publication &p)
{
    return Count::compact(p.likes) + QStringLiteral(" likes") + kDot + Count::compact(p.comments) +
           QStringLiteral(" comments");
}

} // namespace Perf

namespace History {

// Without a total there is nothing to count towards, so the general line stands in for "0 of 0".
QString progress(const std::optional<ChannelHistory> &history)
{
    if (!history || history->total < 1)
        return QStringLiteral("Reading the channel…");
    return QStringLiteral("Reading Shorts ") + QString::number(history->imported) + QStringLiteral(" of ") +
           QString::number(history->total);
}

// A finished import gives its count, a failed one its own message if it has one. Any other state,
// including no history at all, gives the invitation to import.
QString importHelp(const std::optional<ChannelHistory> &history, const QString &channelName)
{
    if (history && history->status == u"done")
        return QStringLiteral("Read ") + QString::number(history->imported) +
               (history->imported == 1 ? QStringLiteral(" Short") : QStringLiteral(" Shorts")) +
               QStringLiteral(" from ") + channelName + QStringLiteral(". Import again to refresh.");
    if (history && history->status == u"failed")
        return history->message.value_or(QStringLiteral("The last import didn't finish. Try again."));
    return QStringLiteral("Read the Shorts already on ") + channelName +
           QStringLiteral(" so tavo learns what works there");
}

} // namespace History

namespace Watched {

// Matches the identifiers exactly, case included. The account card compares this name and the
// symbol below to decide whether to replace its tile, so a new platform belongs in both functions.
QString platformName(const QString &platform)
{
    if (platform == u"youtube")
        return QStringLiteral("YouTube");
    if (platform == u"instagram")
        return QStringLiteral("Instagram");
    if (platform == u"tiktok")
        return QStringLiteral("TikTok");
    return QStringLiteral("tavo");
}

QString platformSymbol(const QString &platform)
{
    if (platform == u"youtube")
        return QStringLiteral("play.rectangle");
    if (platform == u"instagram")
        return QStringLiteral("camera");
    if (platform == u"tiktok")
        return QStringLiteral("music.note");
    return QStringLiteral("sparkles");
}

// The published count is always there, which keeps the line from being empty. A median of 0 views
// is still a value and is shown.
QString ownSummary(const OwnClips &own)
{
    QStringList parts{QString::number(own.published) + QStringLiteral(" published")};
    if (own.medianViews)
        parts.append(QStringLiteral("usually ") + Count::compact(own.medianViews) + QStringLiteral(" views"));
    if (own.median24H)
        parts.append(Count::compact(own.median24H) + QStringLiteral(" at 24 hours"));
    return parts.join(kDot);
}

// The state of the reading comes before the outliers: an offline account with 3 of them shows
// "Can't reach", not "3 broke out". Other statuses without outliers give no tag.
std::optional<AccountTag> accountTag(const WatchedAccount &account)
{
    if (account.status == u"waiting")
        return AccountTag{QStringLiteral("Reading"), Palette::markText};
    if (account.status == u"refused")
        return AccountTag{QStringLiteral("Not shared"), Palette::markText};
    if (account.status == u"missing")
        return AccountTag{QStringLiteral("Not found"), Palette::stop};
    if (account.status == u"offline")
        return AccountTag{QStringLiteral("Can't reach"), Palette::markText};
    if (account.outliers >= 1)
        return AccountTag{QString::number(account.outliers) + QStringLiteral(" broke out"),
                          Palette::markText};
    return std::nullopt;
}

// The handle is left out when it only repeats the title. The client's own median appears only next
// to the account's, since alone it would have nothing to be compared with.
QString accountSummary(const WatchedAccount &account, std::optional<qint64> ownMedian)
{
    QStringList parts;
    if (account.handle && *account.handle != account.title)
        parts.append(*account.handle);
    parts.append(platformName(account.platform));
    if (account.followers)
        parts.append(Count::compact(account.followers) + QStringLiteral(" followers"));
    if (account.medianViews) {
        parts.append(QStringLiteral("usually ") + Count::compact(account.medianViews) +
                     QStringLiteral(" views"));
        if (ownMedian)
            parts.append(QStringLiteral("this client's clips ") + Count::compact(ownMedian));
    }
    return parts.join(kDot);
}

// An empty posting time counts as missing. The numbers are tested for presence, not size, so 0
// views after a day still give a "24 h" part.
QString postMeta(const std::optional<QString> &postedAt, std::optional<double> durationS,
                 std::optional<qint64> views24H, std::optional<qint64> views7D, const QDateTime &now)
{
    QStringList parts;
    if (postedAt && !postedAt->isEmpty())
        parts.append(Format::relative(postedAt, now));
    if (durationS)
        parts.append(Format::timecode(durationS));
    if (views24H)
        parts.append(QStringLiteral("24 h ") + Count::compact(views24H));
    if (views7D)
        parts.append(QStringLiteral("7 d ") + Count::compact(views7D));
    return parts.join(kDot);
}

QString multipleText(double multiple)
{
    return LocaleFormat::oneDecimal(multiple) + QStringLiteral("× usual");
}

// Of 8 posts, 5 show when collapsed and 8 when expanded. The card shows its toggle from 6 posts
// on, so that number must move together with this limit.
qsizetype shownPosts(qsizetype posts, bool all)
{
    return all || posts <= 5 ? posts : 5;
}

} // namespace Watched

} // namespace tavo::PublishTexts
