// The week grid: a header row of days, then for each of the client's channels its label row and one row per
// posting slot, with a cell per day. Every planned or published post of the week sits in the cell of its
// channel, day and nearest slot. Cells are kept by channel, day and slot, so a new week or snapshot updates
// them in place; only a change of channels or slots lays the grid out again.
#pragma once

#include "Records/Channel.h"
#include "Records/PostingPlan.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class QGridLayout;

namespace tavo {

class AppModel;
class CalendarDrag;
class DayNumber;
class SlotCell;
class SymbolView;
class ThemedLabel;

// A day column's header: the weekday and the day's number, on the accent capsule for today.
class DayHeader : public QWidget {
    Q_OBJECT
public:
    explicit DayHeader(QWidget *parent = nullptr);

    void setDay(const QString &day, bool today);
    bool isToday() const { return m_today; }
    QString weekdayText() const;
    QString numberText() const;
    // The weekday as drawn at the header's present width.
    QString shownWeekday() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Shrinks the weekday as far as 85 % of its size where the column is narrow, as the cards' lines do, then
    // closes its letters up and shrinks on to 55 % before it is shortened.
    void fitWeekday();

    ThemedLabel *m_weekday;
    QFont m_weekdayFont;
    DayNumber *m_number;
    bool m_today = false;
};

// A channel's label row: platform symbol, name, role, "needs reconnecting" and its zone.
class ChannelRowLabel : public QWidget {
    Q_OBJECT
public:
    explicit ChannelRowLabel(QWidget *parent = nullptr);

    void setChannel(const Channel &channel);
    // The texts shown, in order, the hidden ones left out.
    QStringList texts() const;

private:
    SymbolView *m_symbol;
    ThemedLabel *m_name;
    ThemedLabel *m_role;
    ThemedLabel *m_reconnect;
    ThemedLabel *m_zone;
};

class CalendarGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabelWidth = 132;
    static constexpr int kGap = 6;

    CalendarGrid(AppModel &store, CalendarDrag *drag, QWidget *parent = nullptr);

    void setWeek(const QString &week, const std::optional<PostingPlan> &plan);

    // The cell of a channel's slot on a day (0 is Monday); null when the grid has none.
    SlotCell *cell(const QString &channelId, int day, const QString &slot) const;
    QList<DayHeader *> dayHeaders() const { return m_days; }
    ChannelRowLabel *channelLabel(const QString &channelId) const { return m_labels.value(channelId); }
    // The slot rows of a channel, as their time labels read.
    QStringList slotLabels(const QString &channelId) const;
    // A channel's rows: its slots in time order, each slot text once.
    static QList<QString> rows(const Channel &channel);

private:
    struct Layout {
        bool hasDays = false;
        QList<QPair<QString, QList<QString>>> channels; // id, rows
        bool operator==(const Layout &) const = default;
    };
    void build(const Layout &layout);
    void evenColumns();

    AppModel &m_store;
    QPointer<CalendarDrag> m_drag;
    QGridLayout *m_grid;
    std::optional<Layout> m_built;
    QList<QWidget *> m_parts;
    QList<DayHeader *> m_days;
    QHash<QString, ChannelRowLabel *> m_labels;
    QHash<QString, QList<ThemedLabel *>> m_slotLabels;
    QHash<QString, SlotCell *> m_cells;
};

} // namespace tavo
