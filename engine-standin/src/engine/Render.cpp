#include "Render.h"

#include "Model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tavo::standin {

QList<std::pair<double, double>> keptRanges(const Clip &clip)
{
    QList<std::pair<double, double>> cuts;
    if (clip.edit && clip.edit->cuts) {
        for (const QList<double> &cut : *clip.edit->cuts) {
            if (cut.size() == 2 && cut[1] > cut[0])
                cuts.append({std::max(cut[0], clip.startS), std::min(cut[1], clip.endS)});
        }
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

RenderTimeline timelineOf(const Clip &clip)
{
    RenderTimeline timeline;
    QList<RenderSegment> segments;
    QList<double> joins;
    double out = 0;
    for (const auto &[from, to] : keptRanges(clip)) {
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
    timeline.autoEdits = QList<AutoEdit>{};
    return timeline;
}

namespace {

bool hasAudio(const QString &ffprobe, const QString &path, const Cancelled &cancelled)
{
    if (ffprobe.isEmpty())
        return false;
    const ToolRun run =
        runTool(ffprobe,
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("a"), QStringLiteral("-show_entries"), QStringLiteral("stream=index"),
                 QStringLiteral("-of"), QStringLiteral("csv=p=0"), path},
                cancelled, 20000);
    return run.ok && !run.out.trimmed().isEmpty();
}

// Runs ffmpeg to its end, stopping it when `cancelled` says so; answers an error sentence or none.
std::optional<QString> runFfmpeg(const QString &ffmpeg, const QStringList &args, const Cancelled &cancelled)
{
    const ToolRun run = runTool(ffmpeg, args, cancelled);
    if (!run.started)
        return QStringLiteral("ffmpeg could not be started.");
    if (run.stopped)
        return QStringLiteral("Stopped.");
    if (!run.ok) {
        const QString detail = QString::fromUtf8(run.err).trimmed().section(u'\n', -1);
        return QStringLiteral("ffmpeg could not cut the clip: %1").arg(detail);
    }
    return std::nullopt;
}

} // namespace

RenderResult renderClip(const QString &source, const Clip &clip, const QString &videoPath,
                        const QString &posterPath, const std::function<bool()> &cancelled)
{
    const MediaTools tools = mediaTools();
    if (tools.ffmpeg.isEmpty())
        return {QStringLiteral("ffmpeg is not installed, so the stand-in engine cannot render clips.")};
    if (!QFileInfo::exists(source))
        return {QStringLiteral("The source video is gone: %1").arg(source)};
    QDir().mkpath(QFileInfo(videoPath).absolutePath());

    // Times after input seeking start at the clip's start.
    QStringList dropped;
    const QList<std::pair<double, double>> kept = keptRanges(clip);
    double at = clip.startS;
    for (const auto &[from, to] : kept) {
        if (from > at)
            dropped.append(QStringLiteral("between(t,%1,%2)")
                               .arg(at - clip.startS, 0, 'f', 3)
                               .arg(from - clip.startS, 0, 'f', 3));
        at = to;
    }
    const QString select = dropped.isEmpty() ? QString() : QStringLiteral("not(%1)").arg(dropped.join(u'+'));
    const QString frame = QStringLiteral("crop='min(iw,trunc(ih*9/16/2)*2)':'min(ih,trunc(iw*16/9/2)*2)',"
                                         "scale=720:1280,setsar=1");
    const QString video =
        select.isEmpty() ? frame : QStringLiteral("select='%1',setpts=N/FRAME_RATE/TB,%2").arg(select, frame);
    const bool audio = hasAudio(tools.ffprobe, source, cancelled);

    QStringList args{QStringLiteral("-y"),    QStringLiteral("-v"),
                     QStringLiteral("error"), QStringLiteral("-nostdin"),
                     QStringLiteral("-ss"),   QString::number(clip.startS, 'f', 3),
                     QStringLiteral("-t"),    QString::number(clip.endS - clip.startS, 'f', 3),
                     QStringLiteral("-i"),    source,
                     QStringLiteral("-map"),  QStringLiteral("0:v:0"),
                     QStringLiteral("-vf"),   video};
    if (audio) {
        args << QStringLiteral("-map") << QStringLiteral("0:a:0");
        if (!select.isEmpty())
            args << QStringLiteral("-af") << QStringLiteral("aselect='%1',asetpts=N/SR/TB").arg(select);
        args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a")
             << QStringLiteral("128k");
    } else {
        args << QStringLiteral("-an");
    }
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
         << QStringLiteral("veryfast") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
         << QStringLiteral("-movflags") << QStringLiteral("+faststart") << videoPath;
    if (auto error = runFfmpeg(tools.ffmpeg, args, cancelled)) {
        QFile::remove(videoPath);
        return {error};
    }

    const double duration = timelineOf(clip).duration.value_or(0);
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
    if (auto error = runFfmpeg(tools.ffmpeg, poster, cancelled)) {
        QFile::remove(videoPath);
        QFile::remove(posterPath);
        return {error};
    }
    return {};
}

} // namespace tavo::standin
