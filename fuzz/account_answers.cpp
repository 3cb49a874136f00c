// The account server's answers: the sign-in's token exchange, the standing, the sign-out and the sentence of
// an error answer. The first byte picks which, the rest is the body. Any body gives a value or an error
// with a sentence (the server's own words as it sent them, else tavo's); a standing read is written back and
// read again to the same value.
#include "FuzzSupport.h"

#include "Engine/AccountService.h"

#include <QJsonDocument>

namespace {

void checkStanding(const tavo::AccountStanding &standing)
{
    tavo::AccountReadError error;
    const auto again = tavo::AccountStanding::fromJson(standing.toJson(), error);
    FUZZ_CHECK(again.has_value(), "%s", qPrintable(error.description()));
    FUZZ_CHECK(*again == standing);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray body = fuzzBytes(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0: {
        const auto signedIn = tavo::AccountService::readTokenAnswer(body);
        if (signedIn.ok())
            checkStanding(signedIn.value().standing);
        else
            FUZZ_CHECK(signedIn.error().kind == tavo::AccountError::Kind::Unreadable &&
                       !signedIn.error().message.isEmpty());
        break;
    }
    case 1: {
        const auto me = tavo::AccountService::readMeAnswer(body);
        if (me.ok() && me.value())
            checkStanding(me.value()->account);
        else if (!me.ok())
            FUZZ_CHECK(me.error().kind == tavo::AccountError::Kind::Unreadable && !me.error().message.isEmpty());
        break;
    }
    case 2: {
        const auto done = tavo::AccountService::readSignOutAnswer(body);
        if (!done.ok())
            FUZZ_CHECK(!done.error().message.isEmpty());
        break;
    }
    default:
        // The server's own words are taken even when empty, and an empty text can only be written as "";
        // Qt's reader is lenient about escapes, so the key itself need not stand in the body as written.
        FUZZ_CHECK(!tavo::AccountService::errorMessageOf(body).isEmpty() || body.contains("\"\""));
        break;
    }
    return 0;
}
