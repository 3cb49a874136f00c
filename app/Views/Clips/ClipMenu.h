// The actions on one clip, filled into a menu: the card's and the row's context menu and the row's "ellipsis"
// button. Decisions go through the store; the file is revealed through the store, opened with the desktop's
// default player and its title copied to the clipboard.
#pragma once

#include "Records/Clip.h"

class QMenu;

namespace tavo {

class AppModel;

namespace ClipMenu {

// Appends "Approve", "Reject", "Mark Unreviewed", a separator, "Edit Clip…", "Show in Folder", "Open in
// Video Player" and "Copy Title" to `menu`, enabled as `ClipTexts::menuState` says. The actions carry their
// own copy of the clip, so a snapshot that replaces the clip while the menu is open changes nothing they do.
void fill(QMenu *menu, AppModel &store, const Clip &clip);

} // namespace ClipMenu

} // namespace tavo
