// A client of the user (a workspace): its look (brand kit), its clip-selection brief (strategy), billing,
// publishing, audience and reference clips, and the readings the app makes of them.
#pragma once

#include "Billing.h"
#include "Channel.h"
#include "JsonFields.h"
#include "References.h"

#include <algorithm>

namespace tavo {

// ---------------------------------------------------------------- colours

// Colours are plain 0xRRGGBB integers here (QColor(QRgb) takes them as opaque colours).
// The accent yellow, which stands in for any colour text that cannot be read.
inline constexpr quint32 kMarkColor = 0xF4C21B;

// A CSS colour text such as "#F4C21B": "#" is stripped from both ends and the rest read as a hexadecimal
// number of at most 32 bits (an optional leading "+" allowed), of which the low 24 bits are the colour.
// "#F00" is therefore 0x000F00, not red. Anything else gives kMarkColor.
quint32 cssColor(QStringView text);
// A subtitle colour text "&H00BBGGRR&" (blue, green, red): the alpha pair is ignored, so "&HBBGGRR&" and
// "BBGGRR" read the same. Text that does not end in six hexadecimal digits gives kMarkColor.
quint32 assColor(QStringView text);
// The subtitle colour text of a colour: "&H00" and blue, green, red in upper-case hexadecimal, then "&".
QString assColorText(quint32 rgb);

// ---------------------------------------------------------------- brand kit

// An optional switch that was never set is shown as on.
inline bool shownOn(const std::optional<bool> &flag)
{
    return flag.value_or(true);
}

// The name of a caption style where the style catalogue has none: "mix" is "A mix", "word_level" "Pop",
// "karaoke_sentence" "Line", the other older looks their word capitalised ("Boxed", "Clean" ...).
QString captionStyleFallbackName(const QString &style);

// The caption look inside a brand kit.
struct CaptionOptions {
    enum class Look {
        None,    // no captions at all
        Pinned,  // one built style (`styleId`) for every clip
        PerClip, // the engine picks a style for each clip
        Older,   // one of the older fixed looks, which alone use the font, size and position
    };

    bool enabled = false;
    QString style; // "word_level" or "mix": the engine picks; anything else an older look
    QString fontName;
    qint64 fontSize = 0;
    QString highlightColor; // "&H00BBGGRR&"
    QString position;       // "center" or "bottom"
    std::optional<bool> uppercase;
    std::optional<bool> skipBurnedIn;
    std::optional<QString> styleId;
    bool operator==(const CaptionOptions &) const = default;

    Look look() const;
    quint32 highlightRgb() const { return assColor(highlightColor); }
    // Leaves the look to the engine: captions on, "word_level", no pinned style, capitals.
    void leaveLookToEngine();
    // Pins one built caption style for every clip.
    void pinStyle(const QString &id);
};
TAVO_RECORD(CaptionOptions, enabled, style, fontName, fontSize, highlightColor, position, uppercase,
            skipBurnedIn, styleId)
TAVO_JSON_EXTERN(CaptionOptions)

// The headline shown on the video.
struct HookOptions {
    bool enabled = false;
    double seconds = 0; // above 0: shown for the first that many seconds; otherwise for the whole clip
    bool operator==(const HookOptions &) const = default;

    bool staysWholeClip() const { return seconds <= 0; }
};
TAVO_RECORD(HookOptions, enabled, seconds)
TAVO_JSON_EXTERN(HookOptions)

// The client's logo on the video.
struct LogoOptions {
    std::optional<QString> path;
    QString position; // "top_left", "top_right", "bottom_left" or "bottom_right"
    double scale = 0;
    double opacity = 0;
    bool operator==(const LogoOptions &) const = default;
};
TAVO_RECORD(LogoOptions, path, position, scale, opacity)
TAVO_JSON_EXTERN(LogoOptions)

// A frame format word with the texts the brand kit editor and the clip editor show for it.
struct FrameFormat {
    QString key; // "full", "card", "bar", "duo" or "stack"
    QString kitLabel;
    QString editorTitle;
    QString editorDescription;
};
// The five formats, in the editors' order.
const QList<FrameFormat> &frameFormats();
std::optional<FrameFormat> frameFormat(const QString &key);

// How one client's clips look and how far they are edited.
struct BrandKit {
    // Who stays on screen.
    enum class OnScreen {
        FollowsTalker,    // whoever is talking (also any unlisted `speakers`)
        HostAndMainGuest, // `speakers` "main"
        Host,             // `keepOn` ["the host"]
        Guest,            // `keepOn` ["the guest"]
        SetElsewhere,     // another non-empty `keepOn`, from a brief or an edit
    };

    CaptionOptions captions;
    QString layout; // "fill" follows the speaker, "fit" shows the whole picture
    std::optional<bool> protectText;
    bool tighten = false;
    std::optional<bool> punchIn;
    std::optional<double> referenceGap;
    std::optional<QList<double>> referenceVary;
    HookOptions hook;
    LogoOptions logo;
    std::optional<QString> format; // none or "auto": the engine decides per clip
    std::optional<bool> director;
    std::optional<bool> reactions;
    std::optional<bool> pictures;
    std::optional<QString> pipeline; // "simple" (also when none) or "directed"
    std::optional<bool> listenerCuts;
    std::optional<QString> speakers;
    std::optional<QList<QString>> keepOn;
    std::optional<QString> listeners; // "auto" (also when none) or "off"
    std::optional<QString> switching; // "calm", "auto" (also when none) or "lively"
    std::optional<QString> pace;      // none or empty: the engine decides
    std::optional<bool> plates;
    std::optional<bool> webFootage;
    std::optional<bool> transitions;
    std::optional<QString> stackVideo;
    bool operator==(const BrandKit &) const = default;

    OnScreen onScreen() const;
    // Writes one of the picker's choices; SetElsewhere is not a choice and changes nothing.
    void setOnScreen(OnScreen choice);

    // The shortest and longest seconds between changes, when `referenceVary` holds exactly two numbers.
    std::optional<std::pair<double, double>> referenceRange() const;
    bool formatLeftToEngine() const { return !format || *format == u"auto"; }
    // The "stack" format needs a background video.
    bool hasStackVideo() const { return stackVideo && !stackVideo->trimmed().isEmpty(); }
    bool paceLeftToEngine() const { return !pace || pace->isEmpty(); }
    QString pipelineName() const { return pipeline.value_or(QStringLiteral("simple")); }
    QString listenersChoice() const { return listeners.value_or(QStringLiteral("auto")); }
    QString switchingChoice() const { return switching.value_or(QStringLiteral("auto")); }
};
TAVO_RECORD(BrandKit, captions, layout, protectText, tighten, punchIn, referenceGap, referenceVary, hook,
            logo, format, director, reactions, pictures, pipeline, listenerCuts, speakers, keepOn, listeners,
            switching, pace, plates, webFootage, transitions, stackVideo)
TAVO_JSON_EXTERN(BrandKit)

// ---------------------------------------------------------------- strategy

// Which moments of a client's videos become clips.
struct Strategy {
    QString brief;
    QList<QString> focus; // empty: the strongest moments on any topic
    QString focusMode;    // "only" or "prefer"
    QList<QString> avoid;
    QString angle;
    qint64 maxClips = 0;
    qint64 minS = 0; // whole seconds
    qint64 maxS = 0;
    std::optional<ReferenceSynthesis> referencesRead;
    bool operator==(const Strategy &) const = default;

    bool focusOnly() const { return focusMode == u"only"; }
    // The longest clip stays at least 5 seconds above the shortest: a new shortest is capped at the
    // longest minus 5, a new longest raised to the shortest plus 5.
    void setMinS(qint64 seconds) { minS = std::min(seconds, maxS - 5); }
    void setMaxS(qint64 seconds) { maxS = std::max(seconds, minS + 5); }
};
TAVO_RECORD(Strategy, brief, focus, focusMode, avoid, angle, maxClips, minS, maxS, referencesRead)
TAVO_JSON_EXTERN(Strategy)

// ---------------------------------------------------------------- workspace

// One client of the user; `id` is its identity.
struct Workspace {
    QString id;
    QString name;
    QString color; // "#RRGGBB"
    QString folder;
    BrandKit brand;
    Strategy strategy;
    std::optional<BillingPlan> plan;
    std::optional<Usage> usage;
    std::optional<Publishing> publishing;
    std::optional<Performance> performance;
    QString createdAt;
    std::optional<WorkspaceAudience> audience;
    std::optional<QString> explore;
    std::optional<QList<ClipReference>> references;
    std::optional<ReferenceProfile> referenceProfile;
    bool operator==(const Workspace &) const = default;

    quint32 colorRgb() const { return cssColor(color); }
    // Reference clips the engine could measure (length above 0).
    qsizetype measuredReferenceCount() const;
    // Clips are cut to the references' pacing only with a reference gap and at least three measured
    // references.
    bool cutToReferences() const { return brand.referenceGap.has_value() && measuredReferenceCount() >= 3; }
};
TAVO_RECORD(Workspace, id, name, color, folder, brand, strategy, plan, usage, publishing, performance,
            createdAt, audience, explore, references, referenceProfile)
TAVO_JSON_EXTERN(Workspace)

} // namespace tavo
