// The two colour texts that reach tavo from outside: a client's CSS colour and a caption highlight in the
// subtitle form, both from the engine's state and from what a user types. Any text gives a colour; the
// colour is 24 bits; and what tavo writes back reads again as the same colour.
#include "FuzzSupport.h"

#include "Records/Workspace.h"
#include "Views/Client/Colors.h"

using namespace tavo;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    const QString text = QString::fromUtf8(fuzzBytes(data, size));

    const quint32 css = cssColor(text);
    FUZZ_CHECK(css <= 0xFFFFFF, "css %x", css);
    FUZZ_CHECK((colorFromCss(text).rgb() & 0xFFFFFF) == css);
    const QString cssText = QStringLiteral("#%1").arg(css, 6, 16, QLatin1Char('0'));
    FUZZ_CHECK(cssColor(cssText) == css, "%s", qPrintable(cssText));

    const quint32 ass = assColor(text);
    FUZZ_CHECK(ass <= 0xFFFFFF, "ass %x", ass);
    const QString written = ASSColor::string(ASSColor::color(text));
    FUZZ_CHECK(written.size() == 11, "%s", qPrintable(written));
    FUZZ_CHECK(assColor(written) == ass, "%s", qPrintable(written));
    FUZZ_CHECK(assColorText(ass) == written);

    // Any 24 bits of the input survive the subtitle text both ways.
    if (size >= 3) {
        const quint32 rgb = quint32(data[0]) << 16 | quint32(data[1]) << 8 | data[2];
        FUZZ_CHECK(assColor(assColorText(rgb)) == rgb);
        FUZZ_CHECK(ASSColor::color(assColorText(rgb)).rgb() == QColor::fromRgb(rgb).rgb());
    }
    return 0;
}
