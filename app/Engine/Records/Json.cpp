/*
 * Converts between the engine's JSON and the program's values. On the way in, simdjson parses the
 * text, the decode functions check one element each, and a failure sets a problem in a
 * DecodeError, whose path grows from the innermost place outwards as callers add keys and indexes.
 * The key functions translate between snake case and camel case for the key tables and for
 * ObjectReader. On the way out, Writer appends to one buffer and tracks the comma in a flag, so
 * keys and values must be written in JSON's own order. When a parse fails, syntaxError turns the
 * error code into a DecodeError and can read the text again to name a bad number.
 */
#include "Json.h"

#include <QVariant>

#include <array>
#include <charconv>
#include <cstring>
#include <vector>
#include <limits>

namespace tavo::json {

namespace {

// These tests and conversions cover ASCII alone. The standard library's versions depend on the
// locale and are undefined for negative values, which bytes of UTF-8 text can have where char is
// signed.
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char toLower(char c) { return isUpper(c) ? char(c - 'A' + 'a') : c; }
char toUpper(char c) { return isLower(c) ? char(c - 'a' + 'A') : c; }

QString fromUtf8(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The path is built backwards, as an error returns through its callers: "title", then index 2,
// gives "[2].title", and then the key "clips" gives "clips[2].title". A path that begins with a
// bracket takes no dot.
void prependKey(QString &path, std::string_view key)
{
    const QString k = fromUtf8(key);
    if (path.isEmpty())
        path = k;
    else if (path.startsWith(u'['))
        path.prepend(k);
    else
        path = k + u'.' + path;
}

// Directly nested lists join without a dot: "[1]" under index 0 becomes "[0][1]", while "title"
// under index 2 becomes "[2].title".
void prependIndex(QString &path, qsizetype index)
{
    const QString segment = u'[' + QString::number(index) + u']';
    if (path.isEmpty() || path.startsWith(u'['))
        path.prepend(segment);
    else
        path = segment + u'.' + path;
}


// Short texts repeat throughout an engine answer (statuses, kinds, formats, the identifiers of videos and
// jobs): each thread keeps the last text seen per slot of a small direct-mapped cache and hands out shared
// copies, which saves an allocation per repeat. Long texts are rarely repeated and are built each time.
QString sharedText(std::string_view s)
{
    constexpr std::size_t kMaxLength = 24;
    // Must stay a power of two, because the slot is picked with the mask kSlots - 1.
    constexpr std::size_t kSlots = 4096;
    if (s.size() > kMaxLength || s.empty())
        return fromUtf8(s);
    struct Slot {
        std::array<char, kMaxLength> bytes;
        // One byte is enough, since kMaxLength is 24.
        std::uint8_t length = 0;
        bool used = false;
        QString text;
    };
    // One cache per thread, so lookups and replacements need no lock.
    thread_local std::vector<Slot> cache(kSlots);
    std::uint64_t hash = 1469598103934665603ULL;
    for (const char c : s)
        hash = (hash ^ std::uint8_t(c)) * 1099511628211ULL;
    // The shift folds higher bits of the hash into the 12 low bits that the mask keeps.
    Slot &slot = cache[(hash ^ (hash >> 29)) & (kSlots - 1)];
    // The bytes themselves are compared, so two texts that share a slot are not mixed up: the
    // second one just replaces the first.
    if (slot.used && slot.length == s.size() && std::memcmp(slot.bytes.data(), s.data(), s.size()) == 0)
        return slot.text;
    slot.text = fromUtf8(s);
    std::memcpy(slot.bytes.data(), s.data(), s.size());
    slot.length = std::uint8_t(s.size());
    slot.used = true;
    return slot.text;
}
} // namespace

// ---------------------------------------------------------------- errors

QString DecodeError::description() const
{
    if (path.isEmpty())
        return QStringLiteral("tavo couldn't read the engine's answer: it %1.").arg(problem);
    // Both texts go into one arg() call. In chained calls, a "%2" inside a key from the answer
    // would be taken for a placeholder.
    return QStringLiteral("tavo couldn't read the engine's answer: %1 %2.").arg(path, problem);
}

void DecodeError::underKey(std::string_view key) { prependKey(path, key); }
void DecodeError::underIndex(qsizetype index) { prependIndex(path, index); }

QString EncodeError::description() const
{
    if (path.isEmpty())
        return QStringLiteral("tavo couldn't write its request: the value %1.").arg(problem);
    return QStringLiteral("tavo couldn't write its request: %1 %2.").arg(path, problem);
}

void EncodeError::underKey(std::string_view key) { prependKey(path, key); }
void EncodeError::underIndex(qsizetype index) { prependIndex(path, index); }

// ---------------------------------------------------------------- keys

std::string snakeKey(std::string_view name)
{
    // One trailing underscore belongs to the C++ name alone: `default_` and `default` give the
    // same key.
    if (name.ends_with('_'))
        name.remove_suffix(1);
    std::string out;
    out.reserve(name.size() + 4);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (isUpper(c) && i > 0) {
            const char prev = name[i - 1];
            // "durationS" becomes "duration_s" and "top3Clips" becomes "top3_clips". A digit does
            // not begin a new piece itself.
            const bool afterLowerOrDigit = isLower(prev) || isDigit(prev);
            // "URLPath": the boundary lies before the last capital of a run that a lower-case letter follows.
            const bool endOfRun = isUpper(prev) && i + 1 < name.size() && isLower(name[i + 1]);
            if (afterLowerOrDigit || endOfRun)
                out.push_back('_');
        }
        out.push_back(toLower(c));
    }
    return out;
}

// Fills the four key tables of a record, one entry per field. The output spans are indexed without
// a check, so each needs at least as many elements as `fieldNames`.
void fillKeyTable(std::span<const std::string_view> fieldNames, std::span<std::string> names,
                  std::span<std::string> keys, std::span<std::string> quoted, std::span<std::string> direct)
{
    std::string scratch;
    for (std::size_t i = 0; i < fieldNames.size(); ++i) {
        const std::string_view name = fieldNames[i];
        names[i] = std::string(name.ends_with('_') ? name.substr(0, name.size() - 1) : name);
        keys[i] = snakeKey(name);
        // The key with its quotes and colon, as it stands in JSON text: `durationS` gives
        // "duration_s": here.
        quoted[i] = '"' + keys[i] + "\":";
        // Set only when the key converts back to the same field name. "external_id" returns to
        // `externalId` and is kept, but `URLPath` gives "url_path", which returns as "urlPath", so
        // its entry stays empty.
        direct[i] = camelFromKey(keys[i], scratch) == names[i] ? keys[i] : std::string();
    }
}

// Turns a snake-case key into a camel-case name and keeps underscores at either end: "_start_s_"
// becomes "_startS_". The result views either `key` or `out`, so it holds only as long as that
// text is unchanged.
std::string_view camelFromKey(std::string_view key, std::string &out)
{
    std::size_t first = 0;
    while (first < key.size() && key[first] == '_')
        ++first;
    if (first == key.size())
        return key;
    std::size_t last = key.size();
    while (last > first && key[last - 1] == '_')
        --last;
    const std::string_view inner = key.substr(first, last - first);
    // Without an inner underscore the key is returned untouched, capitals included: "URL" stays
    // "URL", whereas "URL_path" is converted to "urlPath". ObjectReader relies on getting the same
    // view back.
    if (inner.find('_') == std::string_view::npos)
        return key;

    // Overwrites `out`, so `key` must not be a view of it.
    out.assign(key.substr(0, first));
    bool firstPiece = true;
    std::size_t start = 0;
    while (start <= inner.size()) {
        std::size_t end = inner.find('_', start);
        if (end == std::string_view::npos)
            end = inner.size();
        const std::string_view piece = inner.substr(start, end - start);
        for (std::size_t i = 0; i < piece.size(); ++i) {
            const char c = piece[i];
            // Doubled underscores make an empty piece that adds nothing: "a__b" becomes "aB".
            out.push_back(!firstPiece && i == 0 ? toUpper(c) : toLower(c));
        }
        firstPiece = false;
        start = end + 1;
    }
    out.append(key.substr(last));
    return out;
}

// ---------------------------------------------------------------- writer

void Writer::string(QStringView s)
{
    // Escaping works on UTF-8 bytes. Each byte of a multi-byte character is 0x80 or higher, so it
    // matches no case below and is copied as it is.
    const QByteArray utf8 = s.toUtf8();
    m_out.reserve(m_out.size() + utf8.size() + 2);
    m_out.append('"');
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': m_out.append("\\\"", 2); break;
        case '\\': m_out.append("\\\\", 2); break;
        case '\n': m_out.append("\\n", 2); break;
        case '\r': m_out.append("\\r", 2); break;
        case '\t': m_out.append("\\t", 2); break;
        case '\b': m_out.append("\\b", 2); break;
        case '\f': m_out.append("\\f", 2); break;
        default:
            if (c < 0x20) {
                static const char hex[] = "0123456789abcdef";
                const char escaped[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                m_out.append(escaped, 6);
            } else {
                m_out.append(ch);
            }
        }
    }
    m_out.append('"');
}

void Writer::key(const QString &key)
{
    separate();
    string(key);
    m_out.append(':');
    // The value that follows belongs to this key, so no comma may come between them.
    m_needComma = false;
}

void Writer::value(const QString &s)
{
    separate();
    string(s);
    m_needComma = true;
}

void Writer::value(bool b)
{
    separate();
    m_out.append(b ? "true" : "false");
    m_needComma = true;
}

void Writer::value(qint64 n)
{
    separate();
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room.
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, n);
    m_out.append(buffer, r.ptr - buffer);
    m_needComma = true;
}

bool Writer::value(double d)
{
    // JSON has no infinity or NaN. The test comes before separate(), so on false nothing has been
    // written and the caller can still put another value in this place.
    if (!std::isfinite(d))
        return false;
    separate();
    // The shortest form of a negative zero, "-0", reads back as the integer 0: the sign needs a fraction.
    if (d == 0 && std::signbit(d)) {
        m_out.append("-0.0");
        m_needComma = true;
        return true;
    }
    char buffer[32];
    // The shortest form writes a whole number past 2^63 in all its digits ("184467440737095516160"), which
    // no JSON reader of 64-bit integers takes back; such numbers keep their exponent.
    const auto format = std::abs(d) >= 0x1p63 ? std::chars_format::scientific : std::chars_format{};
    // Without a format, to_chars picks the shorter of the plain and exponent forms. From 2^63 on
    // the exponent form is forced: 2^64 is written as 1.8446744073709552e+19.
    const auto r = format == std::chars_format{} ? std::to_chars(buffer, buffer + sizeof buffer, d)
                                                 : std::to_chars(buffer, buffer + sizeof buffer, d, format);
    m_out.append(buffer, r.ptr - buffer);
    m_needComma = true;
    return true;
}

void Writer::null()
{
    separate();
    m_out.append("null");
    m_needComma = true;
}

// Writes a whole JSON tree by calling itself for each list item and object member. Both null and
// undefined come out as null.
void Writer::value(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: null(); break;
    case QJsonValue::Bool: value(v.toBool()); break;
    case QJsonValue::String: value(v.toString()); break;
    case QJsonValue::Double:
        // Qt reports a value it stores as an integer as LongLong. Writing that through a double
        // would round integers past 2^53.
        if (v.toVariant().typeId() == QMetaType::LongLong)
            value(qint64(v.toInteger()));
        else if (!value(v.toDouble()))
            null(); // a QJsonValue cannot hold a non-finite number; kept total for safety
        break;
    case QJsonValue::Array: {
        beginArray();
        for (const QJsonValue &item : v.toArray())
            value(item);
        endArray();
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject object = v.toObject();
        beginObject();
        // QJsonObject keeps its keys sorted, so members are written in that order and not in the
        // order they were inserted.
        for (auto it = object.begin(); it != object.end(); ++it) {
            key(it.key());
            value(it.value());
        }
        endObject();
        break;
    }
    }
}

// ---------------------------------------------------------------- decoding primitives

QString typeName(Element e)
{
    // The phrases are worded to complete a problem such as "should be text, not a number".
    switch (e.type()) {
    case simdjson::dom::element_type::ARRAY: return QStringLiteral("a list");
    case simdjson::dom::element_type::OBJECT: return QStringLiteral("an object");
    case simdjson::dom::element_type::INT64:
    case simdjson::dom::element_type::UINT64:
    case simdjson::dom::element_type::DOUBLE: return QStringLiteral("a number");
    case simdjson::dom::element_type::STRING: return QStringLiteral("text");
    case simdjson::dom::element_type::BOOL: return QStringLiteral("a boolean");
    case simdjson::dom::element_type::NULL_VALUE: return QStringLiteral("null");
    }
    return QStringLiteral("something else");
}

bool decodeString(Element e, QString &out, DecodeError &err)
{
    std::string_view s;
    // Nothing is converted: a number or null where text is expected is an error, and `out` keeps
    // its old value.
    if (e.get_string().get(s) != simdjson::SUCCESS) {
        err.problem = QStringLiteral("should be text, not %1").arg(typeName(e));
        return false;
    }
    out = sharedText(s);
    return true;
}

bool decodeBool(Element e, bool &out, DecodeError &err)
{
    if (e.get_bool().get(out) != simdjson::SUCCESS) {
        err.problem = QStringLiteral("should be a boolean, not %1").arg(typeName(e));
        return false;
    }
    return true;
}

// Reads a whole number that fits qint64, whether it is written as an integer or as a decimal
// without a remainder. On failure `out` is not changed.
bool decodeInt(Element e, qint64 &out, DecodeError &err)
{
    switch (e.type()) {
    case simdjson::dom::element_type::INT64: out = e.get_int64().value_unsafe(); return true;
    // simdjson gives this type just to integers above the signed range, such as
    // 9223372036854775808.
    case simdjson::dom::element_type::UINT64: err.problem = QStringLiteral("is too large"); return false;
    case simdjson::dom::element_type::DOUBLE: {
        // "3.0" and "1e3" are whole numbers; "2.5" is not.
        const double d = e.get_double().value_unsafe();
        if (std::isfinite(d) && std::trunc(d) == d) {
            // The upper bound is exclusive because 2^63 does not fit, and the largest qint64 has
            // no exact double: it would round up to 2^63. Converting a double outside these bounds
            // is undefined behaviour.
            if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
                out = qint64(d);
                return true;
            }
            err.problem = QStringLiteral("is too large");
            return false;
        }
        err.problem = QStringLiteral("should be a whole number");
        return false;
    }
    default: err.problem = QStringLiteral("should be a number, not %1").arg(typeName(e)); return false;
    }
}

bool decodeDouble(Element e, double &out, DecodeError &err)
{
    switch (e.type()) {
    // Integers past 2^53 may be rounded: 9007199254740993 reads as 9007199254740992.
    case simdjson::dom::element_type::INT64: out = double(e.get_int64().value_unsafe()); return true;
    case simdjson::dom::element_type::UINT64: out = double(e.get_uint64().value_unsafe()); return true;
    case simdjson::dom::element_type::DOUBLE: out = e.get_double().value_unsafe(); return true;
    default: err.problem = QStringLiteral("should be a number, not %1").arg(typeName(e)); return false;
    }
}

// Copies an element of whatever type into a QJsonValue, depth first. The result owns its data and
// does not depend on the parser's document.
bool decodeAny(Element e, QJsonValue &out, DecodeError &err)
{
    switch (e.type()) {
    case simdjson::dom::element_type::NULL_VALUE: out = QJsonValue(QJsonValue::Null); return true;
    case simdjson::dom::element_type::BOOL: out = e.get_bool().value_unsafe(); return true;
    case simdjson::dom::element_type::INT64: out = qint64(e.get_int64().value_unsafe()); return true;
    // QJsonValue has no unsigned 64-bit integer, so these large values become doubles and can lose
    // their last digits.
    case simdjson::dom::element_type::UINT64: out = double(e.get_uint64().value_unsafe()); return true;
    case simdjson::dom::element_type::DOUBLE: out = e.get_double().value_unsafe(); return true;
    case simdjson::dom::element_type::STRING: out = fromUtf8(e.get_string().value_unsafe()); return true;
    case simdjson::dom::element_type::ARRAY: {
        QJsonArray array;
        qsizetype index = 0;
        // Named: ranging over value_unsafe() of a temporary result would walk a destroyed array.
        const simdjson::dom::array items = e.get_array().value_unsafe();
        for (Element item : items) {
            QJsonValue v;
            if (!decodeAny(item, v, err)) {
                err.underIndex(index);
                return false;
            }
            array.append(v);
            ++index;
        }
        out = array;
        return true;
    }
    case simdjson::dom::element_type::OBJECT: {
        QJsonObject object;
        const simdjson::dom::object fields = e.get_object().value_unsafe();
        for (auto [key, value] : fields) {
            QJsonValue v;
            if (!decodeAny(value, v, err)) {
                err.underKey(key);
                return false;
            }
            // A repeated key replaces the earlier value, so the last one holds, as in
            // ObjectReader::find.
            object.insert(fromUtf8(key), v);
        }
        out = object;
        return true;
    }
    }
    err.problem = QStringLiteral("is not a JSON value");
    return false;
}

bool expectObject(Element e, Object &object, DecodeError &err)
{
    if (e.get_object().get(object) != simdjson::SUCCESS) {
        err.problem = QStringLiteral("should be an object, not %1").arg(typeName(e));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- lenient reading

// Each key is converted once, here; a key without inner underscores converts to itself and is kept as a view.
ObjectReader::ObjectReader(Object object)
{
    m_entries.reserve(object.size());
    // Reserved before the loop because entries hold views into these strings: a reallocation would
    // move the strings and leave the views dangling.
    m_storage.reserve(object.size());
    std::string scratch;
    for (auto [key, value] : object) {
        const std::string_view name = camelFromKey(key, scratch);
        // Comparing addresses shows whether camelFromKey converted anything. An unconverted key
        // views the parsed document, so the reader must not be used after that document is gone.
        if (name.data() == key.data()) {
            m_entries.push_back({key, value});
        } else {
            // Copied because `scratch` is overwritten by the next converted key.
            m_storage.emplace_back(name);
            m_entries.push_back({m_storage.back(), value});
        }
    }
}

std::optional<Element> ObjectReader::find(std::string_view fieldName) const
{
    // Drops the trailing underscore just as fillKeyTable does for its names, so `default_` finds
    // the key "default".
    if (fieldName.ends_with('_'))
        fieldName.remove_suffix(1);
    // A repeated key: the last one holds, as in the record decoder.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->name == fieldName)
            return it->value;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- entry points

simdjson::dom::parser &threadParser()
{
    // Reusing one parser per thread saves its buffers from being allocated anew. A parsed document
    // lives inside the parser, so the next parse on the same thread invalidates elements from the
    // one before: finish decoding first.
    thread_local simdjson::dom::parser parser;
    return parser;
}

namespace {

// Walks `value` for the first number that cannot be read as a 64-bit integer or a finite double, and
// names it: its path in `err`, and true. The same library's on-demand reader, which holds numbers as
// text until asked, finds the one its whole-document parser refused.
bool findUnreadableNumber(simdjson::ondemand::value value, DecodeError &err, int depth)
{
    using simdjson::ondemand::json_type;
    json_type type;
    // The depth limit bounds the recursion. A read error also ends the walk with false, and
    // syntaxError then falls back to a more general message.
    if (value.type().get(type) != simdjson::SUCCESS || depth > 1024)
        return false;
    switch (type) {
    case json_type::object: {
        simdjson::ondemand::object object;
        if (value.get_object().get(object) != simdjson::SUCCESS)
            return false;
        for (auto entry : object) {
            simdjson::ondemand::field field;
            std::string_view key;
            if (std::move(entry).get(field) != simdjson::SUCCESS ||
                field.unescaped_key().get(key) != simdjson::SUCCESS)
                return false;
            // The key is read before the walk enters the value, because the on-demand reader moves
            // only forward.
            const std::string keyCopy(key);
            if (findUnreadableNumber(field.value(), err, depth + 1)) {
                err.underKey(keyCopy);
                return true;
            }
        }
        return false;
    }
    case json_type::array: {
        simdjson::ondemand::array array;
        if (value.get_array().get(array) != simdjson::SUCCESS)
            return false;
        qsizetype index = 0;
        for (auto entry : array) {
            simdjson::ondemand::value item;
            if (std::move(entry).get(item) != simdjson::SUCCESS)
                return false;
            if (findUnreadableNumber(item, err, depth + 1)) {
                err.underIndex(index);
                return true;
            }
            ++index;
        }
        return false;
    }
    case json_type::number: {
        // The token is the number's text as written and may carry trailing white space, hence the
        // trim below.
        const std::string_view raw = value.raw_json_token();
        simdjson::ondemand::number number;
        if (value.get_number().get(number) == simdjson::SUCCESS)
            return false;
        QString text = fromUtf8(raw).trimmed();
        // A number of 400 digits is cut to its first 20 characters, an ellipsis and its last 8,
        // which keeps the message short and a closing exponent visible.
        if (text.size() > 40)
            text = text.left(20) + QStringLiteral("…") + text.right(8);
        err.problem = QStringLiteral("is a number too large to read (%1)").arg(text);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

DecodeError syntaxError(simdjson::error_code code, QByteArrayView json)
{
    // Other errors gain nothing from a second reading, so the text is parsed again for number
    // errors alone.
    if (code != simdjson::NUMBER_ERROR)
        return syntaxError(code);
    // simdjson reads a little past the end of its input, so the text is copied into a buffer with
    // the padding it needs. The local parser leaves the one from threadParser() undisturbed.
    const simdjson::padded_string text(json.data(), std::size_t(json.size()));
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document document;
    simdjson::ondemand::value root;
    DecodeError err;
    // get_value() refuses a document that is a bare number, so that case goes on to the check
    // below.
    if (parser.iterate(text).get(document) == simdjson::SUCCESS &&
        document.get_value().get(root) == simdjson::SUCCESS && findUnreadableNumber(root, err, 0))
        return err;
    // A number alone at the top, or one the walk did not reach.
    std::string_view scalar;
    // The first walk may have consumed part of the document, so reading starts again from the top.
    // The first character tells a bare number from a list or an object, whose token is a bracket
    // or brace.
    if (parser.iterate(text).get(document) == simdjson::SUCCESS &&
        document.raw_json_token().get(scalar) == simdjson::SUCCESS && !scalar.empty() &&
        (scalar.front() == '-' || (scalar.front() >= '0' && scalar.front() <= '9'))) {
        err = {};
        err.problem = QStringLiteral("is a number too large to read (%1)").arg(fromUtf8(scalar).trimmed());
        return err;
    }
    return syntaxError(code);
}

DecodeError syntaxError(simdjson::error_code code)
{
    // The path stays empty because the fault concerns the answer as a whole, and description()
    // then says "it is empty" or "it is not valid JSON".
    DecodeError err;
    if (code == simdjson::EMPTY)
        err.problem = QStringLiteral("is empty");
    else
        err.problem = QStringLiteral("is not valid JSON (%1)").arg(QString::fromUtf8(simdjson::error_message(code)));
    return err;
}

} // namespace tavo::json
