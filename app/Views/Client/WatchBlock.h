// Whether the current client's main channel is watched for new episodes: nothing, a prompt to start a cut,
// or a cut that starts by itself; with either of the last two, the shortest episode worth cutting, how often
// to look, and which channel is watched. The settings are the client's, kept on this computer through
// `Watch`; the engine never receives them.
#pragma once

#include "Records/Channel.h"
#include "Watch.h"

#include <QWidget>

class QSpinBox;

namespace tavo {

class AppModel;
class ChoiceTile;
class SettingsBlock;
class ThemedLabel;
class TileRow;

class WatchBlock : public QWidget {
    Q_OBJECT
public:
    // The line naming the watched channel: the first active channel that is not only for clips.
    static QString lastLooked(const QList<Channel> &channels);

    explicit WatchBlock(AppModel &store, Watch &watch = Watch::shared(), QWidget *parent = nullptr);

    QList<ChoiceTile *> tiles() const;
    QSpinBox *minutesStepper() const { return m_minutes; }
    QSpinBox *hoursStepper() const { return m_hours; }
    ThemedLabel *lastLookedLabel() const { return m_line; }
    // The row of steppers and the line, shown only while the choice is not "Off".
    QWidget *details() const { return m_details; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    std::optional<QString> clientId() const;

    AppModel &m_store;
    Watch &m_watch;
    SettingsBlock *m_block;
    TileRow *m_tiles;
    QWidget *m_details;
    QSpinBox *m_minutes;
    QSpinBox *m_hours;
    ThemedLabel *m_line;
};

} // namespace tavo
