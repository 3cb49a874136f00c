// The tray panel: the running cuts and the review count, with "Open tavo" and "Quit".
#pragma once

#include <QFrame>

#include <optional>

class QVBoxLayout;

namespace tavo {

class AppModel;

class MenuBarPanel : public QFrame {
    Q_OBJECT
public:
    explicit MenuBarPanel(AppModel &store, QWidget *parent = nullptr);

    // The status line shown while no cut runs, or "" while one does. Before the engine's first state is read,
    // `notRead` is the engine's status line ("Reading the library", "Starting"...): the library is then not
    // known to hold nothing, nor nothing to run.
    static QString idleLine(qsizetype activeJobs, qsizetype waitingForReview,
                            const std::optional<QString> &notRead = std::nullopt);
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
