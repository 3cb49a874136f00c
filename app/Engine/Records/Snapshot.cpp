#include "Snapshot.h"
#include "Json.h"

namespace tavo {

TAVO_JSON_INSTANTIATE(Snapshot)

json::Decoded<Snapshot> decodeSnapshot(QByteArrayView json)
{
    return json::decode<Snapshot>(json);
}

namespace {

using json::DecodeError;
using json::Element;

// A list read against the one the reader holds: a record equal to the prior one at its place is that record
// (a copy that shares its text and lists), and a list that ends equal is the prior list itself, so a changed
// list costs its array and the records that changed. Errors read as the plain list's.
template <class T>
bool decodeListSharing(Element e, QList<T> &out, const QList<T> &prior, DecodeError &err)
{
    simdjson::dom::array array;
    if (e.get_array().get(array) != simdjson::SUCCESS) {
        err.problem = QStringLiteral("should be a list, not %1").arg(json::typeName(e));
        return false;
    }
    out.clear();
    bool same = true;
    qsizetype index = 0;
    for (Element item : array) {
        if (item.is_null() && !json::IsOptional<T>::value) {
            err.problem = QStringLiteral("is null");
            err.underIndex(index);
            return false;
        }
        T value{};
        if (!json::decodeValue(item, value, err)) {
            err.underIndex(index);
            return false;
        }
        const bool kept = index < prior.size() && prior[index] == value;
        if (same && kept) {
            ++index;
            continue;
        }
        if (same) {
            same = false;
            out.reserve(qsizetype(array.size()));
            for (qsizetype i = 0; i < index; ++i)
                out.append(prior[i]);
        }
        if (kept)
            out.append(prior[index]);
        else
            out.append(std::move(value));
        ++index;
    }
    if (same)
        out = index == prior.size() ? prior : prior.first(index);
    return true;
}

// One field of the snapshot, as json::decodeField reads it, lists against the prior ones.
template <class M>
bool decodeFieldSharing(const Element *e, M &out, const M &prior, DecodeError &err)
{
    if constexpr (json::IsOptional<M>::value) {
        using List = typename M::value_type;
        if constexpr (requires(const List &l) { l.isSharedWith(l); }) {
            if (!e || e->is_null()) {
                out.reset();
                return true;
            }
            List value;
            if (!decodeListSharing(*e, value, prior ? *prior : List(), err))
                return false;
            out = std::move(value);
            return true;
        } else {
            return json::decodeField(e, out, err);
        }
    } else if constexpr (requires(const M &l) { l.isSharedWith(l); }) {
        if (!e) {
            err.problem = QStringLiteral("is missing");
            return false;
        }
        if (e->is_null()) {
            err.problem = QStringLiteral("is null");
            return false;
        }
        return decodeListSharing(*e, out, prior, err);
    } else {
        return json::decodeField(e, out, err);
    }
}

// json::decodeFields for the snapshot, with the prior state beside it.
bool decodeSnapshotFields(Element e, Snapshot &out, const Snapshot &prior, DecodeError &err)
{
    json::Object object;
    if (!json::expectObject(e, object, err))
        return false;
    constexpr std::size_t N = json::fieldCount<Snapshot>;
    const auto &table = json::keyTable<Snapshot>();
    std::array<Element, N> found;
    std::bitset<N> present;
    json::collectFields(object, table, found, present);
    std::size_t i = 0;
    bool ok = true;
    std::apply(
        [&](const auto &...f) {
            ((ok = ok && [&] {
                  const bool fieldOk = decodeFieldSharing(present.test(i) ? &found[i] : nullptr, out.*(f.member),
                                                          prior.*(f.member), err);
                  if (!fieldOk)
                      err.underKey(table.keys[i]);
                  ++i;
                  return fieldOk;
              }()),
             ...);
        },
        json::fieldsOf<Snapshot>);
    return ok;
}

} // namespace

json::Decoded<Snapshot> decodeSnapshot(QByteArray json, const Snapshot &prior)
{
    if (json.isEmpty())
        return json::syntaxError(simdjson::EMPTY);
    // The parser reads a little past the end: the padding goes on the text itself rather than on a copy of
    // it, and the text goes as soon as it is parsed, as do the parser's indexes (the records are read from
    // the document alone). A state of tens of MB would otherwise keep all three beside the records made.
    const qsizetype size = json.size();
    json.resize(size + qsizetype(simdjson::SIMDJSON_PADDING), ' ');
    simdjson::dom::document document;
    Element root;
    {
        simdjson::dom::parser parser;
        const auto code =
            parser.parse_into_document(document, json.constData(), std::size_t(size), false).get(root);
        if (code != simdjson::SUCCESS)
            return json::syntaxError(code);
    }
    json = QByteArray();
    Snapshot value;
    DecodeError err;
    if (!decodeSnapshotFields(root, value, prior, err))
        return err;
    return value;
}

json::Encoded encodeSnapshot(const Snapshot &snapshot)
{
    return json::encode(snapshot);
}

} // namespace tavo
