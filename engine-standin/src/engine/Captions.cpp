/*
 * Holds the fixed list of caption styles, picks one for a new clip and measures how each style
 * fares in review. The picker indexes into the list, so the order of the entries decides which
 * clip gets which style. The measure works the other way round: it reads the style ids the clips
 * carry and counts the decisions on them, without looking the ids up in the list. The list is the
 * only state kept here; the rest is worked out afresh from the arguments of each call.
 */
#include "Captions.h"

#include <QMap>

#include <cmath>

namespace tavo::standin {

namespace {

CaptionStyleInfo made(const QString &id, const QString &name, const QString &description, const QString &fill,
                      std::optional<CaptionStyleInfo::Box> box, const QString &active,
                      std::optional<QString> activeColour, qint64 weight, qint64 capPx, const QString &letterCase)
{
    CaptionStyleInfo s;
    s.id = id;
    s.name = name;
    s.description = description;
    s.fill = fill;
    // The black outline is given only to styles without a box of their own. "bold_box" gets it
    // too: its box is the active kind around the spoken word, not a box behind the line.
    if (!box)
        s.stroke = CaptionStyleInfo::Stroke{4, QStringLiteral("#000000")};
    s.box = box;
    // The colour is a hex value, the word "brand" or "brand_ink", or unset, as for "quiet_white"
    // and "sweep_gold". It is passed on unchanged.
    s.active = CaptionStyleInfo::Active{active, std::move(activeColour)};
    s.font.weight = weight;
    s.font.capPx = capPx;
    s.case_ = letterCase;
    return s;
}

} // namespace

const CaptionCatalogue &captionCatalogue()
{
    // Built once, on the first call, and kept until the program ends, so callers may hold the
    // reference. Adding, removing or moving an entry changes what captionStyleFor picks for a
    // position.
    static const CaptionCatalogue catalogue{{
        made(QStringLiteral("simple_lime"), QStringLiteral("Simple lime"),
             QStringLiteral("Made-up stand-in style: white words, the spoken one in lime."), QStringLiteral("#FFFFFF"),
             std::nullopt, QStringLiteral("color"), QStringLiteral("#C6FF00"), 800, 64, QStringLiteral("upper")),
        made(QStringLiteral("bold_box"), QStringLiteral("Bold box"),
             QStringLiteral("Made-up stand-in style: the spoken word on a box in the brand colour."),
             QStringLiteral("#FFFFFF"), std::nullopt, QStringLiteral("box"), QStringLiteral("brand"), 900, 60,
             QStringLiteral("upper")),
        made(QStringLiteral("quiet_white"), QStringLiteral("Quiet white"),
             QStringLiteral("Made-up stand-in style: plain white words, a soft glow on the spoken one."),
             QStringLiteral("#FFFFFF"), std::nullopt, QStringLiteral("glow"), std::nullopt, 500, 44,
             QStringLiteral("sentence")),
        made(QStringLiteral("news_bar"), QStringLiteral("News bar"),
             QStringLiteral("Made-up stand-in style: words on a dark bar, the spoken one in the brand colour."),
             QStringLiteral("#FFFFFF"), CaptionStyleInfo::Box{QStringLiteral("#15171C"), 0.85, 6},
             QStringLiteral("color"), QStringLiteral("brand"), 700, 48, QStringLiteral("sentence")),
        made(QStringLiteral("sweep_gold"), QStringLiteral("Sweep gold"),
             QStringLiteral("Made-up stand-in style: gold fills the line as it is spoken."), QStringLiteral("#F4C21B"),
             std::nullopt, QStringLiteral("fill_sweep"), std::nullopt, 800, 56, QStringLiteral("upper")),
        made(QStringLiteral("soft_card"), QStringLiteral("Soft card"),
             QStringLiteral("Made-up stand-in style: dark words on a white card, the spoken one boxed."),
             QStringLiteral("#15171C"), CaptionStyleInfo::Box{QStringLiteral("#FFFFFF"), 0.95, 18},
             QStringLiteral("box"), QStringLiteral("brand"), 600, 46, QStringLiteral("lower")),
        made(QStringLiteral("neon_pop"), QStringLiteral("Neon pop"),
             QStringLiteral("Made-up stand-in style: pink glow around the spoken word."), QStringLiteral("#FFFFFF"),
             std::nullopt, QStringLiteral("glow"), QStringLiteral("#FF4FD8"), 900, 62, QStringLiteral("upper")),
        made(QStringLiteral("ink_keyword"), QStringLiteral("Ink keyword"),
             QStringLiteral("Made-up stand-in style: white words, the spoken one in the ink of the brand."),
             QStringLiteral("#FFFFFF"), CaptionStyleInfo::Box{QStringLiteral("brand"), 0.6, 10},
             QStringLiteral("color"), QStringLiteral("brand_ink"), 700, 50, QStringLiteral("sentence")),
    }};
    return catalogue;
}

std::optional<QString> captionStyleFor(const BrandKit &brand, qint64 position)
{
    const CaptionOptions &captions = brand.captions;
    if (!captions.enabled)
        return std::nullopt;
    // Captions switched off win over a pinned style, and a pinned style wins over the look tested
    // below. An empty id counts as no pin.
    if (captions.styleId && !captions.styleId->isEmpty())
        return captions.styleId;
    if (captions.style != u"word_level" && captions.style != u"mix")
        return std::nullopt; // an older look: no built style
    // Positions 0, 1-3, 4-8 ... share a style, so the counts of the styles differ.
    const QList<CaptionStyleInfo> &styles = captionCatalogue().styles;
    // The whole part of the square root makes each run longer than the one before: position 10
    // gives step 3, "news_bar", and 49 to 63 give step 7, the last entry. Position 64 gives step
    // 8, which wraps round to the first. A negative position counts as 0, since its root would not
    // be a number.
    const qint64 step = qint64(std::sqrt(double(std::max<qint64>(0, position))));
    return styles.at(int(step % styles.size())).id;
}

QList<Posterior> captionPosteriors(const QList<Clip> &clientClips, const QString &clientId)
{
    struct Tally {
        qint64 judged = 0;
        qint64 approved = 0;
    };
    QMap<QString, Tally> byStyle;
    Tally all;
    for (const Clip &clip : clientClips) {
        const bool approved = clip.review == u"approved";
        if (!approved && clip.review != u"rejected")
            continue;
        // Counted before the style is looked at, so judged clips without a style still weigh in
        // the client's share. Unreviewed clips count nowhere.
        ++all.judged;
        all.approved += approved;
        if (!clip.captionStyle || clip.captionStyle->isEmpty())
            continue;
        Tally &t = byStyle[*clip.captionStyle];
        ++t.judged;
        t.approved += approved;
    }
    // With 4 judged clips, 2 of them approved, the share is 0.5. A style on 2 of those clips, both
    // approved, then has mean 1 and lift 2.
    const double share = all.judged > 0 ? double(all.approved) / double(all.judged) : 0;
    QList<Posterior> out;
    // The map is sorted by key, so the results come out in order of style id. An entry exists only
    // once a judged clip was counted on it, so the division for the mean has no zero below it.
    for (auto it = byStyle.cbegin(); it != byStyle.cend(); ++it) {
        Posterior p;
        p.scope = QStringLiteral("workspace");
        p.scopeId = clientId;
        p.factor = QStringLiteral("caption_style");
        p.value = it.key();
        p.metric = QStringLiteral("approved");
        p.n = double(it->judged);
        p.mean = double(it->approved) / double(it->judged);
        p.lift = share > 0 ? p.mean / share : 1;
        out.append(p);
    }
    return out;
}

} // namespace tavo::standin
