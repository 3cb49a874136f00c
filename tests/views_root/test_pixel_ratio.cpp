// Pictures on a screen of two device pixels to the point (the program runs on such a screen): each is drawn
// from its source at the screen's pixels, never a picture made for one pixel to the point stretched twice
// its size.
#include "../support/TestMain.h"
#include "RootFixtures.h"

#include "Views/Onboarding/OnboardingView.h"
#include "Views/Root/Wordmark.h"
#include "Views/Setup/SetupView.h"

#include <QSettings>

#include <algorithm>

using namespace tavo;

class PixelRatioTest : public QObject {
    Q_OBJECT

    std::unique_ptr<opstest::Home> m_home;
    std::unique_ptr<AppModel> m_store;

private Q_SLOTS:
    void initTestCase()
    {
        m_home = std::make_unique<opstest::Home>();
        QVERIFY2(qApp->devicePixelRatio() == 2, "the screen of this test has two pixels to the point");
    }

    void cleanup()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_store.reset();
    }

    // The wordmark where it shows, drawn pixel for pixel as the picture scaled to the screen's pixels.
    void theWordmarkIsDrawnAtTheScreensPixels_data()
    {
        QTest::addColumn<QString>("place");
        QTest::newRow("sign-in") << QStringLiteral("sign-in");
        QTest::newRow("set-up") << QStringLiteral("set-up");
    }
    void theWordmarkIsDrawnAtTheScreensPixels()
    {
        QFETCH(QString, place);
        if (Wordmark::image().isNull())
            QSKIP("the build has no wordmark picture");
        QSettings().clear();
        m_store = std::make_unique<AppModel>();
        roottest::enterShell(*m_store);
        m_store->setSignedIn(false);
        std::unique_ptr<QWidget> view;
        if (place == u"sign-in")
            view = std::make_unique<OnboardingView>(*m_store, OnboardingView::Step::SignIn);
        else
            view = std::make_unique<SetupView>(SetupProgress{QStringLiteral("runtime"), {}}, false);
        view->resize(1100, 720);
        QVERIFY(roottest::showActive(view.get()));
        auto *mark = view->findChild<QWidget *>(QStringLiteral("wordmark"));
        QVERIFY2(mark, "the wordmark shows");
        // What the wordmark itself puts down, without the background behind it.
        QImage drawn(mark->size() * 2, QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(2);
        drawn.fill(Qt::transparent);
        mark->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
        QCOMPARE(drawn.devicePixelRatio(), 2.0);
        const QImage expected = Wordmark::image()
                                    .scaledToHeight(mark->height() * 2, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY(drawn.width() >= expected.width() && drawn.height() == expected.height());
        int worst = 0;
        QPoint at;
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
                const int differs = std::max({qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)),
                                              qAbs(qBlue(a) - qBlue(b)), qAbs(qAlpha(a) - qAlpha(b))});
                if (differs > worst)
                    worst = differs, at = QPoint(x, y);
            }
        }
        QVERIFY2(worst <= 2,
                 qPrintable(QStringLiteral("the pixel at %1,%2 of %3x%4 is #%5 where the picture's is #%6")
                                .arg(at.x())
                                .arg(at.y())
                                .arg(drawn.width())
                                .arg(drawn.height())
                                .arg(drawn.pixel(at), 8, 16, QLatin1Char('0'))
                                .arg(expected.pixel(at), 8, 16, QLatin1Char('0'))));
    }
};

TAVO_TEST_MAIN(PixelRatioTest)
#include "test_pixel_ratio.moc"
