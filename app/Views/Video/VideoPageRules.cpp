/*
 * Decides what a source video's page shows and what its keys do, from the records handed in and
 * with no state kept between calls. VideoView passes the current video, clips and layout to
 * sections() on a refresh and applies the answer to its widgets. stepTo() and decision() turn a
 * key press into an index or a review value, and an empty result means the key has nothing to act
 * on. The text functions share strategyOf() and clientName(), so the full cut line and its
 * shortened form keep the same wording.
 */
#include "VideoPageRules.h"

#include <algorithm>

namespace tavo::VideoPage {

bool readyWithFile(const Clip &clip)
{
    return clip.status == u"ready" && clip.path.has_value();
}

QString layoutFrom(const QVariant &stored)
{
    // The type is tested before the text, so a value that merely converts to text does not count,
    // and an invalid QVariant falls to the grid too.
    return stored.typeId() == QMetaType::QString && stored.toString() == kList ? kList.toString()
                                                                               : kGrid.toString();
}

int placeholderCount(const std::optional<Job> &job)
{
    if (!job || !job->options || !job->options->strategy)
        return 5;
    // Clamped while still 64 bits wide, so the narrowing to int cannot wrap: 5000000000 gives 100,
    // and -3 gives 0.
    const qint64 asked = job->options->strategy->maxClips;
    // A count the engine should never send: none below zero, and no more than a page could ever want.
    return int(std::clamp<qint64>(asked, 0, 100));
}

Sections sections(const Video &video, const QList<Clip> &clips, qsizetype reviewLinks, const QString &layout)
{
    // Several flags also vouch for the record behind them: jobPanel means latestJob is set,
    // cutCard that it has options, castLine that there is a cast and sourceStrip that there is a
    // duration. VideoView dereferences those optionals on the strength of the flags, so a loosened
    // condition here needs a check there.
    Sections s;
    const std::optional<Job> &job = video.latestJob;
    const bool active = job && job->isActive();
    s.reviewLinks = reviewLinks > 0;
    s.jobPanel = job && (active || job->status == u"failed" || job->status == u"canceled");
    s.cutCard = job && job->options.has_value();
    s.castLine = video.cast && (video.cast->host() || video.cast->guest());
    s.briefCard = video.episodeBrief.has_value() || video.research.has_value();
    // A clip rendered again keeps its earlier file until the new one is made: the block stays through a
    // re-render (its own change among them) rather than leaving and coming back under the pointer.
    s.changeAll = std::any_of(clips.cbegin(), clips.cend(), [](const Clip &clip) {
        return clip.path.has_value() &&
               (clip.status == u"ready" || clip.status == u"pending" || clip.status == u"rendering");
    });
    s.sourceStrip = !clips.isEmpty() && video.durationS.has_value();
    // Clips win over a running job: with one clip already there, the area shows that clip and no
    // placeholders, even while the cut goes on.
    if (clips.isEmpty()) {
        s.area = active ? ClipArea::Placeholders : ClipArea::None;
        s.placeholders = active ? placeholderCount(job) : 0;
    } else {
        s.area = layout == kList ? ClipArea::List : ClipArea::Grid;
    }
    return s;
}

QString cutBrief(const JobOptions &options)
{
    // A missing brief and one of nothing but spaces both come out empty, so cutLine() and
    // cutSymbol() treat them alike.
    return options.brief.value_or(QString()).trimmed();
}

namespace {

QString strategyOf(const QString &name)
{
    return QStringLiteral("Cut with ") + name + QStringLiteral("'s strategy");
}

QString clientName(const std::optional<Workspace> &client)
{
    return client ? client->name : QStringLiteral("the client");
}

} // namespace

QString cutLine(const JobOptions &options, const std::optional<Workspace> &client)
{
    const QString brief = cutBrief(options);
    if (!brief.isEmpty())
        return QStringLiteral("\u201C") + brief + QStringLiteral("\u201D");
    return strategyOf(clientName(client));
}

QString strategyLine(const std::optional<Workspace> &client, const QFontMetrics &metrics, int room)
{
    const QString whole = strategyOf(clientName(client));
    if (metrics.horizontalAdvance(whole) <= room)
        return whole;
    // The fixed words are measured by building the line with an empty name. With room 200 and 150
    // taken by the words, the name gets 50; with room 100 the difference is negative and qMax()
    // makes it 0.
    const int around = metrics.horizontalAdvance(strategyOf(QString()));
    return strategyOf(metrics.elidedText(clientName(client), Qt::ElideRight, qMax(0, room - around)));
}

QString cutSymbol(const JobOptions &options)
{
    return cutBrief(options).isEmpty() ? QStringLiteral("slider.horizontal.3")
                                       : QStringLiteral("wand.and.sparkles");
}

QString windowTitle(const Video &video)
{
    const QString channel = video.channel.value_or(QString());
    return channel.isEmpty() ? video.title : video.title + QStringLiteral(" \u2013 ") + channel;
}

std::optional<qsizetype> stepTo(const QList<Clip> &clips, const std::optional<QString> &selected, int step)
{
    if (clips.isEmpty())
        return std::nullopt;
    // Starting before the first clip makes the right arrow land on 0 (-1 + 1), and the left arrow
    // too, as -2 is clamped. At the last of three clips, 2 + 1 is held at 2.
    qsizetype current = -1;
    if (selected) {
        const auto found = std::find_if(clips.cbegin(), clips.cend(),
                                        [&](const Clip &clip) { return clip.id == *selected; });
        if (found != clips.cend())
            current = found - clips.cbegin();
    }
    return std::clamp<qsizetype>(current + step, 0, clips.size() - 1);
}

std::optional<QString> decision(const std::optional<Clip> &clip, const QString &pressed)
{
    if (!clip || !readyWithFile(*clip))
        return std::nullopt;
    // Pressing the same key twice thus takes the decision back, while the other key replaces it
    // directly.
    return clip->review == pressed ? QStringLiteral("unreviewed") : pressed;
}

} // namespace tavo::VideoPage
