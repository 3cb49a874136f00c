/*
 * Turns a cut request and the saved records into the values a sheet can edit, then turns the
 * edited values back into what one cut sends. Loading layers the last job's options over copies of
 * the client's settings; counting and patching later compare those copies with the client again.
 * The functions work on their arguments alone and keep no state between calls, apart from two
 * constant lists built on first use. Choosing the start assumes the readiness check has already
 * passed, since it does not look at the link itself.
 */
#include "CutPlaygroundModel.h"

namespace tavo::Playground {

const QStringList &suggestions()
{
    // The entries carry no closing full stop because add() puts one after each.
    static const QStringList list{
        QStringLiteral("Funniest moments only"),       QStringLiteral("It has its own captions"),
        QStringLiteral("Screen recording: show it all"), QStringLiteral("Under 30 seconds each"),
        QStringLiteral("Lessons for founders"),        QStringLiteral("Skip the ads and intro"),
    };
    return list;
}

const QList<Decision> &decisions()
{
    static const QList<Decision> list{
        {QStringLiteral("scissors"), QStringLiteral("Where each clip starts and ends"),
         QStringLiteral("Whole sentences, opening on the line that earns attention and ending on the payoff.")},
        {QStringLiteral("rectangle.on.rectangle"), QStringLiteral("How each clip is framed"),
         QStringLiteral("The speaker is followed, and the shot is held rather than reframed every few seconds.")},
        {QStringLiteral("text.bubble"), QStringLiteral("How the words land"),
         QStringLiteral("Pacing, the cold open, cuts between parts, and when a picture or figure is worth showing.")},
        {QStringLiteral("chart.bar"), QStringLiteral("Which of those choices to try next"),
         QStringLiteral("Every clip records what it was cut as, so Performance can tell you what works for this "
                        "client.")},
    };
    return list;
}

// The client's records are copied into the result, so later edits to it leave the client
// untouched. Without a client the strategy stays empty, though the last job can still supply a
// brand kit.
Loaded load(const PlaygroundRequest &request, const std::optional<Video> &video,
            const std::optional<Workspace> &client)
{
    Loaded loaded;
    loaded.link = request.link;
    loaded.file = request.file;
    std::optional<JobOptions> last;
    // Each level may be absent, and a missing one leaves the copies at the client's values and the
    // prompt empty.
    if (video && video->latestJob && video->latestJob->options)
        last = video->latestJob->options;
    loaded.prompt = last && last->brief ? *last->brief : QString();
    if (client) {
        loaded.strategy = client->strategy;
        loaded.brand = client->brand;
    }
    if (last) {
        // Only these three values carry over; topics, exclusions and the rest come from the client
        // as it is now. With a client at 10 clips and a last cut at 4, the copy starts at 4, so
        // changeCount() already counts that group before any edit.
        if (last->strategy && loaded.strategy) {
            loaded.strategy->maxClips = last->strategy->maxClips;
            loaded.strategy->minS = last->strategy->minS;
            loaded.strategy->maxS = last->strategy->maxS;
        }
        // The kit is replaced whole, not merged field by field.
        if (last->brand)
            loaded.brand = last->brand;
    }
    loaded.promptFocused = video.has_value() || !request.link.isEmpty() || request.file.has_value();
    return loaded;
}

int changeCount(const std::optional<Strategy> &strategy, const std::optional<BrandKit> &brand,
                const std::optional<Workspace> &client)
{
    if (!strategy || !brand || !client)
        return 0;
    const Strategy &s = *strategy, &cs = client->strategy;
    const BrandKit &b = *brand, &cb = client->brand;
    // One entry per group, so fields joined by "or" count once: moving a length range from 20–60
    // to 15–30 changes both ends but adds 1.
    const bool differs[] = {
        s.maxClips != cs.maxClips,
        s.minS != cs.minS || s.maxS != cs.maxS,
        s.focus != cs.focus || s.focusMode != cs.focusMode,
        s.avoid != cs.avoid,
        s.angle != cs.angle,
        b.layout != cb.layout || b.protectText != cb.protectText,
        b.tighten != cb.tighten,
        b.punchIn != cb.punchIn,
        b.hook.enabled != cb.hook.enabled || b.hook.seconds != cb.hook.seconds,
        !(b.captions == cb.captions),
    };
    int count = 0;
    for (const bool d : differs)
        count += d ? 1 : 0;
    return count;
}

bool ready(bool cutAgain, const std::optional<QString> &file, const QString &link)
{
    if (cutAgain)
        return true;
    if (file)
        return true;
    return !link.trimmed().isEmpty();
}

QString add(const QString &prompt, const QString &suggestion)
{
    // "Keep it calm" plus "Under 30 seconds each" gives "Keep it calm. Under 30 seconds each."; a
    // prompt already ending in a full stop gets only the space.
    const QString t = prompt.trimmed();
    if (t.isEmpty())
        return suggestion + u'.';
    return t + (t.endsWith(u'.') ? QStringLiteral(" ") : QStringLiteral(". ")) + suggestion + u'.';
}

JobOptionsPatch patch(const QString &prompt, const std::optional<Strategy> &strategy,
                      const std::optional<BrandKit> &brand, const std::optional<Workspace> &client)
{
    JobOptionsPatch patch;
    // The two copies are judged separately: a changed clip count sends the whole strategy and
    // leaves the brand unassigned. The test is full equality, not changeCount()'s groups.
    if (strategy && (!client || !(*strategy == client->strategy)))
        patch.strategy = strategy;
    if (brand && (!client || !(*brand == client->brand)))
        patch.brand = brand;
    patch.brief = prompt.trimmed();
    return patch;
}

Start start(bool cutAgain, const std::optional<QString> &file)
{
    if (cutAgain)
        return Start::Recut;
    // A file wins over a link when both are present, the same order ready() tests them in.
    return file ? Start::AddFile : Start::AddLink;
}

QString subtitle(bool cutAgain, const std::optional<Workspace> &client)
{
    const QString name = client ? client->name : QStringLiteral("this client");
    if (cutAgain)
        return QStringLiteral("New moments from the same video. These settings apply to this cut only; ") + name +
               QStringLiteral("'s defaults stay as they are.");
    // A name shortened for room already ends in "…": the sentence ends with it, not with a full stop too.
    const QString end = name.endsWith(u'\u2026') ? QString() : QStringLiteral(".");
    return QStringLiteral("Adding to ") + name + end +
           QStringLiteral(" These settings apply to this video only; ") + name +
           QStringLiteral("'s defaults stay as they are.");
}

QString footer(int changes, const std::optional<Workspace> &client)
{
    // changeCount() also gives 0 when a copy or the client is missing, so this text covers that
    // case too.
    if (changes == 0)
        return QStringLiteral("Using ") + (client ? client->name : QStringLiteral("the client")) +
               QStringLiteral("'s defaults");
    return QString::number(changes) + QStringLiteral(" setting") + (changes == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(" changed for this video");
}

QString lookLink(const std::optional<Workspace> &client)
{
    return QStringLiteral("Captions and framing are ") + (client ? client->name : QStringLiteral("the client")) +
           QStringLiteral("'s look, set on Strategy & Brand");
}

} // namespace tavo::Playground
