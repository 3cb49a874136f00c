// The weekly posting calendar's rules, on plain values: which plan applies to a week, what the week shows,
// where a post lands in the grid, which approved clips still wait for a slot, and how published posts did.
#pragma once

#include "Records/Channel.h"
#include "Records/Clip.h"
#include "Records/PostingPlan.h"
#include "Records/Publication.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tavo {

// One post shown in the calendar: a plan item ("item/<clip>/<channel>") or a publication of the client that
// no item of the shown plan links to ("pub/<publication>").
struct CalendarEntry {
    QString id;
    QString clipId;
    QString channelId;
    QString at; // ISO 8601
    std::optional<QString> reason;
    std::optional<Publication> publication;
    bool planned = false; // an item of a plan still proposed
    bool operator==(const CalendarEntry &) const = default;
};
size_t qHash(const CalendarEntry &entry, size_t seed = 0);

// Where an entry sits in the grid: the day of the week (0 is Monday) and one of its channel's slots.
struct CalendarCell {
    int day = 0;
    QString slot;
    bool operator==(const CalendarCell &) const = default;
};

// How a channel's recent posts did against their baselines: the geometric mean of their results and how
// many posts it covers.
struct ChannelLift {
    double lift = 1;
    qint64 clips = 0;
    bool operator==(const ChannelLift &) const = default;
};

namespace PlanCalendar {

// "proposed" 0, "approved" 1, "rejected" 2, anything else 3: lower is preferred.
int statusRank(const QString &status);

// The week the calendar shows: the user's choice, else the latest week with a proposed plan, else the week
// of `now`.
QString shownWeek(const std::optional<QString> &chosen, const QList<PostingPlan> &clientPlans,
                  const QDateTime &now);

// The one plan of the client for a week: the best status, then the earliest made, then the engine's order.
std::optional<PostingPlan> planForWeek(const QList<PostingPlan> &clientPlans, const QString &weekStart);

// The rows of a channel: its slots ordered by time of day (equal times keep their order), or "09:00" alone.
QList<QString> channelSlots(const Channel &channel);

// The plan's items (unless the plan was set aside), then the client's own publications that fall in the
// week and no item links to. The client's publications are picked out of all of them as they are read: a week
// needs a few of a year's thousands. No client, no publications.
QList<CalendarEntry> entries(const std::optional<PostingPlan> &plan, const QString &weekStart,
                             const QList<Publication> &allPublications,
                             const std::optional<QString> &clientId, const QList<Channel> &allChannels,
                             const std::optional<Channel> &mainChannel);

// The cell of an entry in the week: its day in its channel's zone and the nearest of the channel's slots
// (the earlier one on a tie). None for an unknown channel, an unreadable time or a day outside the week.
std::optional<CalendarCell> cell(const CalendarEntry &entry, const QString &weekStart,
                                 const QList<Channel> &allChannels);

// The client's approved, rendered clips that neither the week's plan holds nor any live publication posts,
// best score first (none counts as 0), then newest.
QList<Clip> unplannedClips(const std::optional<PostingPlan> &weekPlan, const QList<Clip> &clientClips,
                           const QList<Publication> &allPublications);

// The plan's items with the clip put on the channel at the day and slot (a clip already in the plan moves
// and keeps its reason). None for a day outside the week or a day and slot that make no time.
std::optional<QList<PlanItem>> itemsWithClipPlaced(const PostingPlan &plan, const QString &weekStart,
                                                   const QString &clipId, const Channel &channel, qint64 day,
                                                   const QString &slot);

// "1 post scheduled", "3 posts scheduled".
QString scheduledMessage(const PostingPlan &plan);

// The first outcome with any of engaged views, views or average percentage.
std::optional<Outcome> latestOutcome(const std::optional<Publication> &publication);

// The lift of the client's posts on the channel published in the last `days` days (before `now`) whose
// latest outcome has a result relative to its baseline, picked out of all publications. A publication without
// a channel counts for the main channel. No client, none.
std::optional<ChannelLift> recentLift(const QList<Publication> &allPublications,
                                      const std::optional<QString> &clientId,
                                      const std::optional<Channel> &mainChannel, const Channel &channel,
                                      qint64 days, const QDateTime &now);

} // namespace PlanCalendar

} // namespace tavo
