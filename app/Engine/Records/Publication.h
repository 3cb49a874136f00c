// Posts of clips to channels with their counts and analytics, the schedule of a publish request, and one
// point of a view-growth curve.
#pragma once

#include "Learning.h"

namespace tavo {

// The platform's detailed analytics of one published post.
struct ClipAnalytics {
    struct Country {
        QString country;
        qint64 views = 0;
        std::optional<qint64> engagedViews;
        std::optional<double> averageViewPercentage;
        bool operator==(const Country &) const = default;
    };
    struct Audience {
        QString ageGroup;
        QString gender;
        double percent = 0;
        bool operator==(const Audience &) const = default;
    };

    QString at;
    std::optional<QString> through;
    std::optional<qint64> views;
    std::optional<qint64> engagedViews;
    std::optional<double> averageViewDurationS;
    std::optional<double> averageViewPercentage; // 0 to 100
    std::optional<qint64> likes;
    std::optional<qint64> shares;
    std::optional<qint64> comments;
    std::optional<qint64> subscribersGained;
    QList<double> retention; // share still watching at evenly spaced points; 1.0 is everyone
    QList<Country> countries;
    QList<Audience> audience;
    bool operator==(const ClipAnalytics &) const = default;
};
TAVO_RECORD(ClipAnalytics::Country, country, views, engagedViews, averageViewPercentage)
TAVO_JSON_EXTERN(ClipAnalytics::Country)
TAVO_RECORD(ClipAnalytics::Audience, ageGroup, gender, percent)
TAVO_JSON_EXTERN(ClipAnalytics::Audience)
TAVO_RECORD(ClipAnalytics, at, through, views, engagedViews, averageViewDurationS, averageViewPercentage,
            likes, shares, comments, subscribersGained, retention, countries, audience)
TAVO_JSON_EXTERN(ClipAnalytics)

// One post of one clip to one channel. `status` is "scheduled", "uploading", "published", "failed" or
// "canceled"; `progress` is the upload's percent while "uploading".
struct Publication {
    QString id;
    QString workspaceId;
    QString clipId;
    std::optional<QString> platform;
    QString title;
    QString description;
    QString privacy; // "public", "unlisted" or "private"
    QString status;
    qint64 progress = 0;
    QString scheduledAt;
    std::optional<QString> publishedAt;
    std::optional<QString> youtubeId;
    std::optional<QString> url;
    std::optional<QString> error;
    std::optional<qint64> views;
    std::optional<qint64> likes;
    std::optional<qint64> comments;
    std::optional<QString> statsAt;
    QString createdAt;
    std::optional<ClipAnalytics> analytics;
    std::optional<QString> channelId; // none, or naming no channel of the client: the client's main channel
    std::optional<QList<Outcome>> outcomes;
    bool operator==(const Publication &) const = default;
};
TAVO_RECORD(Publication, id, workspaceId, clipId, platform, title, description, privacy, status, progress,
            scheduledAt, publishedAt, youtubeId, url, error, views, likes, comments, statsAt, createdAt,
            analytics, channelId, outcomes)
TAVO_JSON_EXTERN(Publication)

// The answer of a publish request: one publication per clip.
struct PublicationList {
    QList<Publication> publications;
    bool operator==(const PublicationList &) const = default;
};
TAVO_RECORD(PublicationList, publications)
TAVO_JSON_EXTERN(PublicationList)

// When a group of published clips goes out: from the start, `perDay` a day, evenly spaced.
struct PublishSchedule {
    QString startDate; // "yyyy-MM-dd"
    QString startTime; // "HH:mm", 24-hour clock
    QString timezone;  // IANA identifier
    qint64 perDay = 1; // 1 to 24
    bool operator==(const PublishSchedule &) const = default;
};
TAVO_RECORD(PublishSchedule, startDate, startTime, timezone, perDay)
TAVO_JSON_EXTERN(PublishSchedule)

// One reading of a post's views at an age in hours.
struct CurvePoint {
    double ageH = 0;
    qint64 views = 0;
    bool operator==(const CurvePoint &) const = default;
};
TAVO_RECORD(CurvePoint, ageH, views)
TAVO_JSON_EXTERN(CurvePoint)

size_t qHash(const ClipAnalytics &value, size_t seed = 0);
size_t qHash(const ClipAnalytics::Country &value, size_t seed = 0);
size_t qHash(const ClipAnalytics::Audience &value, size_t seed = 0);
size_t qHash(const Publication &value, size_t seed = 0);
size_t qHash(const PublishSchedule &value, size_t seed = 0);
size_t qHash(const CurvePoint &value, size_t seed = 0);

} // namespace tavo
