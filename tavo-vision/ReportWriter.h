#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavo::vision {

// The JSON form every report is written in: compact, keys in the order a record lists its fields, absent
// optional fields left out, "/" escaped, numbers in their shortest round-trip form. Built by hand because the
// reader on the other side compares key order and number forms byte for byte, which a general JSON library
// does not keep.

// Shortest decimal form that reads back as the same double: "1" for a whole value, "0.25", and exponent form
// ("1e-05") below 0.0001 or from 2^53 up.
std::string formatNumber(double value);
// The same for a single-precision value, reading back as the same float (exponent form from 2^24 up).
std::string formatNumber(float value);
// Appends `text` as a JSON string with its quotes. Invalid UTF-8 becomes U+FFFD, so the output is always
// valid.
void appendJsonString(std::string &out, std::string_view text);

// Rounds to 3 decimals with halves away from zero (2.0625 -> 2.063).
double round3(double value);
float round3(float value);

class ReportWriter {
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);

    void value(double number);
    void value(float number);
    void value(std::int64_t number);
    void value(std::string_view text);
    void value(const std::string &text) { value(std::string_view(text)); }
    void value(const char *text) { value(std::string_view(text)); }

    template <typename T> void value(const std::vector<T> &items)
    {
        beginArray();
        for (const T &item : items)
            value(item);
        endArray();
    }
    // Records write themselves through a `writeJson(ReportWriter &, const T &)` found next to them.
    template <typename T>
    requires requires(ReportWriter &w, const T &t) { writeJson(w, t); }
    void value(const T &record) { writeJson(*this, record); }

    template <typename T> void field(std::string_view name, const T &v)
    {
        key(name);
        value(v);
    }
    // An absent optional field is left out, never written as null.
    template <typename T> void field(std::string_view name, const std::optional<T> &v)
    {
        if (v)
            field(name, *v);
    }

    // False once a number that is not finite was written: such a report has no JSON form.
    bool ok() const { return m_finite; }
    const std::string &bytes() const { return m_out; }

private:
    void separate();

    std::string m_out;
    std::vector<bool> m_first; // one entry per open object or array: nothing written in it yet
    bool m_afterKey = false;
    bool m_finite = true;
};

} // namespace tavo::vision
