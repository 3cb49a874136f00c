// The brand kit's logo picture, shared by the brand pane's logo row and its preview. Both redraw on every
// keystroke in the brand editors and every snapshot; the file is read only when its path or the file itself
// changes (a new logo may come under the old path), so a large logo never slows typing.
#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace tavo::BrandLogo {

// The longest side a logo is kept at: it is never drawn wider than the preview's 1080-wide frame.
constexpr int kLongestSide = 1080;

// The picture of the file at `path`, turned as the file says and no longer than `kLongestSide` on its
// longest side; null without a path and when the file cannot be read. Interface thread only.
QImage image(const std::optional<QString> &path);

} // namespace tavo::BrandLogo
