/*
 * Checks settings widgets on their own: how rows break and are measured, which labels show, how
 * text is fitted, and what field and link styling change. Each test builds the widgets it needs
 * locally, so tests hand nothing to one another, except that flowRows_data fills the table
 * flowRows reads. Many widgets here are never shown, so label visibility is asked relative to an
 * owner with isVisibleTo, which answers without a window. The two tile row tests do open a window,
 * since they compare the heights a layout has really given out.
 */
#include "../support/TestMain.h"
#include "Views/Icons.h"
#include "Views/Kit/Accessibility.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Settings/FieldSurface.h"
#include "Views/Settings/LeadingFlow.h"
#include "Views/Settings/SettingsKit.h"
#include "Views/Settings/SettingsRow.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace tavo;

using Row = LeadingFlow::Row;
// QTest carries column values as metatypes, so this type has to be declared one before addColumn
// and QFETCH use it. The macro must stand outside any namespace.
Q_DECLARE_METATYPE(QList<LeadingFlow::Row>)

namespace {

// A widget of a fixed ideal size, for laying out.
class Block : public QWidget {
public:
    // Both hints return this one size, so the expected geometry does not depend on which of them a
    // layout asks.
    Block(QSize size, QWidget *parent = nullptr) : QWidget(parent), m_size(size) {}
    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

private:
    QSize m_size;
};

} // namespace

class TestSettingsKit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // All rows use the spacing of 6 that flowRows passes, both between items and between rows. An
    // expected Row lists item indexes, then the row's width and its height.
    void flowRows_data()
    {
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<Row>>("rows");
        // With a width offered, the answer repeats that width, even if the items need less or one
        // of them needs more; only the height is worked out.
        QTest::addColumn<QSize>("offered"); // sizeThatFits for `width`
        QTest::addColumn<QSize>("open");    // sizeThatFits with the width left open

        QTest::newRow("no items") << QList<QSize>{} << 100 << QList<Row>{} << QSize(100, 0) << QSize(0, 0);
        // 40 + 6 + 54 = 100, so the limit is inclusive: a row that fills the width exactly still
        // holds both items.
        QTest::newRow("exactly full row joins")
            << QList<QSize>{{40, 10}, {54, 10}} << 100 << QList<Row>{{{0, 1}, 100, 10}} << QSize(100, 10)
            << QSize(100, 10);
        // 40 + 6 + 55 = 101 is one too many for 100, giving two rows of height 10 + 6 + 12 = 28.
        // Left open, the same items stay on one row 101 wide.
        QTest::newRow("one over wraps")
            << QList<QSize>{{40, 10}, {55, 12}} << 100 << QList<Row>{{{0}, 40, 10}, {{1}, 55, 12}}
            << QSize(100, 28) << QSize(101, 12);
        // An item wider than the flow is neither dropped nor clipped. Three rows give 10 + 6 + 10
        // + 6 + 10 = 42, and the open width is 20 + 6 + 150 + 6 + 20 = 202.
        QTest::newRow("too wide stands alone")
            << QList<QSize>{{20, 10}, {150, 10}, {20, 10}} << 100
            << QList<Row>{{{0}, 20, 10}, {{1}, 150, 10}, {{2}, 20, 10}} << QSize(100, 42) << QSize(202, 10);
        QTest::newRow("tallest sets the row")
            << QList<QSize>{{30, 10}, {30, 30}, {30, 5}} << 200 << QList<Row>{{{0, 1, 2}, 102, 30}}
            << QSize(200, 30) << QSize(102, 30);
        // An open width is not unlimited. 250 + 6 + 250 = 506 passes 400 and breaks, then 250 + 6
        // + 100 = 356 fits. The open size reports the widest row, 356, rather than the cap.
        QTest::newRow("open width wraps at 400")
            << QList<QSize>{{250, 10}, {250, 10}, {100, 10}} << 400
            << QList<Row>{{{0}, 250, 10}, {{1, 2}, 356, 10}} << QSize(400, 26) << QSize(356, 26);
    }
    void flowRows()
    {
        QFETCH(QList<QSize>, sizes);
        QFETCH(int, width);
        QFETCH(QList<Row>, rows);
        QFETCH(QSize, offered);
        QFETCH(QSize, open);
        QCOMPARE(LeadingFlow::arrange(sizes, width, 6), rows);
        QCOMPARE(LeadingFlow::sizeThatFits(sizes, width, 6), offered);
        // std::nullopt stands for the open width; a number, even a small one, is taken as the
        // offer.
        QCOMPARE(LeadingFlow::sizeThatFits(sizes, std::nullopt, 6), open);
    }

    // Runs the same row rules through the real layout. At 200 wide the two small blocks share a
    // row (40 + 6 + 40 = 86) and the 300 wide one moves to the next.
    void flowPlacesWidgetsAtTheTopOfTheirRow()
    {
        QWidget host;
        auto *flow = new LeadingFlow(6, &host);
        auto *shortChip = new Block({40, 10}, &host);
        auto *tall = new Block({40, 30}, &host);
        auto *wide = new Block({300, 12}, &host);
        auto *hidden = new Block({10, 10}, &host);
        // The host is never shown, so not being on screen does not exclude a block; the explicit
        // hide() does. If this block still took room, the tall one would start at 62 instead of
        // 46.
        hidden->hide();
        flow->addWidget(shortChip);
        flow->addWidget(hidden);
        flow->addWidget(tall);
        flow->addWidget(wide);
        QVERIFY(flow->hasHeightForWidth());
        QCOMPARE(flow->heightForWidth(200), 30 + 6 + 12);
        // 40 + 6 + 40 + 6 + 300 = 392, just within 400. Counting the hidden block would add 16 and
        // force a second row.
        QCOMPARE(flow->sizeHint(), QSize(392, 30)); // open: one row up to 400
        flow->setGeometry(QRect(0, 0, 200, 48));
        QCOMPARE(shortChip->geometry(), QRect(0, 0, 40, 10));
        QCOMPARE(tall->geometry(), QRect(46, 0, 40, 30));
        // Wider than the flow: alone on its row at its full width.
        QCOMPARE(wide->geometry(), QRect(0, 36, 300, 12));
    }

    // A click only emits clicked(); the selected state moves through setSelected() alone. The
    // accessible state has to follow it both ways while the role stays a plain button.
    void tileSelectionIsTheEmbeddersAndReadAsSelected()
    {
        QAccessible::setActive(true);
        auto *text = new TileText({QStringLiteral("Quick"), QStringLiteral("15–30 s"), {}, {}, false});
        ChoiceTile tile(text, 10);
        QSignalSpy clicked(&tile, &QAbstractButton::clicked);
        QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(clicked.count(), 1);
        QVERIFY(!tile.isSelected()); // a click alone changes nothing
        // The same interface is queried again after each change, so its state must be read live
        // from the tile and not captured when the interface is made.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&tile);
        QVERIFY(face);
        QVERIFY(!face->state().selected);
        tile.setSelected(true);
        QVERIFY(face->state().selected);
        QCOMPARE(face->role(), QAccessible::Button);
        // Clicking a selected tile keeps it selected until the embedder says otherwise.
        QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(tile.isSelected());
        tile.setSelected(false);
        QVERIFY(!face->state().selected);
        QAccessible::setActive(false);
    }

    // The first tile has a title only and the second has every text, so their own hints differ.
    // Equal heights then show that the row stretched the shorter tile rather than that both
    // happened to match.
    void tileRowTilesShareTheTallestHeight()
    {
        TileRow row;
        auto *one = new ChoiceTile(new TileText({QStringLiteral("A"), {}, {}, {}, false}), 10);
        auto *two = new ChoiceTile(new TileText({QStringLiteral("B"), QStringLiteral("detail"),
                                                 QStringLiteral("a note"), QStringLiteral("pin"), false}),
                                   10);
        row.addTile(one);
        row.addTile(two);
        row.resize(400, row.sizeHint().height());
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QCOMPARE(one->height(), two->height());
        QVERIFY(two->sizeHint().height() > QSize(one->sizeHint()).height());
        QCOMPARE(one->width(), two->width());
    }

    // A tile's wrapping note gets the lines it needs at the tile's width, beside tiles whose notes are short.
    void tileNotesWrapWhole()
    {
        TileRow row;
        QList<TileText *> texts;
        // An empty note becomes std::nullopt, so the middle tile has no note at all, not a blank
        // one.
        for (const auto &[title, note] :
             {std::pair{"tavo picks per clip", "A style judged for each clip"},
              std::pair{"One look for every clip", ""}, std::pair{"No captions", "Nothing burned in"}}) {
            auto *text = new TileText({QString::fromUtf8(title),
                                       {},
                                       *note ? std::optional(QString::fromUtf8(note)) : std::nullopt,
                                       QStringLiteral("pin"),
                                       false});
            texts.append(text);
            row.addTile(new ChoiceTile(text, 10));
        }
        row.resize(420, row.sizeHint().height());
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        ThemedLabel *note = texts.first()->noteLabel();
        // Retried because the label may get its final height only after further layout passes once
        // the window is exposed. On failure the message gives actual and needed height.
        QTRY_VERIFY2(
            note->height() >= note->heightForWidth(note->width()),
            qPrintable(
                QStringLiteral("%1 of %2").arg(note->height()).arg(note->heightForWidth(note->width()))));
        // Without this the check above could pass on a note that fits one line and prove nothing
        // about wrapping.
        QVERIFY(note->heightForWidth(note->width()) > note->fontMetrics().height()); // it does wrap here
    }

    void tileTextShowsOnlyWhatIsSet()
    {
        TileText text({QStringLiteral("Title"), {}, {}, {}, false});
        QVERIFY(text.titleLabel()->isVisibleTo(&text));
        QVERIFY(!text.detailLabel()->isVisibleTo(&text));
        QVERIFY(!text.noteLabel()->isVisibleTo(&text));
        // The symbol's parent widget is what gets hidden, so the check is made there and not on
        // the symbol view itself.
        QVERIFY(!text.symbolView()->parentWidget()->isVisibleTo(&text));
        text.setContent(
            {QStringLiteral("Title"), QStringLiteral("d"), QStringLiteral("n"), QStringLiteral("pin"), true});
        QVERIFY(text.detailLabel()->isVisibleTo(&text));
        QVERIFY(text.noteLabel()->isVisibleTo(&text));
        QCOMPARE(text.symbolView()->symbol(), u"pin");
    }

    // A tile's title reads whole: shrunk to keep one line, then wrapped between words at its full size; only
    // a word wider than the whole tile is shortened.
    void fittedLabelShrinksToEightyPercentThenWraps()
    {
        // The label is never resized: each query takes a width, so one label can be asked about
        // several. The natural width at 13 pixels is the yardstick for the fractions below.
        FittedLabel label(QStringLiteral("A rather long tile title"), Font::rowTitle());
        const int full = label.sizeHint().width();
        const int oneLine = label.sizeHint().height();
        QCOMPARE(label.fittedPixelSize(full), 13.0);
        QCOMPARE(label.shownText(full), label.text());
        QCOMPARE(label.heightForWidth(full), oneLine);
        // Shrunk to keep one line where the smaller size fits it, else wrapped at the full size.
        const qreal shrunk = label.fittedPixelSize(int(full * 0.9));
        QVERIFY(qAbs(shrunk - 13.0 * int(full * 0.9) / full) < 0.2 || shrunk == 13.0);
        QCOMPARE(label.shownText(int(full * 0.9)).contains(u'\n'), shrunk == 13.0);
        QCOMPARE(label.shownText(int(full * 0.9)).replace(u'\n', u' '), label.text());
        // A third of the width would need far less than 80 percent, so the size returns to 13 and
        // the text takes at least three lines. Turning the breaks back into spaces must restore
        // the text, so nothing is lost.
        QCOMPARE(label.fittedPixelSize(full / 3), 13.0);
        const QString wrapped = label.shownText(full / 3);
        QVERIFY2(wrapped.count(u'\n') >= 2, qPrintable(wrapped));
        QCOMPARE(QString(wrapped).replace(u'\n', u' '), label.text());
        QVERIFY(!wrapped.contains(QChar(0x2026)));
        QVERIFY(label.heightForWidth(full / 3) >= 3 * oneLine - 2);
        // A single word has no space to break at, so at a third of its width it ends in an
        // ellipsis (U+2026).
        label.setText(QStringLiteral("Supercalifragilistic"));
        QVERIFY(label.shownText(label.sizeHint().width() / 3).endsWith(QChar(0x2026)));
    }

    void blockWithoutSubtitleShowsTheTitleAlone()
    {
        SettingsBlock block(QStringLiteral("Title"), std::nullopt, new QLabel(QStringLiteral("body")));
        QVERIFY(!block.subtitleLabel()->isVisibleTo(&block));
        block.setSubtitle(QStringLiteral("sub"));
        QVERIFY(block.subtitleLabel()->isVisibleTo(&block));
        QCOMPARE(block.subtitleLabel()->text(), u"sub");
    }

    // fieldSurface() returns the widget it was given, so it can be used inline. The padding goes
    // into text margins for a line edit and contents margins for a plain text edit.
    void fieldLookKeepsBehaviourAndPads()
    {
        QLineEdit line;
        line.setPlaceholderText(QStringLiteral("Model"));
        QSignalSpy submitted(&line, &QLineEdit::returnPressed);
        QCOMPARE(fieldSurface(&line), &line);
        QVERIFY(hasFieldSurface(&line));
        QVERIFY(!line.hasFrame());
        QCOMPARE(line.textMargins(), QMargins(10, 6, 10, 6));
        QCOMPARE(line.placeholderText(), u"Model");
        // The base colour must be transparent, or the edit would paint over the surface beneath
        // its text.
        QCOMPARE(line.palette().color(QPalette::Base).alpha(), 0);
        QTest::keyClick(&line, Qt::Key_Return);
        QCOMPARE(submitted.count(), 1);

        QPlainTextEdit multi;
        fieldSurface(&multi);
        QCOMPARE(multi.contentsMargins(), QMargins(10, 6, 10, 6));
        QCOMPARE(multi.frameShape(), QFrame::NoFrame);

        // The surface is painted under the text: a corner pixel inside the edge carries the hairline.
        line.resize(120, line.sizeHint().height());
        // On a 120 wide field, x = 60 and y = 0 is the middle of the top edge.
        const QImage image = line.grab().toImage();
        QVERIFY(image.pixelColor(60, 0).alpha() > 0);
    }

    void linkLookDrawsTextInTheAccent()
    {
        QPushButton button(QStringLiteral("Pin This Style"));
        linkButton(&button);
        QVERIFY(button.isFlat());
        // pixelSize() is a whole number and is -1 for a font set in points, so 12.5 pixels can
        // only arrive as points: 9.375 / 0.75 = 12.5.
        QCOMPARE(button.font().pixelSize() > 0 ? qreal(button.font().pixelSize())
                                               : button.font().pointSizeF() / 0.75,
                 12.5);
        QCOMPARE(button.font().weight(), QFont::Medium);
        button.resize(button.sizeHint());
        const QImage image = button.grab().toImage();
        const QColor accent = Palette::markText.resolved(&button);
        // Smoothed glyph edges blend with the background, so one pixel of the exact accent is
        // enough. rgb() leaves transparency out of the comparison.
        bool found = false;
        for (int y = 0; y < image.height() && !found; ++y)
            for (int x = 0; x < image.width() && !found; ++x)
                found = image.pixelColor(x, y).rgb() == accent.rgb();
        QVERIFY(found);
    }

    // The tile tests above pass this name as their symbol.
    void pinSymbolIsKnown() { QVERIFY(Icons::isKnown(u"pin")); }

    void settingsRowHidesAnAbsentDetail()
    {
        SettingsRow row(QStringLiteral("Updates"), std::nullopt);
        QVERIFY(!row.detailLabel()->isVisibleTo(&row));
        row.addTrailing(new QPushButton(QStringLiteral("Check")));
        row.setDetail(QStringLiteral("A long detail that wraps"));
        QVERIFY(row.detailLabel()->isVisibleTo(&row));
        QVERIFY(row.detailLabel()->wordWrap());
    }
};

// The class with Q_OBJECT is declared in this source file, so its moc output is included at the
// end, after the full declaration.
TAVO_TEST_MAIN(TestSettingsKit)
#include "test_settings_kit.moc"
