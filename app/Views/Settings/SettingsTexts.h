// What the settings window says and chooses, as plain functions of the store's values: the account row and
// its allowance line, the AI presets and the note under them, the publishing row, the updates row, and the
// engine options' choices and status line. The window's widgets only show these.
#pragma once

#include "Account.h"
#include "Records/Settings.h"
#include "StoreTypes.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tavo {

namespace AccountBlock {
inline const QString title = QStringLiteral("Your tavo account");
inline const QString subtitle =
    QStringLiteral("Your account brings the AI, stock footage and client review links. "
                   "Sign in once on this computer.");
// The day a "yyyy-MM-dd" text names; none when it doesn't match.
std::optional<QDate> parse(const QString &text);
// The allowance line: "$1.25 of $10.00 used this month, starts again Mar 1." in the user's locale.
QString standing(const std::optional<AccountStanding> &account);
// The row's title and detail for the sign-in state.
QString rowTitle(bool signedIn, const std::optional<AccountStanding> &account);
QString rowDetail(bool signedIn, const std::optional<AccountStanding> &account);
} // namespace AccountBlock

namespace PickerChoice {
struct Option {
    QString id, provider, model, title, cost, detail;
};
inline const QString title = QStringLiteral("Which AI should read the video?");
inline const QString subtitle =
    QStringLiteral("It reads the transcript and picks the moments worth posting. This is "
                   "roughly what one hour-long video uses of your monthly allowance.");
const QList<Option> &options();
// The preset the engine's model choice matches, if any.
std::optional<Option> chosen(const std::optional<EngineSettings> &settings);
struct Note {
    QString text;
    bool signIn = false; // the sign-in note (red, with the person symbol); else a quiet line
};
std::optional<Note> note(bool signedIn, const std::optional<EngineSettings> &settings);
// The model text without any "models/".
QString shownModel(const QString &model);
} // namespace PickerChoice

namespace Connections {
struct YouTubeRow {
    QString detail;
    bool ready = false; // shows the "Ready" tag
};
YouTubeRow youtube(const std::optional<EngineSettings> &settings, bool signedIn);
} // namespace Connections

namespace UpdateBlock {
QString rowTitle(const QString &currentVersion);
QString rowDetail(bool enabled, const std::optional<QDateTime> &lastChecked, const QDateTime &now);
// "Update to 2.0…" while a version is available, else "Check Now".
QString buttonText(const std::optional<QString> &availableVersion);
} // namespace UpdateBlock

namespace EngineOptions {
struct Choice {
    QString label, value;
};
// "Gemini", "Claude", "On this computer" (ollama).
const QList<Choice> &providers();
// "Don't", "Google Chrome", "Brave", "Firefox": a browser tavo can borrow a sign-in from here.
const QList<Choice> &browsers();
// The browser choice the settings hold ("off" without settings or value).
QString cookies(const std::optional<EngineSettings> &settings);
QString engineDetail(const EngineState &state, const std::optional<EngineSettings> &settings);
} // namespace EngineOptions

} // namespace tavo
