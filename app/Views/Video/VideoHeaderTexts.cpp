/*
 * Turns a video's records into the header's wording and the list of buttons its action row shows.
 * The functions keep no state between calls. The header passes the answer of hasReadyClips to both
 * approvalLine and actionRow, so the line about approvals and the publishing buttons come and go
 * together. An empty optional, or an empty source line, tells the header to hide that label. The
 * header calls actionRow twice per refresh, once for each form of the row.
 */
#include "VideoHeaderTexts.h"

#include "Common/LocaleFormat.h"
#include "Views/Format.h"

#include <algorithm>

namespace tavo::VideoHeaderTexts {

bool readyWithFile(const Clip &clip)
{
    return clip.status == u"ready" && clip.path.has_value();
}

bool hasReadyClips(const QList<Clip> &clips)
{
    // An empty list gives false, so a video without clips gets no approval line, "Publish…" or
    // send button.
    return std::any_of(clips.cbegin(), clips.cend(), readyWithFile);
}

std::optional<QString> focusLine(const std::optional<Job> &job)
{
    // The order matters: each test guards the dereference in the next one, and the strategy read
    // below relies on all of them.
    if (!job || !job->options || !job->options->strategy || job->options->strategy->focus.isEmpty())
        return std::nullopt;
    const Strategy &strategy = *job->options->strategy;
    return (strategy.focusOnly() ? QStringLiteral("Only ") : QStringLiteral("Mostly ")) +
           LocaleFormat::orList(strategy.focus);
}

QString sourceLine(const Video &video, const QDateTime &now)
{
    QStringList parts;
    if (video.channel && !video.channel->isEmpty())
        parts.append(*video.channel);
    if (video.durationS)
        parts.append(Format::timecode(video.durationS) + QStringLiteral(" source"));
    // An unreadable date has no phrase; "added" alone would say nothing.
    const QString added = Format::relative(video.createdAt, now);
    if (!added.isEmpty())
        parts.append(QStringLiteral("added ") + added);
    // Joining only the parts found leaves no stray separator: without a channel the line starts at
    // the length, and with no part at all it is empty.
    return parts.join(QStringLiteral(" \u00B7 "));
}

std::optional<QString> approvalLine(bool hasReady, qsizetype approvedCount)
{
    if (!hasReady)
        return std::nullopt;
    if (approvedCount <= 0)
        return QStringLiteral("Approve clips to publish or send them");
    return QString::number(approvedCount) + QStringLiteral(" approved ") +
           (approvedCount == 1 ? QStringLiteral("clip") : QStringLiteral("clips"));
}

std::optional<QString> outcomeLine(const std::optional<Job> &job, const QSet<QString> &told)
{
    // A message of nothing but spaces counts as none; otherwise the header would show a blank
    // sentence beside the pill.
    if (!job || job->status != u"succeeded" || !job->message || job->message->trimmed().isEmpty() ||
        !told.contains(job->id))
        return std::nullopt;
    return job->message->trimmed();
}

namespace {

ActionButton quiet(Action action, const QString &title, const QString &symbol, const QString &help,
                   bool compact)
{
    // The empty text in the compact form makes the icon stand alone; the title stays, as the row
    // uses it for the accessible name and, where help is empty as for "Stop", for the tooltip.
    return {action, title, compact ? QString() : title, symbol, help, true, false};
}

} // namespace

QList<ActionButton> actionRow(const std::optional<Job> &job, bool hasReady, qsizetype approvedCount,
                              bool compact)
{
    QList<ActionButton> row;
    // An active job offers "Stop" in place of the buttons that start new work; a video without a
    // job gets neither. Leaving out "More Clips…" here also makes the header close its open
    // pop-up.
    if (job && job->isActive()) {
        row.append(
            quiet(Action::Stop, QStringLiteral("Stop"), QStringLiteral("stop.fill"), QString(), compact));
    } else if (job) {
        row.append(quiet(Action::CutAgain, QStringLiteral("Cut Again…"), QStringLiteral("arrow.clockwise"),
                         QStringLiteral("Cut this video again with a new prompt or new settings"), compact));
        if (hasReady) {
            row.append(quiet(Action::MoreClips, QStringLiteral("More Clips…"),
                             QStringLiteral("plus.rectangle.on.rectangle"),
                             QStringLiteral("Find more moments, keeping the clips you have"), compact));
            row.append(
                quiet(Action::Rerender, QStringLiteral("Re-render"), QStringLiteral("paintbrush"),
                      QStringLiteral("Keep these clips and render them again with the client's current look"),
                      compact));
        }
    }
    // The menu is an icon in both forms.
    row.append({Action::Menu, QStringLiteral("More"), QString(), QStringLiteral("ellipsis"), QString(), true,
                false});
    // Without a trailing entry the row hides its trailing group and drops the least space before
    // it.
    if (!hasReady)
        return row;
    // With 0 approved, both buttons stay visible but disabled, and their tooltip says what is
    // missing.
    const bool approved = approvedCount > 0;
    const QString first = QStringLiteral("Approve a clip first");
    row.append({Action::Publish, QStringLiteral("Publish…"), compact ? QString() : QStringLiteral("Publish…"),
                QStringLiteral("play.rectangle.on.rectangle"),
                approved ? QStringLiteral("Post this video's approved clips to YouTube") : first, approved,
                true});
    row.append(
        {Action::Send, QStringLiteral("Send to Client…"),
         compact ? QStringLiteral("Send…") : QStringLiteral("Send to Client…"), QStringLiteral("paperplane"),
         approved
             ? QStringLiteral(
                   "Upload this video's approved clips and get one link your client can approve them from")
             : first,
         approved, true});
    return row;
}

} // namespace tavo::VideoHeaderTexts
