// What the job panel shows for a job, as plain functions of the record: the marks of its four stages, whether
// it counts time, and its last row with the action that fits the job's state.
#pragma once

#include "AppModel.h"
#include "Records/Video.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace tavo::JobPanelTexts {

// The stages the panel labels, in order ("done" has no label of its own).
const QList<QString> &labelledStages();
// The label of `stage`: its entry in the stage labels, else the stage text itself.
QString stageLabel(const QString &stage);

struct StageMark {
    enum class State { Complete, Current, Ahead };
    QString stage;
    QString label;
    State state = State::Ahead;
    bool primaryText = false; // stages behind and the current one read in the primary colour
    bool operator==(const StageMark &) const = default;
};
// The four labelled stages as `job` stands: behind its stage (or all once it succeeded) complete, its own
// stage current, the rest ahead. A stage text outside the order counts as the first stage.
QList<StageMark> stageMarks(const Job &job);
QString symbolFor(StageMark::State state);

// The errors that the settings window can mend: a model that is missing or refused, or YouTube blocked.
bool isSettingsFailure(const QString &code);

// The running time counts only while the job is queued or running and the engine running it is ready: an
// engine that is down or starting again moves no job on, and one whose state cannot be read (`stateUnread`)
// may have ended it.
bool countsTime(const Job &job, const EngineState &engine = EngineState::ready(), bool stateUnread = false);
// From `startedAt` to now as a timecode; "–" without a readable start.
QString elapsedText(const Job &job, const QDateTime &now = QDateTime::currentDateTime());

struct StateRow {
    enum class Kind { Failure, Stopped, Progress, Engine };
    Kind kind = Kind::Progress;
    QString text;     // the error's message, "Stopped.", the job's message or the engine's status line
    QString progress; // "45%" on the progress row, else ""
    bool openSettings = false;
    bool tryAgain = false;
    bool startAgain = false;
    bool engineStopped = false; // Engine only: the engine has stopped, rather than setting up or starting
    bool operator==(const StateRow &) const = default;
};
// The last row: a failure with an error, a stopped job, or otherwise (a failure without an error included)
// the progress with the job's message, "Waiting for the engine" without one. While the engine is not ready,
// or its state cannot be read (`stateUnread`), a row that would show progress shows the engine's status line
// instead, as the sidebar's status foot does: a job's last message and percentage would read as work under
// way.
StateRow stateRow(const Job &job, const EngineState &engine = EngineState::ready(), bool stateUnread = false);

} // namespace tavo::JobPanelTexts
