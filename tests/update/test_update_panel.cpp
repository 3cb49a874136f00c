// The update panel per phase, its buttons' answers, and the toolbar button.
#include "../support/TestMain.h"
#include "Updater.h"
#include "Views/Update/UpdateTexts.h"
#include "Views/Update/UpdateToolbarButton.h"
#include "Views/Update/UpdateWindow.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace tavo;
using Kind = AppUpdater::Phase::Kind;
using Button = UpdateTexts::Button;
using Phase = AppUpdater::Phase;

// Puts an AppUpdater into one phase after another and reads back what the widgets built on it
// show. The widgets follow the updater's setters, so a test changes only the updater and then asks
// the panel or the toolbar button for its texts, buttons, bar and notes. In each test the updater
// is declared before those widgets and so is destroyed after them. The metatype declaration lets a
// Phase be a column of the data table.
Q_DECLARE_METATYPE(AppUpdater::Phase)

namespace {

// Only the version is filled in; the rest of the setup keeps its defaults. toolbarButton relies on
// that: with such a setup the check ends in the developer-build failure.
AppUpdater::Setup versionOnly(const QString &version)
{
    AppUpdater::Setup setup;
    setup.currentVersion = version;
    return setup;
}

} // namespace

class UpdatePanelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void phases_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QList<Button>>("buttons");
        QTest::addColumn<bool>("bar");
        const QString keep = "Keep working. tavo will ask before it restarts.";
        // Idle is expected to look just like Checking, so a panel opened before the check begins
        // already has its title, Cancel and the bar.
        QTest::newRow("idle") << Phase::of(Kind::Idle) << "Checking for updates"
                              << "Looking for a newer version." << QList<Button>{Button::Cancel} << true;
        QTest::newRow("checking") << Phase::of(Kind::Checking) << "Checking for updates"
                                  << "Looking for a newer version." << QList<Button>{Button::Cancel} << true;
        QTest::newRow("available") << Phase::available("2.0") << "tavo 2.0 is here"
                                   << "You have 1.4.2. Your videos, clips and settings stay as they are."
                                   << QList<Button>{Button::Skip, Button::Later, Button::UpdateNow} << false;
        QTest::newRow("downloading") << Phase::downloading(5, 10) << "Downloading the update" << keep
                                     << QList<Button>{Button::Cancel} << true;
        // No button at all, as for Installing: neither step can be cancelled from the panel, and
        // phases() leaves out the default-button check for an empty list.
        QTest::newRow("preparing") << Phase::of(Kind::Preparing) << "Getting it ready" << keep
                                   << QList<Button>{} << true;
        QTest::newRow("ready")
            << Phase::of(Kind::Ready) << "Ready to install"
            << "tavo restarts to finish installing. Anything still cutting starts again after "
               "the restart."
            << QList<Button>{Button::Later, Button::RestartTavo} << false;
        QTest::newRow("installing") << Phase::of(Kind::Installing) << "Installing"
                                    << "tavo will reopen in a moment." << QList<Button>{} << true;
        QTest::newRow("up to date") << Phase::of(Kind::UpToDate) << "You're up to date"
                                    << "tavo 1.4.2 is the latest version." << QList<Button>{Button::Done}
                                    << false;
        QTest::newRow("failed") << Phase::failed("The feed isn't signed.") << "The update didn't finish"
                                << "The feed isn't signed." << QList<Button>{Button::Done} << false;
    }
    void phases()
    {
        QFETCH(Phase, phase);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QList<Button>, buttons);
        QFETCH(bool, bar);
        AppUpdater updater(versionOnly("1.4.2"));
        // The phase is set before the panel exists, so this covers what a new panel reads from the
        // updater; later changes are covered by downloadProgress and notesBox.
        updater.setPhase(phase);
        UpdateWindowController panel(updater);
        panel.present();
        QCOMPARE(panel.width(), 440);
        QCOMPARE(panel.view()->titleText(), title);
        QCOMPARE(panel.view()->subtitleText(), subtitle);
        QCOMPARE(panel.view()->shownButtons(), buttons);
        // progressBar() gives a null pointer in the phases without a bar, and the bool turns that
        // into the column's value.
        QCOMPARE(bool(panel.view()->progressBar()), bar);
        // Return presses the default action, the last button when it is Update Now, Restart tavo or Done.
        if (!buttons.isEmpty()) {
            QPushButton *last = panel.view()->button(buttons.last());
            // Cancel is last while idle, checking or downloading, and there it must not be the
            // default. With Skip, Later, Update Now the last one must be.
            QCOMPARE(last->isDefault(), buttons.last() != Button::Cancel);
        }
    }

    void downloadProgress()
    {
        AppUpdater updater(versionOnly("1.4.2"));
        // A second argument of 0 means the length isn't known yet; Qt draws a bar whose minimum
        // and maximum are both 0 as busy.
        updater.setPhase(Phase::downloading(12'000'000, 0));
        UpdateWindowController panel(updater);
        QProgressBar *bar = panel.view()->progressBar();
        QCOMPARE(bar->maximum(), 0); // indeterminate while the length is unknown
        QCOMPARE(panel.view()->byteLabel()->text(), QStringLiteral("12 MB"));
        // More bytes than the stated length: the bar stops at full, while the label still tells
        // both numbers as they are.
        updater.setPhase(Phase::downloading(20'000'000, 10'000'000));
        QCOMPARE(panel.view()->progressBar(), bar); // updated in place
        QCOMPARE(bar->value(), bar->maximum());     // never past full
        QCOMPARE(panel.view()->byteLabel()->text(), QStringLiteral("20 MB of 10 MB"));
        // Back down from full: 2.5 of 10 million bytes is a quarter. The ratio is compared, not
        // the raw value, so the bar is free to use its own scale.
        updater.setPhase(Phase::downloading(2'500'000, 10'000'000));
        QCOMPARE(double(bar->value()) / bar->maximum(), 0.25);
    }

    // Units are steps of 1000 and the digits grow with them: none after the point for KB, one for
    // MB, two for GB, with trailing zeros dropped.
    void fileSizes_data()
    {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << quint64(0) << "0 bytes";
        QTest::newRow("one") << quint64(1) << "1 byte";
        QTest::newRow("bytes") << quint64(345) << "345 bytes";
        QTest::newRow("kilobytes") << quint64(12'400) << "12 KB";
        // 999.999 KB would round to 1000 KB, so the next unit is taken.
        QTest::newRow("rounds up a unit") << quint64(999'999) << "1 MB";
        QTest::newRow("megabytes") << quint64(12'345'678) << "12.3 MB";
        QTest::newRow("gigabytes") << quint64(1'250'000'000) << "1.25 GB";
    }
    void fileSizes()
    {
        QFETCH(quint64, bytes);
        QFETCH(QString, text);
        // The decimal point depends on the locale. The default is process-wide and stays set for
        // the tests that run after this one.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(UpdateTexts::fileSize(bytes), text);
    }

    void notesBox()
    {
        AppUpdater updater(versionOnly("1.4.2"));
        updater.setPhase(Phase::available("2.0"));
        UpdateWindowController panel(updater);
        QVERIFY(!panel.view()->notesBox());
        updater.setNotes(QString());
        QVERIFY(!panel.view()->notesBox());
        updater.setNotes(QStringLiteral("Faster cuts."));
        QVERIFY(panel.view()->notesBox());
        const int shortBox = panel.view()->notesBox()->height();
        QVERIFY(shortBox < 150);
        // One line makes a box lower than 150; forty lines would need more, so the height stops at
        // exactly 150.
        updater.setNotes(QStringLiteral("A line of what changed.\n").repeated(40));
        QCOMPARE(panel.view()->notesBox()->height(), 150);
    }

    void buttonsAnswerAndHide()
    {
        AppUpdater updater(versionOnly("1.4.2"));
        UpdateWindowController panel(updater);
        updater.installPanel([&]() -> UpdatePanel * { return &panel; });

        // Idle with no cancellation stored: Cancel only hides.
        updater.presentWindow();
        QVERIFY(panel.isVisible());
        panel.view()->button(Button::Cancel)->click();
        QVERIFY(!panel.isVisible());

        // Closing only hides: the next showing has the same phase and answers.
        QStringList pressed;
        updater.setPhase(Phase::available("2.0"));
        updater.onInstall = [&] { pressed << "install"; };
        updater.onLater = [&] { pressed << "later"; };
        updater.onSkip = [&] { pressed << "skip"; };
        updater.presentWindow();
        panel.close();
        QVERIFY(!panel.isVisible());
        updater.presentWindow();
        QCOMPARE(panel.view()->titleText(), QStringLiteral("tavo 2.0 is here"));
        panel.view()->button(Button::Skip)->click();
        panel.view()->button(Button::Later)->click();
        QTest::keyClick(panel.view()->button(Button::UpdateNow), Qt::Key_Return);
        QCOMPARE(pressed, (QStringList{"skip", "later", "install"}));

        // Done without an acknowledgement hides and leaves the failure.
        updater.setPhase(Phase::failed(AppUpdater::developerBuildText()));
        updater.presentWindow();
        panel.view()->button(Button::Done)->click();
        QVERIFY(!panel.isVisible());
        QCOMPARE(updater.phase().kind, Kind::Failed);
        // The function refers to the panel, which is destroyed before the updater. Taking it back
        // leaves the updater nothing that leads to a dead panel.
        updater.installPanel({});
    }

    void toolbarButton()
    {
        AppUpdater updater(versionOnly("1.4.2"));
        QWidget bar;
        auto *button = new UpdateToolbarButton(updater, &bar);
        bar.show();
        // The bar is shown first because a child of a hidden parent is never visible; only so does
        // this prove that the button hides itself.
        QVERIFY(!button->isVisible());
        updater.setAvailableVersion(QStringLiteral("2.0"));
        QVERIFY(button->isVisible());
        QCOMPARE(button->text(), QStringLiteral("Update to 2.0"));
        QCOMPARE(button->toolTip(), QStringLiteral("tavo 2.0 is available"));
        // A developer build: the check shows the developer-build text.
        button->click();
        QCOMPARE(updater.phase(), Phase::failed(AppUpdater::developerBuildText()));
        updater.setAvailableVersion(std::nullopt);
        QVERIFY(!button->isVisible());
    }
};

TAVO_TEST_MAIN(UpdatePanelTest)
#include "test_update_panel.moc"
