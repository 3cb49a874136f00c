// A window fitted to the screen it opens on. The size a window asks for (the main window's 1280 by 820, a
// sheet's ideal size) and the least it lets itself be made (its minimum) are meant for a screen that holds
// them; on a smaller one (a 1366 by 768 laptop, a 900 by 600 display) the window would run off the screen's
// edge with whatever stands there: the first-run buttons, a sheet's Done and Apply. So the window opens at
// the size it asks for bounded by the screen's free area with the window manager's frame around it, centred
// there; and a minimum larger than that room is lowered to the room, since a window the user cannot see
// whole helps nobody, while on a screen that holds it the minimum stays as it is.
//
// The frame is the window manager's: its size is known only once the window is framed (under X11 after it
// is mapped). A window fitted before that is fitted again, once, when its frame is known.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include <functional>

class QWidget;

namespace tavo {

namespace ScreenFit {

// The largest inside of a window whose frame (`frame` around it) lies on `available`, the free area of a
// screen.
QSize room(const QRect &available, const QMargins &frame);

// The inside geometry of a window that asks for `wanted` on a screen whose free area is `available`: `wanted`
// bounded by the room, the frame centred on the free area.
QRect place(const QSize &wanted, const QRect &available, const QMargins &frame);

// `minimum` where the room holds it, else bounded by the room, side by side.
QSize minimum(const QSize &minimum, const QRect &available, const QMargins &frame);

// Gives `window` its minimum (`minimum` as above) and its size and place (`wanted` as above) on a screen
// whose free area is `available`, its frame being `frame`.
void fit(QWidget *window, const QSize &wanted, const QSize &minimum, const QRect &available,
         const QMargins &frame);

// Fits the main window to the screen it opens on, now with the frame it has (none before it is shown) and
// again, once, when the window manager has framed it and the frame runs past the screen's free area.
void fitMainWindow(QWidget *window, const QSize &wanted, const QSize &minimum);

// Calls `framed` once the window manager has framed `window` (at once when it has): a size worked out with
// the frame guessed is worked out again with the real one.
void whenFramed(QWidget *window, std::function<void()> framed);

// The window manager's frame around `window`: empty before it is framed.
QMargins frameOf(const QWidget *window);

// The free area of the screen `window` is on (its own, else the primary one); invalid without a screen.
QRect availableFor(const QWidget *window);

} // namespace ScreenFit

} // namespace tavo
