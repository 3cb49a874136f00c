// The calendar's foot: for each of the client's channels, how its posts of the last 28 days did against what
// is typical for it (a lift and the number of clips it rests on), or "no results yet". Rows are kept by
// channel id.
#pragma once

#include "PlanCalendar.h"
#include "Records/Channel.h"

#include <QHash>
#include <QWidget>

class QHBoxLayout;

namespace tavo {

class AppModel;
class LiftLabel;
class ThemedLabel;

class ChannelResult : public QWidget {
    Q_OBJECT
public:
    explicit ChannelResult(QWidget *parent = nullptr);

    // The channel's name and its recent lift (none: "no results yet").
    void set(const QString &name, const std::optional<ChannelLift> &lift);
    // What the row shows, its texts joined by " ".
    QString text() const;
    LiftLabel *liftLabel() const { return m_lift; }

private:
    ThemedLabel *m_name;
    ThemedLabel *m_none;
    LiftLabel *m_lift;
    ThemedLabel *m_typical;
    ThemedLabel *m_tooFew;
};

class ResultsFooter : public QWidget {
    Q_OBJECT
public:
    explicit ResultsFooter(AppModel &store, QWidget *parent = nullptr);

    void refresh();
    ChannelResult *row(const QString &channelId) const { return m_rows.value(channelId); }
    QList<QString> channelIds() const { return m_order; }

private:
    AppModel &m_store;
    QHBoxLayout *m_layout;
    QHash<QString, ChannelResult *> m_rows;
    QList<QString> m_order;
};

} // namespace tavo
