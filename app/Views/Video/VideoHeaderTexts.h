// What the header of a video's page says and which actions its row offers, as plain functions of the
// records, so the rules are read and tested without a window.
#pragma once

#include "Records/Clip.h"
#include "Records/Video.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tavo::VideoHeaderTexts {

// A clip with a rendered file: ready, and its file is known.
bool readyWithFile(const Clip &clip);
bool hasReadyClips(const QList<Clip> &clips);

// "Only " or "Mostly " and the job's focus topics joined as alternatives in the user's locale; none when the
// job ran without options, strategy or topics.
std::optional<QString> focusLine(const std::optional<Job> &job);

// The video's channel, its length ("12:34 source") and when it was added ("added 3 hours ago"), each when
// known, joined by " · ".
QString sourceLine(const Video &video, const QDateTime &now = QDateTime::currentDateTime());

// "1 approved clip", "2 approved clips", or "Approve clips to publish or send them" with none; nothing while
// the video has no clip ready with a file.
std::optional<QString> approvalLine(bool hasReady, qsizetype approvedCount);

// How the video's latest job ended, in the engine's words ("No new clips: …"), while it is the job the person
// started last and the store told its ending (`told`, the store's told endings): a banner goes in seconds,
// and a job that made nothing new leaves nothing else on the page to say so. None for any other job.
std::optional<QString> outcomeLine(const std::optional<Job> &job, const QSet<QString> &told);

// The buttons of the action row, leading to trailing.
enum class Action { Stop, CutAgain, MoreClips, Rerender, Menu, Publish, Send };

struct ActionButton {
    Action action;
    QString title; // the full title, also what screen readers read
    QString shown; // what the button shows: "" for an icon alone
    QString symbol;
    QString help; // the tooltip; "" for none
    bool enabled = true;
    bool trailing = false; // after the flexible space
    bool operator==(const ActionButton &) const = default;
};

// The row for the video's latest job, whether it has a clip ready with a file and how many clips are
// approved; `compact` shows the quiet buttons and "Publish…" as icons and the send button as "Send…".
QList<ActionButton> actionRow(const std::optional<Job> &job, bool hasReady, qsizetype approvedCount,
                              bool compact);

} // namespace tavo::VideoHeaderTexts
