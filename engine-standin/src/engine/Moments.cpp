#include "Moments.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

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

} // namespace

QList<Clip> placeMoments(const Video &video, const Job &job, const Strategy &strategy, qint64 count,
                         const QList<Clip> &existing, const QList<TranscriptWord> &words)
{
    const double duration = video.durationS.value_or(0);
    count = std::clamp<qint64>(count, 1, 20);
    if (duration <= 0)
        return {};
    const double wanted =
        strategy.maxS > 0 ? (std::max<qint64>(strategy.minS, 1) + strategy.maxS) / 2.0 : 30.0;
    const double spacing = duration / double(count);
    const double length = std::max(0.5, std::min({wanted, spacing * 0.9, duration}));

    // Where the clips go: on an even grid for a first cut; in the largest stretches still free for more.
    QList<std::pair<double, double>> spans;
    if (existing.isEmpty()) {
        for (qint64 i = 0; i < count; ++i) {
            double start = std::min(double(i) * spacing, duration - length);
            start = std::max(0.0, std::floor(start * 10) / 10);
            spans.append({start, std::min(duration, start + length)});
        }
    } else {
        QList<std::pair<double, double>> taken;
        for (const Clip &clip : existing)
            taken.append({clip.startS, clip.endS});
        for (qint64 i = 0; i < count; ++i) {
            std::sort(taken.begin(), taken.end());
            std::pair<double, double> best{0, 0};
            double at = 0;
            for (const auto &[from, to] : taken) {
                if (from - at > best.second - best.first)
                    best = {at, from};
                at = std::max(at, to);
            }
            if (duration - at > best.second - best.first)
                best = {at, duration};
            const double room = best.second - best.first;
            if (room < 0.5)
                break; // the video is full
            const double span = std::min(length, room);
            const double start = best.first + (room - span) / 2;
            spans.append({start, start + span});
            taken.append(spans.last());
        }
    }

    QStringList topics;
    for (const QString &topic : strategy.focus) {
        if (!topic.trimmed().isEmpty())
            topics.append(topic.trimmed());
    }
    QList<Clip> clips;
    qint64 rank = existing.size();
    for (qsizetype i = 0; i < spans.size(); ++i) {
        const auto [start, end] = spans[i];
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
