// The posting calendar's texts and choices as plain functions of the records, so that every rule the views
// show can be read and tested without a window: the week's summary and plan state, the plan actions on
// offer, channel and zone labels, a post's status line and tooltip, lifts and the quota notice.
#pragma once

#include "Records/Channel.h"
#include "Records/Clip.h"
#include "Records/Learning.h"
#include "Records/PostingPlan.h"
#include "Records/Publication.h"
#include "Views/Theme.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <optional>

namespace tavo::CalendarTexts {

// "1 post", "0 posts", "12 posts".
QString postsText(qint64 posts);
// "1 channel", "0 channels".
QString channelsText(qint64 channels);
// The header's one line on the week: what is proposed or approved and when, or what the week holds.
QString summary(const std::optional<PostingPlan> &plan, qint64 posts, qint64 channels,
                const QDateTime &now = QDateTime::currentDateTime());

// The plan's state as the header's chip shows it; none without a plan.
struct Chip {
    QString label;
    Foreground color;
};
std::optional<Chip> chip(const std::optional<PostingPlan> &plan);

// The decisions the header offers on the week's plan.
enum class PlanActions {
    None,   // approved, an unknown status, or nothing to draft for
    Decide, // "Reject" and "Approve Week"
    Draft,  // "Draft a Plan"
};
PlanActions actions(const std::optional<PostingPlan> &plan, bool hasChannel);
// Why the week offers nothing while its plan is proposed with no post on it and no approved clip waits to be
// dragged in; none otherwise (posts on the plan, clips in the strip, or no proposed plan).
std::optional<QString> emptyPlanNote(const std::optional<PostingPlan> &plan, bool clipsToPlace);
// "Approve Week"'s tooltip: what approving does, or why it cannot be used yet.
QString approveHelp(const PostingPlan &plan);

// How a channel is named: its handle, else its title.
QString channelName(const Channel &channel);
// The platform's symbol: "camera" (Instagram), "music.note" (TikTok), "play.rectangle" (anything else).
QString platformSymbol(const QString &platform);
// The channel's zone as its row names it: "" in `current`, else the last piece of the identifier with
// spaces for "_" ("America/New_York" reads New York). An unknown identifier stands for `current`.
QString zoneLabel(const QString &timezone, const QTimeZone &current = QTimeZone::systemTimeZone());

// What a clip tries, in words: "fast pace" for the factor pace with the value fast_pace, "question hook
// style" for hook_style with question.
QString experimentPhrase(const ClipDecision &decision);
// "7 d" for the bucket d7; any other bucket unchanged.
QString ageText(const QString &ageBucket);

// A lift as "%.1f×"; "–" when missing or not finite.
QString liftText(std::optional<double> lift);
// Secondary when missing, go from 1.15, stop to 0.85, else primary (a NaN included).
Foreground liftColor(std::optional<double> lift);
// The footer's "typical · 5 clips" and whether it adds "too few to say".
QString typicalText(qint64 clips);
bool tooFewToSay(qint64 clips);

// The quota banner's sentence.
QString quotaText(const QString &until);

// The address of a post for "Open on YouTube" and "Copy Link": only an http or https address with a host,
// so that engine data never hands a file or another scheme to the desktop's opener.
std::optional<QUrl> webAddress(const std::optional<QString> &url);

// A post's time as its row's channel tells it ("9:00 AM"); "" for an unreadable instant.
QString localTime(const QString &at, const Channel &channel);

// The one line under a card's title, by the post's state.
struct StatusLine {
    enum class Kind { Views, Outcome, Uploading, Failed, Scheduled, Time };
    Kind kind = Kind::Time;
    QString text;                   // the whole line as read aloud
    std::optional<double> lift;     // Outcome: e raised to the outcome's logRel
    std::optional<QString> percent; // Outcome: the average watched, "42"
    QString age;                    // Outcome: "28 d"
    bool operator==(const StatusLine &) const = default;
};
StatusLine statusLine(const std::optional<Publication> &publication, const QString &localTime);

// A card's tooltip: title, reason, result, experiment and error, one a line, empty ones left out.
QString help(const std::optional<Clip> &clip, const std::optional<Publication> &publication,
             const std::optional<QString> &reason);

} // namespace tavo::CalendarTexts
