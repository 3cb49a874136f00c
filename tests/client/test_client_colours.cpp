/*
 * Checks how colours are read, judged and written, and how the choice of who stays on screen is
 * stored in a brand kit. The colour tests are table driven: a _data method fills the rows, Qt Test
 * runs the method of the same name once for each row, and QFETCH takes the values out by column
 * name, so names and types must agree on both sides. The picker test is one long scenario on a
 * single holder, where clicks and outside edits take turns and later steps depend on the state
 * left by earlier ones.
 */
#include "../settings/Recording.h"
#include "../support/TestMain.h"
#include "Views/Client/Colors.h"
#include "Views/Client/OnScreenPicker.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Settings/SettingsKit.h"
#include "Views/Sidebar/WorkspaceBadge.h"

#include <QTest>

#include <limits>

using namespace tavo;

class TestClientColours : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void cssColours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRgb>("rgb");
        const QRgb mark = qRgb(0xF4, 0xC2, 0x1B);
        QTest::newRow("hash") << "#F4C21B" << mark;
        QTest::newRow("bare") << "F4C21B" << mark;
        QTest::newRow("hashes both ends") << "##f4c21b##" << mark;
        QTest::newRow("plus") << "+F4C21B" << mark;
        QTest::newRow("leading space") << " #102030" << mark;
        QTest::newRow("0x") << "0x102030" << mark;
        QTest::newRow("beyond f") << "#10203G" << mark;
        QTest::newRow("empty") << "" << mark;
        // The digits are read as one number: F00 is 0x000F00, which gives red 0, green 0x0F and
        // blue 0, not pure red.
        QTest::newRow("shorthand is not expanded") << "#F00" << qRgb(0, 0x0F, 0);
        QTest::newRow("eight digits drop the top byte") << "#80FF0000" << qRgb(255, 0, 0);
        // 0x180FF0000 does not fit in 32 bits, so the fallback is expected. Cutting it to its low
        // bits would give the red of the row above.
        QTest::newRow("nine digits overflow") << "#180FF0000" << mark;
    }
    void cssColours()
    {
        QFETCH(QString, text);
        QFETCH(QRgb, rgb);
        QCOMPARE(colorFromCss(text).rgb(), rgb);
        // The client badge draws the same colour.
        QCOMPARE(WorkspaceBadge::color(text).rgb(), rgb);
    }

    void lightness_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("light");
        QTest::newRow("white") << QColor(Qt::white) << true;
        QTest::newRow("black") << QColor(Qt::black) << false;
        QTest::newRow("accent") << QColor(0xF4, 0xC2, 0x1B) << true;
        // Green and red have the same plain average, 85, yet must come out differently, so the
        // channels cannot count equally.
        QTest::newRow("green") << QColor(0, 255, 0) << true;
        QTest::newRow("red") << QColor(255, 0, 0) << false;
        // An invalid QColor holds 0, 0, 0, so judging by its components alone would give the
        // answer of the black row.
        QTest::newRow("invalid reads as white") << QColor() << true;
    }
    void lightness()
    {
        QFETCH(QColor, color);
        QFETCH(bool, light);
        QCOMPARE(isLight(color), light);
    }

    void assColours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRgb>("rgb");
        const QRgb mark = qRgb(0xF4, 0xC2, 0x1B);
        // The pairs run alpha, blue, green, red: 00 00 FF FF is no blue, full green and full red,
        // hence yellow.
        QTest::newRow("yellow") << "&H0000FFFF&" << qRgb(255, 255, 0);
        QTest::newRow("six left") << "&H00FFFF" << qRgb(255, 255, 0);
        QTest::newRow("lower case blue") << "&h00ff0000&" << qRgb(0, 0, 255);
        QTest::newRow("word") << "red" << mark;
        QTest::newRow("empty") << "" << mark;
        QTest::newRow("bare marks") << "&H&" << mark;
    }
    void assColours()
    {
        QFETCH(QString, text);
        QFETCH(QRgb, rgb);
        QCOMPARE(ASSColor::color(text).rgb(), rgb);
    }

    void assTexts_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("text");
        const float nan = std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("red") << QColor(255, 0, 0) << "&H000000FF&";
        QTest::newRow("blue") << QColor(0, 0, 255) << "&H00FF0000&";
        QTest::newRow("black") << QColor(Qt::black) << "&H00000000&";
        // 0.5 of 255 is 127.5, which is cut to 127 or 7F; rounding would give 80.
        QTest::newRow("half grey cuts toward zero") << QColor::fromRgbF(0.5f, 0.5f, 0.5f) << "&H007F7F7F&";
        // 1.2 becomes FF and -0.1 becomes 00. Red is the last pair, so FF stands at the end.
        QTest::newRow("extended components clamp") << QColor::fromRgbF(1.2f, -0.1f, 0.0f) << "&H000000FF&";
        QTest::newRow("not a number is 0") << QColor::fromRgbF(nan, 1.0f, 1.0f) << "&H00FFFF00&";
    }
    void assTexts()
    {
        QFETCH(QColor, color);
        QFETCH(QString, text);
        QCOMPARE(ASSColor::string(color), text);
        QCOMPARE(ASSColor::string(color).size(), 11);
    }

    void onScreenChoices()
    {
        BrandKit kit;
        kit.layout = QStringLiteral("fill");
        kit.keepOn = QList<QString>{QStringLiteral("The Guest")};
        BrandKitHolder holder(kit);
        Recording<BrandKit> rec(holder);
        OnScreenPicker picker(holder, true);
        QCOMPARE(OnScreenPicker::choice(holder.value()), OnScreenPicker::Choice::guest);
        QCOMPARE(picker.tiles().size(), 4);
        QVERIFY(picker.tiles().at(2)->isSelected());
        // The picker is never shown, so isVisible() would be false throughout; isVisibleTo() asks
        // whether the note would show along with its parent.
        QVERIFY(picker.floorNote()->isVisibleTo(&picker));
        picker.tiles().at(2)->click(); // picking the guest again stores it in lower case
        // One click makes two separate writes, speakers first and keepOn second, and the checks
        // below rely on that order.
        QCOMPARE(rec.writes.size(), 2);
        QCOMPARE(rec.writes.at(0).speakers, std::optional<QString>(QStringLiteral("auto")));
        QCOMPARE(rec.writes.at(1).keepOn, std::optional<QList<QString>>(QList<QString>{QStringLiteral("the guest")}));

        // Speakers is "main" here, but two names in keepOn outweigh it: the choice reads as named
        // and a fifth tile appears for them.
        holder.edit([](BrandKit &b) {
            b.speakers = QStringLiteral("main");
            b.keepOn = QList<QString>{QStringLiteral("the guest"), QStringLiteral("the host")};
        });
        QCOMPARE(OnScreenPicker::choice(holder.value()), OnScreenPicker::Choice::named);
        QCOMPARE(picker.tiles().size(), 5);
        QVERIFY(picker.tiles().at(4)->isSelected());
        QCOMPARE(OnScreenPicker::namedTitle(holder.value()), u"the guest and the host");
        rec.writes.clear();
        picker.tiles().at(4)->click(); // the names set elsewhere: nothing changes
        QVERIFY(rec.writes.isEmpty());
        picker.tiles().at(0)->click();
        // Choosing automatic stores an empty list, which is not the same as no list at all.
        QCOMPARE(holder.value().keepOn, std::optional<QList<QString>>(QList<QString>{}));
        QCOMPARE(holder.value().speakers, std::optional<QString>(QStringLiteral("auto")));
        QCOMPARE(picker.tiles().size(), 4);
        QVERIFY(!picker.floorNote()->isVisibleTo(&picker));
        // The label is fetched once and read again after the setter, so its tile has to be updated
        // in place, not rebuilt.
        auto *autoText = static_cast<TileText *>(picker.tiles().at(0)->label());
        QCOMPARE(autoText->content().note, std::optional<QString>(QStringLiteral("The guest, like the references")));
        picker.setReferencesHoldOnePerson(false);
        QCOMPARE(autoText->content().note, std::optional<QString>(QStringLiteral("Whoever is talking")));

        // With no keepOn list to outweigh it, the same "main" now decides the choice.
        holder.edit([](BrandKit &b) {
            b.keepOn = std::nullopt;
            b.speakers = QStringLiteral("main");
        });
        QCOMPARE(OnScreenPicker::choice(holder.value()), OnScreenPicker::Choice::main);
    }
};

TAVO_TEST_MAIN(TestClientColours)
#include "test_client_colours.moc"
