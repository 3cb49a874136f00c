// `faces` end to end on people: the example face photographs Debian installs with dlib's documentation, made
// into clips with ffmpeg; faces, prints, a moving mouth and a letterboxed picture.
#include "../support/TestMain.h"
#include "VisionTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace tavo::vision;
using visiontest::analyse;
using visiontest::stillClip;

namespace {

// Where the inner lips of the one face in a photograph lie, in its pixels.
struct MouthBox {
    // The vertical values count down from the top edge, so bottom is the larger of the two, as
    // ffmpeg's crop and overlay filters expect.
    double left = 0, right = 0, top = 0, bottom = 0;
};

// Decodes the first frame of a clip, runs the real face detector on it and converts the inner lips
// to pixels. It gives nothing when the clip cannot be read, when the frame has no picture, or when
// there is not exactly one face with lips found.
std::optional<MouthBox> locateMouth(const QString &clip)
{
    FfmpegVideoReader reader;
    const auto info = reader.open(clip.toStdString());
    if (!info)
        return std::nullopt;
    // Decoding at the natural size keeps the result in the pixels of the picture the clip was made
    // from; at a smaller size the positions would have to be scaled back.
    const int width = static_cast<int>(info->naturalWidth), height = static_cast<int>(info->naturalHeight);
    if (!reader.prepare(width, height, 0, info->duration) || !reader.start())
        return std::nullopt;
    const auto frame = reader.next();
    if (!frame || !frame->hasPicture)
        return std::nullopt;
    const auto faces = visiontest::faceDetector().detect(frame->picture);
    if (faces.size() != 1 || !faces[0].innerLips)
        return std::nullopt;
    const NormalizedBox &b = faces[0].box;
    // The limits start inside out, so the first lip point replaces all four of them.
    MouthBox mouth{1e9, -1e9, 1e9, -1e9};
    for (const Point &p : *faces[0].innerLips) {
        // A lip point is a fraction of the face box, and the box a fraction of the picture
        // measured from the bottom left. In a picture 400 high, a box at 0.5 with height 0.3 and a
        // point at 0.2 give 1 - (0.5 + 0.06) = 0.44, which is row 176 from the top.
        const double x = (b.x + p.x * b.width) * width;
        const double y = (1 - (b.y + p.y * b.height)) * height;
        mouth.left = std::min(mouth.left, x);
        mouth.right = std::max(mouth.right, x);
        mouth.top = std::min(mouth.top, y);
        mouth.bottom = std::max(mouth.bottom, y);
    }
    return mouth;
}

bool inUnitRange(double v)
{
    // Both ends belong to the range, and a NaN fails because its comparisons are false.
    return v >= 0 && v <= 1;
}

} // namespace

class FacesPeopleTest : public QObject {
    Q_OBJECT
private:
    // The folder lives as long as the test object, so the clips stay until all tests have run. The
    // tests share it and therefore write under different names.
    QTemporaryDir m_folder;
    QString path(const QString &name) const { return m_folder.filePath(name); }

private Q_SLOTS:
    // Qt Test runs this first and skips the other tests if it fails, so missing photographs show
    // up once, with the package that brings them.
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QVERIFY2(QFile::exists(visiontest::facePhoto("2008_002506.jpg")), "libdlib19.1 documentation photos");
    }

    void facesOnPhotographs_data()
    {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<int>("faces");
        QTest::newRow("three people") << "2008_002506.jpg" << 3;
        QTest::newRow("one close face") << "Tom_Cruise_avp_2014_4.jpg" << 1;
        QTest::newRow("two people") << "2008_001009.jpg" << 2;
    }
    // Runs the whole analysis on a clip made from one photograph and checks ranges instead of
    // exact values, since the real detector decides the positions.
    void facesOnPhotographs()
    {
        QFETCH(QString, photo);
        QFETCH(int, faces);
        const QString clip = path(photo + ".mp4");
        QVERIFY(stillClip(visiontest::facePhoto(photo), clip, 0.2, 10));
        const QJsonObject report = analyse(clip, {"--fps", "1", "--text-every", "0", "--width", "320"});
        const QJsonArray frames = report.value("frames").toArray();
        // At one sample a second, this short clip gives a single frame.
        QCOMPARE(frames.size(), 1);
        const QJsonObject frame = frames[0].toObject();
        const QJsonArray found = frame.value("faces").toArray();
        QCOMPARE(found.size(), faces);
        QVERIFY(!frame.contains("subject")); // a usable face is there
        for (const QJsonValue &value : found) {
            const QJsonObject face = value.toObject();
            const double x = face.value("x").toDouble(), y = face.value("y").toDouble();
            const double w = face.value("w").toDouble(), h = face.value("h").toDouble();
            // The box has to lie wholly inside the picture, hence the sums: x and y are its top
            // left corner, and adding the size must not pass 1.
            QVERIFY(inUnitRange(x) && inUnitRange(y) && w > 0 && h > 0.05 && x + w <= 1 && y + h <= 1);
            const double mouth = face.value("mouth").toDouble(), lip = face.value("lip").toDouble();
            // The mouth value is the lips' opening divided by their width, so it may exceed 1 for
            // a wide open mouth. The lip value is the opening as a fraction of the face box.
            QVERIFY2(mouth > 0 && mouth <= 2, qPrintable(QString::number(mouth)));
            QVERIFY2(lip > 0 && lip <= 0.5, qPrintable(QString::number(lip)));
            QVERIFY(face.value("conf").toDouble() >= 0.5 && face.value("conf").toDouble() < 1);
            // The photograph fills the frame without black bars, so its band runs from 0 to 1.
            QCOMPARE(face.value("top").toDouble(), 0.0);
            QCOMPARE(face.value("bottom").toDouble(), 1.0);
            QCOMPARE(face.value("print").toArray().size(), 64); // the first frame is a print frame
        }
    }

    // Checks three things about prints: their form, that neighbouring faces in the list differ,
    // and that a second analysis of the same clip gives an equal report.
    void differentPeopleHaveDifferentPrints()
    {
        const QString clip = path("group.mp4");
        QVERIFY(stillClip(visiontest::facePhoto("2008_002506.jpg"), clip, 0.2, 10));
        const QJsonObject report =
            analyse(clip, {"--fps", "1", "--text-every", "0", "--print-size", "32", "--width", "320"});
        const QJsonArray faces = report.value("frames").toArray()[0].toObject().value("faces").toArray();
        QCOMPARE(faces.size(), 3);
        std::vector<std::vector<double>> prints;
        for (const QJsonValue &face : faces) {
            std::vector<double> print;
            for (const QJsonValue &v : face.toObject().value("print").toArray())
                print.push_back(v.toDouble());
            QCOMPARE(print.size(), std::size_t(32));
            // A sum below 0.05 over 32 entries puts the mean within about 0.0016 of 0, and squares
            // between 0.98 and 1.02 put the length within about 0.01 of 1.
            double sum = 0, squares = 0;
            for (double v : print) {
                sum += v;
                squares += v * v;
            }
            QVERIFY(std::abs(sum) < 0.05);         // mean 0
            QVERIFY(std::abs(squares - 1) < 0.02); // length 1
            prints.push_back(print);
        }
        QVERIFY(prints[0] != prints[1] && prints[1] != prints[2]);
        // The same input gives the same prints.
        QCOMPARE(analyse(clip, {"--fps", "1", "--text-every", "0", "--print-size", "32", "--width", "320"}),
                 report);
    }

    // Builds a talking face from a single photograph: finds the mouth with the real detector,
    // stretches that band more in each frame, and expects the reported opening to grow with it.
    void movingMouthIsSeenMoving()
    {
        const QString photo = path("face.png");
        // The photograph is brought to a fixed size first, so the mouth found in the still clip
        // and the band cut by the filters share the same pixels. Both sides are even, as yuv420p
        // needs.
        QVERIFY(visiontest::ffmpeg(
            {"-i", visiontest::facePhoto("Tom_Cruise_avp_2014_4.jpg"), "-vf", "scale=282:400", photo}));
        const QString still = path("face-still.mp4");
        QVERIFY(stillClip(photo, still, 0.2, 10));
        const auto mouth = locateMouth(still);
        QVERIFY(mouth);

        // Each frame stretches a band around the mouth a little more, about its middle: one ffmpeg run makes
        // the frames as branches of one picture and joins them four a second.
        const int frames = 8;
        const double mouthWidth = mouth->right - mouth->left;
        // The band is half as high as the mouth is wide, and at least 8 pixels. A mouth 40 wide
        // gives a band of 20, and lips between rows 170 and 180 put its top at 175 - 10 = 165.
        const int bandHeight = std::max(8, static_cast<int>(std::lround(mouthWidth * 0.5)));
        const int bandTop =
            static_cast<int>(std::lround((mouth->top + mouth->bottom) / 2 - bandHeight / 2.0));
        // A margin of 15 percent on either side makes the band 1.3 mouths wide: a mouth at 120
        // that is 40 wide gives a band at 114 that is 52 wide.
        const int bandLeft = static_cast<int>(std::lround(mouth->left - mouthWidth * 0.15));
        const int bandWidth = static_cast<int>(std::lround(mouthWidth * 1.3));
        QString graph = QString("[0]split=%1").arg(frames);
        for (int k = 0; k < frames; ++k)
            graph += QString("[s%1]").arg(k);
        graph += QLatin1Char(';');
        for (int k = 0; k < frames; ++k) {
            // The growth is rounded for one side and then doubled, so it is even and splits
            // equally above and below. A band of 20 at k = 3 gains 2 times 5 and becomes 30; with
            // its top at 165 it is laid at 160.
            const int stretched = bandHeight + 2 * static_cast<int>(std::lround(bandHeight * 0.08 * k));
            // One copy of the picture stays whole while the band is cropped from another, made
            // taller and laid back over the first. The first arg call fills every %1 with k, so
            // the labels of the branches do not collide.
            graph += QString("[s%1]split[b%1][m%1];[m%1]crop=%2:%3:%4:%5,scale=%2:%6[t%1];[b%1][t%1]overlay=%"
                             "4:%7[o%1];")
                         .arg(k)
                         .arg(bandWidth)
                         .arg(bandHeight)
                         .arg(bandLeft)
                         .arg(bandTop)
                         .arg(stretched)
                         .arg(bandTop - (stretched - bandHeight) / 2);
        }
        for (int k = 0; k < frames; ++k)
            graph += QString("[o%1]").arg(k);
        // The joined pictures get new times: frame N is placed at N/4 seconds, so frame 3 stands
        // at 0.75.
        graph += QString("concat=n=%1,setpts=N/4/TB").arg(frames);
        const QString clip = path("talking.mp4");
        QVERIFY(visiontest::ffmpeg({"-i", photo, "-filter_complex", graph, "-r", "4", "-c:v", "libx264",
                                    "-pix_fmt", "yuv420p", "-crf", "12", clip}));

        // Four samples a second match the clip's rate, so every stretched picture is analysed and
        // the sizes can be compared.
        const QJsonObject report = analyse(clip, {"--fps", "4", "--text-every", "0", "--print-every", "0"});
        const QJsonArray sampled = report.value("frames").toArray();
        QCOMPARE(sampled.size(), frames);
        std::vector<double> openness;
        for (const QJsonValue &frame : sampled) {
            const QJsonArray faces = frame.toObject().value("faces").toArray();
            QCOMPARE(faces.size(), 1);
            openness.push_back(faces[0].toObject().value("mouth").toDouble());
        }
        // The openings are written out so that a failing check shows the whole sequence.
        QString trace;
        for (double v : openness)
            trace += QString::number(v, 'f', 3) + QLatin1Char(' ');
        int rises = 0;
        for (std::size_t k = 1; k < openness.size(); ++k)
            rises += openness[k] > openness[k - 1];
        QVERIFY2(openness.back() > openness.front() + 0.1, qPrintable(trace));
        // Eight frames make seven steps, and five of them must rise. Two may stall or fall back,
        // as the detector places the lips afresh in each frame.
        QVERIFY2(rises >= frames - 3, qPrintable(trace));
    }

    void letterboxedPictureGivesItsBand()
    {
        // A 16:9 picture centred in a 9:16 frame, black above and below.
        const QString clip = path("letterbox.mp4");
        // The picture is 202 rows high and starts at row 219 of 640, which is (640 - 202) / 2. Its
        // band therefore runs from 219/640 = 0.342 to 421/640 = 0.658.
        QVERIFY(stillClip(visiontest::facePhoto("2008_002506.jpg"), clip, 0.2, 10,
                          "scale=360:202,pad=360:640:0:219:black"));
        const QJsonObject report = analyse(clip, {"--fps", "1", "--text-every", "0", "--print-every", "0"});
        QCOMPARE(report.value("width").toInt(), 360);
        QCOMPARE(report.value("height").toInt(), 640);
        const QJsonArray faces = report.value("frames").toArray()[0].toObject().value("faces").toArray();
        QVERIFY(!faces.isEmpty());
        for (const QJsonValue &face : faces) {
            // The allowance of 0.005 is about three rows out of 640.
            QVERIFY(std::abs(face.toObject().value("top").toDouble() - 0.342) <= 0.005);
            QVERIFY(std::abs(face.toObject().value("bottom").toDouble() - 0.658) <= 0.005);
        }
    }
};

TAVO_TEST_GUILESS_MAIN(FacesPeopleTest)
#include "test_faces_people.moc"
