/*
 * Checks how client settings are summed up in words and how the settings views edit them. The
 * summary tests feed strategies and brand kits to SummaryChips and compare the resulting texts in
 * order. The picker tests put a brand kit in a holder, click tiles and read the holder back, and
 * also edit the holder directly to see the tiles follow. The last test opens the whole playground
 * sheet on a stored client and proves that edits stay in the sheet.
 */
#include "../support/TestMain.h"
#include "AppModel.h"
#include "Recording.h"
#include "Views/Client/OnScreenPicker.h"
#include "Views/Kit/MoreOptionsToggle.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Playground/CutPlayground.h"
#include "Views/Settings/ClipAmountPicker.h"
#include "Views/Settings/FramingPicker.h"
#include "Views/Settings/MoreOptions.h"
#include "Views/Settings/SettingsKit.h"
#include "Views/Settings/SummaryChips.h"
#include "Views/Settings/TopicFields.h"

#include <QStandardPaths>
#include <QTest>

using namespace tavo;

namespace {

// Sets only the clip limit and the length range; everything else keeps the defaults of Strategy.
Strategy strategyOf(qint64 maxClips, qint64 minS, qint64 maxS)
{
    Strategy s;
    s.maxClips = maxClips;
    s.minS = minS;
    s.maxS = maxS;
    return s;
}

// A baseline that adds few chips: with the headline on and pauses tightened, neither is mentioned
// in the summary. Rows below change single fields to bring out one text at a time.
BrandKit kit(const QString &layout)
{
    BrandKit b;
    b.layout = layout;
    b.captions.enabled = true;
    b.captions.style = QStringLiteral("word_level");
    b.hook.enabled = true;
    b.hook.seconds = 4;
    b.tighten = true;
    return b;
}

} // namespace

class TestSettingsViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests. Test mode sends QStandardPaths to separate locations, away from
    // the user's own files, and the fixed locale keeps locale-dependent text the same on every
    // machine.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void summaryItems_data()
    {
        // QTest requires the streamed type to match the column exactly, which is why the rows wrap
        // each value in an explicit std::optional.
        QTest::addColumn<std::optional<Strategy>>("strategy");
        QTest::addColumn<std::optional<BrandKit>>("brand");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("nothing") << std::optional<Strategy>() << std::optional<BrandKit>() << QStringList{};
        QTest::newRow("one clip") << std::optional<Strategy>(strategyOf(1, 15, 30))
                                  << std::optional<BrandKit>() << QStringList{"1 clip", "15–30 s"};
        // Zero clips is still listed, in the plural. The focus mode picks the opening word,
        // "Mostly" for prefer and "Only" for only, and an empty avoid list adds no chip.
        Strategy topics = strategyOf(0, 30, 90);
        topics.focus = {"AI", "cars", "law"};
        topics.focusMode = QStringLiteral("prefer");
        topics.avoid = {"ads"};
        QTest::newRow("topics") << std::optional<Strategy>(topics) << std::optional<BrandKit>()
                                << QStringList{"0 clips", "30–90 s", "Mostly AI, cars, or law", "Never ads"};
        topics.focusMode = QStringLiteral("only");
        topics.avoid = {};
        QTest::newRow("only") << std::optional<Strategy>(topics) << std::optional<BrandKit>()
                              << QStringList{"0 clips", "30–90 s", "Only AI, cars, or law"};
        // With the whole frame kept, the zoom and speaker choices are set but produce no chip, and
        // neither does the automatic pace. The fill rows below show that the same two fields do
        // count there.
        BrandKit fit = kit(QStringLiteral("fit"));
        fit.punchIn = true;
        fit.speakers = QStringLiteral("main");
        fit.listeners = QStringLiteral("off");
        fit.pipeline = QStringLiteral("directed");
        fit.pace = QStringLiteral("auto");
        QTest::newRow("fit") << std::optional<Strategy>() << std::optional<BrandKit>(fit)
                             << QStringList{"Whole frame", "Captions picked per clip", "No cuts to listeners",
                                            "Planned edit"};
        // Named people win over the general speaker choice: speakers is still "main", yet the chip
        // reads "On Ana and Bo" instead of "Host and main guest".
        BrandKit fill = kit(QStringLiteral("fill"));
        fill.punchIn = true;
        fill.speakers = QStringLiteral("main");
        fill.keepOn = QList<QString>{"Ana", "Bo"};
        fill.pace = QStringLiteral("brisk");
        fill.hook.enabled = false;
        fill.tighten = false;
        fill.captions.style = QStringLiteral("boxed");
        fill.captions.styleId = QString();
        QTest::newRow("fill") << std::optional<Strategy>() << std::optional<BrandKit>(fill)
                              << QStringList{"Follows the speaker", "Boxed captions", "No headline", "Pauses kept",
                                             "Brisk pace", "Zoom-ins", "On Ana and Bo"};
        // A pinned style id takes the place of the style name: the captions are still word_level,
        // but the chip spells out the id.
        BrandKit pinned = kit(QStringLiteral("fill"));
        pinned.captions.styleId = QStringLiteral("bold_pop_lime");
        pinned.speakers = QStringLiteral("main");
        QTest::newRow("pinned") << std::optional<Strategy>() << std::optional<BrandKit>(pinned)
                                << QStringList{"Follows the speaker", "Bold pop lime captions", "Host and main guest"};
        // A style name with no wording of its own falls back to "Fixed captions" rather than
        // showing the raw name. The copy below keeps that style but disables captions, and being
        // off takes precedence.
        BrandKit odd = kit(QStringLiteral("fill"));
        odd.captions.style = QStringLiteral("neon");
        QTest::newRow("unknown style") << std::optional<Strategy>() << std::optional<BrandKit>(odd)
                                       << QStringList{"Follows the speaker", "Fixed captions"};
        BrandKit off = odd;
        off.captions.enabled = false;
        QTest::newRow("captions off") << std::optional<Strategy>() << std::optional<BrandKit>(off)
                                      << QStringList{"Follows the speaker", "No captions"};
    }
    // The texts come from a static function, so they are checked without a widget first; the
    // widget must then show the list unchanged and in the same order.
    void summaryItems()
    {
        QFETCH(std::optional<Strategy>, strategy);
        QFETCH(std::optional<BrandKit>, brand);
        QFETCH(QStringList, items);
        QCOMPARE(SummaryChips::items(strategy, brand), items);
        SummaryChips chips(items);
        QCOMPARE(chips.shownItems(), items);
    }

    void framing()
    {
        AppModel store;
        BrandKitHolder holder(kit(QStringLiteral("fill")));
        // Records writes made to the holder, so the check below proves that merely building the
        // picker changes nothing.
        Recording<BrandKit> rec(holder);
        FramingPicker picker(store, holder, false);
        QVERIFY(rec.writes.isEmpty());
        // Before the settings load, the vision helper counts as found.
        QVERIFY(picker.layoutNoteLabel()->text().startsWith(u"tavo works out"));
        QVERIFY(picker.onScreen()->isVisibleTo(&picker));
        EngineSettings settings;
        // The picker must react to settings that arrive after it was built. Without vision the
        // note changes, but the first tile stays selected, so the stored layout is not altered.
        settings.vision = false;
        store.setSettings(settings);
        QVERIFY(picker.layoutNoteLabel()->text().startsWith(u"Following the speaker needs"));
        QVERIFY(picker.layoutTiles().at(0)->isSelected());
        // Choosing the whole frame writes "fit", hides the on-screen choices and swaps the note,
        // even though vision is still missing.
        picker.layoutTiles().at(1)->click();
        QCOMPARE(holder.value().layout, u"fit");
        QVERIFY(!picker.onScreen()->isVisibleTo(&picker));
        QVERIFY(picker.layoutNoteLabel()->text().startsWith(u"The full picture"));
        // The edit bypasses the tiles. A layout that matches neither of them must leave both
        // unselected instead of defaulting to the first.
        holder.edit([](BrandKit &b) { b.layout = QStringLiteral("other"); });
        QVERIFY(!picker.layoutTiles().at(0)->isSelected() && !picker.layoutTiles().at(1)->isSelected());
    }

    // The tiles in order are headline at the start, for the whole clip, and none. They are read
    // from two fields: enabled, and seconds, where 0 means the whole clip.
    void headlineTiles()
    {
        AppModel store;
        BrandKit b = kit(QStringLiteral("fill"));
        b.hook.seconds = 2.7;
        BrandKitHolder holder(b);
        Recording<BrandKit> rec(holder);
        FramingPicker picker(store, holder, false);
        const QList<ChoiceTile *> tiles = picker.headlineTiles();
        auto selected = [&] {
            return QList<bool>{tiles.at(0)->isSelected(), tiles.at(1)->isSelected(), tiles.at(2)->isSelected()};
        };
        QCOMPARE(selected(), (QList<bool>{true, false, false}));
        // Part seconds are cut off, not rounded: 2.7 reads as 2. The stored value keeps its
        // fraction, and clicking the tile that is already selected must not replace it.
        QCOMPARE(FramingPicker::startDetail(holder.value().hook), u"First 2 seconds");
        tiles.at(0)->click();
        QCOMPARE(holder.value().hook.seconds, 2.7);
        tiles.at(1)->click(); // whole clip: two writes
        QCOMPARE(holder.value().hook.seconds, 0.0);
        QCOMPARE(selected(), (QList<bool>{false, true, false}));
        tiles.at(0)->click();
        // The whole clip choice has overwritten the length with 0, so returning to the start needs
        // a new one and takes 4 seconds.
        QCOMPARE(holder.value().hook.seconds, 4.0);
        holder.edit([](BrandKit &k) { k.hook.seconds = 6; });
        // Turning the headline off hides its note but leaves the 6 seconds stored, so turning it
        // on again can restore them.
        tiles.at(2)->click();
        QCOMPARE(selected(), (QList<bool>{false, false, true}));
        QVERIFY(!picker.headlineNoteLabel()->isVisibleTo(&picker));
        QCOMPARE(FramingPicker::startDetail(holder.value().hook), u"First 6 seconds");
        // Drops the earlier writes so that the count covers the next click alone.
        rec.writes.clear();
        tiles.at(0)->click();
        QCOMPARE(rec.writes.size(), 1); // enabled only; 6 seconds stay
        QCOMPARE(holder.value().hook.seconds, 6.0);
        HookOptions odd;
        // An infinite length cannot be turned into a whole number, so the text falls back to 4
        // seconds.
        odd.seconds = std::numeric_limits<double>::infinity();
        QCOMPARE(FramingPicker::startDetail(odd), u"First 4 seconds");
    }

    void playgroundSheetEditsItsOwnCopies()
    {
        AppModel store;
        Workspace client;
        client.id = QStringLiteral("w1");
        client.name = QStringLiteral("Acme");
        client.strategy = strategyOf(5, 30, 90);
        client.brand = kit(QStringLiteral("fill"));
        // The client has to be in the store before the sheet is built. The request names only a
        // link, and the sheet still starts from this client's strategy.
        store.setWorkspaces({client});
        PlaygroundRequest request;
        request.link = QStringLiteral("https://example.invalid/v");
        CutPlayground sheet(store, request);
        sheet.show();
        // The sheet is not taken as loaded on show(); reading its strategy or looking for its
        // child widgets waits until it reports so.
        QVERIFY(QTest::qWaitFor([&] { return sheet.isLoaded(); }));
        QCOMPARE(sheet.strategy(), std::optional<Strategy>(client.strategy));
        auto *amount = sheet.settingsColumn()->findChild<ClipAmountPicker *>();
        auto *more = sheet.settingsColumn()->findChild<MoreOptions *>();
        QVERIFY(amount && more);
        // The second count tile stands for the client's 5 clips and the fourth for 10. The click
        // must reach the sheet's strategy and leave the store at 5.
        QVERIFY(amount->countTiles().at(1)->isSelected());
        amount->countTiles().at(3)->click();
        QCOMPARE(sheet.strategy()->maxClips, 10);
        QCOMPARE(store.workspaces().first().strategy.maxClips, 5); // the client is untouched
        // While closed, the extra options report no rows at all; the toggle brings in rows that
        // include the "# Clips" and "# Picture" headings.
        QVERIFY(more->shownRows().isEmpty());
        more->toggle()->click();
        QVERIFY(more->shownRows().contains(QStringLiteral("# Clips")));
        QVERIFY(more->shownRows().contains(QStringLiteral("# Picture")));
    }
};

TAVO_TEST_MAIN(TestSettingsViews)
#include "test_settings_views.moc"
