// Whether the keyboard is typing into text: pages that act on bare letters and arrows step aside then, so a
// key meant for a field never decides a clip or moves a selection.
#pragma once

class QWidget;

namespace tavo::TextInput {

// A line or text edit that takes typing, a spin box (dates and times too) whose text can be edited, or an
// editable combo box (or the line edit inside one).
bool isTextInput(const QWidget *widget);

// Whether the application's focus widget is a text input.
bool hasFocus();

} // namespace tavo::TextInput
