// The texts, rules and geometry of the publishing, performance and watching views, as plain functions so
// they are reached without pixels. Every function reads the user's current locale and time zone at the call.
#pragma once

#include "Records/Records.h"
#include "Views/Theme.h"

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace tavo::PublishTexts {

// The visibilities a post can be published with: the value sent, and its label, in the sheet's order.
struct Privacy {
    const char16_t *id;
    const char16_t *label;
};
inline constexpr Privacy privacies[] = {
    {u"public", u"Public"}, {u"unlisted", u"Unlisted"}, {u"private", u"Private"}};

// The status of one publication in the clip views' line and the inspector's block.
struct StatusLook {
    QString lineSymbol;
    QString lineText;
    bool lineStop = false; // the line in the stop colour; white otherwise
    QString blockSymbol;
    QString blockTitle;
    ThemeColor blockColor;
};
StatusLook statusLook(const Publication &publication);
// "1.2K views · 3 likes · 0 comments" of a published post (missing numbers count as 0).
QString blockNumbers(const Publication &publication);
// "This video is unlisted on YouTube." for a post that is not public; none for a public one.
std::optional<QString> visibilityLine(const Publication &publication);
// The block's actions, in order: "Open on YouTube", "Copy Link", "Cancel", "Try Again", "Dismiss".
QStringList blockActions(const Publication &publication);

// The average share watched as a whole percent, halves away from zero ("63% watched on average" for
// 62.5); none when the share cannot be written as a whole number.
std::optional<QString> watchedText(double averageViewPercentage);
// Where each retention value sits in a canvas of `size`: evenly spaced from the left edge to the right, a
// value equal to the scale (the largest value when above 1, else 1) at the top and 0 or less at the bottom.
QList<QPointF> retentionPoints(const QList<double> &values, const QSizeF &size);
// Where each point of a growth curve sits: views on a linear scale (the largest, at least 2, else 1) and
// age on a logarithmic one that spans at least the first day.
QList<QPointF> growthPoints(const QList<CurvePoint> &curve, const QSizeF &size);

// The publish sheet.
namespace Sheet {
// When the last chosen clip goes out: `perDay` a day from `start`.
QDateTime last(const QDateTime &start, qsizetype chosen, int perDay);
// The schedule sent for `start` in the time zone `zoneId`: the date and time there with the zone's IANA
// identifier, or in UTC with "UTC" when the identifier is no IANA one (a POSIX TZ rule). One clip goes out
// alone, so it is sent with 1 a day.
PublishSchedule schedule(const QDateTime &start, qsizetype chosen, int perDay, const QByteArray &zoneId);
// The same in the system's time zone.
PublishSchedule schedule(const QDateTime &start, qsizetype chosen, int perDay);
// "Each clip goes to <channel> as a Short, with its title and description."
QString header(const std::optional<YouTubeChannel> &channel);
// "2 of 5 clips": the chosen clips of those listed.
QString clipsHeader(qsizetype chosen, qsizetype listed);
// Why some listed clips cannot be ticked, said while any of them has an active publication.
QString lockedLine();
// "Publish Now", "Publish 3 clips Now", "Schedule 1 clip".
QString footerLabel(bool scheduled, qsizetype chosen);
// Whether a clip's publication stops it from being chosen again.
bool isActive(const std::optional<Publication> &publication);
// The note of a clip row: its active publication's state, else the client's answer.
struct Note {
    QString text;
    Foreground color;
};
std::optional<Note> note(const Clip &clip, const std::optional<Publication> &publication);
// "Last clip": weekday, day, month, hour and minute in the user's locale and time zone.
QString lastText(const QDateTime &last);
} // namespace Sheet

// The performance place.
namespace Perf {
// The page's groups, as pointers into the publications they were sorted out of (a client's year is
// thousands of records, too many to copy at each revision): those that failed in the list's order, those
// waiting to go out by when they go out, the published ones by views. Of `workspaceId`'s only, if given.
struct Groups {
    QList<const Publication *> failed;
    QList<const Publication *> queued;
    QList<const Publication *> published;
};
Groups groups(const QList<Publication> &publications, std::optional<QStringView> workspaceId);
// The same groups, copied.
QList<Publication> failed(const QList<Publication> &publications);
QList<Publication> queued(const QList<Publication> &publications);
QList<Publication> published(const QList<Publication> &publications);
// "March 2025 · Studio", either part left out when missing.
QString subtitle(const std::optional<Workspace> &client);
// The row's second line: "published 2 hours ago · Private", "Uploading to YouTube", "Goes out …", the error.
QString rowDetail(const Publication &publication, const QDateTime &now = QDateTime::currentDateTime());
// The row's likes and comments: "3 likes · 0 comments".
QString rowReactions(const Publication &publication);
} // namespace Perf

// The channel history button.
namespace History {
QString progress(const std::optional<ChannelHistory> &history);
QString importHelp(const std::optional<ChannelHistory> &history, const QString &channelName);
} // namespace History

// The watching section, its cards and post lines.
namespace Watched {
// "YouTube", "Instagram", "TikTok", else "tavo", and the tile's symbol.
QString platformName(const QString &platform);
QString platformSymbol(const QString &platform);
// "12 published · usually 1.5K views · 300 at 24 hours".
QString ownSummary(const OwnClips &own);
struct AccountTag {
    QString text;
    ThemeColor tint;
};
std::optional<AccountTag> accountTag(const WatchedAccount &account);
// "@handle · YouTube · 12K followers · usually 3K views · this client's clips 900".
QString accountSummary(const WatchedAccount &account, std::optional<qint64> ownMedian);
// "2 days ago · 0:42 · 24 h 1.2K · 7 d 3K".
QString postMeta(const std::optional<QString> &postedAt, std::optional<double> durationS,
                 std::optional<qint64> views24H, std::optional<qint64> views7D,
                 const QDateTime &now = QDateTime::currentDateTime());
// "2.0× usual", the number with one fraction digit in the user's locale.
QString multipleText(double multiple);
// How many posts a card lists: all when expanded or at most five, else five.
qsizetype shownPosts(qsizetype posts, bool all);
} // namespace Watched

} // namespace tavo::PublishTexts
