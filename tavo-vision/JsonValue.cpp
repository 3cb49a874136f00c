/*
 * Turns JSON text into a tree of JsonValue objects and answers lookups on that tree.
 * JsonValue::parse makes one JsonParser for a single pass: parseValue picks a reader by the next
 * character, and the object and array readers call it back for what they hold. The readers share
 * one cursor, m_at, and return false on malformed text, upon which document() drops the half-built
 * tree. A lookup that finds nothing gives a default value instead of an error, so lookups can be
 * chained.
 */
#include "JsonValue.h"

#include <charconv>
#include <cmath>

namespace tavo::vision {

// Views the text without copying it, so the text must outlive the parser. After a reader returns
// false the cursor may stand anywhere; only the surrogate case in parseString puts it back and
// goes on.
class JsonParser {
public:
    explicit JsonParser(std::string_view text) : m_text(text) {}

    std::optional<JsonValue> document()
    {
        JsonValue value;
        if (!parseValue(value, 0))
            return std::nullopt;
        skipSpace();
        // One value must fill the whole text: "1 2" stops at the 2 and is refused, while trailing
        // white space is accepted.
        if (m_at != m_text.size())
            return std::nullopt;
        return value;
    }

private:
    // Bounds the recursion, so that deeply nested text cannot exhaust the stack. The outermost
    // value has depth 0: 256 arrays around a number still parse, one more puts the number at depth
    // 257 and is refused.
    static constexpr int maximumDepth = 256;

    void skipSpace()
    {
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }

    bool literal(std::string_view word)
    {
        // substr clips at the end of the text, so a cut-off word such as "tru" compares unequal
        // and nothing is read past the end.
        if (m_text.substr(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    // Expects a freshly made `out`: the null and false cases leave the fields they do not set at
    // their defaults.
    bool parseValue(JsonValue &out, int depth)
    {
        if (depth > maximumDepth)
            return false;
        skipSpace();
        if (m_at >= m_text.size())
            return false;
        switch (m_text[m_at]) {
        case '{':
            return parseObject(out, depth);
        case '[':
            return parseArray(out, depth);
        case '"':
            out.m_type = JsonValue::Type::string;
            return parseString(out.m_string);
        case 't':
            out.m_type = JsonValue::Type::boolean;
            out.m_boolean = true;
            return literal("true");
        case 'f':
            out.m_type = JsonValue::Type::boolean;
            return literal("false");
        case 'n':
            return literal("null");
        default:
            // Any other character lands here too; parseNumber refuses it for want of a digit. That
            // is also how the array "[1,]" fails, at its closing bracket.
            return parseNumber(out);
        }
    }

    bool parseObject(JsonValue &out, int depth)
    {
        out.m_type = JsonValue::Type::object;
        ++m_at; // {
        skipSpace();
        if (m_at < m_text.size() && m_text[m_at] == '}') {
            ++m_at;
            return true;
        }
        while (true) {
            skipSpace();
            std::string key;
            // After a comma the loop comes back here and needs another key, so {"a":1,} is
            // refused.
            if (m_at >= m_text.size() || m_text[m_at] != '"' || !parseString(key))
                return false;
            skipSpace();
            if (m_at >= m_text.size() || m_text[m_at] != ':')
                return false;
            ++m_at;
            JsonValue member;
            if (!parseValue(member, depth + 1))
                return false;
            // Members are appended without looking for the same key, so duplicates are both kept.
            out.m_members.emplace_back(std::move(key), std::move(member));
            skipSpace();
            if (m_at < m_text.size() && m_text[m_at] == ',') {
                ++m_at;
                continue;
            }
            if (m_at < m_text.size() && m_text[m_at] == '}') {
                ++m_at;
                return true;
            }
            return false;
        }
    }

    bool parseArray(JsonValue &out, int depth)
    {
        out.m_type = JsonValue::Type::array;
        ++m_at; // [
        skipSpace();
        if (m_at < m_text.size() && m_text[m_at] == ']') {
            ++m_at;
            return true;
        }
        while (true) {
            JsonValue item;
            if (!parseValue(item, depth + 1))
                return false;
            out.m_items.push_back(std::move(item));
            skipSpace();
            if (m_at < m_text.size() && m_text[m_at] == ',') {
                ++m_at;
                continue;
            }
            if (m_at < m_text.size() && m_text[m_at] == ']') {
                ++m_at;
                return true;
            }
            return false;
        }
    }

    // Walks the number's extent first and converts it afterwards. The walk keeps out forms
    // from_chars would take by itself, such as "inf" or ".5", and from_chars reads a decimal point
    // whatever the locale.
    bool parseNumber(JsonValue &out)
    {
        const std::size_t start = m_at;
        const auto digits = [&] {
            const std::size_t from = m_at;
            while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
                ++m_at;
            return m_at > from;
        };
        if (m_at < m_text.size() && m_text[m_at] == '-')
            ++m_at;
        if (!digits())
            return false;
        if (m_at < m_text.size() && m_text[m_at] == '.') {
            ++m_at;
            if (!digits())
                return false;
        }
        if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E')) {
            ++m_at;
            if (m_at < m_text.size() && (m_text[m_at] == '+' || m_text[m_at] == '-'))
                ++m_at;
            if (!digits())
                return false;
        }
        double value = 0;
        const auto result = std::from_chars(m_text.data() + start, m_text.data() + m_at, value);
        // A magnitude beyond the double range reads as out of range; it is no number the tool can use.
        if (result.ec != std::errc() || !std::isfinite(value))
            return false;
        out.m_type = JsonValue::Type::number;
        out.m_number = value;
        return true;
    }

    // Reads exactly four hex digits, most significant first. The cursor moves even when a digit is
    // bad, so a caller that wants to go on must restore it.
    bool hex4(unsigned &out)
    {
        if (m_at + 4 > m_text.size())
            return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_at++];
            out <<= 4;
            if (c >= '0' && c <= '9')
                out |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                out |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                out |= unsigned(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // Takes a code point up to 0x10FFFF that is no surrogate; parseString sees to both. For
    // example, 0xE9 takes two bytes, C3 A9.
    static void appendUtf8(std::string &out, unsigned code)
    {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    // Starts at the opening quote, which the caller has checked, and appends to `out`, ending just
    // past the closing quote. Text that ends before that quote is refused.
    bool parseString(std::string &out)
    {
        ++m_at; // "
        while (m_at < m_text.size()) {
            // Copy the plain stretch at once: screenshots arrive as megabytes of base64 text.
            const std::size_t stop = m_text.find_first_of("\"\\", m_at);
            if (stop == std::string_view::npos)
                return false;
            out.append(m_text.data() + m_at, stop - m_at);
            m_at = stop;
            if (m_text[m_at] == '"') {
                ++m_at;
                return true;
            }
            ++m_at; // backslash
            if (m_at >= m_text.size())
                return false;
            const char escape = m_text[m_at++];
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                out += escape;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned code = 0;
                if (!hex4(code))
                    return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    unsigned low = 0;
                    const std::size_t back = m_at;
                    if (m_text.substr(m_at, 2) == "\\u" && (m_at += 2, hex4(low)) && low >= 0xDC00 &&
                        low <= 0xDFFF) {
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        m_at = back;
                        code = 0xFFFD; // a lone surrogate has no UTF-8 form
                    }
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    code = 0xFFFD;
                }
                appendUtf8(out, code);
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

std::optional<JsonValue> JsonValue::parse(std::string_view text)
{
    return JsonParser(text).document();
}

// A linear search in which the first of duplicate keys wins: {"a":1,"a":2} gives 1 for "a". The
// reference points into this value, or to a shared static when nothing matches.
const JsonValue &JsonValue::operator[](std::string_view key) const
{
    static const JsonValue none;
    for (const auto &[name, value] : m_members)
        if (name == key)
            return value;
    return none;
}

// Tells a member that is present but null from an absent one, which operator[] alone does not.
bool JsonValue::contains(std::string_view key) const
{
    for (const auto &member : m_members)
        if (member.first == key)
            return true;
    return false;
}

// Converts nothing: a number or boolean gives the empty string, just as an absent member does.
const std::string &JsonValue::string() const
{
    static const std::string none;
    return m_type == Type::string ? m_string : none;
}

} // namespace tavo::vision
