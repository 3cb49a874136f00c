// What tavo decides for each new clip of a client, and who settled it: the caption look, who stays on
// screen, the pace, the headline and the edit style, each as one plain-language row. A value computed from
// the client's brand kit (the user's settings), the engine's reading of the reference clips, the client's
// recent clips, the learning report and the caption style catalogue; it holds no widget.
#pragma once

#include "Records/Captions.h"
#include "Records/Clip.h"
#include "Records/Learning.h"
#include "Records/Workspace.h"

#include <optional>

namespace tavo {

// One row: a fixed key, a symbol, a label, what will happen, an optional note, and who settled it.
struct LookCall {
    enum class Source { tavo, references, results, person };

    QString id;
    QString symbol;
    QString title;
    QString value;
    std::optional<QString> note;
    Source source = Source::tavo;
    bool operator==(const LookCall &) const = default;
};

struct LookReading {
    BrandKit brand;
    std::optional<ReferenceSynthesis> read;
    QList<Clip> clips; // newest first
    std::optional<LearningReport> report;
    QString workspaceId;
    QList<CaptionStyleInfo> styles;

    // The five rows, in the order captions, screen, pace, headline, edit.
    QList<LookCall> calls() const;
    // Whether the reference clips keep one person on screen (85 % or more, no listener cutaways).
    bool referencesHoldOnePerson() const;

    // A style identifier as a name: "_" read as spaces, the first character upper-cased, the rest as is.
    static QString prettyName(const QString &id);
    // The text of a source's tag.
    static QString sourceLabel(LookCall::Source source);

    // The parts of the rows, for the rows and their tests.
    std::optional<QString> name(const QString &id) const;
    std::optional<Posterior> bestStyle() const;
    std::optional<QString> referenceCaptions() const;
    QStringList recentStyles() const;

private:
    LookCall captions() const;
    LookCall screen() const;
    LookCall pace() const;
    LookCall headline() const;
    LookCall edit() const;
};

} // namespace tavo
