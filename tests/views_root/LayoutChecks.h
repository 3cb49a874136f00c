// Checks of a laid-out window that hold in every place at every size the window may take: each control lies
// inside the room it is given and a click at its middle reaches it, and a text that shows shortened ends in
// "…" with its whole text one hover away. Compiled once, in LayoutChecks.cpp.
#pragma once

#include <QString>
#include <QStringList>

class QFont;
class QLabel;
class QLineEdit;
class QWidget;

namespace roottest {

// Where `w` lies outside the room it is given: its parents' rectangles up to its window. Inside a scroll
// area the page may be taller than the view (it scrolls), never wider, but in a strip that shows its
// sideways scroll bar always. Empty when it lies inside.
QString outOfRoom(const QWidget *w);

// Whether a click at the middle of a control that shows reaches it, not a widget laid over it.
QString notClickable(QWidget *w);

// How many lines `text` needs at `width` when a word too long for a line is broken inside.
int linesNeeded(const QString &text, const QFont &font, int width);

// Whether `w` is a control a user clicks or types into.
bool isControl(const QWidget *w);

// What is wrong with how `label` shows its text at its present size: a sentence shortened at all, a one-line
// text cut without "…" or without its whole text in a tooltip, or wrapped lines taller than the label.
// Empty when it shows well.
QString shortenedBadly(const QLabel *label);

// A row label of the "More options" editor shortened for room: a form's few words that name its controls
// show whole (the editor stacks them over their controls where they do not fit beside them). Empty otherwise.
QString rowLabelShortened(const QLabel *label);

// What is wrong with how an empty `field` shows its prompt at its present width: cut by the field's edge (a
// field shortens it with "…" and gives no way to read the rest). Empty when the prompt shows whole, or does
// not show.
QString promptCut(const QLineEdit *field);

// What is wrong with a kit widget that draws its text itself (a tag, a tile's fitted title) at its present
// size: a tile's words not all shown (only a single word wider than the tile may give way) or its lines
// taller than it; cut without "…", or with no tooltip holding the whole text where the pointer that rests
// on it is delivered. Empty for any other widget, and for one that shows its text whole.
QString drawnTextCutBadly(QWidget *w);

// Delivers posted events until a whole round of them brings no layout request; false when `rounds` rounds
// did not get there. A resize lays a window out at once, but a part that arranges itself
// for the width it was given asks a new height, and each layout above it hears of that one posted event
// later: read before that chain ends, a window shows a state it never keeps.
bool settleLayouts(int rounds = 100);

// Opens every disclosure that shows in `window` ("More options" and any block folded behind a disclosure
// line), and those that opening one brings into view, settling the layout after each: what a disclosure
// hides is part of the place and must show whole too. Answers how many it opened.
int openDisclosures(QWidget *window);

// Everything cut or out of room in `window`: any part reaching out of its room, controls under another
// widget or narrower than their text needs, fields that cut their prompt, form row labels shortened, and
// labels that shorten their text badly.
QStringList layoutProblems(QWidget *window);

} // namespace roottest
