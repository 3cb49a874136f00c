/*
 * Checks that symbols are drawn as silhouettes in the colour asked for, whether they come from an
 * icon theme or are drawn in code. Pictures are turned into images and judged pixel by pixel:
 * inkOf() counts the visible pixels and compares their colour, while the disabled and rotation
 * checks read alpha alone. The palette test changes the palette of the whole application and puts
 * the saved one back as its last step, because the other tests share it.
 */
#include "../support/TestMain.h"
#include "Views/Icons.h"

#include <QApplication>
#include <QPainter>
#include <QTest>

using namespace tavo;

namespace {

// How many pixels of `image` are drawn at all, and whether every drawn pixel has the colour `color`.
struct Ink {
    int drawn = 0;
    // Also true when nothing was drawn, so it says something about a picture only together with
    // drawn.
    bool allInColor = true;
};

Ink inkOf(const QImage &source, const QColor &color)
{
    // This format keeps colour unmultiplied by alpha, so a half-transparent edge pixel can still
    // be compared with the full colour.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Faint pixels lose colour precision when alpha is divided out: at alpha 40 one step
            // in a premultiplied channel becomes 255 / 40, about 6, still within the tolerance of
            // 8 below.
            if (pixel.alpha() < 40)
                continue;
            ++ink.drawn;
            if (qAbs(pixel.red() - color.red()) > 8 || qAbs(pixel.green() - color.green()) > 8 ||
                qAbs(pixel.blue() - color.blue()) > 8)
                ink.allInColor = false;
        }
    }
    return ink;
}

} // namespace

class TestIcons : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows come from the list of known symbols, so a symbol added there is tested without a change
    // here.
    void everySymbolDrawsASilhouetteInItsColour_data()
    {
        QTest::addColumn<QString>("symbol");
        for (const QString &symbol : Icons::knownSymbols())
            QTest::newRow(qPrintable(symbol)) << symbol;
    }
    void everySymbolDrawsASilhouetteInItsColour()
    {
        QFETCH(QString, symbol);
        const QColor orange(230, 120, 20);
        const QPixmap picture = Icons::pixmap(symbol, QSize(24, 24), orange);
        QVERIFY(!picture.isNull());
        const Ink ink = inkOf(picture.toImage(), orange);
        // A theme name missing from both the desktop theme and the fallback theme would draw nothing.
        QVERIFY2(ink.drawn >= 8, qPrintable(QStringLiteral("%1 drew %2 pixels").arg(symbol).arg(ink.drawn)));
        QVERIFY(ink.allInColor);
    }

    void symbolsMapToThemeNamesOrAreDrawnInCode()
    {
        QCOMPARE(Icons::themeIconName(u"trash"), u"edit-delete");
        QCOMPARE(Icons::themeIconName(u"scissors"), u"edit-cut");
        QVERIFY(Icons::isDrawnInCode(u"chevron.right"));
        QCOMPARE(Icons::themeIconName(u"chevron.right"), QString());
        QVERIFY(Icons::isKnown(u"film"));
        QVERIFY(!Icons::isKnown(u"no.such.symbol"));
        // Either condition is enough: breeze as the fallback theme, or a film picture that can be
        // made.
        QVERIFY(QIcon::fallbackThemeName() == u"breeze" ||
                Icons::pixmap(u"film", {8, 8}, Qt::black).isNull() == false);
    }

    void anUnknownSymbolDrawsNothing()
    {
        // Has to come before the call that warns; QTest fails the test if no matching message
        // arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no symbol named")));
        QVERIFY(Icons::pixmap(u"no.such.symbol", QSize(16, 16), Qt::black).isNull());
        QImage canvas(16, 16, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, which inkOf() could count as ink.
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        Icons::paint(p, QRectF(0, 0, 16, 16), u"no.such.symbol", Qt::black);
        p.end();
        QCOMPARE(inkOf(canvas, Qt::black).drawn, 0);
    }

    void picturesFollowTheDevicePixelRatio()
    {
        // 16 logical pixels at ratio 2 make 32 real ones.
        const QPixmap sharp = Icons::pixmap(u"checkmark", QSize(16, 16), Qt::black, 2);
        QCOMPARE(sharp.size(), QSize(32, 32));
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
    }

    void iconColourIsResolvedWhenDrawn()
    {
        // Made once, before either palette is set: a colour fixed at this point could match
        // neither the green nor the blue check.
        const QIcon icon = Icons::icon(u"xmark");
        const QPalette saved = QApplication::palette();
        QPalette green = saved;
        green.setColor(QPalette::WindowText, QColor(0, 160, 0));
        QApplication::setPalette(green);
        QVERIFY(inkOf(icon.pixmap(20, 20).toImage(), QColor(0, 160, 0)).allInColor);
        QPalette blue = saved;
        blue.setColor(QPalette::WindowText, QColor(0, 0, 200));
        QApplication::setPalette(blue);
        const Ink ink = inkOf(icon.pixmap(20, 20).toImage(), QColor(0, 0, 200));
        QVERIFY(ink.drawn > 0);
        QVERIFY(ink.allInColor);
        // Disabled icons are drawn in the faint tertiary text colour.
        const QImage disabled =
            icon.pixmap(QSize(20, 20), QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
        // The highest alpha is taken because antialiased edges are fainter than the body. At most
        // 80 of 255 is roughly 31 % opacity.
        int strongest = 0;
        for (int y = 0; y < disabled.height(); ++y)
            for (int x = 0; x < disabled.width(); ++x)
                strongest = qMax(strongest, disabled.pixelColor(x, y).alpha());
        QVERIFY2(strongest > 0 && strongest <= 80, qPrintable(QString::number(strongest)));
        QApplication::setPalette(saved);
    }

    void symbolViewTurnsItsSymbol()
    {
        // Turned by 90 degrees, the view shows the symbol's picture turned by 90 degrees.
        SymbolView view(QStringLiteral("chevron.right"), 24);
        view.resize(24, 24);
        QPalette palette;
        palette.setColor(QPalette::WindowText, Qt::black);
        view.setPalette(palette);
        view.setRotation(90);
        const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage turned = Icons::pixmap(u"chevron.right", QSize(24, 24), Qt::black)
                                  .toImage()
                                  .transformed(QTransform().rotate(90))
                                  .convertToFormat(QImage::Format_ARGB32);
        // Checked first, as the loops below read both images at the same 24 by 24 positions.
        QCOMPARE(turned.size(), shown.size());
        int differing = 0, inked = 0;
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) {
                // Cutting at half opacity leaves drawn or not drawn, so slight differences in edge
                // smoothing mostly drop out.
                const bool a = shown.pixelColor(x, y).alpha() > 128,
                           b = turned.pixelColor(x, y).alpha() > 128;
                inked += b;
                differing += a != b;
            }
        }
        QVERIFY(inked > 10);
        // A fifth is allowed for resampling: with 50 inked pixels, up to 10 may differ.
        QVERIFY(differing <= inked / 5);
        // Unturned, the picture is not the turned one.
        view.setRotation(0);
        const QImage unturned = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // Counts pixels solid in both pictures. With 50 inked, fewer than 25 may coincide, which
        // shows that the match above came from the rotation.
        int same = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                same += unturned.pixelColor(x, y).alpha() > 128 && turned.pixelColor(x, y).alpha() > 128;
        QVERIFY(same < inked / 2);
    }
};

TAVO_TEST_MAIN(TestIcons)
#include "test_icons.moc"
