// The actions on one clip, filled into a menu: the card's and the row's context menu and the row's "ellipsis"
// button. Decisions go through the store; the file is revealed through the store, opened with the desktop's
// default player and its title copied to the clipboard.
#pragma once

#include "Records/Clip.h"

#include <Qt>

class QMenu;
class QPoint;
class QWidget;

namespace tavo {

class AppModel;

namespace ClipMenu {

// Appends "Approve", "Reject", "Mark Unreviewed", a separator, "Edit Clip…", "Show in Folder", "Open in
// Video Player" and "Copy Title" to `menu`, enabled as `ClipTexts::menuState` says. The actions carry their
// own copy of the clip, so a snapshot that replaces the clip while the menu is open changes nothing they do.
void fill(QMenu *menu, AppModel &store, const Clip &clip);

// The card's and the row's context menu: the clip's menu over `owner` at `globalAt`. Returns at once; the
// menu deletes itself when it closes, or goes with `owner`.
void popUp(QWidget *owner, AppModel &store, const Clip &clip, const QPoint &globalAt);

// Whether `key` opens the clip from a focused card or row: Return, Enter or Space.
bool opensClip(int key);

// Whether `key` with `modifiers` opens the clip's menu from a focused card or row: the Menu key or
// Shift+F10. Not every platform turns these keys into a context-menu event of its own.
bool opensMenu(int key, Qt::KeyboardModifiers modifiers);

} // namespace ClipMenu

} // namespace tavo
