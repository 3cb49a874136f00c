// The job panel: its stage marks and last row as plain rules over a job, then the widget: which controls
// show for each state, the running time that counts only while the job runs, and where its buttons lead.
#include "../views_root/RootFixtures.h"
#include "Records/Json.h"

#include "Views/Icons.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Root/Spinner.h"
#include "Views/Root/WindowCommands.h"
#include "Views/Video/JobPanel.h"

#include "../support/TestMain.h"
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// Follows a Job through the panel on two levels. The JobPanelTexts functions turn a job, and where
// given the engine's state, into marks, a last row and a running time without any widget; marks
// and buttons are flattened into short strings here, so a table row can be compared at a glance.
// The widget tests then hand jobs to a JobPanel with setJob and change the engine's state in the
// store, which the panel follows by itself. These declarations let Job and EngineState be table
// columns.
Q_DECLARE_METATYPE(tavo::Job)
Q_DECLARE_METATYPE(tavo::EngineState)

using namespace tavo;
using JobPanelTexts::StageMark;
using JobPanelTexts::StateRow;

namespace {

// A job with the values the tests count on: id j1 comes back in the retry address and progress 40
// as "40%". It has no message and no start time unless a test adds them.
Job job(const QString &status, const QString &stage, std::optional<EngineErrorBody> error = std::nullopt)
{
    Job j;
    j.id = QStringLiteral("j1");
    j.videoId = QStringLiteral("v1");
    j.status = status;
    j.stage = stage;
    j.progress = 40;
    j.error = std::move(error);
    return j;
}

// The marks as one letter each: C complete, N now, A ahead; lower case when the text is secondary.
QString marksOf(const QList<StageMark> &marks)
{
    QString out;
    for (const StageMark &mark : marks) {
        QChar letter = mark.state == StageMark::State::Complete  ? u'C'
                       : mark.state == StageMark::State::Current ? u'N'
                                                                 : u'A';
        out += mark.primaryText ? letter : letter.toLower();
    }
    return out;
}

} // namespace

class JobPanelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stageMarks_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("marks");
        QTest::newRow("queued, nothing read yet") << "queued"
                                                  << "ingest"
                                                  << "Naaa";
        // The four marks stand for ingest, find, download and render, in that order.
        QTest::newRow("at render: three behind, render now") << "running"
                                                             << "render"
                                                             << "CCCN";
        // done lies past the last mark, so no stage is current even though the job still runs.
        QTest::newRow("at done: all behind") << "running"
                                             << "done"
                                             << "CCCC";
        // Success completes all four marks, but the text stays primary only up to the stage the
        // job reached: find is the second, so the last two are lower case.
        QTest::newRow("succeeded at find: all complete") << "succeeded"
                                                         << "find"
                                                         << "CCcc";
        QTest::newRow("an unknown stage counts as the first") << "running"
                                                              << "thinking"
                                                              << "Naaa";
        // A failed job keeps the stage it failed at as the current one, with the later one still
        // ahead.
        QTest::newRow("failed at download") << "failed"
                                            << "download"
                                            << "CCNa";
    }
    void stageMarks()
    {
        QFETCH(QString, status);
        QFETCH(QString, stage);
        QFETCH(QString, marks);
        QCOMPARE(marksOf(JobPanelTexts::stageMarks(job(status, stage))), marks);
    }

    void stageLabelsAndSymbols()
    {
        QStringList labels;
        for (const StageMark &mark :
             JobPanelTexts::stageMarks(job(QStringLiteral("running"), QStringLiteral("find"))))
            labels << mark.label;
        QCOMPARE(labels, QStringList({"Read", "Find moments", "Download", "Render"}));
        // A stage the panel doesn't know is shown under its own name, though its mark counts as
        // the first.
        QCOMPARE(JobPanelTexts::stageLabel(QStringLiteral("thinking")), QStringLiteral("thinking"));
        QCOMPARE(JobPanelTexts::symbolFor(StageMark::State::Complete),
                 QStringLiteral("checkmark.circle.fill"));
        QCOMPARE(JobPanelTexts::symbolFor(StageMark::State::Current), QStringLiteral("circle.dotted"));
        QCOMPARE(JobPanelTexts::symbolFor(StageMark::State::Ahead), QStringLiteral("circle"));
    }

    void stateRow_data()
    {
        QTest::addColumn<Job>("shown");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("progress");
        // The names of the offered buttons, joined with spaces in the order stateRow() collects
        // them: settings, try, start.
        QTest::addColumn<QString>("buttons");
        // The message is the same for each code, so a difference in the buttons can only come from
        // the code.
        const auto failed = [](const QString &code) {
            return job(QStringLiteral("failed"), QStringLiteral("find"),
                       EngineErrorBody{code, QStringLiteral("YouTube blocked the download.")});
        };
        const int failure = int(StateRow::Kind::Failure), stopped = int(StateRow::Kind::Stopped),
                  progress = int(StateRow::Kind::Progress);
        // This code and the next two offer the settings beside a new try; download_failed offers
        // only the try.
        QTest::newRow("youtube_blocked")
            << failed(QStringLiteral("youtube_blocked")) << failure << "YouTube blocked the download."
            << ""
            << "settings try";
        QTest::newRow("llm_not_configured")
            << failed(QStringLiteral("llm_not_configured")) << failure << "YouTube blocked the download."
            << ""
            << "settings try";
        QTest::newRow("llm_rejected")
            << failed(QStringLiteral("llm_rejected")) << failure << "YouTube blocked the download."
            << ""
            << "settings try";
        QTest::newRow("another code")
            << failed(QStringLiteral("download_failed")) << failure << "YouTube blocked the download."
            << ""
            << "try";
        // A failure row has the error's message as its text. Without an error there is nothing to
        // quote, and the job gets a progress row without buttons.
        QTest::newRow("failed without an error")
            << job(QStringLiteral("failed"), QStringLiteral("find")) << progress << "Waiting for the engine"
            << "40%"
            << "";
        Job withMessage = job(QStringLiteral("running"), QStringLiteral("render"));
        withMessage.message = QStringLiteral("Rendering clip 2 of 3");
        QTest::newRow("running with a message") << withMessage << progress << "Rendering clip 2 of 3"
                                                << "40%"
                                                << "";
        QTest::newRow("no message") << job(QStringLiteral("queued"), QStringLiteral("ingest")) << progress
                                    << "Waiting for the engine"
                                    << "40%"
                                    << "";
        // The canceled job still has a message and progress 40, and neither may reach the row.
        Job canceled = job(QStringLiteral("canceled"), QStringLiteral("find"));
        canceled.message = QStringLiteral("Finding moments");
        QTest::newRow("canceled") << canceled << stopped << "Stopped."
                                  << ""
                                  << "start";
    }
    void stateRow()
    {
        QFETCH(Job, shown);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, progress);
        QFETCH(QString, buttons);
        const StateRow row = JobPanelTexts::stateRow(shown);
        QCOMPARE(int(row.kind), kind);
        QCOMPARE(row.text, text);
        QCOMPARE(row.progress, progress);
        QStringList offered;
        if (row.openSettings)
            offered << QStringLiteral("settings");
        if (row.tryAgain)
            offered << QStringLiteral("try");
        if (row.startAgain)
            offered << QStringLiteral("start");
        QCOMPARE(offered.join(u' '), buttons);
    }

    // While the engine is not ready, or its state cannot be read, a row that would count progress tells the
    // engine's state in the status foot's words; a job's own outcome (failed, stopped) still stands.
    void engineDownTakesTheProgressRow_data()
    {
        QTest::addColumn<Job>("shown");
        QTest::addColumn<EngineState>("engine");
        QTest::addColumn<bool>("unread");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        // With a message of its own, the job shows whether the engine's words replace it:
        // "Rendering clip 3 of 3" survives only while the engine is ready and its state can be
        // read.
        Job rendering = job(QStringLiteral("running"), QStringLiteral("render"));
        rendering.message = QStringLiteral("Rendering clip 3 of 3");
        const int engineRow = int(StateRow::Kind::Engine);
        QTest::newRow("starting") << rendering << EngineState::starting() << false << engineRow << "Starting";
        QTest::newRow("stopped") << rendering << EngineState::failed(QStringLiteral("gone")) << false
                                 << engineRow << "Engine stopped";
        QTest::newRow("setting up") << job(QStringLiteral("queued"), QStringLiteral("ingest"))
                                    << EngineState::settingUp({}) << false << engineRow << "Setting up";
        QTest::newRow("ready") << rendering << EngineState::ready() << false << int(StateRow::Kind::Progress)
                               << "Rendering clip 3 of 3";
        // unread outweighs the state: a last known ready doesn't count once the state can't be
        // read.
        QTest::newRow("ready, state unread")
            << rendering << EngineState::ready() << true << engineRow << "Can't read the engine's state";
        QTest::newRow("failed job, engine starting")
            << job(QStringLiteral("failed"), QStringLiteral("find"),
                   EngineErrorBody{QStringLiteral("download_failed"), QStringLiteral("No download.")})
            << EngineState::starting() << false << int(StateRow::Kind::Failure) << "No download.";
    }
    void engineDownTakesTheProgressRow()
    {
        QFETCH(Job, shown);
        QFETCH(EngineState, engine);
        QFETCH(bool, unread);
        QFETCH(int, kind);
        QFETCH(QString, text);
        const StateRow row = JobPanelTexts::stateRow(shown, engine, unread);
        QCOMPARE(int(row.kind), kind);
        QCOMPARE(row.text, text);
        if (row.kind == StateRow::Kind::Engine)
            QCOMPARE(row.progress, QString());
        // Both a failed engine and an unreadable state count as stopped; one that is starting or
        // setting up doesn't.
        QCOMPARE(row.engineStopped, unread || engine.kind == EngineState::Kind::Failed);
        // All three must hold: an active job, a ready engine, a state that can be read. A queued
        // job is active too, but an engine still setting up keeps its time from counting.
        QCOMPARE(JobPanelTexts::countsTime(shown, engine, unread),
                 shown.isActive() && engine.isReady() && !unread);
    }

    void elapsedTime()
    {
        // A fixed moment replaces the clock, so 10:00:00 to 10:12:34 gives exactly 12:34.
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-13T10:12:34Z"), Qt::ISODate);
        Job queued = job(QStringLiteral("queued"), QStringLiteral("ingest"));
        QCOMPARE(JobPanelTexts::elapsedText(queued, now), QStringLiteral("–"));
        Job running = job(QStringLiteral("running"), QStringLiteral("find"));
        running.startedAt = QStringLiteral("2026-12-13T10:00:00Z");
        QCOMPARE(JobPanelTexts::elapsedText(running, now), QStringLiteral("12:34"));
        // A queued job counts as well, although without a start time it has only a dash to show.
        QVERIFY(JobPanelTexts::countsTime(queued) && JobPanelTexts::countsTime(running));
        for (const char *ended : {"succeeded", "failed", "canceled"})
            QVERIFY(!JobPanelTexts::countsTime(job(QString::fromLatin1(ended), QStringLiteral("done"))));
    }

    // The widget shows the controls of each state, and the running time only while the job runs, its
    // clock ticking only then.
    void widgetFollowsTheJob()
    {
        auto store = opstest::quietStore();
        roottest::enterShell(*store);
        QWidget window;
        // The window owns the panel. It is declared after the store, so the panel is gone before
        // the store it was built on.
        auto *panel = new JobPanel(*store, &window);
        window.resize(720, 200);
        panel->setGeometry(0, 0, 720, 200);
        // isVisible is true only when the parents are shown too, so the checks below need a shown
        // window.
        QVERIFY(roottest::showActive(&window));

        Job running = job(QStringLiteral("running"), QStringLiteral("render"));
        // 65 seconds ago is 1:05. The text form drops the milliseconds and the test itself takes
        // time, so 1:06 is accepted below.
        running.startedAt = QDateTime::currentDateTimeUtc().addSecs(-65).toString(Qt::ISODate);
        panel->setJob(running);
        QCOMPARE(marksOf(panel->shownMarks()), QStringLiteral("CCCN"));
        auto *renderSymbol = panel->findChild<SymbolView *>(QStringLiteral("stageSymbol_render"));
        QVERIFY(renderSymbol);
        QCOMPARE(renderSymbol->symbol(), QStringLiteral("circle.dotted"));
        QVERIFY(panel->ticking());
        QVERIFY2(panel->elapsedShown() == u"1:05" || panel->elapsedShown() == u"1:06",
                 qPrintable(panel->elapsedShown()));
        // The clock moves the shown time on by itself.
        const QString before = panel->elapsedShown();
        // No setJob comes in between, so only the panel's own clock can change the text. Five
        // seconds leave room for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(panel->elapsedShown() != before, 5000);
        QVERIFY(panel->spinner()->isVisible());
        QCOMPARE(panel->stateText()->text(), QStringLiteral("Waiting for the engine"));
        QCOMPARE(panel->progressText()->text(), QStringLiteral("40%"));
        QVERIFY(!panel->tryAgainButton()->isVisible() && !panel->openSettingsButton()->isVisible());

        // A copy of the running job, so the start time is still there; the time must go because of
        // the status alone.
        Job canceled = running;
        canceled.status = QStringLiteral("canceled");
        panel->setJob(canceled);
        QCOMPARE(panel->elapsedShown(), QString());
        QVERIFY(!panel->ticking());
        QCOMPARE(panel->stateText()->text(), QStringLiteral("Stopped."));
        QVERIFY(panel->startAgainButton()->isVisible());
        QVERIFY(!panel->tryAgainButton()->isVisible() && !panel->spinner()->isVisible() &&
                !panel->progressText()->isVisible());

        Job failed = running;
        failed.status = QStringLiteral("failed");
        failed.error =
            EngineErrorBody{QStringLiteral("youtube_blocked"), QStringLiteral("YouTube blocked it.")};
        panel->setJob(failed);
        QVERIFY(panel->failureSymbol()->isVisible());
        QVERIFY(panel->openSettingsButton()->isVisible() && panel->tryAgainButton()->isVisible());
        QVERIFY(!panel->startAgainButton()->isVisible());
        QCOMPARE(panel->stateText()->text(), QStringLiteral("YouTube blocked it."));

        // Hidden, a running job's clock stops; shown again, it runs.
        panel->setJob(running);
        QVERIFY(panel->ticking());
        // The job stays the same here; hiding and showing alone stop and start the clock.
        panel->hide();
        QVERIFY(!panel->ticking());
        panel->show();
        QVERIFY(panel->ticking());

        // The engine dies under a running job: the panel says so as the status foot does, and stops
        // counting, until the engine is ready again.
        Job rendering = running;
        rendering.message = QStringLiteral("Rendering clip 3 of 3");
        panel->setJob(rendering);
        // From here on only the store changes; setJob isn't called again in this test, so the
        // panel must be listening to the store.
        store->setEngineState(EngineState::starting());
        // Compared with the store's status line first, so the two can't drift apart, then with the
        // plain words.
        QCOMPARE(panel->stateText()->text(), store->statusLine().text);
        QCOMPARE(panel->stateText()->text(), QStringLiteral("Starting"));
        QVERIFY(!panel->ticking());
        QCOMPARE(panel->elapsedShown(), QString());
        // A starting engine keeps the spinner; the failed one below swaps it for the failure
        // symbol.
        QVERIFY(!panel->progressText()->isVisible() && panel->spinner()->isVisible());
        store->setEngineState(EngineState::failed(QStringLiteral("It ended.")));
        QCOMPARE(panel->stateText()->text(), QStringLiteral("Engine stopped"));
        QVERIFY(panel->failureSymbol()->isVisible() && !panel->spinner()->isVisible());
        // The engine failed, not the job, so the job has nothing to retry.
        QVERIFY(!panel->tryAgainButton()->isVisible());
        // The panel has kept the job, so its message, percentage and clock come back without
        // another setJob.
        store->setEngineState(EngineState::ready());
        QCOMPARE(panel->stateText()->text(), QStringLiteral("Rendering clip 3 of 3"));
        QVERIFY(panel->ticking() && panel->progressText()->isVisible());
    }

    // "Open Settings" asks the application for its settings window; "Try Again" and "Start Again" retry the
    // job through the store.
    void buttonsLeadWhereTheySay()
    {
        // Declared before the store that gets its client, so it outlives the store. It records the
        // requests, and the test answers one with replyWith.
        opstest::HeldEngine engine;
        auto store = opstest::quietStore();
        roottest::enterShell(*store);
        store->setClient(engine.client());
        JobPanel panel(*store);
        panel.resize(720, 200);
        panel.show();

        Job failed =
            job(QStringLiteral("failed"), QStringLiteral("find"),
                EngineErrorBody{QStringLiteral("llm_not_configured"), QStringLiteral("Choose a model.")});
        panel.setJob(failed);
        // The command center is shared by the whole application, so a spy on its signal sees what
        // the button asks for without a settings window.
        QSignalSpy settings(&WindowCommands::center(), &WindowCommands::tavoOpenSettings);
        panel.openSettingsButton()->click();
        QCOMPARE(settings.size(), 1);
        QCOMPARE(engine.requests().size(), 0); // it changes nothing itself

        panel.tryAgainButton()->click();
        // The request travels through the event loop, so it is waited for rather than looked up at
        // once.
        QVERIFY(engine.waitForRequests(1));
        QCOMPARE(engine.requests().at(0).method, QByteArray("POST"));
        QCOMPARE(engine.requests().at(0).target, QByteArray("/jobs/j1/retry"));
        // The reply to the retry is a new job under its own id, queued and without the old error.
        Job again = failed;
        again.id = QStringLiteral("j2");
        again.status = QStringLiteral("queued");
        again.error.reset();
        engine.replyWith(0, again);
        // The reply arrives later, and until then there may be no banner, hence the empty text
        // instead of a dereference.
        QTRY_COMPARE(store->banner() ? store->banner()->message : QString(),
                     QStringLiteral("Starting again"));

        Job canceled = job(QStringLiteral("canceled"), QStringLiteral("render"));
        panel.setJob(canceled);
        panel.startAgainButton()->click();
        // The count is the total since the engine was made, so the second request makes two.
        QVERIFY(engine.waitForRequests(2));
        // job() gives each job the id j1, so the address matches the first one; j2 from the reply
        // plays no part, since the last setJob decides which job is retried.
        QCOMPARE(engine.requests().at(1).target, QByteArray("/jobs/j1/retry"));
    }
};

TAVO_TEST_MAIN(JobPanelTest)
#include "test_job_panel.moc"
