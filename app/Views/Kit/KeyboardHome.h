// Where the keyboard goes when the control holding it can no longer hold it. Qt hands it on to the next
// control in the Tab chain when that control is disabled or hidden (or its pane goes), and the next
// control is whatever was built after it: a toolbar's import, a queued post's "Cancel", the sidebar's
// client switcher. The next Space then does something nobody chose. Under the rule the keyboard goes
// instead to the control's home, the page (or sheet, or window) it lies in, which does nothing with a
// Space and from which Tab goes on to the page's first control. A text field that was disabled while it
// works (a link being added) gets the keyboard back once it is enabled again, unless the user took the
// keyboard elsewhere meanwhile. A control removed outright leaves the keyboard with nobody: its home
// takes it once the removal is over.
//
// One set of words for the keyboard across the views: a widget is given the keyboard (`giveKeyboard`),
// takes it for itself (`takeKeyboard`), gives it back to the one that had it (`giveKeyboardBack`), holds
// it for a widget that is away (`holdKeyboard`) and lets that widget go (`letKeyboardGo`).
#pragma once

class QWidget;

namespace tavo::KeyboardHome {

// Puts the rule in force for every window of the application, those made later included. Safe to call more
// than once; the first call installs it.
void install();

// Makes `widget` a home: the keyboard of a control inside it that is disabled, hidden or removed comes to
// it, unless a home nearer the control can take it. A window is always a home.
void mark(QWidget *widget);

// The home that takes the keyboard from `control` now: its nearest marked ancestor that is shown and
// enabled, else its window while that is shown; null when there is none.
QWidget *of(const QWidget *control);

} // namespace tavo::KeyboardHome
