// The clip editor's side panels, in the order of their tabs and of their shortcut digits 1 to 4.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tavo {

enum class StageTab { words, look, visuals, ask };

// Every tab in order.
inline QList<StageTab> allStageTabs()
{
    return {StageTab::words, StageTab::look, StageTab::visuals, StageTab::ask};
}

// "words", "look", "visuals", "ask".
QString rawValue(StageTab tab);
// The tab of exactly one of the four raw values; none for any other text.
std::optional<StageTab> stageTab(const QString &raw);
// "Words", "Look", "Visuals", "Ask".
QString title(StageTab tab);
// Whether the tab is there to be typed into: when it opens, its field takes the keyboard, so the words typed
// next go into the field and never reach the editor's one-key commands.
bool isForTyping(StageTab tab);

} // namespace tavo
