#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavo::vision {

// A parsed JSON document, as the browser's debugging protocol sends it. Reading only: the messages the tool
// sends are written with the report writer's string and number forms.
class JsonValue {
public:
    enum class Type { null, boolean, number, string, array, object };

    // Parses one complete document; nothing when the text is not JSON or nests deeper than 256 levels.
    static std::optional<JsonValue> parse(std::string_view text);

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::null; }
    bool isNumber() const { return m_type == Type::number; }
    bool isString() const { return m_type == Type::string; }
    bool isObject() const { return m_type == Type::object; }

    // The member of an object, or a null value when there is none (or this is no object).
    const JsonValue &operator[](std::string_view key) const;
    bool contains(std::string_view key) const;

    // The value when it has this type, else the fallback.
    double number(double fallback = 0) const { return m_type == Type::number ? m_number : fallback; }
    bool boolean(bool fallback = false) const { return m_type == Type::boolean ? m_boolean : fallback; }
    const std::string &string() const; // empty unless a string
    const std::vector<JsonValue> &items() const { return m_items; }

private:
    friend class JsonParser;

    Type m_type = Type::null;
    bool m_boolean = false;
    double m_number = 0;
    std::string m_string;
    std::vector<JsonValue> m_items;
    std::vector<std::pair<std::string, JsonValue>> m_members;
};

} // namespace tavo::vision
