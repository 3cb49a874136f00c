/*
 * Drives the settings editors against small strategy and brand kit values kept in holders, and
 * checks the widgets and the stored values together. Where writes matter, a Recording is attached
 * to the holder after its starting value is set and before the action, so the tests can count
 * writes as well as compare results: a needless or merged write fails just as a wrong value does.
 * Rules that are also exposed as static functions, such as the count tiles, chip commits and
 * visible rows, are checked directly and then again through the widget. The widgets follow edits
 * made through the holder, so some tests change the value underneath an open editor and carry on.
 */
#include "../support/TestMain.h"
#include "Recording.h"
#include "Views/Kit/MoreOptionsToggle.h"
#include "Views/Kit/SegmentedPicker.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Settings/ChipInput.h"
#include "Views/Settings/ClipAmountPicker.h"
#include "Views/Settings/MoreOptions.h"
#include "Views/Settings/SettingsKit.h"
#include "Views/Settings/TopicFields.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

using namespace tavo;

namespace {

// Sets only the three numbers the clip amount and length controls work on; every other field keeps
// its default. Nothing is checked here, so a test can start from a pair no preset offers.
Strategy strategy(qint64 maxClips, qint64 minS, qint64 maxS)
{
    Strategy s;
    s.maxClips = maxClips;
    s.minS = minS;
    s.maxS = maxS;
    return s;
}

// The starting point for the More options tests: word-level captions with no pinned style, which
// hides the older font rows, and a four-second headline, which makes its length row appear. Tests
// that need the font or capitals controls must change the caption style first.
BrandKit brandKit()
{
    BrandKit b;
    b.layout = QStringLiteral("fill");
    b.captions.enabled = true;
    b.captions.style = QStringLiteral("word_level");
    b.hook.enabled = true;
    b.hook.seconds = 4;
    return b;
}

// Flattens the tiles to their selected flags in display order, so one comparison proves both that
// the right tile is lit and that no other is.
QList<bool> selection(const QList<ChoiceTile *> &tiles)
{
    QList<bool> out;
    for (ChoiceTile *tile : tiles)
        out.append(tile->isSelected());
    return out;
}

} // namespace

// Holds no fields: each test builds its own holders and widgets, so the order of the tests does
// not matter. Qt Test runs every private slot as a test, except that a slot ending in _data fills
// the table for the slot of the same name, which then runs once per row.
class TestSettingsEditors : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void countTiles_data()
    {
        QTest::addColumn<qint64>("maxClips");
        QTest::addColumn<QList<qint64>>("counts");
        // The base tiles are 3, 5, 8 and 10. A stored count outside them gets a tile of its own in
        // numeric order, so 4 lands between 3 and 5, and 0 comes first instead of being treated as
        // unset.
        QTest::newRow("a base count") << qint64(5) << QList<qint64>{3, 5, 8, 10};
        QTest::newRow("above") << qint64(12) << QList<qint64>{3, 5, 8, 10, 12};
        QTest::newRow("between") << qint64(4) << QList<qint64>{3, 4, 5, 8, 10};
        QTest::newRow("zero first") << qint64(0) << QList<qint64>{0, 3, 5, 8, 10};
    }
    void countTiles()
    {
        QFETCH(qint64, maxClips);
        QFETCH(QList<qint64>, counts);
        QCOMPARE(ClipAmountPicker::counts(maxClips), counts);
        StrategyHolder holder(strategy(maxClips, 30, 90));
        ClipAmountPicker picker(holder);
        QCOMPARE(picker.countTiles().size(), counts.size());
        // Since the stored count is in the list exactly once, this also proves that one tile is
        // selected, even for a count that is not among the base ones.
        for (int i = 0; i < counts.size(); ++i)
            QCOMPARE(picker.countTiles().at(i)->isSelected(), counts.at(i) == maxClips);
    }

    void lengthPresetsAndNote_data()
    {
        QTest::addColumn<qint64>("minS");
        QTest::addColumn<qint64>("maxS");
        QTest::addColumn<QList<bool>>("selected");
        QTest::addColumn<QString>("note");
        QTest::newRow("standard") << qint64(30) << qint64(90) << QList<bool>{false, true, false} << QString();
        QTest::newRow("by hand") << qint64(20) << qint64(60) << QList<bool>{false, false, false}
                                 << QStringLiteral("Set to 20–60 seconds under More options.");
        // A preset is selected only when both bounds match. Here 90 is the upper bound of the
        // standard preset, but 15 is not its lower one, so no tile lights up and the note explains
        // the length instead.
        QTest::newRow("bounds of two presets") << qint64(15) << qint64(90) << QList<bool>{false, false, false}
                                               << QStringLiteral("Set to 15–90 seconds under More options.");
    }
    void lengthPresetsAndNote()
    {
        QFETCH(qint64, minS);
        QFETCH(qint64, maxS);
        QFETCH(QList<bool>, selected);
        QFETCH(QString, note);
        StrategyHolder holder(strategy(5, minS, maxS));
        ClipAmountPicker picker(holder);
        QCOMPARE(selection(picker.lengthTiles()), selected);
        // The picker is never shown, so isVisible() would be false for every child. isVisibleTo()
        // asks whether the label would appear if the picker did.
        QCOMPARE(picker.noteLabel()->isVisibleTo(&picker), !note.isEmpty());
        // The static function gives no value when a preset matches; value_or turns that into the
        // empty string the table uses for "no note".
        QCOMPARE(ClipAmountPicker::lengthNote(holder.value()).value_or(QString()), note);
        if (!note.isEmpty())
            QCOMPARE(picker.noteLabel()->text(), note);
    }

    void tilesWriteRawValuesOneFieldAtATime()
    {
        // Starts at 12 clips so that a fifth count tile exists, and at 15–30 seconds so that the
        // Long preset's minimum lies above the stored maximum.
        StrategyHolder holder(strategy(12, 15, 30));
        Recording<Strategy> rec(holder);
        ClipAmountPicker picker(holder);
        QVERIFY(rec.writes.isEmpty()); // building writes nothing
        picker.lengthTiles().at(2)->click(); // "Long" after 15–30: no clamping in between
        // One click gives two writes, minimum first. After the first one the stored range is
        // 60–30, upside down for a moment; clamping each write against the other bound would spoil
        // the preset, so only the steppers under More options do that.
        QCOMPARE(rec.writes.size(), 2);
        QCOMPARE(rec.writes.at(0).minS, 60);
        QCOMPARE(rec.writes.at(0).maxS, 30);
        QCOMPARE(rec.writes.at(1).minS, 60);
        QCOMPARE(rec.writes.at(1).maxS, 180);
        QCOMPARE(selection(picker.lengthTiles()), (QList<bool>{false, false, true}));
        QVERIFY(!picker.noteLabel()->isVisibleTo(&picker));

        // The tiles were 3, 5, 8, 10, 12, so index 2 is 8. Once 12 is no longer stored its tile
        // has no reason to stay, and the row is rebuilt with four.
        picker.countTiles().at(2)->click(); // 8 while 12: the extra tile goes
        QCOMPARE(rec.writes.size(), 3);
        QCOMPARE(rec.writes.last().maxClips, 8);
        QCOMPARE(picker.countTiles().size(), 4);
        QCOMPARE(selection(picker.countTiles()), (QList<bool>{false, false, true, false}));
    }

    void chipCommits_data()
    {
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<QString>("typed");
        // Each entry is the whole token list after one write, not just the added token, so a paste
        // that adds two topics expects two growing lists.
        QTest::addColumn<QList<QStringList>>("writes");
        const QString thumbs = QStringLiteral("\U0001F44D");
        QStringList twelve;
        for (int i = 1; i <= 12; ++i)
            twelve << QStringLiteral("t%1").arg(i);
        QTest::newRow("one word") << QStringList{} << QStringLiteral("AI") << QList<QStringList>{{"AI"}};
        // The text splits at commas into bikes, an empty piece, Trains, BIKES and cars. The empty
        // piece is skipped, and the last two match existing tokens when case is ignored, so only
        // two writes remain and the first spelling is kept.
        QTest::newRow("paste with empty and case duplicates")
            << QStringList{"Cars"} << QStringLiteral(" bikes ,, Trains,BIKES , cars")
            << QList<QStringList>{{"Cars", "bikes"}, {"Cars", "bikes", "Trains"}};
        // The emoji takes two UTF-16 units in a QString but counts as one character here: the
        // emoji and 79 letters make 80, although the string's size() is 81. Cutting by size()
        // would keep one letter too few.
        QTest::newRow("100 characters with an emoji keep 80")
            << QStringList{} << (thumbs + QString(99, u'x'))
            << QList<QStringList>{{thumbs + QString(79, u'x')}};
        // Twelve chips is the limit. A further one is dropped without a write, and nothing already
        // there is pushed out.
        QTest::newRow("a thirteenth chip") << twelve << QStringLiteral("more") << QList<QStringList>{};
        QTest::newRow("blank") << QStringList{"a"} << QStringLiteral("  \t ") << QList<QStringList>{};
        // The limit applies while a paste is being worked through: x becomes the twelfth chip and
        // y finds no room, so there is one write rather than none.
        QTest::newRow("eleven take one more") << twelve.mid(0, 11) << QStringLiteral("x, y")
                                              << QList<QStringList>{twelve.mid(0, 11) << "x"};
    }
    void chipCommits()
    {
        QFETCH(QStringList, tokens);
        QFETCH(QString, typed);
        QFETCH(QList<QStringList>, writes);
        QCOMPARE(ChipInput::commitWrites(tokens, typed), writes);

        ChipInput input(QStringLiteral("Topic"));
        input.setTokens(tokens);
        QSignalSpy edited(&input, &ChipInput::tokensEdited);
        input.field()->setText(typed);
        input.commit();
        // One signal per expected write, so a commit that changes nothing stays silent. The field
        // is emptied even then, which means rejected text does not linger.
        QCOMPARE(edited.count(), writes.size());
        QVERIFY(input.field()->text().isEmpty());
    }

    void chipFieldCommitsAtCommaAndKeepsReturn()
    {
        QDialog sheet;
        auto *layout = new QVBoxLayout(&sheet);
        StrategyHolder holder;
        Recording<Strategy> rec(holder);
        auto *topics = new TopicFields(holder, &sheet);
        layout->addWidget(topics);
        auto *done = new QPushButton(QStringLiteral("Done"), &sheet);
        // A default button makes the dialog accept on a Return that the line edit lets through.
        // Without it the later check that the sheet stays open would prove little.
        done->setDefault(true);
        layout->addWidget(done);
        QSignalSpy accepted(&sheet, &QDialog::accepted);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QLineEdit *field = topics->focusInput()->field();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("Cars,"));
        QCOMPARE(holder.value().focus, QStringList{"Cars"});
        QVERIFY(field->text().isEmpty());
        QCOMPARE(field->placeholderText(), u"Add another");
        QTest::keyClicks(field, QStringLiteral("cars"));
        // Return commits too, but this topic is already there in other capitals, so the text is
        // cleared and no second write follows.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(holder.value().focus, QStringList{"Cars"}); // same topic in other capitals
        QVERIFY(field->text().isEmpty());
        QTest::keyClick(field, Qt::Key_Return); // blank Return: nothing, and the sheet stays
        QCOMPARE(accepted.count(), 0);
        // The only write is the one from the comma. Neither the duplicate nor the blank Return
        // touched the strategy.
        QCOMPARE(rec.writes.size(), 1);
        QVERIFY(sheet.isVisible());
        QVERIFY(topics->onlyTheseBox()->isVisibleTo(topics));
    }

    void chipFieldShowsItsWholePromptAndTakesClicksAcrossItsWidth()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *other = new QLineEdit(&window);
        auto *input = new ChipInput(QStringLiteral("A brand, person or topic, then Return"), &window);
        layout->addWidget(other);
        layout->addWidget(input);
        window.resize(640, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QLineEdit *field = input->field();
        // The placeholder fits whole, its "then Return" included.
        const int needed = field->fontMetrics().horizontalAdvance(field->placeholderText());
        // The width left after the text margins must exceed the prompt's width in the field's own
        // font; otherwise its end would be cut off.
        QVERIFY2(field->width() - field->textMargins().left() - field->textMargins().right() > needed,
                 qPrintable(QString::number(field->width())));
        // The field reaches the surface's trailing padding.
        QVERIFY(field->geometry().right() >= input->width() - 12);
        // A click near the trailing end, and one between chips, both type into the field.
        for (const QStringList &tokens : {QStringList{}, QStringList{"Cars", "Boats"}}) {
            input->setTokens(tokens);
            // Focus has to leave the field first, or the check after the click would pass on focus
            // left over from the previous round. Running the events then lets the new chips be
            // laid out before positions are used.
            other->setFocus();
            QApplication::processEvents();
            // The click is sent to the surrounding input, not to the field, so focus arrives only
            // if the input passes it on.
            QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(input->width() - 20, input->height() / 2));
            QVERIFY(field->hasFocus());
        }
        other->setFocus();
        // The loop ends with two chips, so a first one exists. Three pixels past its right edge
        // and two below its top is the gap between chips, where there is neither a remove button
        // nor the field.
        const QWidget *chip = input->chips().first();
        QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(chip->geometry().right() + 3, chip->y() + 2));
        QVERIFY(field->hasFocus());
    }

    void removingAChipRemovesExactSpellingsInOneWrite()
    {
        StrategyHolder holder;
        // Stored lists can hold repeats that typing would not produce. The two exact "Intro"
        // entries share one chip, while "intro" keeps its own, so four entries show as three
        // chips.
        holder.edit([](Strategy &s) { s.avoid = {"Intro", "intro", "Intro", "Ads"}; });
        Recording<Strategy> rec(holder);
        TopicFields topics(holder);
        QCOMPARE(topics.avoidInput()->chips().size(), 3);
        topics.avoidInput()->removeButton(QStringLiteral("Intro"))->click();
        // Removing the chip drops both exact copies in a single write and leaves the other
        // spelling. Unlike adding, removal does not ignore case.
        QCOMPARE(rec.writes.size(), 1);
        QCOMPARE(holder.value().avoid, (QStringList{"intro", "Ads"}));
        QCOMPARE(topics.avoidInput()->chips().size(), 2);
    }

    void onlyTheseToggle()
    {
        StrategyHolder holder;
        holder.edit([](Strategy &s) { s.focusMode = QStringLiteral("only"); });
        TopicFields topics(holder);
        QVERIFY(!topics.onlyTheseBox()->isVisibleTo(&topics)); // "only" but no topics: no toggle
        // Editing the holder directly, not through the widget, shows that the toggle follows the
        // stored topics.
        holder.edit([](Strategy &s) { s.focus = {"AI"}; });
        QVERIFY(topics.onlyTheseBox()->isVisibleTo(&topics));
        QVERIFY(topics.onlyTheseBox()->isChecked());
        topics.onlyTheseBox()->click();
        QCOMPARE(holder.value().focusMode, u"prefer");
        topics.onlyTheseBox()->click();
        QCOMPARE(holder.value().focusMode, u"only");
        // Removing the last topic hides the toggle but leaves the mode alone, so the choice is
        // still there when a topic is added again.
        topics.focusInput()->removeButton(QStringLiteral("AI"))->click();
        QVERIFY(!topics.onlyTheseBox()->isVisibleTo(&topics));
        QCOMPARE(holder.value().focusMode, u"only");
    }

    void moreOptionsRows_data()
    {
        // The enum travels as an int and is cast back in the test. The two string lists need not
        // cover all rows; they name only those that must be there or must not be.
        QTest::addColumn<int>("showing");
        QTest::addColumn<BrandKit>("brand");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        const QStringList clips{"# Clips", "Clips per video", "Shortest", "Longest", "Title voice"};
        const QStringList older{"Font", "Text size", "Position", "Capitals"};
        const QString note =
            QStringLiteral("Each built style brings its own font, size and place. These apply only to the older looks.");
        const QString skip = QStringLiteral("Skip captions when the video already has its own");
        BrandKit base = brandKit();
        QTest::newRow("strategy") << int(MoreOptions::Showing::strategy) << base << clips
                                  << QStringList{"# Captions", "# Edit", "# Picture"};
        QTest::newRow("brand") << int(MoreOptions::Showing::brand) << base
                               << QStringList{"# Captions", "# Edit", "# Picture"} << clips;
        BrandKit off = base;
        off.captions.enabled = false;
        QTest::newRow("captions off") << int(MoreOptions::Showing::all) << off << clips
                                      << (QStringList{"# Captions", note, skip} + older);
        // The base kit has no pinned style, yet word-level captions already count as built styles:
        // the note appears and the font rows do not. Pinning a style gives the same rows, while
        // "boxed" swaps the note for the font rows.
        QTest::newRow("per clip: the note") << int(MoreOptions::Showing::brand) << base << QStringList{note, skip}
                                            << older;
        BrandKit pinned = base;
        pinned.captions.styleId = QStringLiteral("bold_pop");
        QTest::newRow("pinned: the note") << int(MoreOptions::Showing::brand) << pinned << QStringList{note, skip}
                                          << older;
        BrandKit boxed = base;
        boxed.captions.style = QStringLiteral("boxed");
        QTest::newRow("older look") << int(MoreOptions::Showing::brand) << boxed << (older + QStringList{skip})
                                    << QStringList{note};
        BrandKit fit = base;
        fit.layout = QStringLiteral("fit");
        QTest::newRow("fit") << int(MoreOptions::Showing::brand) << fit << QStringList{"Cut to people listening?"}
                             << QStringList{"Never crop through text on screen", "Zoom in a little on every other line",
                                            "Changes of speaker"};
        // Several independent conditions are packed into one row: the stack format, the directed
        // pipeline and a logo path each bring extra rows, while switching listeners off takes the
        // reactions row away.
        BrandKit stack = base;
        stack.format = QStringLiteral("stack");
        stack.pipeline = QStringLiteral("directed");
        stack.listeners = QStringLiteral("off");
        stack.logo.path = QStringLiteral("/logo.png");
        QTest::newRow("stack, directed, listeners off, logo")
            << int(MoreOptions::Showing::brand) << stack
            << QStringList{"Video underneath", "Plan each clip's edit: cold open, cuts, pictures", "Logo size",
                           "Logo opacity"}
            << QStringList{"Quick cuts to the listener's reactions in long stretches"};
        BrandKit defaults = base;
        // Zero seconds means the headline stays for the whole clip, so there is no length to
        // choose and its row goes, although the headline itself is still enabled.
        defaults.hook.seconds = 0;
        QTest::newRow("defaults, headline whole clip")
            << int(MoreOptions::Showing::brand) << defaults
            << QStringList{"Quick cuts to the listener's reactions in long stretches"}
            << QStringList{"Video underneath", "Plan each clip's edit: cold open, cuts, pictures", "Headline for",
                           "Logo size"};
    }
    void moreOptionsRows()
    {
        QFETCH(int, showing);
        QFETCH(BrandKit, brand);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        // The static function is given a default strategy, matching the default holder used for
        // the editor below; the two lists could otherwise differ for reasons unrelated to the
        // brand kit.
        const QStringList rows = MoreOptions::rows(MoreOptions::Showing(showing), Strategy(), brand);
        for (const QString &key : present)
            QVERIFY2(rows.contains(key), qPrintable(key));
        for (const QString &key : absent)
            QVERIFY2(!rows.contains(key), qPrintable(key));
        if (MoreOptions::Showing(showing) == MoreOptions::Showing::all)
            QCOMPARE(rows.first(), u"# Clips");

        StrategyHolder s;
        BrandKitHolder b(brand);
        MoreOptions editor(s, b, MoreOptions::Showing(showing));
        QVERIFY(editor.shownRows().isEmpty());
        editor.toggle()->click();
        // Compares the full lists, so the open editor must show the same rows in the same order as
        // the function gives.
        QCOMPARE(editor.shownRows(), rows);
    }

    void openingAndClosingWritesNothing()
    {
        StrategyHolder s(strategy(5, 30, 90));
        BrandKitHolder b(brandKit());
        Recording<Strategy> rs(s);
        Recording<BrandKit> rb(b);
        // Both recorders are attached before the editor is built, so a control that wrote its
        // default back while being filled would be caught here.
        MoreOptions editor(s, b, MoreOptions::Showing::all);
        editor.show();
        editor.toggle()->click();
        QVERIFY(editor.isOpen());
        editor.toggle()->click();
        QVERIFY(!editor.isOpen());
        editor.close();
        QVERIFY(rs.writes.isEmpty());
        QVERIFY(rb.writes.isEmpty());
    }

    void steppersKeepBoundsAndGaps()
    {
        // Both limits are hit from the start: 20 is the largest clip count, and 55–60 is already
        // at the smallest gap allowed between shortest and longest, five seconds.
        StrategyHolder s(strategy(20, 55, 60));
        BrandKitHolder b(brandKit());
        Recording<Strategy> rec(s);
        MoreOptions editor(s, b, MoreOptions::Showing::strategy);
        editor.toggle()->click();
        auto *perVideo = qobject_cast<QSpinBox *>(editor.control(QStringLiteral("Clips per video")));
        auto *shortest = qobject_cast<QSpinBox *>(editor.control(QStringLiteral("Shortest")));
        auto *longest = qobject_cast<QSpinBox *>(editor.control(QStringLiteral("Longest")));
        QVERIFY(perVideo && shortest && longest);
        QVERIFY(rec.writes.isEmpty());
        perVideo->stepUp();
        QVERIFY(rec.writes.isEmpty()); // 20 is the top
        // The length limit depends on the other bound, so the step is taken and then clamped to 60
        // - 5 = 55. That is still a write, unlike the clip count, where the spin box itself stops
        // at its fixed end.
        shortest->stepUp();
        QCOMPARE(rec.writes.size(), 1);
        QCOMPARE(rec.writes.last().minS, 55); // stored 55 again
        QCOMPARE(shortest->value(), 55);
        // Both bounds change in one edit, so the editor does not see a half-changed range.
        // Clearing the record afterwards keeps this setup out of the counts.
        s.edit([](Strategy &v) { v.minS = 30; v.maxS = 35; });
        rec.writes.clear();
        longest->stepDown();
        QCOMPARE(rec.writes.size(), 1);
        QCOMPARE(rec.writes.last().maxS, 35);
        QCOMPARE(longest->value(), 35);
        s.edit([](Strategy &v) { v.maxClips = 1; });
        rec.writes.clear();
        perVideo->stepDown();
        QVERIFY(rec.writes.isEmpty());
        // A typed value passes the same clamp.
        QLineEdit *typed = shortest->findChild<QLineEdit *>();
        // Selecting everything first makes the typed digits replace the old number. With the
        // longest at 35, the typed 100 is clamped to 30.
        typed->selectAll();
        QTest::keyClicks(typed, QStringLiteral("100"));
        QTest::keyClick(typed, Qt::Key_Return);
        QCOMPARE(s.value().minS, 30);
        // The value being set gives way, never the other bound: a maximum of 20 against a minimum
        // of 30 becomes 35, and a minimum of 100 against a maximum of 90 becomes 85.
        QCOMPARE(MoreOptions::withMaxLength(strategy(5, 30, 90), 20).maxS, 35);
        QCOMPARE(MoreOptions::withMinLength(strategy(5, 30, 90), 100).minS, 85);
    }

    void absentValuesShowDefaultsAndWriteExplicitly()
    {
        StrategyHolder s;
        BrandKit kit = brandKit();
        // The Capitals row exists only for the older looks, so the base kit's word-level style
        // would leave no such control to click.
        kit.captions.style = QStringLiteral("boxed");
        BrandKitHolder b(kit);
        Recording<BrandKit> rec(b);
        MoreOptions editor(s, b, MoreOptions::Showing::brand);
        editor.toggle()->click();
        auto *capitals = qobject_cast<QCheckBox *>(editor.control(QStringLiteral("Capitals")));
        QVERIFY(capitals->isChecked());
        capitals->click();
        // The box showed as checked with nothing stored. Clicking it twice ends with an explicit
        // true, not with the absent value it began from.
        QCOMPARE(b.value().captions.uppercase, std::optional<bool>(false));
        capitals->click();
        QCOMPARE(b.value().captions.uppercase, std::optional<bool>(true));

        auto *pace = qobject_cast<SegmentedPicker *>(editor.control(QStringLiteral("Pace")));
        QCOMPARE(pace->current(), std::optional<QString>(QString()));
        pace->segment(QStringLiteral("Brisk"))->click();
        QCOMPARE(b.value().pace, std::optional<QString>(QStringLiteral("brisk")));
        // Handing the choice back stores an empty string, so the field still has a value and does
        // not return to being absent.
        pace->segment(QStringLiteral("tavo decides"))->click();
        QCOMPARE(b.value().pace, std::optional<QString>(QString()));

        auto *format = qobject_cast<QComboBox *>(editor.control(QStringLiteral("Format")));
        QCOMPARE(format->currentText(), u"tavo decides");
        QVERIFY(!editor.shownRows().contains(QStringLiteral("Video underneath")));
        // Choosing an item by code does not emit activated, which is reserved for the user's own
        // choice, so the signal is raised by hand with the item's index.
        format->activated(5);
        QCOMPARE(b.value().format, std::optional<QString>(QStringLiteral("stack")));
        QVERIFY(editor.shownRows().contains(QStringLiteral("Video underneath")));
        format->activated(4);
        QCOMPARE(b.value().format, std::optional<QString>(QStringLiteral("duo")));
        QVERIFY(!editor.shownRows().contains(QStringLiteral("Video underneath")));

        auto *pipeline = qobject_cast<SegmentedPicker *>(editor.control(QStringLiteral("How much tavo edits")));
        QCOMPARE(pipeline->current(), std::optional<QString>(QStringLiteral("simple")));
        pipeline->segment(QStringLiteral("Planned per clip"))->click();
        QCOMPARE(b.value().pipeline, std::optional<QString>(QStringLiteral("directed")));
        auto *director = qobject_cast<QCheckBox *>(
            editor.control(QStringLiteral("Plan each clip's edit: cold open, cuts, pictures")));
        // The planning row appears with the directed pipeline and shows as checked by default, but
        // showing it must not store that default.
        QVERIFY(director->isVisibleTo(&editor) && director->isChecked());
        QVERIFY(!b.value().director.has_value());

        auto *listeners = qobject_cast<SegmentedPicker *>(editor.control(QStringLiteral("Cut to people listening?")));
        QCOMPARE(listeners->current(), std::optional<QString>(QStringLiteral("auto")));
        listeners->segment(QStringLiteral("Never"))->click();
        QCOMPARE(b.value().listeners, std::optional<QString>(QStringLiteral("off")));
        QVERIFY(!b.value().reactions.has_value());
        auto *switching = qobject_cast<SegmentedPicker *>(editor.control(QStringLiteral("Changes of speaker")));
        QCOMPARE(switching->current(), std::optional<QString>(QStringLiteral("auto")));

        auto *headline = qobject_cast<QComboBox *>(editor.control(QStringLiteral("Headline for")));
        QCOMPARE(headline->currentText(), u"4 seconds");
        // Each control wrote one field per change.
        QCOMPARE(rec.writes.size(), 8);
    }

    void unlistedFontStaysStored()
    {
        StrategyHolder s;
        BrandKit kit = brandKit();
        kit.captions.style = QStringLiteral("boxed");
        // A font that is not installed has no entry in the list. The box must then show no
        // selection instead of falling back to the first font, which could replace the stored name
        // just by opening the editor.
        kit.captions.fontName = QStringLiteral("No Such Family 123");
        BrandKitHolder b(kit);
        Recording<BrandKit> rec(b);
        MoreOptions editor(s, b, MoreOptions::Showing::brand);
        editor.toggle()->click();
        auto *font = qobject_cast<QComboBox *>(editor.control(QStringLiteral("Font")));
        QCOMPARE(font->currentIndex(), -1);
        QVERIFY(rec.writes.isEmpty());
        QCOMPARE(b.value().captions.fontName, u"No Such Family 123");
        // Names starting with a dot are private system fonts on macOS and must not be offered as
        // choices.
        for (const QString &family : MoreOptions::fonts())
            QVERIFY(!family.startsWith(u'.'));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// after it.
TAVO_TEST_MAIN(TestSettingsEditors)
#include "test_settings_editors.moc"
