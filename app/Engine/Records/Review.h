// Client review links and the engine's requests for a picture a clip needs.
#pragma once

#include "JsonFields.h"
#include "Video.h"

namespace tavo {

// A page the engine uploads clips to, so that the client can watch and answer for each.
struct Review {
    QString id;
    QString workspaceId;
    QString title;
    QString note;
    std::optional<QString> url; // none until the engine has one
    QString status;             // "uploading", "live" or "failed"
    qint64 progress = 0;        // percent, while uploading
    std::optional<QString> error;
    QList<QString> clipIds;
    qint64 answered = 0;
    std::optional<QString> viewedAt; // none while the client has not opened the page
    QString createdAt;
    bool operator==(const Review &) const = default;

    // The client has answered for every clip on the page (a live link is then complete, not waiting).
    bool allAnswered() const { return answered >= clipIds.size(); }
};
TAVO_RECORD(Review, id, workspaceId, title, note, url, status, progress, error, clipIds, answered, viewedAt,
            createdAt)
TAVO_JSON_EXTERN(Review)

// The engine asking the user for one picture that a clip would be better with.
struct ResourceRequest {
    QString id;
    std::optional<QString> workspaceId;
    QString videoId;
    QString clipId;
    QString clipTitle;
    QString kind; // "photo", "logo", anything else a screenshot
    QString what;
    QString why;
    double atS = 0;
    QString status; // "open" while it waits for the user
    QString createdAt;
    bool operator==(const ResourceRequest &) const = default;

    bool isOpen() const { return status == QLatin1String("open"); }
    // "photo", "logo" or "screenshot".
    QString pictureKind() const;
};
TAVO_RECORD(ResourceRequest, id, workspaceId, videoId, clipId, clipTitle, kind, what, why, atS, status,
            createdAt)
TAVO_JSON_EXTERN(ResourceRequest)

// The engine's answer to an answered or skipped picture request.
struct RequestResult {
    ResourceRequest request;
    std::optional<Job> job; // renders the clip again with the picture
    bool operator==(const RequestResult &) const = default;
};
TAVO_RECORD(RequestResult, request, job)
TAVO_JSON_EXTERN(RequestResult)

} // namespace tavo
