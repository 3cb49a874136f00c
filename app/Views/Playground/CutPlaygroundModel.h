// The rules of the cut playground without its widgets: how its per-cut copies are loaded, how many setting
// groups differ from the client's, when a cut can start, how a suggestion joins the prompt and what one cut
// sends. The sheet only draws them.
#pragma once

#include "Records/Video.h"
#include "Records/Workspace.h"
#include "StoreTypes.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tavo::Playground {

// The six suggestions offered under the prompt, in order.
const QStringList &suggestions();

// One row of what tavo works out for itself: a symbol, a title and a detail.
struct Decision {
    QString symbol;
    QString title;
    QString detail;
};
const QList<Decision> &decisions();

// What the sheet holds once it has loaded.
struct Loaded {
    QString link;
    std::optional<QString> file;
    QString prompt;
    std::optional<Strategy> strategy;
    std::optional<BrandKit> brand;
    bool promptFocused = false;
    bool operator==(const Loaded &) const = default;
};
// The request's link and file; for a video cut again, its last cut's brief, clip count and lengths over the
// client's strategy, and its last cut's brand kit in place of the client's; the prompt has the focus once the
// source is known.
Loaded load(const PlaygroundRequest &request, const std::optional<Video> &video,
            const std::optional<Workspace> &client);

// The number of setting groups in which the copies differ from the client's saved values: clip count, clip
// length, topics, things to leave out, title voice, framing, silent pauses, zoom-ins, headline and captions.
// 0 without either copy or without a client.
int changeCount(const std::optional<Strategy> &strategy, const std::optional<BrandKit> &brand,
                const std::optional<Workspace> &client);

// Whether a cut can start: always for a video cut again, else with a file, else with a link that holds more
// than white space.
bool ready(bool cutAgain, const std::optional<QString> &file, const QString &link);

// The prompt after a suggestion is added: each suggestion a sentence of its own.
QString add(const QString &prompt, const QString &suggestion);

// What one cut sends: the trimmed prompt as its brief (always, empty included), and each copy only when it
// differs as a whole from the client's value (or there is no client).
JobOptionsPatch patch(const QString &prompt, const std::optional<Strategy> &strategy,
                      const std::optional<BrandKit> &brand, const std::optional<Workspace> &client);

// Which store operation a submit makes.
enum class Start { AddLink, AddFile, Recut };
Start start(bool cutAgain, const std::optional<QString> &file);

// The texts that name the client: its name, or the stand-in for none ("this client" in the subtitle,
// "the client" elsewhere).
QString subtitle(bool cutAgain, const std::optional<Workspace> &client);
QString footer(int changes, const std::optional<Workspace> &client);
QString lookLink(const std::optional<Workspace> &client);

} // namespace tavo::Playground
