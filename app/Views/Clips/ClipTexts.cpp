/*
 * Turns a clip record into the words, marks, enabled states and numbers that the clip widgets
 * draw. The functions hold no state and change nothing, so they can be called in any order and as
 * often as a view refreshes. The status and review tests at the top feed the later answers: what
 * may be played, which menu entries are live and which notices appear. Absent or empty optional
 * fields mostly come back as an empty result, which a view such as the row uses to hide the label.
 */
#include "ClipTexts.h"

#include "Common/Graphemes.h"
#include "Common/LocaleFormat.h"
#include "Views/Format.h"
#include "Views/Library/EpisodeBriefCard.h"
#include "Views/Stage/StageCapability.h"

#include <QTextDocument>

#include <cmath>
#include <cstdio>

namespace tavo::ClipTexts {

namespace {

// Joins the parts of the card, row and version lines. Two functions below spell the same dot
// inside longer literals (" · score " and " · renders again"), so a change here must be made there
// too.
const QString kSeparator = QStringLiteral(" · ");

// An optional that holds an empty string counts as absent, so callers can dereference the text and
// show it without a blank line.
bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

} // namespace

bool isPlayable(const Clip &clip)
{
    // Looks at the record only: the path must be set, but whether the file is still on disk is not
    // checked here.
    return clip.status == u"ready" && clip.path.has_value();
}

bool isReRendering(const Clip &clip)
{
    // Needs a status other than "ready", so no clip is both playable and re-rendering.
    return clip.path.has_value() && (clip.status == u"pending" || clip.status == u"rendering");
}

bool isRejected(const Clip &clip)
{
    return clip.review == u"rejected";
}

qreal cardOpacity(const Clip &clip)
{
    return isRejected(clip) ? 0.45 : 1.0;
}

qreal rowOpacity(const Clip &clip)
{
    return isRejected(clip) ? 0.5 : 1.0;
}

QString wholeScore(double score)
{
    // Truncated before formatting, because "%.0f" alone rounds: 87.9 would read "88".
    double whole = std::trunc(score);
    if (whole == 0)
        whole = 0;    // -0 and -0.5 read "0", not "-0"
    char buffer[400]; // the largest double has 309 digits
    const int length = std::snprintf(buffer, sizeof buffer, "%.0f", whole);
    if (length <= 0)
        return {};
    // snprintf returns the length the full text needs, which may exceed what it wrote; the cap
    // keeps the read inside the buffer, short of the terminating null.
    return QString::fromLatin1(buffer, std::min<int>(length, int(sizeof buffer) - 1));
}

QString tooltip(const QString &text)
{
    // The conversion escapes markup characters, so "<b>" shows as typed, and the normal
    // white-space mode lets long text wrap.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString accessibleName(const Clip &clip)
{
    // The title goes in last on purpose: a title that itself contains "%1" would otherwise have it
    // replaced by the next arg call.
    return QStringLiteral("Clip %1: %2").arg(clip.rank).arg(clip.title);
}

Picture picture(const Clip &clip, bool hovering, bool hasPoster)
{
    if (hovering && isPlayable(clip))
        return Picture::Preview;
    return hasPoster ? Picture::Poster : Picture::Placeholder;
}

Placeholder placeholder(const QString &status)
{
    if (status == u"failed")
        return {QStringLiteral("exclamationmark.triangle"), QStringLiteral("Render failed")};
    if (status == u"rendering")
        return {QString(), QStringLiteral("Rendering")};
    return {QString(), QStringLiteral("Waiting to render")};
}

QString renderFailure(const Clip &clip)
{
    return clip.status == u"failed" ? clip.error.value_or(QString()).trimmed() : QString();
}

QString cardFacts(const Clip &clip)
{
    QStringList parts{Format::timecode(clip.durationS),
                      QStringLiteral("at ") + Format::timecode(clip.startS)};
    if (clip.score)
        parts.append(QStringLiteral("\u2605 ") + wholeScore(*clip.score));
    return parts.join(kSeparator);
}

ReviewMark reviewMark(const Clip &clip)
{
    using Kind = ReviewMark::Kind;
    // Order decides here: a clip the client approved and the editor rejected gets the client's
    // mark. A client value that is neither of these two falls through to the editor's decision.
    if (clip.clientReview == u"approved")
        return {Kind::Client, QStringLiteral("Client"), QStringLiteral("checkmark")};
    if (clip.clientReview == u"changes")
        return {Kind::Changes, QStringLiteral("Changes"), QStringLiteral("text.bubble.fill")};
    if (clip.review == u"approved")
        return {Kind::Approved, QString(), QStringLiteral("checkmark.circle.fill")};
    if (clip.review == u"rejected")
        return {Kind::Rejected, QString(), QStringLiteral("xmark.circle.fill")};
    return {};
}

std::optional<ChangeLine> changeLine(const Clip &clip)
{
    // A request for changes with an empty note does not stop here; the clip can still get the
    // re-rendering line below.
    if (clip.clientReview == u"changes" && present(clip.clientNote))
        return ChangeLine{ChangeLine::Kind::ClientNote, *clip.clientNote, QStringLiteral("text.bubble.fill")};
    // The emptiness test must come before last(), which may not be called on an empty list.
    if (clip.changes && !clip.changes->isEmpty() && isReRendering(clip))
        return ChangeLine{ChangeLine::Kind::Rerendering, clip.changes->last().prompt,
                          QStringLiteral("wand.and.sparkles")};
    return std::nullopt;
}

QList<QString> problems(const Clip &clip)
{
    // Each level is optional and is tested before the next is reached through it, so the order of
    // these tests matters.
    if (!clip.edit || !clip.edit->plan || !clip.edit->plan->qc || !clip.edit->plan->qc->problems)
        return {};
    return *clip.edit->plan->qc->problems;
}

std::optional<QString> rowHook(const Clip &clip)
{
    if (present(clip.hook) && *clip.hook != clip.title)
        return clip.hook;
    return std::nullopt;
}

std::optional<QString> rowSummary(const Clip &clip)
{
    if (present(clip.summary))
        return clip.summary;
    if (!clip.description.isEmpty())
        return clip.description;
    return std::nullopt;
}

QString rowFacts(const Clip &clip)
{
    QStringList parts{
        Format::timecode(clip.durationS),
        QStringLiteral("from %1 to %2").arg(Format::timecode(clip.startS), Format::timecode(clip.endS))};
    if (present(clip.subject))
        parts.append(*clip.subject);
    return parts.join(kSeparator);
}

double meterValue(double score)
{
    // NaN needs its own test: it fails both comparisons and would otherwise come out of the
    // division as NaN.
    if (std::isnan(score) || score >= 100)
        return 10;
    if (score < 0)
        return 0;
    return score / 10;
}

QString meterText(double score)
{
    return LocaleFormat::oneDecimal(meterValue(score));
}

int litSegments(double score)
{
    const double value = meterValue(score);
    int lit = 0;
    // The comparison is strict, so a score of 0 lights nothing. A score of 73 gives the value 7.3,
    // doubled 14.6, which lights segments 0 to 14, 15 in all; 100 gives 20 and lights all 20.
    for (int segment = 0; segment < 20; ++segment)
        lit += 2 * value > double(segment) ? 1 : 0;
    return lit;
}

QString meterAccessibleName(double score)
{
    return QStringLiteral("Score ") + meterText(score) + QStringLiteral(" out of 10");
}

MenuState menuState(const Clip &clip)
{
    const bool playable = isPlayable(clip);
    MenuState state;
    state.approve = playable && clip.review != u"approved";
    state.reject = playable && clip.review != u"rejected";
    // Unlike approving and rejecting, taking a decision back does not need a playable clip, so it
    // stays possible while the clip renders again.
    state.unreviewed = clip.review != u"unreviewed";
    state.edit = playable;
    state.reveal = playable;
    state.open = playable;
    state.copyTitle = true;
    return state;
}

Decision rejectButton(const Clip &clip)
{
    // The button toggles where the menu entry only greys out: on a rejected clip it sends
    // "unreviewed", while menuState turns its reject entry off.
    if (clip.review == u"rejected")
        return {QStringLiteral("Rejected"), QStringLiteral("unreviewed")};
    return {QStringLiteral("Reject"), QStringLiteral("rejected")};
}

Decision approveButton(const Clip &clip)
{
    if (clip.review == u"approved")
        return {QStringLiteral("Approved"), QStringLiteral("unreviewed")};
    return {QStringLiteral("Approve"), QStringLiteral("approved")};
}

bool approveTintedGo(const Clip &clip)
{
    return clip.review == u"approved";
}

bool versionsEnabled(const Clip &clip)
{
    return clip.versions && !clip.versions->isEmpty() && !isReRendering(clip);
}

QString versionsHelp(const Clip &clip)
{
    if (!clip.versions || clip.versions->isEmpty())
        return QStringLiteral("Earlier versions appear here after a change");
    return QStringLiteral("Go back to an earlier version of this clip");
}

QString versionSecondLine(const ClipVersion &version, const QDateTime &now)
{
    QString line = version.label + kSeparator + Format::relative(version.at, now);
    if (!version.kept)
        line += QStringLiteral(" · renders again");
    return line;
}

QStringList numbers(const Clip &clip)
{
    QStringList parts{Format::timecode(clip.durationS),
                      QStringLiteral("at ") + Format::timecode(clip.startS)};
    if (clip.score)
        parts.append(wholeScore(*clip.score));
    return parts;
}

QList<Fact> facts(const Clip &clip, const std::optional<BrandKit> &brand, bool hasPublication)
{
    QList<Fact> out;
    // The line is added whenever there is reasoning, with empty text if whyText finds nothing to
    // say.
    if (clip.reasoning)
        out.append({Fact::Kind::Why, ClipWhy::whyText(*clip.reasoning).value_or(QString())});
    if (present(clip.subject))
        out.append({Fact::Kind::Subject, *clip.subject});
    if (const std::optional<QString> lapsed = Capability::lapsed(clip, brand))
        out.append({Fact::Kind::Lapsed, *lapsed});
    if (clip.clientReview) {
        // Any answer other than "approved" gets the wording for changes.
        const bool approved = *clip.clientReview == u"approved";
        out.append({Fact::Kind::ClientVerdict,
                    approved ? QStringLiteral("Client approved") : QStringLiteral("Client asked for changes"),
                    clip.clientNote.value_or(QString()), approved});
    }
    // Carries no text; it only marks the publication's place in the order.
    if (hasPublication)
        out.append({Fact::Kind::Publication, QString()});
    // A playable clip has status "ready", so this never doubles the message of renderFailure,
    // which needs "failed".
    if (clip.error && isPlayable(clip))
        out.append({Fact::Kind::Error, *clip.error});
    return out;
}

std::optional<LastChange> lastChange(const Clip &clip)
{
    if (!clip.changes || clip.changes->isEmpty())
        return std::nullopt;
    const ClipChange &last = clip.changes->last();
    const bool failed = last.outcome == u"failed";
    return LastChange{QStringLiteral("\u201C") + last.prompt + QStringLiteral("\u201D"),
                      failed ? QStringLiteral("Not done. ") + last.note : last.note, failed};
}

QString inspectorRange(const Clip &clip)
{
    return Format::timecode(clip.startS) + QStringLiteral("\u2013") + Format::timecode(clip.endS);
}

QString inspectorLength(const Clip &clip)
{
    QString text = Format::timecode(clip.durationS);
    if (clip.score)
        text += QStringLiteral(" · score ") + wholeScore(*clip.score);
    return text;
}

QString titleCounter(const QString &typed)
{
    // Counts the text as typed, spaces at the ends included, whereas titleToSave trims first: 100
    // letters and a trailing space read "101/100" yet are saved whole.
    return QString::number(Graphemes::count(typed)) + QStringLiteral("/100");
}

bool titleTooLong(const QString &typed)
{
    return Graphemes::count(typed) > 100;
}

QString titleHint(const QString &typed, const Clip &clip, const std::optional<QString> &refused)
{
    // A refused rename keeps what was typed, which the clip does not have: it must not read as saved.
    if (refused && typed == *refused && typed != clip.title)
        return QStringLiteral("Not saved. Press Return to try again.");
    return typed == clip.title ? QStringLiteral("Also the headline on the video")
                               : QStringLiteral("On the video after the next re-render");
}

std::optional<QString> titleToSave(const QString &typed)
{
    // Trimmed before the cut, so leading spaces do not use up the 100 characters; a title of
    // spaces alone ends up empty and is not saved.
    const QString cut = Graphemes::prefix(typed.trimmed(), 100);
    if (cut.isEmpty())
        return std::nullopt;
    return cut;
}

QStringList otherHeadlines(const Clip &clip)
{
    QStringList out;
    for (const QString &headline : clip.headlines.value_or(QList<QString>{})) {
        // With the title "A", the headlines A, B, B, C give B, C.
        if (headline != clip.title && !out.contains(headline))
            out.append(headline);
    }
    return out;
}

} // namespace tavo::ClipTexts
