// What the engine found out about the show behind a video, and the brief it prepared for the episode.
// Both arrive only inside a video; the app never sends them, but they encode for the stand-in engine.
#pragma once

#include "JsonFields.h"

namespace tavo {

// View figures for one tab of a channel.
struct ResearchTab {
    qint64 count = 0;
    qint64 median = 0;
    qint64 topFloor = 0; // the view count from which the top tenth of the posts begins
    bool operator==(const ResearchTab &) const = default;
};
TAVO_RECORD(ResearchTab, count, median, topFloor)
TAVO_JSON_EXTERN(ResearchTab)

struct ResearchShow {
    std::optional<QString> name;
    std::optional<QString> host;
    std::optional<qint64> followers;
    std::optional<QString> format;
    std::optional<QString> tone;
    std::optional<QString> audience;
    std::optional<QString> titleStyle;
    std::optional<double> cadenceDays;
    bool operator==(const ResearchShow &) const = default;
};
TAVO_RECORD(ResearchShow, name, host, followers, format, tone, audience, titleStyle, cadenceDays)
TAVO_JSON_EXTERN(ResearchShow)

// One guest; the name is the guest's identity where guests are listed.
struct ResearchGuest {
    QString name;
    std::optional<QString> role;
    std::optional<QString> knownFor;
    std::optional<QList<QString>> associations;
    std::optional<qint64> followers;
    bool operator==(const ResearchGuest &) const = default;
};
TAVO_RECORD(ResearchGuest, name, role, knownFor, associations, followers)
TAVO_JSON_EXTERN(ResearchGuest)

struct ResearchPerformance {
    std::optional<ResearchTab> shorts;
    std::optional<ResearchTab> videos;
    std::optional<QList<QString>> performs;
    std::optional<QList<QString>> posted;
    bool operator==(const ResearchPerformance &) const = default;
};
TAVO_RECORD(ResearchPerformance, shorts, videos, performs, posted)
TAVO_JSON_EXTERN(ResearchPerformance)

struct VideoResearch {
    std::optional<ResearchShow> show;
    std::optional<QList<ResearchGuest>> guests;
    std::optional<ResearchPerformance> performance;
    std::optional<QList<QString>> advice;
    bool operator==(const VideoResearch &) const = default;
};
TAVO_RECORD(VideoResearch, show, guests, performance, advice)
TAVO_JSON_EXTERN(VideoResearch)

struct BriefTheme {
    QString title;
    std::optional<QString> detail;
    bool operator==(const BriefTheme &) const = default;
};
TAVO_RECORD(BriefTheme, title, detail)
TAVO_JSON_EXTERN(BriefTheme)

// The idea the episode is built around. Times are seconds into the source video.
struct BriefAnchor {
    QString idea;
    std::optional<QString> quote;
    std::optional<double> start;
    std::optional<double> end;
    bool operator==(const BriefAnchor &) const = default;
};
TAVO_RECORD(BriefAnchor, idea, quote, start, end)
TAVO_JSON_EXTERN(BriefAnchor)

// A number said in the episode, kept as said (text, not a value).
struct BriefNumber {
    QString value;
    std::optional<QString> label;
    std::optional<double> start;
    std::optional<double> end;
    std::optional<QString> quote;
    std::optional<QString> check;
    bool operator==(const BriefNumber &) const = default;
};
TAVO_RECORD(BriefNumber, value, label, start, end, quote, check)
TAVO_JSON_EXTERN(BriefNumber)

// A candidate trailer line; its whole value is its identity in a list.
struct TrailerLine {
    QString quote;
    double start = 0;
    double end = 0;
    std::optional<QString> angle;
    std::optional<QString> evokes;
    bool operator==(const TrailerLine &) const = default;
};
TAVO_RECORD(TrailerLine, quote, start, end, angle, evokes)
TAVO_JSON_EXTERN(TrailerLine)

struct EpisodeBrief {
    std::optional<QString> guest;
    std::optional<QString> whyItMatters;
    std::optional<QList<BriefTheme>> themes;
    std::optional<BriefAnchor> anchor;
    std::optional<QList<BriefNumber>> numbers;
    std::optional<QList<TrailerLine>> trailer;
    bool operator==(const EpisodeBrief &) const = default;
};
TAVO_RECORD(EpisodeBrief, guest, whyItMatters, themes, anchor, numbers, trailer)
TAVO_JSON_EXTERN(EpisodeBrief)

} // namespace tavo
