// The one JSON codec between tavo and its engine.
//
// Records are plain structs that list their fields once with TAVO_RECORD(Type, field, ...). That one list
// generates both directions: keys are the snake_case forms of the field names (`workspaceId` <->
// "workspace_id", `views24H` <-> "views24_h"), so no record spells a key by hand.
//
// Decoding walks simdjson's DOM (the whole engine state is decoded again at every revision) and is strict:
// a required field that is missing, null or of another type fails the whole answer, an optional one may be
// missing or null, unknown keys are ignored, and the error names the path of the bad value
// ("clips[3].start_s"). Encoding writes compact JSON in declaration order, leaves out optional fields that
// hold nothing, never writes null and refuses non-finite numbers.
#pragma once

#include "JsonFields.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <simdjson.h>

#include <array>
#include <bitset>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavo::json {

// The per-record key table, built once: member names (without a trailing underscore) to match decoded
// keys against, and the snake_case keys to write, already quoted.
template <std::size_t N>
struct KeyTable {
    std::array<std::string, N> names;
    std::array<std::string, N> keys;   // "workspace_id"
    std::array<std::string, N> quoted; // "\"workspace_id\":"
    std::array<std::string, N> direct; // keys[i] when it converts back to names[i], else empty

    int match(std::string_view camel) const
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (names[i] == camel)
                return int(i);
        }
        return -1;
    }

    // The field a raw key names. The engine writes the snake keys in declaration order, so the field after
    // the last one matched is tried first; only a key spelled another way is converted.
    int matchRaw(std::string_view key, std::size_t hint, std::string &scratch) const
    {
        if (!key.empty()) {
            for (std::size_t k = 0; k < N; ++k) {
                std::size_t i = hint + k;
                if (i >= N)
                    i -= N;
                if (direct[i].size() == key.size() && direct[i] == key)
                    return int(i);
            }
        }
        return match(camelFromKey(key, scratch));
    }
};

// A record's member names in field order, as written in its field list.
template <Record T>
inline constexpr auto fieldNamesOf = std::apply(
    [](const auto &...f) { return std::array<std::string_view, sizeof...(f)>{f.name...}; }, fieldsOf<T>);

// The member a record's I-th field is, as a constant: a field's code then names it without going through the
// field list at run time.
template <Record T, std::size_t I>
inline constexpr auto memberAt = std::get<I>(fieldsOf<T>).member;

// Fills a key table from the member names, for every record alike: the table is built by one loop rather than
// by code expanded for each field of each record, which at -O0 with the sanitizers was a quarter of the
// records' object code.
void fillKeyTable(std::span<const std::string_view> fieldNames, std::span<std::string> names,
                  std::span<std::string> keys, std::span<std::string> quoted, std::span<std::string> direct);

template <Record T>
const KeyTable<fieldCount<T>> &keyTable()
{
    static const KeyTable<fieldCount<T>> table = [] {
        KeyTable<fieldCount<T>> t;
        fillKeyTable(fieldNamesOf<T>, t.names, t.keys, t.quoted, t.direct);
        return t;
    }();
    return table;
}

// ---------------------------------------------------------------- writer

// Compact JSON text. Numbers are written in their shortest round-trip form.
class Writer {
public:
    void beginObject() { separate(), m_out.append('{'), m_needComma = false; }
    void endObject() { m_out.append('}'), m_needComma = true; }
    void beginArray() { separate(), m_out.append('['), m_needComma = false; }
    void endArray() { m_out.append(']'), m_needComma = true; }
    // A key already quoted and followed by its colon (the records' keys are prepared once).
    void rawKey(std::string_view quotedKeyWithColon)
    {
        separate();
        m_out.append(quotedKeyWithColon.data(), qsizetype(quotedKeyWithColon.size()));
        m_needComma = false;
    }
    void key(const QString &key);
    void value(const QString &s);
    void value(bool b);
    void value(qint64 n);
    bool value(double d); // false for a non-finite number, which JSON cannot hold
    void value(const QJsonValue &v);
    void null();

    QByteArray take() { return std::move(m_out); }

private:
    void separate()
    {
        if (m_needComma)
            m_out.append(',');
    }
    void string(QStringView s);
    QByteArray m_out;
    bool m_needComma = false;
};

// ---------------------------------------------------------------- codec

template <class T>
struct Codec;

// ADL hooks a record may provide to decode (or encode) itself by hand, as the lenient records do:
//   bool tavoDecode(tavo::json::Element, T &, tavo::json::DecodeError &);
template <class T>
concept HasCustomDecode = requires(Element e, T &t, DecodeError &err) {
    { tavoDecode(e, t, err) } -> std::same_as<bool>;
};

template <class T>
bool decodeValue(Element e, T &out, DecodeError &err);
template <class T>
bool encodeValue(Writer &w, const T &value, EncodeError &err);

bool decodeString(Element e, QString &out, DecodeError &err);
bool decodeBool(Element e, bool &out, DecodeError &err);
bool decodeInt(Element e, qint64 &out, DecodeError &err);
bool decodeDouble(Element e, double &out, DecodeError &err);
bool decodeAny(Element e, QJsonValue &out, DecodeError &err);
QString typeName(Element e);

template <>
struct Codec<QString> {
    static bool decode(Element e, QString &out, DecodeError &err) { return decodeString(e, out, err); }
    static bool encode(Writer &w, const QString &v, EncodeError &) { return w.value(v), true; }
};
template <>
struct Codec<bool> {
    static bool decode(Element e, bool &out, DecodeError &err) { return decodeBool(e, out, err); }
    static bool encode(Writer &w, bool v, EncodeError &) { return w.value(v), true; }
};
template <>
struct Codec<qint64> {
    static bool decode(Element e, qint64 &out, DecodeError &err) { return decodeInt(e, out, err); }
    static bool encode(Writer &w, qint64 v, EncodeError &) { return w.value(v), true; }
};
template <>
struct Codec<double> {
    static bool decode(Element e, double &out, DecodeError &err) { return decodeDouble(e, out, err); }
    static bool encode(Writer &w, double v, EncodeError &err)
    {
        if (w.value(v))
            return true;
        err.problem = QStringLiteral("is not a finite number");
        return false;
    }
};
// Any JSON value, carried as it came (data the app passes through without reading).
template <>
struct Codec<QJsonValue> {
    static bool decode(Element e, QJsonValue &out, DecodeError &err) { return decodeAny(e, out, err); }
    static bool encode(Writer &w, const QJsonValue &v, EncodeError &) { return w.value(v), true; }
};
template <>
struct Codec<QJsonObject> {
    static bool decode(Element e, QJsonObject &out, DecodeError &err)
    {
        if (!e.is_object()) {
            err.problem = QStringLiteral("should be an object, not %1").arg(typeName(e));
            return false;
        }
        QJsonValue v;
        if (!decodeAny(e, v, err))
            return false;
        out = v.toObject();
        return true;
    }
    static bool encode(Writer &w, const QJsonObject &v, EncodeError &) { return w.value(QJsonValue(v)), true; }
};

template <class T>
struct Codec<QList<T>> {
    static bool decode(Element e, QList<T> &out, DecodeError &err)
    {
        simdjson::dom::array array;
        if (e.get_array().get(array) != simdjson::SUCCESS) {
            err.problem = QStringLiteral("should be a list, not %1").arg(typeName(e));
            return false;
        }
        out.clear();
        out.reserve(qsizetype(array.size()));
        qsizetype index = 0;
        for (Element item : array) {
            if (item.is_null() && !IsOptional<T>::value) {
                err.problem = QStringLiteral("is null");
                err.underIndex(index);
                return false;
            }
            if (!decodeValue(item, out.emplace_back(), err)) {
                err.underIndex(index);
                return false;
            }
            ++index;
        }
        return true;
    }
    static bool encode(Writer &w, const QList<T> &list, EncodeError &err)
    {
        w.beginArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (!encodeValue(w, list[i], err)) {
                err.underIndex(i);
                return false;
            }
        }
        w.endArray();
        return true;
    }
};

// A map whose keys are data: they travel letter for letter, without key conversion.
template <class T>
struct Codec<QMap<QString, T>> {
    static bool decode(Element e, QMap<QString, T> &out, DecodeError &err)
    {
        Object object;
        if (e.get_object().get(object) != simdjson::SUCCESS) {
            err.problem = QStringLiteral("should be an object, not %1").arg(typeName(e));
            return false;
        }
        out.clear();
        for (auto [key, value] : object) {
            if (value.is_null() && !IsOptional<T>::value) {
                err.problem = QStringLiteral("is null");
                err.underKey(key);
                return false;
            }
            T item{};
            if (!decodeValue(value, item, err)) {
                err.underKey(key);
                return false;
            }
            out.insert(QString::fromUtf8(key.data(), qsizetype(key.size())), std::move(item));
        }
        return true;
    }
    static bool encode(Writer &w, const QMap<QString, T> &map, EncodeError &err)
    {
        w.beginObject();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            w.key(it.key());
            if (!encodeValue(w, it.value(), err)) {
                err.underKey(it.key().toStdString());
                return false;
            }
        }
        w.endObject();
        return true;
    }
};

template <class T>
struct Codec<std::optional<T>> {
    // Only reached for a top-level or list element: a null gives none.
    static bool decode(Element e, std::optional<T> &out, DecodeError &err)
    {
        if (e.is_null()) {
            out.reset();
            return true;
        }
        T value{};
        if (!decodeValue(e, value, err))
            return false;
        out = std::move(value);
        return true;
    }
    static bool encode(Writer &w, const std::optional<T> &v, EncodeError &err)
    {
        if (!v) {
            w.null();
            return true;
        }
        return encodeValue(w, *v, err);
    }
};

// Reads one field of a record from its element (nullptr when the key is absent).
template <class M>
bool decodeField(const Element *e, M &out, DecodeError &err)
{
    if constexpr (IsOptional<M>::value) {
        if (!e || e->is_null()) {
            out.reset();
            return true;
        }
        typename M::value_type value{};
        if (!decodeValue(*e, value, err))
            return false;
        out = std::move(value);
        return true;
    } else {
        if (!e) {
            err.problem = QStringLiteral("is missing");
            return false;
        }
        if (e->is_null()) {
            err.problem = QStringLiteral("is null");
            return false;
        }
        return decodeValue(*e, out, err);
    }
}

bool expectObject(Element e, Object &object, DecodeError &err);

// Finds each declared field's element in one pass over the object's keys.
template <std::size_t N>
void collectFields(const Object &object, const KeyTable<N> &table, std::array<Element, N> &found,
                   std::bitset<N> &present)
{
    std::string scratch;
    std::size_t hint = 0;
    for (auto [key, value] : object) {
        const int index = table.matchRaw(key, hint, scratch);
        if (index >= 0) {
            found[std::size_t(index)] = value;
            present.set(std::size_t(index));
            hint = std::size_t(index) + 1 == N ? 0 : std::size_t(index) + 1;
        }
    }
}

// One field of a record, with its key put in front of the error's path when it fails. Written once per
// member type, so that a record's own code is a single run of calls.
template <class M>
bool decodeKeyedField(const Element *e, M &out, DecodeError &err, const std::string &key)
{
    if (decodeField(e, out, err))
        return true;
    err.underKey(key);
    return false;
}

template <class M>
bool encodeKeyedField(Writer &w, const M &member, EncodeError &err, const std::string &quotedKey,
                      const std::string &key)
{
    bool fieldOk = true;
    if constexpr (IsOptional<M>::value) {
        if (member) {
            w.rawKey(quotedKey);
            fieldOk = encodeValue(w, *member, err);
        }
    } else {
        w.rawKey(quotedKey);
        fieldOk = encodeValue(w, member, err);
    }
    if (!fieldOk)
        err.underKey(key);
    return fieldOk;
}

// Fields are read and written in declaration order, and the first bad one ends the run, so the first bad one
// is the one reported.
template <Record T, std::size_t... I>
bool decodeEachField(std::index_sequence<I...>, const std::array<Element, sizeof...(I)> &found,
                     const std::bitset<sizeof...(I)> &present, T &out, DecodeError &err,
                     const KeyTable<sizeof...(I)> &table)
{
    return (decodeKeyedField(present.test(I) ? &found[I] : nullptr, out.*memberAt<T, I>, err, table.keys[I]) &&
            ...);
}

template <Record T, std::size_t... I>
bool encodeEachField(std::index_sequence<I...>, Writer &w, const T &value, EncodeError &err,
                     const KeyTable<sizeof...(I)> &table)
{
    return (encodeKeyedField(w, value.*memberAt<T, I>, err, table.quoted[I], table.keys[I]) && ...);
}

template <Record T>
bool decodeFields(Element e, T &out, DecodeError &err)
{
    Object object;
    if (!expectObject(e, object, err))
        return false;
    constexpr std::size_t N = fieldCount<T>;
    const auto &table = keyTable<T>();
    std::array<Element, N> found;
    std::bitset<N> present;
    collectFields(object, table, found, present);
    return decodeEachField(std::make_index_sequence<N>(), found, present, out, err, table);
}

template <Record T>
bool encodeFields(Writer &w, const T &value, EncodeError &err)
{
    w.beginObject();
    const bool ok = encodeEachField(std::make_index_sequence<fieldCount<T>>(), w, value, err, keyTable<T>());
    w.endObject();
    return ok;
}

template <class T>
bool decodeValue(Element e, T &out, DecodeError &err)
{
    if constexpr (HasCustomDecode<T>)
        return tavoDecode(e, out, err);
    else if constexpr (Record<T>)
        return decodeFields(e, out, err);
    else
        return Codec<T>::decode(e, out, err);
}

template <class T>
bool encodeValue(Writer &w, const T &value, EncodeError &err)
{
    if constexpr (Record<T>)
        return encodeFields(w, value, err);
    else
        return Codec<T>::encode(w, value, err);
}

// ---------------------------------------------------------------- lenient reading

// Looks keys of one object up by field name, with the decoder's key rule. The lenient records read
// field by field through it and fall back to defaults where a value does not fit.
class ObjectReader {
public:
    explicit ObjectReader(Object object);
    // Its names may point into its own storage: never copied.
    ObjectReader(const ObjectReader &) = delete;
    ObjectReader &operator=(const ObjectReader &) = delete;
    // The element whose converted key is `fieldName`, or none.
    std::optional<Element> find(std::string_view fieldName) const;

    // The value when present, not null and of the right type; otherwise `fallback`.
    template <class T>
    T lenient(std::string_view fieldName, T fallback) const
    {
        const auto e = find(fieldName);
        if (!e || e->is_null())
            return fallback;
        T value{};
        DecodeError ignored;
        return decodeValue(*e, value, ignored) ? value : fallback;
    }
    // The value when present and not null and of the right type; none otherwise.
    template <class T>
    std::optional<T> lenientOptional(std::string_view fieldName) const
    {
        return lenient<std::optional<T>>(fieldName, std::nullopt);
    }
    // Strict read of one field through the record's usual rules (absent or null is none for optionals).
    template <class M>
    bool strict(std::string_view fieldName, M &out, DecodeError &err) const
    {
        const auto e = find(fieldName);
        if (!decodeField(e ? &*e : nullptr, out, err)) {
            err.underKey(snakeKey(fieldName));
            return false;
        }
        return true;
    }

private:
    struct Entry {
        std::string_view name; // the key converted to a field name
        Element value;
    };
    std::vector<Entry> m_entries;       // in the object's order
    std::vector<std::string> m_storage; // converted names (reserved up front, so views stay valid)
};

// ---------------------------------------------------------------- entry points

// simdjson needs padding after the text; each thread keeps one parser and its buffers.
simdjson::dom::parser &threadParser();
DecodeError syntaxError(simdjson::error_code code);
// The same for the text `json` that gave `code`: a number the parser refuses (an integer beyond 64 bits,
// 1e400) is valid JSON, so it is said as the number it is, at its place, not as text that is not JSON.
DecodeError syntaxError(simdjson::error_code code, QByteArrayView json);

template <class T>
Decoded<T> decode(Element e)
{
    T value{};
    DecodeError err;
    if (e.is_null() && !IsOptional<T>::value) {
        err.problem = QStringLiteral("is null");
        return err;
    }
    if (!decodeValue(e, value, err))
        return err;
    return value;
}

template <class T>
Decoded<T> decodeText(QByteArrayView json)
{
    if (json.isEmpty())
        return syntaxError(simdjson::EMPTY);
    Element root;
    const auto code = threadParser().parse(json.data(), std::size_t(json.size())).get(root);
    if (code != simdjson::SUCCESS)
        return syntaxError(code, json);
    return decode<T>(root);
}

template <class T>
Encoded encodeText(const T &value)
{
    Writer w;
    EncodeError err;
    if (!encodeValue(w, value, err))
        return {{}, std::move(err)};
    return {w.take(), std::nullopt};
}

template <class T>
    requires codecCompiledOnce<T>
Decoded<T> decode(QByteArrayView json)
{
    return decodeText<T>(json);
}

template <class T>
    requires(!codecCompiledOnce<T>)
auto decode(QByteArrayView json)
{
    return decodeText<T>(json);
}

template <class T>
    requires codecCompiledOnce<T>
Encoded encode(const T &value)
{
    return encodeText(value);
}

template <class T>
    requires(!codecCompiledOnce<T>)
auto encode(const T &value)
{
    return encodeText(value);
}

} // namespace tavo::json
