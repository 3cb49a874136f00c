// Reading what the user typed into the prompt bar, and what an agent run asks back.
#pragma once

#include "Records/AgentRun.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavo {

// A question an agent run asks instead of proposing steps, with the short answers it offers (none, or two
// and more).
struct AgentQuestion {
    QString text;
    QList<QString> choices;
    bool operator==(const AgentQuestion &) const = default;
};

namespace AgentPrompt {

// Whether the text is a video link or a video file path rather than an instruction: a path ("/…", spaces
// allowed), a "file://" address, an http(s) address, or a YouTube address. A sentence (it has a space) is
// never a link.
bool looksLikeVideo(const QString &text);

// The question of a proposed run without steps whose summary ends in "?". Its choices come from the part
// after the last ":", split at "," and " or "; each at most 40 characters, and only when there are two.
std::optional<AgentQuestion> question(const AgentRun &run);

// The longest choice, in characters as the user sees them.
inline constexpr qsizetype kLongestChoice = 40;

} // namespace AgentPrompt

} // namespace tavo
