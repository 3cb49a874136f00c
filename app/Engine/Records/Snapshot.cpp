#include "Snapshot.h"
#include "Json.h"

namespace tavo {

TAVO_JSON_INSTANTIATE(Snapshot)

json::Decoded<Snapshot> decodeSnapshot(QByteArrayView json)
{
    return json::decode<Snapshot>(json);
}

json::Encoded encodeSnapshot(const Snapshot &snapshot)
{
    return json::encode(snapshot);
}

} // namespace tavo
