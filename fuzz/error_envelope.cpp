// The body of a failed engine answer: any bytes give an error with a code and a sentence to show, and the
// envelope's own words are taken only when it has them.
#include "FuzzSupport.h"

#include "Engine/EngineClient.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    // The status comes with the body: two bytes of it, over the range a failed answer has.
    if (size < 2)
        return 0;
    const int status = 300 + (data[0] << 8 | data[1]) % 300;
    const QByteArray body = fuzzBytes(data + 2, size - 2);
    const tavo::EngineError error = tavo::EngineClient::errorFromAnswer(status, body);
    FUZZ_CHECK(error.description() == error.message);
    const QString fallbackCode = QStringLiteral("http_%1").arg(status);
    // Without an "error" member the code is the status's.
    if (!body.contains("error") && !body.contains("\\u"))
        FUZZ_CHECK(error.code == fallbackCode, "code %s for %s", qPrintable(error.code), body.constData());
    return 0;
}
