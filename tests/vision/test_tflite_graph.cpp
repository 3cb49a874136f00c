// The network runner on the segmentation networks the build fetched: their shapes, a sane answer, and damaged
// files refused (or, where the damage leaves a valid model, run) without reading or writing out of bounds.
#include "../support/TestMain.h"
#include "TfliteGraph.h"
#include "VisionTestSupport.h"

#include <QFile>
#include <QTest>

#include <cmath>

using namespace tavo::vision;

namespace {

QByteArray modelBytes(const char *name)
{
    QFile file(QString::fromStdString(visiontest::modelFolder()) + QLatin1Char('/') + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True when every value is a probability.
bool probabilities(const std::vector<float> &values)
{
    return std::all_of(values.begin(), values.end(),
                       [](float v) { return std::isfinite(v) && v >= 0 && v <= 1; });
}

} // namespace

class TfliteGraphTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void networksLoadAndRun_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("width");
        QTest::newRow("square") << "selfie_segmentation.tflite" << 256 << 256;
        QTest::newRow("landscape") << "selfie_segmentation_landscape.tflite" << 144 << 256;
    }
    void networksLoadAndRun()
    {
        QFETCH(QString, file);
        QFETCH(int, height);
        QFETCH(int, width);
        const QByteArray bytes = modelBytes(file.toUtf8().constData());
        QVERIFY2(!bytes.isEmpty(), "run scripts/fetch-segmentation-models.sh <build> first");
        std::string error;
        const auto graph = TfliteGraph::load({bytes.constData(), std::size_t(bytes.size())}, error);
        QVERIFY2(graph, error.c_str());
        QCOMPARE(graph->inputShape(), (TfliteGraph::Shape{height, width, 3}));
        QCOMPARE(graph->outputShape(), (TfliteGraph::Shape{height, width, 1}));
        // A flat mid-grey picture holds nobody: the network is sure of that nearly everywhere.
        const std::vector<float> grey(std::size_t(height * width * 3), 0.5f);
        const std::vector<float> &out = graph->run(grey.data());
        QCOMPARE(out.size(), std::size_t(height * width));
        QVERIFY(probabilities(out));
        QVERIFY(std::count_if(out.begin(), out.end(), [](float v) { return v < 0.5f; }) >
                long(out.size() * 9 / 10));
    }

    void damagedFiles()
    {
        const QByteArray bytes = modelBytes("selfie_segmentation.tflite");
        QVERIFY(!bytes.isEmpty());
        std::string error;
        QVERIFY(!TfliteGraph::load("", error));
        QCOMPARE(error, "not a TensorFlow Lite model");
        QVERIFY(!TfliteGraph::load("0123456789abcdef", error));
        QCOMPARE(error, "not a TensorFlow Lite model");
        QVERIFY(!TfliteGraph::loadFile("/no/such/model.tflite", error));
        QCOMPARE(error, "cannot open /no/such/model.tflite");

        // Cut short anywhere: refused with a reason.
        for (const qsizetype length : {qsizetype(8), qsizetype(64), qsizetype(4096), bytes.size() / 2,
                                       bytes.size() - 64, bytes.size() - 1}) {
            QVERIFY(!TfliteGraph::load({bytes.constData(), std::size_t(length)}, error));
            QVERIFY(!error.empty());
        }
        // A byte changed here and there: refused, or a model that runs within its tensors (the sanitizers
        // watch). The weights fill the middle of this file; the tables, shapes and offsets lie at its two
        // ends, so that is where the damage goes. Running takes a while, so only the first accepted ones run.
        const qsizetype weightsEnd = bytes.size() - 33 * 1024;
        int runs = 0;
        for (qsizetype at = 4; at < bytes.size(); at += at < 544 ? 17 : 331) {
            if (at >= 544 && at < weightsEnd)
                at = weightsEnd;
            for (const char change : {char(0x01), char(0x80)}) {
                QByteArray damaged = bytes;
                damaged[at] = char(damaged[at] ^ change);
                const auto graph =
                    TfliteGraph::load({damaged.constData(), std::size_t(damaged.size())}, error);
                if (!graph) {
                    QVERIFY(!error.empty());
                    continue;
                }
                const TfliteGraph::Shape in = graph->inputShape();
                const std::size_t count = std::size_t(in.height) * in.width * in.channels;
                if (runs < 12 && count <= 1024 * 1024) {
                    ++runs;
                    const std::vector<float> grey(count, 0.5f);
                    graph->run(grey.data());
                }
            }
        }
    }
};

TAVO_TEST_GUILESS_MAIN(TfliteGraphTest)
#include "test_tflite_graph.moc"
