// What the page of one source video shows, as plain functions of the records: which sections are shown for a
// video and its clips, how many placeholders wait for a running cut, what the cut card says, the stored clip
// layout, and where the arrow and decision keys lead. The page and its tests share them.
#pragma once

#include "Records/Clip.h"
#include "Records/Video.h"
#include "Records/Workspace.h"

#include <QFontMetrics>
#include <QVariant>

#include <optional>

namespace tavo::VideoPage {

// The user-defaults key of the clip layout every video page shares, and its two values.
inline constexpr QStringView kLayoutKey = u"clipLayout";
inline constexpr QStringView kGrid = u"grid";
inline constexpr QStringView kList = u"list";

// The clip area's widths: adaptive columns of 168 to 230 pixels, 16 apart.
inline constexpr int kColumnMinimum = 168;
inline constexpr int kColumnMaximum = 230;
inline constexpr int kColumnSpacing = 16;
inline constexpr int kGridRowSpacing = 16;
inline constexpr int kListSpacing = 12;
inline constexpr int kPanelWidth = 340;

// What the clip area holds.
enum class ClipArea { None, Placeholders, List, Grid };

// The sections of the page, top to bottom (the header always shows).
struct Sections {
    bool reviewLinks = false;
    bool jobPanel = false;
    bool cutCard = false;
    bool castLine = false;
    bool briefCard = false;
    bool changeAll = false;
    bool sourceStrip = false;
    ClipArea area = ClipArea::None;
    int placeholders = 0; // only with ClipArea::Placeholders
    bool operator==(const Sections &) const = default;
};

// A clip that can be played, decided and opened: ready, with its rendered file.
bool readyWithFile(const Clip &clip);
// "list" for a stored "list"; "grid" for anything else, nothing stored included.
QString layoutFrom(const QVariant &stored);
// The number of placeholders while a cut finds the first clips: the strategy's clip count, 5 without
// options or strategy; a negative count from the engine gives none.
int placeholderCount(const std::optional<Job> &job);
// Which sections show for `video` with its page clips (`clips`), given the number of its review links and the
// stored layout.
Sections sections(const Video &video, const QList<Clip> &clips, qsizetype reviewLinks, const QString &layout);

// The cut card: the brief trimmed; the line it shows (the quoted brief, or "Cut with <client>'s strategy");
// its symbol.
QString cutBrief(const JobOptions &options);
QString cutLine(const JobOptions &options, const std::optional<Workspace> &client);
QString cutSymbol(const JobOptions &options);
// The line without a brief as it fits `room` pixels of `metrics` on one line: a client's name too long for it
// ends in "…", and the words around the name stay whole, so the line still says what it is.
QString strategyLine(const std::optional<Workspace> &client, const QFontMetrics &metrics, int room);

// The window's title for a video: its title, and its channel after an en dash when it has one.
QString windowTitle(const Video &video);

// The index an arrow leads to from the clip `selected` (none, or not in `clips`, counts as -1) by `step`,
// held inside the list; none for an empty list.
std::optional<qsizetype> stepTo(const QList<Clip> &clips, const std::optional<QString> &selected, int step);
// The review a decision key sends for `clip` ("approved" or "rejected" pressed): the pressed value, or
// "unreviewed" when the clip carries it already; none when the clip is missing or not ready with a file.
std::optional<QString> decision(const std::optional<Clip> &clip, const QString &pressed);

} // namespace tavo::VideoPage
