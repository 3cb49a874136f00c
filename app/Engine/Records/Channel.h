// Where a client's clips are posted and how that posting is connected: channels, the YouTube publishing
// connection with its history import, the month's performance, the client's audience and a sign-in start.
#pragma once

#include "JsonFields.h"

#include <QTimeZone>
#include <QUrl>

namespace tavo {

// A client's account on one video platform; `id` is its identity.
struct Channel {
    // One row of an audience breakdown: a country row sets `country`, an age-and-gender row the other two.
    struct Share {
        std::optional<QString> country;
        std::optional<QString> ageGroup;
        std::optional<QString> gender;
        double share = 0; // a fraction from 0 to 1
        bool operator==(const Share &) const = default;
    };
    struct Audience {
        QList<Share> countries;
        QList<Share> ageGender;
        QList<QString> languages;
        std::optional<QString> refreshedAt;
        bool operator==(const Audience &) const = default;
    };
    struct Schedule {
        QList<QString> slots; // "H:mm" or "HH:mm", local to `timezone`
        QString timezone;     // IANA identifier
        qint64 perDay = 0;
        bool operator==(const Schedule &) const = default;

        // The schedule's zone; an identifier that names no known zone stands for this computer's zone.
        QTimeZone zone() const;
    };

    QString id;
    QString workspaceId;
    QString platform; // "youtube", "instagram" or "tiktok"
    std::optional<QString> handle;
    std::optional<QString> externalId;
    QString title;
    std::optional<QString> niche;
    std::optional<QString> geo;
    QString role; // "main", "clips" or "test"
    Audience audience;
    Schedule schedule;
    bool analytics = false;
    QString status; // "reconnect", or any other word for connected
    qint64 published = 0;
    std::optional<QString> connectedAt;
    QString createdAt;
    bool operator==(const Channel &) const = default;

    // The sign-in no longer works: the user must sign in again.
    bool needsReconnect() const { return status == u"reconnect"; }
};
TAVO_RECORD(Channel::Share, country, ageGroup, gender, share)
TAVO_JSON_EXTERN(Channel::Share)
TAVO_RECORD(Channel::Audience, countries, ageGender, languages, refreshedAt)
TAVO_JSON_EXTERN(Channel::Audience)
TAVO_RECORD(Channel::Schedule, slots, timezone, perDay)
TAVO_JSON_EXTERN(Channel::Schedule)
TAVO_RECORD(Channel, id, workspaceId, platform, handle, externalId, title, niche, geo, role, audience,
            schedule, analytics, status, published, connectedAt, createdAt)
TAVO_JSON_EXTERN(Channel)

// A client's main channel among its channels (in the engine's order): the first whose role is "main",
// else the first channel; none without channels.
std::optional<Channel> mainChannel(const QList<Channel> &clientChannels);
// The same for one client, picked out of every client's channels.
std::optional<Channel> mainChannel(const QList<Channel> &allChannels, const QString &workspaceId);

// The YouTube channel connected for publishing.
struct YouTubeChannel {
    QString id;
    QString name;
    std::optional<QString> connectedAt;
    std::optional<bool> analytics;
    bool operator==(const YouTubeChannel &) const = default;

    // Only an explicit false means the sign-in may not read analytics (the user must sign in again).
    bool canReadAnalytics() const { return analytics.value_or(true); }
};
TAVO_RECORD(YouTubeChannel, id, name, connectedAt, analytics)
TAVO_JSON_EXTERN(YouTubeChannel)

// The state of a connection attempt, in the engine's words.
struct ConnectState {
    QString status;
    std::optional<QString> message;
    bool operator==(const ConnectState &) const = default;
};
TAVO_RECORD(ConnectState, status, message)
TAVO_JSON_EXTERN(ConnectState)

// The reading of a connected channel's earlier posts.
struct ChannelHistory {
    QString status; // "running", "done" or "failed"
    qint64 imported = 0;
    qint64 total = 0; // below 1 while not yet known
    std::optional<QString> message;
    std::optional<QString> at;
    bool operator==(const ChannelHistory &) const = default;

    bool totalKnown() const { return total >= 1; }
};
TAVO_RECORD(ChannelHistory, status, imported, total, message, at)
TAVO_JSON_EXTERN(ChannelHistory)

// A client's YouTube publishing connection.
struct Publishing {
    std::optional<YouTubeChannel> channel;
    QString defaultDescription;
    std::optional<ConnectState> connect;
    std::optional<ChannelHistory> history;
    bool operator==(const Publishing &) const = default;
};
TAVO_RECORD(Publishing, channel, defaultDescription, connect, history)
TAVO_JSON_EXTERN(Publishing)

// A client's monthly performance summary.
struct Performance {
    QString period; // "yyyy-MM"
    qint64 published = 0;
    qint64 views = 0;
    qint64 likes = 0;
    qint64 comments = 0;
    qint64 totalViews = 0;
    bool operator==(const Performance &) const = default;
};
TAVO_RECORD(Performance, period, published, views, likes, comments, totalViews)
TAVO_JSON_EXTERN(Performance)

// Who a client's clips are for, in the user's words.
struct WorkspaceAudience {
    QString niche;
    QList<QString> geos;
    QString demo;
    QList<QString> languages;
    bool operator==(const WorkspaceAudience &) const = default;
};
TAVO_RECORD(WorkspaceAudience, niche, geos, demo, languages)
TAVO_JSON_EXTERN(WorkspaceAudience)

// The engine's answer that starts a platform sign-in.
struct ConnectStart {
    QString authUrl;

    // The address to open in the browser; none when the text forms no absolute address.
    std::optional<QUrl> authAddress() const;
};
TAVO_RECORD(ConnectStart, authUrl)
TAVO_JSON_EXTERN(ConnectStart)

} // namespace tavo
