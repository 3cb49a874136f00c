// The sidebar's line about watching the client's own channel for new episodes.
#include "AppModel.h"

#include "Watch.h"

namespace tavo {

// Builds the line from the client's autopilot mode and its channels that are active and not in the
// clips role, and gives none without a client, with the mode off or with no such channel.
std::optional<QString> AppModel::watchLine() const
{
    const std::optional<Workspace> client = workspace();
    if (!client)
        return std::nullopt;
    const Watch::Autopilot mode = Watch::shared().autopilot(client->id);
    if (mode == Watch::Autopilot::Off)
        return std::nullopt;
    QList<Channel> watched;
    for (const Channel &channel : channels()) {
        if (channel.status == u"active" && channel.role != u"clips")
            watched.append(channel);
    }
    if (watched.isEmpty())
        return std::nullopt;
    // One channel is named by its title; three read "3 channels".
    const QString name = watched.size() == 1 ? watched.first().title
                                             : QString::number(watched.size()) + QStringLiteral(" channels");
    return (mode == Watch::Autopilot::Full ? QStringLiteral("Cutting new episodes on ")
                                           : QStringLiteral("Watching ")) +
           name;
}

} // namespace tavo
