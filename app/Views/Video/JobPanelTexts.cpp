/*
 * Turns a job record and the engine's state into what the panel displays, without widgets or
 * stored state. stageMarks() compares places in the job's stage order, and stateRow() takes the
 * first case that fits, so the order of its checks decides what wins.
 */
#include "JobPanelTexts.h"

#include "Views/Format.h"

namespace tavo::JobPanelTexts {

namespace {

// The position in the stage order; a stage outside it counts as the first.
qsizetype position(const QString &stage)
{
    const qsizetype index = Job::stageOrder().indexOf(stage);
    return index < 0 ? 0 : index;
}

} // namespace

const QList<QString> &labelledStages()
{
    static const QList<QString> stages = {QStringLiteral("ingest"), QStringLiteral("find"),
                                          QStringLiteral("download"), QStringLiteral("render")};
    return stages;
}

QString stageLabel(const QString &stage)
{
    return Job::stageLabels().value(stage, stage);
}

QList<StageMark> stageMarks(const Job &job)
{
    const qsizetype now = position(job.stage);
    QList<StageMark> marks;
    // With the job's stage at position 2, positions 0 and 1 are complete, 2 is current and 3 is
    // ahead. Once the job succeeded all are complete, whatever its stage.
    for (const QString &stage : labelledStages()) {
        const qsizetype at = position(stage);
        StageMark mark;
        mark.stage = stage;
        mark.label = stageLabel(stage);
        if (at < now || job.status == u"succeeded")
            mark.state = StageMark::State::Complete;
        else if (at == now)
            mark.state = StageMark::State::Current;
        else
            mark.state = StageMark::State::Ahead;
        // Goes by position alone; the status plays no part here.
        mark.primaryText = now >= at;
        marks.append(mark);
    }
    return marks;
}

QString symbolFor(StageMark::State state)
{
    switch (state) {
    case StageMark::State::Complete:
        return QStringLiteral("checkmark.circle.fill");
    case StageMark::State::Current:
        return QStringLiteral("circle.dotted");
    case StageMark::State::Ahead:
        break;
    }
    return QStringLiteral("circle");
}

bool isSettingsFailure(const QString &code)
{
    return code == u"llm_not_configured" || code == u"llm_rejected" || code == u"youtube_blocked";
}

bool countsTime(const Job &job, const EngineState &engine, bool stateUnread)
{
    return job.isActive() && engine.isReady() && !stateUnread;
}

QString elapsedText(const Job &job, const QDateTime &now)
{
    // No end time is passed, so the span runs to `now`.
    return Format::elapsed(job.startedAt, std::nullopt, now);
}

StateRow stateRow(const Job &job, const EngineState &engine, bool stateUnread)
{
    StateRow row;
    // Failure and cancellation are checked before the engine, so their message and button stay
    // while the engine is down. A failed job without an error has no message to show and falls
    // through to the cases below.
    if (job.status == u"failed" && job.error) {
        row.kind = StateRow::Kind::Failure;
        row.text = job.error->message;
        row.openSettings = isSettingsFailure(job.error->code);
        row.tryAgain = true;
        return row;
    }
    if (job.status == u"canceled") {
        row.kind = StateRow::Kind::Stopped;
        row.text = QStringLiteral("Stopped.");
        row.startAgain = true;
        return row;
    }
    // No line from the engine means nothing stands in the way of showing progress.
    if (const std::optional<AppModel::StatusLine> line = AppModel::engineLine(engine, stateUnread)) {
        row.kind = StateRow::Kind::Engine;
        row.text = line->text;
        row.engineStopped = line->dot == AppModel::StatusDot::Stop;
        return row;
    }
    row.kind = StateRow::Kind::Progress;
    // Only a missing message is replaced; an empty one is shown as empty.
    row.text = job.message.value_or(QStringLiteral("Waiting for the engine"));
    row.progress = QString::number(job.progress) + u'%';
    return row;
}

} // namespace tavo::JobPanelTexts
