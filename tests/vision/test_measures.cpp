// The frame and face measures on synthetic luma planes and landmark sets.
#include "../support/TestMain.h"
#include "FeaturePrint.h"
#include "Measures.h"

#include <QTest>

#include <cmath>
#include <numeric>

using namespace tavo::vision;

namespace {

// A luma plane (and a neutral chroma plane) owned by the test, with a stride wider than the picture.
struct TestPicture {
    int width, height, stride;
    std::vector<std::uint8_t> luma;
    std::vector<std::uint8_t> chroma;

    TestPicture(int w, int h, std::uint8_t value = 128)
        : width(w), height(h), stride(w + 13), luma(static_cast<std::size_t>(stride * h), 0xEE),
          chroma(static_cast<std::size_t>(w * (h / 2)), 128)
    {
        fillRows(0, h, value);
    }
    void fillRows(int y0, int y1, std::uint8_t value)
    {
        for (int y = y0; y < y1; ++y)
            std::fill_n(&luma[static_cast<std::size_t>(y * stride)], width, value);
    }
    void fill(int x0, int y0, int x1, int y1, std::uint8_t value)
    {
        for (int y = y0; y < y1; ++y)
            std::fill_n(&luma[static_cast<std::size_t>(y * stride + x0)], x1 - x0, value);
    }
    Picture picture() const
    {
        return {{luma.data(), width, height, stride}, {chroma.data(), width / 2, height / 2, width}};
    }
};

FaceObservation withLips(std::vector<Point> points)
{
    FaceObservation face;
    face.box = {0.4, 0.4, 0.2, 0.2};
    face.confidence = 0.9f;
    face.innerLips = std::move(points);
    return face;
}

NormalizedBox centredFace(double centreX, double centreYFromTop, double size = 0.1)
{
    return {centreX - size / 2, 1 - centreYFromTop - size / 2, size, size};
}

} // namespace

class MeasuresTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signatureOfUniformFrame()
    {
        const TestPicture frame(64, 36, 128);
        const std::vector<float> cells = signature(frame.picture());
        QCOMPARE(cells.size(), std::size_t(144));
        for (float v : cells)
            QCOMPARE(v, 128.0f);
    }

    void signatureOfHalfBlackHalfWhite()
    {
        TestPicture frame(160, 90, 235);
        frame.fillRows(0, 45, 16);
        const std::vector<float> cells = signature(frame.picture());
        QCOMPARE(cells.size(), std::size_t(144));
        for (int c = 0; c < 16; ++c) {
            for (int r = 0; r < 4; ++r)
                QCOMPARE(cells[r * 16 + c], 16.0f);
            for (int r = 5; r < 9; ++r)
                QCOMPARE(cells[r * 16 + c], 235.0f);
            // Cell row 4 covers rows 40 to 49 and samples rows 40, 44 (black) and 48 (white).
            QCOMPARE(cells[4 * 16 + c], (16.0f * 2 + 235.0f) / 3);
        }
    }

    void signatureSamplesEveryFourthPixel()
    {
        // Pixels off the sampling grid never count: only rows and columns 0, 4, 8 ... of each cell are read.
        TestPicture frame(64, 36, 100);
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 64; ++x)
                if (x % 4 != 0 || y % 4 != 0)
                    frame.luma[static_cast<std::size_t>(y * frame.stride + x)] = 0;
        for (float v : signature(frame.picture()))
            QCOMPARE(v, 100.0f);
    }

    void signatureOfUnreadableFrame()
    {
        QVERIFY(signature(Picture{}).empty());
        const TestPicture tiny(8, 4);
        // Cells without a sample are 0, not a division by zero.
        const std::vector<float> cells = signature(tiny.picture());
        QCOMPARE(cells.size(), std::size_t(144));
        QCOMPARE(cells[0], 0.0f);
    }

    void mouthMeasures_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<bool>("landmarks");
        QTest::addColumn<double>("mouth");
        QTest::addColumn<double>("lip");
        QTest::newRow("closed on one line")
            << QList<QPointF>{{0.3, 0.3}, {0.4, 0.3}, {0.5, 0.3}, {0.6, 0.3}, {0.7, 0.3}} << true << 0.0
            << 0.0;
        QTest::newRow("open, capped")
            << QList<QPointF>{{0.4, 0.1}, {0.6, 0.1}, {0.6, 0.6}, {0.4, 0.6}} << true << 2.0 << 0.5;
        QTest::newRow("ordinary") << QList<QPointF>{{0.3, 0.2}, {0.5, 0.25}, {0.7, 0.2}, {0.5, 0.15}} << true
                                  << 0.25 << 0.1;
        QTest::newRow("lip gap capped")
            << QList<QPointF>{{0.0, 0.0}, {0.2, 0.9}, {0.4, 0.0}, {0.6, 0.9}} << true << 1.5 << 0.5;
        QTest::newRow("three points")
            << QList<QPointF>{{0.3, 0.2}, {0.5, 0.4}, {0.7, 0.2}} << true << 0.0 << 0.0;
        QTest::newRow("no landmarks") << QList<QPointF>{} << false << 0.0 << 0.0;
        QTest::newRow("no width") << QList<QPointF>{{0.5, 0.1}, {0.5, 0.2}, {0.5, 0.3}, {0.50005, 0.4}}
                                  << true << 0.0 << 0.3;
    }
    void mouthMeasures()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(bool, landmarks);
        QFETCH(double, mouth);
        QFETCH(double, lip);
        FaceObservation face = withLips({});
        if (landmarks) {
            std::vector<Point> lips;
            for (const QPointF &p : points)
                lips.push_back({p.x(), p.y()});
            face.innerLips = lips;
        } else {
            face.innerLips.reset();
        }
        QVERIFY(std::abs(mouthOpenness(face) - mouth) < 1e-9);
        QVERIFY(std::abs(lipGap(face) - lip) < 1e-9);
    }

    void bandOfLetterboxedPicture()
    {
        // A 16:9 picture centred in a 9:16 frame: 219 dark rows above and below a 202-row picture.
        TestPicture frame(360, 640, 16);
        frame.fillRows(219, 421, 120);
        const Band band = pictureBand(frame.picture(), centredFace(0.5, 0.5));
        QCOMPARE(band.top, 219.0 / 640);
        QCOMPARE(band.bottom, 421.0 / 640);
        QCOMPARE(std::round(band.top * 1000) / 1000, 0.342);
        QCOMPARE(std::round(band.bottom * 1000) / 1000, 0.658);
    }

    void bandWithoutBars()
    {
        const TestPicture frame(640, 360, 120);
        const Band band = pictureBand(frame.picture(), centredFace(0.5, 0.5));
        QCOMPARE(band.top, 0.0);
        QCOMPARE(band.bottom, 1.0);
    }

    void bandIgnoresThinDarkLines()
    {
        // Run length is 640 / 28 = 22 rows; a 10-row dark stripe is a line in the picture, not a bar.
        TestPicture frame(360, 640, 120);
        frame.fillRows(100, 110, 16);
        frame.fillRows(500, 530, 16);
        const Band band = pictureBand(frame.picture(), centredFace(0.5, 0.5));
        QCOMPARE(band.top, 0.0);
        QCOMPARE(band.bottom, 500.0 / 640);
    }

    void bandLooksOnlyAtTheStripAroundTheFace()
    {
        // A dark column beside the face's strip does not matter; a bright patch inside it breaks the bar.
        TestPicture frame(360, 640, 16);
        frame.fillRows(219, 421, 120);
        frame.fill(0, 0, 60, 640, 120);
        const Band band = pictureBand(frame.picture(), centredFace(0.5, 0.5));
        QCOMPARE(band.top, 219.0 / 640);

        frame.fill(150, 0, 210, 219, 120); // the strip is x 136 to 223
        QCOMPARE(pictureBand(frame.picture(), centredFace(0.5, 0.5)).top, 0.0);
    }

    void bandOfNarrowFrameAtTheEdge()
    {
        TestPicture frame(70, 200, 16);
        frame.fillRows(60, 140, 120);
        // The strip of a face centred on the left edge is 0 to 8 pixels: too narrow to judge.
        Band band = pictureBand(frame.picture(), centredFace(0.0, 0.5));
        QCOMPARE(band.top, 0.0);
        QCOMPARE(band.bottom, 1.0);
        band = pictureBand(frame.picture(), centredFace(0.5, 0.5));
        QCOMPARE(band.top, 60.0 / 200);
        QCOMPARE(band.bottom, 140.0 / 200);
    }

    void bandOfFaceOutsideTheFrame()
    {
        TestPicture frame(360, 640, 16);
        frame.fillRows(219, 421, 120);
        // A box reported partly off the frame is held to it, never read outside it.
        const Band band = pictureBand(frame.picture(), {-0.5, 1.2, 0.2, 0.2});
        QVERIFY(band.top >= 0 && band.bottom <= 1);
        QCOMPARE(pictureBand(Picture{}, centredFace(0.5, 0.5)).bottom, 1.0);
    }

    void poolingAveragesBuckets()
    {
        // 768 values pooled to 64: buckets of 12, bucket i holding the values i - 5.5 ... i + 5.5 (mean i).
        std::vector<float> raw;
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 12; ++j)
                raw.push_back(static_cast<float>(i) + (static_cast<float>(j) - 5.5f));
        const auto pooled = poolPrint(raw, 64);
        QVERIFY(pooled);
        QCOMPARE(pooled->size(), std::size_t(64));
        // Means 0..63 less their mean 31.5, over the length of that vector (21840 is the sum of its squares),
        // in single precision and rounded to 3 decimals.
        for (int i = 0; i < 64; ++i) {
            const float expected = (static_cast<float>(i) - 31.5f) / std::sqrt(21840.0f);
            QCOMPARE((*pooled)[i], std::round(expected * 1000.0f) / 1000.0f);
        }
        const double length =
            std::sqrt(std::inner_product(pooled->begin(), pooled->end(), pooled->begin(), 0.0));
        QVERIFY(std::abs(length - 1) < 0.01);
    }

    void poolingLeavesTheRemainderOut()
    {
        // 70 values into 32: buckets of 2, the last 6 values unused.
        std::vector<float> raw(70, 0.0f);
        raw[0] = 1;
        std::fill(raw.begin() + 64, raw.end(), 1000.0f);
        const auto pooled = poolPrint(raw, 32);
        QVERIFY(pooled);
        QVERIFY((*pooled)[0] > 0.9f);
        QVERIFY((*pooled)[31] < 0);
    }

    void poolingGivesNone()
    {
        QVERIFY(!poolPrint(std::vector<float>(32, 1.0f), 64));   // fewer values than asked for
        QVERIFY(!poolPrint(std::vector<float>(768, 0.25f), 64)); // no variation: no direction
    }

    void facePrintOfARegion()
    {
        TestPicture frame(320, 180, 90);
        frame.fill(100, 40, 220, 160, 200);
        frame.fill(140, 60, 180, 100, 30);
        const Picture picture = frame.picture();
        const NormalizedBox face{0.4, 0.4, 0.2, 0.25};

        const auto print = facePrint(picture, face, 64);
        QVERIFY(print);
        QCOMPARE(print->size(), std::size_t(64));
        // Stable: the same picture gives the same print.
        QCOMPARE(facePrint(picture, face, 64), print);
        // Every description has 768 values: 768 can be pooled, 769 cannot.
        QCOMPARE(featurePrint(picture, face)->size(), std::size_t(featurePrintLength));
        QVERIFY(facePrint(picture, face, 768));
        QVERIFY(!facePrint(picture, face, 769));

        // Another picture gives another print.
        TestPicture other(320, 180, 90);
        other.fill(0, 0, 160, 180, 220);
        QVERIFY(facePrint(other.picture(), face, 64) != print);
    }

    void facePrintAtTheEdges()
    {
        TestPicture frame(320, 180, 90);
        frame.fill(0, 0, 16, 16, 220);
        // A face at the corner: the clipped region is still larger than 0.01 a side.
        QVERIFY(facePrint(frame.picture(), {-0.05, 0.9, 0.1, 0.1}, 64));
        // A region that is nearly all outside the frame gives none.
        QVERIFY(!facePrint(frame.picture(), {1.045, 0.5, 0.1, 0.1}, 64));
        QVERIFY(!facePrint(frame.picture(), {0.5, 1.1, 0.1, 0.1}, 64));
        QVERIFY(!facePrint(Picture{}, {0.4, 0.4, 0.2, 0.2}, 64));
    }
};

TAVO_TEST_GUILESS_MAIN(MeasuresTest)
#include "test_measures.moc"
