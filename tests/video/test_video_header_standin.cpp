// The header, the change-every-clip block and the job panel against the stand-in engine, fed as the page
// feeds them: the panel follows a cut through Read, Find moments, Download and Render; "More Clips…" sends
// its count and hint; a change to every clip comes back as the engine's banner; a job the engine fails for
// want of a model offers the settings and, tried again, cuts. Last, the three are saved as pictures.
#include "../views_root/RootFixtures.h"
#include "Records/Json.h"

#include "../standin/Harness.h"
#include "../support/PictureChecks.h"
#include "../support/StandinViewFixture.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Root/WindowCommands.h"
#include "Views/Theme.h"
#include "Views/Video/ChangeEveryClip.h"
#include "Views/Video/JobPanel.h"
#include "Views/Video/MoreClipsPopover.h"
#include "Views/Video/VideoHeader.h"

#include "../support/TestMain.h"
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtTest>

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 90000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 90000)

namespace tavo {
// The stand-in's test order: the next jobs fail at "find" with this error.
struct FailJobsBody {
    QString code;
    QString message;
    qint64 count = 0;
    bool operator==(const FailJobsBody &) const = default;
};
TAVO_RECORD(FailJobsBody, code, message, count)
} // namespace tavo

using namespace tavo;
using VideoHeaderTexts::Action;

namespace {

JobOptionsPatch twoShortClips()
{
    JobOptionsPatch options = viewtest::shortCut(2, 1, 2);
    options.strategy->focus = {QStringLiteral("Pricing"), QStringLiteral("Hiring")};
    options.strategy->focusMode = QStringLiteral("only");
    return options;
}

using viewtest::bodyOf;

// The stage the panel marks as running now, or "done" once all are complete.
QString currentStage(const JobPanel &panel)
{
    for (const JobPanelTexts::StageMark &mark : panel.shownMarks()) {
        if (mark.state != JobPanelTexts::StageMark::State::Complete)
            return mark.label;
    }
    return QStringLiteral("done");
}

} // namespace

class VideoHeaderStandinTest : public QObject {
    Q_OBJECT

    viewtest::StandinViewFixture m_engine;
    QString m_source;
    QString m_videoId;

    AppModel &store() { return m_engine.store(); }
    Video video(const QString &id) { return *store().video(id); }
    bool ended(const QString &id)
    {
        const std::optional<Video> v = store().video(id);
        return v && v->latestJob && !v->latestJob->isActive();
    }
    // Keeps `panel` on the video's latest job, as the page does.
    void follow(JobPanel *panel, const QString &videoId)
    {
        const auto update = [this, panel, videoId] {
            if (const std::optional<Video> v = store().video(videoId); v && v->latestJob)
                panel->setJob(*v->latestJob);
        };
        QObject::connect(&store(), &AppModel::allVideosChanged, panel, update);
        update();
    }

    // Adds the file to be cut into two short clips; answers the new video's id, which the add's answer
    // selects (not the first of the videos: other functions may have added theirs before).
    QString addVideo(const QString &path)
    {
        store().add(QUrl::fromLocalFile(path), twoShortClips());
        if (!opstest::allAnswered(store()))
            return {};
        const std::optional<SidebarItem> selected = store().selection();
        return selected && selected->isVideo() ? selected->videoId : QString();
    }

    // The video the first test function cuts; a function run without it cuts it here. Either way its job has
    // ended: a function before may have left one running (a cut tried again), and the engine takes no other
    // job for the video meanwhile.
    void haveACutVideo()
    {
        if (m_videoId.isEmpty()) {
            m_videoId = addVideo(m_source);
            QVERIFY(!m_videoId.isEmpty());
            QTRY_VERIFY(ended(m_videoId));
            QTRY_COMPARE(store().clips(m_videoId).size(), 2);
        }
        // The engine's state as it is now, not the mirror of a moment ago, which may not show a job just begun.
        QTRY_VERIFY_WITH_TIMEOUT(opstest::caughtUp(store(), 5000) && ended(m_videoId), 60000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!opstest::standinBuilt())
            QSKIP("the stand-in engine is not built");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(),
                 "the test cuts a video");
        // Each step waits long enough for a snapshot to show it.
        QVERIFY2(m_engine.start("job-step=800"), "the store did not start the stand-in engine");
        roottest::enterShell(store(), store().engineState());
        // A short landscape test picture with sound.
        m_source = m_engine.home->filePath(QStringLiteral("talk.mp4"));
        QVERIFY(viewtest::makeVideo(m_source, {4, QStringLiteral("320x180")}));
    }

    // Every operation a test starts is answered within it: a late answer would act in the next one.
    void cleanup() { QVERIFY(opstest::allAnswered(store())); }

    void cleanupTestCase() { m_engine.stop(); }

    void panelFollowsACutThroughItsStages()
    {
        m_videoId = addVideo(m_source);
        QVERIFY(!m_videoId.isEmpty());
        JobPanel panel(store());
        panel.resize(720, 180);
        panel.show();
        follow(&panel, m_videoId);
        QStringList seen{currentStage(panel)};
        QObject::connect(&store(), &AppModel::allVideosChanged, &panel, [&] {
            if (seen.last() != currentStage(panel))
                seen << currentStage(panel);
        });
        QTRY_VERIFY(ended(m_videoId));
        QCOMPARE(panel.job().status, QStringLiteral("succeeded"));
        QCOMPARE(seen.last(), QStringLiteral("done"));
        QVERIFY(!panel.ticking());
        // Every stage was shown running, in order.
        QStringList stages = seen;
        stages.removeAll(QStringLiteral("done"));
        QCOMPARE(stages, QStringList({"Read", "Find moments", "Download", "Render"}));
        QTRY_COMPARE(store().clips(m_videoId).size(), 2);
    }

    void moreClipsSendsCountAndHint()
    {
        haveACutVideo();
        if (QTest::currentTestFailed())
            return;
        QWidget window;
        auto *header = new VideoHeader(store(), m_videoId, &window);
        window.resize(1100, 420);
        header->setGeometry(0, 0, 1100, 420);
        QVERIFY(roottest::showActive(&window));
        QTRY_VERIFY(header->actionRow()->button(Action::MoreClips)->isVisible());
        QCOMPARE(header->focusText()->text(), QStringLiteral("Only Pricing or Hiring"));

        m_engine.standin->clearJournal();
        qobject_cast<QPushButton *>(header->actionRow()->button(Action::MoreClips))->click();
        MoreClipsPopover *popover = header->moreClipsPopover();
        QVERIFY(popover && popover->isVisible());
        popover->countBox()->setValue(2);
        QTest::keyClicks(popover->hintField(), QStringLiteral("the part about pricing"));
        QTest::keyClick(popover->hintField(), Qt::Key_Return);
        QVERIFY(!popover->isVisible());

        const QList<QJsonObject> sent = m_engine.standin->waitForRequests(1);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().value(QStringLiteral("path")).toString(),
                 QStringLiteral("/videos/%1/more").arg(m_videoId));
        QCOMPARE(bodyOf(sent.first()),
                 QJsonObject({{"count", 2}, {"prompt", QStringLiteral("the part about pricing")}}));
        QTRY_COMPARE(store().banner() ? store().banner()->message : QString(),
                     QStringLiteral("Looking for 2 more clips"));
        // The job the request started shows in the row: "Stop" while it runs.
        QTRY_VERIFY(video(m_videoId).latestJob->mode == QStringLiteral("more") && ended(m_videoId));
        QCOMPARE(video(m_videoId).latestJob->status, QStringLiteral("succeeded"));
        QCOMPARE(popover->count(), 2);
    }

    void aChangeToEveryClipShowsItsBanner()
    {
        haveACutVideo();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(ended(m_videoId));
        QWidget window;
        auto *block = new ChangeEveryClip(store(), m_videoId, &window);
        window.resize(700, 160);
        block->setGeometry(0, 0, 700, 160);
        QVERIFY(roottest::showActive(&window));
        block->field()->setFocus();
        QTest::keyClicks(block->field(), QStringLiteral("No captions"));
        QTest::keyClick(block->field(), Qt::Key_Return);
        QCOMPARE(block->field()->toPlainText(), QString());
        QVERIFY(block->busy());
        QCOMPARE(block->footLine()->text(), QStringLiteral("Working out the change…"));
        QTRY_VERIFY(!block->busy());
        QCOMPARE(
            store().banner()->message,
            QStringLiteral("Stand-in engine (no AI): your request \"No captions\" was noted; the clips are "
                           "rendered again as they are. Rendering the clips again."));
        QVERIFY(!store().banner()->isError);
        QVERIFY(block->field()->isEnabled());
        QTRY_VERIFY(ended(m_videoId));
    }

    // The engine fails the next job for want of a model: the panel offers the settings window and "Try
    // Again", which cuts.
    void aMissingModelOffersTheSettings()
    {
        haveACutVideo();
        if (QTest::currentTestFailed())
            return;
        const auto ordered = opstest::waitFor(store().client()->send<QJsonObject>(
            "POST", EnginePath("_standin/fail-jobs"), {},
            FailJobsBody{QStringLiteral("llm_not_configured"),
                         QStringLiteral("Choose which AI model reads your videos in Settings."), 1}));
        QVERIFY(ordered.value);
        const QString second = m_engine.home->filePath(QStringLiteral("second.mp4"));
        QVERIFY(QFile::copy(m_source, second));
        const QString videoId = addVideo(second);
        QVERIFY(!videoId.isEmpty() && videoId != m_videoId);
        JobPanel panel(store());
        panel.resize(720, 180);
        panel.show();
        follow(&panel, videoId);
        QTRY_VERIFY(ended(videoId));
        QCOMPARE(panel.job().status, QStringLiteral("failed"));
        QCOMPARE(panel.job().stage, QStringLiteral("find"));
        QVERIFY(panel.openSettingsButton()->isVisible());
        QVERIFY(panel.tryAgainButton()->isVisible());
        QCOMPARE(panel.stateText()->text(),
                 QStringLiteral("Choose which AI model reads your videos in Settings."));
        QCOMPARE(currentStage(panel), QStringLiteral("Find moments"));

        QSignalSpy settings(&WindowCommands::center(), &WindowCommands::tavoOpenSettings);
        panel.openSettingsButton()->click();
        QCOMPARE(settings.size(), 1);

        const QString failedJob = panel.job().id;
        panel.tryAgainButton()->click();
        QTRY_VERIFY(panel.job().id != failedJob && panel.job().status == u"succeeded");
        QVERIFY(!panel.openSettingsButton()->isVisible() && !panel.tryAgainButton()->isVisible());
        QCOMPARE(currentStage(panel), QStringLiteral("done"));
        QTRY_COMPARE(store().clips(videoId).size(), 2);
    }

    // The header, the block and a failed job's panel as a user sees them.
    void pictures()
    {
        haveACutVideo();
        if (QTest::currentTestFailed())
            return;
        const QString folder = testsupport::testPath(testsupport::buildDir, "/screenshots");
        QVERIFY(QDir().mkpath(folder));
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        column->setContentsMargins(32, 24, 32, 32);
        column->setSpacing(24);
        auto *header = new VideoHeader(store(), m_videoId, &page);
        column->addWidget(header);
        auto *panel = new JobPanel(store(), &page);
        Job failed = *video(m_videoId).latestJob;
        failed.status = QStringLiteral("failed");
        failed.stage = QStringLiteral("download");
        failed.error =
            EngineErrorBody{QStringLiteral("youtube_blocked"),
                            QStringLiteral("YouTube asked to confirm this is not a bot. Sign in to YouTube "
                                           "in your browser and choose it in Settings, then try again.")};
        panel->setJob(failed);
        column->addWidget(panel);
        column->addWidget(new ChangeEveryClip(store(), m_videoId, &page));
        column->addStretch(1);
        tavoTheme(&page);
        page.resize(1000, 640);
        QVERIFY(roottest::showActive(&page));
        QTRY_COMPARE(header->actionRow(), header->fullRow());
        QImage full = page.grab().toImage();
        QVERIFY(full.save(folder + QStringLiteral("/video-header.png")));
        page.resize(620, 720);
        QTRY_COMPARE(header->actionRow(), header->compactRow());
        QImage compact = page.grab().toImage();
        QVERIFY(compact.save(folder + QStringLiteral("/video-header-compact.png")));
        header->askForMore();
        MoreClipsPopover *popover = header->moreClipsPopover();
        QVERIFY(popover && popover->isVisible());
        QImage more = popover->grab().toImage();
        QVERIFY(more.save(folder + QStringLiteral("/video-more-clips.png")));
        popover->hide();
        for (const QImage &image : {full, compact, more})
            QVERIFY(testsupport::sampledColours(image) > 20);
    }
};

TAVO_TEST_MAIN(VideoHeaderStandinTest)
#include "test_video_header_standin.moc"
