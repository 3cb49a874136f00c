#include "CommandLine.h"

#include "Faces.h"
#include "Matte.h"
#include "PageSnapper.h"
#include "Plate.h"

#include <algorithm>
#include <charconv>
#include <cmath>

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

Outcome dispatch(const Arguments &args)
{
    const Outcome usage = Outcome::failure(std::string(usageText));
    if (args.empty())
        return usage;
    const Arguments rest(args.begin() + 1, args.end());
    if (args[0] == "plate")
        return renderPlate(rest);
    if (args[0] == "snap")
        return snapPage(rest);
    if (args[0] == "scroll")
        return scrollPage(rest);
    if (args[0] == "matte")
        return runMatte(rest);
    if (args.size() == 1 || args[0] != "faces")
        return usage;
    return runFaces(args);
}

} // namespace tavo::vision
