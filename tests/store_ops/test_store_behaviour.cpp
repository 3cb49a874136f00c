// What the store's operations do around their requests: what they refuse to send, what changes at once, the
// banner after success, and what a failure does. The engine here holds every request until the test answers.
#include "../support/TestMain.h"
#include "Fixtures.h"
#include "Records/Json.h"

#include <QSettings>
#include <QSignalSpy>

using namespace tavo;
using opstest::HeldEngine;

namespace {

// Only the fields set here differ from a default client. Tests compare whole records after a save
// or an engine answer, so a field added here also ends up in those comparisons.
Workspace client(const QString &id, const QString &name)
{
    Workspace w;
    w.id = id;
    w.name = name;
    w.color = QStringLiteral("#112233");
    w.strategy.maxClips = 4;
    return w;
}

// The stage is "done" whatever the status: the "queued" job j9 used as an answer in
// confirmations_data also has it. Only the status follows the argument.
Job job(const QString &id, const QString &videoId, const QString &status = QStringLiteral("succeeded"))
{
    Job j;
    j.id = id;
    j.videoId = videoId;
    j.status = status;
    j.stage = QStringLiteral("done");
    return j;
}

// The title is derived from the id, so v2 is "Video v2", the text
// putOffRequestsStayPutOffAcrossRuns expects. Without a latest job the video has none, which the
// recut and rerender refusals for v3 rely on. The cast is left to the caller.
Video video(const QString &id, const QString &workspaceId, std::optional<Job> latest = {})
{
    Video v;
    v.id = id;
    v.workspaceId = workspaceId;
    v.title = QStringLiteral("Video ") + id;
    v.latestJob = std::move(latest);
    return v;
}

// The hook is left unset, which the rename rows about an empty hook need. The rendered flag sets
// only the path and is independent of the status: c3 in seed has a path while its status is
// "rendering", and c4 is "ready" without one.
Clip clip(const QString &id, const QString &videoId, const QString &jobId, qint64 rank, const QString &status,
          bool rendered)
{
    Clip c;
    c.id = id;
    c.videoId = videoId;
    c.jobId = jobId;
    c.rank = rank;
    c.status = status;
    c.review = QStringLiteral("unreviewed");
    c.title = QStringLiteral("Title ") + id;
    c.description = QStringLiteral("About ") + id;
    if (rendered)
        c.path = QStringLiteral("/library/") + id + QStringLiteral(".mp4");
    return c;
}

// Each request belongs to clip c1 and names no video; a test that asks for the video's title sets
// videoId itself. The title becomes clipTitle, which the confirmation after an answer quotes.
ResourceRequest request(const QString &id, const QString &title,
                        const QString &status = QStringLiteral("open"))
{
    ResourceRequest r;
    r.id = id;
    r.clipId = QStringLiteral("c1");
    r.clipTitle = title;
    r.status = status;
    return r;
}

// The host is present in both variants, so the guest alone decides whether there is anyone to swap
// with.
VideoCast cast(bool withGuest)
{
    VideoCast c;
    c.people.append(CastPerson{7, QStringLiteral("host"), QStringLiteral("Ann"), 10});
    if (withGuest)
        c.people.append(CastPerson{9, QStringLiteral("guest"), QStringLiteral("Bo"), 5});
    return c;
}

// Two clients; v1 (cast with host and guest) has rendered clips of its latest job j1, in ranks 2 and 1 and
// from two jobs; v2 has clips that are still rendering; v3 has no job at all.
Snapshot seed(qint64 rev = 1)
{
    Snapshot s;
    // A test that applies a further snapshot to the same store gives it a higher rev than this
    // default of 1, for example seed(2) and then seed(3).
    s.rev = rev;
    s.workspaces = {client(QStringLiteral("w1"), QStringLiteral("One")),
                    client(QStringLiteral("w2"), QStringLiteral("Two"))};
    Video v1 =
        video(QStringLiteral("v1"), QStringLiteral("w1"), job(QStringLiteral("j1"), QStringLiteral("v1")));
    v1.cast = cast(true);
    Video v2 =
        video(QStringLiteral("v2"), QStringLiteral("w1"), job(QStringLiteral("j2"), QStringLiteral("v2")));
    v2.cast = cast(false);
    // v3 is built without a job argument, so its latestJob is empty and must not be dereferenced.
    s.videos = {v1, v2, video(QStringLiteral("v3"), QStringLiteral("w1"))};
    // The clips of v1 carry the job ids j1a, j1b and j1c, while its latest job is j1. Both clips
    // of v2 carry j2, which is its latest job, but c3 is rendered and not ready, and c4 is ready
    // and not rendered.
    s.clips = {clip(QStringLiteral("c2"), QStringLiteral("v1"), QStringLiteral("j1a"), 2,
                    QStringLiteral("ready"), true),
               clip(QStringLiteral("c1"), QStringLiteral("v1"), QStringLiteral("j1b"), 1,
                    QStringLiteral("ready"), true),
               clip(QStringLiteral("c0"), QStringLiteral("v1"), QStringLiteral("j1c"), 0,
                    QStringLiteral("pending"), true),
               clip(QStringLiteral("c3"), QStringLiteral("v2"), QStringLiteral("j2"), 1,
                    QStringLiteral("rendering"), true),
               clip(QStringLiteral("c4"), QStringLiteral("v2"), QStringLiteral("j2"), 2,
                    QStringLiteral("ready"), false)};
    // The list of requests is optional in a snapshot, so tests reach it through * or ->. The order
    // counts: r1 stands first and is the one nextRequest offers.
    s.requests = QList<ResourceRequest>{request(QStringLiteral("r1"), QStringLiteral("Intro")),
                                        request(QStringLiteral("r2"), QStringLiteral("Outro"))};
    return s;
}

// Clips of v1 from its latest job only, so that clips(v1) reads them.
Snapshot seedWithLatestJobClips()
{
    Snapshot s = seed();
    // Every clip of v1 moves to j1, the pending c0 included; the clips of v2 already carry the id
    // of their latest job and stay as they are.
    for (Clip &c : s.clips) {
        if (c.videoId == u"v1")
            c.jobId = QStringLiteral("j1");
    }
    return s;
}

using Action = std::function<void(AppModel &)>;

// Compared word for word, both with the banner of a call made without an engine and with the
// description of the failure draftStrategy hands back.
const QString kEngineDown = QStringLiteral("The engine isn't running yet.");

} // namespace

// Each private slot is a test. A slot whose name ends in _data fills the table for the slot of the
// same name, which then runs once per row. The tests share no store: each builds its own, and only
// m_home and the application's settings live longer than one test.
class StoreBehaviourTest : public QObject {
    Q_OBJECT

    std::unique_ptr<opstest::Home> m_home;

    // The store comes back without an engine, so a test that wants requests to go out calls
    // setClient itself. The snapshot is applied before the client is chosen, so w1 is already
    // known when it becomes the current one.
    static std::unique_ptr<AppModel> newStore(const Snapshot &snapshot = seed())
    {
        auto store = opstest::quietStore();
        store->apply(snapshot);
        store->setWorkspaceId(QStringLiteral("w1"));
        return store;
    }

    // Looks the clip up by id in what the store holds now, not in the seed. An unknown id gives an
    // empty clip, so a comparison fails with a readable difference.
    static const Clip &storedClip(const AppModel &store, const QString &id)
    {
        // Static because the function returns a reference: a local fallback would be gone by the
        // time the caller reads it.
        static const Clip none;
        for (const Clip &c : store.allClips()) {
            if (c.id == id)
                return c;
        }
        return none;
    }

    // A fresh copy from the default seed, untouched by anything a store did. Tests pass it to
    // operations the way a view holding an older copy would. An unknown id gives a default clip.
    static Clip seeded(const QString &id)
    {
        // The loop names a member of the temporary snapshot directly, which keeps the whole
        // snapshot alive until the loop ends. Putting a function call between the two could end
        // its life before the first pass.
        for (const Clip &c : seed().clips) {
            if (c.id == id)
                return c;
        }
        return {};
    }

    // The same for videos. Callers dereference latestJob on the result, which holds for v1 and v2
    // but not for v3 or an unknown id.
    static Video seededVideo(const QString &id)
    {
        for (const Video &v : seed().videos) {
            if (v.id == id)
                return v;
        }
        return {};
    }

private Q_SLOTS:
    // Made once, before the first test, and kept until the test object goes, so that every store
    // in the run finds it in place.
    void initTestCase() { m_home = std::make_unique<opstest::Home>(); }
    // Runs before each test and before each row of a table. Settings outlive a store, so without
    // this a test could start with what an earlier one left behind.
    void init() { QSettings().clear(); }

    // Inputs an operation refuses never reach the runner: without an engine, a refused call shows nothing,
    // while one that is sent shows the runner's "not running" banner.
    void refusedInputsSendNothing_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("sent");

        // The actions run after this function has returned, so they take these records by value; a
        // capture by reference would dangle.
        const Clip c1 = seeded(QStringLiteral("c1"));
        Clip hooked = c1;
        hooked.hook = QStringLiteral("Wait for it");
        // The store's own v1 keeps its cast. The refusal in the row that uses this copy therefore
        // comes from the video handed in, not from the stored one.
        Video noCast = seededVideo(QStringLiteral("v1"));
        noCast.cast.reset();

        // The text is spaces, a line break and a tab, so nothing is left once it is trimmed.
        QTest::newRow("add: blank text")
            << Action([](AppModel &s) { s.add(QStringLiteral("  \n\t ")); }) << false;
        QTest::newRow("add: a link") << Action([](AppModel &s) { s.add(QStringLiteral("https://v.test/1")); })
                                     << true;
        // v3 has no latest job, so there is nothing to cut again. The next row makes the same call
        // with v1, which has j1, and is sent.
        QTest::newRow("recut: no latest job")
            << Action([](AppModel &s) { s.recut(seededVideo(QStringLiteral("v3")), {}); }) << false;
        QTest::newRow("recut") << Action([](AppModel &s) { s.recut(seededVideo(QStringLiteral("v1")), {}); })
                               << true;
        QTest::newRow("editVideo: blank prompt") << Action([](AppModel &s) {
            s.editVideo(seededVideo(QStringLiteral("v1")), QStringLiteral(" \n"));
        }) << false;
        QTest::newRow("editVideo") << Action([](AppModel &s) {
            s.editVideo(seededVideo(QStringLiteral("v1")), QStringLiteral("shorter"));
        }) << true;
        QTest::newRow("swap: no cast")
            << Action([noCast](AppModel &s) { s.swapHostAndGuest(noCast); }) << false;
        // v2's cast holds the host only. Having a cast is not enough; a guest is needed too.
        QTest::newRow("swap: no guest")
            << Action([](AppModel &s) { s.swapHostAndGuest(seededVideo(QStringLiteral("v2"))); }) << false;
        QTest::newRow("swap") << Action([](AppModel &s) {
            s.swapHostAndGuest(seededVideo(QStringLiteral("v1")));
        }) << true;
        // A clip has to be both rendered and ready to count. Of v2's two clips c3 fails on the
        // status and c4 on the missing path, so none is left to render again.
        QTest::newRow("rerender: nothing rendered and ready")
            << Action([](AppModel &s) { s.rerender(seededVideo(QStringLiteral("v2"))); }) << false;
        QTest::newRow("rerender: no job")
            << Action([](AppModel &s) { s.rerender(seededVideo(QStringLiteral("v3"))); }) << false;
        QTest::newRow("rename: nothing changed")
            << Action([c1](AppModel &s) { s.rename(c1, c1.title, c1.description, std::nullopt); }) << false;
        // c1 has no hook, and an empty text counts as having none, so this is no change even
        // though the two values differ as optionals.
        QTest::newRow("rename: empty hook where there is none")
            << Action([c1](AppModel &s) { s.rename(c1, c1.title, c1.description, QString()); }) << false;
        QTest::newRow("rename: the same hook") << Action([hooked](AppModel &s) {
            s.rename(hooked, hooked.title, hooked.description, hooked.hook);
        }) << false;
        QTest::newRow("rename: a new description")
            << Action([c1](AppModel &s) { s.rename(c1, c1.title, QStringLiteral("New"), std::nullopt); })
            << true;
        // c1 has no hook, and a headline also sets the hook, as optimisticClipChanges shows. A
        // headline equal to the title is still refused as a whole, so the title alone decides
        // here.
        QTest::newRow("useHeadline: the current title")
            << Action([c1](AppModel &s) { s.useHeadline(c1, c1.title); }) << false;
        QTest::newRow("edit: blank prompt")
            << Action([c1](AppModel &s) { s.edit(c1, QStringLiteral("  ")); }) << false;
        QTest::newRow("edit") << Action([c1](AppModel &s) { s.edit(c1, QStringLiteral("tighter")); }) << true;
        QTest::newRow("publish: no clips")
            << Action([](AppModel &s) { s.publish({}, QStringLiteral("public"), std::nullopt); }) << false;
        QTest::newRow("sendForReview: no clips")
            << Action([](AppModel &s) { s.sendForReview({}, QStringLiteral("t"), QStringLiteral("n")); })
            << false;
        QTest::newRow("addReference: blank source") << Action([](AppModel &s) {
            s.addReference(*s.workspace(), QStringLiteral("  \n"), QStringLiteral("x"));
        }) << false;
        // The client passed in equals the stored copy, so there is nothing to send. The next row
        // shows that a client whose id the store doesn't hold is refused as well.
        QTest::newRow("save: the stored client unchanged")
            << Action([](AppModel &s) { s.save(*s.workspace()); }) << false;
        QTest::newRow("save: a client not in the store")
            << Action([](AppModel &s) { s.save(client(QStringLiteral("w9"), QStringLiteral("Nine"))); })
            << false;
        // Putting a request off is the store's own matter and involves no engine, so even this
        // accepted call shows no banner.
        QTest::newRow("later") << Action([](AppModel &s) { s.later(s.resourceRequests().first()); }) << false;
    }
    void refusedInputsSendNothing()
    {
        QFETCH(Action, action);
        QFETCH(bool, sent);
        // No setClient follows on purpose: the missing engine is what makes a sent call visible,
        // as a banner that appears before the call returns.
        const auto store = newStore();
        action(*store);
        if (sent)
            QCOMPARE(store->banner(), std::optional(Banner{kEngineDown, true}));
        else
            QCOMPARE(store->banner(), std::nullopt);
        // These marks must be clear in both cases. The accepted edits are the telling rows: they
        // fail at once without an engine, and a mark left behind would block the next edit of that
        // video or clip.
        QVERIFY(store->editingVideos().isEmpty());
        QVERIFY(store->editing().isEmpty());
        QCOMPARE(store->measuringReference(), false);
    }

    // Without clients nothing is published, sent for review or invoiced.
    void clientOperationsNeedAClient()
    {
        // No snapshot is applied, so there is no current client. There is no engine either, so any
        // of the three calls that got as far as sending would show the "not running" banner.
        auto store = std::make_unique<AppModel>();
        const Clip c1 = seeded(QStringLiteral("c1"));
        store->publish({c1}, QStringLiteral("public"), std::nullopt);
        store->sendForReview({c1}, QStringLiteral("t"), QStringLiteral("n"));
        store->createInvoice();
        QCOMPARE(store->banner(), std::nullopt);
        // Asking for focus options also needs a client, and gives none at all instead of an empty
        // answer.
        QCOMPARE(store->focusOptions({QStringLiteral("money")}), std::nullopt);
    }

    // The banner each operation shows after the engine's answer.
    void confirmations_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("banner"); // empty: no banner

        const Clip c1 = seeded(QStringLiteral("c1"));
        const Video v1 = seededVideo(QStringLiteral("v1"));
        // Answers are encoded from the same record types the store decodes, so a field added to a
        // record needs no change to the rows.
        const QByteArray aJob =
            json::encode(job(QStringLiteral("j9"), QStringLiteral("v1"), QStringLiteral("queued"))).json;
        const QByteArray aVideo = json::encode(video(QStringLiteral("v9"), QStringLiteral("w1"))).json;
        // A clip with no job beside it. The cut and restore rows share this answer, while the
        // review decision row is answered with the bare clip.
        const QByteArray aClip = json::encode(HeadlineResult{c1, std::nullopt}).json;
        Publication publication;
        publication.id = QStringLiteral("p1");
        const QByteArray aPublication = json::encode(publication).json;
        // Three publications, whatever the row sends. "Publishing 1 clip" is expected with this
        // very answer, so the count in the banner comes from the clips passed in, not from what
        // the engine returns.
        const QByteArray aList = json::encode(PublicationList{{publication, publication, publication}}).json;
        Review review;
        review.id = QStringLiteral("rev1");
        const QByteArray aReview = json::encode(review).json;
        Invoice invoice;
        invoice.id = QStringLiteral("in1");
        const QByteArray anInvoice = json::encode(invoice).json;
        const QByteArray aClient = json::encode(client(QStringLiteral("w1"), QStringLiteral("One"))).json;
        PublishSchedule schedule{QStringLiteral("2025-03-01"), QStringLiteral("09:30"),
                                 QStringLiteral("Europe/Berlin"), 2};

        QTest::newRow("add link") << Action([](AppModel &s) { s.add(QStringLiteral("https://v.test/a")); })
                                  << aVideo << "Adding video";
        // The text is trimmed and only the last part of the path is named: "/media/talks/Episode
        // 12.mov" becomes "Episode 12.mov". A link, as in the row before, is called just "video".
        QTest::newRow("add path text")
            << Action([](AppModel &s) { s.add(QStringLiteral("  /media/talks/Episode 12.mov\n")); }) << aVideo
            << "Adding Episode 12.mov";
        QTest::newRow("add file") << Action([](AppModel &s) {
            s.add(QUrl::fromLocalFile(QStringLiteral("/m/a b.mp4")));
        }) << aVideo << "Adding a b.mp4";
        QTest::newRow("recut") << Action([v1](AppModel &s) { s.recut(v1, {}); }) << aJob << "Cutting again";
        QTest::newRow("swap") << Action([v1](AppModel &s) { s.swapHostAndGuest(v1); })
                              << json::encode(v1).json
                              << "Swapped the host and the guest. Re-render to reframe the clips.";
        // Only a count of 1 takes the singular. The rows for 0 and 3 both read "clips".
        QTest::newRow("more: one") << Action([v1](AppModel &s) { s.moreClips(v1, 1, QString()); }) << aJob
                                   << "Looking for 1 more clip";
        QTest::newRow("more: none") << Action([v1](AppModel &s) { s.moreClips(v1, 0, QString()); }) << aJob
                                    << "Looking for 0 more clips";
        QTest::newRow("more: three") << Action([v1](AppModel &s) { s.moreClips(v1, 3, QStringLiteral("x")); })
                                     << aJob << "Looking for 3 more clips";
        QTest::newRow("cancel job") << Action([v1](AppModel &s) { s.cancel(*v1.latestJob); }) << aJob << "";
        QTest::newRow("retry job") << Action([v1](AppModel &s) { s.retry(*v1.latestJob); }) << aJob
                                   << "Starting again";
        // Goes out only because the test seeds its store with seedWithLatestJobClips, which gives
        // v1's clips the id of its latest job.
        QTest::newRow("rerender") << Action([v1](AppModel &s) { s.rerender(v1); }) << aJob
                                  << "Rendering again with the current look";
        // The flag picks the wording: true says the files went to the trash, false that the video
        // left the library. The two answers, "{}" and an empty body, both count as success.
        QTest::newRow("delete video to the trash")
            << Action([v1](AppModel &s) { s.delete_(v1, true); }) << QByteArray("{}") << "Moved to Trash";
        QTest::newRow("delete video, files stay") << Action([v1](AppModel &s) { s.delete_(v1, false); })
                                                  << QByteArray("") << "Removed from library";
        QTest::newRow("review decision")
            << Action([c1](AppModel &s) { s.setReview(c1, QStringLiteral("approved")); })
            << json::encode(c1).json << "";
        QTest::newRow("cut") << Action([c1](AppModel &s) { s.cut(c1, ClipCutBody{}); }) << aClip << "";
        QTest::newRow("restore") << Action([c1](AppModel &s) {
            s.restore(c1, ClipVersion{3, {}, {}, {}, {}, false});
        }) << aClip << "Back to the earlier version.";
        // The title in the curly quotes is the request's clipTitle, "Intro" for r1, the first
        // request of the seed.
        QTest::newRow("answer a picture request")
            << Action([](AppModel &s) {
                   s.answer(s.resourceRequests().first(), std::nullopt, QStringLiteral("x"), {});
               })
            << json::encode(
                   RequestResult{request(QStringLiteral("r1"), QStringLiteral("Intro")), std::nullopt})
                   .json
            << "Adding it to \u201CIntro\u201D";
        QTest::newRow("skip a picture request")
            << Action([](AppModel &s) { s.skip(s.resourceRequests().first()); })
            << json::encode(
                   RequestResult{request(QStringLiteral("r1"), QStringLiteral("Intro")), std::nullopt})
                   .json
            << "";
        // The name in the banner is that of the client being removed, w1, which the seed calls
        // "One".
        QTest::newRow("delete client")
            << Action([](AppModel &s) { s.delete_(*s.workspace()); }) << QByteArray("{}") << "Removed One";
        QTest::newRow("channel history")
            << Action([](AppModel &s) { s.importChannelHistory(*s.workspace()); }) << aClient
            << "Reading the channel's Shorts";
        QTest::newRow("publish one clip now")
            << Action([c1](AppModel &s) { s.publish({c1}, QStringLiteral("public"), std::nullopt); }) << aList
            << "Publishing 1 clip";
        // The same clip is passed three times and counted three times, so the number is the length
        // of the list, not the count of distinct clips. Having a schedule turns "Publishing" into
        // "Scheduled".
        QTest::newRow("schedule three clips") << Action([c1, schedule](AppModel &s) {
            s.publish({c1, c1, c1}, QStringLiteral("private"), schedule);
        }) << aList << "Scheduled 3 clips";
        QTest::newRow("cancel publication") << Action([publication](AppModel &s) { s.cancel(publication); })
                                            << aPublication << "Publication canceled";
        QTest::newRow("retry publication") << Action([publication](AppModel &s) { s.retry(publication); })
                                           << aPublication << "Publishing again";
        QTest::newRow("refresh performance")
            << Action([](AppModel &s) { s.refreshPerformance(); }) << QByteArray("") << "";
        QTest::newRow("one clip for review")
            << Action([c1](AppModel &s) { s.sendForReview({c1}, QStringLiteral("Week"), QString()); })
            << aReview << "Uploading 1 clip for review";
        QTest::newRow("two clips for review") << Action([c1](AppModel &s) {
            s.sendForReview({c1, c1}, QStringLiteral("Week"), QString());
        }) << aReview << "Uploading 2 clips for review";
        // The body is deliberately not JSON: for this operation the status alone makes it a
        // success, and the answer is not decoded.
        QTest::newRow("take a review down") << Action([review](AppModel &s) { s.takeDown(review); })
                                            << QByteArray("not json") << "Review link taken down";
        QTest::newRow("create invoice")
            << Action([](AppModel &s) { s.createInvoice(); }) << anInvoice << "Invoice created";
        // The caller supplies the confirmation here, and the store shows it as given. Passing
        // none, as the refresh row does, means no banner.
        QTest::newRow("email invoice") << Action([invoice](AppModel &s) {
            s.invoiceAction(invoice, QStringLiteral("email"), QStringLiteral("Invoice emailed"));
        }) << anInvoice << "Invoice emailed";
        QTest::newRow("void invoice") << Action([invoice](AppModel &s) {
            s.invoiceAction(invoice, QStringLiteral("void"), QStringLiteral("Invoice voided"));
        }) << anInvoice << "Invoice voided";
        QTest::newRow("refresh invoice") << Action([invoice](AppModel &s) {
            s.invoiceAction(invoice, QStringLiteral("refresh"), std::nullopt);
        }) << anInvoice << "";
        QTest::newRow("refresh invoices")
            << Action([](AppModel &s) { s.refreshInvoices(); }) << QByteArray("") << "";
    }
    void confirmations()
    {
        QFETCH(Action, action);
        QFETCH(QByteArray, answer);
        QFETCH(QString, banner);
        HeldEngine engine;
        const auto store = newStore(seedWithLatestJobClips());
        store->setClient(engine.client());
        // An earlier banner is in place before the action, so that "shows no banner" can be told
        // apart from "clears the banner".
        const Banner earlier{QStringLiteral("shown before"), false};
        store->setBanner(earlier);
        action(*store);
        // Requests are numbered from 0 in the order they arrive, while waitForRequests takes a
        // count. Waiting for 1 therefore makes request 0 available to reply to.
        QVERIFY(engine.waitForRequests(1));
        // The operation runs until its answer has done its work: the banner is shown by the time it ends.
        QCOMPARE(store->operationsRunning(), 1);
        engine.reply(0, 200, answer);
        QVERIFY(opstest::allAnswered(*store));
        // A success without a confirmation leaves the banner that was shown alone.
        QCOMPARE(store->banner(),
                 banner.isEmpty() ? std::optional(earlier) : std::optional(Banner{banner, false}));
    }

    // A reply outside 200-299 shows the engine's message; an answer that is not the expected record counts
    // as a failure too.
    void failuresShowTheEnginesMessage()
    {
        HeldEngine engine;
        const auto store = newStore();
        store->setClient(engine.client());
        store->cancel(*seededVideo(QStringLiteral("v1")).latestJob);
        QVERIFY(engine.waitForRequests(1));
        engine.fail(0, QStringLiteral("The job has already ended."));
        QTRY_COMPARE(store->banner(),
                     std::optional(Banner{QStringLiteral("The job has already ended."), true}));

        store->createInvoice();
        QVERIFY(engine.waitForRequests(2));
        // The status says success, but the id is a number where an invoice has text, so the answer
        // cannot be read as an invoice.
        engine.reply(1, 200, QByteArrayLiteral("{\"id\": 12}"));
        // The banner of the first failure is still showing, and it is an error too. Without
        // comparing the message, this would pass before the second answer had done anything.
        QTRY_VERIFY(store->banner() && store->banner()->isError &&
                    store->banner()->message != u"The job has already ended.");
    }

    // Decisions and names show at once. A refusal leaves them to the next snapshot: a store that polls asks
    // for one at once (the poll tests), this one, without a poll, keeps what it showed.
    void optimisticClipChanges()
    {
        HeldEngine engine;
        const auto store = newStore();
        store->setClient(engine.client());
        // Counts how often the views are told that the clips changed, which shows both that a
        // change is announced and that it is not announced more often than needed.
        QSignalSpy changed(store.get(), &AppModel::allClipsChanged);
        const Clip c1 = seeded(QStringLiteral("c1"));

        store->setReview(c1, QStringLiteral("approved"));
        QCOMPARE(storedClip(*store, QStringLiteral("c1")).review, QStringLiteral("approved"));
        // Checked before the request has been answered or even waited for, so the change and its
        // signal both happen inside the call.
        QCOMPARE(changed.count(), 1);
        QVERIFY(engine.waitForRequests(1));
        engine.fail(0, QStringLiteral("No."));
        QTRY_COMPARE(store->banner(), std::optional(Banner{QStringLiteral("No."), true}));
        // The refusal has been dealt with by now, as its banner is up, and the decision still
        // stands.
        QCOMPARE(storedClip(*store, QStringLiteral("c1")).review, QStringLiteral("approved"));

        // c1 is the seed's copy and still says "unreviewed". The stored clip stays "approved"
        // below, so a rename writes only the names into it and does not replace it with the copy
        // passed in.
        store->rename(c1, QStringLiteral("New title"), c1.description, QStringLiteral("Hook"));
        const Clip renamed = storedClip(*store, QStringLiteral("c1"));
        QCOMPARE(renamed.title, QStringLiteral("New title"));
        QCOMPARE(renamed.hook, std::optional<QString>(QStringLiteral("Hook")));
        QCOMPARE(renamed.review, QStringLiteral("approved"));

        // A headline changes the title and then the hook, each telling the views; the engine's clip wins.
        changed.clear();
        store->useHeadline(renamed, QStringLiteral("Headline"));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(storedClip(*store, QStringLiteral("c1")).hook,
                 std::optional<QString>(QStringLiteral("Headline")));
        // Request 0 was the decision and request 1 the rename, which is never answered here. The
        // headline is request 2, and its answer is acted on although request 1 is still open.
        QVERIFY(engine.waitForRequests(3));
        // Built from the seed's clip, so it has no hook and is unreviewed. Equality with it below
        // means the whole stored clip is replaced, including the hook "Headline" and the decision
        // "approved".
        Clip fromEngine = c1;
        fromEngine.title = QStringLiteral("Engine's title");
        engine.replyWith(2, HeadlineResult{fromEngine, std::nullopt});
        QTRY_COMPARE(storedClip(*store, QStringLiteral("c1")), fromEngine);

        // A clip the store does not hold changes nothing but is still sent.
        Clip elsewhere = c1;
        // An id from no snapshot. The local list must stay equal as a whole, so the clip must not
        // be added either.
        elsewhere.id = QStringLiteral("c-elsewhere");
        const QList<Clip> before = store->allClips();
        store->setReview(elsewhere, QStringLiteral("rejected"));
        QCOMPARE(store->allClips(), before);
        QVERIFY(engine.waitForRequests(4));
    }

    // One free-text edit per video and per clip at a time; the others run alongside.
    void oneFreeTextEditAtATime()
    {
        HeldEngine engine;
        const auto store = newStore();
        store->setClient(engine.client());
        const Video v1 = seededVideo(QStringLiteral("v1"));
        const Video v2 = seededVideo(QStringLiteral("v2"));

        store->editVideo(v1, QStringLiteral("shorter"));
        store->editVideo(v1, QStringLiteral("again"));
        store->editVideo(v2, QStringLiteral("  louder \n"));
        // Read straight after the calls: the marks are set before anything is sent, which is what
        // lets the second edit of v1 be dropped.
        QCOMPARE(store->editingVideos(), QSet<QString>({QStringLiteral("v1"), QStringLiteral("v2")}));
        QVERIFY(engine.waitForRequests(2));
        QCOMPARE(store->operationsRunning(), 2); // the second edit of v1 started nothing
        QCOMPARE(engine.requests().size(), 2);
        const auto &requests = engine.requests();
        // The two requests may arrive in either order, so v1's is found by its address. If it is
        // number 1, first is 1 and v2's request is 1 - 1 = 0.
        const qsizetype first = requests[0].target.contains("v1") ? 0 : 1;
        // Sent as "  louder \n" and received as "louder": the prompt is trimmed before it goes
        // out.
        QCOMPARE(requests[1 - first].json().value(QStringLiteral("prompt")).toString(),
                 QStringLiteral("louder"));

        // An answer that carries a job means the clips are rendered again, and the banner adds
        // that to the engine's own "Done.". The answer for v2 below has no job, so its "Noted."
        // stands alone.
        engine.replyWith(
            first, VideoEditResult{QStringLiteral("Done."), job(QStringLiteral("j7"), QStringLiteral("v1"))});
        QTRY_COMPARE(store->banner(),
                     std::optional(Banner{QStringLiteral("Done. Rendering the clips again."), false}));
        // Each video has its own mark: the end of v1's edit leaves v2's in place.
        QCOMPARE(store->editingVideos(), QSet<QString>({QStringLiteral("v2")}));
        engine.replyWith(1 - first, VideoEditResult{QStringLiteral("Noted."), std::nullopt});
        QTRY_COMPARE(store->banner(), std::optional(Banner{QStringLiteral("Noted."), false}));
        QVERIFY(store->editingVideos().isEmpty());

        const Clip c1 = seeded(QStringLiteral("c1"));
        store->edit(c1, QStringLiteral("tighter"));
        store->edit(c1, QStringLiteral("tighter still"));
        QCOMPARE(store->editing(), QSet<QString>({QStringLiteral("c1")}));
        // Requests 0 and 1 were the two videos, so the first edit of c1 is number 2.
        QVERIFY(engine.waitForRequests(3));
        engine.fail(2, QStringLiteral("Too vague."));
        QTRY_COMPARE(store->banner(), std::optional(Banner{QStringLiteral("Too vague."), true}));
        // A failed edit clears the mark too. Otherwise the edit that follows would be dropped and
        // request 3 would not arrive.
        QVERIFY(store->editing().isEmpty());

        // A successful clip edit shows no banner and puts the engine's clip in place.
        store->edit(c1, QStringLiteral("tighter"));
        QVERIFY(engine.waitForRequests(4));
        Clip edited = c1;
        edited.title = QStringLiteral("Edited");
        // Removes the "Too vague." banner, so that the check for no banner at the end speaks about
        // this edit only.
        store->setBanner(std::nullopt);
        engine.replyWith(3, ClipEditResult{edited, QStringLiteral("note"), std::nullopt});
        // The clip is compared right after the mark goes, without waiting further, so the engine's
        // clip has to be in place by the time the edit counts as ended.
        QTRY_VERIFY(store->editing().isEmpty());
        QCOMPARE(storedClip(*store, QStringLiteral("c1")), edited);
        QCOMPARE(store->banner(), std::nullopt);
    }

    // An added video is selected before its banner shows; a failed add leaves the selection alone.
    void addSelectsTheNewVideo()
    {
        HeldEngine engine;
        const auto store = newStore();
        store->setClient(engine.client());
        store->setSelection(SidebarItem::of(SidebarItem::Kind::Review));
        std::optional<SidebarItem> selectedAtBanner;
        // Notes what is selected at the moment the banner changes. Looking at both values
        // afterwards could not tell which of them was set first.
        connect(store.get(), &AppModel::bannerChanged, this, [&] { selectedAtBanner = store->selection(); });

        store->add(QStringLiteral("https://v.test/a"));
        QVERIFY(engine.waitForRequests(1));
        engine.fail(0, QStringLiteral("Not a video."));
        QTRY_VERIFY(store->banner());
        // The failure is known to be handled, since its banner is up, and the selection is still
        // the page set at the start.
        QCOMPARE(store->selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Review)));

        store->add(QStringLiteral("https://v.test/b"));
        QVERIFY(engine.waitForRequests(2));
        engine.replyWith(1, video(QStringLiteral("v9"), QStringLiteral("w1")));
        QTRY_COMPARE(store->banner(), std::optional(Banner{QStringLiteral("Adding video"), false}));
        // Had the banner come first, this would still hold the Review page.
        QCOMPARE(selectedAtBanner, std::optional(SidebarItem::video(QStringLiteral("v9"))));
    }

    // The page of a video being deleted is left at once, also when the engine then refuses.
    void deletingTheShownVideoLeavesItsPage()
    {
        HeldEngine engine;
        const auto store = newStore();
        store->setClient(engine.client());
        store->setSelection(SidebarItem::video(QStringLiteral("v1")));
        store->delete_(seededVideo(QStringLiteral("v1")), false);
        // Read before the request is waited for, so the move to the library does not depend on the
        // engine.
        QCOMPARE(store->selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Library)));
        QVERIFY(engine.waitForRequests(1));
        engine.fail(0, QStringLiteral("Busy."));
        QTRY_COMPARE(store->banner(), std::optional(Banner{QStringLiteral("Busy."), true}));
        // The refusal does not bring the user back to the page of v1, although the video still
        // exists.
        QCOMPARE(store->selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Library)));

        // Deleting another video leaves the page that is shown.
        store->setSelection(SidebarItem::video(QStringLiteral("v2")));
        store->delete_(seededVideo(QStringLiteral("v1")), false);
        QCOMPARE(store->selection(), std::optional(SidebarItem::video(QStringLiteral("v2"))));
    }

    // The request offered next: none over the playground or the editor, never a closed or postponed one.
    void nextRequestOffered()
    {
        Snapshot s = seed();
        // The closed request stands first on purpose: taking simply the first of the list would
        // offer r0.
        s.requests = QList<ResourceRequest>{
            request(QStringLiteral("r0"), QStringLiteral("Done"), QStringLiteral("answered")),
            request(QStringLiteral("r1"), QStringLiteral("Intro")),
            request(QStringLiteral("r2"), QStringLiteral("Outro"))};
        const auto store = newStore(s);
        QCOMPARE(store->nextRequest()->id, QStringLiteral("r1"));
        // While the playground is open nothing is offered; closing it makes r1 available again.
        // The editor is checked the same way, one at a time, so each of them is shown to be enough
        // by itself.
        store->setPlayground(PlaygroundRequest{});
        QCOMPARE(store->nextRequest(), std::nullopt);
        store->setPlayground(std::nullopt);
        store->setEditorClipId(QStringLiteral("c1"));
        QCOMPARE(store->nextRequest(), std::nullopt);
        store->setEditorClipId(std::nullopt);

        // Puts off r1, the one being offered, so the offer moves on to r2.
        store->later(*store->nextRequest());
        QCOMPARE(store->nextRequest()->id, QStringLiteral("r2"));
        QVERIFY(store->resourceRequests().size() == 3); // put off, not removed
        // A later snapshot that lists it again does not bring it back.
        Snapshot again = s;
        again.rev = 2;
        store->apply(again);
        QCOMPARE(store->nextRequest()->id, QStringLiteral("r2"));
    }

    // What the user put off is not asked again at the next start, until the engine no longer lists it; the
    // store counts the requests waiting and names each one's video.
    void putOffRequestsStayPutOffAcrossRuns()
    {
        Snapshot s = seed();
        s.requests = QList<ResourceRequest>{
            request(QStringLiteral("r0"), QStringLiteral("Done"), QStringLiteral("answered")),
            request(QStringLiteral("r1"), QStringLiteral("Intro")),
            request(QStringLiteral("r2"), QStringLiteral("Outro")),
            request(QStringLiteral("r3"), QStringLiteral("Close"))};
        (*s.requests)[1].videoId = QStringLiteral("v2");
        (*s.requests)[2].videoId = QStringLiteral("v9");
        {
            // The store lives only inside this block. Its end plays the end of a run, and since
            // the settings are cleared only before a test, the next store finds what this one
            // kept.
            const auto store = newStore(s);
            // r1, r2 and r3 wait; r0 is already answered and does not count.
            QCOMPARE(store->waitingRequests(), 3);
            QCOMPARE(store->requestVideoTitle(*store->nextRequest()),
                     std::optional<QString>(QStringLiteral("Video v2")));
            QCOMPARE(store->requestVideoTitle((*s.requests)[2]), std::nullopt); // a video the store lacks
            store->setEditorClipId(QStringLiteral("c1"));
            QCOMPARE(store->waitingRequests(), 3); // they wait behind the editor too
            store->setEditorClipId(std::nullopt);
            // The first call puts off r1. That makes r2 the next request, so the same line again
            // puts off r2 and leaves only r3 waiting.
            store->later(*store->nextRequest());
            store->later(*store->nextRequest());
            QCOMPARE(store->waitingRequests(), 1);
        }

        // The next start: the engine still lists both, and neither is offered.
        {
            const auto store = newStore(s);
            QCOMPARE(store->laterRequests(), (QSet<QString>{QStringLiteral("r1"), QStringLiteral("r2")}));
            QCOMPARE(store->nextRequest()->id, QStringLiteral("r3"));
            QCOMPARE(store->waitingRequests(), 1);

            // A request the engine no longer lists is let go of, here and for the next start.
            Snapshot settled = s;
            settled.rev = 2;
            // Position 1 is r1, so r0, r2 and r3 stay. With rev 2 this counts as newer than the
            // snapshot the store started with.
            settled.requests->removeAt(1);
            store->apply(settled);
            QCOMPARE(store->laterRequests(), QSet<QString>{QStringLiteral("r2")});
        }
        const auto store = newStore(s);
        QCOMPARE(store->laterRequests(), QSet<QString>{QStringLiteral("r2")});
        // The original list names r1 again. Since the store let go of it, r1 is offered like a new
        // request, while r2 is still put off.
        QCOMPARE(store->nextRequest()->id, QStringLiteral("r1"));
    }

    // A snapshot the engine built before it created a client (the poll in flight when the creation was
    // answered) neither drops the new client nor moves the current client away from it; the next one decides.
    void aNewClientSurvivesAnOlderSnapshot()
    {
        HeldEngine engine;
        const auto store = newStore();
        store->setClient(engine.client());
        store->createWorkspace(QStringLiteral("Second Co"), QStringLiteral("#445566"));
        QVERIFY(engine.waitForRequests(1));
        // The answer comes before any snapshot that lists w9, so for now the store knows the
        // client from this answer alone.
        engine.reply(0, 200, json::encode(client(QStringLiteral("w9"), QStringLiteral("Second Co"))).json);
        QTRY_COMPARE(store->workspaceId(), std::optional<QString>(QStringLiteral("w9")));

        store->apply(seed(2)); // built before the creation
        QCOMPARE(store->workspaceId(), std::optional<QString>(QStringLiteral("w9")));
        // w1 and w2 come from the snapshot, and w9 is kept although the snapshot lacks it.
        QCOMPARE(store->workspaces().size(), 3);
        QCOMPARE(store->workspace()->name, QStringLiteral("Second Co"));

        // Built after it: a client the engine does not list is gone.
        store->apply(seed(3));
        // The allowance covers a single snapshot. The second one without w9 removes it, and the
        // first client, w1, becomes the current one.
        QCOMPARE(store->workspaces().size(), 2);
        QCOMPARE(store->workspaceId(), std::optional<QString>(QStringLiteral("w1")));
    }

    // A snapshot can list a new client before its creation is answered. With no other choice made meanwhile
    // the answer makes it current and opens its page; a client chosen meanwhile stays, and so does the page.
    void aClientChosenBeforeTheCreationIsAnsweredStays()
    {
        HeldEngine engine;
        const auto store = newStore();
        store->setClient(engine.client());
        store->setSelection(SidebarItem::of(SidebarItem::Kind::Billing));
        QSignalSpy answered(store.get(), &AppModel::workspacesChanged);
        // Starts a creation, holds its answer back, applies a snapshot that already lists the
        // client, lets the user act through "meanwhile", and only then answers. The number of the
        // request also sets the client's id and the snapshot's rev.
        const auto createListedFirst = [&](qsizetype request, const QString &id, const Action &meanwhile) {
            store->createWorkspace(QStringLiteral("New Co"), QStringLiteral("#445566"));
            QVERIFY(engine.waitForRequests(request + 1));
            // Request 0 gives rev 2 and request 1 gives rev 3, so each snapshot is newer than the
            // seed's rev 1 and than the one before it.
            Snapshot listed = seed(request + 2);
            // Lists the clients made so far as well: w90 for request 0, and w90 and w91 for
            // request 1. Otherwise the second round would remove the client of the first.
            for (qsizetype i = 0; i <= request; ++i)
                listed.workspaces.append(
                    client(QStringLiteral("w9") + QString::number(i), QStringLiteral("New Co")));
            store->apply(listed);
            meanwhile(*store);
            // The snapshot and the user's choice may signal too. Clearing here leaves only the
            // signal of the answer to wait for.
            answered.clear();
            engine.replyWith(request, client(id, QStringLiteral("New Co")));
            QTRY_COMPARE(answered.size(), 1);
        };

        // The choice of w2 falls between the snapshot and the answer, so it has to win over the
        // new client.
        createListedFirst(0, QStringLiteral("w90"),
                          [](AppModel &s) { s.setWorkspaceId(QStringLiteral("w2")); });
        QCOMPARE(store->workspaceId(), std::optional<QString>(QStringLiteral("w2")));
        QCOMPARE(store->selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Billing)));

        // Nothing is chosen this time, so the answer moves the user from w2 and the billing page
        // to w91 and its own page.
        createListedFirst(1, QStringLiteral("w91"), [](AppModel &) {});
        QCOMPARE(store->workspaceId(), std::optional<QString>(QStringLiteral("w91")));
        QCOMPARE(store->selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Workspace)));
    }

    // A failed answer offers the request again at the front, unless a snapshot listed it meanwhile.
    void failedAnswerPutsTheRequestBack()
    {
        HeldEngine engine;
        const auto store = newStore();
        store->setClient(engine.client());
        // A copy, since answering takes the request out of the store's list.
        const ResourceRequest r1 = store->resourceRequests().first();

        store->answer(r1, QUrl::fromLocalFile(QStringLiteral("/pics/guest.png")), QStringLiteral("  "),
                      QString());
        QCOMPARE(store->nextRequest()->id, QStringLiteral("r2"));
        QVERIFY(engine.waitForRequests(1));
        // The whole body is compared: the blank second text and the empty prompt are left out, not
        // sent as empty values. The file goes as a plain path, not as an address.
        QCOMPARE(engine.requests()[0].json(),
                 QJsonObject({{QStringLiteral("file"), QStringLiteral("/pics/guest.png")}}));
        engine.fail(0, QStringLiteral("No picture there."));
        QTRY_COMPARE(store->banner(), std::optional(Banner{QStringLiteral("No picture there."), true}));
        QCOMPARE(store->resourceRequests().size(), 2);
        // Compared as a whole record, so r1 comes back unchanged and in front of r2.
        QCOMPARE(store->resourceRequests().first(), r1);

        // The engine lists it again while the answer is under way: the store keeps the engine's list.
        store->answer(r1, std::nullopt, QString(), QStringLiteral("  Use the logo \n"));
        QVERIFY(engine.waitForRequests(2));
        QCOMPARE(engine.requests()[1].json(),
                 QJsonObject({{QStringLiteral("prompt"), QStringLiteral("Use the logo")}}));
        Snapshot relisted = seed(5);
        // r2 stands before r1 here, the reverse of the seed. If the failure put r1 back once more,
        // at the front, the list would no longer equal the engine's.
        relisted.requests =
            QList<ResourceRequest>{request(QStringLiteral("r2"), QStringLiteral("Outro")), r1};
        store->apply(relisted);
        engine.fail(1, QStringLiteral("Try later."));
        QTRY_COMPARE(store->banner(), std::optional(Banner{QStringLiteral("Try later."), true}));
        QCOMPARE(store->resourceRequests(), *relisted.requests);

        // Without an engine the answer comes back at once; a skip does not.
        store->setClient(nullptr);
        // The list is r2, r1 at this point. The answer takes r1 out, fails at once and puts it
        // back at the front, so it becomes r1, r2, still two requests.
        store->answer(r1, std::nullopt, QString(), QString());
        QCOMPARE(store->resourceRequests().first(), r1);
        QCOMPARE(store->resourceRequests().size(), 2);
        // A skip also removes the request first, but its failure does not restore it: only r2 is
        // left, and the banner is the only sign that the engine was not told.
        store->skip(r1);
        QCOMPARE(store->banner(), std::optional(Banner{kEngineDown, true}));
        QCOMPARE(store->resourceRequests().size(), 1);
    }

    // A client added opens its page from wherever the user was, once the engine has made it; one the engine
    // did not make leaves the user where they were: the same client, the same page.
    void aNewClientsPageOpensOnlyOnceItIsMade_data()
    {
        // The place travels as a plain number in the table and is turned back into a Place where
        // it is used.
        QTest::addColumn<int>("place");
        QTest::addColumn<int>("answer"); // 200, or an error status
        const QList<QPair<Place, QByteArray>> places{
            {Place::Inbox, "the inbox"}, {Place::Videos, "a page"}, {Place::Calendar, "the calendar"}};
        // Three places and three outcomes make nine rows, so staying put and moving are both tried
        // from every one of these places.
        for (const auto &[place, name] : places) {
            QTest::newRow("made, from " + name) << int(place) << 200;
            QTest::newRow("refused, from " + name) << int(place) << 409;
            QTest::newRow("engine failed, from " + name) << int(place) << 500;
        }
    }
    void aNewClientsPageOpensOnlyOnceItIsMade()
    {
        QFETCH(int, place);
        QFETCH(int, answer);
        HeldEngine engine;
        const auto store = newStore();
        store->setClient(engine.client());
        // w2 is not the first client, so falling back to the first one after a failure would be
        // noticed.
        store->setWorkspaceId(QStringLiteral("w2"));
        store->setPlace(Place(place));
        store->setSelection(SidebarItem::of(SidebarItem::Kind::Billing));

        store->createWorkspace(QStringLiteral("Acme"), QStringLiteral("#FF8800"));
        QVERIFY(engine.waitForRequests(1));
        QCOMPARE(store->place(), Place(place)); // nothing moves before the answer
        // The two failures differ in what they carry: 409 brings a message from the engine, 500
        // has an empty body. Both must end in an error banner.
        if (answer == 200)
            engine.replyWith(0, client(QStringLiteral("w3"), QStringLiteral("Acme")));
        else if (answer == 409)
            engine.fail(0, QStringLiteral("No client made."));
        else
            engine.reply(0, answer, QByteArray());
        QVERIFY(opstest::allAnswered(*store));
        if (answer == 200) {
            QCOMPARE(store->workspaceId(), std::optional<QString>(QStringLiteral("w3")));
            QCOMPARE(store->screen(), Screen::of(Screen::Kind::Client));
            // Success needs no confirmation: the client's own page is what shows it.
            QCOMPARE(store->banner(), std::nullopt);
        } else {
            QCOMPARE(store->workspaceId(), std::optional<QString>(QStringLiteral("w2")));
            QCOMPARE(store->place(), Place(place));
            QCOMPARE(store->selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Billing)));
            QVERIFY(store->banner() && store->banner()->isError);
        }
    }

    // A new client is shown at once; a removed one hands the current place on.
    void clientsCreatedAndRemoved()
    {
        HeldEngine engine;
        const auto store = newStore();
        store->setClient(engine.client());

        store->createWorkspace(QStringLiteral("Acme"), QStringLiteral("#FF8800"));
        QVERIFY(engine.waitForRequests(1));
        engine.replyWith(0, client(QStringLiteral("w3"), QStringLiteral("Acme")));
        QTRY_COMPARE(store->workspaceId(), std::optional<QString>(QStringLiteral("w3")));
        QCOMPARE(store->workspaces().size(), 3);
        QCOMPARE(store->selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Workspace)));

        // Removing another client keeps the current one.
        store->setSelection(SidebarItem::of(SidebarItem::Kind::Billing));
        // The second entry is w2, since the new client stands after the two of the seed. The
        // current client is w3 and is not touched.
        store->delete_(store->workspaces()[1]);
        QVERIFY(engine.waitForRequests(2));
        QCOMPARE(engine.requests()[1].body, QByteArray());
        // Answers to a removal differ: here 204 without a body, further down 200 with "{}". Both
        // count as success.
        engine.reply(1, 204, QByteArray());
        QTRY_COMPARE(store->workspaces().size(), 2);
        QCOMPARE(store->workspaceId(), std::optional<QString>(QStringLiteral("w3")));
        // The current client stays, yet the page still goes back from billing to the library.
        QCOMPARE(store->selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Library)));

        // Removing the current client makes the first remaining one current; the last leaves none.
        store->delete_(*store->workspace());
        QVERIFY(engine.waitForRequests(3));
        engine.reply(2, 200, QByteArray("{}"));
        QTRY_COMPARE(store->workspaceId(), std::optional<QString>(QStringLiteral("w1")));
        store->delete_(*store->workspace());
        QVERIFY(engine.waitForRequests(4));
        engine.reply(3, 200, QByteArray("{}"));
        QTRY_COMPARE(store->workspaceId(), std::nullopt);
        QVERIFY(store->workspaces().isEmpty());
    }

    // Removing a client waits for the engine's consent, unlike deleting a video, which leaves the
    // video's page at once. After a refusal both the list and the page have to be as before; the
    // billing page is set first because a jump to the library would show.
    void refusedClientRemovalChangesNothing()
    {
        HeldEngine engine;
        const auto store = newStore();
        store->setClient(engine.client());
        store->setSelection(SidebarItem::of(SidebarItem::Kind::Billing));
        store->delete_(*store->workspace());
        QVERIFY(engine.waitForRequests(1));
        engine.fail(0, QStringLiteral("The client still has videos."));
        QTRY_COMPARE(store->banner(),
                     std::optional(Banner{QStringLiteral("The client still has videos."), true}));
        QCOMPARE(store->workspaces().size(), 2);
        QCOMPARE(store->selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Billing)));
    }

    // A saved client replaces the stored copy before the request, and a failure leaves the edit in place.
    void savingAClient()
    {
        HeldEngine engine;
        const auto store = newStore();
        store->setClient(engine.client());
        Workspace edited = *store->workspace();
        edited.name = QStringLiteral("One & Co");
        // Set so that the body below proves something: this client does have publishing settings,
        // and they are still not sent.
        edited.publishing = Publishing{};
        edited.audience = WorkspaceAudience{QStringLiteral("Chess"), {}, QString(), {}};
        store->save(edited);
        // Nothing has been answered yet, so this equality shows that the edit is stored by the
        // call itself.
        QCOMPARE(store->workspace(), std::optional(edited));
        QVERIFY(engine.waitForRequests(1));
        const QJsonObject body = engine.requests()[0].json();
        // The audience goes with the client it belongs to (the publishing settings never do).
        QCOMPARE(body.keys(),
                 QStringList({QStringLiteral("audience"), QStringLiteral("brand"), QStringLiteral("color"),
                              QStringLiteral("name"), QStringLiteral("strategy")}));
        QCOMPARE(body.value(QStringLiteral("audience")).toObject().value(QStringLiteral("niche")).toString(),
                 QStringLiteral("Chess"));
        QCOMPARE(body.value(QStringLiteral("name")).toString(), QStringLiteral("One & Co"));
        engine.fail(0, QStringLiteral("Not saved."));
        QTRY_VERIFY(store->banner());
        QCOMPARE(store->workspace(), std::optional(edited));
    }

    // A reference is being measured until its request ends; one the engine could not measure says why.
    void measuringAReference()
    {
        HeldEngine engine;
        const auto store = newStore();
        store->setClient(engine.client());
        // Zero seconds means that nothing was measured. The engine answers such a reference with a
        // success, and the store still shows its note as an error.
        ClipReference unread;
        unread.seconds = 0;
        unread.note = QStringLiteral("The clip could not be downloaded.");
        // Copied with its note, so the two answers differ only in the length. "Reference read" for
        // this one shows that the seconds decide, not whether there is a note.
        ClipReference read = unread;
        read.seconds = 31.5;

        store->addReference(*store->workspace(), QStringLiteral(" https://r.test/1 "),
                            QStringLiteral("Pace"));
        // The mark is up before the request is known to have arrived.
        QVERIFY(store->measuringReference());
        QVERIFY(engine.waitForRequests(1));
        engine.replyWith(0, unread);
        QTRY_VERIFY(!store->measuringReference());
        QCOMPARE(store->banner(), std::optional(Banner{unread.note, true}));

        store->addReference(*store->workspace(), QStringLiteral("https://r.test/2"), QString());
        QVERIFY(engine.waitForRequests(2));
        engine.replyWith(1, read);
        QTRY_COMPARE(store->banner(), std::optional(Banner{QStringLiteral("Reference read"), false}));
        QVERIFY(!store->measuringReference());

        store->addReference(*store->workspace(), QStringLiteral("https://r.test/3"), QString());
        QVERIFY(engine.waitForRequests(3));
        engine.fail(2, QStringLiteral("Engine busy."));
        // A request that fails outright has to clear the mark too, just like an answer does.
        QTRY_VERIFY(!store->measuringReference());

        store->setClient(nullptr);
        store->addReference(*store->workspace(), QStringLiteral("https://r.test/4"), QString());
        // Without an engine the call fails before it returns, so the mark must already be down,
        // without any waiting.
        QVERIFY(!store->measuringReference());
    }

    // Answers that carry the changed client put it in place at once.
    void clientAnswersPutInPlace()
    {
        HeldEngine engine;
        const auto store = newStore();
        store->setClient(engine.client());
        QSignalSpy changed(store.get(), &AppModel::workspacesChanged);
        Workspace withLogo = *store->workspace();
        // Not the path that is sent below. The stored client can equal this record only if it was
        // taken from the answer.
        withLogo.brand.logo.path = QStringLiteral("/pics/logo.png");

        store->setLogo(*store->workspace(), QUrl::fromLocalFile(QStringLiteral("/pics/my logo.png")));
        QVERIFY(engine.waitForRequests(1));
        // The address is sent as a plain local path with its space kept, not as a file address
        // with escapes.
        QCOMPARE(engine.requests()[0].json(),
                 QJsonObject({{QStringLiteral("path"), QStringLiteral("/pics/my logo.png")}}));
        engine.replyWith(0, withLogo);
        QTRY_COMPARE(store->workspace(), std::optional(withLogo));

        // The same answer again is still a change made in place: the views are told.
        changed.clear();
        // No file means that the logo is removed, which goes out as a DELETE instead of a body
        // with an empty path.
        store->setLogo(*store->workspace(), std::nullopt);
        QVERIFY(engine.waitForRequests(2));
        QCOMPARE(engine.requests()[1].method, QByteArray("DELETE"));
        engine.replyWith(1, withLogo);
        // Equal content does not silence the signal: the answer holds the client that is already
        // stored, and the views are told once all the same.
        QTRY_COMPARE(changed.count(), 1);
    }

    // Only web addresses the engine hands back go to the browser.
    void connectYouTubeOpensOnlyWebAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        // The scheme decides. Both https and plain http pass, the latter also for an address on
        // this computer; a file, another program's scheme and text without a scheme are dropped.
        QTest::newRow("https") << "https://accounts.test/o/auth?state=1" << true;
        QTest::newRow("http on this computer") << "http://127.0.0.1:4000/connect" << true;
        QTest::newRow("a file") << "file:///home/someone/.ssh/id_ed25519" << false;
        QTest::newRow("another program") << "vscode://open?x=1" << false;
        QTest::newRow("not an address") << "not an address" << false;
        QTest::newRow("empty") << "" << false;
    }
    void connectYouTubeOpensOnlyWebAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        HeldEngine engine;
        const auto store = newStore();
        store->setClient(engine.client());
        QList<QUrl> seen;
        // Takes the place of the real browser, so the test can count and compare addresses without
        // opening anything.
        store->setBrowserOpener([&](const QUrl &url) { seen.append(url); });
        store->connectYouTube(*store->workspace());
        QVERIFY(engine.waitForRequests(1));
        engine.replyWith(0, ConnectStart{address});
        QVERIFY(opstest::allAnswered(*store)); // the answer has been acted on
        QCOMPARE(seen.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(seen.first(), QUrl(address));
        // An address that is not opened is dropped silently, so no row ends with a banner.
        QCOMPARE(store->banner(), std::nullopt);
    }

    // The settings are what the engine answers, not what was sent; a failure keeps the old ones.
    void savingSettings()
    {
        HeldEngine engine;
        const auto store = newStore();
        store->setClient(engine.client());
        // Put in place before the first save, so there is something that the failure could wrongly
        // overwrite.
        EngineSettings before;
        before.llm = LLMChoice{QStringLiteral("gemini"), QStringLiteral("flash")};
        store->setSettings(before);
        SettingsUpdate update;
        update.youtubeCookies = QStringLiteral("firefox");

        store->save(update);
        QVERIFY(engine.waitForRequests(1));
        // Only the field that was set goes out; the fields left alone are absent from the body.
        QCOMPARE(engine.requests()[0].json(),
                 QJsonObject({{QStringLiteral("youtube_cookies"), QStringLiteral("firefox")}}));
        engine.fail(0, QStringLiteral("Unknown browser."));
        QTRY_VERIFY(store->banner());
        QCOMPARE(store->settings(), std::optional(before));

        store->save(update);
        QVERIFY(engine.waitForRequests(2));
        EngineSettings answer = before;
        // Another value than the "firefox" that was sent, so the last comparison can hold only if
        // the store takes the engine's answer.
        answer.youtubeCookies = QStringLiteral("chromium");
        engine.replyWith(1, answer);
        QTRY_COMPARE(store->settings(), std::optional(answer));
    }

    // The rows fix the choice when a clip has several publications. A published or scheduled one
    // wins over a failed one wherever it stands, a failed one is used when nothing better exists,
    // and a canceled one is not given even when it is the only one.
    void publicationOfAClip_data()
    {
        QTest::addColumn<QStringList>("statuses"); // in the store's order
        QTest::addColumn<int>("expected");         // index, or -1 for none
        QTest::newRow("failed, then published") << QStringList{"failed", "published"} << 1;
        QTest::newRow("scheduled first") << QStringList{"scheduled", "failed"} << 0;
        QTest::newRow("only failed") << QStringList{"canceled", "failed"} << 1;
        QTest::newRow("only canceled") << QStringList{"canceled"} << -1;
        QTest::newRow("none") << QStringList{} << -1;
    }
    void publicationOfAClip()
    {
        QFETCH(QStringList, statuses);
        QFETCH(int, expected);
        Snapshot s = seed();
        QList<Publication> publications;
        // Belongs to c2 and is published and first in the list. It would win if the clip's id were
        // not checked.
        Publication other;
        other.id = QStringLiteral("other");
        other.clipId = QStringLiteral("c2");
        other.status = QStringLiteral("published");
        publications.append(other);
        for (qsizetype i = 0; i < statuses.size(); ++i) {
            Publication p;
            // The position is part of the id, so an expected index of 1 means the publication
            // "p1".
            p.id = QStringLiteral("p%1").arg(i);
            p.clipId = QStringLiteral("c1");
            p.status = statuses[i];
            publications.append(p);
        }
        s.publications = publications;
        const auto store = newStore(s);
        const std::optional<Publication> found = store->publication(seeded(QStringLiteral("c1")));
        if (expected < 0)
            QCOMPARE(found, std::nullopt);
        else
            QCOMPARE(found->id, QStringLiteral("p%1").arg(expected));
    }

    // The words of a clip, or none for every failure; without an engine none at once.
    void transcriptOfAClip()
    {
        HeldEngine engine;
        const auto store = newStore();
        const Clip c1 = seeded(QStringLiteral("c1"));
        // The store has no engine yet, so the answer is there without any request.
        QCOMPARE(QCoro::waitFor(store->transcript(c1)), std::nullopt);

        store->setClient(engine.client());
        // The request goes out when the call is made, not when the result is waited for. That lets
        // the test answer it in between, and the task is kept in a variable until it is moved into
        // the wait.
        auto failing = store->transcript(c1);
        QVERIFY(engine.waitForRequests(1));
        engine.fail(0, QStringLiteral("No words."));
        QCOMPARE(QCoro::waitFor(std::move(failing)), std::nullopt);

        auto words = store->transcript(c1);
        QVERIFY(engine.waitForRequests(2));
        const QList<TranscriptWord> said{TranscriptWord{QStringLiteral("Hello"), 0.5, 0.9}};
        engine.replyWith(1, ClipTranscript{QStringLiteral("c1"), said});
        QCOMPARE(QCoro::waitFor(std::move(words)), std::optional(said));
        // One call without an engine and one refusal came before this, and neither left a banner:
        // a missing transcript is reported through the empty result alone.
        QCOMPARE(store->banner(), std::nullopt);
    }

    // The strategy draft is handed back to its caller, never shown as a banner.
    void draftingAStrategy()
    {
        HeldEngine engine;
        const auto store = newStore();
        const Workspace one = *store->workspace();
        const auto down = opstest::waitFor(store->draftStrategy(QStringLiteral("A cooking show"), one));
        QVERIFY(down.failure);
        // The failure has a code for the caller to act on and a text to show. The text is the same
        // as the one other operations put in the banner.
        QCOMPARE(down.failure->engine.code, QStringLiteral("engine_down"));
        QCOMPARE(down.failure->description(), kEngineDown);

        store->setClient(engine.client());
        auto drafting = store->draftStrategy(QStringLiteral("A cooking show"), one);
        QVERIFY(engine.waitForRequests(1));
        // The prompt and the id of the client go out; the rest of the client that was passed in is
        // not sent.
        QCOMPARE(engine.requests()[0].json(),
                 QJsonObject({{QStringLiteral("prompt"), QStringLiteral("A cooking show")},
                              {QStringLiteral("workspace_id"), QStringLiteral("w1")}}));
        Strategy drafted;
        drafted.brief = QStringLiteral("Cooking");
        engine.replyWith(0, drafted);
        const auto result = opstest::waitFor(std::move(drafting));
        QCOMPARE(result.value, std::optional(drafted));
        // Covers both calls, since the failure without an engine came earlier on this same store.
        QCOMPARE(store->banner(), std::nullopt);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the include that follows has to come after the
// class and carry this file's own name with the ending .moc.
TAVO_TEST_MAIN(StoreBehaviourTest)
#include "test_store_behaviour.moc"
