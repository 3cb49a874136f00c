// Every operation of the app's EngineClient against the running stand-in engine, with a real cut of a
// small clip made here with ffmpeg: the requests the app sends are the ones the stand-in understands, and
// its answers decode into the app's records.
#include "Harness.h"

#include "../support/AwaitTask.h"
#include "Engine/EngineClient.h"
#include "Records/Json.h"

#include "../support/TestMain.h"
#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

using namespace standintest;
using namespace tavo;

namespace {

// Lets a plain test function use the client's coroutines: it blocks until the task has ended and
// hands back its result. The limit of 120 seconds is as long as the longest request timeout that
// the tests below pass, so a slow learning run is not cut off here first.
template <class T> T await(QCoro::Task<T> task)
{
    return testsupport::awaitTask(std::move(task), std::chrono::seconds(120));
}

} // namespace

// Awaits an engine operation and fails the test with the operation's own sentence when it failed.
#define AWAIT_OK(var, expr)                                                                                  \
    auto var = await(expr);                                                                                  \
    QVERIFY2(var.ok(), var.ok() ? "" : qPrintable(var.failure().message))

// Awaits an engine operation that the engine refuses with `errorCode`.
#define AWAIT_FAILS(var, expr, errorCode)                                                                    \
    auto var = await(expr);                                                                                  \
    QVERIFY(!var.ok());                                                                                      \
    QCOMPARE(var.failure().kind, EngineFailure::Kind::Engine);                                               \
    QCOMPARE(var.failure().engine.code, QStringLiteral(errorCode))

namespace {

// A landscape test picture with sound, so that the clips show the centre crop and keep audio.
bool makeVideo(const QString &path, int seconds)
{
    // Both inputs are generated by ffmpeg itself and have no end of their own, so the -t after
    // them is what stops the file at the wanted length. It stands behind both inputs and therefore
    // limits the output, picture and sound alike.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-y"),
                                            QStringLiteral("-v"),
                                            QStringLiteral("error"),
                                            QStringLiteral("-f"),
                                            QStringLiteral("lavfi"),
                                            QStringLiteral("-i"),
                                            QStringLiteral("testsrc=size=320x180:rate=15"),
                                            QStringLiteral("-f"),
                                            QStringLiteral("lavfi"),
                                            QStringLiteral("-i"),
                                            QStringLiteral("sine=frequency=440"),
                                            QStringLiteral("-t"),
                                            QString::number(seconds),
                                            QStringLiteral("-c:v"),
                                            QStringLiteral("libx264"),
                                            QStringLiteral("-pix_fmt"),
                                            QStringLiteral("yuv420p"),
                                            QStringLiteral("-c:a"),
                                            QStringLiteral("aac"),
                                            path});
    // The three conditions cover different failures: a program that did not start or took longer
    // than a minute, one that crashed, and one that ended by itself with an error. The exit code
    // means something only after a normal exit, so it is read last.
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

// The defaults double as the answer for an unreadable file. A failed probe therefore shows up in a
// test as a wrong width or length rather than needing a check of its own.
struct Probe {
    int width = 0;
    int height = 0;
    double seconds = 0;
    bool audio = false;
};

// What ffprobe reads from a rendered clip; a clip it cannot read gives zeros.
Probe probe(const QString &path)
{
    QProcess ffprobe;
    // Only the fields read below are asked for: type and size of each stream, and the length from
    // the container. JSON output lets them be picked by name, whatever order the streams have in
    // the file.
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=codec_type,width,height:format=duration"), QStringLiteral("-of"),
                   QStringLiteral("json"), path});
    Probe p;
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0)
        return p;
    const QJsonObject info = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    for (const QJsonValue &stream : info.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = stream.toObject();
        // The streams are told apart by their type and not by their position. A file without an
        // audio stream simply leaves the flag false, which is how a clip that lost its sound is
        // noticed.
        if (s.value(QStringLiteral("codec_type")).toString() == u"video") {
            p.width = s.value(QStringLiteral("width")).toInt();
            p.height = s.value(QStringLiteral("height")).toInt();
        } else if (s.value(QStringLiteral("codec_type")).toString() == u"audio") {
            p.audio = true;
        }
    }
    p.seconds = info.value(QStringLiteral("format"))
                    .toObject()
                    .value(QStringLiteral("duration"))
                    .toString()
                    .toDouble();
    return p;
}

// The settings fit the 4-second source: two clips of 1 to 2 seconds each have room in it. Tests
// that index two clips or count them rely on this maximum of 2.
Strategy twoShortClips()
{
    Strategy s;
    s.focusMode = QStringLiteral("prefer");
    s.maxClips = 2;
    s.minS = 1;
    s.maxS = 2;
    return s;
}

} // namespace

// QtTest runs the slots in the order they are declared, all against one engine whose clients,
// videos and clips stay from one slot to the next. A slot therefore cuts its own video or calls a
// helper that makes what is missing, and compares counts with a value taken beforehand. The AWAIT
// macros return from the function they stand in without a value, so they fit only in functions
// returning void.
class StandinContractTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Engine> m_engine;
    // Bound to the port and token of the running engine, so it is made after the engine has
    // started and released before the engine goes.
    std::shared_ptr<EngineClient> m_client;
    // Holds the source files and, through XDG_DATA_HOME, the engine's trash. The directory and
    // everything in it is removed together with the test object, so nothing a test makes here
    // needs deleting by hand.
    QTemporaryDir m_files;
    QString m_video;   // a 4-second source
    QString m_picture; // a logo picture
    QString m_workspace;
    qint64 m_rev = 0;

    // Long-polls until `done` holds for a snapshot (or 60 s pass) and answers that snapshot.
    template <class Pred> std::optional<Snapshot> waitFor(Pred done, int timeoutMs = 60000)
    {
        // The time is checked only between polls, so a wait can run past its limit by the length
        // of one request. The predicate sees each snapshot that arrives, including one with an
        // unchanged revision after a poll that ran out, and may therefore be called repeatedly
        // with the same state.
        QElapsedTimer timer;
        timer.start();
        std::optional<qint64> since;
        while (timer.elapsed() < timeoutMs) {
            // The first poll passes no revision and is answered at once. Later polls pass the last
            // one seen, and the engine then holds the request for up to 2 seconds until something
            // changes, which avoids both a busy loop and a fixed sleep.
            auto answer = await(m_client->snapshot(since, 2));
            // A failed request ends the wait immediately instead of being tried again, so callers
            // get the same empty answer for a broken engine as for a condition that did not come
            // true.
            if (!answer.ok())
                return std::nullopt;
            m_rev = answer->rev;
            if (done(answer.value()))
                return answer.value();
            since = answer->rev;
        }
        return std::nullopt;
    }

    // The predicate accepts anything, so the first poll's answer is returned as it is. It is empty
    // only when that request failed; callers that dereference it directly count on the engine
    // still answering.
    std::optional<Snapshot> current()
    {
        return waitFor([](const Snapshot &) { return true; });
    }

    // Returns a copy, so the result outlives the snapshot it was taken from. That is what makes
    // expressions such as *videoIn(*current(), id) valid, where the snapshot is a temporary.
    static std::optional<Video> videoIn(const Snapshot &s, const QString &id)
    {
        for (const Video &v : s.videos) {
            if (v.id == id)
                return v;
        }
        return std::nullopt;
    }
    // Keeps the order the snapshot has. Tests depend on it when they take the first clip or
    // compare the clip at an index with its place in the cut.
    static QList<Clip> clipsIn(const Snapshot &s, const QString &videoId)
    {
        QList<Clip> clips;
        for (const Clip &c : s.clips) {
            if (c.videoId == videoId)
                clips.append(c);
        }
        return clips;
    }

    // Adds the source video and waits for its cut to end; answers the video's id.
    QString cutVideo()
    {
        // The patch replaces the client's strategy for this job only, so the number and length of
        // the clips do not depend on what an earlier test did to the client.
        JobOptionsPatch options;
        options.strategy = twoShortClips();
        options.brief = QString();
        auto added = await(m_client->addVideoFile(m_video, m_workspace, options));
        if (!added.ok())
            return {};
        const QString id = added->id;
        // Waits for the job to end in whichever way, not for it to succeed. The video may be
        // absent from a snapshot or have no job yet, so both are tested before the job is read.
        const auto done = waitFor([&](const Snapshot &s) {
            const auto v = videoIn(s, id);
            return v && v->latestJob && !v->latestJob->isActive();
        });
        // An empty id means that the video was not accepted or the wait ran out. A job that failed
        // still gives the id, which the test of ordered failures needs, so a caller that wants
        // clips has to check for them.
        return done ? id : QString();
    }

    // What a function finds left by those before it, or, run alone, makes itself: a cut video in the first
    // client, and one of its clips judged.
    // The client's YouTube channel connected through the stand-in's sign-in page (which must answer): the
    // snapshot that shows it, or none.
    std::optional<Snapshot> connectYouTube()
    {
        // Nothing is signed in yet after this call; it only gives the address of the sign-in page.
        const auto start = await(m_client->connectChannel(m_workspace, QStringLiteral("youtube")));
        // Fetching the page is itself what completes the sign-in, as a browser would, and it works
        // without the engine's token. The status is tested so that a page that is missing does not
        // turn into a wait of a minute.
        if (!start.ok() || request("GET", start->authUrl).status != 200)
            return std::nullopt;
        // Any channel of any client satisfies this, and the callers then take the first one. The
        // tests that connect a channel here therefore delete it at their end; one left over would
        // end the next wait too early.
        return waitFor([&](const Snapshot &s) { return s.channels && !s.channels->isEmpty(); });
    }
    // A failing QVERIFY leaves only this helper and not the test that called it. Callers have to
    // look at QTest::currentTestFailed() afterwards and return, or they would go on without a
    // video.
    void aVideoInTheClient()
    {
        const auto s = current();
        QVERIFY(s);
        // Only videos of the first client count, because other tests make clients of their own. A
        // new cut is made just when there is none, so run alone this costs one cut and in a full
        // run usually nothing.
        if (std::none_of(s->videos.begin(), s->videos.end(),
                         [&](const Video &v) { return v.workspaceId == m_workspace; }))
            QVERIFY(!cutVideo().isEmpty());
    }
    // Makes sure that learning has something to count. It ends at the first clip found approved or
    // rejected, and otherwise approves the first clip it came across.
    void aJudgedClipInTheClient()
    {
        aVideoInTheClient();
        // The helper above reports failure only through the test's state, so without this line the
        // search below would run on a client with no video.
        if (QTest::currentTestFailed())
            return;
        const auto s = current();
        QVERIFY(s);
        std::optional<Clip> first;
        for (const Video &v : s->videos) {
            if (v.workspaceId != m_workspace)
                continue;
            // The list is a temporary that lives as long as the loop, so the clip kept for later
            // is copied into the optional and not pointed to.
            for (const Clip &c : clipsIn(*s, v.id)) {
                if (c.review == u"approved" || c.review == u"rejected")
                    return;
                if (!first)
                    first = c;
            }
        }
        // Reaching this line means that no clip was judged. It fails when the client has videos
        // but none of them has a clip, for example because all their jobs failed.
        QVERIFY(first);
        AWAIT_OK(approved,
                 m_client->send<Clip>("PATCH", EnginePath("clips").id(first->id), {},
                                      ClipPatch{std::nullopt, std::nullopt, QStringLiteral("approved")}));
    }

private Q_SLOTS:
    // QtTest calls this once before the other slots and skips them all when it fails, so the rest
    // can take the engine, the client and the source files for granted.
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(),
                 "the tests make clips with ffmpeg");
        m_video = m_files.path() + QStringLiteral("/talk.mp4");
        QVERIFY(makeVideo(m_video, 4));
        m_picture = m_files.path() + QStringLiteral("/logo.png");
        QImage(8, 8, QImage::Format_RGB32).save(m_picture);

        // The variables have to be set before the engine starts, since they are handed over with
        // its process. A step of 0 lets jobs run through without pauses; the test that needs to
        // catch a running job starts a slow engine of its own.
        QProcessEnvironment env;
        env.insert(QStringLiteral("TAVO_STANDIN"), QStringLiteral("job-step=0"));
        // Deleted videos go to the trash under this directory. Pointing it into the temporary
        // directory keeps them out of the user's own trash and lets a test look for them at a
        // known place.
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_files.path() + QStringLiteral("/data")); // the trash
        m_engine = std::make_unique<Engine>(env);
        QVERIFY(m_engine->start());
        m_client = EngineClient::create(m_engine->port(), QString::fromLatin1(m_engine->token()));
        QVERIFY(await(m_client->health()));
        const auto first = current();
        // The engine has to begin with exactly one client. Later code takes workspaces.first() for
        // the one whose id is kept here, so a second one at the start would make that ambiguous.
        QVERIFY(first && first->workspaces.size() == 1);
        m_workspace = first->workspaces.first().id;
    }

    // The client goes first, so that it is not left holding a connection to an engine that has
    // already ended.
    void cleanupTestCase()
    {
        m_client.reset();
        m_engine.reset();
    }

    void snapshotLongPollThroughTheClient()
    {
        // What a function before this one started (a cut, a render) has ended: the revision stays put.
        QVERIFY(waitFor([](const Snapshot &s) {
            // Both kinds of work have to be over, because each would raise the revision: jobs of a
            // video, and single clips rendered again. A change in the middle of the measurement
            // would end the long poll early and fail the time check.
            return std::none_of(s.videos.begin(), s.videos.end(),
                                [](const Video &v) { return v.latestJob && v.latestJob->isActive(); }) &&
                   std::none_of(s.clips.begin(), s.clips.end(),
                                [](const Clip &c) { return c.status == u"rendering"; });
        }));
        AWAIT_OK(now, m_client->snapshot(std::nullopt, 25));
        QElapsedTimer timer;
        timer.start();
        // Asking with the current revision and a wait of 1 second has to take that second, as
        // nothing changes. The answer then carries the same revision again instead of an error.
        AWAIT_OK(same, m_client->snapshot(now->rev, 1));
        QCOMPARE(same->rev, now->rev);
        // The bound is 100 ms below the full second to allow for timer inaccuracy. An engine that
        // ignored the revision and answered at once would take only a few milliseconds and fail
        // here.
        QVERIFY(timer.elapsed() >= 900);
    }

    // Checks a cut from the job down to the files: first what the engine reports, then what
    // ffprobe finds in each clip, then the texts written for the episode. It uses the two-clip
    // strategy, so all counts below are fixed.
    void aCutMakesPlayableVerticalClips()
    {
        const QString id = cutVideo();
        QVERIFY(!id.isEmpty());
        const auto s = current();
        const Video video = *videoIn(*s, id);
        QCOMPARE(video.latestJob->status, QStringLiteral("succeeded"));
        QCOMPARE(video.latestJob->stage, QStringLiteral("done"));
        QCOMPARE(video.latestJob->progress, 100);
        // An encoded file is rarely exactly as long as asked for, because its streams end on whole
        // frames. The source is therefore allowed to be 0.3 seconds off its 4 seconds.
        QVERIFY(video.durationS && qAbs(*video.durationS - 4) < 0.3);
        const QList<Clip> clips = clipsIn(*s, id);
        QCOMPARE(clips.size(), 2);
        QCOMPARE(video.latestJob->clipsReady, 2);
        // Every third clip of a cut tries a faster pace as an experiment; the others keep the usual pace.
        for (qsizetype i = 0; i < clips.size(); ++i) {
            // Counted from 1, the third, sixth and so on try the faster pace. The cut here has two
            // clips, at 1 % 3 = 1 and 2 % 3 = 2, so both are expected to be "steady" and without
            // an experiment.
            const bool tries = (i + 1) % 3 == 0;
            QVERIFY(clips[i].decisions);
            // Collecting all pace decisions before comparing checks their number as well: a clip
            // with two of them, or none, differs from the list of one that is expected.
            const QList<ClipDecision> paces = [&] {
                QList<ClipDecision> found;
                for (const ClipDecision &d : *clips[i].decisions)
                    if (d.factor == u"pace")
                        found.append(d);
                return found;
            }();
            QCOMPARE(paces, (QList<ClipDecision>{ClipDecision{
                                QStringLiteral("pace"),
                                tries ? QStringLiteral("fast_pace") : QStringLiteral("steady"),
                                tries ? QStringLiteral("explore") : QStringLiteral("usual"), std::nullopt}}));
            QCOMPARE(clips[i].experiment().has_value(), tries);
        }
        for (const Clip &clip : clips) {
            QCOMPARE(clip.status, QStringLiteral("ready"));
            // The clip has to lie under the engine's library folder, which is the path the
            // settings report too.
            QVERIFY(clip.path && clip.path->startsWith(m_engine->library()));
            QVERIFY(clip.posterPath && QFileInfo(*clip.posterPath).size() > 0);
            const Probe p = probe(*clip.path);
            // 720 by 1280 is upright 9:16, made from a source of 320 by 180. The size is read from
            // the rendered file, so it does not rest on what the engine says about the clip.
            QCOMPARE(p.width, 720);
            QCOMPARE(p.height, 1280);
            QVERIFY(p.audio);
            QVERIFY2(qAbs(p.seconds - clip.durationS) < 0.35, qPrintable(QString::number(p.seconds)));
            // The engine settled the caption style, and the guest's name tag opens the clip's inserts.
            QVERIFY(clip.decisions);
            // A clip lists one decision per factor, and pace is among them too, so the caption
            // decision is searched for by its name and not taken from a fixed position.
            const auto decided =
                std::find_if(clip.decisions->begin(), clip.decisions->end(),
                             [](const ClipDecision &d) { return d.factor == u"caption_style"; });
            QVERIFY(decided != clip.decisions->end());
            QCOMPARE(decided->source, u"engine");
            // The style is stored twice, as the decision's value and as the clip's own field. The
            // two have to agree, or the app would show another reason than the style it names.
            QCOMPARE(std::optional(decided->value), clip.captionStyle);
            const QList<ClipInsert> inserts = clip.edit->inserts.value_or(QList<ClipInsert>{});
            QVERIFY(!inserts.isEmpty());
            QVERIFY(inserts.first().isNameTag());
            QCOMPARE(inserts.first().graphic->text, u"Guest");
            // The times of an insert count from the start of the source video, not of the clip,
            // which is why they are compared with the clip's start and end there. For a clip from
            // 2 to 3.5 s, an insert starting at 0 would be wrong.
            QVERIFY(inserts.first().s >= clip.startS && inserts.first().e <= clip.endS);
        }
        // A full cut also writes the episode's brief and the research on its show, both saying they are
        // stand-ins; the trailer lines quote the words said at their start times.
        QVERIFY(video.episodeBrief && video.research);
        const EpisodeBrief &brief = *video.episodeBrief;
        QVERIFY(brief.whyItMatters && brief.whyItMatters->contains(QStringLiteral("stand-in")));
        QVERIFY(brief.anchor && !brief.anchor->idea.isEmpty());
        QVERIFY(brief.themes && !brief.themes->isEmpty() && brief.themes->first().detail);
        QVERIFY(brief.trailer && brief.trailer->size() == 3);
        // The words come from the transcript file the engine wrote, decoded with the app's own
        // JSON reader. This checks the file's format as well as the quotes below.
        QFile wordsFile(*video.wordsPath);
        QVERIFY(wordsFile.open(QIODevice::ReadOnly));
        auto decoded = json::decode<QList<TranscriptWord>>(wordsFile.readAll());
        QVERIFY(decoded);
        const QList<TranscriptWord> words = std::move(decoded).value();
        for (const TrailerLine &line : *brief.trailer) {
            // The times are compared for exact equality. That holds only while a trailer line
            // takes over the start of a word as it is; rounding it on either side would make the
            // search fail.
            const auto said = std::find_if(words.begin(), words.end(),
                                           [&](const TranscriptWord &w) { return w.s == line.start; });
            QVERIFY(said != words.end());
            QVERIFY(line.quote.startsWith(said->w));
            QVERIFY(line.end > line.start);
        }
        // The first line carries an angle and what it evokes, and the third has neither. Together
        // they show that the optional fields decode both when they are there and when they are
        // left out.
        QVERIFY(brief.trailer->at(0).angle && brief.trailer->at(0).evokes);
        QVERIFY(!brief.trailer->at(2).angle && !brief.trailer->at(2).evokes);
        const VideoResearch &research = *video.research;
        QVERIFY(research.show && research.show->name &&
                research.show->name->contains(QStringLiteral("Stand-in")));
        QVERIFY(!research.show->followers && !research.performance);
        QVERIFY(research.guests && research.guests->size() == 1);
        QVERIFY(research.guests->first().role && research.guests->first().knownFor);

        // The picture request the cut raised is the engine's; skipping it closes it. (The engine lists the
        // requests of every cut, answered ones too, so this cut's is looked for.)
        QVERIFY(s->requests);
        // The request has to belong to this video and still be open. Going by the video alone or
        // taking the first one could pick a request that an earlier test has answered, and
        // skipping that is refused.
        const auto raised =
            std::find_if(s->requests->cbegin(), s->requests->cend(),
                         [&](const ResourceRequest &r) { return r.videoId == id && r.isOpen(); });
        QVERIFY(raised != s->requests->cend());
        AWAIT_OK(skipped, m_client->skipRequest(raised->id));
        QCOMPARE(skipped->request.status, QStringLiteral("skipped"));
    }

    // Only a web address (http or https, with a host) or a file on this computer becomes a video; anything
    // else is refused in a sentence for the user, and no video is made of it.
    void aLinkThatIsNoWebAddressIsRefusedInTheUsersWords_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("sentence");
        // Builds the expected sentence around the link exactly as typed, so the test also proves
        // that the user is shown their own input unchanged.
        const auto notALink = [](const QString &shown) {
            return QStringLiteral("“%1” is not a web link. Paste a YouTube link or choose a video file.")
                .arg(shown);
        };
        // Each entry fails for one of the reasons: no scheme, a scheme other than http or https,
        // no host after the scheme, or a space inside the address. The link itself names the row,
        // so a failure tells at once which one was let through.
        for (const QString &junk :
             {QStringLiteral("asdf ;; not-a-url"), QStringLiteral("javascript:alert(1)"),
              QStringLiteral("mailto:someone@example.com"), QStringLiteral("data:text/html,<b>hi</b>"),
              QStringLiteral("ftp://example.com/episode.mp4"), QStringLiteral("http://"),
              QStringLiteral("https://example.com/a talk.mp4"), QStringLiteral("about:blank")})
            QTest::newRow(qPrintable(junk)) << junk << QStringLiteral("http_422") << notALink(junk);
        QTest::newRow("a file link to nothing")
            << QStringLiteral("file:///nowhere/at/all.mp4") << QStringLiteral("bad_request")
            << QStringLiteral("There is no video file at /nowhere/at/all.mp4.");
    }
    void aLinkThatIsNoWebAddressIsRefusedInTheUsersWords()
    {
        QFETCH(QString, link);
        QFETCH(QString, code);
        QFETCH(QString, sentence);
        // The count is taken first because videos of earlier tests may still be there. An
        // unchanged count after the refusal shows that no video was left behind for the bad link.
        const auto before = current();
        QVERIFY(before);
        auto refused = await(m_client->addVideoLink(link, m_workspace));
        QVERIFY(!refused.ok());
        // The failure has to come from the engine's answer. A connection problem would also make
        // the result not ok, but it has another kind and would say nothing about the link.
        QCOMPARE(refused.failure().kind, EngineFailure::Kind::Engine);
        QCOMPARE(refused.failure().engine.code, code);
        QCOMPARE(refused.failure().engine.message, sentence);
        const auto after = current();
        QVERIFY(after);
        QCOMPARE(after->videos.size(), before->videos.size());
    }

    // The address is well formed, so adding it succeeds and the video appears with a queued job.
    // What goes wrong is reported through that job and not through the request that added the
    // link.
    void aLinkTheStandInCannotFetchFailsAtDownload()
    {
        AWAIT_OK(added, m_client->addVideoLink(QStringLiteral("https://example.com/watch/episode.mp4"),
                                               m_workspace));
        QCOMPARE(added->latestJob->status, QStringLiteral("queued"));
        // Until a real title is known the video is called by its address without the scheme.
        QCOMPARE(added->title, QStringLiteral("example.com/watch/episode.mp4"));
        const auto s = waitFor([&](const Snapshot &s) {
            const auto v = videoIn(s, added->id);
            return v && v->latestJob && !v->latestJob->isActive();
        });
        QVERIFY(s);
        // The job is copied out of a temporary, so it stays valid for the requests below that need
        // its id.
        const Job job = *videoIn(*s, added->id)->latestJob;
        QCOMPARE(job.status, QStringLiteral("failed"));
        QCOMPARE(job.stage, QStringLiteral("download"));
        QVERIFY(job.error && job.error->message.contains(QStringLiteral("cannot download")));

        // An ended job cannot be stopped; retrying runs the same machinery and fails the same way.
        AWAIT_FAILS(ended, m_client->cancel(job.id), "conflict");
        AWAIT_OK(retried, m_client->retry(job.id));
        QCOMPARE(retried->status, QStringLiteral("queued"));
        // A retry runs as a new job. Waiting for its id as well as for "failed" matters, because
        // the first job has that status already and would end the wait before the retry had run.
        const auto again = waitFor([&](const Snapshot &s) {
            const auto v = videoIn(s, added->id);
            return v->latestJob->id == retried->id && v->latestJob->status == u"failed";
        });
        QVERIFY(again);
        QCOMPARE(videoIn(*again, added->id)->latestJob->stage, QStringLiteral("download"));
        // The link's video is removed so that later searches through the client's videos do not
        // meet one without clips.
        AWAIT_OK(gone, m_client->deleteVideo(added->id, false));
    }

    // A file with no moving pictures in it is not cut into clips of nothing: the job fails at "ingest" with
    // a sentence naming the file, and the video gets no length, brief or clips.
    void aFileWithoutVideoFailsAtIngest_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("ffmpegArgs"); // how to make it; none: a text file
        QTest::newRow("text") << QStringLiteral("notes.txt") << QStringList();
        // The single frame makes ffmpeg write a picture and stop. Such a file does have a picture
        // stream, so it is the case that a mere look for one would take for a video.
        QTest::newRow("picture") << QStringLiteral("still.png")
                                 << QStringList{
                                        QStringLiteral("-f"),        QStringLiteral("lavfi"),
                                        QStringLiteral("-i"),        QStringLiteral("testsrc=size=64x36"),
                                        QStringLiteral("-frames:v"), QStringLiteral("1")};
        // The tone has no end of its own, so the length of 2 seconds is what makes ffmpeg finish.
        QTest::newRow("sound only") << QStringLiteral("voice.m4a")
                                    << QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"),
                                                   QStringLiteral("-i"), QStringLiteral("sine"),
                                                   QStringLiteral("-t"), QStringLiteral("2")};
    }

    void aFileWithoutVideoFailsAtIngest()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, ffmpegArgs);
        const QString path = m_files.path() + u'/' + name;
        // An empty list of arguments stands for the text file. Its QFile lives only in this
        // branch, so it is flushed and closed at the brace, before the engine opens the file.
        if (ffmpegArgs.isEmpty()) {
            QFile text(path);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("Things to say in the talk.\n");
        } else {
            QProcess ffmpeg;
            // The row's own arguments go between the common options and the path, since ffmpeg
            // takes the last argument for the output file. The file's extension decides which
            // format it writes.
            ffmpeg.start(QStringLiteral("ffmpeg"),
                         QStringList{QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error")} +
                             ffmpegArgs + QStringList{path});
            QVERIFY(ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0);
        }
        // Adding the file succeeds even though it cannot be cut. The content is looked at only
        // when the job runs, so the refusal has to be read from the job's error.
        AWAIT_OK(added, m_client->addVideoFile(path, m_workspace));
        const auto s = waitFor([&](const Snapshot &s) {
            const auto v = videoIn(s, added->id);
            return v && v->latestJob && !v->latestJob->isActive();
        });
        QVERIFY(s);
        const Video video = *videoIn(*s, added->id);
        const Job &job = *video.latestJob;
        QCOMPARE(job.status, QStringLiteral("failed"));
        QCOMPARE(job.stage, QStringLiteral("ingest"));
        QVERIFY(job.error);
        QCOMPARE(job.error->code, QStringLiteral("ingest_failed"));
        QVERIFY2(job.error->message.contains(name), qPrintable(job.error->message));
        // A length or a brief would mean that the job went on past "ingest" after the failure. The
        // empty list of clips in the next check rules out the same for the cutting.
        QVERIFY(!video.durationS && !video.episodeBrief);
        QVERIFY(clipsIn(*s, added->id).isEmpty());
        AWAIT_OK(gone, m_client->deleteVideo(added->id, false));
    }

    // Takes one clip through each kind of edit, then its video through the jobs that work on all
    // clips. An edit leaves the clip waiting for its render, and another is refused until that has
    // ended, so each step has to wait for "ready" before the next.
    void clipOperationsChangeTheClipAndRenderItAgain()
    {
        const QString videoId = cutVideo();
        QVERIFY(!videoId.isEmpty());
        // This copy stays as the clip was first cut. Later steps compare with it and build their
        // spans from its start and end, whatever the edits have done to the clip in the meantime.
        const Clip clip = clipsIn(*current(), videoId).first();

        AWAIT_OK(words, m_client->transcript(clip.id));
        QCOMPARE(words->clipId, clip.id);
        QVERIFY(words->words && !words->words->isEmpty());
        // The clip's words and up to 30 s on either side, for widening the clip in the editor.
        for (const TranscriptWord &w : *words->words)
            QVERIFY(w.s >= clip.startS - 30 && w.e <= clip.endS + 30);
        // At least one word has to lie outside the clip. Without this an answer holding only the
        // clip's own words would pass the range check above, and the editor would have nothing to
        // widen into.
        QVERIFY(words->words->first().s < clip.startS || words->words->last().e > clip.endS);
        QCOMPARE(clip.edit->plan->format, std::optional<QString>("full"));
        QVERIFY(!clip.edit->plan->reason.value_or(QString()).isEmpty());

        AWAIT_OK(headline, m_client->useHeadline(clip.id, QStringLiteral("A better headline")));
        QCOMPARE(headline->clip.title, QStringLiteral("A better headline"));
        QCOMPARE(headline->clip.status, QStringLiteral("pending"));
        // The render asked for by the first headline has not ended, so a second change is a
        // conflict. The engine refuses it instead of putting it in a queue.
        AWAIT_FAILS(busy, m_client->useHeadline(clip.id, QStringLiteral("Too soon")), "conflict");

        // The answer to an edit already shows the clip as "pending", so a later "ready" means that
        // the new render is done. A clip missing from the snapshot counts as not ready, which lets
        // the wait run out instead of passing.
        const auto readyAgain = [&](const Snapshot &s) {
            for (const Clip &c : s.clips) {
                if (c.id == clip.id)
                    return c.status == u"ready";
            }
            return false;
        };
        QVERIFY(waitFor(readyAgain));

        ClipCutBody body;
        body.startS = clip.startS;
        body.endS = clip.endS;
        // The cut is given in the source's time, like the span. It lies inside the clip and takes
        // out 0.6 - 0.2 = 0.4 seconds, the figure that the length check below subtracts.
        body.cuts = QList<QList<double>>{{clip.startS + 0.2, clip.startS + 0.6}};
        body.format = QStringLiteral("card");
        AWAIT_OK(cut, m_client->cutClip(clip.id, body));
        QCOMPARE(cut->clip.overrides->format, QStringLiteral("card"));
        QVERIFY(cut->clip.versions && cut->clip.versions->size() >= 3);
        const auto recut = waitFor(readyAgain);
        QVERIFY(recut);
        for (const Clip &c : recut->clips) {
            if (c.id != clip.id)
                continue;
            // The cut is taken out of the render: the file is shorter than the span by what was cut.
            QVERIFY(qAbs(probe(*c.path).seconds - (c.endS - c.startS - 0.4)) < 0.35);
            // One cut in the middle leaves two pieces: from the start to 0.2 s, and from 0.6 s to
            // the end. A cut touching either end of the clip would leave only one.
            QCOMPARE(c.timeline->segments->size(), 2);
        }
        // Asked for a shorter clip, the engine tells the length the render will have, cut and all: the
        // clip's length once rendered, and the file's.
        AWAIT_OK(edited, m_client->editClip(clip.id, QStringLiteral("make it shorter")));
        QVERIFY(edited->clip.endS < clip.endS);
        QVERIFY(edited->note.contains(QStringLiteral("Stand-in")));
        // The length is read back out of the note's sentence, so its wording is part of what this
        // test fixes: "now", a number with one decimal, "s long".
        const QRegularExpressionMatch told =
            QRegularExpression(QStringLiteral("now (\\d+\\.\\d) s long")).match(edited->note);
        QVERIFY2(told.hasMatch(), qPrintable(edited->note));
        const auto shorter = waitFor(readyAgain);
        QVERIFY(shorter);
        for (const Clip &c : shorter->clips) {
            if (c.id != clip.id)
                continue;
            // The note gives one decimal, so it can differ from the true length by up to 0.05. For
            // example, 1.24 s is told as 1.2 and is off by 0.04. A note that forgot the cut would
            // be off by 0.4 and fail.
            QVERIFY2(qAbs(told.captured(1).toDouble() - c.durationS) <= 0.05,
                     qPrintable(edited->note + QStringLiteral(" / %1 s").arg(c.durationS)));
            QVERIFY(qAbs(probe(*c.path).seconds - c.durationS) < 0.35);
        }

        // Version 0 is the clip as it was first cut. Restoring it brings back the old title and
        // drops the cuts together, although they were changed in separate edits.
        AWAIT_OK(restored, m_client->restoreVersion(clip.id, 0));
        QCOMPARE(restored->clip.title, clip.title);
        QVERIFY(!restored->clip.edit->cuts);
        QVERIFY(waitFor(readyAgain));

        // An end past the video's is its end; captions off and a caption style read back as sent.
        ClipCutBody captions;
        captions.startS = clip.startS;
        // The source is only about 4 seconds long, so the end is far outside it. The engine is
        // expected to limit it to the video's length and not to refuse the request.
        captions.endS = 1000;
        captions.look = QStringLiteral("none");
        AWAIT_OK(off, m_client->cutClip(clip.id, captions));
        QCOMPARE(off->clip.endS, *videoIn(*current(), videoId)->durationS);
        // Choosing "none" as the look is stored as captions being switched off, and the resolved
        // style then reads "none" again. Both are checked because the app sends one form and reads
        // the other.
        QCOMPARE(off->clip.overrides->captions->enabled, std::optional(false));
        QCOMPARE(off->clip.resolvedCaptionStyle(), std::optional<QString>("none"));
        QVERIFY(waitFor(readyAgain));
        // And back to the start of the clip's own span, its first half second: what it gives up leaves room
        // for one more clip of the client's length beside it.
        ClipCutBody styled;
        styled.startS = clip.startS;
        styled.endS = clip.startS + 0.5;
        styled.captionStyle = QStringLiteral("clean");
        AWAIT_OK(on, m_client->cutClip(clip.id, styled));
        // Captions were off after the step before. Naming a style has to switch them on again, or
        // the choice would be stored without being seen.
        QCOMPARE(on->clip.overrides->captions->enabled, std::optional(true));
        QCOMPARE(on->clip.resolvedCaptionStyle(), std::optional<QString>("clean"));
        // The source is "person" now, while a fresh cut has "engine" there. It tells a style
        // someone picked from one the engine settled by itself.
        QVERIFY(on->clip.decisions->contains(ClipDecision{QStringLiteral("caption_style"),
                                                          QStringLiteral("clean"), QStringLiteral("person"),
                                                          std::nullopt}));
        QVERIFY(waitFor(readyAgain));

        ClipCutBody wrong;
        wrong.format = QStringLiteral("square");
        // An unknown format is refused before anything is queued, so there is no render to wait
        // for and the next request can follow directly.
        AWAIT_FAILS(refused, m_client->cutClip(clip.id, wrong), "http_422");

        AWAIT_OK(noted, m_client->editVideo(videoId, QStringLiteral("warmer colours")));
        QVERIFY(noted->job && noted->job->mode == u"rerender");
        // The predicate reads the video and its job without testing them. That is valid because
        // the video is deleted only at the end of this function and has had a job since it was
        // added.
        QVERIFY(waitFor([&](const Snapshot &s) { return !videoIn(s, videoId)->latestJob->isActive(); }));

        const Video video = *videoIn(*current(), videoId);
        const CastPerson host = *video.cast->host();
        const CastPerson guest = *video.cast->guest();
        // Both people are changed in one request. Sent one after the other, the first change would
        // leave the video with two guests and no host for a moment.
        AWAIT_OK(swapped, m_client->correctCast(
                              videoId, {CastChange{host.id, QStringLiteral("guest"), std::nullopt},
                                        CastChange{guest.id, QStringLiteral("host"), std::nullopt}}));
        QCOMPARE(swapped->cast->host()->id, guest.id);
        QVERIFY(swapped->cast->corrected);

        // Taken before the job starts, to compare the clips one by one afterwards. Paths and start
        // times that stay the same show that the old clips were carried over and not made again.
        const QList<Clip> before = clipsIn(*current(), videoId);
        AWAIT_OK(more, m_client->moreClips(videoId, 1, QString()));
        QCOMPARE(more->mode, QStringLiteral("more"));
        const auto withMore =
            waitFor([&](const Snapshot &s) { return !videoIn(s, videoId)->latestJob->isActive(); });
        QVERIFY(withMore);
        // The job found one more and took the clips there were over as they are: all three are its own, so
        // the video's latest job lists the old beside the new.
        const QList<Clip> after = clipsIn(*withMore, videoId);
        // Two clips from the cut and the one asked for make three. The job reports the same number
        // as ready and as expected, since it counts the clips it took over as well.
        QCOMPARE(after.size(), 3);
        const Job moreDone = *videoIn(*withMore, videoId)->latestJob;
        QCOMPARE(moreDone.status, QStringLiteral("succeeded"));
        QCOMPARE(moreDone.clipsReady, 3);
        QCOMPARE(moreDone.clipsExpected, std::optional<qint64>(3));
        for (const Clip &c : after)
            QCOMPARE(c.jobId, more->id);
        // The old clips are looked up by id, because the new one may stand anywhere among them in
        // the list.
        for (const Clip &old : before) {
            const auto kept =
                std::find_if(after.begin(), after.end(), [&](const Clip &c) { return c.id == old.id; });
            QVERIFY(kept != after.end());
            QCOMPARE(kept->path, old.path); // not rendered again
            QCOMPARE(kept->startS, old.startS);
        }

        // A re-render records the client's look as it is now, not the one the clips were cut with.
        Workspace restyled = current()->workspaces.first();
        // The flag is turned over rather than set, so the value differs from the one the clips
        // were cut with whatever the client had. A job that kept the old look is then sure to fail
        // the comparison.
        restyled.brand.tighten = !restyled.brand.tighten;
        WorkspacePatch look;
        look.brand = restyled.brand;
        AWAIT_OK(relooked, m_client->updateWorkspace(m_workspace, look));
        QCOMPARE(relooked->brand.tighten, restyled.brand.tighten);
        AWAIT_OK(rerendered, m_client->rerender(more->id));
        QCOMPARE(rerendered->status, QStringLiteral("queued"));
        QCOMPARE(rerendered->mode, QStringLiteral("rerender"));
        QVERIFY(rerendered->options && rerendered->options->brand);
        QCOMPARE(rerendered->options->brand->tighten, restyled.brand.tighten);
        // The whole look has to match the client's, not just the flag that was changed; a job that
        // took over that field alone would pass the check before this one.
        QCOMPARE(rerendered->options->brand, std::optional(relooked->brand));
        QVERIFY(waitFor([&](const Snapshot &s) { return !videoIn(s, videoId)->latestJob->isActive(); }));

        // A re-cut starts from the client's strategy as it is now; what the patch leaves out is the client's.
        Workspace client = current()->workspaces.first();
        client.strategy.angle = QStringLiteral("dry and exact");
        WorkspacePatch voice;
        voice.strategy = client.strategy;
        AWAIT_OK(changedClient, m_client->updateWorkspace(m_workspace, voice));
        JobOptionsPatch patch;
        patch.brief = QStringLiteral("only the jokes");
        AWAIT_OK(recutJob, m_client->retry(rerendered->id, patch));
        QCOMPARE(recutJob->options->brief, QStringLiteral("only the jokes"));
        // Only the brief was in the patch. Strategy and look therefore have to be the client's of
        // this moment, including the angle saved a few lines above and the look changed before.
        QCOMPARE(recutJob->options->strategy, std::optional(client.strategy));
        QCOMPARE(recutJob->options->brand, std::optional(client.brand));
        QVERIFY(waitFor([&](const Snapshot &s) { return !videoIn(s, videoId)->latestJob->isActive(); }));

        // Deleting with the files moves the video's folder to the trash and keeps the source.
        const QString folder = videoIn(*current(), videoId)->folder;
        // The folder's path was read beforehand, because the video is no longer in the snapshot
        // once it is deleted. The flag asks for the files to go as well.
        AWAIT_OK(deleted, m_client->deleteVideo(videoId, true));
        QVERIFY(!QFileInfo::exists(folder));
        // A desktop trash keeps its entries under Trash/files of the data directory, and that
        // directory was moved into the temporary one when the engine was started. The folder is
        // expected there under its own name.
        const QString trash = m_files.path() + QStringLiteral("/data/Trash/files/");
        QVERIFY(QFileInfo(trash + QFileInfo(folder).fileName()).isDir());
        QVERIFY(QFileInfo::exists(m_video));
        QVERIFY(!videoIn(*current(), videoId));
    }

    void storeRequestsOnClipsAndPictures()
    {
        const QString videoId = cutVideo();
        const auto s = current();
        const Clip clip = clipsIn(*s, videoId).first();
        // Only the third field of the patch, the review, is set. The two empty ones are left out
        // so that the request changes nothing else about the clip.
        AWAIT_OK(approved,
                 m_client->send<Clip>("PATCH", EnginePath("clips").id(clip.id), {},
                                      ClipPatch{std::nullopt, std::nullopt, QStringLiteral("approved")}));
        QCOMPARE(approved->review, QStringLiteral("approved"));
        // The word has the right type but is none the engine knows. It has to be refused, or a
        // clip could end up in a state that neither counts as judged nor as waiting.
        AWAIT_FAILS(bad,
                    m_client->send<Clip>("PATCH", EnginePath("clips").id(clip.id), {},
                                         ClipPatch{std::nullopt, std::nullopt, QStringLiteral("maybe")}),
                    "http_422");

        QString requestId;
        // Requests of all cuts are in the list, so this one is found by its video. The snapshot
        // was taken before the clip was approved, which does no harm, because approving does not
        // touch the requests.
        for (const ResourceRequest &r : *s->requests) {
            if (r.videoId == videoId)
                requestId = r.id;
        }
        QVERIFY(!requestId.isEmpty());
        AWAIT_OK(answered,
                 m_client->send<RequestResult>("POST", EnginePath("requests").id(requestId).then("answer"),
                                               {}, RequestAnswerBody{m_picture, std::nullopt, std::nullopt}));
        QCOMPARE(answered->request.status, QStringLiteral("answered"));
        // The picture stands on its clip, split with the speaker below.
        const QList<Clip> after = current()->clips;
        // The answer names the clip its picture belongs to, which need not be the one approved
        // above, so that clip is looked up again in a fresh snapshot.
        const Clip pictured = *std::find_if(after.begin(), after.end(),
                                            [&](const Clip &c) { return c.id == answered->request.clipId; });
        const QList<ClipInsert> inserts = pictured.edit->inserts.value_or(QList<ClipInsert>{});
        const auto picture =
            std::find_if(inserts.begin(), inserts.end(), [](const ClipInsert &i) { return i.isPicture(); });
        QVERIFY(picture != inserts.end());
        QCOMPARE(picture->image, std::optional(m_picture));
        QCOMPARE(picture->display, std::optional<QString>("split"));
        // The insert keeps what was asked for as its query, and its times again lie within the
        // clip's span in the source.
        QCOMPARE(picture->query, std::optional(answered->request.what));
        QVERIFY(picture->credit && picture->s >= pictured.startS && picture->e <= pictured.endS);
        // An answered request is closed. Skipping it now has to be a conflict, or the picture
        // would stay in the clip while its request says it was skipped.
        AWAIT_FAILS(twice, m_client->skipRequest(requestId), "conflict");
    }

    void usageCountsTheClipsApprovedThisMonth()
    {
        const QString videoId = cutVideo();
        QVERIFY(!videoId.isEmpty());
        WorkspacePatch patch;
        // Amounts are in the smallest unit of the currency, so 10000 in "usd" stands for 100
        // dollars. The plan is needed here because usage is read from the client's answer after it
        // has one.
        patch.plan = BillingPlan{QStringLiteral("Acme"),
                                 QStringLiteral("billing@acme.test"),
                                 QStringLiteral("usd"),
                                 10000,
                                 0,
                                 0,
                                 7};
        AWAIT_OK(planned, m_client->updateWorkspace(m_workspace, patch));
        QVERIFY(planned->usage);
        // Clips approved by earlier tests count in the same month, so the checks below go by the
        // difference to this number and not by a fixed total.
        const qint64 before = planned->usage->delivered;
        // The month is taken in UTC on both sides. In local time the two could disagree for some
        // hours around the turn of a month.
        QCOMPARE(planned->usage->period, QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM")));

        const Clip clip = clipsIn(*current(), videoId).first();
        auto review = [&](const QString &decision) {
            return m_client->send<Clip>("PATCH", EnginePath("clips").id(clip.id), {},
                                        ClipPatch{std::nullopt, std::nullopt, decision});
        };
        // Reads the number anew from a snapshot on each call. The -1 for a missing client or
        // missing usage cannot be mistaken for a count, since those start at 0.
        auto delivered = [&] {
            const auto s = current();
            for (const Workspace &w : s->workspaces) {
                if (w.id == m_workspace)
                    return w.usage ? w.usage->delivered : qint64(-1);
            }
            return qint64(-1);
        };
        AWAIT_OK(approved, review(QStringLiteral("approved")));
        QCOMPARE(delivered(), before + 1);
        // Approving again keeps the first approval; taking it back takes the clip out of the month.
        AWAIT_OK(again, review(QStringLiteral("approved")));
        // The number has to stay at one more than before. An engine that counted approvals instead
        // of approved clips would arrive at two more here.
        QCOMPARE(delivered(), before + 1);
        AWAIT_OK(rejected, review(QStringLiteral("rejected")));
        QCOMPARE(delivered(), before);
    }

    // Works on a client of its own, so that plans, references and invoices do not change the first
    // client. That one is needed only at the end, as the client that cannot be deleted because it
    // has videos.
    void clientOperations()
    {
        aVideoInTheClient();
        if (QTest::currentTestFailed())
            return;
        AWAIT_OK(ws, m_client->createWorkspace(QStringLiteral("Acme Podcast"), QStringLiteral("#3366FF")));
        QCOMPARE(ws->name, QStringLiteral("Acme Podcast"));
        QVERIFY(waitFor([&](const Snapshot &s) {
            return std::any_of(s.workspaces.begin(), s.workspaces.end(),
                               [&](const Workspace &w) { return w.id == ws->id; });
        }));

        WorkspacePatch patch;
        patch.plan = BillingPlan{QStringLiteral("Acme"),
                                 QStringLiteral("billing@acme.test"),
                                 QStringLiteral("usd"),
                                 50000,
                                 2,
                                 2500,
                                 14};
        // The strategy is sent as a whole, so it starts from the client's own copy with one field
        // changed. Starting from an empty one would reset the rest of it.
        Strategy strategy = ws->strategy;
        strategy.maxClips = 4;
        patch.strategy = strategy;
        AWAIT_OK(updated, m_client->updateWorkspace(ws->id, patch));
        QCOMPARE(updated->strategy.maxClips, 4);
        QVERIFY(updated->usage);

        AWAIT_OK(logo, m_client->setLogo(ws->id, m_picture));
        QCOMPARE(logo->brand.logo.path, m_picture);
        AWAIT_OK(noLogo, m_client->removeLogo(ws->id));
        QVERIFY(!noLogo->brand.logo.path);

        AWAIT_OK(measured, m_client->addReference(ws->id, m_video, QStringLiteral("pacing")));
        // The file is the 4-second source, and the bound leaves half a second for the encoder. A
        // link, in contrast, is accepted but not measured: its length stays 0 and the note is
        // there to tell the user.
        QVERIFY(measured->seconds > 3.5);
        AWAIT_OK(unread, m_client->addReference(ws->id, QStringLiteral("https://example.com/ref.mp4"),
                                                QStringLiteral("web")));
        QCOMPARE(unread->seconds, 0.0);
        QVERIFY(!unread->note.isEmpty());
        AWAIT_OK(set, m_client->removeReference(ws->id, unread->id));
        QCOMPARE(set->references.size(), 1);

        // What the engine read from the reference clips is its own: a copy saved from before the reading, or
        // one claiming a reading, changes neither the gap nor the reading. The measured reference is read a
        // moment after it was added: hold the client once that reading has landed, or a slow machine sees it
        // land between the held copy and the save.
        const auto held = waitFor([&](const Snapshot &s) {
            // Having no reference "reading" is the condition, and not having one that is "done". A
            // reading that ended in failure counts as landed too, since nothing will change after
            // it.
            return std::any_of(s.workspaces.begin(), s.workspaces.end(), [&](const Workspace &w) {
                return w.id == ws->id && w.references &&
                       std::none_of(w.references->begin(), w.references->end(),
                                    [](const ClipReference &r) { return r.readStatus == u"reading"; });
            });
        });
        QVERIFY(held);
        const auto heldClient = std::find_if(held->workspaces.begin(), held->workspaces.end(),
                                             [&](const Workspace &w) { return w.id == ws->id; });
        QVERIFY(heldClient != held->workspaces.end());
        const std::optional<double> engineGap = heldClient->brand.referenceGap;
        WorkspacePatch older;
        older.brand = ws->brand;
        // The value sent is always the opposite of what the engine has: none if it has a gap, 9.5
        // if it has none. With a single measured reference there is no gap yet, so 9.5 is sent and
        // has to be ignored.
        older.brand->referenceGap = engineGap ? std::nullopt : std::optional<double>(9.5);
        older.brand->referenceVary = QList<double>{1.0, 2.0};
        older.strategy = ws->strategy;
        older.strategy->referencesRead = ReferenceSynthesis{};
        older.strategy->referencesRead->references = 7;
        // The angle is the one change that belongs to the user. It has to arrive, which shows that
        // the engine leaves out only its own fields and does not drop the whole request.
        older.strategy->angle = QStringLiteral("calm");
        AWAIT_OK(kept, m_client->updateWorkspace(ws->id, older));
        // Compared with the client as held after the reading, not with the copy that was sent. All
        // three fields keep the engine's values, although the request contained others for each.
        QCOMPARE(kept->brand.referenceGap, engineGap);
        QCOMPARE(kept->brand.referenceVary, heldClient->brand.referenceVary);
        QCOMPARE(kept->strategy.referencesRead, heldClient->strategy.referencesRead);
        QCOMPARE(kept->strategy.angle, QStringLiteral("calm"));

        AWAIT_OK(invoice, m_client->createInvoice(ws->id));
        QCOMPARE(invoice->status, QStringLiteral("open"));
        // The total is just the monthly fee, 500 dollars in cents. This client has no clips at
        // all, so none is charged beyond the two its plan includes.
        QCOMPARE(invoice->total, 50000);
        QVERIFY(invoice->number && !invoice->number->isEmpty());
        AWAIT_OK(emailed, m_client->invoice(invoice->id, QStringLiteral("email")));
        AWAIT_OK(voided, m_client->invoice(invoice->id, QStringLiteral("void")));
        QCOMPARE(voided->status, QStringLiteral("void"));
        // A void invoice can no longer be sent, yet asking for its payment state right after is
        // still answered.
        AWAIT_FAILS(late, m_client->invoice(invoice->id, QStringLiteral("email")), "conflict");
        AWAIT_OK(refreshedOne, m_client->invoice(invoice->id, QStringLiteral("refresh")));
        AWAIT_OK(refreshed, m_client->send<Empty>("POST", EnginePath("invoices/refresh"), {}, {},
                                                  std::chrono::seconds(90)));
        // Voiding freed the month, so a second invoice can be raised in it. It gets a new number,
        // as the voided one keeps its own.
        AWAIT_OK(second, m_client->createInvoice(ws->id));
        QVERIFY(second->number != invoice->number);

        AWAIT_OK(draft, m_client->send<Strategy>(
                            "POST", EnginePath("strategy/draft"), {},
                            DraftBody{QStringLiteral("Weekly interviews with climate scientists"), ws->id}));
        QCOMPARE(draft->brief, QStringLiteral("Weekly interviews with climate scientists"));
        QVERIFY(draft->focus.contains(QStringLiteral("scientists")));

        AWAIT_OK(connect, m_client->connectYouTube(ws->id));
        QVERIFY(QUrl(connect->authUrl).isValid());
        // The sign-in has been started but nobody has opened its page, so there is no channel to
        // read from yet.
        AWAIT_FAILS(early, m_client->importYouTubeHistory(ws->id), "conflict");
        QCOMPARE(request("GET", connect->authUrl).status, 200); // the browser completes it, without the token
        // The address works a single time. Opening it again finds nothing, so an old link in a
        // browser's history cannot connect a channel later.
        QCOMPARE(request("GET", connect->authUrl).status, 404); // once
        AWAIT_OK(imported, m_client->importYouTubeHistory(ws->id));
        QVERIFY(imported->publishing && imported->publishing->channel && imported->publishing->history);
        // Connected with access to its analytics; the import reads 12 made-up Shorts over a few ticks.
        QCOMPARE(imported->publishing->channel->analytics, std::optional<bool>(true));
        QCOMPARE(imported->publishing->history->status, QStringLiteral("running"));
        // The total is known at once while the import still runs, which lets the app show
        // progress. The wait below ends only when all 12 are counted as imported.
        QCOMPARE(imported->publishing->history->total, 12);
        QVERIFY(waitFor([&](const Snapshot &s) {
            return std::any_of(s.workspaces.begin(), s.workspaces.end(), [&](const Workspace &w) {
                return w.id == ws->id && w.publishing->history->status == u"done" &&
                       w.publishing->history->imported == 12 && w.performance &&
                       w.performance->period ==
                           QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM"));
            });
        }));

        // A client with videos stays until they are removed; one without goes.
        const auto withClips = current();
        QVERIFY(withClips);
        QVERIFY(std::any_of(withClips->videos.begin(), withClips->videos.end(),
                            [&](const Video &v) { return v.workspaceId == m_workspace; }));
        // The refusal is checked in three ways: its code, a sentence that speaks of the videos,
        // and a new snapshot in which the client still stands. An engine that deleted first and
        // complained afterwards would fail the last one.
        AWAIT_FAILS(withVideos, m_client->send<Empty>("DELETE", EnginePath("workspaces").id(m_workspace)),
                    "conflict");
        QVERIFY(withVideos.failure().message.contains(QStringLiteral("videos")));
        const auto refused = current();
        QVERIFY(refused);
        QVERIFY(std::any_of(refused->workspaces.begin(), refused->workspaces.end(),
                            [&](const Workspace &w) { return w.id == m_workspace; }));
        // This client was given references, invoices and a channel but no video, so nothing keeps
        // it from being deleted.
        AWAIT_OK(removed, m_client->send<Empty>("DELETE", EnginePath("workspaces").id(ws->id)));
        const auto after = current();
        QVERIFY(std::none_of(after->workspaces.begin(), after->workspaces.end(),
                             [&](const Workspace &w) { return w.id == ws->id; }));
    }

    // A measured reference is answered "reading"; a later revision brings its made-up reading and "done",
    // and the client's reading sums up the read ones. The pacing (gap and tight-to-loose range) waits for
    // three measured references and goes again below three.
    void referencesAreReadThenPaced()
    {
        AWAIT_OK(ws, m_client->createWorkspace(QStringLiteral("Refs"), QStringLiteral("#18733F")));
        // Looks the client up by id in each snapshot and returns a copy. Tests before this one
        // leave the first client in the list, so a position would not do.
        const auto client = [&](const Snapshot &s) -> std::optional<Workspace> {
            for (const Workspace &w : s.workspaces) {
                if (w.id == ws->id)
                    return w;
            }
            return std::nullopt;
        };
        AWAIT_OK(first, m_client->addReference(ws->id, m_video, QStringLiteral("one")));
        QCOMPARE(first->readStatus, std::optional<QString>(QStringLiteral("reading")));
        // The answer comes before the reading is made, so it may not carry one yet. The app has to
        // learn of it through a later snapshot.
        QVERIFY(!first->read);
        // Taken after the reference was added, as a lower bound: the reading has to raise the
        // revision, or an app that long-polls would not be told of it.
        const qint64 measuredAt = current()->rev;
        AWAIT_OK(unmeasured,
                 m_client->addReference(ws->id, QStringLiteral("https://example.com/ref.mp4"), QString()));
        QCOMPARE(unmeasured->readStatus, std::optional<QString>(QStringLiteral("failed")));

        // The reference added first is the local file, and it stays first in the list. The link
        // added after it has failed and would never become "done".
        const auto read = waitFor([&](const Snapshot &s) {
            const auto w = client(s);
            return w && w->references && w->references->first().readStatus == u"done";
        });
        QVERIFY(read);
        QVERIFY(read->rev > measuredAt);
        Workspace w = *client(*read);
        const ClipReference one = w.references->first();
        QVERIFY(one.read);
        QVERIFY(one.read->took.contains(QStringLiteral("stand-in")));
        QCOMPARE(one.read->rules.size(), 1);
        QCOMPARE(one.read->shape, QStringLiteral("story"));
        QVERIFY(!w.references->last().read); // not measured, never read
        QVERIFY(w.strategy.referencesRead);
        // The client has two references, but only the one that was read is counted. The failed
        // link adds neither to this number nor to the shapes and rules.
        QCOMPARE(w.strategy.referencesRead->references, 1);
        QCOMPARE(w.strategy.referencesRead->shapes, QList<QString>{QStringLiteral("story")});
        QCOMPARE(w.strategy.referencesRead->payoffBy, std::optional<QString>(QStringLiteral("guest")));
        QCOMPARE(w.strategy.referencesRead->rules, one.read->rules);
        // Parts that no single reading supplies stay empty rather than being filled with zeros, so
        // the app can leave them out.
        QVERIFY(!w.strategy.referencesRead->onScreen && !w.strategy.referencesRead->captions &&
                !w.strategy.referencesRead->wordsPerS);
        // One measured reference is below the three that pacing needs, so neither the gap nor its
        // range may appear yet.
        QVERIFY(!w.brand.referenceGap && !w.brand.referenceVary);

        AWAIT_OK(second, m_client->addReference(ws->id, m_video, QStringLiteral("two")));
        AWAIT_OK(third, m_client->addReference(ws->id, m_video, QStringLiteral("three")));
        const auto paced = waitFor([&](const Snapshot &s) {
            const auto c = client(s);
            // Waits for the client's summary to count three, not for the status of the last
            // reference. The summary and the pacing are what is compared below.
            return c && c->strategy.referencesRead && c->strategy.referencesRead->references == 3;
        });
        QVERIFY(paced);
        w = *client(*paced);
        // Three readings give two shapes, so a shape that occurs twice is listed once. The order
        // is that in which they first appear.
        QCOMPARE(w.strategy.referencesRead->shapes,
                 (QList<QString>{QStringLiteral("story"), QStringLiteral("question_answer")}));
        QCOMPARE(w.strategy.referencesRead->rules.size(), 1); // the three are equally long: one rule
        // The range goes from 1.75 to 3.5 seconds, 0.7 and 1.4 times the gap of 2.5. The values
        // are decimals worked out by the engine, hence the fuzzy comparison.
        QVERIFY(w.brand.referenceGap && qFuzzyCompare(*w.brand.referenceGap, 2.5));
        QVERIFY(w.brand.referenceVary && w.brand.referenceVary->size() == 2);
        QVERIFY(qFuzzyCompare(w.brand.referenceVary->at(0), 1.75)); // tight and loose shots
        QVERIFY(qFuzzyCompare(w.brand.referenceVary->at(1), 3.5));

        // Removing one of the three measured files leaves two, under the limit. The gap and range
        // have to go again, while the summary stays and now counts two; the failed link is still
        // not among them.
        AWAIT_OK(fewer, m_client->removeReference(ws->id, second->id));
        QVERIFY(!fewer->targetGap);
        w = *client(*current());
        QVERIFY(!w.brand.referenceGap && !w.brand.referenceVary);
        QCOMPARE(w.strategy.referencesRead->references, 2);
        AWAIT_OK(removed, m_client->send<Empty>("DELETE", EnginePath("workspaces").id(ws->id)));
    }

    // Follows approved clips through everything that leaves the engine: channel, weekly plan,
    // publication, review link and watched account. The parts build on each other, and the channel
    // is deleted at the end because the next test connects its own.
    void publishingOperations()
    {
        const QString videoId = cutVideo();
        const auto s = current();
        const QList<Clip> clips = clipsIn(*s, videoId);
        for (const Clip &clip : clips) {
            AWAIT_OK(approved,
                     m_client->send<Clip>("PATCH", EnginePath("clips").id(clip.id), {},
                                          ClipPatch{std::nullopt, std::nullopt, QStringLiteral("approved")}));
        }

        const auto withChannel = connectYouTube();
        QVERIFY(withChannel);
        const Channel channel = withChannel->channels->first();
        // Connecting YouTube there is also where the client publishes.
        QVERIFY(std::any_of(withChannel->workspaces.begin(), withChannel->workspaces.end(),
                            [&](const Workspace &w) {
                                // The flag is optional, so it is compared with true: a channel
                                // that says nothing about analytics does not match, just like one
                                // that has none.
                                return w.id == m_workspace && w.publishing && w.publishing->channel &&
                                       w.publishing->channel->analytics == true;
                            }));
        QCOMPARE(channel.role, QStringLiteral("main"));
        QCOMPARE(channel.status, QStringLiteral("active"));

        // A channel whose connection ended waits to be signed in again; connecting its platform again renews
        // that channel rather than adding another.
        QCOMPARE(m_engine->send("POST", QStringLiteral("_standin/channels/%1/expire").arg(channel.id)).status,
                 200);
        QCOMPARE(m_engine->send("POST", QStringLiteral("_standin/channels/nothing/expire")).status, 404);
        // The expiry is reported through the snapshot as "reconnect". Without waiting for it, the
        // check for renewal below could be met by a snapshot from before the channel had expired.
        QVERIFY(waitFor([&](const Snapshot &s) { return s.channels->first().status == u"reconnect"; }));
        AWAIT_OK(again, m_client->connectChannel(m_workspace, QStringLiteral("youtube")));
        QCOMPARE(request("GET", again->authUrl).status, 200);
        const auto renewed =
            waitFor([&](const Snapshot &s) { return s.channels->first().status != u"reconnect"; });
        QVERIFY(renewed);
        // Still one channel and the same id: signing in again revived the old entry. A second
        // entry would lose the posts and plans that refer to the first by its id.
        QCOMPARE(renewed->channels->size(), 1);
        QCOMPARE(renewed->channels->first().id, channel.id);
        QCOMPARE(renewed->channels->first().status, QStringLiteral("active"));

        ChannelPatch channelPatch;
        // Only the times of day are set; the two empty fields leave the rest of the schedule as it
        // was. The hour of 08:30 comes back in the plan's dates further down.
        channelPatch.schedule =
            ChannelPatch::Schedule{QList<QString>{QStringLiteral("08:30")}, std::nullopt, std::nullopt};
        AWAIT_OK(changed, m_client->updateChannel(channel.id, channelPatch));
        QCOMPARE(changed->schedule.slots, QList<QString>{QStringLiteral("08:30")});
        AWAIT_OK(importedChannel, m_client->importChannel(channel.id));
        QVERIFY(importedChannel->audience.refreshedAt);

        // The draft takes every approved clip of the client in the order they were made, on the days the
        // channel has room for under its cadence (one a day): a day that has its post already takes no second
        // one. A clip posted or planned already (by a function before this one) it leaves alone.
        QList<QString> approvedClips;
        // Works out from a snapshot which clips the engine should propose, by the same conditions:
        // approved, rendered, of this client, and neither posted nor on a plan that still stands.
        const auto before = current();
        QSet<QString> clientsVideos;
        for (const Video &v : before->videos) {
            if (v.workspaceId == m_workspace)
                clientsVideos.insert(v.id);
        }
        QSet<QString> taken;
        for (const Publication &p : before->publications.value_or(QList<Publication>()))
            taken.insert(p.clipId);
        for (const PostingPlan &p : before->plans.value_or(QList<PostingPlan>())) {
            // A plan that was set aside no longer holds its clips, so they count as free again.
            // Leaving out this test would make the expected list too short after any rejected
            // plan.
            if (p.status != u"rejected") {
                for (const PlanItem &item : p.items)
                    taken.insert(item.clipId);
            }
        }
        for (const Clip &c : before->clips) {
            if (c.review == u"approved" && c.status == u"ready" && clientsVideos.contains(c.videoId) &&
                !taken.contains(c.id))
                approvedClips.append(c.id);
        }
        // Two are the least the rest can work with: one is published by hand, and at least one has
        // to remain for the plan.
        QVERIFY(approvedClips.size() >= 2);
        // This week's draft never puts a post at a time already gone (late on a Sunday nothing is left, and
        // the draft says so); set aside, it holds no clip back.
        const QDateTime draftedAfter = QDateTime::currentDateTimeUtc();
        // Both outcomes are valid here, depending on the day and hour the test runs, so the result
        // is looked at by hand. AWAIT_OK would make the test fail late on a Sunday.
        auto thisWeek = await(m_client->draftPlan(m_workspace, std::nullopt));
        if (thisWeek.ok()) {
            for (const PlanItem &item : thisWeek->items)
                QVERIFY2(QDateTime::fromString(item.at, Qt::ISODate) > draftedAfter, qPrintable(item.at));
            // Setting the plan aside frees its clips. Left as proposed, it would keep them, and
            // the draft for 2030 below would find nothing to plan.
            AWAIT_OK(setAside, m_client->plan(thisWeek->id, QStringLiteral("reject")));
        } else {
            QCOMPARE(thisWeek.failure().engine.code, QStringLiteral("conflict"));
        }
        // Monday of the week drafted holds a post already (the first approved clip, published by hand).
        AWAIT_OK(byHand,
                 m_client->send<PublicationList>(
                     "POST", EnginePath("publications"), {},
                     PublishBody{m_workspace,
                                 {approvedClips.first()},
                                 QStringLiteral("public"),
                                 PublishSchedule{QStringLiteral("2030-01-07"), QStringLiteral("08:30"),
                                                 QStringLiteral("UTC"), 1}}));
        QCOMPARE(byHand->publications.size(), 1);
        AWAIT_OK(plan, m_client->draftPlan(m_workspace, QStringLiteral("2030-01-09")));
        // The date asked for, 9 January 2030, is a Wednesday. The plan begins on the Monday of
        // that week, the 7th, so any day names its whole week.
        QCOMPARE(plan->weekStart, QStringLiteral("2030-01-07"));
        QCOMPARE(plan->status, QStringLiteral("proposed"));
        QList<QString> drafted;
        for (const PlanItem &item : plan->items)
            drafted.append(item.clipId);
        // The first clip is left out because it was just published by hand, which makes it a
        // posted clip like those collected above.
        const QList<QString> waiting = approvedClips.mid(1);
        // At one post a day and with Monday taken, six days are left. Eight waiting clips would
        // therefore give the first six of them, and two would give both.
        QCOMPARE(drafted, waiting.first(std::min<qsizetype>(waiting.size(), 6)));
        QVERIFY(plan->note.startsWith(QStringLiteral("Stand-in plan: ")));
        // Tuesday is the first free day, at the time of day set for the channel. The schedule's
        // times are read as UTC here, so 08:30 stays 08:30.
        QCOMPARE(plan->items.first().at, QStringLiteral("2030-01-08T08:30:00Z"));
        if (plan->items.size() > 1)
            QCOMPARE(plan->items[1].at, QStringLiteral("2030-01-09T08:30:00Z"));
        // The person takes the first clip off the week and places it again by hand on Saturday.
        QList<PlanItem> items = plan->items;
        // Taking the clip out of the list and adding it again gives it a new place. The edited
        // plan is sent whole, so a clip left out of it would simply be off the plan.
        const PlanItem moved = items.takeFirst();
        items.append(PlanItem{moved.clipId, channel.id, QStringLiteral("2030-01-12T10:00:00Z"),
                              QStringLiteral("Added by hand"), std::nullopt});
        AWAIT_OK(edited, m_client->updatePlan(plan->id, items));
        QList<QString> editedIds;
        for (const PlanItem &item : edited->items)
            editedIds.append(item.clipId);
        // The moved clip has to come last and appear once. Saturday at 10:00 may share the day
        // with a drafted post, as the limit of one a day binds the draft and not the person.
        QCOMPARE(editedIds, drafted.mid(1) + QList<QString>{moved.clipId});
        QCOMPARE(edited->items.last().at, QStringLiteral("2030-01-12T10:00:00Z"));
        QCOMPARE(edited->items.last().reason, QStringLiteral("Added by hand"));
        AWAIT_OK(approvedPlan, m_client->plan(plan->id, QStringLiteral("approve")));
        QCOMPARE(approvedPlan->status, QStringLiteral("approved"));
        // Approving turns each item into a publication, and the item then carries its id. The
        // decision is final, so rejecting the plan afterwards is a conflict.
        QVERIFY(approvedPlan->items.first().publicationId);
        AWAIT_FAILS(decided, m_client->plan(plan->id, QStringLiteral("reject")), "conflict");
        // Every approved clip is posted or planned now: a draft has nothing new to propose, says so and
        // leaves no plan behind.
        const qsizetype plansBefore = current()->plans->size();
        AWAIT_FAILS(nothing, m_client->draftPlan(m_workspace, QStringLiteral("2030-01-14")), "conflict");
        QCOMPARE(nothing.failure().engine.message,
                 QStringLiteral("There is nothing to plan: no approved clip is waiting to be posted."));
        // The refused draft must not leave an empty plan behind. The count is compared, since the
        // plans made above are still in the list.
        QCOMPARE(current()->plans->size(), plansBefore);
        AWAIT_OK(cancelledByHand,
                 m_client->publication(byHand->publications.first().id, QStringLiteral("cancel")));

        // The time is local to Berlin, which has summer time on 1 May and is two hours ahead of
        // UTC. 10:00 there has to be stored as 08:00 UTC; an offset fixed at winter time would
        // give 09:00.
        PublishSchedule schedule{QStringLiteral("2031-05-01"), QStringLiteral("10:00"),
                                 QStringLiteral("Europe/Berlin"), 2};
        AWAIT_OK(list,
                 m_client->send<PublicationList>(
                     "POST", EnginePath("publications"), {},
                     PublishBody{m_workspace, {clips.first().id}, QStringLiteral("unlisted"), schedule}));
        QCOMPARE(list->publications.size(), 1);
        const Publication pub = list->publications.first();
        QCOMPARE(pub.scheduledAt, QStringLiteral("2031-05-01T08:00:00Z"));
        AWAIT_OK(cancelled, m_client->publication(pub.id, QStringLiteral("cancel")));
        QCOMPARE(cancelled->status, QStringLiteral("canceled"));
        // Retrying a cancelled publication puts it back among the scheduled ones. The checks below
        // then expect it to start within their wait, although its date lies in 2031.
        AWAIT_OK(retried, m_client->publication(pub.id, QStringLiteral("retry")));
        QCOMPARE(retried->status, QStringLiteral("scheduled"));
        // Nothing is uploaded: a publication that falls due goes "uploading", then "published" on a page of
        // the stand-in that says so, with made-up numbers for its age.
        const auto publicationIn = [&](const Snapshot &s) -> std::optional<Publication> {
            // The id is the one from the list above. Other publications, those made by approving
            // the plan, are in the snapshot as well and must not be taken for it.
            for (const Publication &p : *s.publications) {
                if (p.id == pub.id)
                    return p;
            }
            return std::nullopt;
        };
        // The two waits come one after the other on purpose: the first has to see the upload under
        // way, which a single wait for "published" would not prove.
        QVERIFY(waitFor([&](const Snapshot &s) {
            const auto p = publicationIn(s);
            return p && p->status == u"uploading" && p->progress < 100;
        }));
        const auto published = waitFor([&](const Snapshot &s) {
            const auto p = publicationIn(s);
            return p && p->status == u"published";
        });
        QVERIFY(published);
        const Publication out = *publicationIn(*published);
        QVERIFY(out.publishedAt && out.url && out.views);
        // Its YouTube channel was connected above with analytics access: the post has its analytics.
        QVERIFY(out.analytics && out.analytics->averageViewPercentage);
        QCOMPARE(out.analytics->retention.size(), 20);
        QVERIFY(out.analytics->retention.first() >= out.analytics->retention.last());
        QVERIFY(!out.outcomes); // not a day old yet
        QVERIFY(
            std::any_of(published->workspaces.begin(), published->workspaces.end(), [&](const Workspace &w) {
                // The client's totals count this one published post, and its views equal the
                // post's own. The publications still scheduled for 2030 add nothing.
                return w.id == m_workspace && w.performance && w.performance->published == 1 &&
                       w.performance->views == out.views.value();
            }));
        const Answer postPage = request("GET", *out.url); // open, as a browser opens it
        QCOMPARE(postPage.status, 200);
        QVERIFY(postPage.body.contains("did not go to YouTube"));
        QVERIFY(std::any_of(published->watching->begin(), published->watching->end(), [&](const Watching &w) {
            // The client's own posts also appear beside the accounts it watches, with the same
            // address, so the two can be compared with each other.
            return w.workspaceId == m_workspace && w.own.published == 1 && w.own.posts.size() == 1 &&
                   w.own.posts.first().url == out.url;
        }));
        AWAIT_FAILS(notCancelled, m_client->publication(pub.id, QStringLiteral("cancel")), "conflict");
        // Thirty hours later, read again: more views, and the one-day outcome.
        QCOMPARE(request("POST", m_engine->url(QStringLiteral("_standin/age")), m_engine->token(),
                         QByteArray(R"({"hours": 30})"))
                     .status,
                 200);
        AWAIT_OK(refreshed, m_client->send<Empty>("POST", EnginePath("publications/refresh")));
        // Waits for both signs of a new reading, since views alone grow without an outcome. After
        // 30 hours the post has passed the first day, so it has exactly the outcome "d1" and no
        // later one.
        const auto aged = waitFor([&](const Snapshot &s) {
            const auto p = publicationIn(s);
            return p && p->outcomes && p->views > out.views;
        });
        QVERIFY(aged);
        const Publication older = *publicationIn(*aged);
        QCOMPARE(older.outcomes->size(), 1);
        QCOMPARE(older.outcomes->first().ageBucket, QStringLiteral("d1"));
        QVERIFY(older.outcomes->first().engagedViews && older.outcomes->first().baseline &&
                older.outcomes->first().logRel);

        AWAIT_OK(review, m_client->send<Review>("POST", EnginePath("reviews"), {},
                                                ReviewBody{m_workspace,
                                                           {clips.first().id},
                                                           QStringLiteral("This week"),
                                                           QStringLiteral("Tell me which you like")}));
        // The link uploads a job step at a time: 0 %, 50 %, then live with its page's address.
        QCOMPARE(review->status, QStringLiteral("uploading"));
        QCOMPARE(review->progress, 0);
        QVERIFY(!review->url);
        // The predicate fills this list while the wait is running, so it shows which steps the
        // polls came across and in which order.
        QList<qint64> seen;
        const auto live = waitFor([&](const Snapshot &s) {
            for (const Review &r : *s.reviews) {
                if (r.id != review->id)
                    continue;
                // A value is noted only when it differs from the last one. The same progress seen
                // in two polls would otherwise look like a step of its own.
                if (r.status == u"uploading" && (seen.isEmpty() || seen.last() != r.progress))
                    seen << r.progress;
                return r.status == u"live";
            }
            return false;
        });
        QVERIFY(live);
        // Polls can miss a step, so each run of steps that goes forward is accepted, even none at
        // all. What fails is 50 followed by 0, or a number that is neither.
        QVERIFY2(seen.isEmpty() || seen == QList<qint64>{0} || seen == (QList<qint64>{0, 50}) ||
                     seen == QList<qint64>{50},
                 "an upload only goes forward");
        const Review upload = *std::find_if(live->reviews->begin(), live->reviews->end(),
                                            [&](const Review &r) { return r.id == review->id; });
        QCOMPARE(upload.progress, 100);
        QVERIFY(upload.url);
        const QString page = *upload.url;
        // Opening the page is also what the engine notes as the client having seen it. The wait
        // after it is for that mark.
        QCOMPARE(request("GET", page).status, 200);
        QVERIFY(
            waitFor([&](const Snapshot &s) { return !s.reviews->isEmpty() && s.reviews->first().viewedAt; }));

        // The client answers each clip on the page, without the engine's token: changes with a note (shown
        // back escaped), then approval; only the link's own clips, and only through its id.
        const QString answer = page + QStringLiteral("/answer");
        // The id goes into a form body, so it is encoded first; a character with a meaning there
        // would otherwise cut the field short.
        const QByteArray clipField = "clip=" + QUrl::toPercentEncoding(clips.first().id);
        // The form body decodes to the note "Shorter <please>": the plus is a space and the two
        // codes are the angle brackets. The page has to show them as text and not as a tag.
        const Answer changes =
            request("POST", answer, {}, clipField + "&answer=changes&note=Shorter+%3Cplease%3E");
        QCOMPARE(changes.status, 200);
        QVERIFY(changes.body.contains("Shorter &lt;please&gt;"));
        const auto asked = waitFor([&](const Snapshot &s) {
            const auto c = std::find_if(s.clips.begin(), s.clips.end(),
                                        [&](const Clip &c) { return c.id == clips.first().id; });
            return c->clientReview == u"changes" && !s.reviews->isEmpty() && s.reviews->first().answered == 1;
        });
        QVERIFY(asked);
        // The note is kept as it was written, and escaping happens only when the page is built.
        // Storing the escaped form would show "&lt;" to the user in the app.
        QCOMPARE(clipsIn(*asked, videoId).first().clientNote, std::optional<QString>("Shorter <please>"));
        // The link was made for the first clip only. The last clip exists and belongs to the same
        // video, yet an answer for it has to find nothing.
        QCOMPARE(request("POST", answer, {},
                         "clip=" + QUrl::toPercentEncoding(clips.last().id) + "&answer=approved")
                     .status,
                 404);
        QCOMPARE(request("POST", m_engine->url(QStringLiteral("review/rev_unknown/answer")), {},
                         clipField + "&answer=approved")
                     .status,
                 404);
        // An unknown answer is a bad request, while a clip that is not on the link is not found.
        // The earlier answer stays in place until the valid one that follows.
        QCOMPARE(request("POST", answer, {}, clipField + "&answer=maybe").status, 400);
        QCOMPARE(request("POST", answer, {}, clipField + "&answer=approved").status, 200);
        QVERIFY(waitFor([&](const Snapshot &s) {
            const Clip c = clipsIn(s, videoId).first();
            // Approval replaces the request for changes together with its note. A note left behind
            // would read as an open wish on an approved clip.
            return c.clientReview == u"approved" && !c.clientNote;
        }));
        const QJsonArray journal = m_engine->get(QStringLiteral("_standin/journal"))
                                       .object()
                                       .value(QStringLiteral("entries"))
                                       .toArray();
        QVERIFY(std::any_of(journal.begin(), journal.end(), [&](const QJsonValue &entry) {
            return entry.toObject().value(QStringLiteral("path")).toString() ==
                   QStringLiteral("/review/%1/answer").arg(review->id);
        }));
        AWAIT_OK(takenDown, m_client->send<Empty>("DELETE", EnginePath("reviews").id(review->id)));

        // A clip without its rendered file cannot be uploaded: the link fails and names it.
        const Clip unrendered = clips.last();
        QVERIFY(unrendered.path);
        // The file is only moved aside, so the clip still counts as ready in the engine and its
        // path stays set. This is the state in which an upload finds out that the file is missing.
        const QString aside = *unrendered.path + QStringLiteral(".aside");
        QVERIFY(QFile::rename(*unrendered.path, aside));
        AWAIT_OK(broken,
                 m_client->send<Review>(
                     "POST", EnginePath("reviews"), {},
                     ReviewBody{m_workspace, {clips.first().id, unrendered.id}, QString(), QString()}));
        const auto failed = waitFor([&](const Snapshot &s) {
            return std::any_of(s.reviews->begin(), s.reviews->end(),
                               [&](const Review &r) { return r.id == broken->id && r.status == u"failed"; });
        });
        // The file is put back before the result of the wait is checked. The other way round, a
        // failed check would leave the function with the clip's file still under the wrong name.
        QVERIFY(QFile::rename(aside, *unrendered.path));
        QVERIFY(failed);
        const Review fail = *std::find_if(failed->reviews->begin(), failed->reviews->end(),
                                          [&](const Review &r) { return r.id == broken->id; });
        // The link had two clips, one of them intact. The error has to name the one that is
        // missing by its title, so that the user knows which to render again.
        QVERIFY2(fail.error && fail.error->contains(unrendered.title),
                 qPrintable(fail.error.value_or(QString())));
        QVERIFY(!fail.url);
        AWAIT_OK(brokenDown, m_client->send<Empty>("DELETE", EnginePath("reviews").id(broken->id)));

        AWAIT_OK(watched, m_client->watch(m_workspace, QStringLiteral("https://www.youtube.com/@somebody")));
        QCOMPARE(watched->platform, QStringLiteral("youtube"));
        // The name is taken from the address without its @. Platform and name are known at once;
        // everything else about the account comes with the first reading.
        QCOMPARE(watched->handle, QStringLiteral("somebody"));
        QCOMPARE(watched->status, QStringLiteral("waiting"));
        // Read at a later tick into made-up followers, medians and eight posts, said to be made up.
        const auto read = waitFor([&](const Snapshot &s) {
            return std::any_of(s.watching->begin(), s.watching->end(), [&](const Watching &w) {
                return !w.accounts.isEmpty() && w.accounts.first().id == watched->id &&
                       w.accounts.first().status == u"ok";
            });
        });
        QVERIFY(read);
        WatchedAccount account;
        for (const Watching &w : *read->watching) {
            // The client watches a single account, so the first is the right one. If the client
            // were missing, the account would stay empty and the next check would fail.
            if (w.workspaceId == m_workspace)
                account = w.accounts.first();
        }
        QVERIFY(account.followers && account.medianViews);
        QCOMPARE(account.posts.size(), 8);
        QVERIFY(account.message && account.message->contains(QStringLiteral("Made-up")));
        QVERIFY(account.posts.first().thumbnail && !account.posts.first().curve.isEmpty());
        const Answer thumbnail = request("GET", *account.posts.first().thumbnail);
        QCOMPARE(thumbnail.status, 200);
        // BM are the first two characters of a bitmap file, so the address gives a real picture
        // and not a page with an error message.
        QVERIFY(thumbnail.body.startsWith("BM"));
        QCOMPARE(request("GET", account.posts.first().url).status, 200);
        AWAIT_OK(checked, m_client->checkWatched(watched->id));
        QVERIFY(checked->checkedAt);
        // The numbers come from the address: the same reading again.
        QCOMPARE(checked->followers, account.followers);
        QCOMPARE(checked->posts.size(), 8);
        AWAIT_FAILS(notAProfile, m_client->watch(m_workspace, QStringLiteral("https://example.com/x")),
                    "http_422");
        // The refused address must not appear in the list, so the client still watches exactly one
        // account.
        QVERIFY(waitFor([&](const Snapshot &s) {
            return std::any_of(s.watching->begin(), s.watching->end(), [&](const Watching &w) {
                return w.workspaceId == m_workspace && w.accounts.size() == 1;
            });
        }));
        AWAIT_OK(unwatched, m_client->send<Empty>("DELETE", EnginePath("watched").id(watched->id)));
        // The next test connects a channel and takes the first one it finds, so this one has to be
        // gone by then.
        AWAIT_OK(forgotten, m_client->send<Empty>("DELETE", EnginePath("channels").id(channel.id)));
    }

    // A rejected clip is never posted: rejecting it cancels the posts it has waiting and takes it off every
    // plan not set aside; it cannot be published or retried until it is approved again, and approving it
    // again brings nothing back by itself.
    void aRejectedClipIsWithdrawnFromPosting()
    {
        const QString videoId = cutVideo();
        QVERIFY(!videoId.isEmpty());
        const QList<Clip> clips = clipsIn(*current(), videoId);
        QVERIFY(clips.size() >= 2);
        const auto review = [&](const Clip &clip, const QString &word) {
            return m_client->send<Clip>("PATCH", EnginePath("clips").id(clip.id), {},
                                        ClipPatch{std::nullopt, std::nullopt, word});
        };
        for (const Clip &clip : clips) {
            AWAIT_OK(approved, review(clip, QStringLiteral("approved")));
        }
        const auto withChannel = connectYouTube();
        QVERIFY(withChannel);
        const Channel channel = withChannel->channels->first();

        const Clip posted = clips[0];
        const Clip planned = clips[1];
        AWAIT_OK(list, m_client->send<PublicationList>(
                           "POST", EnginePath("publications"), {},
                           PublishBody{m_workspace,
                                       {posted.id},
                                       QStringLiteral("public"),
                                       PublishSchedule{QStringLiteral("2032-12-18"), QStringLiteral("17:00"),
                                                       QStringLiteral("UTC"), 1}}));
        const Publication pub = list->publications.first();
        QCOMPARE(pub.status, QStringLiteral("scheduled"));
        // The scheduled clip is taken already, so the draft leaves it out. The other one is still
        // free, which means that there is something to plan and the draft succeeds.
        AWAIT_OK(plan, m_client->draftPlan(m_workspace, QStringLiteral("2032-12-20")));
        QList<PlanItem> items = plan->items;
        // The draft may have placed this clip anywhere in the week or, with many clips waiting,
        // not at all. Removing it first and adding it by hand puts it on the plan exactly once in
        // either case.
        items.removeIf([&](const PlanItem &item) { return item.clipId == planned.id; });
        items.append(PlanItem{planned.id, channel.id, QStringLiteral("2032-12-24T10:00:00Z"),
                              QStringLiteral("Added by hand"), std::nullopt});
        AWAIT_OK(edited, m_client->updatePlan(plan->id, items));

        AWAIT_OK(rejectedPosted, review(posted, QStringLiteral("rejected")));
        AWAIT_OK(rejectedPlanned, review(planned, QStringLiteral("rejected")));
        const auto publicationIn = [&](const Snapshot &s) {
            for (const Publication &p : *s.publications) {
                if (p.id == pub.id)
                    return p;
            }
            // A missing publication gives an empty one. Its status matches nothing that is
            // expected, so the comparison fails with a message instead of the test reading an
            // empty optional.
            return Publication{};
        };
        const auto planIn = [&](const Snapshot &s) {
            for (const PostingPlan &p : *s.plans) {
                if (p.id == plan->id)
                    return p;
            }
            return PostingPlan{};
        };
        const auto withdrawn = current();
        QCOMPARE(publicationIn(*withdrawn).status, QStringLiteral("canceled"));
        const PostingPlan after = planIn(*withdrawn);
        // Losing a clip does not decide the plan: it stays proposed with its other items. It is
        // one item shorter, as the scheduled clip was not on it.
        QCOMPARE(after.status, QStringLiteral("proposed"));
        QCOMPARE(after.items.size(), items.size() - 1);
        QVERIFY(std::none_of(after.items.begin(), after.items.end(),
                             [&](const PlanItem &item) { return item.clipId == planned.id; }));

        // Both ways back are tried, retrying the old publication and making a new one. Each has to
        // be refused while the clip is rejected.
        AWAIT_FAILS(retried, m_client->publication(pub.id, QStringLiteral("retry")), "conflict");
        AWAIT_FAILS(publishedAgain,
                    m_client->send<PublicationList>(
                        "POST", EnginePath("publications"), {},
                        PublishBody{m_workspace, {posted.id}, QStringLiteral("public"), std::nullopt}),
                    "conflict");
        QVERIFY(publishedAgain.failure().engine.message.contains(u"rejected"));
        AWAIT_OK(approvedAgain, review(posted, QStringLiteral("approved")));
        // Approval makes the clip available again but does not revive the post, which someone has
        // to schedule anew. Otherwise changing a review back and forth could publish a clip
        // unexpectedly.
        QCOMPARE(publicationIn(*current()).status, QStringLiteral("canceled"));

        // The plan and the channel are cleared away so that they hold no clips and do not stand in
        // for the channel of another test.
        AWAIT_OK(setAside, m_client->plan(plan->id, QStringLiteral("reject")));
        AWAIT_OK(forgotten, m_client->send<Empty>("DELETE", EnginePath("channels").id(channel.id)));
    }

    // Goes through the parts that look at all the work done so far: findings, notes in the vault,
    // caption styles, settings and the agent. It needs one judged clip to start with, as without
    // any there is nothing to find.
    void learningAgentSettingsAndCatalogues()
    {
        aJudgedClipInTheClient();
        if (QTest::currentTestFailed())
            return;
        AWAIT_OK(run, m_client->send<LearningRun>("POST", EnginePath("learning/run"), {}, {},
                                                  std::chrono::seconds(120)));
        QVERIFY(run->findings >= 1); // clips were judged above
        AWAIT_OK(report, m_client->learning(m_workspace));
        QCOMPARE(report->workspaceId, m_workspace);
        QVERIFY(!report->findings.isEmpty());
        AWAIT_OK(brief, m_client->brief(m_workspace, QStringLiteral("find")));
        QCOMPARE(brief->stage, QStringLiteral("find"));
        QVERIFY(brief->findingIds.contains(report->findings.first().id));
        // The user's own note, without tavo's front matter, where tavo would write one of its own.
        const QString vault = m_engine->home() + QStringLiteral("/vault");
        QVERIFY(QDir().mkpath(vault + QStringLiteral("/mine")));
        const QByteArray own = "# My plan\n\nPost on Tuesdays.\n";
        // The README is written by hand at a place where the rebuild would put a note of its own.
        // Each file is closed at the end of its round, so its text is on disk before the rebuild
        // starts.
        for (const QString &path : {QStringLiteral("/mine/plan.md"), QStringLiteral("/README.md")}) {
            QFile file(vault + path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(own);
        }
        AWAIT_OK(rebuilt, m_client->send<KnowledgeRebuild>("POST", EnginePath("knowledge/rebuild"), {}, {},
                                                           std::chrono::seconds(120)));
        QVERIFY(rebuilt->written >= 2);
        AWAIT_OK(index, m_client->send<KnowledgeIndex>("GET", EnginePath("knowledge")));
        QVERIFY(index->exists);
        QCOMPARE(index->notes.size(), rebuilt->indexed);
        // Returns a copy of the note, or nothing. Paths in the index are relative to the vault and
        // begin without a slash, unlike the ones appended to the folder above.
        const auto noteAt = [&](const QString &path) {
            const auto it = std::find_if(index->notes.cbegin(), index->notes.cend(),
                                         [&](const KnowledgeIndex::Note &n) { return n.path == path; });
            return it == index->notes.cend() ? std::optional<KnowledgeIndex::Note>() : *it;
        };
        for (const QString &path : {QStringLiteral("mine/plan.md"), QStringLiteral("README.md")}) {
            const auto mine = noteAt(path);
            QVERIFY2(mine, qPrintable(path));
            // A note without the front matter counts as the owner's and has no kind. Its summary
            // is the first line of text after the heading.
            QCOMPARE(mine->author, QStringLiteral("owner"));
            QCOMPARE(mine->kind, QString());
            QCOMPARE(mine->summary, QStringLiteral("Post on Tuesdays."));
            QFile file(vault + u'/' + path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), own); // a rebuild never writes over it
        }
        // tavo's notes carry its fields; the client's note and its findings link to each other.
        const auto finding = noteAt(*report->findings.first().notePath);
        QVERIFY(finding);
        QCOMPARE(finding->author, QStringLiteral("tavo"));
        QCOMPARE(finding->kind, QStringLiteral("finding"));
        QCOMPARE(finding->summary, report->findings.first().statement);
        // Other clients have notes too: take the one of the client whose finding is linked.
        const auto clients = current();
        QVERIFY(clients);
        const auto mine = std::find_if(clients->workspaces.cbegin(), clients->workspaces.cend(),
                                       [&](const Workspace &w) { return w.id == m_workspace; });
        QVERIFY(mine != clients->workspaces.cend());
        // The client's note is recognised by its author, its kind and a summary that begins with
        // the client's name. The path is read from the index afterwards, so the test does not
        // depend on how it is named.
        const auto client = std::find_if(index->notes.cbegin(), index->notes.cend(), [&](const auto &n) {
            return n.kind == u"client" && n.author == u"tavo" &&
                   n.summary.startsWith(QStringLiteral("Stand-in counts of %1'").arg(mine->name));
        });
        QVERIFY(client != index->notes.cend());
        QFile clientFile(vault + u'/' + client->path);
        QVERIFY(clientFile.open(QIODevice::ReadOnly));
        const QString clientText = QString::fromUtf8(clientFile.readAll());
        // The front matter has to open the file and hold exactly these fields in this order, since
        // the rebuild tells its own notes from the owner's by it.
        QVERIFY(clientText.startsWith(QLatin1String("---\nauthor: tavo\nkind: client\n---\n")));
        QVERIFY(clientText.contains(QLatin1String("\n- ")) && clientText.contains(QLatin1String("\n|---|")));
        QString findingTarget = *report->findings.first().notePath;
        // Links in the notes leave out the ending ".md", which is three characters: "mine/plan.md"
        // would be linked as "mine/plan". The bar after the target separates it from the text
        // shown.
        findingTarget.chop(3);
        QVERIFY(clientText.contains(QStringLiteral("[[") + findingTarget + u'|'));
        QFile findingFile(vault + u'/' + finding->path);
        // The link is checked in the other direction as well, from the finding back to its client,
        // so that neither note is a dead end.
        QVERIFY(findingFile.open(QIODevice::ReadOnly));
        QString clientTarget = client->path;
        clientTarget.chop(3);
        QVERIFY(
            QString::fromUtf8(findingFile.readAll()).contains(QStringLiteral("[[") + clientTarget + u'|'));
        AWAIT_OK(styles, m_client->send<CaptionCatalogue>("GET", EnginePath("captions/styles")));
        QVERIFY(styles->styles.size() >= 8);
        QSet<QString> styleIds;
        for (const CaptionStyleInfo &style : styles->styles)
            styleIds.insert(style.id);
        QVERIFY(styleIds.contains(QStringLiteral("simple_lime")));
        // The client leaves the style to each clip: every cut clip carries a catalogue style, and the
        // judged ones are measured per style for this client.
        qsizetype styled = 0;
        const auto now = current();
        QVERIFY(now);
        for (const Clip &clip : now->clips) {
            // Clips without a style are passed over, as captions may be off for them. The counter
            // makes sure that the loop has checked at least one and did not pass on an empty list.
            if (clip.captionStyle) {
                ++styled;
                QVERIFY2(styleIds.contains(*clip.captionStyle), qPrintable(clip.id));
            }
        }
        QVERIFY(styled > 0);
        QVERIFY(!report->posteriors.isEmpty());
        for (const Posterior &p : report->posteriors) {
            QCOMPARE(p.factor, QStringLiteral("caption_style"));
            QCOMPARE(p.scope, QStringLiteral("workspace"));
            QCOMPARE(p.scopeId, m_workspace);
            QVERIFY(styleIds.contains(p.value));
            // The mean is the share of approved clips, so it lies between 0 and 1. A style gets an
            // entry only when at least one clip of it was judged.
            QVERIFY(p.n >= 1 && p.mean >= 0 && p.mean <= 1);
        }

        AWAIT_OK(settings, m_client->settings());
        QCOMPARE(settings->library, m_engine->library());
        QCOMPARE(settings->ffmpeg, true);
        SettingsUpdate update;
        update.llm = LLMChoice{QStringLiteral("claude"), QStringLiteral("claude-sonnet-4-5")};
        AWAIT_OK(saved, m_client->send<EngineSettings>("PUT", EnginePath("settings"), {}, update));
        QCOMPARE(saved->llm.provider, QStringLiteral("claude"));
        // The settings are read again in a new request, because the answer to the change alone
        // would not show that it was kept.
        QCOMPARE(await(m_client->settings())->llm.provider, QStringLiteral("claude"));
        QVERIFY(!await(m_client->models(QStringLiteral("gemini"))).isEmpty());
        QVERIFY(await(m_client->models(QStringLiteral("nobody"))).isEmpty());

        // The agent: a question without steps, then a free plan that runs and can be undone.
        const QString videoId = cutVideo();
        // The clip comes from a cut made just now, so it is still unreviewed. The undo further
        // down counts on that as the state to return to.
        const Clip clip = clipsIn(*current(), videoId).first();
        AWAIT_OK(question, m_client->send<AgentRun>(
                               "POST", EnginePath("agent/ask"), {},
                               AgentAsk{QStringLiteral("make it pop"), m_workspace, std::nullopt, {clip.id}},
                               std::chrono::seconds(120)));
        // The request is too vague to act on, so the agent asks back: no steps, and a summary that
        // ends in a question mark.
        QVERIFY(question->plan.steps.isEmpty());
        QVERIFY(question->plan.summary.endsWith(u'?'));
        AWAIT_OK(dismissed, m_client->agentRun(question->id, QStringLiteral("cancel")));
        QCOMPARE(dismissed->status, QStringLiteral("canceled"));

        AWAIT_OK(ask, m_client->send<AgentRun>(
                          "POST", EnginePath("agent/ask"), {},
                          AgentAsk{QStringLiteral("approve it"), m_workspace, std::nullopt, {clip.id}}));
        QCOMPARE(ask->status, QStringLiteral("proposed"));
        QVERIFY(!ask->plan.steps.isEmpty() && ask->plan.steps.first().free);
        // The second argument is the user's consent to costs. This plan has only free steps, so it
        // runs without it.
        AWAIT_OK(done, m_client->runAgent(ask->id, false));
        QCOMPARE(done->status, QStringLiteral("done"));
        QVERIFY(done->undoable);
        QVERIFY(waitFor([&](const Snapshot &s) {
            return std::any_of(s.clips.begin(), s.clips.end(),
                               [&](const Clip &c) { return c.id == clip.id && c.review == u"approved"; });
        }));
        AWAIT_OK(undone, m_client->agentRun(ask->id, QStringLiteral("undo")));
        // Undoing is possible once. The wait below confirms that the clip itself went back and not
        // just the run's own state.
        QVERIFY(!undone->undoable);
        QVERIFY(waitFor([&](const Snapshot &s) {
            return std::any_of(s.clips.begin(), s.clips.end(),
                               [&](const Clip &c) { return c.id == clip.id && c.review == u"unreviewed"; });
        }));

        AWAIT_OK(paid,
                 m_client->send<AgentRun>("POST", EnginePath("agent/ask"), {},
                                          AgentAsk{QStringLiteral("find more"), m_workspace, videoId, {}}));
        QVERIFY(!paid->plan.steps.first().free);
        // The refusal leaves the run as proposed, so the same id can be run with consent directly
        // afterwards.
        AWAIT_FAILS(unconfirmed, m_client->runAgent(paid->id, false), "confirm_needed");
        AWAIT_OK(confirmed, m_client->runAgent(paid->id, true));
        // It runs while its job runs, then ends done with what it cost.
        QCOMPARE(confirmed->status, QStringLiteral("running"));
        // Nothing is charged while the job is still under way. The cost appears together with the
        // end of the run.
        QCOMPARE(confirmed->cost, 0.0);
        const auto ended = waitFor([&](const Snapshot &s) {
            return std::any_of(s.agentRuns->begin(), s.agentRuns->end(),
                               [&](const AgentRun &r) { return r.id == paid->id && r.status != u"running"; });
        });
        QVERIFY(ended);
        const AgentRun finished = *std::find_if(ended->agentRuns->begin(), ended->agentRuns->end(),
                                                [&](const AgentRun &r) { return r.id == paid->id; });
        QCOMPARE(finished.status, QStringLiteral("done"));
        QCOMPARE(finished.cost, 0.02);
        QVERIFY(finished.finishedAt);
        QCOMPARE(finished.plan.steps.first().status, QStringLiteral("done"));

        // "hello" is a question with three answers to choose from.
        AWAIT_OK(hello,
                 m_client->send<AgentRun>("POST", EnginePath("agent/ask"), {},
                                          AgentAsk{QStringLiteral("hello"), m_workspace, std::nullopt, {}}));
        const QString asked = hello->plan.summary;
        QVERIFY(hello->plan.steps.isEmpty() && asked.endsWith(u'?'));
        // Counts the choices in the question: the text after the last colon, without the question
        // mark, split at " or ". A question ending in ": a or b or c?" gives three.
        QCOMPARE(asked.mid(asked.lastIndexOf(u':') + 1).chopped(1).split(QStringLiteral(" or ")).size(), 3);
    }

    // A silent source cut with topics: made-up scores with a fraction, the topics in turn, a summary and the
    // check's problem of no sound (a clip under the minimum is the cutting test's). An ask it cannot do
    // changes nothing and is recorded as failed; a re-render that fails keeps the clip's earlier file.
    void clipsCarryScoresSubjectsAndTheirCheck()
    {
        const QString silent = m_files.path() + QStringLiteral("/silent.mp4");
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc=size=160x90:rate=10"), QStringLiteral("-t"),
                      QStringLiteral("3"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), silent});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        // The topics are set for this job only. The client's own strategy has none, which the
        // check on the other clips' subjects relies on.
        JobOptionsPatch options;
        options.strategy = twoShortClips();
        options.strategy->focus = {QStringLiteral("Pricing"), QStringLiteral(" "), QStringLiteral("Hiring")};
        options.brief = QString();
        AWAIT_OK(added, m_client->addVideoFile(silent, m_workspace, options));
        const QString id = added->id;
        const auto done = waitFor([&](const Snapshot &s) {
            const auto v = videoIn(s, id);
            return v && v->latestJob && !v->latestJob->isActive();
        });
        QVERIFY(done);
        const QList<Clip> clips = clipsIn(*done, id);
        QCOMPARE(clips.size(), 2);
        // The scores are optionals and therefore compared exactly, without the tolerance that
        // plain decimals get. They have to come through as the same decimal number, not rounded to
        // whole points.
        QCOMPARE(clips[0].score, std::optional(91.7));
        QCOMPARE(clips[1].score, std::optional(85.3));
        // Topics are dealt out by position, the blank one being dropped first: Pricing goes to the
        // first clip and Hiring to the second. If the blank were kept, the second clip would have
        // got it.
        QCOMPARE(clips[0].subject, std::optional<QString>("Pricing"));
        QCOMPARE(clips[1].subject, std::optional<QString>("Hiring")); // the blank topic is no topic
        for (const Clip &clip : clips) {
            QCOMPARE(clip.status, QStringLiteral("ready"));
            QVERIFY(clip.summary && clip.summary->startsWith(QStringLiteral("Stand-in summary")));
            QCOMPARE(clip.edit->plan->qc->problems, std::optional(QList<QString>{QStringLiteral(
                                                        "No sound: the source video has no audio track.")}));
        }
        // The other cuts here had no topics: their clips have no subject.
        const auto now = current();
        QVERIFY(now);
        for (const Clip &clip : now->clips)
            QVERIFY(clip.videoId == id || !clip.subject);

        const Clip clip = clips.first();
        AWAIT_OK(refused, m_client->editClip(clip.id, QStringLiteral("add confetti")));
        // The clip is still "ready", so no render was queued for an edit that changed nothing. Its
        // versions are the same too, and only the list of changes has grown.
        QCOMPARE(refused->clip.status, QStringLiteral("ready"));
        QCOMPARE(refused->clip.endS, clip.endS);
        QCOMPARE(refused->clip.versions, clip.versions);
        QCOMPARE(refused->clip.changes->size(), 1);
        const ClipChange change = refused->clip.changes->last();
        QCOMPARE(change.outcome, QStringLiteral("failed"));
        QVERIFY2(change.note.endsWith(QStringLiteral("Couldn't do: add confetti")), qPrintable(change.note));
        QCOMPARE(refused->note, change.note);

        // With its source gone the render fails: the clip stays ready with its file and poster.
        QVERIFY(QFile::remove(silent));
        ClipCutBody again;
        // Refresh asks for a new render with the clip as it is. It is accepted, since the missing
        // source is noticed only when the render starts.
        again.refresh = true;
        AWAIT_OK(queued, m_client->cutClip(clip.id, again));
        QCOMPARE(queued->clip.status, QStringLiteral("pending"));
        const auto failed = waitFor([&](const Snapshot &s) {
            for (const Clip &c : s.clips) {
                // Being ready and having an error have to hold together. The clip was ready before
                // as well, so the error is what shows that the new render has been tried.
                if (c.id == clip.id)
                    return c.status == u"ready" && c.error.has_value();
            }
            return false;
        });
        QVERIFY(failed);
        for (const Clip &c : failed->clips) {
            if (c.id != clip.id)
                continue;
            // The same paths, and a file that still exists, show that the earlier clip was neither
            // deleted nor overwritten by the failed attempt.
            QCOMPARE(c.path, clip.path);
            QCOMPARE(c.posterPath, clip.posterPath);
            QVERIFY(QFileInfo::exists(*c.path));
            QVERIFY(c.error->contains(QStringLiteral("source video is gone")));
        }
        AWAIT_OK(gone, m_client->deleteVideo(id, false));
    }

    // A test can make the next jobs fail at "find" with an error of its choosing, as the real engine fails
    // when no model is set up; the failure is used up, so trying again cuts.
    void jobsFailAtFindWhenOrdered()
    {
        // Each body has one fault: no code, no message, a negative count, a count with a fraction,
        // and a count given as text. None of them may leave an order behind, or a later cut would
        // fail.
        for (const QByteArray &bad : {QByteArray(R"({"message":"No model."})"), QByteArray(R"({"code":"x"})"),
                                      QByteArray(R"({"code":"x","message":"y","count":-1})"),
                                      QByteArray(R"({"code":"x","message":"y","count":1.5})"),
                                      QByteArray(R"({"code":"x","message":"y","count":"2"})")})
            QCOMPARE(m_engine->send("POST", QStringLiteral("_standin/fail-jobs"), bad).status, 422);
        const QByteArray order =
            R"({"code":"llm_not_configured","message":"Choose which AI model reads your videos.","count":1})";
        QCOMPARE(m_engine->send("POST", QStringLiteral("_standin/fail-jobs"), order).status, 200);

        // The id comes back although the job fails, since the helper waits only for the job to
        // end. The order is for one job, so this cut uses it up.
        const QString id = cutVideo();
        QVERIFY(!id.isEmpty());
        const auto failed = current();
        QVERIFY(failed);
        const Job job = *videoIn(*failed, id)->latestJob;
        QCOMPARE(job.status, QStringLiteral("failed"));
        QCOMPARE(job.stage, QStringLiteral("find"));
        QVERIFY(job.error);
        QCOMPARE(job.error->code, QStringLiteral("llm_not_configured"));
        QCOMPARE(job.error->message, QStringLiteral("Choose which AI model reads your videos."));
        QVERIFY(clipsIn(*failed, id).isEmpty());

        AWAIT_OK(retried, m_client->retry(job.id));
        const auto cut = waitFor([&](const Snapshot &s) {
            const auto v = videoIn(s, id);
            // The id tells the new job from the failed one, which has ended already and would
            // satisfy the second half of the condition by itself.
            return v->latestJob->id == retried->id && !v->latestJob->isActive();
        });
        QVERIFY(cut);
        QCOMPARE(videoIn(*cut, id)->latestJob->status, QStringLiteral("succeeded"));
        QCOMPARE(clipsIn(*cut, id).size(), 2);
        AWAIT_OK(gone, m_client->deleteVideo(id, false));
    }

    void jobsCanBeStoppedAndAreBusyWhileTheyRun()
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("TAVO_STANDIN"), QStringLiteral("job-step=3000")); // slow enough to catch
        // An engine of its own, with steps of 3 seconds, leaves time to send requests while a job
        // runs. It is declared before its client, so at the end of the function the client is
        // destroyed first.
        Engine slow(env);
        QVERIFY(slow.start());
        const auto client = EngineClient::create(slow.port(), QString::fromLatin1(slow.token()));
        AWAIT_OK(added, client->addVideoFile(m_video));
        const Job job = *added->latestJob;
        // Retrying, rendering again and looking for more clips each need the video's job to have
        // ended. All three are refused while it runs, so a video has one job at a time.
        AWAIT_FAILS(busy, client->retry(job.id), "conflict");
        AWAIT_FAILS(busyToo, client->rerender(job.id), "conflict");
        AWAIT_FAILS(noMore, client->moreClips(added->id, 1, QString()), "conflict");
        AWAIT_OK(stopped, client->cancel(job.id));
        QCOMPARE(stopped->status, QStringLiteral("canceled"));
        QVERIFY(stopped->finishedAt);
        AWAIT_OK(snapshot, client->snapshot(std::nullopt, 25));
        QCOMPARE(snapshot->videos.first().latestJob->status, QStringLiteral("canceled"));
        QVERIFY(snapshot->clips.isEmpty()); // nothing it had not made yet stays behind
        // A stopped job can be retried, which shows that the cancelling really ended it. The new
        // job is stopped as well, so that the video is free for the agent below.
        AWAIT_OK(again, client->retry(job.id));
        QCOMPARE(again->status, QStringLiteral("queued"));
        AWAIT_OK(stoppedAgain, client->cancel(again->id));
        QCOMPARE(stoppedAgain->status, QStringLiteral("canceled"));

        // Cancelling an agent run that waits on its job stops the job.
        AWAIT_OK(more,
                 client->send<AgentRun>("POST", EnginePath("agent/ask"), {},
                                        AgentAsk{QStringLiteral("find more"), std::nullopt, added->id, {}}));
        // Looking for more clips costs something, so the run needs the consent passed here. It
        // then stays "running" for as long as the job it started.
        AWAIT_OK(running, client->runAgent(more->id, true));
        QCOMPARE(running->status, QStringLiteral("running"));
        AWAIT_OK(canceled, client->agentRun(more->id, QStringLiteral("cancel")));
        QCOMPARE(canceled->status, QStringLiteral("canceled"));
        QCOMPARE(canceled->cost, 0.0);
        AWAIT_OK(afterCancel, client->snapshot(std::nullopt, 25));
        // The video's latest job is the one the agent started. Cancelling the run has to reach it,
        // or the job would go on working, and costing, for a run nobody waits for.
        QCOMPARE(afterCancel->videos.first().latestJob->status, QStringLiteral("canceled"));
    }
};

// Builds the program's main function for this class. The moc file is included after it because the
// class is declared in a source file, and its generated code needs the full declaration above.
TAVO_TEST_GUILESS_MAIN(StandinContractTest)
#include "test_standin_contract.moc"
