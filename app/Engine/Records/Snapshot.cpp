#include "Snapshot.h"
#include "Json.h"

namespace tavo {

TAVO_JSON_INSTANTIATE(Snapshot)

namespace {

using json::DecodeError;
using json::Element;

// A list read against the one the reader holds: a record equal to the prior one at its place is that record
// (a copy that shares its text and lists), and a list that ends equal is the prior list itself, so a changed
// list costs its array and the records that changed. Errors read as the plain list's.
template <class T>
class SharingList {
public:
    // `size` is the number of elements the list will have: a changed list is allocated once, at its size.
    SharingList(QList<T> &out, const QList<T> &prior, qsizetype size)
        : m_out(out)
        , m_prior(prior)
        , m_size(size)
    {
        m_out.clear();
    }

    bool add(Element item, DecodeError &err)
    {
        if (item.is_null() && !json::IsOptional<T>::value) {
            err.problem = QStringLiteral("is null");
            err.underIndex(m_index);
            return false;
        }
        T value{};
        if (!json::decodeValue(item, value, err)) {
            err.underIndex(m_index);
            return false;
        }
        const bool kept = m_index < m_prior.size() && m_prior[m_index] == value;
        if (m_same && kept) {
            ++m_index;
            return true;
        }
        if (m_same) {
            m_same = false;
            m_out.reserve(std::max(m_size, m_index + 1));
            for (qsizetype i = 0; i < m_index; ++i)
                m_out.append(m_prior[i]);
        }
        if (kept)
            m_out.append(m_prior[m_index]);
        else
            m_out.append(std::move(value));
        ++m_index;
        return true;
    }

    void finish()
    {
        if (m_same)
            m_out = m_index == m_prior.size() ? m_prior : m_prior.first(m_index);
    }

private:
    QList<T> &m_out;
    const QList<T> &m_prior;
    qsizetype m_size;
    qsizetype m_index = 0;
    bool m_same = true;
};

template <class T>
bool decodeListSharing(Element e, QList<T> &out, const QList<T> &prior, DecodeError &err)
{
    simdjson::dom::array array;
    if (e.get_array().get(array) != simdjson::SUCCESS) {
        err.problem = QStringLiteral("should be a list, not %1").arg(json::typeName(e));
        return false;
    }
    SharingList<T> list(out, prior, qsizetype(array.size()));
    for (Element item : array) {
        if (!list.add(item, err))
            return false;
    }
    list.finish();
    return true;
}

template <class M>
struct ListField : std::false_type {
};
template <class T>
struct ListField<QList<T>> : std::true_type {
    using Item = T;
};
template <class T>
struct ListField<std::optional<QList<T>>> : std::true_type {
    using Item = T;
};

// The held list a list field is read against; an optional one held as none reads against an empty list.
template <class T>
const QList<T> &heldList(const QList<T> &prior)
{
    return prior;
}
template <class T>
const QList<T> &heldList(const std::optional<QList<T>> &prior)
{
    static const QList<T> none;
    return prior ? *prior : none;
}

// One field of the snapshot, as json::decodeField reads it, lists against the prior ones.
template <class M>
bool decodeFieldSharing(const Element *e, M &out, const M &prior, DecodeError &err)
{
    // Absent or null, a field reads as any record's does: none, or the error.
    if constexpr (ListField<M>::value) {
        if (e && !e->is_null()) {
            QList<typename ListField<M>::Item> value;
            if (!decodeListSharing(*e, value, heldList(prior), err))
                return false;
            out = std::move(value);
            return true;
        }
    }
    return json::decodeField(e, out, err);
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

// ---------------------------------------------------------------- the streaming read

namespace ondemand = simdjson::ondemand;

// The text of one value as it stands in the answer, a list or an object whole. The value is read past, so
// that the iteration goes on from what follows it: the parser would skip an unread value by a looser rule,
// which takes a string followed by a colon for a key.
bool takeRawText(ondemand::value &value, std::string_view &raw)
{
    ondemand::json_type type;
    if (value.type().get(type) != simdjson::SUCCESS)
        return false;
    switch (type) {
    case ondemand::json_type::object: {
        ondemand::object object;
        return value.get_object().get(object) == simdjson::SUCCESS && object.raw_json().get(raw) == simdjson::SUCCESS;
    }
    case ondemand::json_type::array: {
        ondemand::array array;
        return value.get_array().get(array) == simdjson::SUCCESS && array.raw_json().get(raw) == simdjson::SUCCESS;
    }
    case ondemand::json_type::string: {
        raw = value.raw_json_token();
        ondemand::raw_json_string string;
        return value.get_raw_json_string().get(string) == simdjson::SUCCESS;
    }
    case ondemand::json_type::number: {
        raw = value.raw_json_token();
        ondemand::number number;
        return value.get_number().get(number) == simdjson::SUCCESS;
    }
    case ondemand::json_type::boolean: {
        raw = value.raw_json_token();
        bool b = false;
        return value.get_bool().get(b) == simdjson::SUCCESS;
    }
    case ondemand::json_type::null: {
        raw = value.raw_json_token();
        bool isNull = false;
        return value.is_null().get(isNull) == simdjson::SUCCESS && isNull;
    }
    }
    return false;
}

// Parses one value's text alone into a small document, as strictly as a parse of the whole answer checks it
// in place: the same checks, with only the nesting left below the value's depth in the answer.
class PieceParser {
public:
    explicit PieceParser(std::size_t levelsAbove)
        : m_ok(m_parser.allocate(simdjson::dom::MINIMAL_DOCUMENT_CAPACITY,
                                 simdjson::DEFAULT_MAX_DEPTH - levelsAbove) == simdjson::SUCCESS)
    {
    }

    bool parse(ondemand::value &value, Element &out)
    {
        std::string_view raw;
        return m_ok && takeRawText(value, raw) && m_parser.parse(raw.data(), raw.size()).get(out) == simdjson::SUCCESS;
    }

private:
    simdjson::dom::parser m_parser;
    bool m_ok;
};

// One field of the snapshot from its value in the answer; a list element by element, against the prior one.
template <class M>
bool readField(ondemand::value &value, M &out, const M &prior, PieceParser &fields, PieceParser &items)
{
    DecodeError err; // never reported: what fails here is read again by the whole-document read
    if constexpr (ListField<M>::value) {
        using T = typename ListField<M>::Item;
        ondemand::json_type type;
        if (value.type().get(type) != simdjson::SUCCESS)
            return false;
        if (type == ondemand::json_type::array) {
            ondemand::array array;
            std::size_t count = 0;
            if (value.get_array().get(array) != simdjson::SUCCESS
                || array.count_elements().get(count) != simdjson::SUCCESS)
                return false;
            QList<T> list;
            SharingList<T> builder(list, heldList(prior), qsizetype(count));
            for (auto entry : array) {
                ondemand::value item;
                Element e;
                if (std::move(entry).get(item) != simdjson::SUCCESS || !items.parse(item, e) || !builder.add(e, err))
                    return false;
            }
            builder.finish();
            out = std::move(list);
            return true;
        }
    }
    Element e;
    return fields.parse(value, e) && json::decodeField(&e, out, err);
}

// Calls `f` with the snapshot's field at `index` in its key table, and the prior state's.
template <class F>
bool withField(std::size_t index, Snapshot &out, const Snapshot &prior, F &&f)
{
    std::size_t i = 0;
    bool result = false;
    std::apply([&](const auto &...field) {
        (void)((i++ == index ? (result = f(out.*(field.member), prior.*(field.member)), true) : false) || ...);
    }, json::fieldsOf<Snapshot>);
    return result;
}

// Reads the answer in one pass over its text, each collection's records from their own text, so that no
// document of the whole answer is ever built (for a state of tens of MB, that document is about twice the
// text). Accepts only what the whole-document read gives the same records for; anything else (bad text, a
// bad or missing field, a key given twice) returns false and is left to that read, which reports it.
bool readStreaming(const QByteArray &padded, qsizetype size, const Snapshot &prior, Snapshot &out)
{
    constexpr std::size_t N = json::fieldCount<Snapshot>;
    const auto &table = json::keyTable<Snapshot>();
    ondemand::parser parser;
    ondemand::document document;
    ondemand::object root;
    if (parser.iterate(padded.constData(), std::size_t(size), std::size_t(padded.size())).get(document)
            != simdjson::SUCCESS
        || document.get_object().get(root) != simdjson::SUCCESS)
        return false;
    PieceParser fields(1); // a field's value sits in the answer's object
    PieceParser items(2);  // a list's element, in the list in that object
    std::bitset<N> seen;
    std::string scratch;
    std::size_t hint = 0;
    for (auto entry : root) {
        ondemand::field field;
        std::string_view key;
        if (std::move(entry).get(field) != simdjson::SUCCESS || field.unescaped_key().get(key) != simdjson::SUCCESS)
            return false;
        ondemand::value &value = field.value();
        const int index = table.matchRaw(key, hint, scratch);
        if (index < 0) {
            // An unknown key is skipped, but its value must be as well formed as the rest.
            Element ignored;
            if (!fields.parse(value, ignored))
                return false;
            continue;
        }
        const auto at = std::size_t(index);
        if (seen.test(at))
            return false;
        seen.set(at);
        hint = at + 1 == N ? 0 : at + 1;
        if (!withField(at, out, prior, [&](auto &member, const auto &priorMember) {
                return readField(value, member, priorMember, fields, items);
            }))
            return false;
    }
    // Nothing may follow the object.
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS)
        return false;
    bool complete = true;
    std::size_t i = 0;
    std::apply([&](const auto &...field) {
        ((complete = complete && (seen.test(i) || json::IsOptional<std::remove_cvref_t<decltype(out.*(field.member))>>::value),
          ++i),
         ...);
    }, json::fieldsOf<Snapshot>);
    return complete;
}

} // namespace

namespace {

// Both readers read a little past the end: the padding goes on the text itself rather than on a copy of it.
qsizetype pad(QByteArray &json)
{
    const qsizetype size = json.size();
    json.resize(size + qsizetype(simdjson::SIMDJSON_PADDING), ' ');
    return size;
}

// The first record of `list` whose id an earlier record of it already has: the records are the engine's
// by id, and a state that gives one id twice cannot be mirrored (one clip would stand in two places at
// once). A list the reader holds already (shared with `prior`) was looked at when it came.
template <class T>
bool idsOnce(const char *key, const QList<T> &list, const QList<T> *prior, DecodeError &err)
{
    if (list.isEmpty() || (prior && prior->constData() == list.constData()))
        return true;
    QHash<QStringView, qsizetype> seen;
    seen.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QStringView id(list[i].id);
        const auto at = seen.constFind(id);
        if (at == seen.cend()) {
            seen.insert(id, i);
            continue;
        }
        err.path = QStringLiteral("%1[%2].id").arg(QLatin1String(key)).arg(i);
        err.problem =
            QStringLiteral("repeats \"%1\", the id of %2[%3]").arg(list[i].id, QLatin1String(key)).arg(*at);
        return false;
    }
    return true;
}
template <class T>
bool idsOnce(const char *key, const std::optional<QList<T>> &list, const std::optional<QList<T>> &prior,
             DecodeError &err)
{
    return !list || idsOnce(key, *list, prior ? &*prior : nullptr, err);
}

// Every list of records that have an id gives each id once.
bool idsOnce(const Snapshot &s, const Snapshot &prior, DecodeError &err)
{
    return idsOnce("workspaces", s.workspaces, &prior.workspaces, err) &&
           idsOnce("videos", s.videos, &prior.videos, err) && idsOnce("clips", s.clips, &prior.clips, err) &&
           idsOnce("reviews", s.reviews, prior.reviews, err) &&
           idsOnce("invoices", s.invoices, prior.invoices, err) &&
           idsOnce("publications", s.publications, prior.publications, err) &&
           idsOnce("channels", s.channels, prior.channels, err) &&
           idsOnce("plans", s.plans, prior.plans, err) &&
           idsOnce("findings", s.findings, prior.findings, err) &&
           idsOnce("agent_runs", s.agentRuns, prior.agentRuns, err) &&
           idsOnce("requests", s.requests, prior.requests, err);
}

// What every read of a state checks once its records are read, whichever way they were read.
json::Decoded<Snapshot> checked(Snapshot value, const Snapshot &prior)
{
    DecodeError err;
    if (!idsOnce(value, prior, err))
        return err;
    return value;
}

// The streaming read of padded text, checked as the whole read is: none for an answer left to that read.
std::optional<json::Decoded<Snapshot>> streamPadded(const QByteArray &padded, qsizetype size,
                                                    const Snapshot &prior)
{
    Snapshot value;
    if (!readStreaming(padded, size, prior, value))
        return std::nullopt;
    return checked(std::move(value), prior);
}

} // namespace

std::optional<json::Decoded<Snapshot>> streamSnapshot(QByteArray json, const Snapshot &prior)
{
    if (json.isEmpty())
        return std::nullopt;
    const qsizetype size = pad(json);
    return streamPadded(json, size, prior);
}

json::Decoded<Snapshot> decodeSnapshot(QByteArrayView json)
{
    auto decoded = json::decode<Snapshot>(json);
    if (!decoded.ok())
        return decoded;
    return checked(std::move(decoded).value(), Snapshot());
}

json::Decoded<Snapshot> decodeSnapshot(QByteArray json, const Snapshot &prior)
{
    if (json.isEmpty())
        return json::syntaxError(simdjson::EMPTY);
    const qsizetype size = pad(json);
    if (auto streamed = streamPadded(json, size, prior))
        return std::move(*streamed);
    // Read as a whole: the text goes as soon as it is parsed, as do the parser's indexes (the records are
    // read from the document alone).
    simdjson::dom::document document;
    Element root;
    {
        simdjson::dom::parser parser;
        const auto code =
            parser.parse_into_document(document, json.constData(), std::size_t(size), false).get(root);
        if (code != simdjson::SUCCESS)
            return json::syntaxError(code, QByteArrayView(json.constData(), size));
    }
    json = QByteArray();
    Snapshot value;
    DecodeError err;
    if (!decodeSnapshotFields(root, value, prior, err))
        return err;
    return checked(std::move(value), prior);
}

json::Encoded encodeSnapshot(const Snapshot &snapshot)
{
    return json::encode(snapshot);
}

} // namespace tavo
