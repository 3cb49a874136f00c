// The mark of the control that holds the keyboard, one look for every control of the application: a ring in
// the accent colour, 2 wide, 3 outside the control and following its corners. Controls drawn by hand paint
// whatever they like and nothing of the keyboard; the ring is laid over them from here, by the one watcher
// `install` puts in place, so no control can go without it. A control that draws its own mark (the sidebar's
// place rows, whose ring must stay inside their row) says so and is left alone.
#pragma once

class QPainter;
class QRectF;
class QWidget;

namespace tavo::FocusRing {

// Puts the ring in force for every window of the application, those made later included. Safe to call more
// than once; the first call installs it.
void install();

// Whether the ring is for `widget`: a control that Tab stops at (a button of any kind, a pop-up menu, a
// slider, a card or row drawn by hand), not a window, and not what shows the keyboard by other means: a text
// field its caret, a list or scrolled page its own current item, a label its links.
bool marks(const QWidget *widget);
// No ring is laid over `widget`: it draws its own mark of the keyboard (the sidebar's rows), or it is a form
// that takes the keyboard for its one-key commands and shows none.
void leaveOut(QWidget *widget);
// The corner radius `control`'s outline has; the ring's is 3 more. Capsule buttons answer half their height,
// other controls 6 unless they name their own with `setCornerRadius`.
double cornerRadius(const QWidget *control);
void setCornerRadius(QWidget *control, double radius);

// Whether the keyboard's mark shows on `widget` now: it holds the keyboard of the active window and did not
// get it from a click of the pointer. The control clicked is where the user looks already; a key that moves
// the keyboard, or the window giving it to a control, shows the mark again.
bool shows(const QWidget *widget);

// The ring shown now, or null: a child of the control's window laid over the control, which the pointer
// passes through. It is no child of the control's parent, so nothing that goes through a widget's children
// meets it; it shows only what the control's parent (or the nearest ancestor with room for it, never past a
// scrolled page's edge) shows of it.
QWidget *current();

// Paints the ring for a control occupying `control` (in the painter's coordinates) with corners of `radius`.
void paint(QPainter &painter, const QRectF &control, double radius, const QWidget *widget);

} // namespace tavo::FocusRing
