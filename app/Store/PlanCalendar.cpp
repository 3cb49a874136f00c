/*
 * Works out what a weekly posting calendar shows, from plain records passed in and without keeping
 * any state between calls. Control usually runs from the week to show, to the plan for it, to the
 * list of entries, and then to the grid cell of each entry. Entries and cells must agree on
 * channel and time zone, so an entry carries the id of the channel whose zone placed it. Apart
 * from that flow, it lists clips still waiting for a slot, edits a copy of a plan's items and
 * averages how published posts did. Missing or unreadable data gives an empty result or passes the
 * record over.
 */
#include "PlanCalendar.h"

#include "Week.h"

#include "Common/LocaleFormat.h"
#include "Records/Learning.h"

#include <QHash>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavo {

size_t qHash(const CalendarEntry &entry, size_t seed)
{
    // Takes in the same fields that the defaulted equality compares, so equal entries hash alike.
    // A field that equality ignored must not be mixed in here.
    seed = qHashMulti(seed, entry.id, entry.clipId, entry.channelId, entry.at, entry.planned);
    seed = recordhash::hashValue(entry.reason, seed);
    return recordhash::hashValue(entry.publication, seed);
}

namespace PlanCalendar {

namespace {

// Whether `text` begins with a date written "yyyy-MM-dd".
bool startsWithDate(const QString &text)
{
    // The length test comes first because the lines below index up to position 9.
    if (text.size() < 10 || text[4] != u'-' || text[7] != u'-')
        return false;
    // Only the form is checked, not whether such a month or day exists: the caller compares the
    // text and never turns it into a date.
    for (const int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    }
    return true;
}

bool isLive(const Publication &publication)
{
    // Any other status, "canceled" for one, leaves the clip free to be planned again.
    return publication.status == u"scheduled" || publication.status == u"uploading" ||
           publication.status == u"published";
}

std::optional<Channel> channelById(const QList<Channel> &channels, const QString &id)
{
    for (const Channel &channel : channels) {
        if (channel.id == id)
            return channel;
    }
    return std::nullopt;
}

// The distance between two minute counts, exact for every pair of 64-bit values.
quint64 distance(qint64 a, qint64 b)
{
    // Both values become unsigned before the subtraction: a signed difference of the lowest and
    // highest values would overflow, while the unsigned one wraps to the exact distance.
    return a >= b ? quint64(a) - quint64(b) : quint64(b) - quint64(a);
}

} // namespace

int statusRank(const QString &status)
{
    if (status == u"proposed")
        return 0;
    if (status == u"approved")
        return 1;
    if (status == u"rejected")
        return 2;
    return 3;
}

QString shownWeek(const std::optional<QString> &chosen, const QList<PostingPlan> &clientPlans,
                  const QDateTime &now)
{
    // The choice is returned as it stands, even when no plan exists for that week.
    if (chosen)
        return *chosen;
    std::optional<QString> latest;
    for (const PostingPlan &plan : clientPlans) {
        if (plan.status == u"proposed" && (!latest || plan.weekStart > *latest))
            latest = plan.weekStart;
    }
    return latest ? *latest : Week::monday(now);
}

std::optional<PostingPlan> planForWeek(const QList<PostingPlan> &clientPlans, const QString &weekStart)
{
    // Status outweighs age: a proposed plan made later still beats an approved one made earlier,
    // and age decides only between equal ranks.
    std::optional<PostingPlan> best;
    for (const PostingPlan &plan : clientPlans) {
        if (plan.weekStart != weekStart)
            continue;
        // Only a strictly better plan replaces the one found first.
        if (!best || statusRank(plan.status) < statusRank(best->status) ||
            (statusRank(plan.status) == statusRank(best->status) && plan.createdAt < best->createdAt))
            best = plan;
    }
    return best;
}

QList<QString> channelSlots(const Channel &channel)
{
    QList<QString> slots = channel.schedule.slots;
    // The result is never empty, and cell() relies on that when it takes the first slot.
    if (slots.isEmpty())
        return {QStringLiteral("09:00")};
    std::stable_sort(slots.begin(), slots.end(),
                     [](const QString &a, const QString &b) { return Week::minutes(a) < Week::minutes(b); });
    return slots;
}

QList<CalendarEntry> entries(const std::optional<PostingPlan> &plan, const QString &weekStart,
                             const QList<Publication> &allPublications,
                             const std::optional<QString> &clientId, const QList<Channel> &allChannels,
                             const std::optional<Channel> &mainChannel)
{
    const QList<QString> weekDays = Week::days(weekStart);
    const QSet<QString> days(weekDays.cbegin(), weekDays.cend());
    // A client's year holds thousands of posts, a week a few of them. A time written with its date first
    // names a day its own offset and the channel's zone move by less than two days, so a post dated further
    // from the week cannot fall in it and is passed over without reading its time in the channel's zone.
    QString earliest;
    QString latest;
    // When the week gives no days, both bounds stay empty and farFromWeek() lets every post
    // through to the exact test.
    if (!weekDays.isEmpty()) {
        // For a week from the 10th to the 16th the bounds are the 7th and the 19th, one day wider
        // than the shift of less than two days needs.
        earliest = QDate::fromString(weekDays.first(), Qt::ISODate).addDays(-3).toString(Qt::ISODate);
        latest = QDate::fromString(weekDays.last(), Qt::ISODate).addDays(3).toString(Qt::ISODate);
    }
    const auto farFromWeek = [&](const QString &at) {
        // Without usable bounds or a leading date nothing can be ruled out cheaply, so the post
        // goes on to the full reading of its time.
        if (earliest.size() != 10 || latest.size() != 10 || !startsWithDate(at))
            return false;
        // Dates of this fixed width sort as text in calendar order, so no date has to be parsed.
        const QStringView day = QStringView(at).left(10);
        return day < QStringView(earliest) || day > QStringView(latest);
    };
    QSet<QString> linked;
    QList<CalendarEntry> out;

    // A rejected plan also links nothing, so publications its items point to can still appear
    // below as entries of their own.
    if (plan && plan->status != u"rejected") {
        const bool planned = plan->status == u"proposed";
        for (const PlanItem &item : plan->items) {
            std::optional<Publication> publication;
            if (item.publicationId) {
                // The search covers all publications, whatever their client or status. An id that
                // is not found leaves the item standing with its own time and links nothing.
                for (const Publication &p : allPublications) {
                    if (p.id == *item.publicationId) {
                        publication = p;
                        linked.insert(p.id);
                        break;
                    }
                }
            }
            // Items are not tested against the week here; cell() gives none for those outside it.
            // A linked post shows its scheduled time, even once published.
            out.append(CalendarEntry{
                QStringLiteral("item/") + item.clipId + u'/' + item.channelId, item.clipId, item.channelId,
                publication ? publication->scheduledAt : item.at, item.reason, publication, planned});
        }
    }

    // A client's posts go to a few channels: each one's zone is looked up once, not per post.
    struct Placed {
        // Points into the caller's channels, which outlive this call, so no channel is copied.
        const Channel *channel;
        QTimeZone zone;
    };
    QHash<QString, Placed> placed;
    std::optional<Placed> placedMain;
    // The pointer returned may lead into the hash, and a later insertion can move what the hash
    // holds. The loop below therefore uses it up before asking for the next one.
    const auto placeOn = [&](const std::optional<QString> &channelId) -> const Placed * {
        if (channelId) {
            if (const auto found = placed.constFind(*channelId); found != placed.cend())
                return &*found;
            const Channel *channel = nullptr;
            for (const Channel &held : allChannels) {
                if (held.id == *channelId) {
                    channel = &held;
                    break;
                }
            }
            if (channel)
                return &*placed.insert(*channelId, Placed{channel, channel->schedule.zone()});
        }
        // Reached for a post without a channel and also for one whose channel id is unknown: both
        // are placed on the main channel, or dropped when there is none.
        if (!mainChannel)
            return nullptr;
        if (!placedMain)
            placedMain = Placed{&*mainChannel, mainChannel->schedule.zone()};
        return &*placedMain;
    };
    for (const Publication &publication : allPublications) {
        // The cheap tests run first, so that most of the work of reading times is spent on this
        // client's posts alone.
        if (!clientId || publication.workspaceId != *clientId || linked.contains(publication.id) ||
            publication.status == u"canceled")
            continue;
        // The real time of publishing wins over the planned one: a post scheduled for Sunday but
        // published on Monday belongs to Monday's week.
        const QString &at = publication.publishedAt ? *publication.publishedAt : publication.scheduledAt;
        if (farFromWeek(at))
            continue;
        const Placed *on = placeOn(publication.channelId);
        if (!on)
            continue;
        // The day is judged in the channel's zone: a post late on Sunday in UTC may already be
        // Monday's there.
        const auto local = Week::local(at, on->zone);
        if (!local || !days.contains(local->day))
            continue;
        // Takes the id of the channel that placed the post, not the publication's own, which may
        // be missing or unknown; cell() then finds the same zone.
        out.append(CalendarEntry{QStringLiteral("pub/") + publication.id, publication.clipId, on->channel->id,
                                 at, std::nullopt, publication, false});
    }
    return out;
}

std::optional<CalendarCell> cell(const CalendarEntry &entry, const QString &weekStart,
                                 const QList<Channel> &allChannels)
{
    const std::optional<Channel> channel = channelById(allChannels, entry.channelId);
    if (!channel)
        return std::nullopt;
    const auto local = Week::local(entry.at, channel->schedule.zone());
    if (!local)
        return std::nullopt;
    // The position in the week's list of days is the grid's column; a day outside the week gives
    // -1.
    const qsizetype day = Week::days(weekStart).indexOf(local->day);
    if (day < 0)
        return std::nullopt;

    const qint64 at = Week::minutes(local->time);
    const QList<QString> slots = channelSlots(*channel);
    QString nearest = slots.first();
    quint64 nearestDistance = distance(Week::minutes(nearest), at);
    for (const QString &slot : slots) {
        const quint64 d = distance(Week::minutes(slot), at);
        // Slots run from early to late and only a strictly smaller distance wins. With slots 09:00
        // and 17:00, a post at 13:00 is 240 minutes from both and stays at 09:00.
        if (d < nearestDistance) {
            nearest = slot;
            nearestDistance = d;
        }
    }
    return CalendarCell{int(day), nearest};
}

QList<Clip> unplannedClips(const std::optional<PostingPlan> &weekPlan, const QList<Clip> &clientClips,
                           const QList<Publication> &allPublications)
{
    QSet<QString> planned;
    // The plan's status is not looked at: even a rejected plan, if passed in, holds back its
    // clips.
    if (weekPlan) {
        for (const PlanItem &item : weekPlan->items)
            planned.insert(item.clipId);
    }
    QSet<QString> published;
    // Publications of every week count here, so a clip posted earlier is not offered again.
    for (const Publication &publication : allPublications) {
        if (isLive(publication))
            published.insert(publication.clipId);
    }
    QList<Clip> out;
    for (const Clip &clip : clientClips) {
        if (clip.review == u"approved" && clip.status == u"ready" && clip.path &&
            !planned.contains(clip.id) && !published.contains(clip.id))
            out.append(clip);
    }
    // Clips equal in both score and creation time keep the order they came in.
    std::stable_sort(out.begin(), out.end(), [](const Clip &a, const Clip &b) {
        const double scoreA = a.score.value_or(0);
        const double scoreB = b.score.value_or(0);
        if (scoreA != scoreB)
            return scoreA > scoreB;
        return a.createdAt > b.createdAt;
    });
    return out;
}

std::optional<QList<PlanItem>> itemsWithClipPlaced(const PostingPlan &plan, const QString &weekStart,
                                                   const QString &clipId, const Channel &channel, qint64 day,
                                                   const QString &slot)
{
    const QList<QString> days = Week::days(weekStart);
    // The day comes from the caller and is checked before it indexes the list.
    if (day < 0 || day >= days.size())
        return std::nullopt;
    // The slot is a time of day in the channel's zone, while the item stores UTC.
    const std::optional<QString> at = Week::utc(days.at(day), slot, channel.schedule.zone());
    if (!at)
        return std::nullopt;

    // Works on a copy, so the plan passed in stays as it was.
    QList<PlanItem> items = plan.items;
    for (PlanItem &item : items) {
        // Only the first item with this clip moves; its link to a publication stays along with its
        // reason.
        if (item.clipId == clipId) {
            item.channelId = channel.id;
            item.at = *at;
            return items;
        }
    }
    items.append(PlanItem{clipId, channel.id, *at, QStringLiteral("Added by hand"), std::nullopt});
    return items;
}

QString scheduledMessage(const PostingPlan &plan)
{
    if (plan.items.size() == 1)
        return QStringLiteral("1 post scheduled");
    return QString::number(plan.items.size()) + QStringLiteral(" posts scheduled");
}

std::optional<Outcome> latestOutcome(const std::optional<Publication> &publication)
{
    if (!publication || !publication->outcomes)
        return std::nullopt;
    // Nothing is sorted here: the first match counts as the latest, which holds only while the
    // list runs from newest to oldest.
    for (const Outcome &outcome : *publication->outcomes) {
        if (outcome.engagedViews || outcome.views || outcome.avgPct)
            return outcome;
    }
    return std::nullopt;
}

std::optional<ChannelLift> recentLift(const QList<Publication> &allPublications,
                                      const std::optional<QString> &clientId,
                                      const std::optional<Channel> &mainChannel, const Channel &channel,
                                      qint64 days, const QDateTime &now)
{
    if (!clientId)
        return std::nullopt;
    // A window longer than any clock can count reaches back to the beginning of time (or, negative, past
    // the end of it).
    qint64 span = 0;
    qint64 windowStart = 0;
    // 86,400,000 is a day in milliseconds, so 7 days span 604,800,000. On overflow the start
    // becomes the lowest value, which admits every post, or the highest, which shuts out
    // practically all.
    if (__builtin_mul_overflow(days, qint64(86'400'000), &span) ||
        __builtin_sub_overflow(now.toMSecsSinceEpoch(), span, &windowStart))
        windowStart = days > 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();

    double sum = 0;
    qint64 count = 0;
    for (const Publication &publication : allPublications) {
        if (publication.status != u"published" || publication.workspaceId != *clientId)
            continue;
        std::optional<QString> channelId = publication.channelId;
        // Only a missing channel falls back to the main one. A post with an unknown channel id is
        // not counted, whereas entries() shows it on the main channel.
        if (!channelId && mainChannel)
            channelId = mainChannel->id;
        if (!channelId || *channelId != channel.id || !publication.publishedAt)
            continue;
        const std::optional<QDateTime> publishedAt = parseInternetDateTime(*publication.publishedAt);
        if (!publishedAt || publishedAt->toMSecsSinceEpoch() < windowStart)
            continue;
        // The outcome is chosen first and its result tested after: if the chosen one has no
        // relative result, older outcomes are not tried.
        const std::optional<Outcome> outcome = latestOutcome(publication);
        if (!outcome || !outcome->logRel)
            continue;
        sum += *outcome->logRel;
        ++count;
    }
    // Also keeps the division below from dividing by zero.
    if (count == 0)
        return std::nullopt;
    // The results are logarithms, so the exponential of their mean is the geometric mean: one post
    // at twice its baseline and one at half sum to 0 and give a lift of 1.
    return ChannelLift{std::exp(sum / double(count)), count};
}

} // namespace PlanCalendar

} // namespace tavo
