// `snap` and `scroll` run as the engine runs them, against pages served from a loopback web server.
#include "../support/TestMain.h"
#include "PageSnapper.h"
#include "PageTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace visiontest;

namespace {

// The scroll position that the fixtures' two grey boxes show in a picture.
int shownPosition(const QImage &picture)
{
    const auto level = [&](int x) { return int(std::lround(qGray(picture.pixel(x, 80)) / 4.0)); };
    return 64 * level(80) + level(240);
}

QString frameName(int i)
{
    return QStringLiteral("frame-%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
}

} // namespace

class PageCaptureTest : public QObject {
    Q_OBJECT
private:
    PageServer m_server;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.ok()); }

    void snapSavesTheViewportAsADesktopBrowser()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // A PNG whatever the name says.
        const QString out = folder.filePath(QStringLiteral("shot.jpg"));
        const ToolRun run =
            runTool({"snap", m_server.address("visit"), "--out", out, "--width", "400", "--height", "700"});
        const QJsonObject report = reportOf(run);
        QCOMPARE(report.keys().size(), 3);
        QCOMPARE(report.value("width").toInt(), 400);
        QCOMPARE(report.value("height").toInt(), 700);
        QCOMPARE(report.value("out").toString(), out);

        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.read(8), QByteArray("\x89PNG\r\n\x1a\n"));
        const QImage picture(out, "PNG");
        QCOMPARE(picture.size(), QSize(400, 700));
        // The top of the page, and the long page cut at the viewport's bottom edge.
        QCOMPARE(picture.pixelColor(10, 10), QColor(255, 0, 0));
        QCOMPARE(picture.pixelColor(390, 690), QColor(0, 0, 255));

        // A second run keeps nothing of the first: the cookie the page set is gone.
        const ToolRun again = runTool({"snap", m_server.address("visit"), "--out", out});
        QCOMPARE(reportOf(again).value("height").toInt(), 1500);
        const auto visits = m_server.visits();
        QCOMPARE(visits.size(), std::size_t(2));
        for (const auto &visit : visits) {
            QCOMPARE(QString::fromStdString(visit.userAgent),
                     QString::fromUtf8(tavo::vision::desktopUserAgent.data(),
                                       int(tavo::vision::desktopUserAgent.size())));
            QCOMPARE(QString::fromStdString(visit.cookie), QString());
        }
    }

    void snapOfARefusedAddressFails()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString out = folder.filePath(QStringLiteral("shot.png"));
        const ToolRun run = runTool({"snap", QStringLiteral("http://127.0.0.1:%1/").arg(port), "--out", out});
        QCOMPARE(run.status, 1);
        QVERIFY(run.out.isEmpty());
        QCOMPARE(run.error, QByteArray("snap failed: net::ERR_CONNECTION_REFUSED\n"));
        QVERIFY(!QFile::exists(out));
    }

    void scrollEasesDownALongPage()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString out = folder.filePath(QStringLiteral("frames"));
        const ToolRun run = runTool(
            {"scroll", m_server.address("scroll.html"), "--out", out, "--seconds", "1", "--fps", "5"});
        QCOMPARE(
            QString::fromUtf8(run.out),
            QStringLiteral("{\"width\":1080,\"height\":960,\"frames\":5,\"out\":\"%1\",\"page_height\":5000,"
                           "\"title\":\"Scroll\"}")
                .arg(QString(out).replace(QLatin1String("/"), QLatin1String("\\/"))));
        QCOMPARE(reportOf(run).value("out").toString(), out);

        // Five positions over a travel of 1.5 viewports: at rest first, eased in and out to 1440 points.
        const QList<int> expected{0, 62, 537, 1207, 1440};
        QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name),
                 QStringList({frameName(0), frameName(1), frameName(2), frameName(3), frameName(4)}));
        for (int i = 0; i < 5; ++i) {
            const QImage picture(QDir(out).filePath(frameName(i)), "JPEG");
            QCOMPARE(picture.size(), QSize(1080, 960));
            QCOMPARE(shownPosition(picture), expected[i]);
        }
    }

    void scrollWithoutAPageHeightStaysAtTheTop()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // Missing parent folders are made; a folder in use is not emptied.
        const QString out = folder.filePath(QStringLiteral("a/b"));
        QVERIFY(QDir().mkpath(out));
        QFile earlier(QDir(out).filePath(frameName(9)));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("from an earlier run");
        earlier.close();

        const ToolRun run = runTool({"scroll", m_server.address("unmeasured.html"), "--out", out, "--height",
                                     "400", "--seconds", "1", "--fps", "5", "--distance", "6"});
        const QJsonObject report = reportOf(run);
        QCOMPARE(report.value("height").toInt(), 400);
        QCOMPARE(report.value("page_height").toDouble(), 400.0);
        QCOMPARE(report.value("title").toString(), QString());
        QCOMPARE(report.value("frames").toInt(), 5);
        for (int i = 0; i < 5; ++i) {
            const QImage picture(QDir(out).filePath(frameName(i)), "JPEG");
            QCOMPARE(picture.size(), QSize(1080, 400));
            QCOMPARE(shownPosition(picture), 0);
        }
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("from an earlier run"));
    }

    void scrollIntoAFileFails()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString out = folder.filePath(QStringLiteral("taken"));
        QFile file(out);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const ToolRun run = runTool({"scroll", m_server.address("scroll.html"), "--out", out});
        QCOMPARE(run.status, 1);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.error.startsWith("scroll failed: cannot make the folder " + out.toUtf8() + ": "),
                 run.error.constData());
    }

    // What a page hands over is read only up to a bound: a page of the web may answer the question for its
    // title with 33 Mi characters, and the run ends with a sentence saying what happened instead of taking
    // it all in.
    void aPageThatHandsOverTooMuchFails()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString out = folder.filePath(QStringLiteral("frames"));
        const ToolRun run = runTool(
            {"scroll", m_server.address("endless-title.html"), "--out", out, "--seconds", "1", "--fps", "5"});
        QCOMPARE(run.status, 1);
        QVERIFY(run.out.isEmpty());
        QCOMPARE(run.error,
                 QByteArray("scroll failed: the browser sent more than 32 MiB in one message, more "
                            "than a 1080x960 page ever needs\n"));
    }

    // The bound stands above the largest picture of a frame: noise, which no compression shrinks, on a
    // 1080x1920 page.
    void aPictureOfNoiseIsWithinTheBound()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString out = folder.filePath(QStringLiteral("noise.png"));
        const ToolRun run = runTool(
            {"snap", m_server.address("noise.html"), "--out", out, "--width", "1080", "--height", "1920"});
        QCOMPARE(reportOf(run).value("height").toInt(), 1920);
        // Three bytes a pixel at least: the picture did not compress.
        QVERIFY2(QFileInfo(out).size() > 1080 * 1920 * 3, qPrintable(QString::number(QFileInfo(out).size())));
        QCOMPARE(QImage(out, "PNG").size(), QSize(1080, 1920));
    }

    // Each dialog holds the page until it is answered; the page turns green once those during its load were
    // dismissed, blue once a later one was too, and red if a confirmation or a prompt was accepted.
    void dialogsAreDismissedAtOnce()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString shot = folder.filePath(QStringLiteral("shot.png"));
        const ToolRun snapped = runTool(
            {"snap", m_server.address("dialogs.html"), "--out", shot, "--width", "400", "--height", "700"});
        QCOMPARE(reportOf(snapped).value("height").toInt(), 700);
        QCOMPARE(QImage(shot, "PNG").pixelColor(380, 680), QColor(0, 255, 255));

        // Every scroll opens dialogs as well, and the page still moves on to the end of its travel.
        const QString frames = folder.filePath(QStringLiteral("frames"));
        const ToolRun scrolled = runTool(
            {"scroll", m_server.address("dialogs.html"), "--out", frames, "--seconds", "1", "--fps", "5"});
        const QJsonObject report = reportOf(scrolled);
        QCOMPARE(report.value("frames").toInt(), 5);
        QCOMPARE(report.value("title").toString(), QStringLiteral("Dialogs"));
        for (int i = 0; i < 5; ++i) {
            const QImage picture(QDir(frames).filePath(frameName(i)), "JPEG");
            QCOMPARE(picture.size(), QSize(1080, 960));
            const QColor background = picture.pixelColor(700, 800);
            QVERIFY2(background.red() < 8 && background.green() > 247 && background.blue() > 247,
                     qPrintable(QStringLiteral("frame %1: %2").arg(i).arg(background.name())));
        }
        QCOMPARE(shownPosition(QImage(QDir(frames).filePath(frameName(4)), "JPEG")), 1440);
    }

    // The path and the system's reason: a parent that is a file, a picture name taken by a folder. Neither
    // depends on permissions, which do not hold back the superuser.
    void aFileThatCannotBeWrittenIsReportedWithTheReason()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString notAFolder = folder.filePath(QStringLiteral("plain"));
        QFile plain(notAFolder);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        const QString shot = notAFolder + QStringLiteral("/shot.png");
        const ToolRun snapped = runTool({"snap", m_server.address("still.html"), "--out", shot});
        QCOMPARE(snapped.status, 1);
        QVERIFY(snapped.out.isEmpty());
        QCOMPARE(snapped.error, "snap failed: cannot write " + shot.toUtf8() + ": Not a directory\n");

        const QString frames = folder.filePath(QStringLiteral("frames"));
        QVERIFY(QDir().mkpath(QDir(frames).filePath(frameName(0))));
        const ToolRun scrolled = runTool(
            {"scroll", m_server.address("still.html"), "--out", frames, "--seconds", "1", "--fps", "5"});
        QCOMPARE(scrolled.status, 1);
        QVERIFY(scrolled.out.isEmpty());
        QCOMPARE(scrolled.error, "scroll failed: cannot write " +
                                     QDir(frames).filePath(frameName(0)).toUtf8() + ": Is a directory\n");
        // Nothing is left behind beside the folder in the way.
        QCOMPARE(QDir(frames).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({frameName(0)}));
    }
};

TAVO_TEST_GUILESS_MAIN(PageCaptureTest)
#include "test_page_capture.moc"
