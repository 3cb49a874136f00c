// The five clip formats, which of them a client's brand kit allows, and the notice for a clip rendered in a
// format that is no longer possible.
#pragma once

#include "Records/Clip.h"
#include "Records/Workspace.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavo {

// One selectable option.
struct Choice {
    QString id;
    QString name;
    QString detail;
    bool available = true;
    std::optional<QString> reason; // why it cannot be chosen
    bool operator==(const Choice &) const = default;
};

namespace Capability {

// The five formats in their fixed order. The clip is not consulted.
QList<Choice> formats(const Clip &clip, const std::optional<BrandKit> &brand);
// "This clip was rendered … That isn't possible now — …", or none while the clip's format is possible.
std::optional<QString> lapsed(const Clip &clip, const std::optional<BrandKit> &brand);

} // namespace Capability

} // namespace tavo
