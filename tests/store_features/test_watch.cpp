// Watch settings: their keys in the user settings, the defaults of what is missing or out of range, and the
// mode's raw values.
#include "../support/TestMain.h"
#include "Store/Watch.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tavo;

// Checks that Watch keeps a mode, a minimum of minutes and an interval of hours per client id, and
// that unusable stored values read as Off, 15 and 6. Most tests hand a fresh settings object to a
// Watch, then either read back through it or open the same file a second time to see the raw keys.
// Storing and reading are tested apart, because the range is applied on reading and not on
// writing. The last test goes through the shared instance and the user's own settings instead, and
// clears its keys again.
class WatchTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // One test object serves the whole run, so the count goes on from test to test and no file
    // name comes twice.
    int m_files = 0;

    // A fresh settings file per test, so no test sees another's values.
    std::unique_ptr<QSettings> freshSettings()
    {
        // Counted up before use, so the first file is 1.ini. The caller owns the object until it
        // is moved into a Watch.
        return std::make_unique<QSettings>(
            m_dir.filePath(QString::number(++m_files) + QStringLiteral(".ini")), QSettings::IniFormat);
    }

private Q_SLOTS:
    void rawValuesRoundTrip()
    {
        // The order of the modes counts too. The outer parentheses keep the commas of the braces
        // from splitting the macro's arguments.
        QCOMPARE(Watch::allAutopilots(),
                 (QList<Watch::Autopilot>{Watch::Autopilot::Off, Watch::Autopilot::Watch,
                                          Watch::Autopilot::Full}));
        // Goes there and back for each mode, so a mode added without a readable raw value fails
        // here.
        for (Watch::Autopilot mode : Watch::allAutopilots())
            QCOMPARE(Watch::autopilotFromRawValue(Watch::rawValue(mode)), mode);
        QCOMPARE(Watch::rawValue(Watch::Autopilot::Full), QStringLiteral("full"));
        // The lookup respects case: "full" is a mode, "Full" gives no result rather than a
        // fallback. The fallback to Off belongs to autopilot().
        QVERIFY(!Watch::autopilotFromRawValue(QStringLiteral("Full")));
        QVERIFY(!Watch::autopilotFromRawValue(QString()));
    }

    void neverConfiguredReadsTheDefaults()
    {
        Watch watch(freshSettings());
        QCOMPARE(watch.autopilot(QStringLiteral("c1")), Watch::Autopilot::Off);
        QCOMPARE(watch.minimumMinutes(QStringLiteral("c1")), 15);
        QCOMPARE(watch.everyHours(QStringLiteral("c1")), 6);
    }

    void writesUnderTheClientsKeys()
    {
        auto settings = freshSettings();
        // Taken before the move, since the local pointer is null afterwards.
        const QString file = settings->fileName();
        Watch watch(std::move(settings));
        watch.setAutopilot(Watch::Autopilot::Watch, QStringLiteral("c1"));
        watch.setMinimumMinutes(40, QStringLiteral("c1"));
        watch.setEveryHours(12, QStringLiteral("c1"));

        // A second object on the same file sees the writes at once, because QSettings objects of
        // one process share a file's values.
        QSettings raw(file, QSettings::IniFormat);
        QCOMPARE(raw.value(QStringLiteral("watch.autopilot.c1")).toString(), QStringLiteral("watch"));
        QCOMPARE(raw.value(QStringLiteral("watch.minMinutes.c1")).toLongLong(), 40);
        QCOMPARE(raw.value(QStringLiteral("watch.every.c1")).toLongLong(), 12);

        QCOMPARE(watch.autopilot(QStringLiteral("c1")), Watch::Autopilot::Watch);
        QCOMPARE(watch.minimumMinutes(QStringLiteral("c1")), 40);
        QCOMPARE(watch.everyHours(QStringLiteral("c1")), 12);
        // Another client is not touched.
        QCOMPARE(watch.autopilot(QStringLiteral("c2")), Watch::Autopilot::Off);
        QCOMPARE(watch.minimumMinutes(QStringLiteral("c2")), 15);
        QCOMPARE(watch.everyHours(QStringLiteral("c2")), 6);
    }

    void storedValuesAreReadBack_data()
    {
        // Variants, so that a row can store text where a number is expected.
        QTest::addColumn<QVariant>("autopilot");
        QTest::addColumn<QVariant>("minimum");
        QTest::addColumn<QVariant>("every");
        QTest::addColumn<int>("mode");
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<qint64>("hours");
        // One is the smallest number that is kept.
        QTest::newRow("full, one minute, one hour") << QVariant("full") << QVariant(1) << QVariant(1)
                                                    << int(Watch::Autopilot::Full) << qint64(1) << qint64(1);
        // Each value falls back by itself: the unknown mode reads as Off while 30 and 24 stay.
        QTest::newRow("capital letter is unknown") << QVariant("Full") << QVariant(30) << QVariant(24)
                                                   << int(Watch::Autopilot::Off) << qint64(30) << qint64(24);
        QTest::newRow("zero takes the defaults") << QVariant("watch") << QVariant(0) << QVariant(0)
                                                 << int(Watch::Autopilot::Watch) << qint64(15) << qint64(6);
        QTest::newRow("negative takes the defaults") << QVariant("off") << QVariant(-5) << QVariant(-1)
                                                     << int(Watch::Autopilot::Off) << qint64(15) << qint64(6);
        QTest::newRow("not numbers take the defaults")
            << QVariant("other") << QVariant("soon") << QVariant("") << int(Watch::Autopilot::Off)
            << qint64(15) << qint64(6);
    }
    void storedValuesAreReadBack()
    {
        QFETCH(QVariant, autopilot);
        QFETCH(QVariant, minimum);
        QFETCH(QVariant, every);
        QFETCH(int, mode);
        QFETCH(qint64, minutes);
        QFETCH(qint64, hours);
        auto settings = freshSettings();
        // Written past the setters and before the move, as another writer of the settings could
        // have left them.
        settings->setValue(QStringLiteral("watch.autopilot.c"), autopilot);
        settings->setValue(QStringLiteral("watch.minMinutes.c"), minimum);
        settings->setValue(QStringLiteral("watch.every.c"), every);
        Watch watch(std::move(settings));
        QCOMPARE(int(watch.autopilot(QStringLiteral("c"))), mode);
        QCOMPARE(watch.minimumMinutes(QStringLiteral("c")), minutes);
        QCOMPARE(watch.everyHours(QStringLiteral("c")), hours);
    }

    void valuesBelowOneAreStoredAsWritten()
    {
        auto settings = freshSettings();
        const QString file = settings->fileName();
        Watch watch(std::move(settings));
        watch.setMinimumMinutes(0, QStringLiteral("c"));
        // The setter stores 0 unchanged; only the reading below turns it into 15.
        QCOMPARE(
            QSettings(file, QSettings::IniFormat).value(QStringLiteral("watch.minMinutes.c")).toLongLong(),
            0);
        QCOMPARE(watch.minimumMinutes(QStringLiteral("c")), 15);
    }

    void sharedInstanceUsesTheApplicationSettings()
    {
        // The test's environment points the user settings into the build tree.
        Watch::shared().setAutopilot(Watch::Autopilot::Full, QStringLiteral("shared-client"));
        Watch::shared().setEveryHours(3, QStringLiteral("shared-client"));
        QSettings app(QStringLiteral("tavo"), QStringLiteral("tavo"));
        QCOMPARE(app.value(QStringLiteral("watch.autopilot.shared-client")).toString(),
                 QStringLiteral("full"));
        QCOMPARE(app.value(QStringLiteral("watch.every.shared-client")).toLongLong(), 3);
        // Leaves nothing of this client in the settings, which outlive the test, unlike the
        // temporary files above.
        app.remove(QStringLiteral("watch.autopilot.shared-client"));
        app.remove(QStringLiteral("watch.every.shared-client"));
    }
};

TAVO_TEST_GUILESS_MAIN(WatchTest)
#include "test_watch.moc"
