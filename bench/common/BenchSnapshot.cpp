/*
 * Builds a made-up engine state from one seeded stream of numbers, for loads of a chosen size.
 * makeSnapshot owns the single Numbers and passes it by reference through the make functions,
 * which draw from it in turn for sentences, timestamps, times and counts. Records are made parents
 * first, because a video takes its client's id, a clip copies ids from its video and that video's
 * job, and a publication copies text from its clip. Adding, removing or moving one draw changes
 * the values drawn after it, so figures taken before and after such an edit describe different
 * data.
 */
#include "BenchSnapshot.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tavo::bench {

namespace {

// A small fixed-seed generator, so every run builds the same snapshot.
class Numbers {
public:
    quint64 next()
    {
        // A linear congruential step; unsigned arithmetic wraps at 64 bits, which is the
        // generator's modulus.
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a state repeat with short periods, so only the top 31 are used;
        // results stay below 2^31 and remain positive as qint64.
        return m_state >> 33;
    }
    // Gives 0 to n - 1; n must be above zero, since it is the divisor.
    qint64 below(qint64 n) { return qint64(next() % quint64(n)); }
    // Steps of a millionth, from 0 to 0.999999, so 1 is not reached.
    double unit() { return double(next() % 1000000) / 1000000.0; }
    // Rounded to milliseconds, as the engine writes its times.
    double between(double lo, double hi) { return std::round((lo + (hi - lo) * unit()) * 1000.0) / 1000.0; }

private:
    quint64 m_state = 0x7a4f1d2c3b5e6a90ULL;
};

// A time rounded to milliseconds.
double ms(double seconds)
{
    // Sums of rounded times can pick up binary residue, so the callers round again after adding.
    return std::round(seconds * 1000.0) / 1000.0;
}

// sentence() picks by index, so the order and number of words shape the text as much as the seed
// does. The list is filled during static initialisation, so makeSnapshot must not be called from
// another file's static initialiser.
const QStringList kWords = {"hiring",  "founders", "growth", "slowly",  "culture", "remote",
                            "pricing", "churn",    "story",  "mistake", "lesson",  "first",
                            "team",    "question", "answer", "money"};

// Takes one draw per word; `words` must be at least 1, because the first character is written to
// afterwards.
QString sentence(Numbers &n, int words)
{
    QString s;
    for (int i = 0; i < words; ++i) {
        if (i)
            s += u' ';
        s += kWords[n.below(kWords.size())];
    }
    s[0] = s[0].toUpper();
    return s + u'.';
}

// Days stop at 28 so that the date exists in every month. Fields are zero-padded to fixed widths,
// so month 3 gives "03" and 7 ms gives "007". Each stamp is a draw of its own, so two stamps of
// one record have no set order.
QString stamp(Numbers &n)
{
    return QStringLiteral("2024-%1-%2T%3:%4:%5.%6Z")
        .arg(1 + n.below(12), 2, 10, QLatin1Char('0'))
        .arg(1 + n.below(28), 2, 10, QLatin1Char('0'))
        .arg(n.below(24), 2, 10, QLatin1Char('0'))
        .arg(n.below(60), 2, 10, QLatin1Char('0'))
        .arg(n.below(60), 2, 10, QLatin1Char('0'))
        .arg(n.below(1000), 3, 10, QLatin1Char('0'));
}

Workspace makeWorkspace(Numbers &n, int i)
{
    Workspace w;
    w.id = QStringLiteral("ws_%1").arg(i);
    w.name = QStringLiteral("Client %1").arg(i);
    w.color = QStringLiteral("#3D63C9");
    w.folder = QStringLiteral("/home/editor/Videos/tavo/Client %1").arg(i);
    // Filled by position, as are the other braced records here: a member inserted or moved in the
    // struct shifts the values after it.
    w.brand.captions = {true,
                        QStringLiteral("word_level"),
                        QStringLiteral("Inter"),
                        64,
                        QStringLiteral("&H0000D7FF&"),
                        QStringLiteral("center"),
                        true,
                        false,
                        QStringLiteral("bold")};
    w.brand.layout = QStringLiteral("fill");
    w.brand.hook = {true, 3.0};
    w.brand.logo = {QStringLiteral("/home/editor/logo.png"), QStringLiteral("top_right"), 0.2, 0.9};
    w.brand.format = QStringLiteral("card");
    w.brand.pace = QStringLiteral("brisk");
    w.strategy.brief = sentence(n, 20);
    w.strategy.focus = {QStringLiteral("hiring"), QStringLiteral("growth")};
    w.strategy.focusMode = QStringLiteral("prefer");
    w.strategy.angle = QStringLiteral("contrarian");
    w.strategy.maxClips = 20;
    w.strategy.minS = 20;
    w.strategy.maxS = 60;
    w.plan = BillingPlan{QStringLiteral("Client %1 Ltd").arg(i),
                         QStringLiteral("billing@example.com"),
                         QStringLiteral("usd"),
                         150000,
                         20,
                         5000,
                         14};
    w.performance = Performance{QStringLiteral("2024-05"), 12, 48000, 2100, 180, 310000};
    w.createdAt = stamp(n);
    w.explore = QStringLiteral("conservative");
    return w;
}

// Always sets workspaceId and latestJob, which makeClip and makeSnapshot dereference without a
// check.
Video makeVideo(Numbers &n, int i, const QString &workspaceId)
{
    Video v;
    v.id = QStringLiteral("vid_%1").arg(i);
    v.workspaceId = workspaceId;
    v.source = QStringLiteral("youtube");
    // The index times 7919 in base 36, padded with x to 11 characters: video 1 gives 7919, which
    // is 63z, so "xxxxxxxx63z".
    v.url = QStringLiteral("https://www.youtube.com/watch?v=%1").arg(i * 7919, 11, 36, QLatin1Char('x'));
    v.title = sentence(n, 8);
    // 40 is a multiple of the 20 clients, so a show stays with one client: Show 25 belongs to
    // client 5.
    v.channel = QStringLiteral("Show %1").arg(i % 40);
    v.durationS = n.between(1200, 7200);
    v.folder = QStringLiteral("/home/editor/Videos/tavo/%1").arg(v.id);
    v.createdAt = stamp(n);
    Job job;
    job.id = QStringLiteral("job_%1").arg(i);
    job.videoId = v.id;
    job.status = QStringLiteral("succeeded");
    job.stage = QStringLiteral("done");
    job.progress = 100;
    job.message = QStringLiteral("Done");
    job.clipsExpected = 20;
    job.clipsReady = 20;
    job.createdAt = stamp(n);
    job.startedAt = stamp(n);
    job.finishedAt = stamp(n);
    v.latestJob = job;
    v.language = QStringLiteral("en");
    VideoCast cast;
    cast.source = QStringLiteral("vision");
    // Braced lists evaluate from left to right, so the host's number is drawn before the guest's;
    // as arguments of an ordinary function call their order would be left to the compiler.
    cast.people = {CastPerson{1, QStringLiteral("host"), QStringLiteral("Tom"), n.between(100, 2000)},
                   CastPerson{2, QStringLiteral("guest"), QStringLiteral("Maria"), n.between(100, 2000)}};
    v.cast = cast;
    return v;
}

// `i` counts clips across the whole snapshot, and `video` must already have its latestJob.
Clip makeClip(Numbers &n, int i, const Video &video)
{
    Clip c;
    c.id = QStringLiteral("clip_%1").arg(i);
    c.jobId = video.latestJob->id;
    c.videoId = video.id;
    // Ranks run 1 to 20 within a video because its clips have consecutive indexes: clip 45 is the
    // sixth of video 2.
    c.rank = i % 20 + 1;
    c.startS = n.between(0, 3000);
    c.durationS = n.between(20, 60);
    c.endS = ms(c.startS + c.durationS);
    c.score = n.unit();
    c.title = sentence(n, 6);
    c.description = sentence(n, 7);
    c.hook = sentence(n, 4);
    c.status = QStringLiteral("ready");
    c.review = i % 3 ? QStringLiteral("unreviewed") : QStringLiteral("approved");
    c.path = QStringLiteral("/home/editor/Videos/tavo/%1/%2.mp4").arg(video.id, c.id);
    c.posterPath = QStringLiteral("/home/editor/Videos/tavo/%1/%2.jpg").arg(video.id, c.id);
    c.createdAt = stamp(n);
    c.headlines = QList<QString>{sentence(n, 4)};

    ClipEdit edit;
    edit.exact = true;
    QList<QList<double>> cuts;
    for (int k = 0; k < 2; ++k) {
        // A cut starts at least 2 s before the clip's end and lasts at most 1.5 s, so it ends
        // inside the clip. The fixed offsets below, up to 9.75 s, fit too, as a clip lasts at
        // least 20 s.
        const double at = ms(c.startS + n.between(0, c.durationS - 2));
        cuts.append({at, ms(at + n.between(0.2, 1.5))});
    }
    edit.cuts = cuts;
    edit.fixes = QList<WordFix>{WordFix{ms(c.startS + 3.25), QStringLiteral("Globex")}};
    edit.emphasis = QList<double>{ms(c.startS + 4.5), ms(c.startS + 9.75)};
    ClipInsert insert;
    insert.s = ms(c.startS + 5);
    insert.e = ms(c.startS + 8);
    insert.kind = QStringLiteral("photo");
    insert.display = QStringLiteral("card");
    insert.query = QStringLiteral("office building");
    edit.inserts = QList<ClipInsert>{insert};
    ClipPlan plan;
    plan.reason = sentence(n, 5);
    plan.format = QStringLiteral("card");
    plan.captionLook = QStringLiteral("bold");
    plan.parts = 2;
    plan.cuts = 3;
    edit.plan = plan;
    c.edit = edit;

    RenderTimeline timeline;
    timeline.duration = ms(c.durationS - 2);
    QList<RenderSegment> segments;
    double out = 0;
    double src = c.startS;
    // Segments touch in the output but skip 0.5 s of source between them. For a 30 s clip len is
    // 9.5: the output runs 0 to 9.5, 19 and 28.5, while the source runs from the clip's start at 0
    // to 9.5, 10 to 19.5 and 20 to 29.5.
    for (int k = 0; k < 3; ++k) {
        const double len = ms(c.durationS / 3 - 0.5);
        segments.append(RenderSegment{out, ms(out + len), src, ms(src + len), QStringLiteral("body")});
        out = ms(out + len);
        src = ms(src + len + 0.5);
    }
    timeline.segments = segments;
    // The joins are the two inner output boundaries, 9.5 and 19 in that example.
    timeline.joins = QList<double>{segments[0].outE, segments[1].outE};
    timeline.autoEdits = QList<AutoEdit>{
        AutoEdit{QStringLiteral("filler"), ms(c.startS + 1), ms(c.startS + 1.4), {QStringLiteral("um")}},
        AutoEdit{QStringLiteral("pause"), ms(c.startS + 6), ms(c.startS + 6.8), {}}};
    c.timeline = timeline;

    ClipCaptions captions;
    captions.enabled = true;
    captions.styleId = QStringLiteral("bold_pop");
    c.overrides = ClipOverrides{QStringLiteral("bar"), captions};
    c.captionStyle = QStringLiteral("bold_pop");
    c.decisions = QList<ClipDecision>{
        ClipDecision{QStringLiteral("format"), QStringLiteral("card"), QStringLiteral("explore"), 0.1}};
    return c;
}

Publication makePublication(Numbers &n, int i, const Clip &clip, const QString &workspaceId)
{
    Publication p;
    p.id = QStringLiteral("pub_%1").arg(i);
    p.workspaceId = workspaceId;
    p.clipId = clip.id;
    p.platform = QStringLiteral("youtube");
    p.title = clip.title;
    p.description = clip.description;
    p.privacy = QStringLiteral("public");
    p.status = QStringLiteral("published");
    p.progress = 100;
    p.scheduledAt = stamp(n);
    p.publishedAt = stamp(n);
    p.url = QStringLiteral("https://youtube.com/shorts/%1").arg(i);
    p.views = n.below(100000);
    p.likes = n.below(5000);
    p.comments = n.below(300);
    p.createdAt = stamp(n);
    ClipAnalytics a;
    a.at = stamp(n);
    // Repeats the publication's own count rather than drawing another, so the two agree.
    a.views = p.views;
    a.averageViewPercentage = n.between(20, 90);
    for (int k = 0; k < 10; ++k)
        a.retention.append(ms(1.0 - k * 0.04 * n.unit()));
    // The first point is exactly 1, though its draw is still spent; later points have a widening
    // range, down to 0.64 for the tenth.
    a.countries = {ClipAnalytics::Country{QStringLiteral("US"), n.below(5000), {}, {}}};
    p.analytics = a;
    p.outcomes = QList<Outcome>{Outcome{QStringLiteral("d7"),
                                        n.below(9000),
                                        n.below(9000),
                                        n.between(20, 80),
                                        {},
                                        {},
                                        2500,
                                        n.between(-1, 1),
                                        {},
                                        stamp(n)}};
    return p;
}

Finding makeFinding(Numbers &n, int i, const QString &workspaceId)
{
    Finding f;
    f.id = QStringLiteral("finding_%1").arg(i);
    f.scope = QStringLiteral("workspace");
    f.scopeId = workspaceId;
    f.dims = {{QStringLiteral("hook"), QStringLiteral("question")},
              {QStringLiteral("format"), QStringLiteral("card")}};
    f.statement = sentence(n, 12);
    f.effect = n.between(0.8, 1.6);
    f.nYes = n.below(50);
    f.nNo = n.below(50);
    f.metric = QStringLiteral("hold");
    f.status = i % 2 ? QStringLiteral("supported") : QStringLiteral("tentative");
    f.firstSeen = stamp(n);
    f.updatedAt = stamp(n);
    return f;
}

} // namespace

Snapshot makeSnapshot(int videos)
{
    // A new generator on each call restarts the stream, so equal `videos` gives equal snapshots.
    // Clips are drawn after all the videos, so snapshots of 10 and 20 videos share their clients
    // and first ten videos but differ from the first clip on.
    Numbers n;
    Snapshot s;
    s.rev = 123456;
    for (int i = 0; i < 20; ++i)
        s.workspaces.append(makeWorkspace(n, i));
    for (int i = 0; i < videos; ++i)
        s.videos.append(makeVideo(n, i, s.workspaces[i % 20].id));
    QList<Publication> publications;
    for (int i = 0; i < videos * 20; ++i) {
        // This reference stays valid through the loop body, since the appends go to other lists.
        const Video &video = s.videos[i / 20];
        s.clips.append(makeClip(n, i, video));
        // Indexes 0, 4, 8, 12 and 16 of each video's twenty, so five publications per video.
        if (i % 4 == 0)
            publications.append(makePublication(n, i, s.clips.last(), *video.workspaceId));
    }
    s.publications = publications;
    QList<Finding> findings;
    // Two findings for every five videos, but at least 20, one per client: 100 videos give 40,
    // while 10 or none give 20.
    for (int i = 0; i < std::max(20, videos * 2 / 5); ++i)
        findings.append(makeFinding(n, i, s.workspaces[i % 20].id));
    s.findings = findings;
    return s;
}

} // namespace tavo::bench
