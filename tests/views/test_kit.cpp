#include "../support/BusyThread.h"
#include "../support/FloodServer.h"
#include "../support/PictureChecks.h"
#include "../support/TestMain.h"
#include "ColourChecks.h"
#include "Net/BoundedDownload.h"
#include "Net/RemotePicture.h"
#include "Views/Icons.h"
#include "Views/Kit/Accessibility.h"
#include "Views/Kit/AdaptiveGrid.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/ClampedLabel.h"
#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/EmptyState.h"
#include "Views/Kit/Eyebrow.h"
#include "Views/Kit/FocusRing.h"
#include "Views/Kit/Group2.h"
#include "Views/Kit/GrowingField.h"
#include "Views/Kit/KeyCap.h"
#include "Views/Kit/KeyedRemoval.h"
#include "Views/Kit/MoreOptionsToggle.h"
#include "Views/Kit/NameField.h"
#include "Views/Kit/Page.h"
#include "Views/Kit/PageToolbar.h"
#include "Views/Kit/PlainToolTip.h"
#include "Views/Kit/RankBadge.h"
#include "Views/Kit/RoundedBox.h"
#include "Views/Kit/ScreenTitle.h"
#include "Views/Kit/SegmentedPicker.h"
#include "Views/Kit/SheetFooter.h"
#include "Views/Kit/SheetPlacement.h"
#include "Views/Kit/SidePanel.h"
#include "Views/Kit/SourceStrip.h"
#include "Views/Kit/Sparkline.h"
#include "Views/Kit/StageTrack.h"
#include "Views/Kit/StatusPill.h"
#include "Views/Kit/SteadyColumn.h"
#include "Views/Kit/TextInput.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Kit/VideoThumb.h"
#include "Views/Kit/WheelRule.h"
#include "Views/Kit/WindowedColumn.h"
#include "Views/Kit/WrappingCheckBox.h"
#include "Views/Root/PlainButton.h"
#include "Views/Settings/FieldSurface.h"
#include "Views/Settings/SettingsKit.h"
#include "Views/Theme.h"

#include "../support/EventWatch.h"
#include "../support/PictureServer.h"
#include "../support/Screenshots.h"
#include "../support/ShownSizes.h"
#include "../views_root/LayoutChecks.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>
#include <QtMath>
#include <QtTest/qtestspontaneevent.h>
#include <thread>

#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>
#include <functional>

using namespace tavo;

using colourcheck::lightPalette;
using colourcheck::near;
using colourcheck::over;

namespace {

// How the steady column's middle section changes (or grows as a part inside it shows), and where the pointer
// is meanwhile.
enum class Change { Shows, Goes, Replaced, Grows };
enum class Pointer { OnTitle, Below, Away };

Job job(const QString &status, const QString &stage, qint64 progress = 0, qint64 clipsReady = 0)
{
    Job j;
    j.id = QStringLiteral("j1");
    j.videoId = QStringLiteral("v1");
    j.status = status;
    j.stage = stage;
    j.progress = progress;
    j.clipsReady = clipsReady;
    return j;
}

Clip clip(const QString &id, qint64 rank, double start, double end,
          const QString &review = QStringLiteral("unreviewed"))
{
    Clip c;
    c.id = id;
    c.rank = rank;
    c.startS = start;
    c.endS = end;
    c.title = QStringLiteral("Clip ") + id;
    c.review = review;
    return c;
}

// Strokes a sparkline through its points on a white ground when painted.
class SparklineSample : public QWidget {
public:
    explicit SparklineSample(const QList<QPointF> &points) : m_points(points)
    {
        setAutoFillBackground(true);
        QPalette white;
        white.setColor(QPalette::Window, Qt::white);
        setPalette(white);
        resize(40, 20);
    }

protected:
    void paintEvent(QPaintEvent *) override { paintSparkline(this, m_points, Qt::red); }

private:
    QList<QPointF> m_points;
};

// Fixes its height only when it first learns its width, as a field that fits its lines does: the layout
// above it hears of that one pass later.
class FitsWhenSized : public QWidget {
public:
    explicit FitsWhenSized(QWidget *parent) : QWidget(parent) { setFixedHeight(80); }

protected:
    void resizeEvent(QResizeEvent *) override { setFixedHeight(40); }
};

// A wheel turn over `target` as the window system delivers it: the application hands it to the control's
// parents while none takes it.
void spontaneousWheel(QWidget *target, int delta)
{
    const QPointF at = QRectF(target->rect()).center();
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(target, &event);
}

// One turn down of the wheel, `time` ms into the window system's clock, with the pointer at `global` over
// `target`.
void wheelTurn(QWidget *target, QPointF global, quint64 time)
{
    QWheelEvent event(target->mapFromGlobal(global), global, QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    event.setTimestamp(time);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(target, &event);
}

} // namespace

class TestKit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A checkbox's long text wraps at the width it is given, whole, on as many lines as it needs; a click
    // on any of its lines ticks it; at its whole width it is one line, as a plain checkbox.
    void aCheckboxWrapsItsTextWhole()
    {
        const QString text =
            QStringLiteral("Footage from the web of what is named (can draw copyright claims)");
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *box = new WrappingCheckBox(text, &window);
        box->setFont(Font::bodyText());
        column->addWidget(box);
        column->addStretch(1);
        QVERIFY(box->minimumSizeHint().width() < box->sizeHint().width() / 2);
        QCOMPARE(box->lines(box->sizeHint().width()), QStringList{text});
        window.resize(box->minimumSizeHint().width() + 60, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(roottest::settleLayouts());
        const QStringList lines = box->lines(box->width());
        QVERIFY(lines.size() >= 3);
        QCOMPARE(lines.join(u' '), text);
        // Each line fits, and the box is as high as its lines.
        const int room =
            box->width() - (box->sizeHint().width() - box->fontMetrics().horizontalAdvance(text));
        for (const QString &line : lines)
            QVERIFY2(box->fontMetrics().horizontalAdvance(line) <= room + 1, qPrintable(line));
        QVERIFY(box->height() >= box->heightForWidth(box->width()));
        QVERIFY(box->height() >= int(lines.size()) * box->fontMetrics().lineSpacing());
        QVERIFY(roottest::layoutProblems(&window).isEmpty());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() - 3));
        QVERIFY(box->isChecked());
    }

    void stageTrackColours_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QStringList>("segments");
        // done: primary at 85 %, now: the current colour, todo: primary at 12 %.
        QTest::newRow("succeeded at any stage") << "succeeded"
                                                << "find" << QStringList{"done", "done", "done", "done"};
        QTest::newRow("running at done") << "running"
                                         << "done" << QStringList{"done", "done", "done", "done"};
        QTest::newRow("running at find") << "running"
                                         << "find" << QStringList{"done", "wait", "todo", "todo"};
        QTest::newRow("failed at render") << "failed"
                                          << "render" << QStringList{"done", "done", "done", "stop"};
        QTest::newRow("canceled at find") << "canceled"
                                          << "find" << QStringList{"done", "canceled", "todo", "todo"};
        QTest::newRow("unknown stage is the first")
            << "running"
            << "polish" << QStringList{"wait", "todo", "todo", "todo"};
        QTest::newRow("queued") << "queued"
                                << "ingest" << QStringList{"wait", "todo", "todo", "todo"};
    }
    void stageTrackColours()
    {
        QFETCH(QString, status);
        QFETCH(QString, stage);
        QFETCH(QStringList, segments);
        QWidget context;
        context.setPalette(lightPalette());
        const QMap<QString, QColor> colours{
            {"done", QColor::fromRgbF(0, 0, 0, 0.85)},
            {"todo", QColor::fromRgbF(0, 0, 0, 0.12)},
            {"wait", QColor(244, 194, 27)},
            {"stop", QColor(255, 107, 97)},
            {"canceled", QColor::fromRgbF(0, 0, 0, 0.5 * 0.4)},
        };
        const QList<QColor> drawn = StageTrack::segmentColors(job(status, stage), &context);
        QCOMPARE(drawn.size(), 4);
        for (int i = 0; i < 4; ++i) {
            const QColor expected = colours.value(segments.at(i));
            QVERIFY2(drawn.at(i).rgb() == expected.rgb() &&
                         qAbs(drawn.at(i).alphaF() - expected.alphaF()) < 0.01,
                     qPrintable(QStringLiteral("segment %1").arg(i)));
        }
    }

    void stageTrackIsReadAsOneLabel()
    {
        StageTrack track(job("running", "find"), 4);
        QCOMPARE(track.accessibleName(), u"Stage Find moments");
        track.setJob(job("running", "polish"));
        QCOMPARE(track.accessibleName(), u"Stage polish");
        QCOMPARE(track.sizeHint().height(), 4);
    }

    void statusPillTexts_data()
    {
        QTest::addColumn<Job>("input");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tone");
        QTest::newRow("queued") << job("queued", "ingest") << "Queued" << int(StatusPill::Tone::Secondary);
        QTest::newRow("running") << job("running", "find", 42) << "Find moments \u00B7 42%"
                                 << int(StatusPill::Tone::Wait);
        QTest::newRow("running, unlabelled")
            << job("running", "polish", 42) << "Working \u00B7 42%" << int(StatusPill::Tone::Wait);
        QTest::newRow("no clips") << job("succeeded", "done", 100, 0) << "0 clips"
                                  << int(StatusPill::Tone::Go);
        QTest::newRow("one clip") << job("succeeded", "done", 100, 1) << "1 clip"
                                  << int(StatusPill::Tone::Go);
        QTest::newRow("clips") << job("succeeded", "done", 100, 7) << "7 clips" << int(StatusPill::Tone::Go);
        QTest::newRow("failed") << job("failed", "render") << "Failed" << int(StatusPill::Tone::Stop);
        QTest::newRow("canceled") << job("canceled", "find") << "Canceled"
                                  << int(StatusPill::Tone::Secondary);
        QTest::newRow("other status")
            << job("paused", "find") << "Paused" << int(StatusPill::Tone::Secondary);
        QTest::newRow("other words") << job("waiting for DISK", "find") << "Waiting For Disk"
                                     << int(StatusPill::Tone::Secondary);
    }
    void statusPillTexts()
    {
        QFETCH(Job, input);
        QFETCH(QString, text);
        QFETCH(int, tone);
        const StatusPill::Appearance look = StatusPill::appearance(input);
        QCOMPARE(look.text, text);
        QCOMPARE(int(look.tone), tone);
        StatusPill pill(input);
        QCOMPARE(pill.text(), text);
    }

    void rankBadgeGrowsWithItsNumber()
    {
        RankBadge one(1);
        QCOMPARE(one.sizeHint(), QSize(20, 20));
        RankBadge hundred(100);
        QVERIFY(hundred.sizeHint().width() > 20);
        QCOMPARE(hundred.sizeHint().height(), 20);
        // The number sits centred on the accent: the badge's centre column is drawn in ink somewhere.
        hundred.resize(hundred.sizeHint());
        const QImage image = hundred.grab().toImage();
        QVERIFY(near(image.pixelColor(0, 10), QColor(244, 194, 27), 40) ||
                near(image.pixelColor(1, 10), QColor(244, 194, 27)));
    }

    void sourceStripGeometry()
    {
        // Spans scale with the strip; a short clip is widened to 14; one at the end ends flush with the
        // strip.
        QCOMPARE(SourceStrip::spanRect(clip("a", 1, 10, 30), 100, 400), QRectF(40, 6, 80, 18));
        QCOMPARE(SourceStrip::spanRect(clip("b", 2, 50, 51), 100, 400), QRectF(200, 6, 14, 18));
        QCOMPARE(SourceStrip::spanRect(clip("c", 3, 99.5, 100), 100, 400), QRectF(386, 6, 14, 18));
        // A duration of a second or less counts as one second.
        QCOMPARE(SourceStrip::spanRect(clip("d", 4, 0, 0.5), 0, 100), QRectF(0, 6, 50, 18));
        QCOMPARE(SourceStrip::holeCount(10), 1);
        QCOMPARE(SourceStrip::holeCount(23.9), 1);
        QCOMPARE(SourceStrip::holeCount(24), 2);
        QCOMPARE(SourceStrip::holeCount(100), 8);
        QCOMPARE(SourceStrip::timeLabels(100), (QStringList{"0:00", "0:25", "0:50", "1:15", "1:40"}));
    }

    void sourceStripSelectsTheClipClickedAndDrawsIt()
    {
        const QList<Clip> clips{clip("a", 1, 0, 40), clip("b", 2, 30, 60, "rejected"), clip("c", 3, 70, 90)};
        SourceStrip strip(100, clips, QStringLiteral("c"));
        strip.resize(400, strip.sizeHint().height());
        QSignalSpy selected(&strip, &SourceStrip::clipSelected);
        // Where a and b overlap, b is on top.
        QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(140, 15));
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(0).value<Clip>().id, u"b");
        QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(20, 15));
        QCOMPARE(selected.at(1).at(0).value<Clip>().id, u"a");
        QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(260, 15));
        QCOMPARE(selected.count(), 2);

        const QImage image = strip.grab().toImage();
        const QColor mark(244, 194, 27), stripColour(21, 23, 28);
        QVERIFY(near(image.pixelColor(30, 8), mark));
        QVERIFY(near(image.pixelColor(200, 8),
                     over(QColor::fromRgbF(mark.redF(), mark.greenF(), mark.blueF(), 0.35), stripColour)));
        // Only the selected clip has the white border.
        QVERIFY(near(image.pixelColor(320, 7), Qt::white, 40));
        QVERIFY(!near(image.pixelColor(30, 7), Qt::white, 40));
    }

    void videoThumbPicksItsPicture()
    {
        QTemporaryDir dir;
        const QString poster = dir.filePath(QStringLiteral("poster.png"));
        QVERIFY(testsupport::savePlain(poster, QSize(16, 9), Qt::green));

        Video video;
        video.source = QStringLiteral("file");
        QCOMPARE(VideoThumb::symbolFor(video), u"film");
        video.source = QStringLiteral("youtube");
        QCOMPARE(VideoThumb::symbolFor(video), u"play.rectangle");

        VideoThumb none(video, std::nullopt, 6);
        QCOMPARE(none.shown(), VideoThumb::Shown::Symbol);
        VideoThumb withPoster(video, poster, 6);
        QCOMPARE(withPoster.shown(), VideoThumb::Shown::Poster);
        video.thumbnailUrl = QStringLiteral("not an address");
        VideoThumb malformed(video, poster, 6);
        QCOMPARE(malformed.shown(), VideoThumb::Shown::Poster);
        QCOMPARE(malformed.heightForWidth(160), 90);
    }

    // A remote still costs a bounded amount: a large picture is kept at the size a still is drawn at most,
    // and a download larger than any still needs is abandoned, leaving no picture.
    void remotePicturesAreBounded()
    {
        testsupport::PictureServer large({4000, 2000}, Qt::blue);
        RemotePicture wide;
        QSignalSpy wideDone(&wide, &RemotePicture::finished);
        wide.load(QUrl(large.address(QStringLiteral("wide.png"))));
        QVERIFY(wideDone.wait(10000));
        QCOMPARE(wide.image().size(), QSize(2160, 1080)); // covers a full-HD frame

        testsupport::PictureServer padded({20, 40}, Qt::green);
        padded.picture +=
            QByteArray(RemotePicture::kMostDownloadBytes, '\0'); // a reader stops at the end mark
        RemotePicture heavy;
        QSignalSpy heavyDone(&heavy, &RemotePicture::finished);
        heavy.load(QUrl(padded.address(QStringLiteral("heavy.png"))));
        QVERIFY(heavyDone.wait(10000));
        QVERIFY(heavy.image().isNull());
        QVERIFY(!heavy.isLoading());
    }

    // A picture's host may send it on: a few redirects are followed, each through the same bound, and a
    // chain longer than that is given up without the picture.
    void remotePicturesFollowAFewRedirects_data()
    {
        QTest::addColumn<int>("redirects");
        QTest::addColumn<bool>("read");
        QTest::newRow("one") << 1 << true;
        QTest::newRow("two") << 2 << true;
        QTest::newRow("one too many") << BoundedDownload::kMostHops + 1 << false;
    }
    void remotePicturesFollowAFewRedirects()
    {
        QFETCH(int, redirects);
        QFETCH(bool, read);
        testsupport::PictureServer server({20, 10}, Qt::red);
        server.redirects = redirects;
        RemotePicture picture;
        QSignalSpy done(&picture, &RemotePicture::finished);
        picture.load(QUrl(server.address(QStringLiteral("hop0"))));
        QVERIFY(done.wait(20000));
        QCOMPARE(!picture.image().isNull(), read);
        QCOMPARE(server.requests, std::min(redirects, BoundedDownload::kMostHops) + 1);
    }

    // A picture behind a redirect that never ends, while the window is busy: Qt would read it on a transfer
    // of its own that no bound reaches. Followed by hand, it is held to the picture's cap like any other.
    void remotePictureBehindARedirectIsBounded()
    {
        constexpr qint64 mebibyte = 1024 * 1024;
        testsupport::FloodServer flood(512 * mebibyte, 0, {},
                                       testsupport::FloodServer::Route::BehindRedirect);
        QVERIFY(flood.isListening());
        testsupport::BusyThread busy;
        RemotePicture picture;
        QSignalSpy done(&picture, &RemotePicture::finished);
        picture.load(QUrl(flood.address() + QStringLiteral("/still.png")));
        QVERIFY(done.wait(60000));
        busy.stop();
        QVERIFY(picture.image().isNull());
        QVERIFY2(flood.sent() < RemotePicture::kMostDownloadBytes + 32 * mebibyte,
                 qPrintable(QString::number(flood.sent() / mebibyte)));
        QCOMPARE(flood.requests(), 2);
    }

    void videoThumbPrefersTheRemotePicture()
    {
        testsupport::PictureServer server({32, 18}, QColor(200, 30, 30), "/thumb.png");
        QVERIFY(server.isListening());
        QTemporaryDir dir;
        const QString poster = dir.filePath(QStringLiteral("poster.png"));
        QVERIFY(testsupport::savePlain(poster, QSize(16, 9), Qt::green));

        Video video;
        video.source = QStringLiteral("youtube");
        video.thumbnailUrl = server.address(QStringLiteral("thumb.png"));
        VideoThumb thumb(video, poster, 0);
        thumb.resize(160, 90);
        // Nothing is fetched before the thumbnail comes into view; while loading, only the backdrop shows.
        QCOMPARE(server.requests, 0);
        QCOMPARE(thumb.shown(), VideoThumb::Shown::Nothing);
        QSignalSpy finished(&thumb, &VideoThumb::remoteFinished);
        thumb.show();
        QVERIFY(finished.wait(10000));
        QCOMPARE(thumb.shown(), VideoThumb::Shown::Remote);
        QVERIFY(near(thumb.grab().toImage().pixelColor(80, 45), QColor(200, 30, 30)));

        // A picture that fails to load leaves the backdrop, not the poster.
        video.thumbnailUrl = server.address(QStringLiteral("gone.png"));
        VideoThumb failing(video, poster, 0);
        QSignalSpy failed(&failing, &VideoThumb::remoteFinished);
        failing.show();
        QVERIFY(failed.wait(10000));
        QCOMPARE(failing.shown(), VideoThumb::Shown::Nothing);
    }

    void screenTitleCapitalisesTheWholeTitle()
    {
        ScreenTitle title(QStringLiteral("tavo Library"));
        QCOMPARE(title.shownTitle(), u"TAVO LIBRARY");
        QCOMPARE(title.shownSubtitle(), std::nullopt);
        title.setSubtitle(QStringLiteral("Everything you cut"));
        QCOMPARE(title.shownSubtitle(), std::optional<QString>(QStringLiteral("Everything you cut")));
        QCOMPARE(title.titleLabel()->textFormat(), Qt::PlainText);
    }

    // The dots of Ü and Ä rise past the ascent of the heavy cut a title is set in, which is the top of the
    // room a label gives its line: the title keeps room above for them, so none is cut off at its top edge.
    void screenTitleShowsTheMarksOfCapitalsWhole()
    {
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        auto *title = new ScreenTitle(QStringLiteral("Kanzlei Müller Rechtsanwälte"));
        column->addWidget(title);
        column->addStretch(1);
        page.resize(900, 200);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QLabel *label = title->titleLabel();
        QCOMPARE(label->text(), u"KANZLEI MÜLLER RECHTSANWÄLTE");
        const QFontMetricsF metrics(label->font());
        QVERIFY2(-metrics.tightBoundingRect(QStringLiteral("Ü")).top() > metrics.ascent(),
                 "the heading's Ü no longer rises past its ascent: this test shows nothing");

        // The label's own ink, on nothing: ink in its top row is ink cut off there.
        QImage ink(label->size(), QImage::Format_ARGB32_Premultiplied);
        ink.fill(Qt::transparent);
        label->render(&ink, QPoint(), QRegion(), QWidget::DrawChildren);
        int topInk = 0;
        for (int x = 0; x < ink.width(); ++x)
            topInk += qAlpha(ink.pixel(x, 0)) >= 64 ? 1 : 0;
        QCOMPARE(topInk, 0);
        // The marks are drawn, above the tops of the plain capitals.
        int firstRow = -1;
        for (int y = 0; y < ink.height() && firstRow < 0; ++y) {
            for (int x = 0; x < ink.width() && firstRow < 0; ++x)
                firstRow = qAlpha(ink.pixel(x, y)) >= 64 ? y : -1;
        }
        QVERIFY(firstRow >= 0);
        QVERIFY2(firstRow < label->contentsRect().top() + metrics.ascent() - metrics.capHeight() - 2,
                 qPrintable(QString::number(firstRow)));
    }

    // A title wider than its column goes on to a second line, whole, and the subtitle moves down under it.
    void screenTitleWrapsALongTitle()
    {
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        auto *title = new ScreenTitle(QStringLiteral("Kanzlei M\u00fcller Rechtsanw\u00e4lte"),
                                      QStringLiteral("1 video \u00b7 3 clips"));
        column->addWidget(title);
        column->addStretch(1);
        page.resize(560, 300);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        ThemedLabel *label = title->titleLabel();
        const QFontMetrics metrics(label->font());
        QVERIFY2(metrics.horizontalAdvance(label->text()) > label->width(),
                 "the title fits on one line: this test shows nothing");
        QVERIFY2(!label->shownText().contains(u'\u2026'), qPrintable(label->shownText()));
        QVERIFY(label->height() >= 2 * metrics.lineSpacing());
        QVERIFY(title->findChildren<QLabel *>().last()->geometry().top() >= label->geometry().bottom());
    }

    // A subtitle that gets shorter on screen keeps its room; once the page is away, the room goes.
    void screenTitleHoldsItsRoomWhileShown()
    {
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        auto *title =
            new ScreenTitle(QStringLiteral("Billing"), QString(QStringLiteral("word ").repeated(40)));
        column->addWidget(title);
        column->addStretch(1);
        page.resize(320, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const int wrapped = title->sizeHint().height();

        title->setSubtitle(QStringLiteral("December"));
        page.layout()->activate();
        QCOMPARE(title->height(), wrapped);

        page.hide();
        page.show();
        page.layout()->activate();
        QVERIFY2(title->height() < wrapped,
                 qPrintable(QStringLiteral("%1 of %2").arg(title->height()).arg(wrapped)));
    }

    void eyebrowHeadings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "Needs you"
                               << "NEEDS YOU";
        QTest::newRow("product word") << "What Tavo learnt"
                                      << "WHAT tavo LEARNT";
        QTest::newRow("any case") << "tAvO picks"
                                  << "tavo PICKS";
        QTest::newRow("inside a longer word") << "Octavo"
                                              << "OCtavo";
    }
    void eyebrowHeadings()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(Eyebrow::headingText(text), shown);
        Eyebrow eyebrow(text);
        QCOMPARE(eyebrow.shownText(), shown);
        QCOMPARE(eyebrow.shownTrailing(), std::nullopt);
    }

    // The texts of the row read as headings, each by what it shows; the row around them is not a
    // heading too, or the heading would be read twice.
    void eyebrowReadsAsHeadings()
    {
        Eyebrow eyebrow(QStringLiteral("Needs you"), QStringLiteral("12"));
        eyebrow.show();
        QCOMPARE_NE(QAccessible::queryAccessibleInterface(&eyebrow)->role(), QAccessible::Heading);
        QStringList headings;
        for (QLabel *label : eyebrow.findChildren<QLabel *>()) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(label);
            QCOMPARE(accessible->role(), QAccessible::Heading);
            headings << accessible->text(QAccessible::Name);
        }
        QCOMPARE(headings, QStringList({QStringLiteral("NEEDS YOU"), QStringLiteral("12")}));
        eyebrow.setText(QStringLiteral("Week"));
        QCOMPARE(QAccessible::queryAccessibleInterface(eyebrow.findChildren<QLabel *>().at(0))
                     ->text(QAccessible::Name),
                 u"WEEK");
    }

    // A label is described by Qt as soon as its text is set, before any mark can be given; the marks
    // must reach it all the same, on a shown window so that nothing is invisible by accident.
    // A wrapped themed label keeps its measured heights: after each change of what it measures, it answers as
    // a fresh label with the same text, font and margins does (at widths where each word fits its line: a
    // longer word breaks inside, where QLabel would run it past the edge).
    void themedLabelMeasuresAfterEveryChange()
    {
        ThemedLabel label(QStringLiteral("A title long enough to wrap over several lines at this width"));
        label.setWordWrap(true);
        const auto fresh = [&](int width) {
            QLabel measure;
            measure.setTextFormat(label.textFormat());
            measure.setText(label.text());
            measure.setFont(label.font());
            measure.setWordWrap(true);
            measure.setContentsMargins(label.contentsMargins());
            measure.setMargin(label.margin());
            measure.setIndent(label.indent());
            return measure.heightForWidth(width);
        };
        const QList<std::pair<const char *, std::function<void()>>> changes = {
            {"none", [] {}},
            {"text",
             [&] { label.setText(label.text() + QStringLiteral(" and then some more words to wrap")); }},
            {"font",
             [&] {
                 QFont bigger = label.font();
                 bigger.setPointSizeF(bigger.pointSizeF() * 2);
                 label.setFont(bigger);
             }},
            {"contents margins", [&] { label.setContentsMargins(4, 10, 4, 20); }},
            {"margin", [&] { label.setMargin(7); }},
            {"indent", [&] { label.setIndent(30); }},
        };
        int previous = 0;
        for (const auto &[name, change] : changes) {
            change();
            QVERIFY2(label.heightForWidth(200) > 0, name);
            QCOMPARE(label.heightForWidth(200), fresh(200));
            QCOMPARE(label.heightForWidth(300), fresh(300));
            if (qstrcmp(name, "none") != 0)
                QVERIFY2(label.heightForWidth(200) != previous, name);
            previous = label.heightForWidth(200);
        }
    }

    void marksReachLabels_data()
    {
        QTest::addColumn<bool>("themed");
        QTest::addColumn<bool>("textFirst");
        QTest::newRow("label, text set before the mark") << false << true;
        QTest::newRow("label, text set after the mark") << false << false;
        QTest::newRow("themed label") << true << true;
    }
    void marksReachLabels()
    {
        QFETCH(bool, themed);
        QFETCH(bool, textFirst);
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        QLabel *labels[3];
        for (QLabel *&label : labels) {
            label = themed ? new ThemedLabel : new QLabel;
            column->addWidget(label);
        }
        const auto setTexts = [&] {
            labels[0]->setText(QStringLiteral("Week & <b>more</b>"));
            labels[1]->setText(QStringLiteral("Shortcut"));
            labels[2]->setText(QStringLiteral("Plain"));
        };
        if (textFirst)
            setTexts();
        Accessibility::setRole(labels[0], QAccessible::Heading);
        Accessibility::hide(labels[1]);
        if (!textFirst)
            setTexts();
        window.show();

        QAccessibleInterface *heading = QAccessible::queryAccessibleInterface(labels[0]);
        QCOMPARE(heading->role(), QAccessible::Heading);
        // A themed label never reads its text as markup; Qt's own label may.
        QCOMPARE(heading->text(QAccessible::Name),
                 themed ? QStringLiteral("Week & <b>more</b>") : QStringLiteral("Week & more"));
        QAccessibleInterface *hidden = QAccessible::queryAccessibleInterface(labels[1]);
        QVERIFY(hidden->state().invisible);
        QCOMPARE(hidden->role(), QAccessible::StaticText);
        QAccessibleInterface *plain = QAccessible::queryAccessibleInterface(labels[2]);
        QCOMPARE(plain->role(), QAccessible::StaticText);
        QVERIFY(!plain->state().invisible);
        QCOMPARE(plain->text(QAccessible::Name), u"Plain");

        // A role given again replaces the first, on the description already handed out.
        Accessibility::setRole(labels[0], QAccessible::StaticText);
        QCOMPARE(QAccessible::queryAccessibleInterface(labels[0]), heading);
        QCOMPARE(heading->role(), QAccessible::StaticText);
    }

    void groupHeadingCounts()
    {
        Group2 zero(QStringLiteral("Posts"), 0, new QWidget);
        QCOMPARE(zero.heading()->shownTrailing(), std::optional<QString>(QStringLiteral("0")));
        Group2 negative(QStringLiteral("Posts"), -3, new QWidget);
        QCOMPARE(negative.heading()->shownTrailing(), std::optional<QString>(QStringLiteral("-3")));
        Group2 none(QStringLiteral("Posts"), std::nullopt, new QWidget);
        QCOMPARE(none.heading()->shownTrailing(), std::nullopt);
        none.setCount(12);
        QCOMPARE(none.heading()->shownTrailing(), std::optional<QString>(QStringLiteral("12")));
    }

    void longTrailingTextStaysOnOneLine()
    {
        Eyebrow eyebrow(QStringLiteral("Week"),
                        QStringLiteral("a rather long trailing text that does not wrap at all"));
        eyebrow.resize(120, 40);
        const QFontMetrics fm(Font::system(11));
        QVERIFY(eyebrow.sizeHint().height() < 2 * fm.height());
    }

    void keyCapsNameThisPlatformsKeys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("command digit") << "\u23181"
                                       << "Ctrl+1";
        QTest::newRow("shift command") << "\u21E7\u2318L"
                                       << "Ctrl+Shift+L";
        QTest::newRow("option command") << "\u2325\u23183"
                                        << "Ctrl+Alt+3";
        QTest::newRow("bracket") << "\u2318["
                                 << "Ctrl+[";
        QTest::newRow("plain key") << "Esc"
                                   << "Esc";
        QTest::newRow("modifier alone") << "\u2318"
                                        << "Ctrl";
    }
    void keyCapsNameThisPlatformsKeys()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(KeyCap::platformText(text), shown);
        QCOMPARE(KeyCap(text).shownText(), shown);
    }

    void keyCapIsHiddenFromScreenReaders()
    {
        KeyCap cap(QStringLiteral("\u23181"));
        cap.show();
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&cap);
        QVERIFY(accessible);
        QVERIFY(accessible->state().invisible);
    }

    void moreOptionsToggleFlipsItsFlag()
    {
        MoreOptionsToggle toggle(QStringLiteral("More options"));
        QSignalSpy changed(&toggle, &MoreOptionsToggle::openChanged);
        toggle.show();
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&toggle);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), u"More options");
        QCOMPARE(accessible->text(QAccessible::Value), u"Hidden");
        // The title is read once, as the button's name, not again by the label that shows it.
        QVERIFY(QAccessible::queryAccessibleInterface(toggle.findChild<QLabel *>())->state().invisible);
        toggle.click();
        QVERIFY(toggle.isOpen());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toBool(), true);
        QCOMPARE(accessible->text(QAccessible::Value), u"Shown");
        QTRY_COMPARE(toggle.chevronRotation(), 90.0);
        toggle.click();
        QVERIFY(!toggle.isOpen());
        QTRY_COMPARE(toggle.chevronRotation(), 0.0);
        // The embedder's own change of the flag turns the chevron too, without a click.
        toggle.setOpen(true);
        QTRY_COMPARE(toggle.chevronRotation(), 90.0);
        QCOMPARE(changed.count(), 3);
    }

    void emptyStateAction()
    {
        EmptyState bare(QStringLiteral("film"), QStringLiteral("No videos yet"),
                        QStringLiteral("Paste a link."));
        QCOMPARE(bare.actionButton(), nullptr);
        QVERIFY(bare.findChildren<QPushButton *>().isEmpty());

        int runs = 0;
        EmptyState withAction(QStringLiteral("film"), QStringLiteral("No videos yet"),
                              QStringLiteral("Paste a link."),
                              EmptyState::Action{QStringLiteral("Add a Video"), [&] { ++runs; }});
        QPushButton *button = withAction.actionButton();
        QVERIFY(button);
        QCOMPARE(button->text(), u"Add a Video");
        QCOMPARE(controlSize(button), ControlSize::Large);
        button->click();
        QCOMPARE(runs, 1);
    }

    void emptyStateCentresItsMessageUnderTheTitle()
    {
        EmptyState state(
            QStringLiteral("checkmark.seal"), QStringLiteral("All caught up"),
            QStringLiteral("Every clip has a decision. New clips show up here as soon as they're "
                           "cut."));
        state.resize(900, 600);
        state.show();
        QVERIFY(QTest::qWaitForWindowExposed(&state));
        const QList<ThemedLabel *> labels = state.findChildren<ThemedLabel *>();
        QCOMPARE(labels.size(), 2);
        const ThemedLabel *title = labels.at(0);
        const ThemedLabel *message = labels.at(1);
        QVERIFY(message->wordWrap());
        QVERIFY(qAbs(message->geometry().center().x() - title->geometry().center().x()) <= 1);
        QVERIFY(qAbs(message->geometry().center().x() - state.width() / 2) <= 1);
        QVERIFY(message->y() > title->geometry().bottom());
        QVERIFY(message->height() >= message->heightForWidth(message->width()));
        testsupport::saveScreenshot(&state, QStringLiteral("kit-empty-state"));
    }

    void oneLineLabelEndsWithAnEllipsisAndLeavesRoomForControls()
    {
        // A 120-character name beside a button in a row of fixed width.
        const QString name = QString(QStringLiteral("Long Client Name ")).repeated(7).left(120);
        QWidget row;
        row.setFixedWidth(320);
        auto *line = new QHBoxLayout(&row);
        auto *label = new ThemedLabel(name, Font::bodyText(), Foreground::Primary, &row);
        auto *button = new QPushButton(QStringLiteral("Rename"), &row);
        line->addWidget(label, 1);
        line->addWidget(button);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QVERIFY(button->geometry().right() < row.width());
        QCOMPARE(button->width(), button->sizeHint().width());
        QVERIFY(label->width() < label->sizeHint().width());
        const QString shown = label->shownText();
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width());
        // Short texts keep their whole width as their least, and wrapping or fitting ones are drawn as they
        // are.
        ThemedLabel shortOne(QStringLiteral("Title"));
        QCOMPARE(shortOne.minimumSizeHint().width(), shortOne.sizeHint().width());
        label->setWordWrap(true);
        QCOMPARE(label->shownText(), name);
        row.setFixedWidth(2000);
        label->setWordWrap(false);
        QApplication::processEvents();
        row.layout()->activate();
        QCOMPARE(label->shownText(), name);
    }

    // A name typed without spaces is one long word: a wrapped label breaks it across lines, every character
    // shows, and the button beside it keeps its place in the row.
    void wrappedLabelBreaksAWordLongerThanItsRoom()
    {
        const QString word = QString(QStringLiteral("NorthwindTraders")).repeated(8).left(120);
        QWidget row;
        row.setFixedWidth(420);
        auto *line = new QHBoxLayout(&row);
        auto *label = new ThemedLabel(QStringLiteral("Nothing learned for ") + word + QStringLiteral(" yet"),
                                      Font::bodyText(), Foreground::Primary, &row);
        label->setWordWrap(true);
        auto *button = new QPushButton(QStringLiteral("Learn Now"), &row);
        line->addWidget(label, 1);
        line->addWidget(button, 0, Qt::AlignTop);
        row.resize(420, row.layout()->totalHeightForWidth(420)); // as tall as the layout asks at this width
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QVERIFY(row.rect().contains(button->geometry()));
        QCOMPARE(button->width(), button->sizeHint().width());
        // The word asks no more than a few characters' width of the row.
        QVERIFY(label->minimumSizeHint().width() < label->width());
        const QFontMetrics metrics(label->font());
        const int room = label->contentsRect().width();
        QVERIFY(metrics.horizontalAdvance(word) > 2 * room);
        // The words before it on a line of their own, then the word over as many lines as it needs.
        const int lines = 1 + (metrics.horizontalAdvance(word) + room - 1) / room;
        QVERIFY2(label->heightForWidth(label->width()) >= lines * metrics.lineSpacing(),
                 qPrintable(QString::number(label->heightForWidth(label->width()))));
        QVERIFY(label->height() >= label->heightForWidth(label->width()));
        // Drawn: the word's second line runs across the label, where a word run past the edge would leave
        // only the last short word.
        const QImage picture = label->grab().toImage();
        const QColor background = picture.pixelColor(picture.width() - 1, picture.height() - 1);
        bool inkOnTheRight = false;
        const int top = label->contentsRect().top() + (label->height() - lines * metrics.lineSpacing()) / 2;
        for (int y = top + 2 * metrics.lineSpacing(); y < top + 3 * metrics.lineSpacing() && !inkOnTheRight;
             ++y) {
            for (int x = picture.width() * 3 / 4; x < picture.width() && !inkOnTheRight; ++x)
                inkOnTheRight = picture.pixelColor(x, y) != background;
        }
        QVERIFY(inkOnTheRight);
        testsupport::saveScreenshot(&row, QStringLiteral("kit-label-long-word"));
    }

    // A text cut for room is one hover away: a cut or clamped label or an idle name field shows the whole
    // text in a tooltip, as typed even when it looks like markup; a label's own tooltip, a text that fits and
    // a field being edited keep the usual behaviour.
    void cutTextsShowWholeInATooltip_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("tip");
        const QString name =
            QString(QStringLiteral("Northwind Traders International ")).repeated(4).left(120);
        const QString marked = QStringLiteral("<b>Acme</b> & Sons <img src=\"logo.png\"> ").repeated(4);
        QTest::newRow("cut label") << "label" << name << true << plainToolTip(name);
        QTest::newRow("cut label with markup") << "label" << marked << true << plainToolTip(marked);
        QTest::newRow("cut label with a tooltip of its own")
            << "own tip" << name << true << "Open the client";
        QTest::newRow("label that fits") << "short label" << name << false << QString();
        QTest::newRow("cut name field at rest") << "field" << name << true << plainToolTip(name);
        QTest::newRow("cut name field with markup") << "field" << marked << true << plainToolTip(marked);
        QTest::newRow("name field being edited") << "focused field" << name << false << QString();
        QTest::newRow("cut elided label with markup") << "elided" << marked << true << plainToolTip(marked);
        QTest::newRow("clamped label") << "clamped" << name << true << plainToolTip(name);
        QTest::newRow("clamped label with markup") << "clamped" << marked << true << plainToolTip(marked);
        QTest::newRow("clamped label that fits") << "short clamped" << name << false << QString();
    }
    void cutTextsShowWholeInATooltip()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(bool, cut);
        QFETCH(QString, tip);
        QWidget row;
        row.setFixedWidth(300);
        auto *line = new QHBoxLayout(&row);
        QWidget *shown = nullptr;
        NameField *field = nullptr;
        auto *other = new QLineEdit(&row);
        if (kind.endsWith(u"field")) {
            field = new NameField(&row);
            field->setText(name);
            shown = field;
        } else if (kind.endsWith(u"clamped")) {
            auto *label = new ClampedLabel(kind == u"short clamped" ? QStringLiteral("Acme") : name,
                                           Font::bodyText(), Foreground::Primary, 2, &row);
            shown = label;
        } else if (kind == u"elided") {
            auto *label = new ElidedLabel(Font::bodyText(), Foreground::Primary, Qt::ElideMiddle, &row);
            label->setFullText(name);
            shown = label;
        } else {
            auto *label = new ThemedLabel(kind == u"short label" ? QStringLiteral("Acme") : name,
                                          Font::bodyText(), Foreground::Primary, &row);
            if (kind == u"own tip")
                label->setToolTip(tip);
            shown = label;
        }
        line->addWidget(shown, 1);
        line->addWidget(other);
        row.show();
        QApplication::setActiveWindow(&row);
        QVERIFY(QTest::qWaitForWindowActive(&row));
        (kind == u"focused field" ? static_cast<QWidget *>(field) : other)->setFocus();
        QTRY_VERIFY(QApplication::focusWidget() ==
                    (kind == u"focused field" ? static_cast<QWidget *>(field) : other));
        if (field) {
            QCOMPARE(field->shownText() != name, cut);
            if (cut) {
                QVERIFY(field->shownText().endsWith(QChar(0x2026)));
                QVERIFY(name.startsWith(field->shownText().chopped(1)));
            }
        }
        QHelpEvent help(QEvent::ToolTip, shown->rect().center(), shown->mapToGlobal(shown->rect().center()));
        QApplication::sendEvent(shown, &help);
        QTRY_COMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), tip);
        if (name.contains(u'<') && cut) {
            // Shown as typed: the markup is escaped, not drawn.
            QVERIFY(QToolTip::text().contains(QStringLiteral("&lt;b&gt;Acme&lt;/b&gt;")));
            QVERIFY(!QToolTip::text().contains(QStringLiteral("<img")));
        }
        QToolTip::hideText();
    }

    void sheetFooterOffersCloseAloneWithoutTheAction()
    {
        SheetFooter footer(QStringLiteral("Cut"), false, true, [] {});
        QCOMPARE(footer.cancelButton()->text(), u"Close");
        QVERIFY(footer.primaryButton()->isHidden());
        footer.setAvailable(true);
        QCOMPARE(footer.cancelButton()->text(), u"Cancel");
        QVERIFY(!footer.primaryButton()->isHidden());
    }

    void sheetFooterRunsTheActionThenDismisses()
    {
        QDialog sheet;
        bool visibleDuringAction = false;
        auto *footer = new SheetFooter(QStringLiteral("Cut"), true, true,
                                       [&] { visibleDuringAction = sheet.isVisible(); });
        (new QVBoxLayout(&sheet))->addWidget(footer);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTest::keyClick(&sheet, Qt::Key_Return);
        QVERIFY(visibleDuringAction);
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        QVERIFY(!sheet.isVisible());
    }

    void disabledSheetActionIgnoresClickAndReturnButEscCloses()
    {
        QDialog sheet;
        int runs = 0;
        auto *footer = new SheetFooter(QStringLiteral("Cut"), true, false, [&] { ++runs; });
        (new QVBoxLayout(&sheet))->addWidget(footer);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTest::mouseClick(footer->primaryButton(), Qt::LeftButton);
        QTest::keyClick(&sheet, Qt::Key_Return);
        QCOMPARE(runs, 0);
        QVERIFY(sheet.isVisible());
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
        QCOMPARE(runs, 0);
    }

    // Where a sheet stands over its window: centred, and moved no more than it takes to stay on the screen.
    void sheetPlacementCentresOnTheWindowWithinTheScreen()
    {
        const QRect screen(0, 0, 1440, 900);
        for (const auto &[window, sheet, expected] :
             {std::tuple{QRect(100, 50, 1280, 820), QSize(500, 400), QPoint(490, 260)},
              {QRect(0, 0, 1280, 820), QSize(500, 400), QPoint(390, 210)},
              // A window partly off the screen: the sheet stays on it.
              {QRect(-600, 700, 1000, 600), QSize(500, 400), QPoint(0, 500)},
              // A sheet larger than the screen keeps its top left (and its title bar) on it.
              {QRect(100, 50, 1280, 820), QSize(1600, 1000), QPoint(0, 0)}}) {
            QCOMPARE(SheetPlacement::place(window, sheet, screen), expected);
        }
        // Over a window that names the part its sheets are about (the page beside a 240 wide sidebar): across
        // that part when the sheet fits in its width, across the whole window when it does not.
        const QRect window(100, 50, 1280, 820), page(340, 80, 1040, 790);
        QCOMPARE(SheetPlacement::place(window, QSize(900, 680), screen, page), QPoint(410, 120));
        QCOMPARE(SheetPlacement::place(window, QSize(1100, 680), screen, page), QPoint(190, 120));
        QCOMPARE(SheetPlacement::place(window, QSize(900, 680), screen, QRect()), QPoint(290, 120));
        // Still on the screen.
        QCOMPARE(SheetPlacement::place(QRect(700, 50, 1280, 820), QSize(900, 680), screen,
                                       QRect(940, 80, 1040, 790)),
                 QPoint(540, 120));
    }

    // A sheet opened over a window that is still being placed follows the window to where it lands, and stays
    // attached when the window moves or is resized later.
    void aSheetStaysAttachedToItsWindow()
    {
        SheetPlacement::install();
        QWidget window;
        window.resize(560, 400);
        window.move(10, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QDialog sheet(&window);
        sheet.setWindowModality(Qt::WindowModal);
        sheet.setFixedSize(300, 200);
        const auto offCentre = [&] {
            const QPoint off = sheet.frameGeometry().center() - window.frameGeometry().center();
            return QStringLiteral("%1,%2").arg(off.x()).arg(off.y());
        };
        const auto centred = [&] {
            return (sheet.frameGeometry().center() - window.frameGeometry().center()).manhattanLength() <= 2;
        };
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QVERIFY2(centred(), qPrintable(offCentre()));

        // The window manager puts the window elsewhere after the sheet was shown.
        window.move(200, 150);
        QTRY_VERIFY2(centred(), qPrintable(offCentre()));
        window.resize(500, 300);
        QTRY_VERIFY2(centred(), qPrintable(offCentre()));

        // Shown again over a window that moved while it was away, it opens over the window.
        sheet.hide();
        window.move(30, 40);
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QVERIFY2(centred(), qPrintable(offCentre()));
    }

    // A sheet is shown at the size it keeps, its content settled: one whose content settles a layout pass
    // after the sheet was shown would ask for a new size while the window manager places it, which under X11
    // puts it at the screen's corner.
    void aSheetShowsAtTheSizeItKeeps()
    {
        SheetPlacement::install();
        testsupport::ShownSizes shown;
        QWidget window;
        window.resize(560, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QDialog sheet(&window);
        sheet.setWindowModality(Qt::WindowModal);
        auto *column = new QVBoxLayout(&sheet);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSizeConstraint(QLayout::SetFixedSize);
        column->addWidget(new FitsWhenSized(&sheet));
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QVERIFY(roottest::settleLayouts());
        QCOMPARE(sheet.height(), 60);
        QCOMPARE(shown.of(&sheet), QList<QSize>{sheet.size()});
    }

    // A sheet that may take other sizes opens no larger than the window it opens over, down to its minimum;
    // one that keeps a single size keeps it.
    void aSheetOpensNoLargerThanItsWindow_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("size"); // as the sheet asks for it
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QSize>("maximum");
        QTest::addColumn<QSize>("shown");
        const QSize any(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        QTest::newRow("larger, minimum fits")
            << QSize(900, 600) << QSize(1020, 680) << QSize(820, 540) << any << QSize(900, 600);
        QTest::newRow("fits") << QSize(1280, 820) << QSize(1020, 680) << QSize(820, 540) << any
                              << QSize(1020, 680);
        QTest::newRow("minimum wider than the window")
            << QSize(900, 600) << QSize(1320, 860) << QSize(960, 540) << any << QSize(960, 600);
        QTest::newRow("only its height may change")
            << QSize(900, 600) << QSize(900, 680) << QSize(900, 500) << QSize(900, 680) << QSize(900, 600);
        QTest::newRow("one size") << QSize(900, 600) << QSize(900, 680) << QSize(900, 680) << QSize(900, 680)
                                  << QSize(900, 680);
    }
    void aSheetOpensNoLargerThanItsWindow()
    {
        QFETCH(QSize, window);
        QFETCH(QSize, size);
        QFETCH(QSize, minimum);
        QFETCH(QSize, maximum);
        QFETCH(QSize, shown);
        SheetPlacement::install();
        testsupport::ShownSizes sizes;
        QWidget over;
        over.resize(window);
        over.show();
        QVERIFY(QTest::qWaitForWindowExposed(&over));
        QDialog sheet(&over);
        sheet.setMinimumSize(minimum);
        sheet.setMaximumSize(maximum);
        sheet.resize(size);
        (new QVBoxLayout(&sheet))->addWidget(new QLabel(QStringLiteral("Notes"), &sheet));
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.size(), shown);
        QCOMPARE(sizes.of(&sheet), QList<QSize>{shown});
        sheet.reject();
    }

    // A sheet takes the keyboard when it shows, however it came: also when the window manager gives the
    // keyboard to the window the sheet keeps the user from after the sheet showed (a window still being
    // framed at start, with a request already waiting). Esc then reaches the sheet; before, every key went
    // to a window that ignores keys while the sheet is open.
    void aSheetTakesTheKeyboardFromTheWindowItBlocks_data()
    {
        QTest::addColumn<bool>("windowActivatedAfter");
        QTest::newRow("over the active window") << false;
        QTest::newRow("window given the keyboard after the sheet showed") << true;
    }
    void aSheetTakesTheKeyboardFromTheWindowItBlocks()
    {
        QFETCH(bool, windowActivatedAfter);
        SheetPlacement::install();
        QWidget window;
        window.resize(560, 400);
        auto *field = new QLineEdit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QDialog sheet(&window);
        (new QVBoxLayout(&sheet))->addWidget(new QPushButton(QStringLiteral("Later"), &sheet));
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        if (windowActivatedAfter)
            window.windowHandle()->requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), sheet.windowHandle());
        QCOMPARE(QApplication::activeWindow(), &sheet);
        // Where the window system sends the keys: the focus window.
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
        QTRY_COMPARE(QApplication::focusWidget(), field);
    }

    // A closed sheet gives the keyboard back to the widget that had it when the sheet opened; when that
    // widget went meanwhile, to the page, so that Tab goes on from there and not from the window's first
    // control.
    void aClosedSheetGivesTheKeyboardBack_data()
    {
        QTest::addColumn<bool>("fieldGoes");
        QTest::newRow("to the field that had it") << false;
        QTest::newRow("to the page when the field went") << true;
    }
    void aClosedSheetGivesTheKeyboardBack()
    {
        QFETCH(bool, fieldGoes);
        SheetPlacement::install();
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        // First in the tab chain, as the sidebar's client switcher is.
        row->addWidget(new QPushButton(QStringLiteral("Acme"), &window));
        auto *page = new QWidget(&window);
        page->setFocusPolicy(Qt::NoFocus);
        SheetPlacement::setSheetArea(page);
        row->addWidget(page);
        auto *column = new QVBoxLayout(page);
        auto *other = new QLineEdit(page);
        auto *field = new QLineEdit(page);
        column->addWidget(other);
        column->addWidget(field);
        window.resize(560, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        QCOMPARE(QApplication::focusWidget(), field);

        auto *sheet = new QDialog(&window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        auto *note = new QLineEdit(sheet);
        (new QVBoxLayout(sheet))->addWidget(note);
        sheet->open();
        QTRY_COMPARE(QApplication::activeWindow(), sheet);
        QTRY_COMPARE(QApplication::focusWidget(), note);
        if (fieldGoes)
            field->hide();
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        QWidget *expected = fieldGoes ? page : field;
        QTRY_COMPARE(QApplication::focusWidget(), expected);
        if (fieldGoes) {
            // Tab goes on from the page, not from the window's first control.
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), other);
        }
    }

    void sidePanelTakesItsWidthOnlyWhilePresented()
    {
        auto *view = new QWidget;
        auto *panel = new QWidget;
        SidePanel holder(view, panel, 280);
        holder.resize(900, 500);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        QTRY_COMPARE(view->width(), 900);
        QVERIFY(!panel->isVisible());
        holder.setPresented(true);
        QTRY_COMPARE(panel->width(), 280);
        QCOMPARE(panel->height(), 500);
        QCOMPARE(view->width(), 900 - 280 - 1);
        holder.setPresented(false);
        QTRY_COMPARE(view->width(), 900);
    }

    // A section of the column that comes, goes or gives its place to another keeps still what the reader
    // looks at: the section under the pointer, else the first one the view shows. A view at its top stays
    // there, so the title above keeps its place and the rest is pushed down. No frame is painted with the
    // sections in their new places and the view not yet moved, even when the change comes while a frame of
    // the window is already asked for (as a snapshot that lands on a busy machine does).
    void steadyColumnKeepsWhatIsLookedAtStill_data()
    {
        // The middle section shows, goes or grows; or it shows and the lower block is replaced by the one
        // after it.
        QTest::addColumn<Change>("change");
        QTest::addColumn<Pointer>("pointer"); // on the title, on the lower block or away from the view
        QTest::addColumn<int>("titleHeight");
        QTest::addColumn<int>("scrolled"); // -1: to the end
        QTest::addColumn<int>("moves"); // how far the lower block (or what took its place) moves in the view
        QTest::addColumn<bool>("framePending"); // the change made from a queued call, a repaint waiting
        QTest::newRow("shows, pointer on the title")
            << Change::Shows << Pointer::OnTitle << 800 << 100 << 144 << false;
        QTest::newRow("shows, pointer below, page at its top")
            << Change::Shows << Pointer::Below << 300 << 0 << 144 << false;
        QTest::newRow("shows, pointer below, page scrolled")
            << Change::Shows << Pointer::Below << 300 << 400 << 0 << false;
        QTest::newRow("shows, pointer below, page at its end")
            << Change::Shows << Pointer::Below << 300 << -1 << 0 << false;
        QTest::newRow("shows, pointer away, view past it")
            << Change::Shows << Pointer::Away << 300 << 400 << 0 << false;
        QTest::newRow("shows, pointer away, page at its top")
            << Change::Shows << Pointer::Away << 300 << 0 << 144 << false;
        QTest::newRow("shows, pointer away, the title in view")
            << Change::Shows << Pointer::Away << 800 << 100 << 144 << false;
        QTest::newRow("goes, pointer below, page scrolled")
            << Change::Goes << Pointer::Below << 300 << 400 << 0 << false;
        QTest::newRow("goes, pointer below, page at its end")
            << Change::Goes << Pointer::Below << 300 << -1 << 0 << false;
        QTest::newRow("goes, pointer below, page at its top")
            << Change::Goes << Pointer::Below << 300 << 0 << -144 << false;
        QTest::newRow("goes, pointer away, view past it")
            << Change::Goes << Pointer::Away << 300 << 400 << 0 << false;
        QTest::newRow("replaced, pointer on it")
            << Change::Replaced << Pointer::Below << 300 << 400 << 0 << false;
        QTest::newRow("replaced, pointer away")
            << Change::Replaced << Pointer::Away << 300 << 500 << 0 << false;
        QTest::newRow("shows, pointer below, page scrolled, a frame pending")
            << Change::Shows << Pointer::Below << 300 << 400 << 0 << true;
        QTest::newRow("shows, pointer away, view past it, a frame pending")
            << Change::Shows << Pointer::Away << 300 << 400 << 0 << true;
        QTest::newRow("goes, pointer below, page scrolled, a frame pending")
            << Change::Goes << Pointer::Below << 300 << 400 << 0 << true;
        QTest::newRow("replaced, pointer on it, a frame pending")
            << Change::Replaced << Pointer::Below << 300 << 400 << 0 << true;
        QTest::newRow("grows, pointer below, page scrolled")
            << Change::Grows << Pointer::Below << 300 << 400 << 0 << false;
        QTest::newRow("grows, pointer below, page scrolled, a frame pending")
            << Change::Grows << Pointer::Below << 300 << 400 << 0 << true;
        QTest::newRow("grows, pointer below, page at its top, a frame pending")
            << Change::Grows << Pointer::Below << 300 << 0 << 120 << true;
    }
    void steadyColumnKeepsWhatIsLookedAtStill()
    {
        QFETCH(Change, change);
        QFETCH(Pointer, pointer);
        QFETCH(int, titleHeight);
        QFETCH(int, scrolled);
        QFETCH(int, moves);
        QFETCH(bool, framePending);
        QWidget window;
        window.resize(600, 500);
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        auto *scroller = new QScrollArea(&window);
        scroller->setWidgetResizable(true);
        scroller->setFrameShape(QFrame::NoFrame);
        auto *aside = new QWidget(&window);
        aside->setFixedWidth(100);
        row->addWidget(scroller);
        row->addWidget(aside);
        auto *page = new SteadyColumn(scroller);
        QVBoxLayout *column = page->sections();
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(24);
        const auto block = [&](int height) {
            auto *widget = new QWidget(page);
            widget->setFixedHeight(height);
            column->addWidget(widget);
            return widget;
        };
        QWidget *title = block(titleHeight);
        QWidget *section = nullptr;
        QWidget *part = nullptr; // what grows the section
        if (change == Change::Grows) {
            section = new QWidget(page);
            auto *parts = new QVBoxLayout(section);
            parts->setContentsMargins(0, 0, 0, 0);
            part = new QWidget(section);
            part->setFixedHeight(120);
            parts->addWidget(part);
            part->hide();
            column->addWidget(section);
        } else {
            section = block(120);
        }
        QWidget *lower = block(1500);
        QWidget *after = block(1200);
        column->addStretch(1);
        section->setVisible(change == Change::Goes || change == Change::Grows);
        after->hide();
        scroller->setWidget(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget *view = scroller->viewport();
        QScrollBar *bar = scroller->verticalScrollBar();
        bar->setValue(scrolled < 0 ? bar->maximum() : scrolled);
        QCOMPARE(bar->value(), scrolled < 0 ? bar->maximum() : scrolled);

        if (pointer == Pointer::OnTitle)
            QTest::mouseMove(view, QPoint(50, 50));
        else if (pointer == Pointer::Below)
            QTest::mouseMove(view, QPoint(50, 450));
        else
            QTest::mouseMove(aside);
        QWidget *at = QApplication::widgetAt(QCursor::pos());
        QCOMPARE(at == view || view->isAncestorOf(at), pointer != Pointer::Away);
        if (pointer != Pointer::Away)
            QCOMPARE(view->mapFromGlobal(QCursor::pos()).y() + bar->value() < title->geometry().bottom(),
                     pointer == Pointer::OnTitle);

        // Where the held block is in the view, and where it is in every frame painted from now on.
        const auto heldY = [&] { return (after->isHidden() ? lower : after)->mapTo(view, QPoint()).y(); };
        const int before = heldY();
        const int titleY = title->mapTo(view, QPoint()).y();
        QList<int> painted;
        testsupport::EventWatch watch(page, QEvent::Paint, [&] { painted.append(heldY()); });
        const auto changeIt = [&] {
            if (change == Change::Goes) {
                section->hide();
            } else if (change == Change::Grows) {
                part->show();
            } else {
                section->show();
                if (change == Change::Replaced) {
                    lower->hide();
                    after->show();
                }
            }
        };
        if (framePending) {
            // The repaint is asked for first: the layout request the change posts comes after it.
            view->update();
            QMetaObject::invokeMethod(&window, changeIt, Qt::QueuedConnection);
        } else {
            changeIt();
        }
        QTRY_VERIFY(!painted.isEmpty());
        // A section hidden asks for its layout later, not at once as one shown does: a frame already asked
        // for may come first, showing a gap where it was and nothing moved. Once the layout has run, the
        // column takes no more room than its sections.
        QTRY_COMPARE(page->height(), std::max(view->height(), column->minimumSize().height()));
        QCOMPARE(heldY(), before + moves);
        for (int y : std::as_const(painted))
            QCOMPARE(y, before + moves);
        if (scrolled == 0) {
            // At the top the title keeps its place.
            QCOMPARE(bar->value(), 0);
            QCOMPARE(title->mapTo(view, QPoint()).y(), titleY);
        }
    }

    // Typed a key at a time into a field as wide as the change-every-clip note at 900 by 600, a long text
    // grows the field to three lines and then scrolls it: after every key the lines shown are whole ones,
    // the first at the top of the text area (below the document's margin while the text fits), and the line
    // with the cursor is in view.
    void growingFieldShowsWholeLines()
    {
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        // Where the text view draws its lines is its own business; the test reads it.
        struct Probed : GrowingField {
            using GrowingField::blockBoundingRect;
            using GrowingField::contentOffset;
            using GrowingField::firstVisibleBlock;
            using GrowingField::GrowingField;
        };
        auto *field = fieldSurface(new Probed(1, 3, &window));
        field->setPadding(QMargins(12, 8, 12, 8));
        field->setFont(Font::system(13));
        row->addWidget(field, 1, Qt::AlignBottom);
        window.resize(560, 160);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const qreal margin = field->document()->documentMargin();
        const QString text = QStringLiteral("Keep the captions big and yellow, show the whole screen when "
                                            "the guest points at the slides, keep "
                                            "the pauses after each joke, and end every clip on the punchline "
                                            "rather than on the next question, "
                                            "and never cut a sentence in half, and keep the laughs in, and "
                                            "leave the credits out of every clip");
        for (const QChar c : text) {
            QTest::keyClick(field, c.toLatin1());
            QCoreApplication::processEvents();
            // Where each line the document laid out is drawn in the text area, to the fraction of a pixel.
            QList<QRectF> lines;
            qreal blockTop = field->contentOffset().y();
            for (QTextBlock block = field->firstVisibleBlock(); block.isValid(); block = block.next()) {
                const QTextLayout *layout = block.layout();
                for (int i = 0; i < layout->lineCount(); ++i)
                    lines.append(layout->lineAt(i).rect().translated(0, blockTop + layout->position().y()));
                blockTop += field->blockBoundingRect(block).height();
            }
            // The lines above the first visible block.
            qsizetype above = 0;
            for (QTextBlock block = field->document()->firstBlock(); block != field->firstVisibleBlock();
                 block = block.next())
                above += block.layout()->lineCount();
            const int typed = int(field->toPlainText().size());
            const int height = field->viewport()->height();
            const qsizetype total = above + lines.size();
            QList<QRectF> shown;
            for (const QRectF &line : std::as_const(lines)) {
                QVERIFY2(line.bottom() <= 0.01 || line.top() >= -0.01,
                         qPrintable(QStringLiteral("a line cut at the top after %1 keys: %2 to %3")
                                        .arg(typed)
                                        .arg(line.top())
                                        .arg(line.bottom())));
                if (line.top() >= -0.01 && line.bottom() <= height + 0.01)
                    shown.append(line);
            }
            QCOMPARE(field->shownLines(), std::min<int>(int(total), 3));
            QCOMPARE(shown.size(), field->shownLines());
            // Lines are a whole number of pixels apart: the first starts within the pixel where it belongs.
            const qreal from = total <= 3 ? margin : 0;
            QVERIFY2(shown.first().top() >= from - 0.01 && shown.first().top() < from + 1,
                     qPrintable(QStringLiteral("the first line at %1 after %2 keys")
                                    .arg(shown.first().top())
                                    .arg(typed)));
            QVERIFY(field->cursorRect().bottom() < height);
        }
        QVERIFY(field->document()->documentLayout()->documentSize().height() > 3);
    }

    void columnsFitTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("columnWidth");
        QTest::newRow("nothing") << 0 << 168 << 230 << 16 << 1 << 0;
        QTest::newRow("narrower than one") << 100 << 168 << 230 << 16 << 1 << 100;
        QTest::newRow("exactly one") << 168 << 168 << 230 << 16 << 1 << 168;
        QTest::newRow("one short of two: one, at its widest") << 351 << 168 << 230 << 16 << 1 << 230;
        QTest::newRow("exactly two") << 352 << 168 << 230 << 16 << 2 << 168;
        QTest::newRow("two capped") << 500 << 168 << 230 << 16 << 2 << 230;
        QTest::newRow("four shared") << 800 << 168 << 230 << 16 << 4 << 188;
        QTest::newRow("tiles") << 600 << 118 << 220 << 12 << 4 << 141;
    }
    void columnsFitTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, spacing);
        QFETCH(int, count);
        QFETCH(int, columnWidth);
        QCOMPARE(fitColumns(width, minimum, maximum, spacing), (ColumnFit{count, columnWidth}));
    }

    // Rows as tall as their tallest item; a hidden item takes no place; a moved widget keeps its object.
    void adaptiveGridLaysOutRowsInOrder()
    {
        QWidget holder;
        auto *grid = new AdaptiveGridLayout(100, 150, 10, &holder);
        grid->setRowSpacing(20);
        QList<QWidget *> items;
        for (int i = 0; i < 5; ++i) {
            auto *item = new QWidget;
            item->setFixedHeight(i == 1 ? 80 : 50);
            grid->addWidget(item);
            items.append(item);
        }
        holder.resize(400, 300);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        QTRY_COMPARE(grid->columns(), (ColumnFit{3, 126}));
        QCOMPARE(items.at(0)->geometry(), QRect(0, 0, 126, 50));
        QCOMPARE(items.at(2)->geometry(), QRect(272, 0, 126, 50));
        QCOMPARE(items.at(3)->geometry(), QRect(0, 100, 126, 50));
        QCOMPARE(grid->heightForWidth(400), 150);

        items.at(1)->hide();
        QTRY_COMPARE(items.at(3)->geometry().topLeft(), QPoint(272, 0));
        QCOMPARE(items.at(4)->geometry().topLeft(), QPoint(0, 70));

        grid->insertWidget(0, items.at(4));
        QCOMPARE(grid->indexOf(items.at(4)), 0);
        QCOMPARE(grid->count(), 5);
        QTRY_COMPARE(items.at(4)->geometry().topLeft(), QPoint(0, 0));
        QCOMPARE(items.at(3)->geometry().topLeft(), QPoint(0, 70));
    }

    void textInputsAreToldFromOtherControls()
    {
        QLineEdit line;
        QLineEdit readOnlyLine;
        readOnlyLine.setReadOnly(true);
        QPlainTextEdit plain;
        QTextEdit readOnlyText;
        readOnlyText.setReadOnly(true);
        QSpinBox spin;
        QComboBox choice;
        QComboBox editable;
        editable.setEditable(true);
        QPushButton button;
        QVERIFY(TextInput::isTextInput(&line));
        QVERIFY(!TextInput::isTextInput(&readOnlyLine));
        QVERIFY(TextInput::isTextInput(&plain));
        QVERIFY(!TextInput::isTextInput(&readOnlyText));
        QVERIFY(TextInput::isTextInput(&spin));
        QVERIFY(!TextInput::isTextInput(&choice));
        QVERIFY(TextInput::isTextInput(&editable));
        QVERIFY(!TextInput::isTextInput(&button));
        QVERIFY(!TextInput::isTextInput(nullptr));

        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *field = new QSpinBox;
        auto *press = new QPushButton(QStringLiteral("Go"));
        column->addWidget(field);
        column->addWidget(press);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        QTRY_VERIFY(TextInput::hasFocus()); // the spin box's own line edit holds the focus
        press->setFocus();
        QTRY_VERIFY(!TextInput::hasFocus());
    }

    // A page's items stand in the window's slot while it shows, go back hidden when it hides, and go with it.
    void pageToolbarLendsItemsWhileThePageShows()
    {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *slot = new PageToolbar;
        column->addWidget(slot);
        auto *page = new QWidget;
        column->addWidget(page);
        auto *layout = new QPushButton(QStringLiteral("Layout"));
        auto *panel = new QPushButton(QStringLiteral("Clip Panel"));
        PageToolbar::attach(page, {layout, panel});
        QCOMPARE(layout->parentWidget(), page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(PageToolbar::of(&window), slot);
        QCOMPARE(layout->parentWidget(), slot);
        QVERIFY(slot->isVisible() && layout->isVisible() && panel->isVisible());
        QVERIFY(layout->x() < panel->x());

        page->hide();
        QCOMPARE(layout->parentWidget(), page);
        QVERIFY(!slot->isVisible());
        page->show();
        QVERIFY(layout->isVisible() && slot->isVisible());

        const QPointer<QPushButton> held(panel);
        delete page;
        QVERIFY(!held);
        QVERIFY(!slot->isVisible());
        QCOMPARE(slot->findChildren<QPushButton *>().size(), 0);
    }

    void pageKeepsItsColumnAtTheLeadingEdge()
    {
        Page page(QStringLiteral("Library"), QStringLiteral("All videos"), 600);
        auto *action = new QPushButton(QStringLiteral("New Video"));
        page.addAction(action);
        auto *body = new QWidget;
        body->setMinimumHeight(100);
        page.addContent(body);
        page.resize(1000, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(page.title()->shownTitle(), u"LIBRARY");
        QCOMPARE(controlSize(action), ControlSize::Large);
        QTRY_COMPARE(page.column()->width(), 600);
        QCOMPARE(page.column()->pos(), QPoint(0, 0));
        // The content sits 32 in from the column's sides, under the header.
        QCOMPARE(body->mapTo(page.column(), QPoint(0, 0)).x(), 32);
        QCOMPARE(body->width(), 600 - 64);
        // The action sits at the trailing end of the header.
        QCOMPARE(action->mapTo(page.column(), QPoint(action->width(), 0)).x(), 600 - 32);
    }

    // The line runs through the points in the colour given, and stops at them; no points, nothing drawn.
    void sparklineStrokesThroughItsPoints()
    {
        // On pixel centres, so the stroke covers whole pixels.
        const QImage line =
            SparklineSample({QPointF(4.5, 10.5), QPointF(20.5, 10.5), QPointF(20.5, 16.5)}).grab().toImage();
        QVERIFY(near(line.pixelColor(12, 10), Qt::red, 8));
        QVERIFY(near(line.pixelColor(20, 14), Qt::red, 8));
        QCOMPARE(line.pixelColor(12, 5), QColor(Qt::white));
        QCOMPARE(line.pixelColor(30, 10), QColor(Qt::white));
        const QImage none = SparklineSample({}).grab().toImage();
        for (int x = 0; x < none.width(); x += 2)
            QCOMPARE(none.pixelColor(x, 10), QColor(Qt::white));
    }

    // A removed keyed widget leaves its layout (a nested one too) and the screen at once, and is deleted once
    // control is back in the event loop; while it holds itself (a drag of its own), only after the hold.
    void keyedRemoval()
    {
        QWidget parent;
        auto *column = new QVBoxLayout(&parent);
        auto *row = new QHBoxLayout;
        column->addLayout(row);
        auto *first = new QLabel(QStringLiteral("one"), &parent);
        auto *second = new QLabel(QStringLiteral("two"), &parent);
        row->addWidget(first);
        column->addWidget(second);
        parent.show();

        const QPointer<QLabel> gone(first);
        KeyedRemoval::remove(first);
        QVERIFY(gone);
        QVERIFY(first->isHidden());
        QCOMPARE(row->indexOf(first), -1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!gone);

        const QPointer<QLabel> held(second);
        {
            const KeyedRemoval::Hold hold(second);
            KeyedRemoval::remove(second);
            QVERIFY(second->isHidden());
            QCOMPARE(column->indexOf(second), -1);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(held);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!held);
    }

    // The wheel over a value control the user has not focused scrolls the page and changes nothing, and does
    // not focus it; over the focused one it changes the value and leaves the page where it is.
    void theWheelChangesOnlyAFocusedControl_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("spin box") << "spin";
        QTest::newRow("pop-up") << "combo";
        QTest::newRow("slider") << "slider";
    }
    void theWheelChangesOnlyAFocusedControl()
    {
        QFETCH(QString, kind);
        WheelRule::install();
        WheelRule::install(); // a second call changes nothing
        QScrollArea area;
        auto *content = new QWidget;
        content->setFixedSize(300, 3000);
        auto *column = new QVBoxLayout(content);
        auto *other = new QLineEdit(content);
        column->addWidget(other);
        QWidget *control = nullptr;
        std::function<int()> value;
        if (kind == u"spin") {
            auto *spin = new QSpinBox(content);
            spin->setRange(0, 10);
            spin->setValue(5);
            control = spin;
            value = [spin] { return spin->value(); };
        } else if (kind == u"combo") {
            auto *combo = new QComboBox(content);
            combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
            combo->setCurrentIndex(1);
            control = combo;
            value = [combo] { return combo->currentIndex(); };
        } else {
            auto *slider = new QSlider(Qt::Horizontal, content);
            slider->setRange(0, 100);
            slider->setValue(50);
            control = slider;
            value = [slider] { return slider->value(); };
        }
        column->addWidget(control);
        column->addStretch(1);
        area.setWidget(content);
        area.resize(320, 400);
        area.show();
        QVERIFY(QTest::qWaitForWindowActive(&area));
        other->setFocus();
        QScrollBar *bar = area.verticalScrollBar();
        QCOMPARE(bar->value(), 0);

        spontaneousWheel(control, -120);
        QCOMPARE(value(), kind == u"spin" ? 5 : kind == u"combo" ? 1 : 50);
        QVERIFY(bar->value() > 0);
        QVERIFY(!control->hasFocus());

        bar->setValue(0);
        control->setFocus();
        const int before = value();
        spontaneousWheel(control, -120);
        QVERIFY(value() != before);
        QCOMPARE(bar->value(), 0);
    }
    // A page scrolled by the wheel carries the focused spin box under the still pointer: the turns that
    // follow go on scrolling the page and leave the value alone. After a pause, or with the pointer moved
    // onto the box, the user is working in it, and the wheel steps it.
    void aScrollKeepsScrollingOverTheFocusedBox_data()
    {
        QTest::addColumn<quint64>("later");
        QTest::addColumn<int>("moved");
        QTest::addColumn<bool>("steps");
        QTest::newRow("the same scroll") << quint64(80) << 0 << false;
        QTest::newRow("a slow scroll") << quint64(450) << 0 << false;
        QTest::newRow("after a pause") << quint64(900) << 0 << true;
        QTest::newRow("pointer moved onto it") << quint64(80) << 20 << true;
    }
    void aScrollKeepsScrollingOverTheFocusedBox()
    {
        QFETCH(quint64, later);
        QFETCH(int, moved);
        QFETCH(bool, steps);
        WheelRule::install();
        QScrollArea area;
        auto *content = new QWidget;
        content->setFixedSize(300, 3000);
        auto *column = new QVBoxLayout(content);
        auto *above = new QLabel(QStringLiteral("Each extra clip"), content);
        above->setFixedHeight(60);
        column->addWidget(above);
        auto *spin = new QSpinBox(content);
        spin->setRange(1, 60);
        spin->setValue(7);
        column->addWidget(spin);
        column->addStretch(1);
        area.setWidget(content);
        area.resize(320, 400);
        area.show();
        QVERIFY(QTest::qWaitForWindowActive(&area));
        spin->setFocus();
        QScrollBar *bar = area.verticalScrollBar();

        // The pointer rests over the label; the first turn scrolls the page, and the box comes under it.
        const QPointF pointer = above->mapToGlobal(QRectF(above->rect()).center());
        const quint64 start = 100000;
        wheelTurn(above, pointer, start);
        QCOMPARE(spin->value(), 7);
        const int scrolled = bar->value();
        QVERIFY(scrolled > 0);

        wheelTurn(spin, pointer + QPointF(moved, 0), start + later);
        QCOMPARE(spin->value() != 7, steps);
        QCOMPARE(bar->value() > scrolled, !steps);
        QVERIFY(spin->hasFocus());
    }

    // Every kind of control shows that it holds the keyboard, however it came by it (Tab, or the window
    // giving it to its first control): the accent ring round it, 3 outside its edge. Given by a click, the
    // ring waits for the keyboard to be used.
    void focusedControlsShowTheRing_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind :
             {"brand button", "quiet button", "link button", "tool button", "symbol button", "plain button",
              "disclosure", "segment", "choice tile", "check box"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void focusedControlsShowTheRing()
    {
        QFETCH(QString, kind);
        FocusRing::install();
        QWidget window;
        window.setPalette(lightPalette());
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(16, 16, 16, 16);
        auto *other = new QLineEdit(&window);
        column->addWidget(other);
        // Flush with the edge of a box of its own, as controls in a page's rows are.
        auto *box = new QWidget(&window);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        column->addWidget(box);
        QWidget *control = nullptr;
        if (kind == u"brand button")
            control = prominentButton(new QPushButton(QStringLiteral("Sign In with Google"), box));
        else if (kind == u"quiet button")
            control = quietButton(new QPushButton(QStringLiteral("Cancel"), box));
        else if (kind == u"link button")
            control = linkButton(new QPushButton(QStringLiteral("Learn more"), box));
        else if (kind == u"tool button" || kind == u"symbol button") {
            auto *tool = new QToolButton(box);
            tool->setAutoRaise(true);
            tool->setIcon(Icons::icon(u"gearshape"));
            if (kind == u"tool button") {
                tool->setText(QStringLiteral("New Video"));
                tool->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            } else {
                tool->setIconSize(QSize(12, 12));
            }
            control = tool;
        } else if (kind == u"plain button")
            control =
                new PlainButton(QStringLiteral("Sign in"), Font::bodyText(), Foreground::Secondary, box);
        else if (kind == u"disclosure")
            control = new MoreOptionsToggle(QStringLiteral("More options"), false, box);
        else if (kind == u"segment") {
            auto *picker = new SegmentedPicker(QStringLiteral("Format"),
                                               {{QStringLiteral("Vertical"), QStringLiteral("v")},
                                                {QStringLiteral("Square"), QStringLiteral("s")}},
                                               box);
            row->addWidget(picker);
            control = picker->segments().first();
        } else if (kind == u"choice tile") {
            auto *tile = new ChoiceTile(new QLabel(QStringLiteral("Bold")), 10, box);
            tile->setSelected(true);
            control = tile;
        } else {
            control = new QCheckBox(QStringLiteral("Add captions"), box);
        }
        if (control->parentWidget() == box)
            row->addWidget(control);
        row->addStretch(1);
        column->addStretch(1);
        window.resize(360, 160);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        other->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(other->hasFocus());
        const QImage unfocused = window.grab().toImage();
        const QRect edge(control->mapTo(&window, QPoint()), control->size());
        // The middle of the control's leading side, 2 out: on the ring's line.
        const QPoint onRing(edge.left() - 2, edge.center().y());
        const QColor mark = Palette::mark.resolved(&window);
        QVERIFY(!near(unfocused.pixelColor(onRing), mark, 40));

        for (const Qt::FocusReason reason : {Qt::TabFocusReason, Qt::OtherFocusReason}) {
            other->setFocus(Qt::TabFocusReason);
            control->setFocus(reason);
            QTRY_VERIFY(control->hasFocus());
            QVERIFY(FocusRing::shows(control));
            const QImage focused = window.grab().toImage();
            QVERIFY2(focused != unfocused, "the focused control looks as it does unfocused");
            QVERIFY2(near(focused.pixelColor(onRing), mark, 40),
                     qPrintable(QStringLiteral("%1 beside the control, not the accent")
                                    .arg(focused.pixelColor(onRing).name())));
        }

        other->setFocus(Qt::TabFocusReason);
        control->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(control->hasFocus());
        QVERIFY(!FocusRing::shows(control));
        QVERIFY(!near(window.grab().toImage().pixelColor(onRing), mark, 40));
    }

    // The ring is no child of what it rings, nor of anything round it: a column recording its shown children
    // as sections, or a tile looking for the part under the pointer, never meets it. It still shows only
    // what the scrolled page shows of its control.
    void theRingIsNoChildOfWhatItRings()
    {
        FocusRing::install();
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        auto *scroller = new QScrollArea(&window);
        scroller->setWidgetResizable(true);
        scroller->setFrameShape(QFrame::NoFrame);
        row->addWidget(scroller);
        auto *page = new SteadyColumn(scroller);
        QVBoxLayout *column = page->sections();
        column->setContentsMargins(0, 0, 0, 0);
        // Flush with the column's edge: the ring has no room inside the column.
        auto *button = quietButton(new QPushButton(QStringLiteral("Cancel"), page));
        column->addWidget(button);
        auto *tile = new ChoiceTile(new QLabel(QStringLiteral("Bold")), 10, page);
        column->addWidget(tile);
        auto *low = quietButton(new QPushButton(QStringLiteral("Retry"), page));
        column->addSpacing(400);
        column->addWidget(low);
        column->addStretch(1);
        scroller->setWidget(page);
        window.resize(300, 200);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QRect viewport(scroller->viewport()->mapTo(&window, QPoint()), scroller->viewport()->size());

        for (QWidget *control : {static_cast<QWidget *>(button), static_cast<QWidget *>(tile)}) {
            control->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(FocusRing::current());
            QWidget *ring = FocusRing::current();
            QVERIFY2(
                !page->isAncestorOf(ring) && !scroller->isAncestorOf(ring),
                qPrintable(QStringLiteral("the ring is a child of %1")
                               .arg(QString::fromLatin1(ring->parentWidget()->metaObject()->className()))));
            QVERIFY(!control->isAncestorOf(ring));
            // Round the control, 3 outside it, cut only where the scrolled page's edge cuts it.
            const QRect edge(control->mapTo(&window, QPoint()), control->size());
            const QRect outline = edge.adjusted(-3, -3, 3, 3) & viewport;
            QCOMPARE(QRect(ring->mapTo(&window, QPoint()), ring->size()), outline);
            // And it shows: the middle of its lower line, 2 below the control, is the accent.
            const QPoint onRing(edge.center().x(), edge.bottom() + 2);
            const QColor seen = window.grab().toImage().pixelColor(onRing);
            QVERIFY2(near(seen, Palette::mark.resolved(&window), 40),
                     qPrintable(QStringLiteral("%1 under the control, not the accent").arg(seen.name())));
        }

        // Scrolled half out of view, the control is ringed only where the page shows it; out of view
        // altogether, not at all.
        const int lowTop = low->mapTo(page, QPoint()).y();
        scroller->verticalScrollBar()->setValue(lowTop + low->height() / 2 - viewport.height());
        low->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(FocusRing::current());
        QWidget *ring = FocusRing::current();
        const QRect shown(ring->mapTo(&window, QPoint()), ring->size());
        QVERIFY2(viewport.contains(shown), "the ring reaches out of the scrolled page");
        QCOMPARE(shown.bottom(), viewport.bottom());
        scroller->verticalScrollBar()->setValue(0);
        QTRY_VERIFY(!FocusRing::current());
    }

    // A clamped label is as high as the lines it draws, at every width a layout may ask for: one line, two,
    // the limit, several paragraphs, a word longer than the width, one wide character, trailing spaces.
    void aClampedLabelIsAsHighAsItsLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        QTest::newRow("title") << QStringLiteral("Why the first ten hires decide the culture, part 12") << 2;
        QTest::newRow("one line") << QStringLiteral("Growth churn hiring") << 1;
        QTest::newRow("three lines") << QStringLiteral("Remote mistake remote churn question founders lesson")
                                     << 3;
        QTest::newRow("paragraphs") << QStringLiteral("First line\nsecond, longer line of words\r\nthird")
                                    << 3;
        QTest::newRow("paragraphs past the limit") << QStringLiteral("One\ntwo\nthree\nfour") << 2;
        QTest::newRow("long word") << QStringLiteral("Supercalifragilisticexpialidocious words") << 2;
        QTest::newRow("one character") << QStringLiteral("W") << 2;
        QTest::newRow("one cluster") << QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467") << 2;
        QTest::newRow("trailing spaces") << QStringLiteral("Pricing answer     ") << 2;
        QTest::newRow("empty paragraph") << QStringLiteral("Lesson\n\nstory") << 4;
    }
    void aClampedLabelIsAsHighAsItsLines()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        const QFont font = Font::system(12, QFont::DemiBold);
        ClampedLabel label(text, font, Foreground::Primary, maxLines);
        const qreal spacing = QFontMetricsF(font).lineSpacing();
        const QMargins m = label.contentsMargins();
        // Widths up and down, as a layout settling asks, so that counts kept for a width are read too.
        QList<int> widths;
        for (int w = 1; w <= 420; ++w)
            widths.append(w);
        for (int w = 420; w >= 1; w -= 7)
            widths.append(w);
        for (const int width : std::as_const(widths)) {
            const int inner = width - m.left() - m.right();
            const int lines = qMax(1, int(ClampedLabel::shownLines(text, font, inner, maxLines).size()));
            QVERIFY2(label.heightForWidth(width) == qCeil(spacing * lines) + m.top() + m.bottom(),
                     qPrintable(QStringLiteral("at %1: %2 lines drawn, height %3")
                                    .arg(width)
                                    .arg(lines)
                                    .arg(label.heightForWidth(width))));
        }
    }

    // A rounded box painted in pieces looks as its path filled and stroked does: on a coloured ground,
    // translucent or not, at the insets and pen widths the views use, moved by whole pixels or scaled.
    void aRoundedBoxPaintsAsItsPath_data()
    {
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<qreal>("borderWidth");
        QTest::addColumn<QTransform>("transform");
        // A surface's border: a flat-capped, mitred pen half a pixel inside the filled box.
        QTest::addColumn<bool>("borderInside");
        const QColor card(255, 255, 255);
        const QColor hairline(0, 0, 0, 26);
        const QTransform none;
        QTest::newRow("card") << QRectF(0.5, 0.5, 179, 139) << 6.0 << card << hairline << 1.0 << none
                              << false;
        QTest::newRow("tall cell") << QRectF(0.5, 0.5, 199, 1299) << 10.0 << card << hairline << 1.0 << none
                                   << false;
        QTest::newRow("drop target") << QRectF(0.75, 0.75, 198.5, 598.5) << 10.0 << card
                                     << QColor(10, 132, 255) << 1.5 << none << false;
        QTest::newRow("past, empty") << QRectF(0.5, 0.5, 199, 299) << 10.0 << QColor(255, 255, 255, 128)
                                     << hairline << 1.0 << none << false;
        QTest::newRow("no border") << QRectF(0, 0, 120, 90) << 5.0 << QColor(20, 40, 60, 200) << QColor()
                                   << 0.0 << none << false;
        QTest::newRow("border outside")
            << QRectF(1, 2, 150, 160) << 11.25 << card << hairline << 1.5 << none << false;
        QTest::newRow("moved") << QRectF(0.5, 0.5, 179, 139) << 6.0 << card << hairline << 1.0
                               << QTransform::fromTranslate(7, 13) << false;
        QTest::newRow("between pixels") << QRectF(0.5, 0.5, 179, 139) << 6.0 << card << hairline << 1.0
                                        << QTransform::fromTranslate(7.5, 13.25) << false;
        QTest::newRow("scaled") << QRectF(0.5, 0.5, 90, 70) << 6.0 << card << hairline << 1.0
                                << QTransform::fromScale(2, 2) << false;
        QTest::newRow("surface") << QRectF(0, 0, 400, 96) << 12.0 << QColor(250, 248, 245) << hairline << 1.0
                                 << none << true;
        QTest::newRow("square surface")
            << QRectF(0, 0, 300, 120) << 0.0 << card << hairline << 1.0 << none << true;
        QTest::newRow("too small") << QRectF(0.5, 0.5, 20, 14) << 6.0 << card << hairline << 1.0 << none
                                   << false;
    }
    void aRoundedBoxPaintsAsItsPath()
    {
        QFETCH(QRectF, box);
        QFETCH(qreal, radius);
        QFETCH(QColor, fill);
        QFETCH(QColor, border);
        QFETCH(qreal, borderWidth);
        QFETCH(QTransform, transform);
        QFETCH(bool, borderInside);
        QRectF borderBox = box;
        qreal borderRadius = radius;
        QPen pen(border, borderWidth);
        if (borderInside) {
            borderBox = box.adjusted(0.5, 0.5, -0.5, -0.5);
            borderRadius = qMax<qreal>(0, radius - 0.5);
            pen = QPen(border, borderWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
        }
        const auto painted = [&](bool inPieces) {
            QImage image(220, 1320, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(236, 120, 30));
            QPainter p(&image);
            p.setTransform(transform);
            if (inPieces && !borderInside) {
                RoundedBox::paint(p, box, radius, fill, border, borderWidth);
            } else if (inPieces) {
                RoundedBox::paint(p, box, radius, fill, borderBox, borderRadius, pen);
            } else {
                p.setRenderHint(QPainter::Antialiasing);
                QPainterPath shape;
                shape.addRoundedRect(box, radius, radius);
                p.fillPath(shape, fill);
                if (borderWidth > 0) {
                    QPainterPath edge;
                    edge.addRoundedRect(borderBox, borderRadius, borderRadius);
                    p.setPen(pen);
                    p.drawPath(edge);
                }
            }
            return image;
        };
        const QImage pieces = painted(true);
        const QImage path = painted(false);
        int worst = 0;
        QPoint worstAt;
        for (int y = 0; y < path.height(); ++y) {
            for (int x = 0; x < path.width(); ++x) {
                const QRgb a = pieces.pixel(x, y);
                const QRgb b = path.pixel(x, y);
                const int d = std::max({qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)),
                                        qAbs(qBlue(a) - qBlue(b)), qAbs(qAlpha(a) - qAlpha(b))});
                if (d > worst) {
                    worst = d;
                    worstAt = QPoint(x, y);
                }
            }
        }
        QVERIFY2(
            worst <= 1,
            qPrintable(QStringLiteral("%1 apart at %2,%3").arg(worst).arg(worstAt.x()).arg(worstAt.y())));
    }

    // A tall box is painted on the painting thread: with every thread of Qt's pool busy it is still painted.
    void aTallRoundedBoxNeedsNoOtherThread()
    {
        QThreadPool &pool = *QThreadPool::globalInstance();
        const int most = pool.maxThreadCount();
        pool.setMaxThreadCount(1);
        QSemaphore started;
        QSemaphore release;
        std::atomic<bool> held{true};
        pool.start([&] {
            started.release();
            release.tryAcquire(1, 5000);
            held = false;
        });
        started.acquire();
        QImage image(240, 900, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        RoundedBox::paint(p, QRectF(0.75, 0.75, 230, 880), 9.5, QColor(250, 250, 250, 200),
                          QColor(0, 0, 0, 40), 1.5);
        p.end();
        const bool paintedAlone = held;
        release.release();
        pool.waitForDone();
        pool.setMaxThreadCount(most);
        QVERIFY(paintedAlone);
        QVERIFY(colourcheck::near(image.pixelColor(120, 450),
                                  colourcheck::over(QColor(250, 250, 250, 200), Qt::white), 1));
    }

    // A windowed column is a list to a screen reader: every row, made or not, is an item at its index with
    // its name; a made row is its widget, and a row's stand-in gives way once the row is made. The count
    // and the names follow new keys.
    void aWindowedColumnIsAListOfAllItsRows()
    {
        QStringList names;
        QStringList keys;
        for (int i = 0; i < 500; ++i) {
            names << QStringLiteral("Row %1").arg(i);
            keys << QStringLiteral("k%1").arg(i);
        }
        QScrollArea scroller;
        scroller.setWidgetResizable(true);
        scroller.resize(300, 200);
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        auto *column = new WindowedColumn(
            4,
            [&](qsizetype i, QWidget *parent) -> QWidget * {
                auto *row = new QLabel(names[i], parent);
                row->setFixedHeight(30);
                return row;
            },
            [&](QWidget *row, qsizetype i) { static_cast<QLabel *>(row)->setText(names[i]); }, content);
        column->setRowName([&](qsizetype i) { return names[i]; });
        column->setKeys(keys);
        layout->addWidget(column);
        layout->addStretch(1);
        scroller.setWidget(content);
        scroller.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scroller));
        QTRY_VERIFY(!column->madeRows().isEmpty());
        const QList<QWidget *> made = column->madeRows();
        QVERIFY2(made.size() < 100, qPrintable(QString::number(made.size())));

        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(column);
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->childCount(), 500);
        for (const int at : {0, int(made.size()) - 1, int(made.size()), 250, 499}) {
            QAccessibleInterface *item = list->child(at);
            QVERIFY2(item && item->isValid(), qPrintable(QString::number(at)));
            QCOMPARE(item->role(), QAccessible::ListItem);
            QCOMPARE(item->text(QAccessible::Name), names[at]);
            QCOMPARE(item->parent(), list);
            QCOMPARE(list->indexOfChild(item), at);
            QCOMPARE(item->object(), at < made.size() ? made[at] : nullptr);
        }
        QVERIFY(!list->child(500));

        // Scrolled to the end, the last row is made: its stand-in is no longer an item, the row is.
        QAccessibleInterface *standIn = list->child(499);
        QScrollBar *bar = scroller.verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 499 * 34 - scroller.viewport()->height()); // all rows at their height
        bar->setValue(bar->maximum());
        QTRY_COMPARE(column->madeRows().last()->accessibleName(), names[499]);
        QVERIFY(!standIn->isValid());
        QAccessibleInterface *last = list->child(499);
        QCOMPARE(last->object(), column->madeRows().last());
        QCOMPARE(last->role(), QAccessible::ListItem);
        QCOMPARE(list->indexOfChild(last), 499);

        // Fewer rows, renamed: the count and the names follow.
        names = {QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")};
        column->setKeys({QStringLiteral("k0"), QStringLiteral("k1"), QStringLiteral("k499")});
        QCOMPARE(list->childCount(), 3);
        for (int at = 0; at < 3; ++at) {
            QAccessibleInterface *item = list->child(at);
            QVERIFY(item);
            QCOMPARE(item->text(QAccessible::Name), names[at]);
            QCOMPARE(list->indexOfChild(item), at);
        }
    }
};

TAVO_TEST_MAIN(TestKit)
#include "test_kit.moc"
