// Compiled by a test, never by the build: a unit that holds no codec definition (it does not include Json.h).
// Decoding a record whose codec is compiled once in its own source compiles here and links in every build
// type; decoding any other type needs the definition, and without it the unit must not compile at all.
#include "Records/RequestBodies.h"
#include "Records/Snapshot.h"

namespace tavo {

json::Decoded<Snapshot> compiledOnce(QByteArrayView text)
{
    return json::decode<Snapshot>(text);
}

#ifdef TAVO_DECODE_WITHOUT_DEFINITION
json::Decoded<NoBody> notCompiledOnce(QByteArrayView text)
{
    return json::decode<NoBody>(text);
}
#endif

} // namespace tavo
