// What the kit's painted views tell screen readers: a role, a value, or that a purely decorative view is
// not there at all. Qt offers no setter for these, so a small accessibility factory reads them from the
// widget. A marked widget, a label included, is described by that factory in place of Qt's own
// description; a label still reads its text as its name, a button its text.
#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

namespace tavo::Accessibility {

// Screen readers skip `widget` (it is reported invisible).
void hide(QWidget *widget);
// `widget` is reported with `role` (a heading, a button ...).
void setRole(QWidget *widget, QAccessible::Role role);
// The value screen readers read for `widget` ("Shown", "Hidden").
void setValue(QWidget *widget, const QString &value);
// Whether screen readers hear `widget` as the selected one of its group; an unselected widget carries no
// state of its own.
void setSelected(QWidget *widget, bool selected);
bool isSelected(const QWidget *widget);

} // namespace tavo::Accessibility
