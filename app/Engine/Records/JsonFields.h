// What a record's header needs of the JSON codec: its field list (TAVO_RECORD), the error and result types,
// and the declarations that keep the codec out of every unit that merely reads a record (TAVO_JSON_EXTERN).
// The codec itself (Json.h) and its parser, a few seconds of compiling each, stay with the units that decode
// or encode.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
// What records are built of.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include "SharedOptional.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace simdjson::dom {
class element;
class object;
} // namespace simdjson::dom

namespace tavo::json {

using Element = simdjson::dom::element;
using Object = simdjson::dom::object;

// ---------------------------------------------------------------- errors

// Why a JSON text did not fit the record asked for, and where.
struct DecodeError {
    QString path;    // "clips[3].start_s"; empty for the top level
    QString problem; // "is missing", "should be a number", ...

    // The user-facing sentence (shown in banners and logged).
    QString description() const;

    // While unwinding out of a failed nested decode, each level puts its own segment in front.
    void underKey(std::string_view key);
    void underIndex(qsizetype index);
};

// Why a value could not be written as JSON.
struct EncodeError {
    QString path;
    QString problem;
    QString description() const;
    void underKey(std::string_view key);
    void underIndex(qsizetype index);
};

template <class T>
class Decoded {
public:
    Decoded(T value) : m_value(std::move(value)) {}
    Decoded(DecodeError error) : m_error(std::move(error)) {}
    explicit operator bool() const { return m_value.has_value(); }
    bool ok() const { return m_value.has_value(); }
    // Only when ok().
    const T &value() const & { return m_value.value(); }
    T &value() & { return m_value.value(); }
    T &&value() && { return std::move(m_value).value(); }
    const T *operator->() const { return &m_value.value(); }
    const DecodeError &error() const { return m_error; }

private:
    std::optional<T> m_value;
    DecodeError m_error;
};

struct Encoded {
    QByteArray json;
    std::optional<EncodeError> error;
    explicit operator bool() const { return !error.has_value(); }
};

// ---------------------------------------------------------------- keys

// `workspaceId` -> "workspace_id", `views24H` -> "views24_h", `defaultDescription` -> "default_description".
// A trailing underscore (a member named after a C++ keyword, `case_`) is dropped first.
std::string snakeKey(std::string_view fieldName);

// The decoder's reverse rule: a key without inner underscores is taken unchanged; otherwise the pieces
// between underscores are joined, the first lowercased, each further one capitalised ("views24_h" ->
// "views24H"). Leading and trailing underscores stay. Writes into `out` and returns its view.
std::string_view camelFromKey(std::string_view key, std::string &out);

// ---------------------------------------------------------------- field lists

template <class C, class M>
struct Field {
    std::string_view name; // the C++ member name as written
    M C::*member;
    using Type = M;
};

template <class C, class M>
constexpr Field<C, M> field(std::string_view name, M C::*member)
{
    return {name, member};
}

template <class T>
concept Record = requires(const T *p) { tavoFields(p); };

template <class T>
inline constexpr auto fieldsOf = tavoFields(static_cast<const T *>(nullptr));

template <class T>
inline constexpr std::size_t fieldCount = std::tuple_size_v<std::remove_cvref_t<decltype(fieldsOf<T>)>>;

// ---------------------------------------------------------------- type traits

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
// Read and written as the std::optional it stands for.
template <class T>
struct IsOptional<SharedOptional<T>> : std::true_type {};

class Writer;

template <class T>
bool decodeValue(Element e, T &out, DecodeError &err);
template <class T>
bool encodeValue(Writer &w, const T &value, EncodeError &err);

// Whether a record's whole codec is compiled once, in its own source (TAVO_JSON_EXTERN / _INSTANTIATE).
template <class T>
inline constexpr bool codecCompiledOnce = false;

// The entry points. A record compiled once has its copy in its own source, found by every build type. Any
// other type's is defined in Json.h with a deduced return type, so a unit that decodes or encodes it without
// including Json.h does not compile, rather than linking by chance to a copy another unit happened to leave.
template <class T>
    requires codecCompiledOnce<T>
Decoded<T> decode(QByteArrayView json);
template <class T>
    requires codecCompiledOnce<T>
Encoded encode(const T &value);
template <class T>
    requires(!codecCompiledOnce<T>)
auto decode(QByteArrayView json);
template <class T>
    requires(!codecCompiledOnce<T>)
auto encode(const T &value);

} // namespace tavo::json

// ---------------------------------------------------------------- the field-list macro

#define TAVO_JSON_PARENS ()
#define TAVO_JSON_EXPAND(...) TAVO_JSON_EXPAND3(TAVO_JSON_EXPAND3(TAVO_JSON_EXPAND3(TAVO_JSON_EXPAND3(__VA_ARGS__))))
#define TAVO_JSON_EXPAND3(...) TAVO_JSON_EXPAND2(TAVO_JSON_EXPAND2(TAVO_JSON_EXPAND2(TAVO_JSON_EXPAND2(__VA_ARGS__))))
#define TAVO_JSON_EXPAND2(...) TAVO_JSON_EXPAND1(TAVO_JSON_EXPAND1(TAVO_JSON_EXPAND1(TAVO_JSON_EXPAND1(__VA_ARGS__))))
#define TAVO_JSON_EXPAND1(...) __VA_ARGS__
#define TAVO_JSON_FOR_EACH(macro, T, ...) __VA_OPT__(TAVO_JSON_EXPAND(TAVO_JSON_FOR_EACH_STEP(macro, T, __VA_ARGS__)))
#define TAVO_JSON_FOR_EACH_STEP(macro, T, a, ...)                                                                 \
    macro(T, a) __VA_OPT__(, TAVO_JSON_FOR_EACH_AGAIN TAVO_JSON_PARENS(macro, T, __VA_ARGS__))
#define TAVO_JSON_FOR_EACH_AGAIN() TAVO_JSON_FOR_EACH_STEP
#define TAVO_JSON_FIELD(T, f) ::tavo::json::field(#f, &T::f)

// ---------------------------------------------------------------- compiled once

// A record's codec is a deep tree of templates, and with the sanitizers a large record's takes a minute and
// more to compile. TAVO_JSON_EXTERN(T), after the record in its header, keeps the units that read or write T
// from compiling it again; TAVO_JSON_INSTANTIATE(T), in the record's source, compiles it there, once. Both go
// in the record's namespace.
#define TAVO_JSON_EXTERN(T)                                                                                       \
    template <>                                                                                                   \
    inline constexpr bool json::codecCompiledOnce<T> = true;                                                      \
    extern template bool json::decodeValue<T>(json::Element, T &, json::DecodeError &);                          \
    extern template bool json::encodeValue<T>(json::Writer &, const T &, json::EncodeError &);                   \
    extern template json::Decoded<T> json::decode<T>(QByteArrayView);                                            \
    extern template json::Encoded json::encode<T>(const T &);
#define TAVO_JSON_INSTANTIATE(T)                                                                                  \
    template bool json::decodeValue<T>(json::Element, T &, json::DecodeError &);                                 \
    template bool json::encodeValue<T>(json::Writer &, const T &, json::EncodeError &);                          \
    template json::Decoded<T> json::decode<T>(QByteArrayView);                                                   \
    template json::Encoded json::encode<T>(const T &);

#ifdef Q_MOC_RUN
// moc's preprocessor knows no __VA_OPT__; it needs nothing of the field lists.
#define TAVO_RECORD(...)
#else
// TAVO_RECORD(Type, field, ...): declares the record's fields, in wire order, for the JSON codec.
// Use it in the namespace of the record (for a nested record, in the enclosing namespace). A template, so that
// the field list (a tuple of every member, costly to build) is compiled only by the units that use it, not by
// every unit that merely reads the record.
#define TAVO_RECORD(T, ...)                                                                                       \
    template <class TavoSelf = T>                                                                                 \
    [[maybe_unused]] constexpr auto tavoFields(const T *)                                                         \
    {                                                                                                             \
        return std::make_tuple(TAVO_JSON_FOR_EACH(TAVO_JSON_FIELD, TavoSelf, __VA_ARGS__));                       \
    }
#endif
