// Pictures fetched from the web, bounded: a download larger than any picture of its kind needs is abandoned
// before it is held whole, and the picture is decoded no larger than it is drawn. Shared by the views that
// show remote stills and post thumbnails.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

class QNetworkReply;

namespace tavo::BoundedDownload {

// Readies `reply` to be abandoned past `mostBytes` (the engine connection's bounded reading).
void limit(QNetworkReply *reply, qint64 mostBytes);

// What a finished `reply` brought, or nothing when it failed or brought more than its limit.
QByteArray body(QNetworkReply *reply);

// The picture in `bytes`, no larger than it needs to be to cover `box` (its proportions kept, never made
// larger); null when the bytes hold no picture.
QImage picture(const QByteArray &bytes, QSize box);

} // namespace tavo::BoundedDownload
