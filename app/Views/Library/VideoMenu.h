// The actions on one video, filled into a menu: the row's context menu and the video page's own menu.
// No item asks for confirmation; each is one store call.
#pragma once

#include "Records/Video.h"

#include <QUrl>

#include <optional>

class QMenu;

namespace tavo {

class AppModel;

namespace VideoMenu {

// Appends the video's items to `menu`: "Show in Folder", "Open on YouTube" (only for a link that reads as a
// web address), a separator, "Stop" (a job under way) or "Cut Again" (any other job; neither without a
// job), a separator, "Remove from Library" and "Move to Trash". The actions carry their own copy of the
// video, so a snapshot that replaces the video while the menu is open changes nothing they do.
void fill(QMenu *menu, AppModel &store, const Video &video);

// The source link as a web address: http or https with a host; none for anything else.
std::optional<QUrl> webAddress(const std::optional<QString> &url);

} // namespace VideoMenu

} // namespace tavo
