// Public accounts a client watches, with their posts, beside the numbers of the client's own clips.
#pragma once

#include "Publication.h"

namespace tavo {

// One post of a watched account.
struct WatchedPost {
    QString id;
    QString url;
    QString title;
    std::optional<double> durationS;
    std::optional<QString> postedAt;
    std::optional<QString> thumbnail;
    std::optional<qint64> views;
    std::optional<qint64> likes;
    std::optional<qint64> comments;
    std::optional<qint64> views24H; // "views24_h"
    std::optional<qint64> views7D;  // "views7_d"
    std::optional<double> perFollower;
    std::optional<double> multiple; // of the account's usual views
    bool outlier = false;
    QList<CurvePoint> curve;
    std::optional<QString> readAt; // kept, not read
    bool done = false;             // kept, not read
    bool operator==(const WatchedPost &) const = default;
};
TAVO_RECORD(WatchedPost, id, url, title, durationS, postedAt, thumbnail, views, likes, comments, views24H,
            views7D, perFollower, multiple, outlier, curve, readAt, done)
TAVO_JSON_EXTERN(WatchedPost)

// Another creator's public account. `status` "waiting", "refused", "missing" and "offline" say why there are
// no numbers yet; any other word means the account was read.
struct WatchedAccount {
    QString id;
    QString workspaceId;
    QString platform; // "youtube", "instagram" or "tiktok"
    QString url;
    std::optional<QString> handle;
    QString title;
    std::optional<qint64> followers;
    std::optional<QString> avatar;
    QString status;
    std::optional<QString> message;
    std::optional<QString> checkedAt;
    std::optional<QString> nextAt;
    QString createdAt;
    std::optional<qint64> medianViews;
    std::optional<qint64> median24H; // "median24_h"
    qint64 tracked = 0;
    qint64 outliers = 0;
    QList<WatchedPost> posts;
    bool operator==(const WatchedAccount &) const = default;
};
TAVO_RECORD(WatchedAccount, id, workspaceId, platform, url, handle, title, followers, avatar, status, message,
            checkedAt, nextAt, createdAt, medianViews, median24H, tracked, outliers, posts)
TAVO_JSON_EXTERN(WatchedAccount)

// One of the client's own published clips.
struct OwnClip {
    QString id;
    QString title;
    std::optional<QString> url;
    QString platform;
    std::optional<QString> postedAt;
    std::optional<double> durationS;
    std::optional<qint64> views;
    std::optional<qint64> likes;
    std::optional<qint64> comments;
    std::optional<qint64> views24H;
    std::optional<qint64> views7D;
    QList<CurvePoint> curve;
    bool operator==(const OwnClip &) const = default;
};
TAVO_RECORD(OwnClip, id, title, url, platform, postedAt, durationS, views, likes, comments, views24H, views7D,
            curve)
TAVO_JSON_EXTERN(OwnClip)

struct OwnClips {
    qint64 published = 0;
    std::optional<qint64> medianViews;
    std::optional<qint64> median24H; // "median24_h"
    std::optional<qint64> median7D;  // "median7_d"
    QList<OwnClip> posts;
    bool operator==(const OwnClips &) const = default;
};
TAVO_RECORD(OwnClips, published, medianViews, median24H, median7D, posts)
TAVO_JSON_EXTERN(OwnClips)

// What one client watches.
struct Watching {
    QString workspaceId;
    QList<WatchedAccount> accounts;
    OwnClips own;
    bool operator==(const Watching &) const = default;
};
TAVO_RECORD(Watching, workspaceId, accounts, own)
TAVO_JSON_EXTERN(Watching)

size_t qHash(const WatchedPost &value, size_t seed = 0);
size_t qHash(const WatchedAccount &value, size_t seed = 0);
size_t qHash(const OwnClip &value, size_t seed = 0);
size_t qHash(const OwnClips &value, size_t seed = 0);
size_t qHash(const Watching &value, size_t seed = 0);

} // namespace tavo
