// The one rule for the mouse wheel over value controls (spin boxes, pop-up menus, sliders): the wheel
// changes a value only in the control the user is working in: the one holding the keyboard focus, under the
// pointer when the scroll began. Over any other control, and when a page scrolling under a still pointer
// carries a control to it, the wheel scrolls whatever holds the control (the page), as if the control were
// not there, and it never hands the control focus.
#pragma once

class QWidget;

namespace tavo {

namespace WheelRule {

// Puts the rule in force for every widget of the application, those made later included. Safe to call more
// than once; the first call installs it.
void install();

// Whether the wheel may change `widget`'s value now under the rule, as far as focus goes: a scroll that began
// elsewhere stays with what it scrolls all the same.
bool takesWheel(const QWidget *widget);

} // namespace WheelRule

} // namespace tavo
