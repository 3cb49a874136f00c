/*
 * Checks how a brand's caption settings turn into a mode, an ordered catalogue, counted looks and
 * an automatic pin, and how the picker writes a choice back. The first tests call static functions
 * on small records built by the helpers below. The widget tests put a picker over a store and a
 * brand holder, click its tiles and read the holder's value or its recorded writes. The last ones
 * cover the sample drawn on a tile: which words it shows, how large they are and in what colours.
 * The helpers share the client id "w1", so a result counts unless a test changes that id.
 */
#include "../support/Screenshots.h"
#include "../support/TestMain.h"
#include "AppModel.h"
#include "Recording.h"
#include "Views/Client/CaptionStyleSample.h"
#include "Views/Client/Colors.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Settings/CaptionStylePicker.h"
#include "Views/Settings/SettingsKit.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

using namespace tavo;
using Mode = CaptionStylePicker::Mode;
using MadeLook = CaptionStylePicker::MadeLook;

namespace {

// The description is derived from the name, so an expected text such as "Zed described" follows
// from the name "Zed". Fields not set here keep the record's defaults, which the sample tests rely
// on before they change one.
CaptionStyleInfo style(const QString &id, const QString &name)
{
    CaptionStyleInfo s;
    s.id = id;
    s.name = name;
    s.description = name + QStringLiteral(" described");
    return s;
}

// Both the order and the spelling matter. simple_lime stands first so that mid(1) gives a
// catalogue without it, and two entries differ only in the case of their first letter so that a
// case-insensitive sort would show up.
const QList<CaptionStyleInfo> &catalogue()
{
    static const QList<CaptionStyleInfo> list{style("simple_lime", "Simple lime"), style("bold_pop", "Bold pop"),
                                              style("zed", "Zed"), style("boxed_news", "boxed news"),
                                              style("Boxed_news", "Boxed news")};
    return list;
}

// The style word and the style id are set independently, because the mode depends on how they
// combine. Leaving the id out means absent, while passing QString() means present but empty. The
// highlight is written blue, green, red after two leading digits, so 1B C2 F4 reads back as
// #F4C21B.
BrandKit captions(bool enabled, const QString &style, const std::optional<QString> &styleId = std::nullopt)
{
    BrandKit b;
    b.captions.enabled = enabled;
    b.captions.style = style;
    b.captions.styleId = styleId;
    b.captions.highlightColor = QStringLiteral("&H001BC2F4&");
    return b;
}

// Overrides are attached only when own captions are given, so a clip without them differs from one
// whose captions are present but name no style. The creation time is plain text, which lets tests
// pass short values such as "2" and "1" where only the order counts.
Clip clip(const QString &id, const QString &createdAt, const std::optional<QString> &captionStyle,
          std::optional<ClipCaptions> own = std::nullopt)
{
    Clip c;
    c.id = id;
    c.createdAt = createdAt;
    c.captionStyle = captionStyle;
    if (own) {
        ClipOverrides o;
        o.captions = own;
        c.overrides = o;
    }
    return c;
}

// The scope id belongs to the single result and is separate from the report's client, so a test
// can make either one foreign on its own.
Posterior posterior(const QString &value, double n, double mean, double lift, const QString &scopeId = "w1")
{
    Posterior p;
    p.scope = QStringLiteral("workspace");
    p.scopeId = scopeId;
    p.factor = QStringLiteral("caption_style");
    p.value = value;
    p.n = n;
    p.mean = mean;
    p.lift = lift;
    return p;
}

// Changing the client here leaves the results' own scope ids at "w1". A "w2" report holding "w1"
// results therefore shows that the report's client is checked too.
LearningReport report(const QList<Posterior> &posteriors, const QString &client = "w1")
{
    LearningReport r;
    r.workspaceId = client;
    r.posteriors = posteriors;
    return r;
}

} // namespace

// Qt Test runs the private slots as tests, with initTestCase first. A slot ending in _data fills
// the table for the slot of the same name without that ending, so the two must be renamed
// together.
class TestCaptionPicker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Redirects the standard writable locations to test directories. It has to happen before a
    // test builds an AppModel, so that nothing stored through those paths mixes with the user's
    // own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The rows fix the precedence: captions switched off win over a pinned id, a pinned id wins
    // over the style word, and an empty id does not count as a pin. "Mix" is not "mix", so it
    // falls through to an older look.
    void modes_data()
    {
        QTest::addColumn<BrandKit>("brand");
        QTest::addColumn<int>("mode");
        QTest::newRow("off whatever the style") << captions(false, "boxed", QStringLiteral("bold_pop")) << int(Mode::noCaptions);
        QTest::newRow("mix") << captions(true, "mix", QString()) << int(Mode::perClip);
        QTest::newRow("boxed") << captions(true, "boxed", QString()) << int(Mode::olderLook);
        QTest::newRow("pinned over word_level") << captions(true, "word_level", QStringLiteral("x")) << int(Mode::pinned);
        QTest::newRow("case matters") << captions(true, "Mix") << int(Mode::olderLook);
    }
    void modes()
    {
        QFETCH(BrandKit, brand);
        QFETCH(int, mode);
        QCOMPARE(int(CaptionStylePicker::mode(brand)), mode);
        // The record's own reading has the same four cases.
        const QList<CaptionOptions::Look> looks{CaptionOptions::Look::PerClip, CaptionOptions::Look::Pinned,
                                                CaptionOptions::Look::Older, CaptionOptions::Look::None};
        // The mode's number serves as the index here, so the list above must stay in the numeric
        // order of Mode. Reordering the enum alone would pair the wrong cases.
        QCOMPARE(brand.captions.look(), looks.at(mode));
    }

    void catalogueOrderNotesAndExplanations()
    {
        // The order follows names, not ids. After the pinned zed come "Bold pop", "Boxed news",
        // "Simple lime" and then "boxed news", since a lower-case b sorts after a capital S.
        // Sorted by id, Boxed_news would come before bold_pop.
        QStringList ids;
        for (const CaptionStyleInfo &s : CaptionStylePicker::pinnedFirst(catalogue(), captions(true, "mix", QStringLiteral("zed"))))
            ids << s.id;
        // Pinned first, then code-point order: capitals before lower case.
        QCOMPARE(ids, (QStringList{"zed", "bold_pop", "Boxed_news", "simple_lime", "boxed_news"}));
        // A pin is named only if the catalogue has its id. An id it lacks and an empty catalogue
        // both give the plain "Pinned", so the note still says that something is pinned while the
        // styles are not there.
        QCOMPARE(CaptionStylePicker::pinnedNote(captions(true, "mix", QStringLiteral("zed")), catalogue()), u"Zed");
        QCOMPARE(CaptionStylePicker::pinnedNote(captions(true, "mix", QStringLiteral("gone")), catalogue()), u"Pinned");
        QCOMPARE(CaptionStylePicker::pinnedNote(captions(true, "mix", QStringLiteral("zed")), {}), u"Pinned");
        QCOMPARE(CaptionStylePicker::pinnedNote(captions(true, "boxed"), catalogue()), u"An older look");
        QCOMPARE(CaptionStylePicker::pinnedNote(captions(false, "mix"), catalogue()), u"Pin one of the styles");
        QVERIFY(CaptionStylePicker::catalogueExplanation(captions(true, "karaoke_sentence"), catalogue())
                    ->contains(u"older looks (Line)."));
        // An older look without a display name is shown by its raw word, while karaoke_sentence
        // above reads "Line".
        QVERIFY(CaptionStylePicker::catalogueExplanation(captions(true, "neon"), catalogue())->contains(u"(neon)"));
        QCOMPARE(*CaptionStylePicker::catalogueExplanation(captions(true, "mix", QStringLiteral("zed")), catalogue()),
                 u"Zed on every clip. Zed described");
        // With a pin but an empty catalogue there is no explanation at all, hence the optional.
        // swatchMarksIgnoreDigitCase checks what the picker shows in that case.
        QVERIFY(!CaptionStylePicker::catalogueExplanation(captions(true, "mix", QStringLiteral("zed")), {}));
    }

    void madeLooksCountAndOrder()
    {
        // Each special clip tests one counting rule. c4 has captions off and is left out, although
        // both its records name zed. c2 counts under the style it extends, bold_pop, not under its
        // own id, and its lit colour gives it a look separate from c3. c6 names a style the
        // catalogue lacks and is dropped.
        ClipCaptions off;
        off.enabled = false;
        off.styleId = QStringLiteral("zed");
        ClipCaptions variant;
        variant.extends = QStringLiteral("bold_pop");
        variant.styleId = QStringLiteral("bold_pop__v1");
        variant.lit = QStringLiteral("#FF0000");
        ClipCaptions bare; // names no style: the clip's own counts
        const QList<Clip> clips{
            clip("c1", "2026-01-01", QStringLiteral("zed")),
            clip("c2", "2026-01-03", QStringLiteral("bold_pop"), variant),
            clip("c3", "2026-01-02", QStringLiteral("bold_pop")),
            clip("c4", "2026-01-04", QStringLiteral("zed"), off),
            clip("c5", "2026-01-05", QStringLiteral("simple_lime"), bare),
            clip("c6", "2026-01-06", QStringLiteral("unknown")),
            clip("c7", "2026-01-00", QStringLiteral("zed")),
        };
        const QList<MadeLook> looks = CaptionStylePicker::madeLooks(
            clips, report({posterior("zed", 2, 0.9, 1.5), posterior("zed", 3, 0.5, 1.03), posterior("zed", 5, 0.4, 0.9)}),
            QStringLiteral("w1"), catalogue());
        // A key is the style id, a bar and the lit colour, which may be empty. zed leads with two
        // clips, c1 and c7. The three looks with one clip each follow by date: c5 on the 5th, c2
        // on the 3rd, c3 on the 2nd.
        QStringList keys;
        for (const MadeLook &l : looks)
            keys << QStringLiteral("%1=%2").arg(l.key).arg(l.clips);
        // Equal counts keep the newer clip's look first.
        QCOMPARE(keys, (QStringList{"zed|=2", "simple_lime|=1", "bold_pop|#FF0000=1", "bold_pop|=1"}));
        QCOMPARE(looks.first().result->n, 5.0); // the most observations, at least 3
        // The lift of 0.9 comes from the result with five observations, which is why the line
        // reads -10% and not the +3% or +50% of the others.
        QCOMPARE(CaptionStylePicker::madeDetail(looks.first()), u"2 clips · -10% views");
        // Another client's report measures nothing.
        QVERIFY(!CaptionStylePicker::madeLooks(clips, report({posterior("zed", 5, 1, 2)}, "w2"), "w1", catalogue())
                     .first()
                     .result);
        // Nine looks: eight shown.
        QList<Clip> many;
        // Style s0 gets one clip, s1 two and so on up to s8 with nine. Sorted by count, s8 comes
        // first and the cut at eight drops s0, which leaves s1 last.
        QList<CaptionStyleInfo> nine;
        for (int i = 0; i < 9; ++i) {
            nine << style(QStringLiteral("s%1").arg(i), QStringLiteral("S%1").arg(i));
            for (int k = 0; k <= i; ++k)
                many << clip(QStringLiteral("c%1_%2").arg(i).arg(k), QStringLiteral("2026"), nine.last().id);
        }
        const QList<MadeLook> eight = CaptionStylePicker::madeLooks(many, std::nullopt, "w1", nine);
        QCOMPARE(eight.size(), 8);
        QCOMPARE(eight.last().style.id, u"s1");
    }

    // The percentage is the lift less one, rounded: 1.03 gives +3%, while 1.02 is close enough to
    // read as about average. 0.965 is -3.5%, which rounds to -4%.
    void detailLines_data()
    {
        QTest::addColumn<qint64>("clips");
        QTest::addColumn<double>("lift");
        QTest::addColumn<QString>("line");
        QTest::newRow("1.03") << qint64(2) << 1.03 << "2 clips · +3% views";
        QTest::newRow("1.02") << qint64(1) << 1.02 << "1 clip · about average";
        QTest::newRow("0.9") << qint64(2) << 0.9 << "2 clips · -10% views";
        QTest::newRow("half away from zero") << qint64(3) << 0.965 << "3 clips · -4% views";
        QTest::newRow("no result") << qint64(1) << -1.0 << "1 clip";
    }
    void detailLines()
    {
        QFETCH(qint64, clips);
        QFETCH(double, lift);
        QFETCH(QString, line);
        MadeLook look{"k|", style("k", "K"), std::nullopt, clips, std::nullopt};
        // A negative lift is only the table's mark for a clip count without a measurement, in
        // which case the result stays empty.
        if (lift >= 0)
            look.result = posterior("k", 3, 0.5, lift);
        QCOMPARE(CaptionStylePicker::madeDetail(look), line);
    }

    // The choice falls through in steps: the best learned mean, then the look made most, then
    // simple_lime, then a style from the catalogue. In the first case zed has the highest mean but
    // only two observations, and simple_lime ties with Boxed_news at 0.8 and wins by coming
    // earlier, despite having fewer observations.
    void automaticPin()
    {
        const QList<Clip> made{clip("a", "2", QStringLiteral("bold_pop")), clip("b", "1", QStringLiteral("bold_pop"))};
        // Learned beats made; fewer than 3 observations are ignored; equal means keep the earlier.
        QCOMPARE(CaptionStylePicker::pinChoice(made, report({posterior("zed", 2, 0.99, 1), posterior("simple_lime", 3, 0.8, 1),
                                                             posterior("Boxed_news", 9, 0.8, 1)}),
                                               QStringLiteral("w1"), catalogue()),
                 u"simple_lime");
        // The result has enough observations but is scoped to "w2", so it is ignored and the two
        // made clips decide.
        QCOMPARE(CaptionStylePicker::pinChoice(made, report({posterior("zed", 3, 0.9, 1, "w2")}), QStringLiteral("w1"),
                                               catalogue()),
                 u"bold_pop");
        QCOMPARE(CaptionStylePicker::pinChoice({}, std::nullopt, QStringLiteral("w1"), catalogue()), u"simple_lime");
        // Without simple_lime the choice is bold_pop, which is first in the remaining list and
        // also first by name.
        QCOMPARE(CaptionStylePicker::pinChoice({}, std::nullopt, QStringLiteral("w1"), catalogue().mid(1)), u"bold_pop");
        // Even an empty catalogue and no client give simple_lime, so a caller gets an id to pin
        // before the styles have arrived.
        QCOMPARE(CaptionStylePicker::pinChoice({}, std::nullopt, std::nullopt, {}), u"simple_lime");
        // A learned style the catalogue lacks does not qualify.
        QCOMPARE(CaptionStylePicker::pinChoice({}, report({posterior("gone", 9, 1, 1)}), QStringLiteral("w1"), catalogue()),
                 u"simple_lime");
    }

    void pickerWrites()
    {
        AppModel store;
        store.setCaptionStyles(catalogue());
        BrandKitHolder holder(captions(true, "mix", QStringLiteral("zed")));
        // Connected before the picker exists, so a write made while the picker is built or shown
        // would be caught as well. The slot keeps the recording's address, so the recording must
        // not be moved or copied while the holder can still emit.
        Recording<BrandKit> rec(holder);
        CaptionStylePicker picker(store, holder);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QVERIFY(rec.writes.isEmpty()); // showing writes nothing
        QCOMPARE(picker.catalogueOrder().first(), u"zed");
        QVERIFY(picker.catalogueTile(QStringLiteral("zed"))->isSelected());
        QVERIFY(picker.swatchButtons().first()->accessibleName() == u"Highlight #F4C21B");

        // The mode tiles are addressed by position: 0 is per clip, 1 is pinned, 2 is no captions.
        // A click makes several separate edits, and each recorded entry is the whole kit after
        // that edit.
        picker.modeTiles().at(0)->click(); // tavo picks per clip: four writes in order
        QCOMPARE(rec.writes.size(), 4);
        // Unpinning stores a present but empty id, not an absent one, and the comparison tells the
        // two apart.
        QCOMPARE(rec.writes.at(1).captions.styleId, std::optional<QString>(QString()));
        QCOMPARE(rec.writes.at(2).captions.style, u"word_level");
        QCOMPARE(rec.writes.at(3).captions.uppercase, std::optional<bool>(true));
        QCOMPARE(CaptionStylePicker::mode(holder.value()), Mode::perClip);

        picker.swatchButtons().at(1)->click();
        QCOMPARE(holder.value().captions.highlightColor, ASSColor::string(colorFromCss(QStringLiteral("#30D158"))));
        // Switching captions off and on again must lose neither the style word nor the highlight
        // chosen just before.
        picker.modeTiles().at(2)->click();
        QCOMPARE(CaptionStylePicker::mode(holder.value()), Mode::noCaptions);
        picker.modeTiles().at(0)->click();
        QCOMPARE(holder.value().captions.style, u"word_level");
        QCOMPARE(holder.value().captions.highlightColor, u"&H0058D130&"); // the colour survived

        rec.writes.clear();
        picker.modeTiles().at(1)->click(); // no learning, no looks: simple_lime
        QCOMPARE(rec.writes.size(), 2);
        QCOMPARE(holder.value().captions.styleId, std::optional<QString>(QStringLiteral("simple_lime")));
        rec.writes.clear();
        // With a pin in place the choice is not made again, so a second click cannot replace the
        // user's style. The single write is the difference from the two above.
        picker.modeTiles().at(1)->click(); // already pinned: only switches captions on
        QCOMPARE(rec.writes.size(), 1);
        QCOMPARE(holder.value().captions.styleId, std::optional<QString>(QStringLiteral("simple_lime")));
        picker.close();
    }

    // The catalogue's list is at most 300 high and no higher than its rows: a short catalogue leaves no empty
    // room under its last tiles, a long one scrolls.
    void catalogueListIsAsHighAsItsRows()
    {
        // The ids are padded to two digits but the names are not, so "Style 10" sorts before
        // "Style 2". The last tile is therefore looked up through catalogueOrder() and not assumed
        // to be s19.
        QList<CaptionStyleInfo> many;
        for (int i = 0; i < 20; ++i)
            many << style(QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0')),
                          QStringLiteral("Style %1").arg(i));
        // Each catalogue is paired with whether it should scroll: five styles fit under the limit
        // of 300, twenty do not.
        for (const auto &[styles, scrolls] : {std::pair{catalogue(), false}, std::pair{many, true}}) {
            AppModel store;
            store.setCaptionStyles(styles);
            BrandKitHolder holder(captions(true, "word_level", styles.first().id));
            CaptionStylePicker picker(store, holder);
            picker.resize(520, picker.sizeHint().height());
            picker.show();
            QVERIFY(QTest::qWaitForWindowExposed(&picker));
            auto *list = qobject_cast<QScrollArea *>(picker.catalogueList());
            QVERIFY(list && list->isVisible());
            QWidget *last = picker.catalogueTile(picker.catalogueOrder().last());
            // The bottom edge is measured in the coordinates of the scrolled content, so
            // subtracting it from the viewport's height gives the empty room under the last row.
            const int lastBottom = last->mapTo(list->widget(), QPoint(0, last->height())).y();
            if (scrolls) {
                QCOMPARE(list->height(), 300);
                QVERIFY(list->verticalScrollBar()->maximum() > 0);
            } else {
                testsupport::saveScreenshot(&picker, QStringLiteral("caption-catalogue-short"));
                // Up to two pixels of slack are accepted. A row cut off at the bottom would give a
                // negative number and pass here, so the scroll range of zero below is needed as
                // well.
                QVERIFY2(list->viewport()->height() - lastBottom <= 2,
                         qPrintable(QStringLiteral("%1 under the last row")
                                        .arg(list->viewport()->height() - lastBottom)));
                QCOMPARE(list->verticalScrollBar()->maximum(), 0);
            }
            picker.close();
        }
    }

    void swatchMarksIgnoreDigitCase()
    {
        AppModel store;
        BrandKitHolder holder(captions(true, "mix"));
        // The same colour as the helper's, with a lower-case prefix and digits. It is set before
        // the picker is built, so the first reading has to cope with it.
        holder.edit([](BrandKit &b) { b.captions.highlightColor = QStringLiteral("&h001bc2f4&"); });
        CaptionStylePicker picker(store, holder);
        QVERIFY(picker.swatchButtons().first()->accessibleName().endsWith(u"#F4C21B"));
        // An empty catalogue: the per-clip section says it is reading.
        QCOMPARE(picker.emptyLooksLabel()->text(), u"Reading the styles…");
        // This edit comes after the picker is built, so it also shows that the picker follows the
        // holder. The window is not shown in this test, hence isVisibleTo, which tells whether a
        // child would appear if the picker did.
        holder.edit([](BrandKit &b) { b.captions.styleId = QStringLiteral("zed"); });
        QVERIFY(picker.readingRow()->isVisibleTo(&picker));
        QVERIFY(!picker.explanationLabel()->isVisibleTo(&picker));
    }

    // The count shown for [2, 4] is three, the middle of the range. An empty list also gives
    // three, and zero is raised to one. The active word is the second, or the only one. The upper
    // row spells its words out, so it depends on the first two sample words.
    void sampleWords_data()
    {
        QTest::addColumn<QList<qint64>>("perLine");
        QTest::addColumn<QString>("letterCase");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("active");
        const QStringList words = CaptionStyleTileFace::sampleWords();
        QTest::newRow("[2, 4] shows three") << QList<qint64>{2, 4} << "sentence" << words.mid(0, 3) << 1;
        QTest::newRow("[1]") << QList<qint64>{1} << "sentence" << words.mid(0, 1) << 0;
        QTest::newRow("[]") << QList<qint64>{} << "sentence" << words.mid(0, 3) << 1;
        QTest::newRow("[0]") << QList<qint64>{0} << "sentence" << words.mid(0, 1) << 0;
        QTest::newRow("upper") << QList<qint64>{2} << "upper" << QStringList{"THAT'S", "WHEN"} << 1;
    }
    void sampleWords()
    {
        QFETCH(QList<qint64>, perLine);
        QFETCH(QString, letterCase);
        QFETCH(QStringList, shown);
        QFETCH(int, active);
        CaptionStyleInfo s = style("s", "S");
        s.words = perLine;
        s.case_ = letterCase;
        const QStringList out = CaptionStyleSample::shownWords(s, CaptionStyleTileFace::sampleWords());
        QCOMPARE(out, shown);
        QCOMPARE(CaptionStyleSample::activeIndex(int(out.size())), active);
    }

    void fittedSizes()
    {
        CaptionStyleInfo s = style("s", "S");
        const QStringList shown = CaptionStyleSample::shownWords(s, CaptionStyleTileFace::sampleWords());
        QCOMPARE(CaptionStyleSample::fittedSize(s, shown, 10), 6.0); // never under 6
        QCOMPARE(CaptionStyleSample::fittedSize(s, {}, 200) >= 6, true);
        // With no cap of its own the style falls back to the share of the width, so 300 gives 33.
        // The copies below start from this record and raise the cap to 400 so that the width, not
        // the cap, limits their size.
        s.font.capPx = 0;
        // The cap never goes below 11 % of the width: one short word is held there.
        QCOMPARE(CaptionStyleSample::fittedSize(s, {QStringLiteral("a")}, 300), 300 * 0.11);
        // A box and an active box leave room for both paddings.
        CaptionStyleInfo boxed = s;
        boxed.font.capPx = 400;
        boxed.box = CaptionStyleInfo::Box{QStringLiteral("#000000"), 0.8, 10};
        boxed.active = CaptionStyleInfo::Active{QStringLiteral("box"), std::nullopt};
        CaptionStyleInfo plain = boxed;
        plain.box.reset();
        plain.active.reset();
        const qreal a = CaptionStyleSample::fittedSize(plain, shown, 300);
        const qreal b = CaptionStyleSample::fittedSize(boxed, shown, 300);
        // Works the line's width at size 100 back out of the plain result, so the test does not
        // depend on the installed font. The two boxes add 106 at that size. If the line measured
        // 400, the plain size would be 70.5 and the boxed one 28200 / 506, about 55.7.
        const qreal measured = 300 * 0.94 * 100 / a; // the measured line at 100 pixels, less the gaps
        QVERIFY(qAbs(b - 300 * 0.94 / (measured + 106) * 100) < 0.01);

        // The tile face fits its sample to its width less 12.
        CaptionStyleTileFace face(boxed, Qt::yellow, std::nullopt, 58);
        // 140 less 12 leaves 128, the width passed to fittedSize below.
        face.resize(140, 58);
        face.show();
        QVERIFY(QTest::qWaitForWindowExposed(&face));
        QCOMPARE(face.height(), 58);
        QVERIFY(qAbs(face.sample()->currentSize() - CaptionStyleSample::fittedSize(boxed, shown, 128)) < 1e-9);
    }

    // "brand_ink" picks a text colour that stands out on the brand colour: ink on the light one,
    // white on the dark one. A malformed hex value falls back to #F4C21B, which equals the light
    // brand, so that case passes the dark one to tell the fallback from the brand. An unknown word
    // gives white.
    void sampleColours()
    {
        CaptionStyleInfo s = style("s", "S");
        const QColor light(0xF4, 0xC2, 0x1B), dark(20, 20, 60);
        QCOMPARE(CaptionStyleSample::colour(QStringLiteral("brand"), light), light);
        QCOMPARE(CaptionStyleSample::colour(QStringLiteral("brand_ink"), light), Palette::ink.resolved(false));
        QCOMPARE(CaptionStyleSample::colour(QStringLiteral("brand_ink"), dark), QColor(Qt::white));
        QCOMPARE(CaptionStyleSample::colour(QStringLiteral("#FF0000"), dark), QColor(255, 0, 0));
        QCOMPARE(CaptionStyleSample::colour(QStringLiteral("#nope"), dark), QColor(0xF4, 0xC2, 0x1B));
        QCOMPARE(CaptionStyleSample::colour(QStringLiteral("teal"), dark), QColor(Qt::white));
        s.active = CaptionStyleInfo::Active{QStringLiteral("color"), QStringLiteral("#00FF00")};
        // A clip's own lit colour comes first, but "brand" there gives way to the style's active
        // colour. With neither, the brand colour is used.
        QCOMPARE(CaptionStyleSample::litColour(s, dark, QStringLiteral("#FF0000")), QColor(255, 0, 0));
        QCOMPARE(CaptionStyleSample::litColour(s, dark, QStringLiteral("brand")), QColor(0, 255, 0));
        s.active->color.reset();
        QCOMPARE(CaptionStyleSample::litColour(s, dark, std::nullopt), dark);
        QCOMPARE(CaptionStyleSample::weight(700), QFont::Bold);
        // A weight of 300 comes out as Normal, not as Qt's Light.
        QCOMPARE(CaptionStyleSample::weight(300), QFont::Normal);
        QCOMPARE(CaptionStyleSample::weight(900), QFont::Black);
        // A style without a readable font file names no face and is not tried again.
        CaptionStyleInfo::FontInfo missing = CaptionStyleInfo::defaultFont();
        missing.file = QStringLiteral("/no/such/font.ttf");
        QVERIFY(!CaptionFonts::face(missing));
        QVERIFY(!CaptionFonts::name(missing));
    }
};

// The class uses Q_OBJECT inside a .cpp, so its generated moc code is included below and must come
// after the class definition.
TAVO_TEST_MAIN(TestCaptionPicker)
#include "test_caption_picker.moc"
