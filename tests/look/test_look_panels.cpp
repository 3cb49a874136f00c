// The look tab (headline rows and field, format cards, caption look cards, the lapsed notice) and the visuals
// tab over an edit whose every record and write the test sees, and a store fed by hand.
#include "../store_ops/Fixtures.h"
#include "../support/TestMain.h"

#include "Views/Client/Colors.h"
#include "Views/Kit/EmptyState.h"
#include "Views/Stage/StageControls.h"
#include "Views/Stage/StageDraftBinding.h"
#include "Views/Stage/StageFormatCards.h"
#include "Views/Stage/StageHeadlinePicker.h"
#include "Views/Stage/StageLookCards.h"
#include "Views/Stage/StageLookPanel.h"
#include "Views/Stage/StageVisualsPanel.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tavo;

namespace {

// An edit that logs "record" and "write" in the order they come and tells its views of each write.
struct Recorded {
    StageDraft draft;
    QStringList calls;
    // The three callbacks read the draft, log a record and store a write, and they all capture
    // `this`. A `Recorded` therefore has to stay where it was built, and it must outlive every
    // view that holds `&edit.binding`, which is why the tests declare it before the view.
    StageDraftBinding binding{{[this] { return draft; }, [this] { calls.append(QStringLiteral("record")); },
                               [this](StageDraft d) {
                                   calls.append(QStringLiteral("write"));
                                   // Stored before `changed` is emitted, so a view that reads the
                                   // draft while handling the signal already sees the new value.
                                   draft = std::move(d);
                                   Q_EMIT binding.changed();
                               }}};
    explicit Recorded(StageDraft start = {}) : draft(std::move(start)) {}
};

// Without headlines the clip's field is left untouched, which is not the same as setting an empty
// list; `headlineOptions_data` has a row for each of the two.
Clip clipWith(const QString &title, std::optional<QStringList> headlines = std::nullopt)
{
    Clip c;
    c.id = QStringLiteral("c1");
    c.title = title;
    if (headlines)
        c.headlines = QList<QString>(*headlines);
    return c;
}

// The description is built from the name, so "Alpha" gives "Alpha words.", the text
// `byPersonAndTitle` expects back from `note`.
CaptionStyleInfo style(const QString &id, const QString &name, int y = 1400)
{
    CaptionStyleInfo s;
    s.id = id;
    s.name = name;
    s.description = name + QStringLiteral(" words.");
    s.y = y;
    return s;
}

// Each argument can be left unset on its own. `std::nullopt` for `enabled` is a third state beside
// on and off, and the table for `pickedLitAndPerson` uses all three.
ClipCaptions captions(std::optional<bool> enabled, std::optional<QString> styleId,
                      std::optional<QString> extends, std::optional<QString> lit)
{
    ClipCaptions c;
    c.enabled = enabled;
    c.styleId = std::move(styleId);
    c.extends = std::move(extends);
    c.lit = std::move(lit);
    return c;
}

// A null string leaves the client with no background video set, while a string of spaces is stored
// as given. The check is `isNull`, not `isEmpty`, so that a test can tell these apart. The id is
// always "w1", so two clients made here share it.
Workspace client(const QString &stackVideo = {})
{
    Workspace w;
    w.id = QStringLiteral("w1");
    w.name = QStringLiteral("Client");
    w.brand.captions.highlightColor = QStringLiteral("&H0000FF00&");
    if (!stackVideo.isNull())
        w.brand.stackVideo = stackVideo;
    return w;
}

// The end is fixed at two seconds after the start. With neither image nor graphic the result is a
// bare insert, which `visualsRows` uses to check the fallback kind.
ClipInsert insert(double s, std::optional<QString> image, std::optional<InsertGraphic> graphic = std::nullopt)
{
    ClipInsert i;
    i.s = s;
    i.e = s + 2;
    i.image = std::move(image);
    i.graphic = std::move(graphic);
    return i;
}

// What one edit must leave in `Recorded::calls`. Comparing the whole list catches a wrong order
// and a doubled call as well as a missing one; later edits in the same test are counted by size,
// two entries each.
const QStringList kRecordThenWrite{QStringLiteral("record"), QStringLiteral("write")};

} // namespace

// QTest's data columns hold their values by meta type. The macro specialises a Qt template, so it
// has to stand outside the unnamed namespace above.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<QStringList>)

class LookPanelsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<opstest::Home> m_home;
    // Holds the picture that `visualsRows` writes, and gives it a path for one that does not
    // exist. The directory is removed when the test object is destroyed.
    QTemporaryDir m_files;

private Q_SLOTS:
    // QtTest calls this once before the first test, so the tests of this class share one `Home`,
    // which lives as long as the test object.
    void initTestCase() { m_home = std::make_unique<opstest::Home>(); }

    // ---- headline

    void headlineOptions_data()
    {
        QTest::addColumn<std::optional<QStringList>>("headlines");
        QTest::addColumn<std::optional<QString>>("chosen");
        QTest::addColumn<QStringList>("rows");
        // The index of the row that is on, or -1 when none is.
        QTest::addColumn<int>("on");
        const QStringList five{"h1", "h2", "h3", "h4", "h5"};
        QTest::newRow("no engine headlines")
            << std::optional<QStringList>() << std::optional<QString>("T") << QStringList{"T"} << 0;
        // At most four rows show. A chosen headline outside the first four goes to the front and
        // takes a place, so h4 and h5 both drop out.
        QTest::newRow("five without the title")
            << std::optional(five) << std::optional<QString>("T") << QStringList{"T", "h1", "h2", "h3"} << 0;
        // A chosen headline already among the first four stays where it is: h3 keeps index 2 and
        // the order does not change.
        QTest::newRow("title among the first four") << std::optional(five) << std::optional<QString>("h3")
                                                    << QStringList{"h1", "h2", "h3", "h4"} << 2;
        QTest::newRow("empty list") << std::optional(QStringList()) << std::optional<QString>("T")
                                    << QStringList{"T"} << 0;
        // Being in the list is not enough, since h5 lies past the fourth place. It moves to the
        // front like a headline from outside, and h4 is the one that falls off.
        QTest::newRow("the title fifth") << std::optional(five) << std::optional<QString>("h5")
                                         << QStringList{"h5", "h1", "h2", "h3"} << 0;
        // The clip's own title is "T" here too, yet no row appears: the title is not used as a
        // fallback when nothing is chosen.
        QTest::newRow("nothing chosen, empty list")
            << std::optional(QStringList()) << std::optional<QString>() << QStringList() << -1;
    }

    void headlineOptions()
    {
        QFETCH(std::optional<QStringList>, headlines);
        QFETCH(std::optional<QString>, chosen);
        QFETCH(QStringList, rows);
        QFETCH(int, on);
        const Clip clip = clipWith(QStringLiteral("T"), headlines);
        // The static function is checked first, then the widget against the same rows, so a
        // failure shows whether the rule or the display is wrong.
        QCOMPARE(StageHeadlinePicker::options(clip, chosen), rows);
        StageDraft start;
        start.headline = chosen;
        Recorded edit(start);
        StageHeadlinePicker picker(clip, &edit.binding);
        QStringList shown;
        int shownOn = -1;
        for (StageHeadlineRow *row : picker.rows()) {
            // Taken before the append, so the current size is this row's index.
            if (row->isOn())
                shownOn = int(shown.size());
            shown.append(row->headline());
        }
        QCOMPARE(shown, rows);
        QCOMPARE(shownOn, on);
    }

    void headlineSubmits_data()
    {
        QTest::addColumn<QString>("typed");
        // Unset means that the typed text must leave the draft alone, with neither a record nor a
        // write.
        QTest::addColumn<std::optional<QString>>("written");
        // The thumb with its skin tone is two code points and four UTF-16 units but one character
        // to a reader. With 99 letters before it, it is the hundredth, so it is kept whole and
        // "tail" is cut. A cut after 100 UTF-16 units would split it.
        const QString emoji = QString(99, u'a') + QStringLiteral("👍🏽") + QStringLiteral("tail");
        QTest::newRow("spaces and tabs")
            << QStringLiteral("  Big \t news   today  ") << std::optional<QString>("Big news today");
        QTest::newRow("only spaces") << QStringLiteral("   \t ") << std::optional<QString>();
        QTest::newRow("empty") << QString() << std::optional<QString>();
        // Compared after the spaces are trimmed: " Current  " becomes "Current", which the draft
        // already holds, so nothing is written.
        QTest::newRow("equal to the current") << QStringLiteral(" Current  ") << std::optional<QString>();
        QTest::newRow("150 characters") << QString(150, u'x') << std::optional(QString(100, u'x'));
        QTest::newRow("an emoji as one")
            << emoji << std::optional(QString(99, u'a') + QStringLiteral("👍🏽"));
    }

    void headlineSubmits()
    {
        QFETCH(QString, typed);
        QFETCH(std::optional<QString>, written);
        StageDraft start;
        start.headline = QStringLiteral("Current");
        Recorded edit(start);
        // In a dialog with a default button: Return in the field submits and presses nothing else.
        QDialog dialog;
        // Adding the widgets to this layout makes the dialog their parent, so the dialog on the
        // stack deletes them at the end of the test, before `edit` goes.
        auto *layout = new QVBoxLayout(&dialog);
        auto *picker = new StageHeadlinePicker(clipWith(QStringLiteral("Current")), &edit.binding);
        auto *apply = new QPushButton(QStringLiteral("Apply"));
        // A dialog clicks its default button on a Return that the focused field lets through. The
        // zero count of `pressed` below thus proves that the field kept the key to itself.
        apply->setDefault(true);
        layout->addWidget(picker);
        layout->addWidget(apply);
        QSignalSpy pressed(apply, &QPushButton::clicked);
        QSignalSpy left(picker, &StageHeadlinePicker::fieldLeft);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        picker->field()->setFocus();
        // Focus may arrive later than the request, so this waits; a key sent earlier could reach a
        // field that is not yet active.
        QTRY_VERIFY(picker->field()->hasFocus());
        picker->field()->setText(typed);
        QTest::keyClick(picker->field(), Qt::Key_Return);

        QCOMPARE(pressed.count(), 0);
        // Holds for every row of the table: the field is left once, emptied and without focus,
        // whether or not the text was worth writing.
        QCOMPARE(left.count(), 1);
        QVERIFY(picker->field()->text().isEmpty());
        QVERIFY(!picker->field()->hasFocus());
        QCOMPARE(edit.calls, written ? kRecordThenWrite : QStringList());
        // For rows that write nothing the draft must still hold "Current", not an empty headline.
        QCOMPARE(edit.draft.headline, written.value_or(QStringLiteral("Current")));
        if (written) {
            // A written headline not among the options shows first, on.
            QCOMPARE(picker->rows().first()->headline(), *written);
            QVERIFY(picker->rows().first()->isOn());
        }
    }

    void headlineRowClicks()
    {
        StageDraft start;
        start.headline = QStringLiteral("one");
        Recorded edit(start);
        StageHeadlinePicker picker(clipWith(QStringLiteral("one"), QStringList{"one", "two & three"}),
                                   &edit.binding);
        picker.resize(400, 300);
        QTest::mouseClick(picker.rows()[0], Qt::LeftButton);
        QVERIFY(edit.calls.isEmpty()); // the row that is on
        // The pointer is kept across the write and read again below, so the picker must update its
        // rows in place when only the choice changes. Rebuilding them would leave `other`
        // dangling.
        StageHeadlineRow *other = picker.rows()[1];
        QTest::mouseClick(other, Qt::LeftButton);
        QCOMPARE(edit.calls, kRecordThenWrite);
        QCOMPARE(edit.draft.headline, std::optional<QString>("two & three"));
        QVERIFY(other->isOn() && !picker.rows()[0]->isOn());
        QCOMPARE(other->findChild<QLabel *>()->text(), u"two & three"); // no mnemonic eats the "&"
    }

    // ---- caption look cards

    void pickedLitAndPerson_data()
    {
        QTest::addColumn<std::optional<QString>>("clipStyle");
        // The clip's own caption settings, which are weighed against the style in the first
        // column.
        QTest::addColumn<std::optional<ClipCaptions>>("overrides");
        QTest::addColumn<std::optional<QString>>("picked");
        QTest::addColumn<std::optional<QString>>("lit");
        using S = std::optional<QString>;
        QTest::newRow("the clip's style") << S("a") << std::optional<ClipCaptions>() << S("a") << S();
        // Switching captions off wins over everything: the clip has a style, and the settings name
        // another one and a lit colour, yet nothing is picked.
        QTest::newRow("captions off")
            << S("a") << std::optional(captions(false, S("b"), S(), S("#111111"))) << S() << S();
        // "own" is not in the catalogue, but `extends` names "b", which is. Reading `styleId`
        // first would find no style at all.
        QTest::newRow("extends before styleId, lit kept")
            << S("a") << std::optional(captions(true, S("own"), S("b"), S("#123456"))) << S("b")
            << S("#123456");
        // The same lit colour as in the row above is dropped here, because the style came from
        // `styleId` without `extends`.
        QTest::newRow("a style id alone: no lit")
            << S("a") << std::optional(captions(std::nullopt, S("b"), S(), S("#123456"))) << S("b") << S();
        // With no style named in the settings the clip's own "a" stands, and the lit colour still
        // applies to it.
        QTest::newRow("no style id: lit kept, the clip's style")
            << S("a") << std::optional(captions(true, S(), S(), S("#654321"))) << S("a") << S("#654321");
        // An id the catalogue does not know gives no pick, rather than a pick with an empty style.
        QTest::newRow("not in the catalogue") << S("zzz") << std::optional<ClipCaptions>() << S() << S();
        QTest::newRow("no style at all") << S() << std::optional<ClipCaptions>() << S() << S();
    }

    void pickedLitAndPerson()
    {
        QFETCH(std::optional<QString>, clipStyle);
        QFETCH(std::optional<ClipCaptions>, overrides);
        QFETCH(std::optional<QString>, picked);
        QFETCH(std::optional<QString>, lit);
        Clip clip = clipWith(QStringLiteral("T"));
        clip.captionStyle = clipStyle;
        // The first slot of the overrides stays unset, so just the caption settings can affect the
        // result; `lapsedNotice` fills the first slot instead.
        if (overrides)
            clip.overrides = ClipOverrides{std::nullopt, overrides};
        const QList<CaptionStyleInfo> catalogue{style("a", "Alpha"), style("b", "Beta")};
        const auto found = StageLookCards::picked(clip, catalogue);
        QCOMPARE(found ? std::optional(found->style.id) : std::nullopt, picked);
        QCOMPARE(found ? found->lit : std::nullopt, lit);
    }

    void byPersonAndTitle()
    {
        Clip clip = clipWith(QStringLiteral("T"));
        QVERIFY(!StageLookCards::byPerson(clip));
        // Two near misses: a person's decision about another subject, and a caption style decided
        // by the engine. Subject and decider must match in the same entry.
        clip.decisions =
            QList<ClipDecision>{{"format", "card", "person", {}}, {"caption_style", "a", "engine", {}}};
        QVERIFY(!StageLookCards::byPerson(clip));
        const StageLookCards::Picked picked{style("a", "Alpha"), std::nullopt};
        QCOMPARE(StageLookCards::title(picked, false), u"tavo picked Alpha");
        // The engine's entry stays in the list ahead of this one, so an earlier engine decision
        // does not hide a later one by a person.
        clip.decisions->append({"caption_style", "a", "person", {}});
        QVERIFY(StageLookCards::byPerson(clip));
        QCOMPARE(StageLookCards::title(picked, true), u"You chose Alpha");
        QCOMPARE(StageLookCards::note(picked), u"Alpha words.");
        QCOMPARE(StageLookCards::note({picked.style, QStringLiteral("#FF0000")}),
                 u"Alpha words. Lit in a colour made for this footage.");
    }

    void cardOrder()
    {
        // Code point order, no locale: upper case before lower, "Ä" after "z"; equal names keep their order.
        const QList<CaptionStyleInfo> catalogue{style("z", "Zed"),   style("u", "über"),
                                                style("b1", "bold"), style("B", "Bold"),
                                                style("b2", "bold"), style("p", "Picked")};
        auto ids = [](const QList<CaptionStyleInfo> &list) {
            QStringList out;
            for (const auto &s : list)
                out.append(s.id);
            return out;
        };
        // The first letters decide: B, P and Z come before b, and "ü" comes last. "b1" stays
        // before "b2", as in the catalogue, because both are named "bold".
        QCOMPARE(ids(StageLookCards::ordered(catalogue, std::nullopt)),
                 (QStringList{"B", "p", "z", "b1", "b2", "u"}));
        // The given id is moved to the front and the others keep the order they had above.
        QCOMPARE(ids(StageLookCards::ordered(catalogue, QStringLiteral("u"))),
                 (QStringList{"u", "B", "p", "z", "b1", "b2"}));
    }

    void cardsWaitForTheCatalogue()
    {
        // The store starts without a catalogue, so the cards are built in their waiting state and
        // must change over by themselves when the styles arrive.
        auto store = opstest::quietStore();
        Clip clip = clipWith(QStringLiteral("T"));
        clip.captionStyle = QStringLiteral("zed");
        StageDraft start;
        start.captionStyle = QStringLiteral("zed");
        Recorded edit(start);
        StageLookCards cards(*store, clip, &edit.binding);
        cards.show();
        QVERIFY(cards.loading());
        QVERIFY(cards.progressRow()->isVisible());
        QVERIFY(!cards.cardRow()->isVisible());
        QVERIFY(!cards.header()->isVisible()); // no catalogue, so no style to name yet

        store->setWorkspaces({client()});
        store->setCaptionStyles({style("alpha", "Alpha"), style("zed", "Zed"), style("mid", "Mid")});
        QVERIFY(!cards.progressRow()->isVisible());
        QVERIFY(cards.cardRow()->isVisible());
        QCOMPARE(cards.cardRow()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(cards.header()->isVisible());
        // The clip carries no decision by a person, so the header gives the pick to tavo.
        QCOMPARE(cards.headerTitle()->text(), u"tavo picked Zed");
        QStringList ids;
        for (StagePosterChoice *card : cards.cards())
            ids.append(card->choice().id);
        // "none" leads, then the picked style, then the rest by name; "zed" would otherwise come
        // after "mid".
        QCOMPARE(ids, (QStringList{"none", "zed", "alpha", "mid"}));
        QVERIFY(cards.cards()[1]->isOn());
        QTRY_VERIFY(cards.cards()[2]->isVisible() && cards.cards()[2]->height() > 0); // laid out

        // The card that is on records nothing; another records once, then "None" once more.
        QTest::mouseClick(cards.cards()[1], Qt::LeftButton, {}, QPoint(39, 60));
        QVERIFY(edit.calls.isEmpty());
        QTest::mouseClick(cards.cards()[2], Qt::LeftButton, {}, QPoint(39, 60));
        QCOMPARE(edit.calls, kRecordThenWrite);
        QCOMPARE(edit.draft.captionStyle, std::optional<QString>("alpha"));
        // Picking does not reorder the row: "alpha" is still at index 2. Were it moved to the
        // front like the first pick, index 1 would be the card that is on.
        QVERIFY(cards.cards()[2]->isOn() && !cards.cards()[1]->isOn());
        QTest::mouseClick(cards.cards()[0], Qt::LeftButton, {}, QPoint(39, 60));
        // Two calls for each of the two edits; the click on the card that was already on added
        // none.
        QCOMPARE(edit.calls.size(), 4);
        // Turning captions off writes the word "none"; the draft's style does not become unset.
        QCOMPARE(edit.draft.captionStyle, std::optional<QString>("none"));
    }

    void posterChoiceBorders_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QColor>("colour");
        const QColor stop = Palette::withOpacity(Palette::stop.resolved(false), 0.7);
        QTest::newRow("available, on") << true << true << Palette::mark.resolved(false);
        QTest::newRow("unavailable, on") << false << true << stop;
        // The border of a card that is off is the same whether or not it is available;
        // availability shows there just when the card is on.
        QTest::newRow("available, off") << true << false << Palette::hairline.resolved(false);
        QTest::newRow("unavailable, off") << false << false << Palette::hairline.resolved(false);
    }

    void posterChoiceBorders()
    {
        QFETCH(bool, available);
        QFETCH(bool, on);
        QFETCH(QColor, colour);
        QWidget light;
        // The border is chosen from the widget's palette, so a white one is set to match the
        // colours in the table, which were resolved with `false`. Otherwise the result would
        // depend on the desktop's theme.
        light.setPalette(QPalette(Qt::white));
        QCOMPARE(StagePosterChoice::border(available, on, &light), colour);
    }

    void anUnavailableChoiceIsGreyAndDeaf()
    {
        // The reason holds markup on purpose. Tooltips render text that looks like rich text, so
        // it must arrive escaped for the tags to show as typed.
        const Choice choice{"stack", "Over a video", "detail", false, QStringLiteral("No <b>video</b> yet.")};
        StagePosterChoice card(
            choice, true, [](QPainter &p, const QRectF &box, const QWidget *) { p.fillRect(box, Qt::red); });
        QSignalSpy chosen(&card, &StagePosterChoice::chosen);
        card.show();
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(39, 60));
        QCOMPARE(chosen.count(), 0);
        QVERIFY(card.reasonLabel()->isVisible());
        QCOMPARE(card.toolTip(), Qt::convertFromPlainText(*choice.reason, Qt::WhiteSpaceNormal));
        QVERIFY(card.toolTip().contains(u"&lt;b&gt;"));
        // Red made grey (saturation 0) at 35 %.
        const QColor middle = card.poster().pixelColor(34, 60);
        QCOMPARE(middle.red(), middle.green());
        // The tolerance leaves room for rounding, as alpha is stored in eight bits.
        QVERIFY(qAbs(middle.alphaF() - 0.35) < 0.02);
        card.setChoice({"stack", "Over a video", "detail", true, {}});
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(39, 60));
        // The count covers both clicks, so the one made while the card was unavailable is still
        // shown to have done nothing.
        QCOMPARE(chosen.count(), 1);
        QVERIFY(card.poster().pixelColor(34, 60).red() > 200);
    }

    // ---- format cards and the panel

    void stackFollowsTheClientsBackgroundVideo()
    {
        // No client is in the store yet, which counts the same as a client without a video: the
        // card is there but cannot be chosen.
        auto store = opstest::quietStore();
        StageDraft start;
        start.format = QStringLiteral("full");
        Recorded edit(start);
        StageFormatCards cards(*store, clipWith(QStringLiteral("T")), &edit.binding);
        cards.show();
        // Held through the store updates below, so the cards must be changed in place and not made
        // anew when the client changes.
        StagePosterChoice *stack = cards.cards().last();
        QCOMPARE(stack->choice().id, u"stack");
        QVERIFY(!stack->choice().available);
        QCOMPARE(stack->choice().reason,
                 std::optional<QString>("No background video is set for this client yet."));
        QTest::mouseClick(stack, Qt::LeftButton, {}, QPoint(39, 60));
        QVERIFY(edit.calls.isEmpty());

        // A path of nothing but spaces counts as no video, although the field is set.
        store->setWorkspaces({client(QStringLiteral("  "))});
        QVERIFY(!stack->choice().available);
        store->setWorkspaces({client(QStringLiteral("/videos/loop.mp4"))});
        QVERIFY(stack->choice().available);

        // The draft starts with "full", so this is the card that is on, and clicking it must not
        // record an edit.
        QVERIFY(cards.cards().first()->isOn());
        QTest::mouseClick(cards.cards().first(), Qt::LeftButton, {}, QPoint(39, 60));
        QVERIFY(edit.calls.isEmpty());
        QTest::mouseClick(stack, Qt::LeftButton, {}, QPoint(39, 60));
        QCOMPARE(edit.calls, kRecordThenWrite);
        QCOMPARE(edit.draft.format, std::optional<QString>("stack"));
        QVERIFY(stack->isOn() && !cards.cards().first()->isOn());
    }

    // The blurred backdrops are kept per poster, but not all of them: one made for every clip opened would
    // grow the memory with each clip. A kept one comes back as it was; one pushed out is made again.
    void backdropsAreKeptWithinBounds()
    {
        QImage poster(90, 160, QImage::Format_RGB32);
        poster.fill(Qt::darkCyan);
        const QSize size(100, 180);
        // The picture and size are the same each time and just the path differs, so it is the path
        // that makes each call a separate entry.
        const auto backdrop = [&](int clip) {
            return StageFormatCards::blurredBackdrop(QStringLiteral("/posters/bounded-%1.jpg").arg(clip),
                                                     poster, size, 1);
        };
        // Copies of a `QImage` share a cache key, while an image made anew gets its own. Equal
        // keys therefore prove that the kept image came back, not merely one that looks alike.
        const qint64 first = backdrop(0).cacheKey();
        QCOMPARE(backdrop(0).cacheKey(), first);
        // The size of one backdrop in kilobytes, rounded up: 100 × 180 pixels at 4 bytes are 72000
        // bytes, so 70 + 1 = 71.
        const qsizetype each = QImage(size, QImage::Format_ARGB32_Premultiplied).sizeInBytes() / 1024 + 1;
        // Makes enough further backdrops to overrun the bound. With a bound of 710, say, 710 / 71
        // + 1 gives 11 of them, 781 in all, so the one for clip 0, used longest ago, has to go.
        for (int clip = 1; clip <= StageFormatCards::kBackdropCacheKilobytes / each + 1; ++clip)
            backdrop(clip);
        QVERIFY(backdrop(0).cacheKey() != first);
    }

    void lapsedNotice()
    {
        auto store = opstest::quietStore();
        Clip clip = clipWith(QStringLiteral("T"));
        // The clip asks for "stack", which needs the client's background video; the notice depends
        // on whether that video is there.
        clip.overrides = ClipOverrides{QStringLiteral("stack"), std::nullopt};
        Recorded edit(StageDraft{clip});
        StageLookPanel panel(*store, clip, &edit.binding);
        panel.resize(600, 900);
        panel.show();
        QVERIFY(panel.notice()->isVisible()); // no client: asked with no brand kit
        QVERIFY(panel.notice()->label()->text().startsWith(u"This clip was rendered "));
        store->setWorkspaces({client(QStringLiteral("/videos/loop.mp4"))});
        QVERIFY(!panel.notice()->isVisible());
        // Both clients have the id "w1" and the second has no video. The notice stays hidden only
        // if the lookup takes the first match.
        store->setWorkspaces({client(QStringLiteral("/videos/loop.mp4")), client()});
        store->setWorkspaceId(QStringLiteral("w1"));
        QVERIFY(!panel.notice()->isVisible());

        QStringList titles;
        for (QLabel *title : panel.sectionTitles())
            titles.append(title->text());
        QCOMPARE(titles, (QStringList{"HEADLINE", "FORMAT", "CAPTIONS"}));
    }

    // ---- visuals

    void visualsRows()
    {
        const QString picture = m_files.filePath(QStringLiteral("guest.png"));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(picture));

        // Starts at 9, before the draft's start at 10, so the time would be -1 and is shown as
        // 0:00.
        ClipInsert named = insert(9, std::nullopt, InsertGraphic{"name", "Ada", {}});
        // 14.6 less the start of 10 is 4.6, shown rounded as 0:05. It has both an anchor and a
        // query, to show that the anchor wins the title.
        ClipInsert photo = insert(14.6, picture);
        photo.anchor = QStringLiteral("the anchor");
        photo.query = QStringLiteral("the query");
        photo.credit = QStringLiteral("Wiki");
        // The path is set but no such file is written. Having a path is enough to count as a
        // picture, so the row says "Picture" in spite of its number graphic.
        ClipInsert missing =
            insert(16, m_files.filePath(QStringLiteral("gone.png")), InsertGraphic{"number", "42", {}});
        missing.query = QStringLiteral("a chart");
        missing.display = QStringLiteral("full");
        StageDraft start;
        start.start = 10;
        start.inserts = {named, photo, missing};
        Recorded edit(start);
        QList<double> seeks;
        StageVisualsPanel panel(&edit.binding, [&](double t) { seeks.append(t); });
        panel.resize(420, 500);
        panel.show();
        QVERIFY(!panel.showsEmptyState());
        // These row pointers are still used after the layout edits below, so a change of `display`
        // must update the rows rather than replace them. After a removal the rows are fetched
        // again.
        const QList<StageVisualsRow *> rows = panel.rows();
        QCOMPARE(rows.size(), 3);

        // Titles: anchor, else query, else the graphic's text. Times from the start, never below 0:00.
        QCOMPARE(rows[0]->title()->text(), u"Ada");
        QCOMPARE(rows[0]->detail()->text(), u"0:00 · Name tag");
        QCOMPARE(rows[1]->title()->text(), u"the anchor");
        QCOMPARE(rows[1]->detail()->text(), u"0:05 · Picture · Wiki");
        QCOMPARE(rows[2]->title()->text(), u"a chart");
        QCOMPARE(rows[2]->detail()->text(), u"0:06 · Picture");
        QCOMPARE(StageVisualsPanel::kind(insert(0, std::nullopt)), u"Big number");
        // A picture that cannot be read shows the graphic's text; its row works as any other.
        QVERIFY(rows[1]->showsPicture());
        QVERIFY(!rows[2]->showsPicture());

        // The menu is only for pictures, titled by the layout.
        QVERIFY(rows[0]->layoutMenu()->isHidden());
        QVERIFY(!rows[1]->layoutMenu()->isHidden());
        // The photo has no `display` set, so its menu shows the default layout.
        QCOMPARE(rows[1]->layoutMenu()->text(), u"Split, speaker below");
        QCOMPARE(rows[2]->layoutMenu()->text(), u"Full screen");
        const QList<QAction *> items = rows[2]->layoutMenu()->menu()->actions();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[1]->text(), u"Card over speaker");
        // Chosen again even when already set: recorded and written each time.
        items[2]->trigger();
        QCOMPARE(edit.calls, kRecordThenWrite);
        items[1]->trigger();
        QCOMPARE(edit.calls.size(), 4);
        QCOMPARE(edit.draft.inserts[2].display, std::optional<QString>("card"));
        QCOMPARE(rows[2]->layoutMenu()->text(), u"Card over speaker");

        // Play from here hands over the source start, not the time shown.
        QTest::mouseClick(rows[1]->thumbnail(), Qt::LeftButton);
        QCOMPARE(seeks, QList<double>{14.6});
        // Still four: playing from a row is not an edit.
        QCOMPARE(edit.calls.size(), 4);

        // Taking out shifts the rows up; the last one out shows the empty state.
        edit.calls.clear();
        QTest::mouseClick(panel.rows()[0]->removeButton(), Qt::LeftButton);
        QCOMPARE(edit.calls, kRecordThenWrite);
        QCOMPARE(panel.rows().size(), 2);
        QCOMPARE(panel.rows()[0]->title()->text(), u"the anchor");
        // The remaining two go from the end backwards, each looked up afresh, since removing a row
        // shifts the ones after it.
        QTest::mouseClick(panel.rows()[1]->removeButton(), Qt::LeftButton);
        QTest::mouseClick(panel.rows()[0]->removeButton(), Qt::LeftButton);
        QVERIFY(panel.showsEmptyState());
        QVERIFY(panel.rows().isEmpty());
        QVERIFY(panel.emptyState()->isVisible());
    }

    void layoutNames()
    {
        QCOMPARE(StageVisualsPanel::name(std::nullopt), u"Split, speaker below");
        // An unknown name falls back to the same layout as an unset one.
        QCOMPARE(StageVisualsPanel::name(QStringLiteral("other")), u"Split, speaker below");
        QCOMPARE(StageVisualsPanel::name(QStringLiteral("card")), u"Card over speaker");
        QCOMPARE(StageVisualsPanel::name(QStringLiteral("full")), u"Full screen");
    }
};

// The class with `Q_OBJECT` is declared in a .cpp, so its generated moc code has to be included
// below, after the class.
TAVO_TEST_MAIN(LookPanelsTest)
#include "test_look_panels.moc"
