/*
 * Decodes the reference records by hand-written rules, words their shape and payoff values for
 * reading, and takes a one-person share out of a synthesis's on-screen text. ReferenceRead and
 * ReferenceSynthesis insist only on a JSON object and read their fields leniently, while
 * ReferenceProfile stops at the first strict read that fails. The onScreen text of a synthesis is
 * what onePersonPercent parses and holdsOnePerson then judges, so its wording decides both
 * answers.
 */
#include "References.h"
#include "Json.h"

namespace tavo {

TAVO_JSON_INSTANTIATE(ReferenceRead::Beat)
TAVO_JSON_INSTANTIATE(ReferenceRead::Captions)
TAVO_JSON_INSTANTIATE(ReferenceRead)
TAVO_JSON_INSTANTIATE(ReferenceSynthesis)
TAVO_JSON_INSTANTIATE(ReferenceProfile)
TAVO_JSON_INSTANTIATE(ClipReference)
TAVO_JSON_INSTANTIATE(ReferenceSet)

QString referenceShapeWord(const QString &shape)
{
    if (shape == u"question_answer")
        return QStringLiteral("question-and-answer");
    if (shape == u"setup_punchline")
        return QStringLiteral("setup-and-punchline");
    if (shape == u"hot_take")
        return QStringLiteral("hot-take");
    if (shape == u"exchange")
        return QStringLiteral("back-and-forth");
    return shape; // "story" and "explainer" read as they are
}

// A value outside the table, an empty one included, comes back unchanged.
QString referencePayoffWord(const QString &payoffBy)
{
    if (payoffBy == u"host")
        return QStringLiteral("the host");
    if (payoffBy == u"guest")
        return QStringLiteral("the guest");
    if (payoffBy == u"speaker")
        return QStringLiteral("the speaker");
    if (payoffBy == u"both")
        return QStringLiteral("both people");
    return payoffBy;
}

// Fails only when the value is not an object, and then leaves `out` untouched. The lenient reads
// take no `err`, so a field can't make the whole decode fail.
bool tavoDecode(json::Element e, ReferenceRead &out, json::DecodeError &err)
{
    json::Object object;
    if (!json::expectObject(e, object, err))
        return false;
    const json::ObjectReader r(object);
    out.shape = r.lenient<QString>("shape", {});
    out.payoffBy = r.lenient<QString>("payoffBy", {});
    out.beats = r.lenient<QList<ReferenceRead::Beat>>("beats", {});
    out.opens = r.lenient<QString>("opens", {});
    out.ends = r.lenient<QString>("ends", {});
    out.cutOut = r.lenient<QString>("cutOut", {});
    out.captions = r.lenientOptional<ReferenceRead::Captions>("captions");
    out.layout = r.lenient<QString>("layout", {});
    out.onScreen = r.lenient<QString>("onScreen", {});
    out.rules = r.lenient<QList<QString>>("rules", {});
    out.took = r.lenient<QString>("took", {});
    out.tailS = r.lenientOptional<double>("tailS");
    out.inferred = r.lenient<QList<QString>>("inferred", {});
    return true;
}

// Same rule as for ReferenceRead, but payoffBy, layout and onScreen are optionals here, so a
// synthesis can tell "none" from an empty text.
bool tavoDecode(json::Element e, ReferenceSynthesis &out, json::DecodeError &err)
{
    json::Object object;
    if (!json::expectObject(e, object, err))
        return false;
    const json::ObjectReader r(object);
    out.references = r.lenient<qint64>("references", 0);
    out.wordsPerS = r.lenientOptional<double>("wordsPerS");
    out.shapes = r.lenient<QList<QString>>("shapes", {});
    out.payoffBy = r.lenientOptional<QString>("payoffBy");
    out.hookS = r.lenientOptional<double>("hookS");
    out.payoffAt = r.lenientOptional<double>("payoffAt");
    out.tailS = r.lenientOptional<double>("tailS");
    out.captions = r.lenientOptional<ReferenceRead::Captions>("captions");
    out.layout = r.lenientOptional<QString>("layout");
    out.onScreen = r.lenientOptional<QString>("onScreen");
    out.rules = r.lenient<QList<QString>>("rules", {});
    out.took = r.lenient<QList<QString>>("took", {});
    return true;
}

// Unlike the two decoders above, a failed field read fails the whole profile.
bool tavoDecode(json::Element e, ReferenceProfile &out, json::DecodeError &err)
{
    json::Object object;
    if (!json::expectObject(e, object, err))
        return false;
    const json::ObjectReader r(object);
    // Read into locals first, so that a failure part way leaves `out` as it was.
    std::optional<qint64> references;
    std::optional<double> cutsPerMinute, medianShotS, tightShotS, looseShotS, shortestShotS, seconds,
        firstCutS;
    // The || chain stops at the first failed read, so no later read runs after `err` has been
    // filled.
    if (!r.strict("references", references, err) || !r.strict("cutsPerMinute", cutsPerMinute, err) ||
        !r.strict("medianShotS", medianShotS, err) || !r.strict("tightShotS", tightShotS, err) ||
        !r.strict("looseShotS", looseShotS, err) || !r.strict("shortestShotS", shortestShotS, err) ||
        !r.strict("seconds", seconds, err) || !r.strict("firstCutS", firstCutS, err))
        return false;
    // A field without a value becomes 0, so afterwards it can't be told from a measured 0.
    out.references = references.value_or(0);
    out.cutsPerMinute = cutsPerMinute.value_or(0);
    out.medianShotS = medianShotS.value_or(0);
    out.tightShotS = tightShotS.value_or(0);
    out.looseShotS = looseShotS.value_or(0);
    out.shortestShotS = shortestShotS.value_or(0);
    out.seconds = seconds.value_or(0);
    out.firstCutS = firstCutS.value_or(0);
    return true;
}

std::optional<qint64> ReferenceSynthesis::onePersonPercent() const
{
    if (!onScreen)
        return std::nullopt;
    const QString &text = *onScreen;
    static const QString phrase = QStringLiteral("one person ");
    // Tries each occurrence until one is followed directly by digits and a percent sign. In "one
    // person mostly, one person 70%" the first has no digit after the phrase and is skipped; the
    // second gives 70.
    for (qsizetype from = text.indexOf(phrase); from >= 0; from = text.indexOf(phrase, from + 1)) {
        qsizetype i = from + phrase.size();
        const qsizetype digitsStart = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        // The bounds test comes before text[i], as the digits may end the text. "92.5%" is passed
        // over too, since the digits stop at the point.
        if (i == digitsStart || i >= text.size() || text[i] != u'%')
            continue;
        bool ok = false;
        const qint64 percent = text.mid(digitsStart, i - digitsStart).toLongLong(&ok);
        // The first match decides; a number too long to read is no reading.
        return ok ? std::optional<qint64>(percent) : std::nullopt;
    }
    return std::nullopt;
}

// True from 85 percent up, unless the text also mentions listener cutaways: "one person 85%"
// holds, "one person 84%" does not. Without a readable percentage the answer is false.
bool ReferenceSynthesis::holdsOnePerson() const
{
    const auto percent = onePersonPercent();
    // A percentage exists only when onScreen does, so testing it first makes the onScreen-> access
    // valid.
    return percent && *percent >= 85 && !onScreen->contains(QStringLiteral("listener cutaways"));
}

} // namespace tavo
