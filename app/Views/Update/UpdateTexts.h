// What the update panel and the toolbar button say and offer for a phase: titles, subtitles, the byte text
// of a download, the progress bar's value and the buttons. Pure functions, so tests reach them without
// pixels.
#pragma once

#include "Updater.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavo::UpdateTexts {

enum class Button { Cancel, Skip, Later, UpdateNow, RestartTavo, Done };

QString title(const AppUpdater::Phase &phase);
QString subtitle(const AppUpdater::Phase &phase, const QString &currentVersion);
// The received count and, when the expected one is known, " of " it; in the file style of byte counts.
QString byteText(quint64 received, quint64 expected);
// A byte count the way file sizes are shown: "345 bytes", "12 KB", "12.3 MB", "1.25 GB" (1000 to a kilobyte).
QString fileSize(quint64 bytes);
// The bar's value from 0 to 1; none while the length is unknown (an indeterminate bar).
std::optional<double> progress(quint64 received, quint64 expected);
// Whether the phase shows a progress bar at all.
bool showsProgress(const AppUpdater::Phase &phase);
// The buttons, leading to trailing; the last of Update Now, Restart tavo and Done is the default action.
QList<Button> buttons(const AppUpdater::Phase &phase);
QString label(Button button);
// Whether the notes box shows.
bool showsNotes(const AppUpdater::Phase &phase, const std::optional<QString> &notes);

QString toolbarText(const QString &version);
QString toolbarHelp(const QString &version);

} // namespace tavo::UpdateTexts
