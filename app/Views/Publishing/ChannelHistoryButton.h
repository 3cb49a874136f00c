// The performance place's toolbar item: for a client whose YouTube channel is connected, it has the engine
// read the Shorts already on the channel, shows the reading's progress, or offers to connect the channel
// again when it was connected without access to its analytics.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace tavo {

class AppModel;

class ChannelHistoryButton : public QWidget {
    Q_OBJECT
public:
    explicit ChannelHistoryButton(AppModel &store, QWidget *parent = nullptr);

    enum class Shown { Nothing, Reconnect, Progress, Import };
    Shown shown() const { return m_shown; }
    QPushButton *reconnect() const { return m_reconnect; }
    QLabel *progress() const { return m_progress; }
    QPushButton *import() const { return m_import; }

private:
    void refresh();

    AppModel &m_store;
    Shown m_shown = Shown::Nothing;
    QPushButton *m_reconnect;
    QWidget *m_progressBox;
    QLabel *m_progress;
    QPushButton *m_import;
};

} // namespace tavo
