// The weekly posting calendar: the week shown, its plan and posts, and the plan's edits and decisions.
#include "AppModel.h"

#include "Week.h"

#include <QTimeZone>

namespace tavo {

namespace {

QCoro::Task<std::optional<EngineFailure>> savePlanItems(std::shared_ptr<EngineClient> engine, QString planId,
                                                        QList<PlanItem> items)
{
    // The changed plan reaches the store with the next snapshot.
    co_return AppModel::failureOf(co_await engine->updatePlan(planId, items));
}

QCoro::Task<std::optional<EngineFailure>> decidePlan(std::shared_ptr<EngineClient> engine, QString planId,
                                                     QString action)
{
    co_return AppModel::failureOf(co_await engine->plan(planId, action));
}

} // namespace

QString AppModel::shownWeek() const
{
    return PlanCalendar::shownWeek(m_calendarWeek, plans(), now());
}

std::optional<PostingPlan> AppModel::plan(const QString &weekStart) const
{
    return PlanCalendar::planForWeek(plans(), weekStart);
}

std::optional<Channel> AppModel::mainChannel() const
{
    return tavo::mainChannel(channels());
}

QList<CalendarEntry> AppModel::entries(const QString &weekStart) const
{
    // A revision replaces a list it changes, so a list still shared with the one the entries came from is
    // the same list.
    const auto same = [](const auto &held, const auto &now) {
        return held.isSharedWith(now) && held.size() == now.size();
    };
    const std::optional<Workspace> client = workspace();
    const std::optional<QString> clientId = client ? std::optional(client->id) : std::nullopt;
    // Read afresh each time (Qt looks at TZ and the zone file again): a changed zone is seen at the next ask.
    const QByteArray systemZone = QTimeZone::systemTimeZoneId();
    const std::optional<CalendarEntries> &held = m_calendarEntries;
    if (held && held->week == weekStart && held->systemZone == systemZone && held->clientId == clientId &&
        same(held->allPlans, m_allPlans) && same(held->allPublications, m_allPublications) &&
        same(held->allChannels, m_allChannels))
        return held->entries;
    QList<CalendarEntry> entries = PlanCalendar::entries(plan(weekStart), weekStart, m_allPublications,
                                                         clientId, m_allChannels, mainChannel());
    m_calendarEntries = CalendarEntries{weekStart,         systemZone,    clientId, m_allPlans,
                                        m_allPublications, m_allChannels, entries};
    return entries;
}

std::optional<CalendarCell> AppModel::cell(const CalendarEntry &entry, const QString &weekStart) const
{
    return PlanCalendar::cell(entry, weekStart, m_allChannels);
}

std::optional<Clip> AppModel::clip(const QString &clipId) const
{
    for (const Clip &held : m_allClips) {
        if (held.id == clipId)
            return held;
    }
    return std::nullopt;
}

QList<Clip> AppModel::unplannedClips(const QString &weekStart) const
{
    return PlanCalendar::unplannedClips(plan(weekStart), clips(), m_allPublications);
}

void AppModel::place(const QString &clipId, const Channel &on, qint64 day, const QString &slot)
{
    const QString week = shownWeek();
    const std::optional<PostingPlan> weekPlan = plan(week);
    if (!weekPlan || weekPlan->status != u"proposed") {
        show(QStringLiteral("Draft a plan for this week first."), true);
        return;
    }
    std::optional<QList<PlanItem>> items =
        PlanCalendar::itemsWithClipPlaced(*weekPlan, week, clipId, on, day, slot);
    if (!items)
        return;
    perform(std::nullopt,
            [id = weekPlan->id, items = std::move(*items)](std::shared_ptr<EngineClient> engine) {
                return savePlanItems(engine, id, items);
            });
}

void AppModel::removeFromPlan(const QString &clipId)
{
    const std::optional<PostingPlan> weekPlan = plan(shownWeek());
    if (!weekPlan || weekPlan->status != u"proposed")
        return;
    QList<PlanItem> items = weekPlan->items;
    items.removeIf([&](const PlanItem &item) { return item.clipId == clipId; });
    // Sent even when nothing was removed: the engine's plan is the one that counts.
    perform(std::nullopt, [id = weekPlan->id, items](std::shared_ptr<EngineClient> engine) {
        return savePlanItems(engine, id, items);
    });
}

void AppModel::draftShownWeek()
{
    const std::optional<Workspace> client = workspace();
    if (!client)
        return;
    perform(std::nullopt, [id = client->id, week = shownWeek()](std::shared_ptr<EngineClient> engine) {
        return [](std::shared_ptr<EngineClient> engine, QString workspaceId,
                  QString weekStart) -> QCoro::Task<std::optional<EngineFailure>> {
            co_return AppModel::failureOf(co_await engine->draftPlan(workspaceId, weekStart));
        }(engine, id, week);
    });
}

void AppModel::approve(const PostingPlan &plan)
{
    perform(PlanCalendar::scheduledMessage(plan), [id = plan.id](std::shared_ptr<EngineClient> engine) {
        return decidePlan(engine, id, QStringLiteral("approve"));
    });
}

void AppModel::reject(const PostingPlan &plan)
{
    perform(QStringLiteral("Plan set aside"), [id = plan.id](std::shared_ptr<EngineClient> engine) {
        return decidePlan(engine, id, QStringLiteral("reject"));
    });
}

std::optional<ChannelLift> AppModel::recentLift(const Channel &channel, qint64 days) const
{
    // Each of the footer's channels asks at every revision: the client's publications are picked out of
    // all of them as they are read, never copied.
    const std::optional<Workspace> client = workspace();
    return PlanCalendar::recentLift(m_allPublications, client ? std::optional(client->id) : std::nullopt,
                                    mainChannel(), channel, days, now());
}

} // namespace tavo
