// The library against the stand-in engine: a cut started in the playground sends the options it shows, a row
// follows its job to the clip fan, and each needs-you row comes with what it waits for and goes once it is
// answered: a failed link cut and "Try Again", a plan and "Approve", a channel that must be signed in again
// and "Sign In", and a client's request for changes. Junk pasted as a link makes no video at all.
#include "../views_root/RootFixtures.h"
#include "Records/Json.h"

#include "../standin/Harness.h"
#include "../support/StandinViewFixture.h"
#include "Views/Kit/StatusPill.h"
#include "Views/Library/LibraryView.h"
#include "Views/Library/VideoRow.h"
#include "Views/Playground/CutPlayground.h"
#include "Views/Root/Requests.h"
#include "Views/Shell/NeedsYou.h"
#include "Week.h"

#include "../support/TestMain.h"
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

using namespace tavo;

namespace {

QPushButton *button(NeedsYouRow *row, const QString &text)
{
    for (QPushButton *b : row->buttons()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

} // namespace

class LibraryStandinTest : public QObject {
    Q_OBJECT

    viewtest::StandinViewFixture m_engine;
    std::unique_ptr<LibraryView> m_library;
    QString m_videoId;

    AppModel &store() { return m_engine.store(); }
    NeedsYou *inbox() { return m_library->needsYou(); }

    std::optional<Video> videoTitled(const QString &title)
    {
        for (const Video &v : store().videos()) {
            if (v.title == title)
                return v;
        }
        return std::nullopt;
    }
    // The video the playground cut, or one cut here when a function runs alone.
    void haveACutVideo()
    {
        if (!m_videoId.isEmpty())
            return;
        const QString path = m_engine.home->filePath(QStringLiteral("talk.mp4"));
        QVERIFY(viewtest::makeVideo(path, {3, QStringLiteral("128x72"), 5, false}));
        m_videoId = m_engine.cut(path, viewtest::shortCut(1, 1, 2), 1, 120000);
        QVERIFY(!m_videoId.isEmpty());
    }
    // Sends one request of the engine's own control routes, or a page of its, as the browser would.
    int post(const QString &url, const QByteArray &body = {})
    {
        return standintest::request("POST", url, {}, body).status;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!opstest::standinBuilt())
            QSKIP("the stand-in engine is not built");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(),
                 "the test cuts a video");
        QVERIFY2(m_engine.start("job-step=0"), "the store did not start the stand-in engine");
        roottest::enterShell(store(), store().engineState());
        m_library = std::make_unique<LibraryView>(store());
        m_library->resize(1000, 800);
        QVERIFY(roottest::showActive(m_library.get()));
    }

    // Every operation a test starts is answered within it: a late answer would act in the next one.
    void cleanup() { QVERIFY(opstest::allAnswered(store())); }

    void cleanupTestCase()
    {
        m_library.reset();
        m_engine.stop();
    }

    // The playground sends the file, the client, and the options that differ: here the clip count, so the
    // whole strategy, and the prompt as the brief. The row then follows the job to its clip fan.
    void aFileCutFromThePlayground()
    {
        // A library without videos, as a first run has it, whatever functions before this one added.
        for (const Video &video : store().videos())
            store().delete_(video, false);
        QVERIFY(opstest::allAnswered(store()));
        m_videoId.clear();
        QTRY_VERIFY(m_library->showsFirstRun());
        const QString path = m_engine.home->filePath(QStringLiteral("talk.mp4"));
        QVERIFY(viewtest::makeVideo(path, {3, QStringLiteral("128x72"), 5, false}));
        m_engine.standin->clearJournal();
        CutPlayground sheet(store(), Requests::file(path));
        sheet.show();
        QVERIFY(sheet.isLoaded());
        Strategy fewer = *sheet.strategy();
        fewer.maxClips = 1;
        sheet.setStrategy(fewer);
        QCOMPARE(sheet.changeCount(), 1);
        sheet.add(QStringLiteral("Funniest moments only"));
        QVERIFY(sheet.submitButton()->isEnabled());
        sheet.submitButton()->click();
        QTRY_VERIFY(!sheet.isVisible()); // once the engine has it

        const QList<QJsonObject> sent = m_engine.standin->waitForRequests(1);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().value(QStringLiteral("path")).toString(), QStringLiteral("/videos"));
        const QJsonObject body =
            QJsonDocument::fromJson(sent.first().value(QStringLiteral("body")).toString().toUtf8()).object();
        QCOMPARE(body.value(QStringLiteral("path")).toString(), path);
        QCOMPARE(body.value(QStringLiteral("workspace_id")).toString(), store().workspace()->id);
        JobOptionsPatch expected;
        expected.strategy = fewer;
        expected.brief = QStringLiteral("Funniest moments only.");
        QCOMPARE(body.value(QStringLiteral("options")).toObject(),
                 QJsonDocument::fromJson(json::encode(expected).json).object());

        QTRY_VERIFY(!m_library->showsFirstRun());
        QTRY_VERIFY(videoTitled(QStringLiteral("talk")));
        m_videoId = videoTitled(QStringLiteral("talk"))->id;
        QTRY_VERIFY(m_library->videoList()->row(m_videoId));
        VideoRow *row = m_library->videoList()->row(m_videoId);
        QTRY_VERIFY(row->clipStack()->isVisibleTo(row));
        QCOMPARE(m_library->videoList()->row(m_videoId), row);
        QCOMPARE(row->statusPill()->text(),
                 StatusPill::appearance(*store().video(m_videoId)->latestJob).text);
    }

    // A web link the stand-in cannot fetch ends under "Needs you"; "Try Again" runs it again.
    void aWebLinkFailsIntoTheInbox()
    {
        store().add(QStringLiteral("https://example.com/talks/one"));
        QVERIFY(opstest::allAnswered(store())); // its answer selects the new video
        QTRY_VERIFY(videoTitled(QStringLiteral("example.com/talks/one")));
        const QString id = videoTitled(QStringLiteral("example.com/talks/one"))->id;
        const QString itemId = QStringLiteral("failed:") + id;
        QTRY_VERIFY(inbox()->row(itemId));
        QCOMPARE(inbox()->row(itemId)->titleLabel()->text(),
                 QStringLiteral("Couldn't cut example.com/talks/one"));
        const QString failedJob = store().video(id)->latestJob->id;
        m_engine.standin->clearJournal();
        button(inbox()->row(itemId), QStringLiteral("Try Again"))->click();
        const QList<QJsonObject> sent = m_engine.standin->waitForRequests(1);
        QCOMPARE(sent.first().value(QStringLiteral("path")).toString(),
                 QStringLiteral("/jobs/%1/retry").arg(failedJob));
        QTRY_VERIFY(store().video(id)->latestJob->id != failedJob);
        QTRY_VERIFY(inbox()->row(itemId)); // and fails again, the same way
        store().delete_(*store().video(id), false);
        QVERIFY(opstest::allAnswered(store()));
        QTRY_VERIFY(!inbox()->row(itemId));
    }

    // What is neither a web link nor a file is refused by the engine in a sentence the store shows; no video
    // is made of it, so nothing fails into the library or the inbox.
    void junkFromTheBarIsRefusedInTheUsersWords()
    {
        const qsizetype videos = store().videos().size();
        CutPlayground sheet(store(), Requests::link(QStringLiteral("javascript:alert(1)")));
        sheet.show();
        QVERIFY(sheet.submitButton()->isEnabled());
        sheet.submitButton()->click();
        QTRY_VERIFY(store().banner() && store().banner()->isError);
        QCOMPARE(
            store().banner()->message,
            QStringLiteral("“javascript:alert(1)” is not a web link. Paste a YouTube link or choose a video "
                           "file."));
        QCOMPARE(store().videos().size(), videos);
        // The sheet stays, with the reason under the link, to be mended.
        QVERIFY(sheet.isVisible());
        QCOMPARE(sheet.sourceErrorLabel()->text(), store().banner()->message);
        QVERIFY(sheet.sourceErrorLabel()->isVisible());
        QVERIFY(!videoTitled(QStringLiteral("alert(1)")));
        for (const Video &video : store().videos())
            QVERIFY(!inbox()->row(QStringLiteral("failed:") + video.id));
    }

    // Signing in again from the inbox renews the expired channel rather than adding another.
    void aChannelToSignInAgain()
    {
        const qsizetype opened = m_engine.standin->opened.size();
        QSet<QString> before;
        for (const Channel &c : store().channels())
            before.insert(c.id);
        store().connectChannel(QStringLiteral("youtube"));
        QTRY_COMPARE(m_engine.standin->opened.size(), opened + 1);
        QCOMPARE(standintest::request("GET", m_engine.standin->opened.last().toString()).status, 200);
        // The channel it connected, beside one connected before.
        const auto connected = [&]() -> std::optional<Channel> {
            for (const Channel &c : store().channels()) {
                if (!before.contains(c.id))
                    return c;
            }
            return std::nullopt;
        };
        QTRY_VERIFY(connected());
        const Channel channel = *connected();
        const auto expired = opstest::ask<QJsonObject>(
            store().client(), "POST",
            qPrintable(QStringLiteral("_standin/channels/%1/expire").arg(channel.id)));
        QVERIFY(expired);
        const QString itemId = QStringLiteral("reconnect:") + channel.id;
        QTRY_VERIFY(inbox()->row(itemId));
        button(inbox()->row(itemId), QStringLiteral("Sign In"))->click();
        QTRY_COMPARE(m_engine.standin->opened.size(), opened + 2);
        QCOMPARE(standintest::request("GET", m_engine.standin->opened.last().toString()).status, 200);
        QTRY_VERIFY(!inbox()->row(itemId));
        QCOMPARE(store().channels().size(), before.size() + 1);
    }

    // A plan needs a channel to place its posts on: the one connected above, or one connected here when
    // the function runs alone.
    void aPlanToApprove()
    {
        if (store().channels().isEmpty()) {
            const qsizetype opened = m_engine.standin->opened.size();
            store().connectChannel(QStringLiteral("youtube"));
            QTRY_COMPARE(m_engine.standin->opened.size(), opened + 1);
            QCOMPARE(standintest::request("GET", m_engine.standin->opened.last().toString()).status, 200);
            QTRY_VERIFY(!store().channels().isEmpty());
        }
        haveACutVideo();
        for (const Clip &clip : store().clips(m_videoId))
            store().setReview(clip, QStringLiteral("approved"));
        QVERIFY(!store().approved().isEmpty());
        // The store shows a decision before the engine has it: the draft goes once the engine has them all.
        QVERIFY(opstest::allAnswered(store()));
        // Next week: this one may have no posting time left whatever day the test runs on.
        store().setCalendarWeek(Week::shifted(Week::monday(QDateTime::currentDateTime()), 1));
        store().draftShownWeek();
        QTRY_VERIFY(!store().needsYouItems().isEmpty());
        const InboxItem item = store().needsYouItems().first();
        QCOMPARE(item.kind, InboxItem::Kind::Plan);
        QTRY_VERIFY(inbox()->row(item.id()));
        QPushButton *approve = button(inbox()->row(item.id()), QStringLiteral("Approve"));
        QVERIFY(approve->isEnabled());
        approve->click();
        QTRY_VERIFY(!inbox()->row(item.id()));
        QTRY_COMPARE(store().banner()->message, QStringLiteral("1 post scheduled"));
    }

    void aClientAsksForChanges()
    {
        haveACutVideo();
        const QList<Clip> clips = store().clips(m_videoId);
        QVERIFY(!clips.isEmpty());
        store().sendForReview({clips.first()}, QStringLiteral("This week"), QString());
        QTRY_VERIFY(!store().reviews().isEmpty() && store().reviews().first().url);
        const QString answer = *store().reviews().first().url + QStringLiteral("/answer");
        const QByteArray clip = "clip=" + QUrl::toPercentEncoding(clips.first().id);
        QCOMPARE(post(answer, clip + "&answer=changes&note=Tighter"), 200);
        const QString itemId = QStringLiteral("changes:") + m_videoId;
        QTRY_VERIFY(inbox()->row(itemId));
        QCOMPARE(inbox()->row(itemId)->titleLabel()->text(),
                 QStringLiteral("The client asked for changes on 1 clip"));
        QCOMPARE(post(answer, clip + "&answer=approved"), 200);
        QTRY_VERIFY(!inbox()->row(itemId));
    }
};

TAVO_TEST_MAIN(LibraryStandinTest)
#include "test_standin.moc"
