#include "../support/PictureChecks.h"
#include "../support/TestMain.h"
#include "ColourChecks.h"
#include "Engine/WorkPool.h"
#include "Views/Format.h"
#include "Views/Kit/ClipPoster.h"
#include "Views/Kit/Surface.h"
#include "Views/PosterCache.h"
#include "Views/Theme.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavo;

using colourcheck::lightPalette;
using colourcheck::near;
using colourcheck::over;

namespace {

// Gives a JPEG file an orientation tag "turn a quarter clockwise" (Qt's writer turns the pixels instead).
bool tagToTurnAQuarter(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray jpeg = file.readAll();
    if (!jpeg.startsWith("\xFF\xD8"))
        return false;
    // APP1 "Exif": a big-endian TIFF header and one entry, Orientation (0x0112) = 6.
    static const char exif[] = "\xFF\xE1\x00\x22"
                               "Exif\x00\x00"
                               "MM\x00\x2A\x00\x00\x00\x08"
                               "\x00\x01"
                               "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
                               "\x00\x00\x00\x00";
    jpeg.insert(2, QByteArray(exif, sizeof exif - 1));
    return file.seek(0) && file.write(jpeg) == jpeg.size();
}

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(30, 30, 32));
    p.setColor(QPalette::WindowText, Qt::white);
    return p;
}

// The process's time zone for one scope; local time follows TZ at each conversion.
class ZoneScope {
public:
    explicit ZoneScope(const char *zone) : saved(qgetenv("TZ")), had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope()
    {
        if (had)
            qputenv("TZ", saved);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray saved;
    bool had;
};

} // namespace

class TestTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void dynamicColoursFollowTheWindowTheyAreDrawnIn()
    {
        // Two windows at once, one dark and one light: each card shows its own value.
        QWidget dark, light;
        dark.setPalette(darkPalette());
        light.setPalette(lightPalette());
        QCOMPARE(Palette::card.resolved(&dark), QColor::fromRgbF(1, 1, 1, 0.04f));
        QCOMPARE(Palette::card.resolved(&light), QColor::fromRgbF(1, 1, 1, 1));
        QCOMPARE(Palette::markText.resolved(&light), QColor::fromRgbF(0.6f, 0.43f, 0.0f));
        QCOMPARE(Palette::markText.resolved(&dark), QColor::fromRgbF(0.957f, 0.761f, 0.106f));
        // Fixed colours are the same everywhere, and wait is mark under another name.
        QCOMPARE(Palette::mark.resolved(&dark), Palette::mark.resolved(&light));
        QCOMPARE(Palette::mark.resolved(&light), QColor(244, 194, 27));
        QCOMPARE(Palette::wait, Palette::mark);
        QCOMPARE(Palette::strip, Palette::ink);
        QVERIFY(!Palette::go.isDynamic());
        QVERIFY(Palette::hairline.isDynamic());

        // Drawn: the same surface type paints white in the light window and nearly the dark window colour in
        // the dark one.
        auto *darkCard = new Surface(8, Palette::card, &dark);
        auto *lightCard = new Surface(8, Palette::card, &light);
        for (Surface *card : {darkCard, lightCard})
            card->resize(60, 40);
        const QImage darkPixels = darkCard->grab().toImage();
        const QImage lightPixels = lightCard->grab().toImage();
        QVERIFY(near(lightPixels.pixelColor(30, 20), Qt::white, 2));
        QVERIFY(near(darkPixels.pixelColor(30, 20),
                     over(QColor::fromRgbF(1, 1, 1, 0.04f), QColor(30, 30, 32)), 2));
    }

    void surfaceStrokesAHairlineInsideItsEdge()
    {
        QWidget light;
        light.setPalette(lightPalette());
        auto *card = new Surface(0, Palette::card, &light);
        card->resize(40, 30);
        const QImage pixels = card->grab().toImage();
        const QColor edge = over(Palette::hairline.resolved(false), Qt::white);
        QVERIFY(near(pixels.pixelColor(0, 15), edge, 2));
        QVERIFY(near(pixels.pixelColor(20, 0), edge, 2));
        QVERIFY(near(pixels.pixelColor(39, 15), edge, 2));
        QVERIFY(near(pixels.pixelColor(20, 15), Qt::white, 2));
    }

    void hierarchicalTextColours()
    {
        QWidget w;
        w.setPalette(lightPalette());
        QCOMPARE(Palette::primary(&w), QColor(Qt::black));
        QVERIFY(qAbs(Palette::secondary(&w).alphaF() - 0.5) < 0.01);
        QVERIFY(qAbs(Palette::tertiary(&w).alphaF() - 0.26) < 0.01);
        w.setPalette(darkPalette());
        QCOMPARE(Palette::secondary(&w).rgb(), QColor(Qt::white).rgb());
        QCOMPARE(Foreground(Palette::go).resolved(&w), QColor(48, 209, 88));
    }

    void namedFonts_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<qreal>("size");
        QTest::addColumn<int>("weight");
        QTest::addColumn<int>("stretch");
        QTest::newRow("eyebrow") << Font::eyebrow() << 10.5 << int(QFont::DemiBold) << int(QFont::Expanded);
        QTest::newRow("pageTitle") << Font::pageTitle() << 30.0 << int(QFont::ExtraBold)
                                   << int(QFont::Expanded);
        QTest::newRow("sectionTitle") << Font::sectionTitle() << 16.0 << int(QFont::DemiBold) << 100;
        QTest::newRow("rowTitle") << Font::rowTitle() << 13.0 << int(QFont::DemiBold) << 100;
        QTest::newRow("bodyText") << Font::bodyText() << 13.0 << int(QFont::Normal) << 100;
        QTest::newRow("detail") << Font::detail() << 12.0 << int(QFont::Normal) << 100;
        QTest::newRow("meta") << Font::meta() << 11.0 << int(QFont::Normal) << 100;
        QTest::newRow("fieldLabel") << Font::fieldLabel() << 12.0 << int(QFont::Medium) << 100;
    }
    void namedFonts()
    {
        QFETCH(QFont, font);
        QFETCH(qreal, size);
        QFETCH(int, weight);
        QFETCH(int, stretch);
        // Sizes are logical pixels: points are three quarters of them.
        QCOMPARE(font.pointSizeF(), size * 0.75);
        QCOMPARE(int(font.weight()), weight);
        QCOMPARE(font.stretch(), stretch);
        QVERIFY(QFontInfo(font).family().startsWith(QStringLiteral("Inter")));
    }

    void tabularDigitsShareOneWidth()
    {
        const QFontMetricsF fm(Font::withTabularDigits(Font::bodyText()));
        const qreal zero = fm.horizontalAdvance(QLatin1Char('0'));
        for (char digit = '1'; digit <= '9'; ++digit)
            QCOMPARE(fm.horizontalAdvance(QLatin1Char(digit)), zero);
    }

    void controlSizeIsInheritedFromTheRegion()
    {
        QWidget region;
        auto *child = new QWidget(&region);
        auto *grandchild = new QWidget(child);
        QCOMPARE(controlSize(grandchild), ControlSize::Regular);
        setControlSize(&region, ControlSize::Large);
        QCOMPARE(controlSize(grandchild), ControlSize::Large);
        setControlSize(child, ControlSize::Mini);
        QCOMPARE(controlSize(grandchild), ControlSize::Mini);
        QCOMPARE(controlSize(&region), ControlSize::Large);
        // A size this application does not know reads as regular.
        child->setProperty("tavoControlSize", 42);
        QCOMPARE(controlSize(grandchild), ControlSize::Regular);
    }

    void windowTintIsTheAccent()
    {
        QWidget root;
        auto *inner = new QWidget(&root);
        tavoTheme(&root);
        QCOMPARE(inner->palette().color(QPalette::Highlight), QColor(244, 194, 27));
        QCOMPARE(inner->palette().color(QPalette::HighlightedText), QColor(21, 23, 28));
    }

    void usd_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("expected");
        QTest::newRow("below half a cent") << 0.004 << "<$0.01";
        QTest::newRow("just above zero") << 0.0001 << "<$0.01";
        QTest::newRow("zero") << 0.0 << "$0.00";
        QTest::newRow("negative") << -1.5 << "-$1.50";
        QTest::newRow("tiny negative") << -0.004 << "-$0.00";
        QTest::newRow("a cent") << 0.01 << "$0.01";
        QTest::newRow("grouped") << 1234.5 << "$1,234.50";
    }
    void usd()
    {
        QFETCH(double, amount);
        QFETCH(QString, expected);
        QCOMPARE(Format::usd(amount), expected);
    }

    void usdOfNotANumberIsNotTheSmallAmountText() { QVERIFY(Format::usd(std::nan("")) != u"<$0.01"); }

    void timecodes_data()
    {
        QTest::addColumn<std::optional<double>>("seconds");
        QTest::addColumn<QString>("expected");
        const QString dash = QStringLiteral("\u2013");
        QTest::newRow("nothing") << std::optional<double>() << dash;
        QTest::newRow("negative") << std::optional<double>(-1) << dash;
        QTest::newRow("infinite") << std::optional<double>(std::numeric_limits<double>::infinity()) << dash;
        QTest::newRow("not a number") << std::optional<double>(std::nan("")) << dash;
        QTest::newRow("zero") << std::optional<double>(0) << "0:00";
        QTest::newRow("five seconds") << std::optional<double>(5) << "0:05";
        QTest::newRow("half rounds up") << std::optional<double>(59.5) << "1:00";
        QTest::newRow("12:34") << std::optional<double>(754) << "12:34";
        QTest::newRow("just under an hour") << std::optional<double>(3599.4) << "59:59";
        QTest::newRow("rounds to an hour") << std::optional<double>(3599.5) << "1:00:00";
        QTest::newRow("hours") << std::optional<double>(3723) << "1:02:03";
        QTest::newRow("hours unpadded") << std::optional<double>(36000) << "10:00:00";
        QTest::newRow("beyond 64 bits") << std::optional<double>(1e20) << dash;
    }
    void timecodes()
    {
        QFETCH(std::optional<double>, seconds);
        QFETCH(QString, expected);
        QCOMPARE(Format::timecode(seconds), expected);
    }

    void relativeDates_data()
    {
        QTest::addColumn<std::optional<QString>>("date");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fractional seconds")
            << std::optional<QString>("2024-05-01T10:00:00.250Z") << "1 hour ago";
        QTest::newRow("whole seconds") << std::optional<QString>("2024-05-01T10:00:00Z") << "2 hours ago";
        QTest::newRow("offset") << std::optional<QString>("2024-04-28T14:00:00+02:00") << "3 days ago";
        // A moment ahead of this computer's clock (set back, or behind the engine's) has still passed.
        QTest::newRow("ahead of the clock")
            << std::optional<QString>("2024-05-01T12:12:00Z") << "0 seconds ago";
        QTest::newRow("bare date") << std::optional<QString>("2024-05-01") << "";
        QTest::newRow("empty") << std::optional<QString>("") << "";
        QTest::newRow("nothing") << std::optional<QString>() << "";
    }
    void relativeDates()
    {
        QFETCH(std::optional<QString>, date);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc());
        QCOMPARE(Format::relative(date, now), expected);
    }

    void dateTimes_data()
    {
        QTest::addColumn<std::optional<QString>>("instant");
        QTest::addColumn<QString>("expected");
        using S = std::optional<QString>;
        QTest::newRow("whole seconds") << S("2024-03-05T14:30:00Z") << "Mar 5, 2:30\u202fPM";
        QTest::newRow("fractional seconds") << S("2024-03-05T14:30:00.750Z") << "Mar 5, 2:30\u202fPM";
        QTest::newRow("offset") << S("2024-03-05T16:30:00+02:00") << "Mar 5, 2:30\u202fPM";
        QTest::newRow("bare date") << S("2024-03-05") << "";
        QTest::newRow("no zone") << S("2024-03-05T14:30:00") << "";
        QTest::newRow("other text") << S("tomorrow") << "";
        QTest::newRow("nothing") << S() << "";
    }
    void dateTimes()
    {
        QFETCH(std::optional<QString>, instant);
        QFETCH(QString, expected);
        const ZoneScope utc("UTC");
        QCOMPARE(Format::dateTime(instant), expected);
    }

    void dateTimeFollowsTheLocaleAndZone()
    {
        const std::optional<QString> instant("2024-03-05T23:30:00Z");
        {
            const ZoneScope tokyo("Asia/Tokyo");
            QCOMPARE(Format::dateTime(instant), QStringLiteral("Mar 6, 8:30\u202fAM"));
            QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
            const QString german = Format::dateTime(instant);
            QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
            // English words in the German order and clock.
            QCOMPARE(german, QStringLiteral("6 Mar, 08:30"));
        }
    }

    void elapsedTimes_data()
    {
        QTest::addColumn<std::optional<QString>>("start");
        QTest::addColumn<std::optional<QString>>("end");
        QTest::addColumn<QString>("expected");
        const QString dash = QStringLiteral("\u2013");
        using S = std::optional<QString>;
        QTest::newRow("both") << S("2024-05-01T10:00:00Z") << S("2024-05-01T10:12:34.400Z") << "12:34";
        QTest::newRow("no end counts to now") << S("2024-05-01T11:58:55Z") << S() << "1:05";
        QTest::newRow("unreadable end counts to now") << S("2024-05-01T11:58:55Z") << S("soon") << "1:05";
        QTest::newRow("end before start") << S("2024-05-01T10:00:00Z") << S("2024-05-01T09:00:00Z") << dash;
        QTest::newRow("unreadable start") << S("yesterday") << S("2024-05-01T10:00:00Z") << dash;
        QTest::newRow("no start") << S() << S("2024-05-01T10:00:00Z") << dash;
    }
    void elapsedTimes()
    {
        QFETCH(std::optional<QString>, start);
        QFETCH(std::optional<QString>, end);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc());
        QCOMPARE(Format::elapsed(start, end, now), expected);
    }

    void elapsedWithoutAnEndGrowsWithTheClock()
    {
        const QDateTime now(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc());
        const std::optional<QString> start("2024-05-01T12:00:00Z");
        QCOMPARE(Format::elapsed(start, std::nullopt, now.addSecs(5)), u"0:05");
        QCOMPARE(Format::elapsed(start, std::nullopt, now.addSecs(65)), u"1:05");
    }

    void posterCacheNeverRemembersAMissingFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("late.png"));
        const QSize any(8, 8);
        QVERIFY(!PosterCache::image(path, any));
        QVERIFY(!PosterCache::available(path));
        QVERIFY(testsupport::savePlain(path, QSize(8, 8), Qt::red));
        QVERIFY(PosterCache::available(path));
        const std::optional<QImage> loaded = PosterCache::image(path, any);
        QVERIFY(loaded);
        QCOMPARE(loaded->pixelColor(0, 0), QColor(Qt::red));
        QVERIFY(!PosterCache::image(std::nullopt, any));
        QVERIFY(!PosterCache::image(QString(), any));
        QVERIFY(!PosterCache::available(std::nullopt));
    }

    void posterCacheReadsAFileOnce()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("poster.png"));
        QVERIFY(testsupport::savePlain(path, QSize(8, 8), Qt::blue));
        const QSize any(8, 8);
        QCOMPARE(PosterCache::image(path, any)->pixelColor(0, 0), QColor(Qt::blue));
        // The file changes on disk; the cached picture is what a second call answers.
        QVERIFY(testsupport::savePlain(path, QSize(8, 8), Qt::green));
        QCOMPARE(PosterCache::image(path, any)->pixelColor(0, 0), QColor(Qt::blue));
        QVERIFY(QFile::remove(path));
        QVERIFY(PosterCache::image(path, any));
        QVERIFY(PosterCache::available(path));
    }

    // A paint asks memory alone; the read happens on the thread pool, then the view hears of it on the GUI
    // thread, unless it went meanwhile.
    void posterCacheLoadsOffTheGuiThread()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("later.png"));
        QVERIFY(testsupport::savePlain(path, QSize(8, 8), Qt::yellow));
        const QSize any(8, 8);
        QVERIFY(!PosterCache::imageInMemory(path, any));

        QObject view;
        Qt::HANDLE heardOn = nullptr;
        PosterCache::load(path, any, &view, [&] { heardOn = QThread::currentThreadId(); });
        QVERIFY(!heardOn); // never before the call returns, as a paint would be asked again in it
        QTRY_VERIFY(heardOn);
        QCOMPARE(heardOn, QThread::currentThreadId());
        QCOMPARE(PosterCache::imageInMemory(path, any)->pixelColor(0, 0), QColor(Qt::yellow));

        // A view that goes before its picture is read hears nothing.
        const QString other = dir.filePath(QStringLiteral("gone.png"));
        QVERIFY(testsupport::savePlain(other, QSize(8, 8), Qt::yellow));
        bool heard = false;
        {
            QObject gone;
            PosterCache::load(other, any, &gone, [&] { heard = true; });
        }
        QTRY_VERIFY(PosterCache::imageInMemory(other, any));
        QCoreApplication::sendPostedEvents();
        QVERIFY(!heard);

        // No picture to read: nothing is kept, and the view hears so.
        bool told = false;
        PosterCache::load(dir.filePath(QStringLiteral("missing.png")), any, &view, [&] { told = true; });
        QTRY_VERIFY(told);
        QVERIFY(!PosterCache::imageInMemory(dir.filePath(QStringLiteral("missing.png")), any));
    }

    // Framing too is done on the work pool for a paint that found nothing in memory; a missing file is told
    // as such, and a view that went hears nothing.
    void posterCacheFramesOffTheGuiThread()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("framed.png"));
        QVERIFY(testsupport::savePlain(path, QSize(90, 160), Qt::yellow));
        PosterCache::Framing framing;
        framing.path = path;
        framing.size = QSizeF(45, 80);
        framing.background = Qt::black;
        QVERIFY(!PosterCache::framedInMemory(framing));

        QObject view;
        std::optional<bool> told;
        PosterCache::frame(framing, &view, [&](bool framed) { told = framed; });
        QVERIFY(!told); // never within the call
        QTRY_VERIFY(told);
        QVERIFY(*told);
        QCOMPARE(PosterCache::framedInMemory(framing)->pixelColor(22, 40), QColor(Qt::yellow));

        PosterCache::Framing missing = framing;
        missing.path = dir.filePath(QStringLiteral("missing.png"));
        told.reset();
        PosterCache::frame(missing, &view, [&](bool framed) { told = framed; });
        QTRY_VERIFY(told);
        QVERIFY(!*told);
        QVERIFY(!PosterCache::framedInMemory(missing));

        PosterCache::Framing other = framing;
        other.size = QSizeF(30, 54);
        bool heard = false;
        {
            QObject gone;
            PosterCache::frame(other, &gone, [&](bool) { heard = true; });
        }
        QTRY_VERIFY(PosterCache::framedInMemory(other));
        QCoreApplication::sendPostedEvents();
        QVERIFY(!heard);
    }

    // The raster engine spreads a large fill over Qt's global thread pool and the GUI thread waits for it:
    // poster reads that wait on their files (here pipes nobody writes yet) take none of that pool, so a paint
    // goes on.
    void posterReadsLeaveQtsPoolToPainting()
    {
        QTemporaryDir dir;
        const int readers = QThreadPool::globalInstance()->maxThreadCount();
        QStringList pipes;
        for (int i = 0; i < readers; ++i) {
            pipes << dir.filePath(QStringLiteral("pipe-%1.png").arg(i));
            QCOMPARE(::mkfifo(QFile::encodeName(pipes.last()).constData(), 0600), 0);
        }
        // Whatever the outcome, each read gets its end of file: a pipe opens for writing only while a read
        // has it open, so the pipes are opened again until no read is left.
        const auto release = qScopeGuard([&] {
            QDeadlineTimer deadline(60000);
            do {
                for (const QString &pipe : std::as_const(pipes)) {
                    const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0)
                        ::close(fd);
                }
                QTest::qWait(10);
            } while (workPool().activeThreadCount() > 0 && !deadline.hasExpired());
        });
        QObject view;
        for (const QString &pipe : std::as_const(pipes))
            PosterCache::load(pipe, QSize(8, 8), &view, [] {});
        QTRY_COMPARE(workPool().activeThreadCount(), std::min(readers, workPool().maxThreadCount()));
        QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
        QImage window(1280, 820, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&window);
        painter.fillRect(window.rect(), QColor(20, 40, 60, 128));
        painter.end();
        QCOMPARE(window.pixelColor(640, 410).alpha(), 128);
    }

    // A poster's paint never reads its file: the tile shows plain until the picture is framed, then the
    // picture.
    void aPosterPaintsWithoutReadingItsFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("red.png"));
        QVERIFY(testsupport::savePlain(path, QSize(90, 160), Qt::red));
        ClipPoster poster(path, 45, 4);
        const auto middle = [&] {
            const QImage shot = poster.grab().toImage();
            return shot.pixelColor(shot.width() / 2, shot.height() / 2);
        };
        QVERIFY(middle() != QColor(Qt::red));
        QTRY_COMPARE(middle(), QColor(Qt::red));
    }

    void posterCacheRejectsAFileThatIsNoPicture()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("broken.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        QVERIFY(!PosterCache::image(path, QSize(8, 8)));
        QVERIFY(!PosterCache::available(path));
    }

    // A poster is kept at the size it is drawn: large enough to cover the box, never larger than the file.
    void posterCacheKeepsPicturesAtTheirDrawnSize_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<bool>("turned"); // an orientation tag turns the stored picture a quarter
        QTest::addColumn<QSize>("covering");
        QTest::addColumn<QSize>("upright");
        QTest::newRow("vertical poster on a card")
            << QSize(1080, 1920) << false << QSize(100, 178) << QSize(1080, 1920);
        QTest::newRow("box wider than the picture")
            << QSize(1080, 1920) << false << QSize(400, 100) << QSize(1080, 1920);
        QTest::newRow("box larger than the file")
            << QSize(90, 160) << false << QSize(400, 800) << QSize(90, 160);
        QTest::newRow("tagged to turn upright")
            << QSize(400, 200) << true << QSize(150, 100) << QSize(200, 400);
    }

    void posterCacheKeepsPicturesAtTheirDrawnSize()
    {
        QFETCH(QSize, stored);
        QFETCH(bool, turned);
        QFETCH(QSize, covering);
        QFETCH(QSize, upright);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("poster.jpg"));
        QImage picture(stored, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(path));
        if (turned)
            QVERIFY(tagToTurnAQuarter(path));

        const std::optional<QImage> shown = PosterCache::image(path, covering);
        QVERIFY(shown);
        QVERIFY2(shown->width() >= std::min(covering.width(), upright.width()) &&
                     shown->height() >= std::min(covering.height(), upright.height()),
                 qPrintable(QStringLiteral("%1x%2").arg(shown->width()).arg(shown->height())));
        QVERIFY(shown->width() <= upright.width() && shown->height() <= upright.height());
        // Proportions kept, to within a pixel's rounding.
        QVERIFY(std::abs(double(shown->width()) / shown->height() -
                         double(upright.width()) / upright.height()) < 0.02);
        if (covering.width() < upright.width() / 2 && covering.height() < upright.height() / 2)
            QVERIFY(shown->width() * 2 <= upright.width()); // read small, not at the file's size
    }

    // The cache holds a bounded number of bytes: pictures used long ago are let go and read again.
    void posterCacheLetsGoOfPicturesUsedLongAgo()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("first.png"));
        const QSize side(512, 512); // one mebibyte in memory
        QImage blue(side, QImage::Format_ARGB32);
        blue.fill(Qt::blue);
        QVERIFY(blue.save(first));
        QCOMPARE(PosterCache::image(first, side)->pixelColor(0, 0), QColor(Qt::blue));

        QImage green(side, QImage::Format_ARGB32);
        green.fill(Qt::green);
        QVERIFY(green.save(first));
        const int others = int(PosterCache::limitBytes() / blue.sizeInBytes()) + 2;
        for (int i = 0; i < others; ++i) {
            const QString other = dir.filePath(QStringLiteral("other-%1.png").arg(i));
            QVERIFY(blue.save(other));
            QVERIFY(PosterCache::image(other, side));
            if (i == 0) // still held: nothing was let go yet
                QCOMPARE(PosterCache::image(first, side)->pixelColor(0, 0), QColor(Qt::blue));
        }
        QCOMPARE(PosterCache::image(first, side)->pixelColor(0, 0), QColor(Qt::green));
    }

    // A poster framed as a view draws it: at the box's device pixels, corners cut round, the picture either
    // covering the box (its sides cut off evenly) or fitted inside it on the background. Made once: a later
    // call answers the kept picture, and one made on the thread pool is kept for the paint that needs it.
    void posterCacheFramesAPictureAsAViewDrawsIt_data()
    {
        QTest::addColumn<bool>("fit");
        QTest::addColumn<QColor>("leftEdge");
        QTest::addColumn<QColor>("rightEdge");
        QTest::addColumn<QColor>("aboveCentre");
        QTest::newRow("covering") << false << QColor(Qt::green) << QColor(Qt::green) << QColor(Qt::green);
        QTest::newRow("fitted") << true << QColor(Qt::red) << QColor(Qt::blue) << QColor(Qt::white);
    }

    void posterCacheFramesAPictureAsAViewDrawsIt()
    {
        QFETCH(bool, fit);
        QFETCH(QColor, leftEdge);
        QFETCH(QColor, rightEdge);
        QFETCH(QColor, aboveCentre);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wide.png"));
        // A wide picture in three bands: red, green, blue.
        QImage wide(300, 100, QImage::Format_RGB32);
        wide.fill(Qt::green);
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                wide.setPixelColor(x, y, Qt::red);
                wide.setPixelColor(x + 200, y, Qt::blue);
            }
        }
        QVERIFY(wide.save(path));

        PosterCache::Framing framing;
        framing.path = path;
        framing.size = QSizeF(45, 80);
        framing.ratio = 2;
        framing.radius = 8;
        framing.fill = fit ? PosterCache::Framing::Fill::Fit : PosterCache::Framing::Fill::Cover;
        framing.background = Qt::white;
        QVERIFY(!PosterCache::kept(framing));
        const std::optional<QImage> framed = PosterCache::framed(framing);
        QVERIFY(framed);
        QCOMPARE(framed->size(), QSize(90, 160));
        QCOMPARE(framed->devicePixelRatio(), 2.0);
        QCOMPARE(framed->pixelColor(0, 0).alpha(), 0); // a round corner
        QCOMPARE(framed->pixelColor(45, 80), QColor(Qt::green));
        QCOMPARE(framed->pixelColor(3, 80), leftEdge);
        QCOMPARE(framed->pixelColor(86, 80), rightEdge);
        QCOMPARE(framed->pixelColor(45, 40), aboveCentre);

        // Kept: the file changing on disk does not change what is answered.
        QVERIFY(PosterCache::kept(framing));
        QVERIFY(testsupport::savePlain(path, QSize(300, 100), Qt::black));
        QCOMPARE(PosterCache::framed(framing)->pixelColor(45, 80), QColor(Qt::green));

        // Prepared on the thread pool for another box; nothing for a file that is not there.
        PosterCache::Framing smaller = framing;
        smaller.size = QSizeF(18, 32);
        PosterCache::Framing missing = framing;
        missing.path = dir.filePath(QStringLiteral("missing.png"));
        PosterCache::prepare({smaller, missing});
        QTRY_VERIFY(PosterCache::kept(smaller));
        QVERIFY(!PosterCache::kept(missing));
        QVERIFY(!PosterCache::framed(missing));
    }

    // What the cache keeps follows the main window: Review's posters framed ahead at the size its player
    // draws them (9:16 at most the window's height), its strip's thumbnails and at least a window's worth of
    // the lists' pictures fit, at any size and pixel ratio; twice the ratio keeps four times the bytes; the
    // first window at a ratio of 1 keeps no more than the 44 MiB the two fixed limits kept before.
    void posterCacheLimitFollowsTheWindow_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("first window") << QSize(1280, 820) << 1.0;
        QTest::newRow("first window at 2") << QSize(1280, 820) << 2.0;
        QTest::newRow("1920x1080") << QSize(1920, 1080) << 1.0;
        QTest::newRow("1920x1080 at 1.5") << QSize(1920, 1080) << 1.5;
        QTest::newRow("900x600") << QSize(900, 600) << 1.0;
    }

    void posterCacheLimitFollowsTheWindow()
    {
        QFETCH(QSize, window);
        QFETCH(qreal, ratio);
        const auto bytes = [&](QSizeF logical) {
            return qsizetype(std::ceil(logical.width() * ratio)) *
                   qsizetype(std::ceil(logical.height() * ratio)) * 4;
        };
        const qreal tall = window.height();
        const qsizetype posters = 8 * bytes(QSizeF(tall * 9 / 16, tall));
        const qsizetype thumbnails = 19 * bytes(QSizeF(44, 44 * 16.0 / 9));
        const qsizetype limit = PosterCache::limitFor(window, ratio);
        QVERIFY2(limit >= posters + thumbnails + bytes(QSizeF(window)), qPrintable(QString::number(limit)));
        QVERIFY(std::abs(double(PosterCache::limitFor(window, 2 * ratio)) / double(limit) - 4) < 0.01);
        if (window == QSize(1280, 820) && ratio == 1)
            QVERIFY(limit <= 44 * 1024 * 1024);
        PosterCache::fitWindow(window, ratio);
        QCOMPARE(PosterCache::limitBytes(), limit / 1024 * 1024);
        PosterCache::fitWindow(QSize(1280, 820), 1);
    }

    // At a pixel ratio of 2, what Review frames ahead in the first window (its player's poster of the eight
    // clips around the one shown, at about the size it draws them, and the strip's thumbnails) is all still
    // kept when the paint asks for it, with a list's pictures read in between: answered as it was made, not
    // framed again from the file. What is kept, read and framed, stays within the limit.
    void posterCacheKeepsWhatReviewFramesAheadAtRatio2()
    {
        QTemporaryDir dir;
        PosterCache::fitWindow(QSize(1280, 820), 2);
        QList<PosterCache::Framing> ahead;
        QStringList paths;
        QImage poster(720, 1280, QImage::Format_RGB32);
        for (int i = 0; i < PosterCache::kPostersAhead; ++i) {
            paths << dir.filePath(QStringLiteral("poster-%1.png").arg(i));
            poster.fill(QColor(20 * i, 200, 100));
            QVERIFY(poster.save(paths.last()));
            PosterCache::Framing player;
            player.path = paths.last();
            player.size = QSizeF(430, 764);
            player.ratio = 2;
            player.radius = 16;
            player.fill = PosterCache::Framing::Fill::Fit;
            player.background = Qt::black;
            PosterCache::Framing thumbnail = player;
            thumbnail.size = QSizeF(36, 64);
            thumbnail.radius = 6;
            thumbnail.fill = PosterCache::Framing::Fill::Cover;
            ahead << player << thumbnail;
        }
        PosterCache::prepare(ahead);
        QTRY_VERIFY(std::all_of(ahead.cbegin(), ahead.cend(),
                                [](const PosterCache::Framing &f) { return PosterCache::kept(f); }));
        for (const QString &path : paths)
            QVERIFY(PosterCache::image(path, QSize(480, 854)));
        QImage black(720, 1280, QImage::Format_RGB32);
        black.fill(Qt::black);
        for (const QString &path : paths)
            QVERIFY(black.save(path));
        for (int i = 0; i < ahead.size(); ++i) {
            const std::optional<QImage> painted = PosterCache::framed(ahead.at(i));
            QVERIFY(painted);
            QCOMPARE(painted->pixelColor(painted->width() / 2, painted->height() / 2),
                     QColor(20 * (i / 2), 200, 100));
        }
        QVERIFY(PosterCache::keptBytes() <= PosterCache::limitBytes());
        PosterCache::fitWindow(QSize(1280, 820), 1);
    }

    void displayFontFallsBackWithoutTheResource()
    {
        QVERIFY(DisplayFont::resourcePath().endsWith(
            QStringLiteral("/share/tavo/fonts/anton-latin-400-normal.woff2")));
        QCOMPARE(DisplayFont::registerFile(QString()), QString());
        QCOMPARE(DisplayFont::registerFile(QStringLiteral("/nonexistent/anton.woff2")), QString());
        const QFont fallback = DisplayFont::face(40, QString());
        QCOMPARE(fallback.pointSizeF(), 36 * 0.75);
        QCOMPARE(fallback.weight(), QFont::Black);
        QCOMPARE(fallback.stretch(), int(QFont::Condensed));
        const QFont named = DisplayFont::face(40, QStringLiteral("Anton"));
        QCOMPARE(named.family(), u"Anton");
        QCOMPARE(named.pointSizeF(), 30.0);
    }

    void displayFontFollowsTheInstalledResource()
    {
        // With the set-up's font beside the executable the display family is Anton; without it there is none.
        if (QFile::exists(DisplayFont::resourcePath()))
            QCOMPARE(DisplayFont::family(), u"Anton");
        else
            QCOMPARE(DisplayFont::family(), QString());
        QCOMPARE(DisplayFont::face(40).family() == u"Anton", !DisplayFont::family().isEmpty());
    }

    void displayFontRegistersAFontFile()
    {
        // Any font file shows the registration; the set-up installs the display font itself.
        const QString dejavu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        if (!QFile::exists(dejavu))
            QSKIP("no DejaVu Sans font file to register");
        QCOMPARE(DisplayFont::registerFile(dejavu), u"DejaVu Sans");
        QFile junk(QDir::temp().filePath(QStringLiteral("tavo-not-a-font.woff2")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("nothing");
        junk.close();
        QCOMPARE(DisplayFont::registerFile(junk.fileName()), QString());
        junk.remove();
    }
};

TAVO_TEST_MAIN(TestTheme)
#include "test_theme.moc"
