// The process-wide cache of poster pictures, so lists of many rows read each poster file once.
#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace tavo::PosterCache {

// The picture at `path`, read from disk on the first call and from memory after. Nothing for a missing
// path or a file that cannot be read; a failed read is not remembered, so a later call tries again.
// Safe to call from any thread.
std::optional<QImage> image(const std::optional<QString> &path);

} // namespace tavo::PosterCache
