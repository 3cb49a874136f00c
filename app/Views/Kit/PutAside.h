// Whether a page is put aside: kept built, hidden by whoever holds it, until it shows again. Such a page
// follows the store when it shows again rather than on each snapshot meanwhile: the snapshots it would
// follow cost every screen the user is on, and none of them can be seen.
#pragma once

class QWidget;

namespace tavo::PutAside {

// True when `widget` or one of its parents below its window was hidden on purpose; never for a widget that
// only waits for its window (or a parent) to show for the first time.
bool isAside(const QWidget *widget);

} // namespace tavo::PutAside
