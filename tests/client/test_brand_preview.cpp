// The brand preview as drawn: the still frame fetched from a loopback server fills or bands the frame, a
// missing one leaves the placeholder, and the per-clip looks step on the clock's boundaries.
#include "../support/TestMain.h"
#include "AppModel.h"
#include "Views/Client/BrandPreview.h"

#include "../support/PictureServer.h"

#include <QStandardPaths>
#include <QTest>

using namespace tavo;

namespace {

bool reddish(QRgb c)
{
    return qRed(c) > 150 && qGreen(c) < 80 && qBlue(c) < 80;
}

// The frame's pixel at a point given in the preview's points (the frame sits inside the shadow margins).
QRgb pixelAt(BrandPreview &preview, QPointF point)
{
    const QImage image = preview.grab().toImage();
    const QPoint origin((preview.width() - int(preview.previewWidth())) / 2, 12);
    return image.pixel(origin + point.toPoint());
}

BrandKit kit(const QString &layout)
{
    BrandKit brand;
    brand.layout = layout;
    brand.captions.enabled = false;
    return brand;
}

CaptionStyleInfo style(const QString &id)
{
    CaptionStyleInfo s;
    s.id = id;
    s.name = id;
    s.y = 1300;
    return s;
}

} // namespace

class TestBrandPreview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void theStillFillsOrBandsTheFrame()
    {
        testsupport::PictureServer server({160, 90}, QColor(220, 20, 20), "/still.png");
        QVERIFY(server.isListening());
        AppModel store;
        BrandPreview preview(store, 210);
        preview.setBrand(kit(QStringLiteral("fill")));
        preview.show();
        QVERIFY(!preview.showsStill());
        QVERIFY(!reddish(pixelAt(preview, {105, 186})));

        preview.setFrame(QUrl(server.address(QStringLiteral("still.png"))));
        QTRY_VERIFY(preview.showsStill());
        // Filled: the middle of the picture covers the whole frame.
        QVERIFY(reddish(pixelAt(preview, {105, 186})));
        QVERIFY(reddish(pixelAt(preview, {105, 20})));

        // The whole picture: red in the band across the middle; above it a darker, blurred fill of itself.
        preview.setBrand(kit(QStringLiteral("fit")));
        QVERIFY(reddish(pixelAt(preview, {105, 186})));
        const QRgb above = pixelAt(preview, {105, 40});
        QVERIFY(qRed(above) > qGreen(above) + 60);
        QVERIFY(qRed(above) < 220 - 20); // darkened

        // A still that cannot be had leaves the placeholder.
        preview.setFrame(QUrl(server.address(QStringLiteral("gone.png"))));
        // Answered before the function ends: a request still in flight at the program's exit left Qt's
        // network objects behind, which the leak check counted.
        QTRY_COMPARE(server.requests, 2);
        QTest::qWait(50);
        QTRY_VERIFY(!preview.showsStill());
        QVERIFY(!reddish(pixelAt(preview, {105, 186})));
    }

    // Per clip, the look follows the clock: the step timer fires on the next 1.6-second boundary.
    void looksStepOnTheClock()
    {
        AppModel store;
        store.setCaptionStyles(
            {style(QStringLiteral("a")), style(QStringLiteral("b")), style(QStringLiteral("c"))});
        BrandPreview preview(store, 210);
        qint64 now = 978307200000 + 1600 * 30 - 20; // 20 ms before step 30 (30 % 3 == 0)
        preview.setClock([&now] { return now; });
        BrandKit brand = kit(QStringLiteral("fill"));
        brand.captions.enabled = true;
        brand.captions.style = QStringLiteral("word_level");
        preview.setBrand(brand);
        QCOMPARE(preview.caption(), BrandPreview::Caption::built);
        QCOMPARE(preview.shownLook()->style.id, QStringLiteral("c")); // step 29
        QVERIFY(!preview.stepTimer()->isActive());                    // only while shown
        preview.show();
        QVERIFY(preview.stepTimer()->isActive());
        QCOMPARE(preview.stepTimer()->interval(), 20);
        now += 20;
        QTRY_COMPARE(preview.shownLook()->style.id, QStringLiteral("a"));
        QCOMPARE(preview.stepTimer()->interval(), 1600);
        QCOMPARE(*preview.captionCentre(), QPointF(105, 1300 * 210.0 / 1080));
        preview.hide();
        QVERIFY(!preview.stepTimer()->isActive());
    }
};

TAVO_TEST_MAIN(TestBrandPreview)
#include "test_brand_preview.moc"
