// The card on a video's page that follows its cutting job: the stages behind, the one running and those
// ahead, the running time, the progress track, and a last row telling the job's state with the action that
// fits it ("Try Again", "Open Settings", "Start Again").
#pragma once

#include "JobPanelTexts.h"

#include <QTimer>
#include <QWidget>

class QHBoxLayout;
class QPushButton;

namespace tavo {

class AppModel;
class Spinner;
class StageTrack;
class SymbolView;
class ThemedLabel;

class JobPanel : public QWidget {
    Q_OBJECT
public:
    JobPanel(AppModel &store, QWidget *parent = nullptr);

    // Shows `job` in place; the host hands over the store's copy each time it changes.
    void setJob(const Job &job);
    const Job &job() const { return m_job; }

    // What is shown now, for tests and screen readers.
    QList<JobPanelTexts::StageMark> shownMarks() const { return m_marks; }
    QString elapsedShown() const; // "" while hidden
    bool ticking() const { return m_tick.isActive(); }
    ThemedLabel *stateText() const { return m_stateText; }
    ThemedLabel *progressText() const { return m_progress; }
    Spinner *spinner() const { return m_spinner; }
    QPushButton *openSettingsButton() const { return m_openSettings; }
    QPushButton *tryAgainButton() const { return m_tryAgain; }
    QPushButton *startAgainButton() const { return m_startAgain; }
    SymbolView *failureSymbol() const { return m_failureSymbol; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct StageItem {
        SymbolView *symbol;
        ThemedLabel *label;
    };
    void refresh();
    void refreshElapsed();
    void updateTicking();
    bool timeCounts() const;

    AppModel &m_store;
    Job m_job;
    QList<JobPanelTexts::StageMark> m_marks;
    QList<StageItem> m_stages;
    ThemedLabel *m_elapsed;
    StageTrack *m_track;
    QHBoxLayout *m_stateRow;
    SymbolView *m_failureSymbol;
    Spinner *m_spinner;
    ThemedLabel *m_stateText;
    ThemedLabel *m_progress;
    QPushButton *m_openSettings;
    QPushButton *m_tryAgain;
    QPushButton *m_startAgain;
    QTimer m_tick;
};

} // namespace tavo
