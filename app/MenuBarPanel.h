// The tray panel: the running cuts and the review count, with "Open tavo" and "Quit".
#pragma once

#include <QFrame>

class QVBoxLayout;

namespace tavo {

class AppModel;

class MenuBarPanel : public QFrame {
    Q_OBJECT
public:
    explicit MenuBarPanel(AppModel &store, QWidget *parent = nullptr);

    // The status line shown while no cut runs, or "" while one does.
    static QString idleLine(qsizetype activeJobs, qsizetype waitingForReview);
    // A running job's line: its message ("Queued" without one), " · ", its progress and "%".
    static QString jobLine(const QString &message, qint64 progress);

Q_SIGNALS:
    void openRequested();
    void quitRequested();

private:
    void rebuild();

    AppModel &m_store;
    QVBoxLayout *m_jobs = nullptr;
};

} // namespace tavo
