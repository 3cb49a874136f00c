// What the clip views show and allow, as plain functions of a clip: the three tests every clip view shares
// (playable, re-rendering, rejected), the texts, marks and notices of the card, the row, the score meter,
// the menu, the decision buttons, the versions menu, the facts and the inspector. The widgets draw what
// these answer, so tests read the rules without pixels.
#pragma once

#include "Records/Clip.h"
#include "Records/Workspace.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavo::ClipTexts {

// ---------------------------------------------------------------- the shared tests

// "ready" with a rendered file: only such a clip can be decided, edited, revealed, opened or previewed.
bool isPlayable(const Clip &clip);
// A clip that has a file and is rendered again ("pending" or "rendering"); never one without a file.
bool isReRendering(const Clip &clip);
bool isRejected(const Clip &clip);
// How opaque a clip is drawn: a rejected clip is dimmed, to 45 % on a card and 50 % in a row.
qreal cardOpacity(const Clip &clip);
qreal rowOpacity(const Clip &clip);

// A score as a whole number, truncated toward zero: 87.9 reads "87", -0.5 reads "0", 1e300 its digits.
// Never an integer cast of the engine's number.
QString wholeScore(double score);

// Engine text as a tooltip: plain text, never read as rich text.
QString tooltip(const QString &text);

// "Clip 3: The title", the card's and the row's name for screen readers.
QString accessibleName(const Clip &clip);

// ---------------------------------------------------------------- card and row pictures

enum class Picture {
    Preview,     // the rendered clip, playing muted in a loop
    Poster,      // the cached poster image
    Placeholder, // a fill with what the status says
};
// The first rule that holds: playable and hovered plays, a readable poster shows, else the placeholder.
Picture picture(const Clip &clip, bool hovering, bool hasPoster);

struct Placeholder {
    QString symbol; // "" for a spinner
    QString text;   // the card's text; the row shows none
    bool operator==(const Placeholder &) const = default;
};
// "failed": the triangle and "Render failed"; "rendering": a spinner and "Rendering"; anything else a
// spinner and "Waiting to render".
Placeholder placeholder(const QString &status);
// Why a failed clip has no picture, said where its picture or player would be: its `error`, trimmed; ""
// for a clip that has not failed or says nothing.
QString renderFailure(const Clip &clip);

// ---------------------------------------------------------------- card

// "0:42 · at 12:05 · ★ 87": length, start and, with a score, the star and the whole score.
QString cardFacts(const Clip &clip);

struct ReviewMark {
    enum class Kind { None, Client, Changes, Approved, Rejected };
    Kind kind = Kind::None;
    QString text; // the capsule's text for a client's answer
    QString symbol;
    bool operator==(const ReviewMark &) const = default;
};
// The client's answer first ("Client" or "Changes"), then the editor's own decision.
ReviewMark reviewMark(const Clip &clip);

struct ChangeLine {
    enum class Kind { ClientNote, Rerendering };
    Kind kind;
    QString text;
    QString symbol;
    bool operator==(const ChangeLine &) const = default;
};
// The client's note when it asked for changes; else, while a clip with a file renders again, the last
// prompt asked for; else nothing.
std::optional<ChangeLine> changeLine(const Clip &clip);

// The clip's check problems (none when the plan or its check is absent), in the engine's order. The card
// shows the first; the row shows them all.
QList<QString> problems(const Clip &clip);

// ---------------------------------------------------------------- row and score meter

// The hook when it is present, not empty and not the title.
std::optional<QString> rowHook(const Clip &clip);
// The summary when it is not empty, else the description; nothing when both are empty.
std::optional<QString> rowSummary(const Clip &clip);
// "0:42 · from 12:05 to 12:47 · Pricing": the subject only when not empty.
QString rowFacts(const Clip &clip);

// The score out of 10: score / 10 in [0, 100), 0 below, 10 from 100 on or for a score that is no number.
double meterValue(double score);
// The value with one fraction digit in the user's locale ("7.3", "7,3").
QString meterText(double score);
// How many of the 20 half-point segments are lit: those whose index is below twice the value.
int litSegments(double score);
// "Score 7.3 out of 10".
QString meterAccessibleName(double score);

// ---------------------------------------------------------------- menu and edit button

struct MenuState {
    bool approve = false;
    bool reject = false;
    bool unreviewed = false;
    bool edit = false;
    bool reveal = false;
    bool open = false;
    bool copyTitle = true;
    bool operator==(const MenuState &) const = default;
};
MenuState menuState(const Clip &clip);

// ---------------------------------------------------------------- decisions and versions

struct Decision {
    QString label; // "Reject"/"Rejected", "Approve"/"Approved"
    QString sends; // the review the press sends
    bool operator==(const Decision &) const = default;
};
// Pressing the decision the clip carries takes it back ("unreviewed").
Decision rejectButton(const Clip &clip);
Decision approveButton(const Clip &clip);
// Whether Approve is tinted as approved (go) rather than with the accent.
bool approveTintedGo(const Clip &clip);

// Disabled without versions and while re-rendering.
bool versionsEnabled(const Clip &clip);
QString versionsHelp(const Clip &clip);
// "<label> · <relative date>" and " · renders again" for a version that is not kept.
QString versionSecondLine(const ClipVersion &version, const QDateTime &now = QDateTime::currentDateTime());

// ---------------------------------------------------------------- numbers, facts, last change

// "0:42", "at 12:05" and, with a score, "87".
QStringList numbers(const Clip &clip);

struct Fact {
    enum class Kind { Why, Subject, Lapsed, ClientVerdict, Publication, Error };
    Kind kind;
    QString text;          // the line's text (the verdict's label for the client's verdict)
    QString detail = {};   // the client's note under the verdict
    bool approved = false; // the client's verdict is "approved"
    bool operator==(const Fact &) const = default;
};
// The facts in their order, each only under its condition. `brand` is the current client's brand kit
// (none without a client); `hasPublication` whether the store has a publication of the clip.
QList<Fact> facts(const Clip &clip, const std::optional<BrandKit> &brand, bool hasPublication);

struct LastChange {
    QString prompt; // between curly quotes
    QString note;   // "Not done. " and the note when it failed
    bool failed = false;
    bool operator==(const LastChange &) const = default;
};
std::optional<LastChange> lastChange(const Clip &clip);

// ---------------------------------------------------------------- inspector

// "0:05–0:47".
QString inspectorRange(const Clip &clip);
// "0:42" and, with a score, " · score 87".
QString inspectorLength(const Clip &clip);
// "150/100": characters as a user counts them.
QString titleCounter(const QString &typed);
bool titleTooLong(const QString &typed);
// `refused`: the title the engine last refused to save, when that is what the field holds.
QString titleHint(const QString &typed, const Clip &clip,
                  const std::optional<QString> &refused = std::nullopt);
// What saving sends as title and hook: trimmed, cut to 100 characters; nothing when empty.
std::optional<QString> titleToSave(const QString &typed);
// The headlines that differ from the title, in order, each once.
QStringList otherHeadlines(const Clip &clip);

} // namespace tavo::ClipTexts
