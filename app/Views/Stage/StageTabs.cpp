/*
 * Converts tabs to and from their raw texts, and derives titles from those.
 */
#include "StageTabs.h"

namespace tavo {

QString rawValue(StageTab tab)
{
    switch (tab) {
    case StageTab::words:
        return QStringLiteral("words");
    case StageTab::look:
        return QStringLiteral("look");
    case StageTab::visuals:
        return QStringLiteral("visuals");
    case StageTab::ask:
        return QStringLiteral("ask");
    }
    return {};
}

std::optional<StageTab> stageTab(const QString &raw)
{
    for (StageTab tab : allStageTabs()) {
        // The comparison is case-sensitive: "look" is found, "Look" is not.
        if (rawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

QString title(StageTab tab)
{
    QString text = rawValue(tab);
    // Needs a non-empty raw value, which each of the four tabs has.
    text[0] = text[0].toUpper();
    return text;
}

bool isForTyping(StageTab tab)
{
    return tab == StageTab::ask;
}

} // namespace tavo
