/*
 * Turns a client's settings and the evidence about their clips into five rows of display text.
 * calls() builds each row through its own method, which starts with the source set to the person
 * and overwrites it in the branches settled by something else. Brand settings are tested first;
 * where they leave a choice open, the reference reading, the learning report or a default fills it
 * in. Nothing is cached, so each call reflects the fields as they stand.
 */
#include "LookReading.h"

#include "Common/LocaleFormat.h"

#include <cmath>

namespace tavo {

namespace {

// bestStyle() compares this with each posterior's factor. If the two spellings differ, no
// posterior qualifies and the captions row falls through to the references.
const QString kCaptionStyleFactor = QStringLiteral("caption_style");

// A whole number the engine sent as a double, printed without going through an integer type: the value
// may not fit one.
QString whole(double value)
{
    // Both callers round or truncate first, so no fraction is left for the formatter to settle:
    // 3.9 seconds arrive here as 3.
    return cFixed(value, 0);
}

} // namespace

QString LookReading::prettyName(const QString &id)
{
    QString out = id;
    out.replace(u'_', u' ');
    // front() needs a non-empty string, and half of a surrogate pair has no upper case of its own,
    // so such an identifier keeps its first character. "bold_pop" becomes "Bold pop".
    if (!out.isEmpty() && !out.front().isSurrogate())
        out.front() = out.front().toUpper();
    return out;
}

QString LookReading::sourceLabel(LookCall::Source source)
{
    switch (source) {
    case LookCall::Source::tavo:
        return QStringLiteral("tavo decides");
    case LookCall::Source::references:
        return QStringLiteral("From references");
    case LookCall::Source::results:
        return QStringLiteral("From results");
    case LookCall::Source::person:
        return QStringLiteral("Set by you");
    }
    // Reached only by a value outside the enumerators. Without a default case, a compiler can warn
    // when a new source has no label here.
    return {};
}

bool LookReading::referencesHoldOnePerson() const
{
    return read && read->holdsOnePerson();
}

std::optional<QString> LookReading::name(const QString &id) const
{
    // The first entry with the identifier wins. An unknown one gives nullopt rather than a made-up
    // name, because the callers fall back differently: prettyName() in the notes,
    // captionStyleFallbackName() for a pinned style.
    for (const CaptionStyleInfo &style : styles) {
        if (style.id == id)
            return style.name;
    }
    return std::nullopt;
}

std::optional<Posterior> LookReading::bestStyle() const
{
    // A report loaded for another client must not steer this one's row, so the identifiers have to
    // match before any posterior is looked at.
    if (!report || report->workspaceId != workspaceId)
        return std::nullopt;
    std::optional<Posterior> best;
    for (const Posterior &p : report->posteriors) {
        // The negated comparisons also reject NaN, for which both n >= 3 and mean > 0 are false.
        // The threshold applies to the unrounded count: 2.9 is turned away although it would print
        // as 3.
        if (p.factor != kCaptionStyleFactor || p.scope != u"workspace" || p.scopeId != workspaceId ||
            !(p.n >= 3) || !(p.mean > 0))
            continue;
        // The highest mean, then the larger number of clips; the earlier of two equals stays.
        if (!best || p.mean > best->mean || (p.mean == best->mean && p.n > best->n))
            best = p;
    }
    return best;
}

std::optional<QString> LookReading::referenceCaptions() const
{
    if (!read || !read->captions)
        return std::nullopt;
    const ReferenceRead::Captions &c = *read->captions;
    QStringList parts;
    // A value outside these three adds no part, and the same goes for the position below. Upper
    // case, 3 words and the middle position give "capitals, 3 words a line, middle of the frame".
    if (c.case_ == u"upper")
        parts << QStringLiteral("capitals");
    else if (c.case_ == u"lower")
        parts << QStringLiteral("lower case");
    else if (c.case_ == u"mixed")
        parts << QStringLiteral("normal case");
    if (c.wordsPerLine && *c.wordsPerLine > 0)
        parts << QStringLiteral("%1 word%2 a line")
                     .arg(*c.wordsPerLine)
                     .arg(*c.wordsPerLine == 1 ? QString() : QStringLiteral("s"));
    if (c.position == u"middle")
        parts << QStringLiteral("middle of the frame");
    else if (c.position == u"upper" || c.position == u"lower")
        parts << *c.position + QStringLiteral(" part of the frame");
    // With nothing to say the answer is nullopt, not an empty string, so that captions() moves on
    // to the recent styles instead of ending its sentence with nothing.
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(", "));
}

QStringList LookReading::recentStyles() const
{
    QStringList keys;
    for (const Clip &clip : clips) {
        // A style set in the clip's overrides outweighs the clip's own. An override that is
        // present but empty still counts as the choice, so the clip is skipped below rather than
        // read by its captionStyle.
        std::optional<QString> key;
        if (clip.overrides && clip.overrides->captions && clip.overrides->captions->extends)
            key = clip.overrides->captions->extends;
        else
            key = clip.captionStyle;
        if (!key || key->isEmpty() || keys.contains(*key))
            continue;
        keys << *key;
        // Three distinct styles are enough. As the clips come newest first, styles A, A, B, C, D
        // give A, B, C.
        if (keys.size() == 3)
            break;
    }
    // Names are looked up after the duplicates are gone, so styles are told apart by identifier
    // and not by what they are called.
    QStringList names;
    for (const QString &key : keys)
        names << name(key).value_or(prettyName(key));
    return names;
}

QList<LookCall> LookReading::calls() const
{
    return {captions(), screen(), pace(), headline(), edit()};
}

LookCall LookReading::captions() const
{
    // The None and pinned branches return with this source unchanged; each branch under PerClip
    // has to replace it.
    LookCall call{QStringLiteral("captions"),
                  QStringLiteral("captions.bubble"),
                  QStringLiteral("Captions"),
                  {},
                  std::nullopt,
                  LookCall::Source::person};
    const CaptionOptions &c = brand.captions;
    switch (c.look()) {
    case CaptionOptions::Look::None:
        call.value = QStringLiteral("None");
        return call;
    case CaptionOptions::Look::PerClip:
        call.value = QStringLiteral("A style picked for each clip");
        // Measured results outrank the references, and those outrank the recent styles, which
        // serve as a note and leave the source with tavo.
        if (const std::optional<Posterior> best = bestStyle()) {
            call.note = QStringLiteral("Doing best for this client so far: ") +
                        name(best->value).value_or(prettyName(best->value)) + QStringLiteral(", over ") +
                        whole(std::round(best->n)) + QStringLiteral(" clips.");
            call.source = LookCall::Source::results;
        } else if (const std::optional<QString> like = referenceCaptions()) {
            call.note = QStringLiteral("Leaning towards captions like the references: ") + *like + u'.';
            call.source = LookCall::Source::references;
        } else {
            const QStringList recent = recentStyles();
            call.note = recent.isEmpty()
                            ? QStringLiteral("Judged on each clip's words and picture.")
                            : QStringLiteral("Lately: ") + recent.join(QStringLiteral(", ")) + u'.';
            call.source = LookCall::Source::tavo;
        }
        return call;
    case CaptionOptions::Look::Pinned:
    case CaptionOptions::Look::Older: {
        // An empty styleId counts as unset, and the older style field supplies the key.
        const QString key = c.styleId && !c.styleId->isEmpty() ? *c.styleId : c.style;
        call.value = name(key).value_or(captionStyleFallbackName(key)) + QStringLiteral(" on every clip");
        return call;
    }
    }
    return call;
}

LookCall LookReading::screen() const
{
    LookCall call{
        QStringLiteral("screen"), QStringLiteral("person.2"), QStringLiteral("On screen"), {}, std::nullopt,
        LookCall::Source::person};
    // The order is the precedence. A fitted frame crops nothing, so whom to follow no longer
    // matters; named people then outweigh the speakers setting. An empty keepOn list counts as
    // unset, which is how OnScreenPicker clears it.
    if (brand.layout == u"fit") {
        call.value = QStringLiteral("The whole frame, nothing cropped");
    } else if (brand.keepOn && !brand.keepOn->isEmpty()) {
        call.value = QStringLiteral("Stays on ") + LocaleFormat::andList(*brand.keepOn);
    } else if (brand.speakers == u"main") {
        call.value = QStringLiteral("The host and the main guest");
    } else if (referencesHoldOnePerson()) {
        call.value = QStringLiteral("Stays on the guest");
        call.note =
            QStringLiteral("Like the references: speaker changes kept calm, no cuts to people listening.");
        call.source = LookCall::Source::references;
    } else {
        call.value = QStringLiteral("Whoever is talking");
        call.note = QStringLiteral("tavo works out the host and the guest in each video.");
        call.source = LookCall::Source::tavo;
    }
    return call;
}

LookCall LookReading::pace() const
{
    LookCall call{QStringLiteral("pace"), QStringLiteral("speedometer"), QStringLiteral("Pace"), {},
                  std::nullopt,           LookCall::Source::person};
    // Maps stored values to labels. A pace that matches none of them counts as left open and falls
    // through to the references, then to the default.
    static const QList<std::pair<QString, QString>> chosen{
        {QStringLiteral("calm"), QStringLiteral("Calm")},
        {QStringLiteral("natural"), QStringLiteral("Natural")},
        {QStringLiteral("brisk"), QStringLiteral("Brisk")},
        {QStringLiteral("fast"), QStringLiteral("Fast")},
    };
    for (const auto &[key, label] : chosen) {
        if (brand.pace == key) {
            call.value = label;
            if (!brand.tighten)
                call.note = QStringLiteral("Silent pauses are kept.");
            return call;
        }
    }
    if (read && read->isBrisk()) {
        call.value = QStringLiteral("Brisk");
        // Reading wordsPerS here requires it to be set whenever isBrisk() holds.
        call.note = QStringLiteral("The references run at ") + cFixed(*read->wordsPerS, 1) +
                    QStringLiteral(" words a second.");
        call.source = LookCall::Source::references;
        return call;
    }
    // The default pace is credited to tavo even though the person's tighten setting still decides
    // the note.
    call.value = QStringLiteral("Natural");
    call.note =
        brand.tighten ? QStringLiteral("Silent pauses cut.") : QStringLiteral("Silent pauses are kept.");
    call.source = LookCall::Source::tavo;
    return call;
}

LookCall LookReading::headline() const
{
    LookCall call{QStringLiteral("headline"),
                  QStringLiteral("textformat"),
                  QStringLiteral("Headline"),
                  {},
                  std::nullopt,
                  LookCall::Source::person};
    if (!brand.hook.enabled) {
        call.value = QStringLiteral("None");
        return call;
    }
    // Zero or fewer seconds means the headline stays up for the whole clip. Fractions are cut off,
    // not rounded, so 4.8 reads as "over the first 4 seconds".
    call.value =
        QStringLiteral("Written for each clip, ") +
        (brand.hook.seconds > 0 ? QStringLiteral("over the first ") + whole(std::trunc(brand.hook.seconds)) +
                                      QStringLiteral(" seconds")
                                : QStringLiteral("for the whole clip"));
    call.source = LookCall::Source::tavo;
    return call;
}

LookCall LookReading::edit() const
{
    LookCall call{QStringLiteral("edit"), QStringLiteral("scissors"), QStringLiteral("Edit"), {},
                  std::nullopt,           LookCall::Source::person};
    // A directed pipeline is tested first, so a fixed format or plates leave no trace in its row.
    // Further down, a missing format and "auto" both mean that none was chosen.
    if (brand.pipeline == u"directed") {
        call.value = QStringLiteral("Planned per clip: format, cold open, cuts");
    } else if (brand.format && *brand.format != u"auto") {
        call.value = QStringLiteral("Clean cut, always in one format");
    } else if (shownOn(brand.plates)) {
        call.value = QStringLiteral("Clean cut, graphics where a figure or list is said");
        call.source = LookCall::Source::tavo;
    } else {
        call.value = QStringLiteral("Clean cut on the speaker");
        call.source = LookCall::Source::tavo;
    }
    return call;
}

} // namespace tavo
