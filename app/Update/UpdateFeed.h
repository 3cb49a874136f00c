// The update feed: a signed JSON document listing the published versions.
//
//   {"entries": [{"version": "1.1.0", "notes": "...", "url": "tavo-1.1.0-x86_64.tar.gz",
//                 "length": 1234, "sha256": "<64 hex digits>", "architecture": "x86_64"}]}
//
// "url" may be relative to the feed's address. The signature, base64 Ed25519 over the feed's exact bytes,
// is published at the feed's address followed by ".sig" and checked before anything is read.
#pragma once

#include "Version.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace tavo::update {

struct FeedEntry {
    QString version;
    QString notes;
    QUrl url; // resolved against the feed's address
    quint64 length = 0;
    QByteArray sha256; // lower-case hex
    QString architecture;
};

struct UpdateFeed {
    // The entries of a feed document; entries that are not well formed are passed over. None when the
    // document itself is not a feed.
    static std::optional<QList<FeedEntry>> parse(const QByteArray &json, const QUrl &feedAddress);
    // What is offered: the newest entry for `architecture` above `current`, leaving out `skipped` (used
    // for background checks).
    static std::optional<FeedEntry> offered(const QList<FeedEntry> &entries, const QString &current,
                                            const QString &architecture, const QString &skipped = {});
    // Why an address may not be used for the feed or a package; empty when it may: https, or http to
    // this computer's loopback.
    static QString refusal(const QUrl &url);
};

} // namespace tavo::update
