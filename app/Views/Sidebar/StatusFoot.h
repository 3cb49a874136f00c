// The foot of the sidebar: the first running job (its video and stage track), the engine's status with its
// dot and the settings button, and the watch, quota and spend lines when the store has them.
#pragma once

#include <QWidget>

class QToolButton;

namespace tavo {

class AppModel;
class StageTrack;
class ThemedLabel;

class StatusFoot : public QWidget {
    Q_OBJECT
public:
    explicit StatusFoot(AppModel &store, QWidget *parent = nullptr);

    // What the rows show now; a hidden row reads as empty.
    QString jobTitle() const;
    QString statusText() const;
    QColor dotColor() const;
    QString watchText() const;
    QString quotaText() const;
    QString spendText() const;
    QToolButton *settingsButton() const { return m_settings; }
    void refresh();

Q_SIGNALS:
    // The settings button: the application opens its settings window, or brings it to the front.
    void settingsRequested();

private:
    AppModel &m_store;
    QWidget *m_jobRow;
    ThemedLabel *m_jobTitle;
    StageTrack *m_track = nullptr;
    QWidget *m_dot;
    ThemedLabel *m_status;
    QToolButton *m_settings;
    QWidget *m_watchRow;
    ThemedLabel *m_watch;
    QWidget *m_quotaRow;
    ThemedLabel *m_quota;
    ThemedLabel *m_spend;
};

} // namespace tavo
