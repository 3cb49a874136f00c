#include "Moments.h"
#include "Records/Json.h"
#include "Render.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavo::standin {

namespace {

// A sidecar file that wraps its words in an object.
struct SidecarWords {
    QList<TranscriptWord> words;
};
TAVO_RECORD(SidecarWords, words)

QString titleFrom(const QList<TranscriptWord> &words, qint64 number)
{
    QStringList first;
    for (const TranscriptWord &word : words) {
        if (first.size() == 6)
            break;
        first.append(word.w);
    }
    QString text = first.join(u' ');
    while (!text.isEmpty() && !text.back().isLetterOrNumber())
        text.chop(1);
    return text.isEmpty() ? QStringLiteral("Moment %1").arg(number)
                          : QStringLiteral("Moment %1: %2").arg(number).arg(text);
}

// How long the stand-in makes its clips, in what plays: the render of a client whose pauses are tightened
// takes the pauses and filler words out, so a span is measured less those. Every clip lies within the
// client's range; only a video that plays shorter than the range's minimum as a whole gives a shorter one,
// the whole video.
class ClipLengths {
public:
    // What plays is a sum of differences of times: a length this close to the one aimed at is that length.
    static constexpr double kRounding = 1e-6;

    ClipLengths(const Strategy &strategy, const QList<TranscriptWord> &words, bool tighten, double duration)
        : m_words(words), m_tighten(tighten), m_duration(duration)
    {
        const double lowest = std::max(0.5, double(strategy.minS));
        m_shortest = std::min(lowest, played(0, duration));
        m_longest = strategy.maxS > 0 ? std::max(double(strategy.maxS), lowest)
                                      : std::numeric_limits<double>::infinity();
        m_wanted = strategy.maxS > 0 ? (std::max<qint64>(strategy.minS, 1) + strategy.maxS) / 2.0
                                     : std::max(30.0, lowest);
    }

    // A first cut: `count` clips on an even grid, or as many as the video holds at the range's minimum.
    QList<std::pair<double, double>> evenly(qint64 count) const
    {
        for (qint64 n = count; n > 1; --n) {
            if (auto spans = grid(n))
                return *spans;
        }
        return grid(1).value_or(QList<std::pair<double, double>>{});
    }

    // Up to `count` clips in the stretches the `existing` clips leave free, each at the start of the
    // largest stretch that holds one; fewer when no stretch holds another.
    QList<std::pair<double, double>> around(const QList<Clip> &existing, qint64 count) const
    {
        QList<std::pair<double, double>> taken;
        for (const Clip &clip : existing)
            taken.append({clip.startS, clip.endS});
        double free = 0;
        for (const auto &[from, to] : stretches(taken))
            free += to - from;
        const double length = aim(free / double(count));
        QList<std::pair<double, double>> spans;
        while (spans.size() < count) {
            QList<std::pair<double, double>> open = stretches(taken);
            std::stable_sort(open.begin(), open.end(), [](const auto &a, const auto &b) {
                return a.second - a.first > b.second - b.first;
            });
            std::optional<std::pair<double, double>> found;
            for (const auto &[from, to] : open) {
                if (const auto end = fit(from, length, to)) {
                    found = std::pair{from, *end};
                    break;
                }
            }
            if (!found)
                break; // no room left for a clip of the client's length
            spans.append(*found);
            taken.append(*found);
        }
        return spans;
    }

private:
    // What plays of [from, to) after the render's own edits.
    double played(double from, double to) const
    {
        Clip probe;
        probe.startS = from;
        probe.endS = to;
        return timelineOf(probe, m_words, m_tighten).duration.value_or(to - from);
    }

    // The length to aim for when `room` seconds are there for each clip, within the range.
    double aim(double room) const { return std::clamp(std::min(m_wanted, room), m_shortest, m_longest); }

    // The end of a clip from `from` that plays `length`, not past `limit`; else the whole stretch to `limit`
    // when that plays at least the shortest length; else none.
    std::optional<double> fit(double from, double length, double limit) const
    {
        double end = std::min(limit, from + length);
        // Moving the end takes in more pauses as it goes: step on by what is still missing.
        for (int step = 0; step < 1000; ++step) {
            const double plays = played(from, end);
            if (plays >= length - kRounding)
                return end;
            if (end >= limit)
                break;
            end = std::min(limit, end + (length - plays));
        }
        if (limit > from && played(from, limit) >= m_shortest - kRounding)
            return limit;
        return std::nullopt;
    }

    // `n` clips, each at the start of its share of the video, or none when a share cannot hold one.
    std::optional<QList<std::pair<double, double>>> grid(qint64 n) const
    {
        const double share = m_duration / double(n);
        const auto startOf = [&](qint64 i) {
            return i >= n ? m_duration : std::max(0.0, std::floor(double(i) * share * 10) / 10);
        };
        // Room to spare between neighbours (a lone clip has none), as what plays of a share is a guess here.
        const double spare = n > 1 ? 0.9 : 1.0;
        const double length = aim(share * spare * played(0, m_duration) / m_duration);
        QList<std::pair<double, double>> spans;
        for (qint64 i = 0; i < n; ++i) {
            const auto end = fit(startOf(i), length, startOf(i + 1));
            if (!end)
                return std::nullopt;
            spans.append({startOf(i), *end});
        }
        return spans;
    }

    // The stretches of the video outside `taken`, in time order.
    QList<std::pair<double, double>> stretches(QList<std::pair<double, double>> taken) const
    {
        std::sort(taken.begin(), taken.end());
        QList<std::pair<double, double>> open;
        double at = 0;
        for (const auto &[from, to] : taken) {
            if (from > at)
                open.append({at, std::min(from, m_duration)});
            at = std::max(at, to);
        }
        if (m_duration > at)
            open.append({at, m_duration});
        return open;
    }

    const QList<TranscriptWord> &m_words;
    bool m_tighten;
    double m_duration;
    double m_shortest;
    double m_longest;
    double m_wanted;
};

} // namespace

QList<Clip> placeMoments(const Video &video, const Job &job, const Strategy &strategy, qint64 count,
                         const QList<Clip> &existing, const QList<TranscriptWord> &words, bool tighten)
{
    const double duration = video.durationS.value_or(0);
    count = std::clamp<qint64>(count, 1, 20);
    if (duration <= 0)
        return {};
    const ClipLengths lengths(strategy, words, tighten, duration);
    const QList<std::pair<double, double>> spans =
        existing.isEmpty() ? lengths.evenly(count) : lengths.around(existing, count);

    QStringList topics;
    for (const QString &topic : strategy.focus) {
        if (!topic.trimmed().isEmpty())
            topics.append(topic.trimmed());
    }
    QList<Clip> clips;
    qint64 rank = existing.size();
    for (const auto &[start, end] : spans) {
        const QList<TranscriptWord> said = wordsBetween(words, start, end);
        Clip clip;
        clip.jobId = job.id;
        clip.videoId = video.id;
        clip.rank = ++rank;
        clip.startS = start;
        clip.endS = end;
        clip.durationS = end - start;
        // A made-up score on the engine's 0-100 scale, with a fraction: the earlier a moment, the higher.
        clip.score = std::max(5.0, std::round((91.7 - 6.4 * double(rank - 1)) * 10) / 10);
        // The client's topics in turn, continued across later "more" runs; none without topics.
        if (!topics.isEmpty())
            clip.subject = topics[(rank - 1) % topics.size()];
        clip.title = titleFrom(said, rank);
        clip.summary =
            QStringLiteral("Stand-in summary: the stretch from %1 s to %2 s, picked by even spacing "
                           "because the stand-in engine cannot judge what is said.")
                .arg(start, 0, 'f', 1)
                .arg(end, 0, 'f', 1);
        clip.description =
            QStringLiteral("Stand-in clip: %1 s to %2 s of \"%3\", chosen by even spacing, not by AI.")
                .arg(start, 0, 'f', 1)
                .arg(end, 0, 'f', 1)
                .arg(video.title);
        clip.hook = clip.title;
        clip.headlines = QList<QString>{clip.title, QStringLiteral("Stand-in headline %1").arg(rank)};
        clip.status = QStringLiteral("pending");
        clip.review = QStringLiteral("unreviewed");
        clip.createdAt = nowIso();
        clip.edit = ClipEdit{};
        clip.edit->plan = ClipPlan{};
        clip.edit->plan->format = QStringLiteral("full");
        clip.edit->plan->reason =
            QStringLiteral("Stand-in engine: the speaker full frame, as planned without AI for every clip.");
        ClipReasoning reasoning;
        reasoning.why = QStringLiteral("Stand-in engine: evenly spaced moment, not chosen by AI.");
        clip.reasoning = reasoning;
        clips.append(clip);
    }
    return clips;
}

std::optional<std::pair<VideoWords, QString>> sidecarWords(const QString &videoPath)
{
    const QFileInfo info(videoPath);
    for (const QString &candidate :
         {videoPath + QStringLiteral(".words.json"),
          info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(".words.json")}) {
        QFile file(candidate);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray json = file.readAll();
        VideoWords words;
        words.fromSidecar = true;
        if (auto list = json::decode<QList<TranscriptWord>>(json)) {
            words.words = list.value();
        } else if (auto object = json::decode<SidecarWords>(json)) {
            words.words = object.value().words;
        } else {
            continue;
        }
        std::sort(words.words.begin(), words.words.end(),
                  [](const auto &a, const auto &b) { return a.s < b.s; });
        return std::pair{words, candidate};
    }
    return std::nullopt;
}

VideoWords standInWords(double duration)
{
    static const QStringList text =
        QStringLiteral(
            "This is stand-in text. The stand-in engine has no speech recognition, so, um, these words "
            "only mark the time in the video.")
            .split(u' ');
    VideoWords words;
    qsizetype i = 0;
    double at = 0.2;
    while (at + 0.35 <= duration) {
        const QString &word = text[i % text.size()];
        words.words.append(
            TranscriptWord{word, std::round(at * 100) / 100, std::round((at + 0.35) * 100) / 100});
        // Speech pauses between sentences: a tightening render takes these out, and the "um,".
        at += word.endsWith(u'.') ? 1.25 : 0.4;
        ++i;
    }
    return words;
}

} // namespace tavo::standin
