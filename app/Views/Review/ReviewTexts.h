// The rules of the review screens as plain functions: the queue's current clip and its moves, the counts
// the screens write out, a review link's status line, tint, symbol and address, and the send sheet's first
// choice and title. The widgets show what these answer, so tests read the rules without pixels.
#pragma once

#include "Records/Clip.h"
#include "Records/Review.h"
#include "Records/Workspace.h"
#include "Views/Theme.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace tavo::ReviewTexts {

// "1 clip", else the count and " clips" ("0 clips", "4 clips").
QString clipsText(qsizetype count);

// ---------------------------------------------------------------- the review queue
// The clip named by `currentId` when the queue holds it, else the queue's first clip; none for an empty
// queue. A `currentId` that left the queue is not cleared: it is simply not found.
std::optional<Clip> current(const QList<Clip> &queue, const std::optional<QString> &currentId);
// The index of the current clip in the queue, or -1 without one.
qsizetype currentIndex(const QList<Clip> &queue, const std::optional<QString> &currentId);
// The clip to show after moving by `step` from the current one, held at both ends of the queue.
std::optional<QString> moved(const QList<Clip> &queue, const std::optional<QString> &currentId, int step);
// The clip to show once the current one is decided: the one after it, or none after the last (the queue
// then starts again at its first clip).
std::optional<QString> afterDecision(const QList<Clip> &queue, const std::optional<QString> &currentId);
// "3 of 7 to review".
QString queueEyebrow(qsizetype index, qsizetype count);
// The description, or the summary when the description is empty; none when the chosen text is empty.
std::optional<QString> reviewSummary(const Clip &clip);
// How many thumbnails the strip shows (the first 12), and the "+1" after them (none below 13 clips).
inline constexpr qsizetype kStripThumbnails = 12;
std::optional<QString> stripMore(qsizetype queueSize);

// ---------------------------------------------------------------- approved clips
// "3 clips ready to post. Drag one anywhere …".
QString approvedSubtitle(qsizetype count);
// "Review 4 clips".
QString reviewActionLabel(qsizetype queueSize);

// ---------------------------------------------------------------- review links
// "Uploading 2 clips"; the error (or "The upload failed.") of a failed link; else the answers, when it was
// opened and when it was sent, joined with " · ", relative to `now`.
QString linkStatus(const Review &review, const QDateTime &now = QDateTime::currentDateTime());
// The link's title, or its clips text when the title is empty.
QString linkTitle(const Review &review);
// Failed: the stop colour; live: waiting until every clip is answered, then go; else the secondary style.
Foreground linkTint(const Review &review);
// "arrow.up.circle", "exclamationmark.triangle", "paperplane" or "checkmark.circle.fill".
QString linkSymbol(const Review &review);
// The address to copy and open: only for a live link whose url is an http or https address with a host.
std::optional<QUrl> linkAddress(const Review &review);

// ---------------------------------------------------------------- sending clips to the client
// The clips that start chosen: every one the client has not approved yet.
QSet<QString> initialChoice(const QList<Clip> &clips);
// The first title: the default title's first 80 characters when there is one (even an empty one); else the
// client's name, " clips, " and `today` as a short month and day in the user's locale; else empty.
QString initialTitle(const std::optional<QString> &defaultTitle, const std::optional<Workspace> &client,
                     QDate today);
// "2 of 5 clips", "1 of 1 clip".
QString choiceHeader(qsizetype chosen, qsizetype offered);
// The offered clips that are chosen, in the order offered.
QList<Clip> chosenClips(const QList<Clip> &clips, const QSet<QString> &chosen);

} // namespace tavo::ReviewTexts
