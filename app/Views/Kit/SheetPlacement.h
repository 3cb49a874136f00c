// The one rule for where a sheet stands: every dialog that belongs to a window (a sheet, a confirmation, a
// chooser) opens centred over that window and stays attached to it. Qt places a dialog once, from where it
// believes the window is at that moment; a sheet opened while the window manager is still placing a window
// that has just been shown (the main window at start-up, with a request already waiting) lands where the
// window was before it was placed, and stays there. Under the rule the sheet follows the window instead:
// whenever the window moves or changes size, its sheets are centred over it again.
//
// A sheet also shows at the size it keeps. Its content may settle a layout pass after it was shown (a field
// that fits its lines once it learns its width), and a size asked for while the window manager is placing
// the window goes out with the position the toolkit last read from the window system, which under X11 may
// be the corner where the manager's frame started out: the sheet lands at the screen's corner, its title bar
// above it. So the sheet's layout settles before its window shows. A sheet that may take other sizes opens no
// larger than its window, down to its own minimum.
//
// A sheet takes the keyboard when it shows, however it came: a window manager gives the keyboard to a new
// window only when it judges the window may take it, and a sheet that opens while its window is still being
// placed (at start, with a request already waiting) may be left without it, or see the window it blocks
// given the keyboard after it. Every key then goes to a window that ignores it. When the sheet closes, the
// keyboard goes back to the widget that had it when the sheet opened.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QDialog;
class QWidget;

namespace tavo {

namespace SheetPlacement {

// Puts the rule in force for every dialog of the application, those made later included. Safe to call more
// than once; the first call installs it.
void install();

// Where a sheet of frame size `sheet` goes over a window whose frame is `window`: centred on it, then moved
// as little as it takes to lie on `screen` (the free area of the window's screen), its top left first. When
// the window names the part its sheets are about (`area`) and the sheet fits across it, the sheet is centred
// across that part instead, so that what lies beside it stays in view.
QPoint place(const QRect &window, const QSize &sheet, const QRect &screen, const QRect &area = {});

// Names `area` as the part of its window that the window's sheets are centred across when they fit there:
// the page beside the sidebar, so that the sidebar's places and their counts stay in view under a sheet. A
// window has none by default.
void setSheetArea(QWidget *area);

// The size a sheet of size `sheet` opens at over a window whose inside is `window` large: no larger than the
// window, nor smaller than the sheet's `minimum`; a sheet that keeps one size (`minimum` and `maximum` the
// same) keeps it.
QSize fit(const QSize &sheet, const QSize &minimum, const QSize &maximum, const QSize &window);

// Fits `sheet` to a screen whose free area is `available`, the sheet's frame being `frame`: a sheet larger
// than the room there is made as large as the room, its minimum lowered to it, and the parts of it that
// scroll (`SheetScroll`) let its content scroll while what stands outside them (its buttons) stays in view.
// A sheet the room holds is left as it is.
void fitToScreen(QDialog *sheet, const QRect &available, const QMargins &frame);

// Centres `sheet` over the window it belongs to now; nothing for a dialog that belongs to none.
void attach(QDialog *sheet);

// Gives the keyboard to `widget` when it is still there to take it (shown and enabled), else to `window`'s
// page (the part named with setSheetArea) when it has one, and asks the window system to make `window`
// active. For a window that closes and gives back the keyboard it took.
void giveKeyboardBack(QWidget *widget, QWidget *window);

} // namespace SheetPlacement

} // namespace tavo
