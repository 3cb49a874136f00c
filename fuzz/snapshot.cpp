// The whole-state snapshot the long poll answers: any bytes give records or a decode error, and what decodes
// encodes back to JSON that decodes to equal records (the codec's round trip), so a wrong result is found as
// well as a crash. The streaming read the poll uses gives what the whole read gives for all it does not leave
// to that read: the same records, or the same refusal.
// Fields read from keys that are never written (a clip caption's "style_spec" gives `lit` and `extends`) are
// the one difference the round trip allows.
#include "FuzzSupport.h"
#include "Records/Json.h"

#include "Records/Snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const auto decoded = tavo::decodeSnapshot(bytes);
    // The poll reads an answer as it streams by: what that read does not leave to the whole read, it takes or
    // refuses as the whole read does.
    const auto streamed = tavo::streamSnapshot(bytes, {});
    if (streamed) {
        FUZZ_CHECK(streamed->ok() == decoded.ok(), "%s",
                   qPrintable((streamed->ok() ? decoded : *streamed).error().description()));
        FUZZ_CHECK(!decoded.ok() || streamed->value() == decoded.value());
        FUZZ_CHECK(decoded.ok() || streamed->error().description() == decoded.error().description());
    }
    if (!decoded.ok()) {
        FUZZ_CHECK(!decoded.error().description().isEmpty());
        return 0;
    }
    // Read against itself as the held state, an answer gives the same records.
    const auto held = tavo::decodeSnapshot(bytes, decoded.value());
    FUZZ_CHECK(held.ok() && held.value() == decoded.value());
    const auto encoded = tavo::encodeSnapshot(decoded.value());
    // Decoded numbers are finite, so everything decoded can be written.
    FUZZ_CHECK(!encoded.error, "%s", qPrintable(encoded.error->description()));
    const auto again = tavo::decodeSnapshot(encoded.json);
    FUZZ_CHECK(again.ok(), "%s in %s", qPrintable(again.error().description()), encoded.json.constData());
    tavo::Snapshot expected = decoded.value();
    for (tavo::Clip &clip : expected.clips) {
        if (clip.overrides && clip.overrides->captions) {
            clip.overrides->captions->lit.reset();
            clip.overrides->captions->extends.reset();
        }
    }
    FUZZ_CHECK(again.value() == expected, "%s", encoded.json.constData());
    // Encoding is a function of the records: the second pass writes the same text.
    FUZZ_CHECK(tavo::encodeSnapshot(again.value()).json == encoded.json);
    return 0;
}
