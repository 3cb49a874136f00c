// The store's operations against the stand-in engine, started through the store's own start-up: the exact
// request each one sends (read back from the engine's request journal) and the banner that follows, then
// the operations on real videos, clips, requests and clients end to end.
#include "../support/TestMain.h"
#include "Fixtures.h"

#include <QDir>
#include <QSettings>

using namespace tavo;

namespace {

using Action = std::function<void(AppModel &)>;

Video fakeVideo(const QString &id, std::optional<QString> jobId = {})
{
    Video v;
    v.id = id;
    if (jobId) {
        Job job;
        job.id = *jobId;
        job.videoId = id;
        job.status = QStringLiteral("failed");
        v.latestJob = job;
    }
    VideoCast cast;
    cast.people = {CastPerson{1, QStringLiteral("host"), {}, 3},
                   CastPerson{2, QStringLiteral("guest"), {}, 2}};
    v.cast = cast;
    return v;
}

// The title "a" and description "b" are fixed so that the rename cases can change one field and
// still see the other sent with its old value.
Clip fakeClip(const QString &id)
{
    Clip c;
    c.id = id;
    c.title = QStringLiteral("a");
    c.description = QStringLiteral("b");
    return c;
}

// Leaves all other fields at their defaults, for operations whose request is built from the id. T
// must be default-constructible and have an id that takes a QString.
template <class T> T withId(const QString &id)
{
    T record;
    record.id = id;
    return record;
}

// Text that does not parse, or whose top level is not an object, comes back as an empty object
// rather than as an error.
QJsonObject parsed(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// JSON written with single quotes, as the table spells it.
QJsonObject fromTable(QString json)
{
    // Every single quote is replaced, so a body in the table cannot hold an apostrophe. The
    // argument is taken by value, which leaves the caller's string unchanged.
    return parsed(json.replace(u'\'', u'"'));
}

// The journal entry lists its headers as an array of names, without values. Case is ignored
// because HTTP header names are case-insensitive.
bool hasHeader(const QJsonObject &entry, const QString &name)
{
    for (const QJsonValue &header : entry.value(QStringLiteral("headers")).toArray()) {
        if (header.toString().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

// Runs one engine and one store for the whole class, so state carries over from one test function
// to the next. Qt Test runs the functions in declaration order: operationsOnARealVideo deletes
// m_video at its end, and the restart case comes last. A new function that needs the video has to
// go before the deletion.
class OperationsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<opstest::Home> m_home;
    // Empty until initTestCase gets as far as creating it, which is why init and cleanup test it
    // before they call store().
    std::unique_ptr<opstest::StandinStore> m_standin;
    // Holds the junk files and the generated video. QTemporaryDir removes the directory when this
    // object is destroyed.
    QTemporaryDir m_files;
    QString m_client; // the stand-in's first client
    QString m_video;  // a real video cut by the stand-in

    // Dereferences m_standin without a check, so it may be called only once initTestCase has
    // created it.
    AppModel &store() { return *m_standin->store; }

    // Fills in values known only at run time: {W} becomes the first client's id and {DIR} the
    // temporary directory. m_client must be set first, which holds for the table because Qt Test
    // calls the data function after initTestCase.
    QString filled(QString text) const
    {
        return text.replace(QStringLiteral("{W}"), m_client).replace(QStringLiteral("{DIR}"), m_files.path());
    }

    // Reads the store's own copy, not the engine, so the result can lag behind a request that was
    // only just answered.
    std::optional<Video> storedVideo(const QString &id) { return store().video(id); }
    std::optional<Clip> storedClip(const QString &id)
    {
        for (const Clip &c : store().allClips()) {
            if (c.id == id)
                return c;
        }
        return std::nullopt;
    }

    // Waits until no job of the video runs and its clips are all settled.
    // Waits until the video's latest job has ended and its clips are done; with `pastJob`, the job that ends
    // must be a later one (the snapshot may not show a just-queued job yet).
    bool videoSettles(const QString &id, const QString &pastJob = {}, int timeoutMs = 120000)
    {
        // One deadline covers the whole wait, not each round of the loop.
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            const auto v = storedVideo(id);
            // With the default pastJob any ended job with a non-empty id will do. With pastJob
            // "j1", a snapshot that still shows j1 as ended is passed over until a later job
            // appears and ends. A video without a job runs into the timeout.
            if (v && v->latestJob && v->latestJob->id != pastJob && !v->latestJob->isActive()) {
                const QList<Clip> ofVideo = store().clips(id);
                // none_of is true for an empty list, so a video without clips counts as settled.
                // How the job ended is not looked at either; callers that need a usable clip check
                // for one themselves.
                const bool settled = std::none_of(ofVideo.begin(), ofVideo.end(), [](const Clip &c) {
                    return c.status == u"pending" || c.status == u"rendering";
                });
                if (settled)
                    return true;
            }
            // qWait keeps the event loop running, so the store can take in new snapshots between
            // two looks. A blocking sleep here would hold up events on this thread.
            QTest::qWait(50);
        }
        return false;
    }

    // Take this before starting an operation and pass it to videoSettles afterwards. An unknown
    // video or one without a job gives an empty string, which videoSettles treats as no past job.
    QString latestJobOf(const QString &videoId)
    {
        const auto v = storedVideo(videoId);
        return v && v->latestJob ? v->latestJob->id : QString();
    }

    // Returns the first match in the store's order. A clip needs both the ready status and a path,
    // so one marked ready without a file is passed over.
    std::optional<Clip> readyClip(const QString &videoId)
    {
        for (const Clip &c : store().clips(videoId)) {
            if (c.status == u"ready" && c.path)
                return c;
        }
        return std::nullopt;
    }

    // Draws a test pattern instead of shipping a video: 70 seconds at 5 frames a second is 350
    // small frames, quick to encode with the ultrafast preset. The result is false if ffmpeg
    // cannot start, takes over a minute, crashes or exits with an error code.
    bool makeVideo(const QString &path)
    {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc=size=128x72:rate=5:duration=70"), QStringLiteral("-c:v"),
                      QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                      QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path});
        return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
               ffmpeg.exitCode() == 0;
    }

    // Runs the action and answers the one request it sent. Once the action's answers are in, so are all
    // the requests it made, and the banner the answer gives.
    QJsonObject onlyRequestOf(const Action &action)
    {
        // The journal must be emptied before the action, or requests from earlier cases would be
        // counted as this one's.
        m_standin->clearJournal();
        action(store());
        // The journal is read only after this wait. Read earlier, it could miss a request still on
        // its way, and the caller would compare a banner that is not there yet.
        if (!opstest::allAnswered(store())) {
            qWarning() << "the action was not answered";
            return {};
        }
        const QList<QJsonObject> seen = m_standin->journal();
        // Both none and more than one count as a failure. The empty object returned then is the
        // failure sign that wireForms checks for, and the warning prints what was seen.
        if (seen.size() != 1) {
            qWarning() << "requests:" << seen;
            return {};
        }
        return seen.first();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!opstest::standinBuilt())
            QSKIP("the stand-in engine is not built");
        m_home = std::make_unique<opstest::Home>();
        // Set before the engine is started, so that it is already in the environment at start-up.
        qputenv("TAVO_STANDIN", "job-step=5");
        m_standin = std::make_unique<opstest::StandinStore>();
        QVERIFY2(m_standin->start(), "the store did not start the stand-in engine");
        // Kept because later cases create and select other clients; init goes back to this id
        // before each case.
        m_client = store().workspaces().first().id;

        // The file has a video's name but no video in it, which is enough for cases that look only
        // at the request. The space in the name shows whether paths and file addresses are decoded
        // properly.
        QFile junk(m_files.filePath(QStringLiteral("clip source.mp4")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a video");
        // Closing writes out the buffered text, so the copy on the next line has the full content.
        junk.close();
        QVERIFY(QFile::copy(junk.fileName(), m_files.filePath(QStringLiteral("logo.png"))));

        // A real video, cut by the stand-in, for the end-to-end cases.
        const QString source = m_files.filePath(QStringLiteral("talk.mp4"));
        QVERIFY2(makeVideo(source), "ffmpeg could not make the test video");
        store().add(source);
        // Adding is asynchronous: the video's id is known only once the store has selected the new
        // video, so it is read from the selection after this wait.
        QTRY_VERIFY_WITH_TIMEOUT(store().selection() && store().selection()->isVideo(), 20000);
        m_video = store().selection()->videoId;
        QVERIFY2(videoSettles(m_video), "the stand-in did not finish cutting");
        // Settling does not prove that a clip came out, since a job that ended with no clips
        // settles too. operationsOnARealVideo dereferences readyClip without a check and relies on
        // this one.
        QVERIFY(readyClip(m_video));
    }

    // The store and its engine go first, while the home they were started in still exists.
    // Resetting an empty pointer does nothing, so this also works after a skipped or failed start.
    void cleanupTestCase()
    {
        m_standin.reset();
        m_home.reset();
    }

    // Qt Test calls this before each test function and before each row of the table, so a row that
    // changes the current client, such as "create a client", does not affect the next one.
    void init()
    {
        if (!m_standin)
            return;
        // Every case starts from the stand-in's first client, with no banner.
        for (const Workspace &w : store().workspaces()) {
            if (w.id == m_client)
                store().select(w);
        }
        // A banner left from the case before would otherwise fail the rows that expect none.
        store().setBanner(std::nullopt);
    }

    // Runs after each function and row. Waiting here keeps a late answer from setting its banner,
    // or a late request from being journalled, during the next case.
    void cleanup()
    {
        if (m_standin)
            QVERIFY(opstest::allAnswered(store()));
    }

    // The request of each operation as the engine receives it, and the banner the engine's answer gives.
    void wireForms_data()
    {
        // The columns must be filled in this order in each row, and wireForms must fetch them
        // under the same names and types.
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");  // empty: no query at all
        QTest::addColumn<QString>("body");   // empty: no body and no Content-Type
        QTest::addColumn<QString>("banner"); // empty: none
        QTest::addColumn<bool>("error");

        // The video and its job have different ids, so a row shows which of the two an operation
        // uses: "nope" in a video's address, "gone" in a job's. The engine knows neither and
        // answers with an error that names the id.
        const Video nope = fakeVideo(QStringLiteral("nope"), QStringLiteral("gone"));
        const Clip clip = fakeClip(QStringLiteral("nope"));
        // Built in a lambda called on the spot, so that the workspace can be const and be copied
        // into the actions below.
        const Workspace gone = [] {
            Workspace w;
            w.id = QStringLiteral("nope");
            w.name = QStringLiteral("Gone Co");
            return w;
        }();
        const QString noJob = QStringLiteral("No job with the id \"gone\".");
        const QString noVideo = QStringLiteral("No video with the id \"nope\".");
        const QString noClip = QStringLiteral("No clip with the id \"nope\".");
        const QString noClient = QStringLiteral("No client with the id \"nope\".");
        const QString noRequest = QStringLiteral("No picture request \"nope\".");
        const QString file = m_files.filePath(QStringLiteral("clip source.mp4"));
        // Fully encoded, the space in the name becomes %20. The row that uses it expects the plain
        // path with the space back in the request.
        const QString fileAddress = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
        const PublishSchedule schedule{QStringLiteral("2030-01-02"), QStringLiteral("09:30"),
                                       QStringLiteral("UTC"), 2};

        // Videos and jobs.
        QTest::newRow("add a link") << Action([](AppModel &s) {
            // The spaces and the line break around the address must be gone from the request. The
            // client is not passed in: the store takes the current one, which init has set.
            s.add(QStringLiteral("  https://example.com/talk.mp4 \n"));
        }) << "POST"
                                    << "/videos"
                                    << ""
                                    << filled("{'url':'https://example.com/talk.mp4','workspace_id':'{W}'}")
                                    << "Adding video" << false;
        // The same add() sends a local file under "path" instead of "url", and the banner names
        // the file without its directory.
        QTest::newRow("add a path") << Action([file](AppModel &s) {
            s.add(QStringLiteral("  ") + file + QStringLiteral("\n"));
        }) << "POST"
                                    << "/videos"
                                    << "" << filled("{'path':'{DIR}/clip source.mp4','workspace_id':'{W}'}")
                                    << "Adding clip source.mp4" << false;
        // A file address must give exactly the request and banner of the plain path above.
        QTest::newRow("add a file address")
            << Action([fileAddress](AppModel &s) { s.add(fileAddress); }) << "POST"
            << "/videos"
            << "" << filled("{'path':'{DIR}/clip source.mp4','workspace_id':'{W}'}")
            << "Adding clip source.mp4" << false;
        // The video is passed in, but the request goes to its latest job. Only the brief is set in
        // the patch, so the two empty options must be left out of the body.
        QTest::newRow("cut again") << Action([nope](AppModel &s) {
            s.recut(nope, JobOptionsPatch{{}, {}, QStringLiteral("Only the jokes")});
        }) << "POST"
                                   << "/jobs/gone/retry"
                                   << ""
                                   << "{'options':{'brief':'Only the jokes'}}" << noJob << true;
        QTest::newRow("edit a video")
            << Action([nope](AppModel &s) { s.editVideo(nope, QStringLiteral("  Shorter please \n")); })
            << "POST"
            << "/videos/nope/edit"
            << ""
            << "{'prompt':'Shorter please'}" << noVideo << true;
        // Only ids and roles are sent: person 1 changes from host to guest and person 2 from guest
        // to host. The other fields of the cast stay out of the request.
        QTest::newRow("swap host and guest")
            << Action([nope](AppModel &s) { s.swapHostAndGuest(nope); }) << "PATCH"
            << "/videos/nope/cast"
            << ""
            << "{'people':[{'id':1,'role':'guest'},{'id':2,'role':'host'}]}" << noVideo << true;
        QTest::newRow("more clips") << Action([nope](AppModel &s) {
            s.moreClips(nope, 3, QStringLiteral("  the jokes "));
        }) << "POST"
                                    << "/videos/nope/more"
                                    << ""
                                    << "{'count':3,'prompt':'the jokes'}" << noVideo << true;
        // A null prompt is still sent, as an empty string, unlike the empty fields of a picture
        // answer, which are left out.
        QTest::newRow("more clips, no prompt")
            << Action([nope](AppModel &s) { s.moreClips(nope, 2, QString()); }) << "POST"
            << "/videos/nope/more"
            << ""
            << "{'count':2,'prompt':''}" << noVideo << true;
        // Dereferencing latestJob is valid because nope was built with a job id.
        QTest::newRow("stop a job") << Action([nope](AppModel &s) { s.cancel(*nope.latestJob); }) << "POST"
                                    << "/jobs/gone/cancel"
                                    << ""
                                    << "" << noJob << true;
        // Uses the same address as "cut again" but has no options to send, so there must be no
        // body at all.
        QTest::newRow("start a job again")
            << Action([nope](AppModel &s) { s.retry(*nope.latestJob); }) << "POST"
            << "/jobs/gone/retry"
            << ""
            << "" << noJob << true;
        // The flag travels in the query, not in a body, and is written out for both values; the
        // next row expects files=false rather than no query.
        QTest::newRow("delete to the trash")
            << Action([nope](AppModel &s) { s.delete_(nope, true); }) << "DELETE"
            << "/videos/nope"
            << "files=true"
            << "" << noVideo << true;
        QTest::newRow("delete, files stay")
            << Action([nope](AppModel &s) { s.delete_(nope, false); }) << "DELETE"
            << "/videos/nope"
            << "files=false"
            << "" << noVideo << true;

        // Clips.
        QTest::newRow("review decision")
            << Action([clip](AppModel &s) { s.setReview(clip, QStringLiteral("approved")); }) << "PATCH"
            << "/clips/nope"
            << ""
            << "{'review':'approved'}" << noClip << true;
        // The unchanged description "b" is sent along with the new title, while a hook of nullopt
        // is left out of the body.
        QTest::newRow("rename") << Action([clip](AppModel &s) {
            s.rename(clip, QStringLiteral("A"), clip.description, std::nullopt);
        }) << "PATCH"
                                << "/clips/nope"
                                << ""
                                << "{'title':'A','description':'b'}" << noClip << true;
        // Title and description are unchanged here but still sent; the hook joins them because it
        // has a value.
        QTest::newRow("new hook") << Action([clip](AppModel &s) {
            s.rename(clip, clip.title, clip.description, QStringLiteral("Hook!"));
        }) << "PATCH"
                                  << "/clips/nope"
                                  << ""
                                  << "{'title':'a','description':'b','hook':'Hook!'}" << noClip << true;
        QTest::newRow("headline") << Action([clip](AppModel &s) {
            s.useHeadline(clip, QStringLiteral("Big news"));
        }) << "POST"
                                  << "/clips/nope/headline"
                                  << ""
                                  << "{'headline':'Big news'}" << noClip << true;
        QTest::newRow("edit a clip") << Action([clip](AppModel &s) {
            s.edit(clip, QStringLiteral(" tighter "));
        }) << "POST"
                                     << "/clips/nope/edit"
                                     << ""
                                     << "{'prompt':'tighter'}" << noClip << true;
        // Only the two fields that are set appear in the body. The look "none" is an ordinary
        // value that is sent, not a missing one.
        QTest::newRow("cut a clip") << Action([clip](AppModel &s) {
            ClipCutBody body;
            body.startS = 1.5;
            body.look = QStringLiteral("none");
            s.cut(clip, body);
        }) << "PUT"
                                    << "/clips/nope/cut"
                                    << ""
                                    << "{'start_s':1.5,'look':'none'}" << noClip << true;
        // The first field, 2, is the version number and ends up in the address; nothing else of
        // the version is sent.
        QTest::newRow("earlier version") << Action([clip](AppModel &s) {
            s.restore(clip, ClipVersion{2, {}, {}, {}, {}, false});
        }) << "POST"
                                         << "/clips/nope/versions/2/restore"
                                         << ""
                                         << "" << noClip << true;

        // Picture requests.
        ResourceRequest request = withId<ResourceRequest>(QStringLiteral("nope"));
        request.clipTitle = QStringLiteral("Intro");
        // The link is trimmed, and the empty note is left out rather than sent as an empty string.
        QTest::newRow("answer with a link") << Action([request](AppModel &s) {
            s.answer(request, std::nullopt, QStringLiteral("  https://x.test/p.png "), QString());
        }) << "POST"
                                            << "/requests/nope/answer"
                                            << ""
                                            << "{'url':'https://x.test/p.png'}" << noRequest << true;
        // A blank link and a blank note are both dropped after trimming, yet a body is still sent.
        // The expected text is "{}" and not empty, so wireForms also requires a Content-Type here.
        QTest::newRow("answer with nothing") << Action([request](AppModel &s) {
            s.answer(request, std::nullopt, QStringLiteral(" "), QStringLiteral("\n"));
        }) << "POST"
                                             << "/requests/nope/answer"
                                             << ""
                                             << "{}" << noRequest << true;
        QTest::newRow("skip") << Action([request](AppModel &s) { s.skip(request); }) << "POST"
                              << "/requests/nope/skip"
                              << ""
                              << "" << noRequest << true;

        // Clients.
        QTest::newRow("remove a client") << Action([gone](AppModel &s) { s.delete_(gone); }) << "DELETE"
                                         << "/workspaces/nope"
                                         << ""
                                         << "" << noClient << true;
        // The logo is passed as a file address but sent as a plain path. The lambda captures this
        // to reach m_files when the row runs.
        QTest::newRow("logo") << Action([gone, this](AppModel &s) {
            s.setLogo(gone, QUrl::fromLocalFile(m_files.filePath(QStringLiteral("logo.png"))));
        }) << "POST"
                              << "/workspaces/nope/logo"
                              << "" << filled("{'path':'{DIR}/logo.png'}") << noClient << true;
        // The same setLogo without a file becomes a DELETE with no body.
        QTest::newRow("no logo") << Action([gone](AppModel &s) { s.setLogo(gone, std::nullopt); }) << "DELETE"
                                 << "/workspaces/nope/logo"
                                 << ""
                                 << "" << noClient << true;
        QTest::newRow("reference") << Action([gone](AppModel &s) {
            s.addReference(gone, QStringLiteral("  https://example.com/ref.mp4 "), QStringLiteral("Pace"));
        }) << "POST"
                                   << "/workspaces/nope/references"
                                   << ""
                                   << "{'source':'https://example.com/ref.mp4','label':'Pace'}" << noClient
                                   << true;
        QTest::newRow("remove reference") << Action([gone](AppModel &s) {
            s.removeReference(gone, withId<ClipReference>(QStringLiteral("r1")));
        }) << "DELETE"
                                          << "/workspaces/nope/references/r1"
                                          << ""
                                          << "" << noClient << true;
        QTest::newRow("connect YouTube") << Action([gone](AppModel &s) { s.connectYouTube(gone); }) << "POST"
                                         << "/workspaces/nope/youtube/connect"
                                         << ""
                                         << "" << noClient << true;
        QTest::newRow("channel history")
            << Action([gone](AppModel &s) { s.importChannelHistory(gone); }) << "POST"
            << "/workspaces/nope/youtube/import"
            << ""
            << "" << noClient << true;
        QTest::newRow("create a client") << Action([](AppModel &s) {
            s.createWorkspace(QStringLiteral("Acme"), QStringLiteral("#112233"));
        }) << "POST"
                                         << "/workspaces"
                                         << ""
                                         << "{'name':'Acme','color':'#112233'}"
                                         << "" << false;

        // Publishing, review links, invoices, settings.
        QTest::newRow("schedule") << Action([schedule](AppModel &s) {
            // Both clip ids are sent in the order given, and the engine's error names the first
            // one, "a". The schedule's last field, 2, is sent as per_day.
            s.publish({fakeClip(QStringLiteral("a")), fakeClip(QStringLiteral("b"))},
                      QStringLiteral("unlisted"), schedule);
        }) << "POST"
                                  << "/publications"
                                  << ""
                                  << filled("{'workspace_id':'{W}','clip_ids':['a','b'],'privacy':'unlisted',"
                                            "'schedule':{'start_date':'2030-01-02','start_time':'09:30','"
                                            "timezone':'UTC','per_day':2}}")
                                  << "No clip with the id \"a\"." << true;
        // Without a schedule the key is missing from the body altogether, not sent as null.
        QTest::newRow("publish now") << Action([](AppModel &s) {
            s.publish({fakeClip(QStringLiteral("a"))}, QStringLiteral("public"), std::nullopt);
        }) << "POST"
                                     << "/publications"
                                     << ""
                                     << filled("{'workspace_id':'{W}','clip_ids':['a'],'privacy':'public'}")
                                     << "No clip with the id \"a\"." << true;
        QTest::newRow("stop a publication")
            << Action([](AppModel &s) { s.cancel(withId<Publication>(QStringLiteral("nope"))); }) << "POST"
            << "/publications/nope/cancel"
            << ""
            << ""
            << "No publication with the id \"nope\"." << true;
        QTest::newRow("publish again")
            << Action([](AppModel &s) { s.retry(withId<Publication>(QStringLiteral("nope"))); }) << "POST"
            << "/publications/nope/retry"
            << ""
            << ""
            << "No publication with the id \"nope\"." << true;
        QTest::newRow("refresh performance") << Action([](AppModel &s) { s.refreshPerformance(); }) << "POST"
                                             << "/publications/refresh"
                                             << ""
                                             << ""
                                             << "" << false;
        QTest::newRow("review link")
            << Action([](AppModel &s) {
                   s.sendForReview({fakeClip(QStringLiteral("a")), fakeClip(QStringLiteral("b"))},
                                   QStringLiteral("Week 1"), QStringLiteral("Have a look"));
               })
            << "POST"
            << "/reviews"
            << ""
            << filled("{'workspace_id':'{W}','clip_ids':['a','b'],'title':'Week 1','note':'Have a look'}")
            << "No clip with the id \"a\"." << true;
        QTest::newRow("take a review link down")
            << Action([](AppModel &s) { s.takeDown(withId<Review>(QStringLiteral("nope"))); }) << "DELETE"
            << "/reviews/nope"
            << ""
            << ""
            << "No review link with the id \"nope\"." << true;
        // This row uses the current client, which exists but has no billing plan, so the error is
        // about the plan and not about an unknown id. It holds only while no case gives that
        // client a plan.
        QTest::newRow("invoice") << Action([](AppModel &s) { s.createInvoice(); }) << "POST"
                                 << filled("/workspaces/{W}/invoices") << ""
                                 << ""
                                 << "Save a billing plan for the client first." << true;
        // The action's name becomes the last part of the address. The third argument is the banner
        // for success, so it must not show here, where the engine answers with an error.
        QTest::newRow("e-mail an invoice") << Action([](AppModel &s) {
            s.invoiceAction(withId<Invoice>(QStringLiteral("nope")), QStringLiteral("email"),
                            QStringLiteral("Invoice emailed"));
        }) << "POST"
                                           << "/invoices/nope/email"
                                           << ""
                                           << ""
                                           << "No invoice with the id \"nope\"." << true;
        QTest::newRow("refresh invoices") << Action([](AppModel &s) { s.refreshInvoices(); }) << "POST"
                                          << "/invoices/refresh"
                                          << ""
                                          << ""
                                          << "" << false;
        // Only the field that was set is sent, so the other settings are not part of the request.
        QTest::newRow("settings") << Action([](AppModel &s) {
            SettingsUpdate update;
            update.youtubeCookies = QStringLiteral("firefox");
            s.save(update);
        }) << "PUT"
                                  << "/settings"
                                  << ""
                                  << "{'youtube_cookies':'firefox'}"
                                  << "" << false;
    }
    // Runs once for each row of the table, with init before it and cleanup after it.
    void wireForms()
    {
        QFETCH(Action, action);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QString, body);
        QFETCH(QString, banner);
        QFETCH(bool, error);

        const QJsonObject entry = onlyRequestOf(action);
        // An empty entry means the action was not answered or did not send exactly one request.
        // Stopping here keeps the comparisons below from reporting misleading differences.
        QVERIFY(!entry.isEmpty());
        QCOMPARE(entry.value(QStringLiteral("method")).toString(), method);
        QCOMPARE(entry.value(QStringLiteral("path")).toString(), path);
        // Checked apart from the text because an address ending in a bare "?" and one with no
        // query would both give an empty string.
        QCOMPARE(entry.value(QStringLiteral("has_query")).toBool(), !query.isEmpty());
        QCOMPARE(entry.value(QStringLiteral("query")).toString(), query);
        const QString sent = entry.value(QStringLiteral("body")).toString();
        if (body.isEmpty()) {
            QCOMPARE(sent, QString());
            QVERIFY(!hasHeader(entry, QStringLiteral("Content-Type")));
        } else {
            // Both sides are compared as parsed objects, so key order and spacing do not matter,
            // but a missing or extra key does.
            QCOMPARE(parsed(sent), fromTable(body));
            QVERIFY(hasHeader(entry, QStringLiteral("Content-Type")));
        }
        QVERIFY(hasHeader(entry, QStringLiteral("Authorization")));
        // The message and the error flag must both match. No retrying comparison is needed, since
        // onlyRequestOf has already waited for the answer that sets the banner.
        QCOMPARE(store().banner(), banner.isEmpty() ? std::nullopt : std::optional(Banner{banner, error}));
    }

    // The engine's answers that the store keeps: the settings it answered, the new client, the drafted
    // strategy.
    void answersTheStoreKeeps()
    {
        // A different value from the "firefox" of the settings row, so that a setting left over
        // from that row cannot pass for this answer.
        SettingsUpdate update;
        update.youtubeCookies = QStringLiteral("brave");
        store().save(update);
        QTRY_COMPARE(store().settings() ? store().settings()->youtubeCookies : std::nullopt,
                     std::optional<QString>(QStringLiteral("brave")));

        const Workspace current = *store().workspace();
        // draftStrategy hands its result back to the caller, so it is waited for directly instead
        // of being looked for in the store.
        const auto drafted =
            opstest::waitFor(store().draftStrategy(QStringLiteral("Cooking for busy parents"), current));
        QVERIFY(drafted.value);
        QCOMPARE(drafted.value->brief, QStringLiteral("Cooking for busy parents"));

        store().createWorkspace(QStringLiteral("Second Co"), QStringLiteral("#445566"));
        // On a timeout the failure text shows the current banner, which is where the store puts
        // the engine's error.
        QTRY_VERIFY2(store().workspace() && store().workspace()->name == u"Second Co",
                     qPrintable(store().banner() ? store().banner()->message : QStringLiteral("no banner")));
        QCOMPARE(store().selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Workspace)));
        // A copy, so that the deletion acts on a record that stays valid after the store drops its
        // own.
        const Workspace second = *store().workspace();
        store().delete_(second);
        QTRY_COMPARE(store().banner(), std::optional(Banner{QStringLiteral("Removed Second Co"), false}));
        // Deleting the current client must leave another one selected: the first in the list, with
        // the library shown instead of the removed client's page.
        QCOMPARE(store().workspaceId(), std::optional<QString>(store().workspaces().first().id));
        QCOMPARE(store().selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Library)));
    }

    // The operations on what the stand-in really cut: each is accepted and the next snapshots show it.
    void operationsOnARealVideo()
    {
        QVERIFY(videoSettles(m_video));
        const Clip first = *readyClip(m_video);

        store().setReview(first, QStringLiteral("approved"));
        // Checked with no wait in between: the store shows the decision at once, before the engine
        // has answered.
        QCOMPARE(store().approved(m_video).size(), 1);
        store().rename(first, QStringLiteral("A better title"), first.description, QStringLiteral("Listen"));
        // Two waits in this order: first the engine answers the changes, then the store catches up
        // with the engine. The checks that follow therefore see the engine's state and not just
        // the store's early change.
        QVERIFY(opstest::allAnswered(store()));
        QVERIFY(opstest::caughtUp(store()));
        QCOMPARE(store().approved(m_video).size(), 1);
        QVERIFY(storedClip(first.id) && storedClip(first.id)->hook == u"Listen");
        QCOMPARE(store().banner(), std::nullopt);

        // The picture the stand-in asked for is answered with a note; it is not offered again.
        QTRY_VERIFY(store().nextRequest());
        // Copied because the request is expected to leave the store's queue once it is answered,
        // while its id and clip title are still needed below.
        const ResourceRequest asked = *store().nextRequest();
        store().answer(asked, std::nullopt, QString(), QStringLiteral("Use the logo instead"));
        QTRY_COMPARE(store().banner(), std::optional(Banner{QStringLiteral("Adding it to \u201C") +
                                                                asked.clipTitle + QStringLiteral("\u201D"),
                                                            false}));
        QVERIFY(opstest::allAnswered(store()));
        QVERIFY(opstest::caughtUp(store()));
        // Other requests may still be waiting, so the check compares ids instead of expecting an
        // empty queue.
        QVERIFY(!store().nextRequest() || store().nextRequest()->id != asked.id);

        // Publishing and a review link for the approved clip.
        store().publish({first}, QStringLiteral("private"), std::nullopt);
        QTRY_COMPARE(store().banner(), std::optional(Banner{QStringLiteral("Publishing 1 clip"), false}));
        // The banner can come before the publication is in the store, hence the separate wait.
        QTRY_VERIFY(store().publication(first));
        store().sendForReview({first}, QStringLiteral("This week"), QString());
        QTRY_COMPARE(store().banner(),
                     std::optional(Banner{QStringLiteral("Uploading 1 clip for review"), false}));
        // The review link must have arrived before the next line takes the first one from the
        // list; first() on an empty list is not allowed.
        QTRY_COMPARE(store().reviews(m_video).size(), 1);
        store().takeDown(store().reviews(m_video).first());
        QTRY_COMPARE(store().banner(),
                     std::optional(Banner{QStringLiteral("Review link taken down"), false}));
        QTRY_COMPARE(store().reviews(m_video).size(), 0);

        // Invoices once a client has a billing plan: a client of its own, so that the first one has no plan
        // and no invoice, whichever functions run after this one.
        store().createWorkspace(QStringLiteral("Billed Co"), QStringLiteral("#778899"));
        QVERIFY(opstest::allAnswered(store())); // its answer makes the new client current
        QTRY_VERIFY(store().workspace() && store().workspace()->name == u"Billed Co");
        // Edited as a copy and then saved as a whole; changing it does nothing to the store until
        // save() is called.
        Workspace billed = *store().workspace();
        BillingPlan plan;
        plan.clientName = QStringLiteral("Acme");
        plan.clientEmail = QStringLiteral("billing@acme.test");
        plan.currency = QStringLiteral("eur");
        plan.monthlyFee = 50000;
        plan.clipsIncluded = 10;
        plan.dueDays = 14;
        billed.plan = plan;
        store().save(billed);
        // The plan is in the store right after save(), before the engine's answer, so this alone
        // does not show that the engine has it.
        QVERIFY(store().workspace()->plan.has_value());
        QVERIFY(opstest::allAnswered(store())); // the engine bills by the plan it has
        store().createInvoice();
        QTRY_COMPARE(store().banner(), std::optional(Banner{QStringLiteral("Invoice created"), false}));
        // Exactly one, because this client was created just above and has had no other invoice.
        QTRY_COMPARE(store().invoices().size(), 1);
        store().invoiceAction(store().invoices().first(), QStringLiteral("email"),
                              QStringLiteral("Invoice emailed"));
        QTRY_COMPARE(store().banner(), std::optional(Banner{QStringLiteral("Invoice emailed"), false}));
        // The rest of the function works with the first client's channel and video, so that client
        // has to be current again.
        for (const Workspace &w : store().workspaces()) {
            if (w.id == m_client)
                store().select(w);
        }
        QCOMPARE(store().workspaceId(), std::optional(m_client));

        // A browser connection for the client's YouTube channel goes through the opener.
        m_standin->opened.clear();
        store().connectYouTube(*store().workspace());
        // The engine's answer brings the address to open, so the opener is called some time after
        // connectYouTube returns. The list was emptied first, so the one entry belongs to this
        // call.
        QTRY_COMPARE(m_standin->opened.size(), 1);
        QVERIFY(m_standin->opened.first().scheme().startsWith(u"http"));

        // Rendering again, more clips, a change in plain words, then deleting the video.
        QVERIFY(videoSettles(m_video));
        // Taken only after the video has settled: the edits and answers above may have started
        // jobs of their own, and the job id read next has to belong to one that has ended.
        const Video cut = *storedVideo(m_video);
        // Read before rerender(). Otherwise the wait below could be satisfied by the old job,
        // which has already ended.
        QString job = latestJobOf(m_video);
        store().rerender(cut);
        QTRY_COMPARE(store().banner(),
                     std::optional(Banner{QStringLiteral("Rendering again with the current look"), false}));
        QVERIFY(videoSettles(m_video, job));
        job = latestJobOf(m_video);
        store().moreClips(*storedVideo(m_video), 1, QString());
        QTRY_COMPARE(store().banner(),
                     std::optional(Banner{QStringLiteral("Looking for 1 more clip"), false}));
        QVERIFY(videoSettles(m_video, job));
        job = latestJobOf(m_video);
        // How it ended, in the engine's words: the page shows no finished job.
        const std::optional<QString> found = storedVideo(m_video)->latestJob->message;
        QVERIFY(found && (found->endsWith(u"more clip ready") || found->startsWith(u"No more clips")));
        // The "Looking for" banner is replaced by the job's closing message, shown as information
        // and not as an error.
        QTRY_COMPARE(store().banner(), std::optional(Banner{*found, false}));
        // Told, so the video's page keeps saying it after the banner goes.
        QVERIFY(store().toldEndings().contains(storedVideo(m_video)->latestJob->id));
        store().editVideo(*storedVideo(m_video), QStringLiteral("make it calmer"));
        // Only the end of the message is checked, because the words before it depend on what the
        // engine answers to the prompt.
        QTRY_VERIFY(store().banner() && store().banner()->message.endsWith(u" Rendering the clips again."));
        QVERIFY(videoSettles(m_video, job));

        // The video is selected first so that the deletion has a selection to move away from.
        store().setSelection(SidebarItem::video(m_video));
        store().delete_(*storedVideo(m_video), false);
        // The selection changes at once, without waiting for the engine; the banner and the
        // video's removal from the store follow later.
        QCOMPARE(store().selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Library)));
        QTRY_COMPARE(store().banner(), std::optional(Banner{QStringLiteral("Removed from library"), false}));
        QTRY_COMPARE(storedVideo(m_video), std::nullopt);
    }

    // A confirmed "add" during an engine restart is sent to the engine that comes up.
    void addConfirmedWhileTheEngineRestarts()
    {
        store().restartEngine();
        // Makes sure the add below is confirmed while no engine is ready. If the restart had
        // already finished, the case would only test an ordinary add.
        QVERIFY(!store().engineState().isReady());
        store().handle(
            QStringLiteral("tavo://add?url=https%3A%2F%2Fexample.com%2Frestarted.mp4&focus=jokes"));
        // Opening the link only puts the add on hold. It has to be confirmed by its id, and
        // nothing is expected to reach an engine before that.
        store().confirmPendingAdd(store().pendingAdd()->id);
        QTRY_VERIFY_WITH_TIMEOUT(store().engineState().isReady(), 60000);
        QVERIFY(opstest::allAnswered(store()));
        const QList<QJsonObject> seen = m_standin->journal();
        // One entry means the held add was sent once, neither lost in the restart nor sent a
        // second time.
        QCOMPARE(seen.size(), 1);
        const QJsonObject body = parsed(seen.first().value(QStringLiteral("body")).toString());
        QCOMPARE(body.value(QStringLiteral("url")).toString(),
                 QStringLiteral("https://example.com/restarted.mp4"));
        const QJsonObject strategy =
            body.value(QStringLiteral("options")).toObject().value(QStringLiteral("strategy")).toObject();
        // The link's focus=jokes becomes a list with one entry, and the mode "only" is sent with
        // it although the link does not name a mode.
        QCOMPARE(strategy.value(QStringLiteral("focus")).toArray(), QJsonArray({QStringLiteral("jokes")}));
        QCOMPARE(strategy.value(QStringLiteral("focus_mode")).toString(), QStringLiteral("only"));
        QTRY_COMPARE(store().banner(), std::optional(Banner{QStringLiteral("Adding video"), false}));
    }
};

// The .moc include after this has to stay in this file and below the class, because a class with
// Q_OBJECT defined in a .cpp file gets its generated code that way.
TAVO_TEST_MAIN(OperationsTest)
#include "test_operations.moc"
