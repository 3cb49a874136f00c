/*
 * Turns plans, publications, clips and measurements into the words, symbols, colours and choices
 * the calendar shows. The functions work from their arguments and touch no widget. The plan's
 * status string drives the summary, chip, available actions and empty note, so a new status has to
 * be considered in each of them. statusLine and help both start from the latest outcome of a
 * publication and share the smaller formatters. Only localTime keeps anything between calls, a
 * per-thread store of finished labels.
 */
#include "CalendarTexts.h"

#include "Common/LocaleFormat.h"
#include "PlanCalendar.h"
#include "Views/Format.h"
#include "Week.h"

#include <QHash>
#include <QLocale>
#include <QStringList>

#include <cmath>
#include <limits>

namespace tavo::CalendarTexts {

QString postsText(qint64 posts)
{
    // Only exactly one is singular, so zero reads "0 posts".
    return posts == 1 ? QStringLiteral("1 post") : QString::number(posts) + QStringLiteral(" posts");
}

QString channelsText(qint64 channels)
{
    return channels == 1 ? QStringLiteral("1 channel")
                         : QString::number(channels) + QStringLiteral(" channels");
}

// Three posts and two channels give "3 posts proposed on 2 channels · drafted ...". Without a plan
// the status is empty and matches none of the names, so plan is dereferenced only where it exists.
// An unknown status falls through to the plain counts, or to the last sentence when there are no
// posts.
QString summary(const std::optional<PostingPlan> &plan, qint64 posts, qint64 channels, const QDateTime &now)
{
    const QString status = plan ? plan->status : QString();
    if (status == u"proposed")
        return postsText(posts) + QStringLiteral(" proposed on ") + channelsText(channels) +
               QStringLiteral(" · drafted ") + Format::relative(plan->createdAt, now);
    if (status == u"approved")
        return postsText(posts) + QStringLiteral(" on ") + channelsText(channels) +
               QStringLiteral(" · approved ") + Format::relative(plan->decidedAt, now);
    if (status == u"rejected")
        return QStringLiteral("The proposed plan was set aside ") + Format::relative(plan->decidedAt, now);
    if (posts > 0)
        return postsText(posts) + QStringLiteral(" on ") + channelsText(channels);
    return QStringLiteral("No plan for this week yet");
}

std::optional<Chip> chip(const std::optional<PostingPlan> &plan)
{
    if (!plan)
        return std::nullopt;
    if (plan->status == u"proposed")
        return Chip{QStringLiteral("Proposed"), Foreground(Palette::mark)};
    if (plan->status == u"approved")
        return Chip{QStringLiteral("Approved"), Foreground(Palette::go)};
    // Reached by every status other than the two above, not only "rejected".
    return Chip{QStringLiteral("Set aside"), Foreground(Foreground::Secondary)};
}

// A proposed plan can be decided on even without a channel, while drafting needs one. Approved
// plans and unknown statuses give None, which hides all three buttons in the header.
PlanActions actions(const std::optional<PostingPlan> &plan, bool hasChannel)
{
    if (plan && plan->status == u"proposed")
        return PlanActions::Decide;
    if ((!plan || plan->status == u"rejected") && hasChannel)
        return PlanActions::Draft;
    return PlanActions::None;
}

std::optional<QString> emptyPlanNote(const std::optional<PostingPlan> &plan, bool clipsToPlace)
{
    // Each condition rules the note out on its own: it appears only for a proposed plan with no
    // items and no clip left to drag in.
    if (!plan || plan->status != u"proposed" || !plan->items.isEmpty() || clipsToPlace)
        return std::nullopt;
    return QStringLiteral("No approved clip is waiting to be posted, so there is nothing to plan yet. "
                          "Approve clips and they show here, ready to drag onto a slot.");
}

QString approveHelp(const PostingPlan &plan)
{
    // Uses the same test for empty items that disables the Approve button in the header, so the
    // tooltip explains the disabled state; keep the two together.
    return plan.items.isEmpty() ? QStringLiteral("Put at least one clip on the week first")
                                : QStringLiteral("Schedule every post on this week (Ctrl+Return)");
}

QString channelName(const Channel &channel)
{
    return channel.handle ? *channel.handle : channel.title;
}

QString platformSymbol(const QString &platform)
{
    if (platform == u"instagram")
        return QStringLiteral("camera");
    if (platform == u"tiktok")
        return QStringLiteral("music.note");
    // Also the fallback for any platform not named above.
    return QStringLiteral("play.rectangle");
}

// An invalid zone name is replaced by the current zone and so yields an empty label, as does the
// current zone itself. Zones are compared by id, not by offset, so two names for the same clock
// time still count as different.
QString zoneLabel(const QString &timezone, const QTimeZone &current)
{
    QTimeZone zone(timezone.toUtf8());
    if (!zone.isValid())
        zone = current;
    if (zone.id() == current.id())
        return {};
    const QStringList pieces = QString::fromUtf8(zone.id()).split(u'/', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return {};
    // "America/New_York" becomes "New York"; an id without a slash, such as "UTC", is returned
    // whole.
    return QString(pieces.last()).replace(u'_', u' ');
}

QString experimentPhrase(const ClipDecision &decision)
{
    const QString value = QString(decision.value).replace(u'_', u' ');
    const QString factor = QString(decision.factor).replace(u'_', u' ');
    // Avoids saying the factor twice: "question_hook" with factor "hook" gives "question hook",
    // while "bold" with "caption_style" gives "bold caption style".
    if (value.contains(factor, Qt::CaseInsensitive))
        return value;
    return value + u' ' + factor;
}

QString ageText(const QString &ageBucket)
{
    // "d7" becomes "7 d"; a bucket that does not start with "d" is shown unchanged.
    if (ageBucket.startsWith(u'd'))
        return ageBucket.mid(1) + QStringLiteral(" d");
    return ageBucket;
}

QString liftText(std::optional<double> lift)
{
    // A missing lift and one that is not finite both show as a dash; otherwise one decimal is
    // kept, so 1.34 reads "1.3×".
    if (!lift || !std::isfinite(*lift))
        return QStringLiteral("–");
    return cFixed(*lift, 1) + QStringLiteral("×");
}

// Both limits belong to the coloured side. A lift of 1.2 gets the go colour, 0.8 the stop colour
// and 1.0 the normal text colour. Not-a-number fails both comparisons and also ends as normal
// text.
Foreground liftColor(std::optional<double> lift)
{
    if (!lift)
        return Foreground::Secondary;
    if (*lift >= 1.15)
        return Foreground(Palette::go);
    if (*lift <= 0.85)
        return Foreground(Palette::stop);
    return Foreground::Primary;
}

QString typicalText(qint64 clips)
{
    return QStringLiteral("typical · ") + QString::number(clips) +
           (clips == 1 ? QStringLiteral(" clip") : QStringLiteral(" clips"));
}

bool tooFewToSay(qint64 clips)
{
    return clips <= 2;
}

QString quotaText(const QString &until)
{
    return QStringLiteral("YouTube paused posting until ") + Format::dateTime(until) +
           QStringLiteral(". Scheduled posts go out after that, and results read later than usual.");
}

std::optional<QUrl> webAddress(const std::optional<QString> &url)
{
    if (!url)
        return std::nullopt;
    const QUrl address(*url, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != u"http" && scheme != u"https") || address.host().isEmpty())
        return std::nullopt;
    return address;
}

QString localTime(const QString &at, const Channel &channel)
{
    // Every card of a week asks, and reading a time in a zone and writing it for the locale is slow work:
    // each answer is kept for the cards to come.
    thread_local QHash<QString, QString> kept;
    // The line breaks keep the three parts apart, so different combinations do not run together
    // into one key.
    const QString key = at + u'\n' + channel.schedule.timezone + u'\n' + QLocale().name();
    if (const auto found = kept.constFind(key); found != kept.cend())
        return *found;
    const std::optional<Week::LocalTime> local = Week::local(at, channel.schedule.zone());
    const QString label = local ? Week::timeLabel(local->time) : QString();
    // Emptying the whole store at 2048 entries bounds its memory without tracking which entries
    // are old; labels still needed are worked out again. A time that cannot be read is kept too,
    // as an empty label.
    if (kept.size() >= 2048)
        kept.clear();
    kept.insert(key, label);
    return label;
}

namespace {

// A whole number of a floating-point value, rounded halves away from zero, as plain digits; none when it
// is not finite.
std::optional<QString> rounded(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    return cFixed(std::round(value) + 0.0, 0); // + 0.0 turns -0 into 0
}

} // namespace

// The kind tells the caller how to present the line, and lift, percent and age are also given
// separately from the joined text. Without a publication the status is empty, so the line ends as
// Time and publication is never dereferenced.
StatusLine statusLine(const std::optional<Publication> &publication, const QString &localTime)
{
    StatusLine line;
    const QString status = publication ? publication->status : QString();
    if (status == u"published") {
        const std::optional<Outcome> outcome = PlanCalendar::latestOutcome(publication);
        // Published but not measured yet: the view count stands in, with a missing count shown as
        // 0.
        if (!outcome) {
            line.kind = StatusLine::Kind::Views;
            line.text =
                Count::compact(publication->views.value_or(0)) + QStringLiteral(" views · results soon");
            return line;
        }
        line.kind = StatusLine::Kind::Outcome;
        // The stored value is a natural logarithm of the ratio, so 0 gives 1.0× and 0.3 gives
        // about 1.35, shown as "1.3×". Without it the lift stays empty and liftText writes a dash.
        if (outcome->logRel)
            line.lift = std::exp(*outcome->logRel);
        if (outcome->avgPct)
            line.percent = rounded(*outcome->avgPct);
        line.age = ageText(outcome->ageBucket);
        // With a logarithm of 0.3, a percentage of 71.6 and the bucket "d7", the text becomes
        // "1.3× · 72% · 7 d". A missing percentage is left out along with its separator.
        line.text = liftText(line.lift);
        if (line.percent)
            line.text += QStringLiteral(" · ") + *line.percent + u'%';
        line.text += QStringLiteral(" · ") + line.age;
        return line;
    }
    if (status == u"uploading") {
        line.kind = StatusLine::Kind::Uploading;
        line.text = QStringLiteral("Uploading ") + QString::number(publication->progress) + u'%';
    } else if (status == u"failed") {
        line.kind = StatusLine::Kind::Failed;
        line.text = QStringLiteral("Not published");
    } else if (status == u"scheduled") {
        line.kind = StatusLine::Kind::Scheduled;
        line.text = localTime;
    } else {
        // Same text as a scheduled post but another kind, for slots without a publication and for
        // statuses not named above.
        line.kind = StatusLine::Kind::Time;
        line.text = localTime;
    }
    return line;
}

// Collects up to five lines in a fixed order: title, reason, result, experiment, error. The clip's
// title wins over the publication's, which is used only when there is no clip.
QString help(const std::optional<Clip> &clip, const std::optional<Publication> &publication,
             const std::optional<QString> &reason)
{
    QStringList lines;
    if (clip)
        lines.append(clip->title);
    else if (publication)
        lines.append(publication->title);
    if (reason)
        lines.append(*reason);
    if (const std::optional<Outcome> outcome = PlanCalendar::latestOutcome(publication)) {
        // The baseline is cut to a whole number, so 1234.9 counts as 1234. Its limit of 9.0e18
        // stays below the largest qint64, about 9.22e18, because converting a larger
        // floating-point value would be undefined.
        QString result = Count::compact(outcome->engagedViews ? outcome->engagedViews : outcome->views) +
                         QStringLiteral(" engaged views");
        // A baseline too large for a whole count says nothing a reader could use; it is left out.
        if (outcome->baseline && std::isfinite(*outcome->baseline) && std::abs(*outcome->baseline) < 9.0e18)
            result += QStringLiteral(" against the channel's typical ") +
                      Count::compact(qint64(std::trunc(*outcome->baseline)));
        result += QStringLiteral(" at ") + ageText(outcome->ageBucket);
        lines.append(result);
    }
    if (clip) {
        if (const std::optional<ClipDecision> experiment = clip->experiment())
            lines.append(QStringLiteral("Trying ") + experimentPhrase(*experiment) +
                         QStringLiteral(" on this one, instead of the usual."));
    }
    if (publication && publication->error)
        lines.append(*publication->error);
    // Empty titles, reasons or errors would otherwise leave blank lines in the joined text.
    lines.removeAll(QString());
    return lines.join(u'\n');
}

} // namespace tavo::CalendarTexts
