/*
 * Builds JSON text by appending to one string, with no tree in between. Each begin, key and value
 * call first runs separate(), which uses a stack of flags, one per open container, to decide
 * whether a comma is due. A key suppresses the comma for the value that must follow it. The caller
 * has to balance begin and end calls, as nothing here checks nesting.
 */
#include "ReportWriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tavo::vision {

namespace {

template <typename T> std::string shortest(T value, double exponentFrom)
{
    // Zero falls below the 0.0001 limit, so without this branch it would come out as "0e+00".
    if (value == 0)
        return std::signbit(value) ? "-0" : "0";
    // Fixed form is used only from 0.0001 up to 2^53, so even 17 significant digits with sign and
    // leading zeros fit, and result.ec needs no check.
    char buffer[64];
    const double magnitude = std::fabs(static_cast<double>(value));
    const auto format = magnitude < 0.0001 || magnitude >= exponentFrom ? std::chars_format::scientific
                                                                        : std::chars_format::fixed;
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    return std::string(buffer, result.ptr);
}

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not well formed.
std::size_t utf8Length(std::string_view s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    std::size_t n;
    // Bounds for the second byte only; the narrowed cases reject overlong forms and code points
    // past U+10FFFF. E0 9F BF fails, since U+07FF fits in two bytes.
    unsigned char low = 0x80, high = 0xBF;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0)
            low = 0xA0;
        if (c == 0xED)
            high = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            low = 0x90;
        if (c == 0xF4)
            high = 0x8F;
    } else
        return 0;
    if (i + n > s.size())
        return 0;
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return n;
}

} // namespace

std::string formatNumber(double value)
{
    return shortest(value, 9007199254740992.0); // 2^53
}

std::string formatNumber(float value)
{
    return shortest(value, 16777216.0); // 2^24
}

void appendJsonString(std::string &out, std::string_view text)
{
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (const std::size_t n = utf8Length(text, i)) {
                out.append(text.substr(i, n));
                i += n;
                continue;
            } else {
                // Only one byte is skipped, so the bytes after it are examined afresh: E2 82 41
                // gives two U+FFFD and then "A".
                out += "\xEF\xBF\xBD";
            }
        }
        ++i;
    }
    out += '"';
}

double round3(double value)
{
    return std::round(value * 1000.0) / 1000.0;
}

float round3(float value)
{
    // Both operands are whole floats after rounding, so 2063 / 1000 gives the float nearest 2.063,
    // which formatNumber prints as "2.063".
    return std::round(value * 1000.0f) / 1000.0f;
}

void ReportWriter::separate()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_first.empty()) {
        if (!m_first.back())
            m_out += ',';
        m_first.back() = false;
    }
}

void ReportWriter::beginObject()
{
    // Must precede the push, so that the comma and the cleared flag belong to the enclosing
    // container.
    separate();
    m_out += '{';
    m_first.push_back(true);
}

void ReportWriter::endObject()
{
    m_out += '}';
    m_first.pop_back();
}

void ReportWriter::beginArray()
{
    separate();
    m_out += '[';
    m_first.push_back(true);
}

void ReportWriter::endArray()
{
    m_out += ']';
    m_first.pop_back();
}

void ReportWriter::key(std::string_view name)
{
    separate();
    appendJsonString(m_out, name);
    m_out += ':';
    m_afterKey = true;
}

void ReportWriter::value(double number)
{
    separate();
    // Checked after separate(), so a pending key is still consumed and the text stays well formed.
    if (!std::isfinite(number)) {
        m_finite = false;
        m_out += "null";
        return;
    }
    m_out += formatNumber(number);
}

void ReportWriter::value(float number)
{
    separate();
    if (!std::isfinite(number)) {
        m_finite = false;
        m_out += "null";
        return;
    }
    m_out += formatNumber(number);
}

void ReportWriter::value(std::int64_t number)
{
    separate();
    // Integers keep all their digits: 2^53 is 9007199254740992 here, but 9.007199254740992e+15 as
    // a double.
    m_out += std::to_string(number);
}

void ReportWriter::value(std::string_view text)
{
    separate();
    appendJsonString(m_out, text);
}

} // namespace tavo::vision
