// Caption styles: the engine's catalogue of styles and a clip's own caption choice.
#pragma once

#include "JsonFields.h"

namespace tavo {

// One caption style of the engine's catalogue. Only `id` is required: every other value that is missing,
// null or unreadable takes a fixed default, so one odd style never costs the whole catalogue.
struct CaptionStyleInfo {
    // Strict: a font missing any of its three required keys is unreadable as a whole.
    struct FontInfo {
        QString family;
        qint64 weight = 0;
        qint64 capPx = 0;
        std::optional<QString> file;
        std::optional<QString> fullName;
        bool operator==(const FontInfo &) const = default;
    };
    struct Stroke {
        double width = 0;
        QString color;
        bool operator==(const Stroke &) const = default;
    };
    struct Box {
        QString color;
        double opacity = 0;
        double radius = 0;
        bool operator==(const Box &) const = default;
    };
    // How the word being spoken is set apart: "color", "box", "fill_sweep" or "glow".
    struct Active {
        QString kind;
        std::optional<QString> color; // none: drawn in the client's brand colour
        bool operator==(const Active &) const = default;
    };

    QString id;
    QString name;
    QString description;
    FontInfo font = defaultFont();
    QString case_ = QStringLiteral("as_spoken");
    QList<qint64> words = {2, 4};
    qint64 rows = 1;
    qint64 y = 1200;
    QString fill = QStringLiteral("#FFFFFF");
    std::optional<Stroke> stroke;
    std::optional<Box> box;
    std::optional<Active> active;
    std::optional<QString> keyword;
    qint64 energy = 3;
    qint64 polish = 3;
    bool operator==(const CaptionStyleInfo &) const = default;

    static FontInfo defaultFont() { return {QStringLiteral("inter"), 700, 48, std::nullopt, std::nullopt}; }
};
TAVO_RECORD(CaptionStyleInfo::FontInfo, family, weight, capPx, file, fullName)
TAVO_JSON_EXTERN(CaptionStyleInfo::FontInfo)
TAVO_RECORD(CaptionStyleInfo::Stroke, width, color)
TAVO_JSON_EXTERN(CaptionStyleInfo::Stroke)
TAVO_RECORD(CaptionStyleInfo::Box, color, opacity, radius)
TAVO_JSON_EXTERN(CaptionStyleInfo::Box)
TAVO_RECORD(CaptionStyleInfo::Active, kind, color)
TAVO_JSON_EXTERN(CaptionStyleInfo::Active)
TAVO_RECORD(CaptionStyleInfo, id, name, description, font, case_, words, rows, y, fill, stroke, box, active,
            keyword, energy, polish)
TAVO_JSON_EXTERN(CaptionStyleInfo)
bool tavoDecode(json::Element e, CaptionStyleInfo &out, json::DecodeError &err);

// The answer of the caption-style request: one style that has no readable id fails it as a whole.
struct CaptionCatalogue {
    QList<CaptionStyleInfo> styles;
    bool operator==(const CaptionCatalogue &) const = default;
};
TAVO_RECORD(CaptionCatalogue, styles)
TAVO_JSON_EXTERN(CaptionCatalogue)

// A clip's caption override. Of the engine's raw style specification only two things are kept: the style it
// builds on (`extends`) and the first literal highlight colour (`lit`). Encoding writes back only the two
// fields the user chooses.
struct ClipCaptions {
    struct Spec; // the raw specification, read while decoding and then dropped

    std::optional<bool> enabled; // false: captions off for this clip
    std::optional<QString> styleId;
    std::optional<QString> lit;
    std::optional<QString> extends;
    bool operator==(const ClipCaptions &) const = default;
};
TAVO_RECORD(ClipCaptions, enabled, styleId)
TAVO_JSON_EXTERN(ClipCaptions)
// Never fails on its keys' values; only a value that is not an object fails.
bool tavoDecode(json::Element e, ClipCaptions &out, json::DecodeError &err);

} // namespace tavo
