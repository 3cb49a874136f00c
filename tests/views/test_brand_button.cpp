/*
 * Checks the accent and quiet capsule buttons, first as plain values and then as painted pixels.
 * The table tests ask the styles for a look or for metrics without any widget. The tests built on
 * Fixture show a real window, wait until it is exposed, then grab the button and compare single
 * pixels. Expected translucent colours are worked out with over() on the same background constant
 * that Fixture puts in its palette, so the two have to change together.
 */
#include "../support/TestMain.h"
#include "ColourChecks.h"
#include "Views/BrandButtonStyle.h"
#include "Views/Kit/Buttons.h"
#include "Views/Theme.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace tavo;

using colourcheck::near;
using colourcheck::over;

namespace {

using Look = CapsuleButtonStyle::Look;
using Metrics = CapsuleButtonStyle::Metrics;

// The fill expected of a themed button. It differs clearly from the blue Highlight in Fixture, so
// a pixel tells which of the two was used.
const QColor mark(244, 194, 27);
const QColor background(236, 236, 236);

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(alpha);
    return c;
}

// A light window holding one brand button, so pixels of the button can be read.
struct Fixture {
    QWidget window;
    // A child of window, which deletes it.
    QPushButton *button;

    // With themed false the theme step is skipped, and the blue Highlight set here is the tint the
    // button is expected to show.
    explicit Fixture(bool themed = true)
    {
        QPalette palette;
        palette.setColor(QPalette::Window, background);
        palette.setColor(QPalette::WindowText, Qt::black);
        palette.setColor(QPalette::Highlight, QColor(0, 90, 255));
        window.setPalette(palette);
        auto *layout = new QVBoxLayout(&window);
        button = prominentButton(new QPushButton(QStringLiteral("Cut"), &window));
        layout->addWidget(button);
        if (themed)
            tavoTheme(&window);
        window.resize(200, 60);
        window.show();
    }

    // A pixel on the button's fill: the middle of its top half, clear of the label and the edge.
    QColor fill() const
    {
        // The column follows the image's width, while row 3 is a fixed count of image pixels from
        // the top.
        const QImage image = button->grab().toImage();
        return image.pixelColor(image.width() / 2, 3);
    }
    QColor edge() const
    {
        const QImage image = button->grab().toImage();
        return image.pixelColor(image.width() / 2, 0);
    }
};

} // namespace

// QTest runs each private slot as a test and feeds it the rows of the slot with the same name plus
// _data, so such a pair must be renamed together.
class TestBrandButton : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void looks_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("hovering");
        QTest::addColumn<qreal>("pressed");
        QTest::addColumn<qreal>("fillOpacity");
        QTest::addColumn<bool>("accentFill");
        QTest::newRow("resting") << true << false << 0.0 << 1.0 << false;
        QTest::newRow("hovering") << true << true << 0.0 << 0.9 << false;
        QTest::newRow("pressed") << true << false << 1.0 << 0.78 << false;
        // A full press outweighs the hover: 0.78, not 0.9.
        QTest::newRow("pressed while hovering") << true << true << 1.0 << 0.78 << false;
        // Half the way from 1.0 down to 0.78: 1.0 - 0.5 * 0.22 = 0.89.
        QTest::newRow("half-way into a press") << true << false << 0.5 << 0.89 << false;
        QTest::newRow("disabled") << false << false << 0.0 << 0.16 << true;
        QTest::newRow("disabled ignores hover") << false << true << 0.0 << 0.16 << true;
        QTest::newRow("disabled ignores press") << false << true << 1.0 << 0.16 << true;
    }
    void looks()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, hovering);
        QFETCH(qreal, pressed);
        QFETCH(qreal, fillOpacity);
        QFETCH(bool, accentFill);
        // Tint and label colour differ from mark, so a look that takes the wrong one fails.
        const QColor tint(0, 90, 255);
        const QColor markText(153, 110, 0);
        const Look look = BrandButtonStyle::lookFor(enabled, hovering, pressed, tint, markText);
        QCOMPARE(look.fill.rgb(), (accentFill ? mark : tint).rgb());
        // The closest opacities in the table, 0.89 and 0.9, are 0.01 apart, so this tolerance
        // still separates them.
        QVERIFY(qAbs(look.fill.alphaF() - fillOpacity) < 0.005);
        if (enabled) {
            QCOMPARE(look.text, QColor(Qt::black));
            QCOMPARE(look.border.alpha(), 0);
        } else {
            QCOMPARE(look.text, markText);
            QCOMPARE(look.border.rgb(), mark.rgb());
            QVERIFY(qAbs(look.border.alphaF() - 0.45) < 0.005);
        }
    }

    // The last number is the height and the middle one the side padding;
    // buttonSizeFollowsItsRegion relies on the same values.
    void metricsFollowTheControlSize_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<Metrics>("metrics");
        QTest::newRow("mini") << int(ControlSize::Mini) << Metrics{10.5, 8, 18};
        QTest::newRow("small") << int(ControlSize::Small) << Metrics{11.5, 10, 22};
        QTest::newRow("regular") << int(ControlSize::Regular) << Metrics{13, 12, 26};
        QTest::newRow("large") << int(ControlSize::Large) << Metrics{13, 16, 32};
        QTest::newRow("extra large") << int(ControlSize::ExtraLarge) << Metrics{14, 20, 40};
    }
    void metricsFollowTheControlSize()
    {
        QFETCH(int, size);
        QFETCH(Metrics, metrics);
        QCOMPARE(CapsuleButtonStyle::metrics(ControlSize(size)), metrics);
        QCOMPARE(metrics.radius(), metrics.height / 2);
    }

    void buttonSizeFollowsItsRegion()
    {
        QWidget region;
        auto *layout = new QVBoxLayout(&region);
        auto *button = prominentButton(new QPushButton(QStringLiteral("Approve"), &region));
        layout->addWidget(button);
        QCOMPARE(button->sizeHint().height(), 26);
        setControlSize(&region, ControlSize::Large);
        QCOMPARE(button->sizeHint().height(), 32);
        // Kept for the width check below: padding drops from 16 to 8 on both sides, so the Mini
        // button must be at least 2 * 8 = 16 narrower. The + 1 there turns "less than" into "at
        // most".
        const int largeWidth = button->sizeHint().width();
        setControlSize(&region, ControlSize::Mini);
        QCOMPARE(button->sizeHint().height(), 18);
        // Less padding and a smaller label make a narrower button.
        QVERIFY(button->sizeHint().width() < largeWidth - 2 * (16 - 8) + 1);
        // A size not listed reads as regular.
        region.setProperty("tavoControlSize", 99);
        setControlSize(button, ControlSize::Regular);
        QCOMPARE(button->sizeHint().height(), 26);
    }

    void enabledButtonFillsWithTheAccentAndHasNoBorder()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QVERIFY(near(f.fill(), mark));
        QVERIFY(near(f.edge(), mark, 25));
    }

    // Fully pressed, the accent at 0.78 over the ground is about (242, 203, 73). Blue rises from
    // 27 to 73, far beyond the tolerance of 3, so the two states cannot be confused.
    void pressingDimsTheFillAndReleasingRestoresIt()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.button->setDown(true);
        f.button->repaint();
        // The press eases in over 0.12 seconds.
        QTRY_VERIFY(near(f.fill(), over(withAlpha(mark, 0.78), background)));
        f.button->setDown(false);
        f.button->repaint();
        QTRY_VERIFY(near(f.fill(), mark));
    }

    void disabledButtonShowsTheQuietAccentWhateverThePointerDoes()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.button->setEnabled(false);
        // About (237, 229, 203): a faint accent, yet distinct from the bare ground.
        const QColor resting = over(withAlpha(mark, 0.16), background);
        QVERIFY(near(f.fill(), resting));
        // The 45 % accent border is drawn over the fill at the edge.
        QVERIFY(near(f.edge(), over(withAlpha(mark, 0.45), resting), 8));
        f.button->setDown(true);
        f.button->repaint();
        // Longer than the 0.12 second press easing, so a press that did take effect would show by
        // now.
        QTest::qWait(200);
        QVERIFY(near(f.fill(), resting));
        // A click on a disabled button runs nothing.
        bool clicked = false;
        connect(f.button, &QPushButton::clicked, this, [&] { clicked = true; });
        f.button->setDown(false);
        QTest::mouseClick(f.button, Qt::LeftButton);
        QVERIFY(!clicked);
    }

    // The expected colour is the Highlight of Fixture's own palette.
    void withoutTheWindowTintTheButtonFillsWithItsSurroundingsTint()
    {
        Fixture f(false);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QVERIFY(near(f.fill(), QColor(0, 90, 255)));
    }

    // The window is never shown: the look is asked of the shared style object, so nothing depends
    // on painting.
    void quietButtonIsALightCapsuleWithPrimaryText()
    {
        QWidget window;
        QPalette palette;
        palette.setColor(QPalette::Window, background);
        palette.setColor(QPalette::WindowText, Qt::black);
        window.setPalette(palette);
        auto *button = quietButton(new QPushButton(QStringLiteral("Cancel"), &window));
        button->resize(button->sizeHint());
        const Look look = QuietButtonStyle::instance()->currentLook(button);
        QCOMPARE(look.text, QColor(Qt::black));
        QCOMPARE(look.fill, Palette::fill.resolved(false));
        QCOMPARE(look.border, Palette::hairline.resolved(false));
        button->setEnabled(false);
        QCOMPARE(QuietButtonStyle::instance()->currentLook(button).text, Palette::tertiary(button));
    }
};

TAVO_TEST_MAIN(TestBrandButton)
#include "test_brand_button.moc"
