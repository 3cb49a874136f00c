#include "Render.h"

#include "Model.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <system_error>

namespace tavo::standin {

namespace {

bool isFiller(const QString &text)
{
    static const QStringList fillers{QStringLiteral("um"),  QStringLiteral("umm"), QStringLiteral("uh"),
                                     QStringLiteral("uhh"), QStringLiteral("erm"), QStringLiteral("er"),
                                     QStringLiteral("hmm"), QStringLiteral("mm"),  QStringLiteral("ah")};
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text[from].isPunct())
        ++from;
    while (to > from && text[to - 1].isPunct())
        --to;
    return fillers.contains(text.mid(from, to - from).toLower());
}

QList<QList<double>> pairsOf(const std::optional<QList<QList<double>>> &lists)
{
    QList<QList<double>> pairs;
    for (const QList<double> &pair : lists.value_or(QList<QList<double>>{})) {
        if (pair.size() == 2)
            pairs.append(pair);
    }
    return pairs;
}

bool inCut(const Clip &clip, double at)
{
    const QList<QList<double>> cuts = pairsOf(clip.edit ? clip.edit->cuts : std::nullopt);
    return std::any_of(cuts.begin(), cuts.end(),
                       [at](const QList<double> &c) { return c[0] <= at && at < c[1]; });
}

bool keptIn(const Clip &clip, const AutoEdit &edit)
{
    const double m = (edit.s + edit.e) * 0.5;
    const QList<QList<double>> kept = pairsOf(clip.edit ? clip.edit->keepAuto : std::nullopt);
    return std::any_of(kept.begin(), kept.end(),
                       [m](const QList<double> &k) { return k[0] <= m && m <= k[1]; });
}

bool validTeaser(const Clip &clip)
{
    const QList<double> teaser = clip.edit ? clip.edit->teaser.value_or(QList<double>{}) : QList<double>{};
    return teaser.size() == 2 && teaser[0] < teaser[1];
}

} // namespace

QList<AutoEdit> autoEditsOf(const Clip &clip, const QList<TranscriptWord> &words)
{
    QList<AutoEdit> found;
    const auto within = [&](double m) { return clip.startS <= m && m <= clip.endS; };
    // A silence is tightened whether or not the words beside it were cut: taking a word out never brings
    // the pauses around it back, so it never makes the clip longer.
    const TranscriptWord *previous = nullptr;
    for (const TranscriptWord &word : words) {
        const double m = (word.s + word.e) * 0.5;
        if (!within(m)) {
            previous = nullptr;
            continue;
        }
        if (previous && word.s - previous->e >= 0.75)
            found.append(AutoEdit{QStringLiteral("pause"), previous->e, word.s, {}});
        previous = &word;
        if (inCut(clip, m))
            continue;
        if (isFiller(word.w))
            found.append(AutoEdit{QStringLiteral("filler"), word.s, word.e, {word.w}});
    }
    return found;
}

QList<std::pair<double, double>> keptRanges(const Clip &clip, const QList<AutoEdit> &found)
{
    QList<std::pair<double, double>> cuts;
    for (const QList<double> &cut : pairsOf(clip.edit ? clip.edit->cuts : std::nullopt)) {
        if (cut[1] > cut[0])
            cuts.append({std::max(cut[0], clip.startS), std::min(cut[1], clip.endS)});
    }
    for (const AutoEdit &edit : found) {
        if (!keptIn(clip, edit))
            cuts.append({std::max(edit.s, clip.startS), std::min(edit.e, clip.endS)});
    }
    std::sort(cuts.begin(), cuts.end());
    QList<std::pair<double, double>> kept;
    double at = clip.startS;
    for (const auto &[from, to] : cuts) {
        if (from > at)
            kept.append({at, from});
        at = std::max(at, to);
    }
    if (clip.endS > at)
        kept.append({at, clip.endS});
    return kept;
}

RenderTimeline timelineOf(const Clip &clip, const QList<TranscriptWord> &words, bool tighten)
{
    RenderTimeline timeline;
    const QList<AutoEdit> found = tighten ? autoEditsOf(clip, words) : QList<AutoEdit>{};
    QList<RenderSegment> segments;
    QList<double> joins;
    double out = 0;
    if (validTeaser(clip)) {
        const QList<double> teaser = *clip.edit->teaser;
        segments.append(
            RenderSegment{0, teaser[1] - teaser[0], teaser[0], teaser[1], QStringLiteral("cold_open")});
        out = teaser[1] - teaser[0];
    }
    for (const auto &[from, to] : keptRanges(clip, found)) {
        if (!segments.isEmpty())
            joins.append(out);
        RenderSegment segment;
        segment.outS = out;
        segment.outE = out + (to - from);
        segment.srcS = from;
        segment.srcE = to;
        segments.append(segment);
        out = segment.outE;
    }
    timeline.duration = out;
    timeline.segments = segments;
    timeline.joins = joins;
    timeline.autoEdits = found;
    return timeline;
}

namespace {

bool hasAudio(const QString &ffprobe, const QString &path, const Cancelled &cancelled)
{
    if (ffprobe.isEmpty())
        return false;
    // Every clip of a video asks, and starting ffprobe takes a moment: the answer is kept for as long as the
    // source stays the same file.
    struct Known {
        QDateTime changed;
        qint64 size = 0;
        bool audio = false;
    };
    static std::mutex mutex;
    static QHash<QString, Known> known;
    const QFileInfo source(path);
    const QString key = source.absoluteFilePath();
    const QDateTime changed = source.lastModified();
    const qint64 size = source.size();
    {
        std::lock_guard lock(mutex);
        const auto found = known.constFind(key);
        if (found != known.cend() && found->changed == changed && found->size == size)
            return found->audio;
    }
    const ToolRun run =
        runTool(ffprobe,
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("a"), QStringLiteral("-show_entries"), QStringLiteral("stream=index"),
                 QStringLiteral("-of"), QStringLiteral("csv=p=0"), path},
                cancelled, 20000);
    const bool audio = run.ok && !run.out.trimmed().isEmpty();
    if (run.ok) {
        std::lock_guard lock(mutex);
        known.insert(key, {changed, size, audio});
    }
    return audio;
}

// The system's words at the end of a line of ffmpeg's ("…: No space left on device"), or none.
std::optional<QString> systemErrorOf(const QString &line)
{
    static const QStringList texts = [] {
        QStringList all;
        for (int error = 1; error < 134; ++error)
            all.append(QString::fromStdString(std::error_code(error, std::generic_category()).message()));
        return all;
    }();
    const qsizetype colon = line.lastIndexOf(QStringLiteral(": "));
    if (colon < 0)
        return std::nullopt;
    const QString text = line.mid(colon + 2).trimmed();
    return texts.contains(text) ? std::optional<QString>(text) : std::nullopt;
}

QString systemText(int error)
{
    return QString::fromStdString(std::error_code(error, std::generic_category()).message());
}

// What a system failure while the clip was made means to the person, with the system's own words after it.
// The line it came from names the engine's working files, which are no concern of theirs: the log keeps it.
QString inWords(const QString &line, const QString &cause, const QString &source)
{
    if (!source.isEmpty() && line.contains(source))
        return QStringLiteral("The video file could not be read (%1).").arg(cause);
    if (cause == systemText(ENOSPC))
        return QStringLiteral("The disk is full (%1).").arg(cause);
    if (cause == systemText(EDQUOT))
        return QStringLiteral("The disk quota is used up (%1).").arg(cause);
    if (cause == systemText(EROFS))
        return QStringLiteral("The disk takes no changes (%1).").arg(cause);
    if (cause == systemText(EACCES) || cause == systemText(EPERM))
        return QStringLiteral("The engine may not write in the video's clips folder (%1).").arg(cause);
    return QStringLiteral("The clip could not be written (%1).").arg(cause);
}

// A failed step of a render: a sentence for the person and what the tool said, file names and all, for
// the log.
struct Failure {
    QString sentence;
    QString detail;
};

// What ffmpeg says when the disk is full as it writes `out`.
Failure fullDisk(const QString &out)
{
    const QString cause = systemText(ENOSPC);
    return {inWords(QString(), cause, QString()),
            QStringLiteral("Error closing file %1: %2").arg(out, cause)};
}

// Runs ffmpeg to its end, stopping it when `cancelled` says so; answers the failure or none. The sentence
// reads the line of ffmpeg's that names the system's cause when there is one: its last line may not
// ("Error initializing output stream 0:0 --").
std::optional<Failure> runFfmpeg(const QString &ffmpeg, const QStringList &args, const Cancelled &cancelled,
                                 const QString &source)
{
    const ToolRun run = runTool(ffmpeg, args, cancelled);
    if (!run.started)
        return Failure{QStringLiteral("ffmpeg could not be started."), ffmpeg};
    if (run.stopped)
        return Failure{QStringLiteral("Stopped."), QStringLiteral("stopped")};
    const QStringList lines = QString::fromUtf8(run.err).trimmed().split(u'\n', Qt::SkipEmptyParts);
    // ffmpeg ends well even when the file it wrote could not be finished (a full disk while it writes the
    // trailer): such a file is no clip.
    const bool unfinished = std::any_of(lines.begin(), lines.end(), [](const QString &line) {
        return line.startsWith(u"Error writing trailer") || line.startsWith(u"Error closing file");
    });
    if (run.ok && !unfinished)
        return std::nullopt;
    const QString last = lines.isEmpty() ? QStringLiteral("it ended with an error") : lines.last().trimmed();
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (const auto cause = systemErrorOf(*it))
            return Failure{inWords(*it, *cause, source), it->trimmed()};
    }
    // Without the system's words, ffmpeg's own are all there is; a line that names a file says it in the log.
    if (last.contains(u'/'))
        return Failure{QStringLiteral("ffmpeg could not cut the clip; the engine's log has what it said."),
                       last};
    return Failure{QStringLiteral("ffmpeg could not cut the clip: %1").arg(last), last};
}

} // namespace

namespace {

const QString kFrame = QStringLiteral("crop='min(iw,trunc(ih*9/16/2)*2)':'min(ih,trunc(iw*16/9/2)*2)',"
                                      "scale=720:1280,setsar=1");

// The ffmpeg arguments that cut [from, to] of the source into `out`, playing only the `kept` stretches of
// it, all parts encoded alike so that they join without encoding again.
QStringList pieceArgs(const QString &source, bool audio, double from, double to,
                      const QList<std::pair<double, double>> &kept, const QString &out)
{
    // Times after input seeking start at `from`.
    QStringList dropped;
    double at = from;
    for (const auto &[keptFrom, keptTo] : kept) {
        if (keptFrom > at)
            dropped.append(
                QStringLiteral("between(t,%1,%2)").arg(at - from, 0, 'f', 3).arg(keptFrom - from, 0, 'f', 3));
        at = keptTo;
    }
    if (to > at + 0.0005)
        dropped.append(
            QStringLiteral("between(t,%1,%2)").arg(at - from, 0, 'f', 3).arg(to - from, 0, 'f', 3));
    const QString select = dropped.isEmpty() ? QString() : QStringLiteral("not(%1)").arg(dropped.join(u'+'));
    const QString video = select.isEmpty()
                              ? kFrame
                              : QStringLiteral("select='%1',setpts=N/FRAME_RATE/TB,%2").arg(select, kFrame);
    QStringList args{QStringLiteral("-y"),    QStringLiteral("-v"),
                     QStringLiteral("error"), QStringLiteral("-nostdin"),
                     QStringLiteral("-ss"),   QString::number(from, 'f', 3),
                     QStringLiteral("-t"),    QString::number(to - from, 'f', 3),
                     QStringLiteral("-i"),    source,
                     QStringLiteral("-map"),  QStringLiteral("0:v:0"),
                     QStringLiteral("-vf"),   video};
    if (audio) {
        args << QStringLiteral("-map") << QStringLiteral("0:a:0");
        if (!select.isEmpty())
            args << QStringLiteral("-af") << QStringLiteral("aselect='%1',asetpts=N/SR/TB").arg(select);
        args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-ar")
             << QStringLiteral("48000") << QStringLiteral("-ac") << QStringLiteral("2")
             << QStringLiteral("-b:a") << QStringLiteral("128k");
    } else {
        args << QStringLiteral("-an");
    }
    // The fastest preset: the stand-in's clips are looked at, not kept, and every cut renders several of
    // them.
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
         << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
         << QStringLiteral("-r") << QStringLiteral("30") << QStringLiteral("-movflags")
         << QStringLiteral("+faststart") << out;
    return args;
}

} // namespace

RenderResult renderClip(const QString &source, const Clip &, const RenderTimeline &timeline,
                        const QString &videoPath, const QString &posterPath,
                        const std::function<bool()> &cancelled, const std::function<bool()> &diskFull)
{
    const MediaTools tools = mediaTools();
    if (tools.ffmpeg.isEmpty())
        return {QStringLiteral("ffmpeg is not installed, so the stand-in engine cannot render clips.")};
    if (!QFileInfo::exists(source))
        return {QStringLiteral("The source video is gone: %1").arg(source)};
    if (auto refused = makeFolder(QFileInfo(videoPath).absolutePath()))
        return {*refused};
    const bool audio = hasAudio(tools.ffprobe, source, cancelled);
    // Each step writes `out`; on a disk the full-disk switch calls full it fails as ffmpeg does there.
    const auto run = [&](const QStringList &args, const QString &out) -> std::optional<Failure> {
        if (diskFull && diskFull())
            return fullDisk(out);
        return runFfmpeg(tools.ffmpeg, args, cancelled, source);
    };
    const auto failed = [](const Failure &failure) {
        RenderResult result;
        result.error = failure.sentence;
        result.detail = failure.detail;
        return result;
    };

    QList<std::pair<double, double>> played;
    std::optional<std::pair<double, double>> coldOpen;
    for (const RenderSegment &segment : timeline.segments.value_or(QList<RenderSegment>{})) {
        if (segment.inColdOpen())
            coldOpen = {segment.srcS, segment.srcE};
        else
            played.append({segment.srcS, segment.srcE});
    }
    if (played.isEmpty())
        return {QStringLiteral("Nothing of the clip is left to play.")};

    // The cold open and the clip are cut apart and joined; a clip without a cold open is cut straight.
    const QString body = coldOpen ? videoPath + QStringLiteral(".body.mp4") : videoPath;
    const QString opening = videoPath + QStringLiteral(".open.mp4");
    const QString list = videoPath + QStringLiteral(".parts.txt");
    const auto cleanUp = [&] {
        if (coldOpen) {
            QFile::remove(body);
            QFile::remove(opening);
            QFile::remove(list);
        }
    };
    std::optional<Failure> error =
        run(pieceArgs(source, audio, played.first().first, played.last().second, played, body), body);
    if (!error && coldOpen)
        error =
            run(pieceArgs(source, audio, coldOpen->first, coldOpen->second, {*coldOpen}, opening), opening);
    if (!error && coldOpen) {
        QFile parts(list);
        if (!parts.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            error = Failure{QStringLiteral("The clip could not be written (%1).").arg(parts.errorString()),
                            QStringLiteral("%1: %2").arg(list, parts.errorString())};
        } else {
            // Our own file names, quoted as the concat list wants them.
            const auto quoted = [](QString path) {
                return QStringLiteral("'") + path.replace(QStringLiteral("'"), QStringLiteral("'\\''")) +
                       QStringLiteral("'");
            };
            parts.write(QStringLiteral("file %1\nfile %2\n").arg(quoted(opening), quoted(body)).toUtf8());
            parts.close();
            error = run({QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"),
                         QStringLiteral("-nostdin"), QStringLiteral("-f"), QStringLiteral("concat"),
                         QStringLiteral("-safe"), QStringLiteral("0"), QStringLiteral("-i"), list,
                         QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-movflags"),
                         QStringLiteral("+faststart"), videoPath},
                        videoPath);
        }
    }
    cleanUp();
    if (error) {
        QFile::remove(videoPath);
        return failed(*error);
    }

    const double duration = timeline.duration.value_or(0);
    const double posterAt = std::min(1.0, duration / 2);
    const QStringList poster{QStringLiteral("-y"),
                             QStringLiteral("-v"),
                             QStringLiteral("error"),
                             QStringLiteral("-nostdin"),
                             QStringLiteral("-ss"),
                             QString::number(posterAt, 'f', 3),
                             QStringLiteral("-i"),
                             videoPath,
                             QStringLiteral("-frames:v"),
                             QStringLiteral("1"),
                             QStringLiteral("-q:v"),
                             QStringLiteral("3"),
                             posterPath};
    if (auto error = run(poster, posterPath)) {
        QFile::remove(videoPath);
        QFile::remove(posterPath);
        return failed(*error);
    }
    RenderResult done;
    done.sound = audio;
    return done;
}

QList<QString> qualityProblems(bool sound, double durationS, qint64 minimumS)
{
    QList<QString> problems;
    if (!sound)
        problems.append(QStringLiteral("No sound: the source video has no audio track."));
    // Less than a microsecond short is the rounding of a sum of times, not a short clip.
    if (minimumS > 0 && durationS < double(minimumS) - 1e-6)
        problems.append(QStringLiteral("Shorter than the client's minimum of %1 s (%2 s).")
                            .arg(minimumS)
                            .arg(durationS, 0, 'f', 1));
    return problems;
}

} // namespace tavo::standin
