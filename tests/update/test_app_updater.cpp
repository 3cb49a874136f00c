// The update state and its user driver over a fake engine: when updates are enabled, the checks it
// starts and skips, the phases and answers every engine step leaves, and the feed override.
#include "../support/TestMain.h"
#include "FakeFramework.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavo;
using namespace updatetest;
using Kind = AppUpdater::Phase::Kind;
using tavo::update::UpdateChoice;

// Drives AppUpdater from both sides: as the user, through its methods and its stored on...
// callbacks, and as the engine, through the driver handed to the fake. Most tests build a Harness,
// call start(), play some steps and then compare the phase, the known version, the panel and the
// counts in the Record. Engines and panels are made afresh in each test, but QSettings is shared
// by the process, so it is moved to a temporary folder once and emptied before each function and
// data row.
class AppUpdaterTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;

private Q_SLOTS:
    // The variable has to be set before the first QSettings is made, or the tests would read and
    // clear the user's own settings. The two names are what a default-constructed QSettings finds
    // its file by.
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toUtf8());
        QCoreApplication::setOrganizationName("tavo");
        QCoreApplication::setApplicationName("tavo");
    }
    void init() { QSettings().clear(); }

    void enabled_data()
    {
        // QVariant columns let a row hold a value of the wrong type or none at all, as a build's
        // configuration might.
        QTest::addColumn<QVariant>("key");
        QTest::addColumn<QVariant>("feed");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("40 characters and a feed")
            << QVariant(QString(40, 'k')) << QVariant("https://u.example/f") << true;
        QTest::newRow("39 characters")
            << QVariant(QString(39, 'k')) << QVariant("https://u.example/f") << false;
        // From here on the key is 44 long, clear of the limit of 40, so that a row fails for its
        // feed or its type and not for its length.
        QTest::newRow("no feed") << QVariant(QString(44, 'k')) << QVariant(QString()) << false;
        QTest::newRow("key not text")
            << QVariant(QByteArray(44, 'k')) << QVariant("https://u.example/f") << false;
        QTest::newRow("nothing") << QVariant() << QVariant() << false;
    }
    void enabled()
    {
        QFETCH(QVariant, key);
        QFETCH(QVariant, feed);
        QFETCH(bool, enabled);
        QCOMPARE(AppUpdater::updatesEnabled(key, feed), enabled);
        AppUpdater::Setup setup;
        setup.publicKey = key;
        setup.feed = feed;
        // Counts the calls of the factory wherever they come from, the constructor or start(): one
        // for an enabled updater, none for a disabled one.
        int made = 0;
        // Outlives the updater declared below, whose engine refers to it.
        FakeFramework::Record record;
        setup.framework = [&](update::UserDriver &, update::FeedDelegate &) {
            ++made;
            return std::make_unique<FakeFramework>(record);
        };
        AppUpdater updater(setup);
        QCOMPARE(updater.enabled(), enabled);
        updater.start();
        QCOMPARE(made, enabled ? 1 : 0);
    }

    void developerBuild()
    {
        AppUpdater::Setup setup;
        setup.currentVersion = QString(); // no version: shown as the empty text
        AppUpdater updater(setup);
        FakePanel panel;
        updater.installPanel([&]() -> UpdatePanel * { return &panel; });
        // Without an engine, start() and a quiet check pass without effect; the user's own check
        // is what reports the developer build, as a failure in the panel.
        updater.start();
        updater.quietCheck(0);
        QVERIFY(!updater.updater());
        QCOMPARE(updater.currentVersion(), QString());
        updater.checkNow();
        QCOMPARE(updater.phase(), AppUpdater::Phase::failed(AppUpdater::developerBuildText()));
        QVERIFY(panel.visible);
        // The build's own setup is a developer build here: no key or feed is configured.
        QVERIFY(!AppUpdater().enabled());
    }

    void startsOnce()
    {
        Harness h;
        // The opposite of the updater's initial setting, so that taking over the engine's value is
        // a change and gives exactly one signal.
        h.record.automatic = false;
        h.record.lastCheck = QDateTime::currentDateTimeUtc().addSecs(-10);
        QSignalSpy automatic(h.updater.get(), &AppUpdater::automaticChecksChanged);
        h.updater->start();
        QCOMPARE(h.record.starts, 1);
        QCOMPARE(h.updater->automaticChecks(), false);
        QCOMPARE(automatic.size(), 1);
        QCOMPARE(h.record.automaticWrites, 0); // copied from the engine, not pushed back
        QCOMPARE(h.updater->lastChecked(), h.record.lastCheck);
        QCOMPARE(h.record.interval, 3600.0);
        h.updater->start();
        QCOMPARE(h.record.starts, 1);

        // A failed start counts as the one start: the second call does not try again. The failure
        // is kept as the phase, but the panel stays hidden because the user asked for nothing.
        Harness failing;
        failing.record.startError = QStringLiteral("The key is bad.");
        failing.updater->start();
        failing.updater->start();
        QCOMPARE(failing.record.starts, 1);
        QCOMPARE(failing.updater->phase(), AppUpdater::Phase::failed("The key is bad."));
        QCOMPARE(failing.panel.presented, 0);
        // The stored engine still takes the user's checks.
        failing.updater->checkNow();
        QCOMPARE(failing.record.user, 1);
    }

    void launchCheckIgnoresTheLastCheck()
    {
        Harness h(10);
        // A check made just now would hold back the check on activation, which waits an hour, but
        // not the one at launch.
        h.record.lastCheck = QDateTime::currentDateTimeUtc();
        h.updater->start();
        QTRY_COMPARE(h.record.background, 1);

        Harness known(10);
        known.updater->start();
        // Set after start() but before the event loop runs, so the launch timer finds the version
        // already known when it fires. The next two updaters differ from the plain case in one
        // thing each: automatic checks off, and a session in progress.
        known.updater->setAvailableVersion(QStringLiteral("2.0"));
        Harness off(10);
        off.record.automatic = false;
        off.updater->start();
        Harness busy(10);
        busy.record.inProgress = true;
        busy.updater->start();
        Harness later(10);
        later.updater->start();
        QTRY_COMPARE(later.record.background, 1); // the other three had as long
        QCOMPARE(known.record.background, 0);
        QCOMPARE(off.record.background, 0);
        QCOMPARE(busy.record.background, 0);
    }

    void activationChecksHourly_data()
    {
        QTest::addColumn<int>("secondsAgo"); // -1: never checked
        QTest::addColumn<int>("checks");
        // The limit is a full hour and belongs to the checking side: 3,599 seconds is too soon,
        // 3,600 is due.
        QTest::newRow("3,599 s ago") << 3599 << 0;
        QTest::newRow("3,600 s ago") << 3600 << 1;
        QTest::newRow("a day ago") << 86400 << 1;
        QTest::newRow("never") << -1 << 1;
    }
    void activationChecksHourly()
    {
        QFETCH(int, secondsAgo);
        QFETCH(int, checks);
        Harness h;
        h.updater->start();
        // Set after start(), so the updater has to ask the engine again on activation. For -1 the
        // date stays empty, which counts as due.
        if (secondsAgo >= 0)
            h.record.lastCheck = QDateTime::currentDateTimeUtc().addSecs(-secondsAgo);
        h.updater->activated();
        QCOMPARE(h.record.background, checks);
        // The fake leaves lastCheck as it was, so in the last three rows another check would be
        // due at once; the known version alone holds it back.
        h.updater->setAvailableVersion(QStringLiteral("2.0"));
        h.updater->activated();
        QCOMPARE(h.record.background, checks);
    }

    void checkNowWhileUnderWayOnlyShowsThePanel()
    {
        Harness h;
        h.updater->start();
        // The fake does not change this flag itself, so the test begins and ends the session by
        // hand.
        h.record.inProgress = true;
        h.updater->checkNow();
        QCOMPARE(h.record.user, 0);
        QCOMPARE(h.panel.presented, 1);
        h.record.inProgress = false;
        h.updater->checkNow();
        QCOMPARE(h.record.user, 1);
    }

    void automaticChecksReachTheEngineOnlyWhenDifferent()
    {
        Harness h;
        h.updater->setAutomaticChecks(false); // before start: only stored
        QCOMPARE(h.record.automaticWrites, 0);
        h.updater->start(); // the engine's setting (true) wins
        QVERIFY(h.updater->automaticChecks());
        // Made after start(), which has just turned the stored false into the engine's true; that
        // change is not to be counted here.
        QSignalSpy changed(h.updater.get(), &AppUpdater::automaticChecksChanged);
        // Setting the value already held gives neither a signal nor a write to the engine.
        h.updater->setAutomaticChecks(true);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(h.record.automaticWrites, 0);
        h.updater->setAutomaticChecks(false);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(h.record.automaticWrites, 1);
        QVERIFY(!h.record.automatic);
    }

    void resetKeepsPhaseAndVersion()
    {
        Harness h;
        h.updater->start();
        // The third argument tells a find of the user's own check (true), which becomes the phase,
        // from a background one (false), which is only recorded.
        h.driver().showUpdateFound("2.0", "Notes", true, [](UpdateChoice) {});
        h.updater->reset();
        QCOMPARE(h.updater->phase(), AppUpdater::Phase::available("2.0"));
        QCOMPARE(h.updater->availableVersion(), std::optional<QString>("2.0"));
        QVERIFY(!h.updater->notes());
        QVERIFY(!h.updater->onInstall && !h.updater->onLater && !h.updater->onSkip);
    }

    void backgroundFindIsOnlyRecorded()
    {
        Harness h;
        h.updater->start();
        // A phase other than the initial one, so that the comparison below shows that the find
        // left it alone.
        h.updater->setPhase(AppUpdater::Phase::of(Kind::UpToDate));
        QList<UpdateChoice> answers;
        h.driver().showUpdateFound("2.0", "  Faster cuts.\n", false,
                                   [&](UpdateChoice c) { answers.append(c); });
        // The engine gets its answer at once, without waiting for the user, who has not been shown
        // anything.
        QCOMPARE(answers, QList<UpdateChoice>{UpdateChoice::Dismiss});
        QCOMPARE(h.panel.presented, 0);
        QCOMPARE(h.updater->phase().kind, Kind::UpToDate);
        QCOMPARE(h.updater->availableVersion(), std::optional<QString>("2.0"));
        QCOMPARE(h.updater->notes(), std::optional<QString>("Faster cuts."));
        // The fake's own date is empty, so this one was set by the updater when the find came in.
        QVERIFY(h.updater->lastChecked());
        QVERIFY(h.updater->onInstall && h.updater->onSkip); // kept
    }

    // A user's check that finds an update, downloads it and restarts; "Later", "Skip" and the closing.
    void userFlow()
    {
        Harness h;
        h.updater->start();
        int cancels = 0;
        h.driver().showUserInitiatedUpdateCheck([&] { ++cancels; });
        QCOMPARE(h.updater->phase().kind, Kind::Checking);
        QVERIFY(h.panel.visible);
        // The stored callback passes the cancel on to the engine's function.
        h.updater->onCancel();
        QCOMPARE(cancels, 1);

        QList<UpdateChoice> answers;
        h.driver().showUpdateFound("2.0", "", true, [&](UpdateChoice c) { answers.append(c); });
        QCOMPARE(h.updater->phase(), AppUpdater::Phase::available("2.0"));
        // Empty notes are stored as no notes, not as an empty text.
        QVERIFY(!h.updater->notes());
        QVERIFY(!h.updater->onCancel);
        h.updater->onInstall();
        QCOMPARE(answers, QList<UpdateChoice>{UpdateChoice::Install});

        h.driver().showDownloadInitiated([&] { ++cancels; });
        QCOMPARE(h.updater->phase(), AppUpdater::Phase::downloading(0, 0));
        h.driver().showDownloadReceivedData(100);
        // The 100 bytes above are dropped here; the 300 and 200 that follow make the 500 of 1000
        // compared below.
        h.driver().showDownloadExpectedLength(1000); // counting starts again
        QCOMPARE(h.updater->phase(), AppUpdater::Phase::downloading(0, 1000));
        h.driver().showDownloadReceivedData(300);
        h.driver().showDownloadReceivedData(200);
        QCOMPARE(h.updater->phase(), AppUpdater::Phase::downloading(500, 1000));
        h.driver().showExtractionStarted();
        QCOMPARE(h.updater->phase().kind, Kind::Preparing);
        QVERIFY(!h.updater->onCancel);
        h.driver().showDownloadReceivedData(50); // not downloading: ignored
        QCOMPARE(h.updater->phase().kind, Kind::Preparing);

        // Hidden by hand, so that the check below shows that the ready step presents the panel
        // again.
        h.panel.visible = false;
        h.driver().showReadyToInstall([&](UpdateChoice c) { answers.append(c); });
        QCOMPARE(h.updater->phase().kind, Kind::Ready);
        QVERIFY(h.panel.visible);
        // "Later" answers Dismiss and hides the panel but leaves onInstall in place, so the user
        // can still install afterwards. The list begins with the Install given to the found
        // update, hence three answers.
        h.updater->onLater();
        QVERIFY(!h.panel.visible);
        h.updater->onInstall();
        QCOMPARE(answers,
                 (QList<UpdateChoice>{UpdateChoice::Install, UpdateChoice::Dismiss, UpdateChoice::Install}));
        h.driver().showInstallingUpdate(false, [] {});
        QCOMPARE(h.updater->phase().kind, Kind::Installing);
    }

    void laterKeepsTheOffer()
    {
        Harness h;
        h.updater->start();
        QList<UpdateChoice> answers;
        h.driver().showUpdateFound("2.0", "Notes", true, [&](UpdateChoice c) { answers.append(c); });
        h.updater->onLater();
        QVERIFY(!h.panel.visible);
        // The engine closes its session after the Dismiss. As the version is still known, the
        // phase stays at the offer instead of going back to Idle.
        h.driver().dismissUpdateInstallation();
        QCOMPARE(h.updater->phase(), AppUpdater::Phase::available("2.0"));
        QCOMPARE(h.updater->availableVersion(), std::optional<QString>("2.0"));
        QCOMPARE(answers, QList<UpdateChoice>{UpdateChoice::Dismiss});
    }

    void skipForgetsTheVersion()
    {
        Harness h;
        h.updater->start();
        QList<UpdateChoice> answers;
        h.driver().showUpdateFound("2.0", "Notes", true, [&](UpdateChoice c) { answers.append(c); });
        // Made after the find, so that it counts only the clearing of the version.
        QSignalSpy version(h.updater.get(), &AppUpdater::availableVersionChanged);
        h.updater->onSkip();
        QCOMPARE(answers, QList<UpdateChoice>{UpdateChoice::Skip});
        QVERIFY(!h.updater->availableVersion());
        QCOMPARE(version.size(), 1);
        QVERIFY(!h.panel.visible);
        // The same call as in laterKeepsTheOffer, but with no version left to offer it ends in
        // Idle.
        h.driver().dismissUpdateInstallation();
        QCOMPARE(h.updater->phase().kind, Kind::Idle);
    }

    void nothingNewerClearsAKnownVersion()
    {
        Harness h;
        h.updater->start();
        // A background find makes the version known without a panel, so the panel seen below comes
        // from the step after it.
        h.driver().showUpdateFound("2.0", {}, false, [](UpdateChoice) {});
        int acks = 0;
        h.driver().showUpdateNotFound({}, [&] { ++acks; });
        QCOMPARE(h.updater->phase().kind, Kind::UpToDate);
        QVERIFY(!h.updater->availableVersion());
        QVERIFY(h.panel.visible);
        h.updater->onAcknowledge();
        QCOMPARE(acks, 1);
        QVERIFY(!h.panel.visible);

        h.driver().showUpdaterError("The feed isn't signed.", [&] { ++acks; });
        QCOMPARE(h.updater->phase(), AppUpdater::Phase::failed("The feed isn't signed."));
        h.updater->onAcknowledge();
        QCOMPARE(acks, 2);
        h.driver().dismissUpdateInstallation();
        QCOMPARE(h.updater->phase().kind, Kind::Idle);
    }

    void installedAndRelaunched()
    {
        Harness h;
        h.updater->start();
        h.updater->setAvailableVersion(QStringLiteral("2.0"));
        // Fixes the phase, so that the last comparison shows that the relaunch step did not touch
        // it.
        h.updater->setPhase(AppUpdater::Phase::of(Kind::Idle));
        int acks = 0;
        h.driver().showUpdateInstalledAndRelaunched(true, [&] { ++acks; });
        // Acknowledged at once: there is no panel to wait for.
        QCOMPARE(acks, 1);
        QVERIFY(!h.updater->availableVersion());
        QCOMPARE(h.panel.presented, 0);
        QCOMPARE(h.updater->phase().kind, Kind::Idle);

        bool automatic = false;
        // True only for the answer that allows automatic checks and declines the profile; starting
        // from false, it also shows that an answer came.
        h.driver().showUpdatePermissionRequest([&](bool on, bool profile) { automatic = on && !profile; });
        QVERIFY(automatic);
        h.driver().showUpdateInFocus();
        // The two steps before it presented nothing, so this one presentation is the focus
        // request's.
        QCOMPARE(h.panel.presented, 1);
    }

    void answersOutliveTheDriver()
    {
        // Declared outside the block because the engine's callback, kept alive by the copy in
        // skip, still writes here after the Harness is gone.
        QList<UpdateChoice> answers;
        std::function<void()> skip;
        {
            Harness h;
            h.updater->start();
            h.driver().showUpdateFound("2.0", {}, true, [&](UpdateChoice c) { answers.append(c); });
            skip = h.updater->onSkip;
        }
        skip(); // the engine gets its answer; the gone driver's steps are skipped
        QCOMPARE(answers, QList<UpdateChoice>{UpdateChoice::Skip});
    }

    void feedOverride_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::newRow("absent") << QVariant() << std::optional<QString>();
        // An empty text is an override in its own right and comes back as an empty value, unlike
        // an absent one.
        QTest::newRow("empty text") << QVariant(QString()) << std::optional<QString>(QString());
        QTest::newRow("another feed") << QVariant("http://127.0.0.1:9/feed.json")
                                      << std::optional<QString>("http://127.0.0.1:9/feed.json");
        QTest::newRow("not text") << QVariant(QStringList{"a", "b"}) << std::optional<QString>();
    }
    void feedOverride()
    {
        QFETCH(QVariant, stored);
        QFETCH(std::optional<QString>, answer);
        // The absent row writes nothing, so the key is missing rather than stored as an invalid
        // value.
        if (stored.isValid())
            QSettings().setValue(FeedOverride::key, stored);
        QSettings().sync();
        Harness h;
        h.updater->start();
        // The delegate reports the override alone: with none stored the answer is empty, although
        // the Harness has set a feed.
        QCOMPARE(h.record.delegate->feedAddress(), answer);
    }
};

// A core application is enough, since the panel is a fake and no window is opened.
TAVO_TEST_GUILESS_MAIN(AppUpdaterTest)
#include "test_app_updater.moc"
