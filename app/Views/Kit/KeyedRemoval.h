// Taking away a widget a view keeps by id. The store's signals reach a view while one of its widgets may
// still be on the call stack: its button's click, its menu's action, a drag it runs. Deleting it there frees
// memory a caller is about to use, so a removed widget leaves the screen and its layout at once and is
// deleted only when control is back in the event loop and nothing it started runs any more.
#pragma once

#include <QPointer>
#include <QWidget>

namespace tavo {

namespace KeyedRemoval {

// Hides `widget`, takes it out of whatever layout of its parent holds it (nested layouts too) and deletes it
// later. Safe to call from the widget's own signals and event handlers.
void remove(QWidget *widget);

// Held by a widget for as long as it runs a nested event loop on its own stack (a drag): a removal meanwhile
// still hides and detaches it, but its deletion waits until the last hold ends.
class Hold {
public:
    explicit Hold(QWidget *widget);
    ~Hold();
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

private:
    QPointer<QWidget> m_widget; // its parent may still take it down
};

} // namespace KeyedRemoval

} // namespace tavo
