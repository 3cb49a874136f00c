// What the stand-in makes up for posts and public accounts: a due publication uploads over a few ticks and
// is then "published" on a page of the stand-in itself (nothing goes to YouTube); its numbers grow with its
// age; a watched account is "read" into made-up followers and posts; a channel history import counts to 12.
// Every number comes from a fixed hash of an id or address, so runs agree.
#pragma once

#include "Model.h"

#include <QDateTime>

#include <string>

namespace tavo::standin {

// FNV-1a over the UTF-16 text: the same on every run and machine.
quint64 stableHash(QStringView text);

// One step of every publication that is due (scheduled, uploading). Answers whether anything changed.
void advancePublications(Tx &tx, const EngineConfig &config, const QDateTime &now);
// Reads a published post's numbers again for its age; analytics only with the channel's analytics access.
void readPublication(Publication &publication, bool analytics, const QDateTime &now);
// Reads every published post again (the refresh).
void readPublished(Tx &tx, const QDateTime &now);
// One step of every running channel history import.
void advanceImports(Tx &tx);
// Reads a watched account into made-up numbers and posts.
void readWatchedAccount(WatchedAccount &account, const EngineConfig &config, const QDateTime &now);
// Reads every account still "waiting".
void readWaitingAccounts(Tx &tx, const EngineConfig &config, const QDateTime &now);
// The client's own published clips and the month's numbers, from its publications.
OwnClips ownClipsOf(const QList<Publication> &publications, const QString &workspaceId, const QDateTime &now);
Performance performanceOf(const QList<Publication> &publications, const QString &workspaceId,
                          const QDateTime &now);

// The open pages and pictures the made-up addresses point at.
std::string publishedPage(const Publication &publication);
std::string watchedPostPage(const QString &accountId, int index);
// A small BMP picture, coloured from `key` (BMP is read by Qt without plugins).
std::string thumbnailBmp(QStringView key);

} // namespace tavo::standin
