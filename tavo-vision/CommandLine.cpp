#include "CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace tavo::vision {

namespace {

std::optional<double> parseNumber(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    auto format = std::chars_format::general;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        format = std::chars_format::hex;
        text.remove_prefix(2);
    }
    // from_chars takes no sign of its own here: a second sign ("+-1", "--1") is not a number.
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, format);
    if (error != std::errc() || end != text.data() + text.size() || std::isnan(value))
        return std::nullopt;
    return negative ? -value : value;
}

Arguments::const_iterator valueAfter(std::string_view name, const Arguments &args)
{
    auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end() || std::next(it) == args.end())
        return args.end();
    return std::next(it);
}

} // namespace

std::optional<double> argument(std::string_view name, const Arguments &args)
{
    const auto it = valueAfter(name, args);
    if (it == args.end())
        return std::nullopt;
    return parseNumber(*it);
}

std::optional<std::string> textArgument(std::string_view name, const Arguments &args)
{
    const auto it = valueAfter(name, args);
    if (it == args.end())
        return std::nullopt;
    return *it;
}

double boundedArgument(std::string_view name, const Arguments &args, double fallback, Bounds bounds)
{
    double value = argument(name, args).value_or(fallback);
    if (bounds.upper && value > *bounds.upper)
        value = *bounds.upper;
    if (bounds.lower && value < *bounds.lower)
        value = *bounds.lower;
    return value;
}

long long wholeArgument(std::string_view name, const Arguments &args, double fallback, Bounds bounds)
{
    // Whole-number options always have both bounds, so the value fits before it is cut.
    return static_cast<long long>(std::trunc(boundedArgument(name, args, fallback, bounds)));
}

std::optional<Use> useOf(const Arguments &args)
{
    if (args.empty())
        return std::nullopt;
    if (args[0] == "plate" || args[0] == "snap" || args[0] == "scroll")
        return Use::page;
    if (args[0] == "matte")
        return Use::matte;
    if (args[0] == "faces" && args.size() > 1)
        return Use::faces;
    return std::nullopt;
}

std::string_view programOf(Use use)
{
    switch (use) {
    case Use::faces:
        return "tavo-vision-faces";
    case Use::matte:
        return "tavo-vision-matte";
    case Use::page:
        return "tavo-vision-page";
    }
    return {};
}

Outcome usageOutcome()
{
    return Outcome::failure(std::string(usageText));
}

int finishRun(Outcome outcome)
{
    if (outcome.status == 0) {
        const bool written =
            std::fwrite(outcome.out.data(), 1, outcome.out.size(), stdout) == outcome.out.size() &&
            std::fflush(stdout) == 0;
        if (written)
            return 0;
        outcome = Outcome::failure("cannot write the report to standard output");
    }
    // One line, whatever names the message quotes: a line break inside it is written as "\n" or "\r", any
    // other control character (a C1 one in its UTF-8 form too) as "\xNN", so that no path or text the message
    // took from elsewhere can move the cursor or recolour the user's terminal.
    std::string line;
    const std::string &error = outcome.error;
    for (std::size_t i = 0; i < error.size(); ++i) {
        const auto byte = static_cast<unsigned char>(error[i]);
        const bool c1 =
            byte == 0xc2 && i + 1 < error.size() && (static_cast<unsigned char>(error[i + 1]) & 0xe0) == 0x80;
        if (byte == '\n') {
            line += "\\n";
        } else if (byte == '\r') {
            line += "\\r";
        } else if (byte < 0x20 || byte == 0x7f || c1) {
            for (std::size_t k = i; k <= i + (c1 ? 1 : 0); ++k) {
                char escaped[5];
                std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(error[k]));
                line += escaped;
            }
            i += c1 ? 1 : 0;
        } else {
            line += error[i];
        }
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    return 1;
}

} // namespace tavo::vision
