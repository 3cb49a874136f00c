#pragma once

#include "ReportWriter.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavo::vision {

using Arguments = std::vector<std::string>;

// What one run ends with. The entry writes `out` to standard output (status 0) or `error` and a line feed to
// standard error (status 1); nothing else reaches either stream.
struct Outcome {
    int status = 0;
    std::string out;
    std::string error;

    static Outcome failure(std::string message) { return {1, {}, std::move(message)}; }
};

inline constexpr std::string_view usageText =
    "usage: tavo-vision faces <video> --start <s> --end <s> [--fps 6]";

// The number after the first `name` in `args`, or nothing when the name is absent, is the last element, or is
// followed by text that is not a number over its whole length ("1.5", "30", "2e1", "-3", "0x1p3", "inf").
// "nan" counts as no number: no option has a use for it and it would slip through every bound.
std::optional<double> argument(std::string_view name, const Arguments &args);
// The element after the first `name`, verbatim; nothing when absent or last.
std::optional<std::string> textArgument(std::string_view name, const Arguments &args);

struct Bounds {
    std::optional<double> lower;
    std::optional<double> upper;
};
// `argument` or the default, held within the bounds.
double boundedArgument(std::string_view name, const Arguments &args, double fallback, Bounds bounds);
// The same, then cut to a whole number toward zero.
long long wholeArgument(std::string_view name, const Arguments &args, double fallback, Bounds bounds);

// Encodes a report record. A number that is not finite has no JSON form: that is a failure, never a silent
// empty success.
template <typename Record> Outcome reportOutcome(const Record &record)
{
    ReportWriter writer;
    writer.value(record);
    if (!writer.ok())
        return Outcome::failure("cannot write the report: it holds a number that is not finite");
    return {0, writer.bytes(), {}};
}

// The tool's uses. Each runs in a program of its own that links only the libraries that use needs, so that
// no run loads (and relocates) the libraries of the others: `tavo-vision` itself only chooses the program.
enum class Use { faces, matte, page };
// The use args[0] names; nothing when it names none (the usage is the answer then).
std::optional<Use> useOf(const Arguments &args);
// The file name of the program that runs `use`, beside `tavo-vision`.
std::string_view programOf(Use use);
Outcome usageOutcome();

// Each runs `args` (args[0] names the use) in this process.
Outcome runFacesUse(const Arguments &args);
Outcome runMatteUse(const Arguments &args);
Outcome runPageUse(const Arguments &args);

// Chooses the use from args[0] and runs it in this process.
Outcome dispatch(const Arguments &args);

// Writes what a run ended with (see Outcome) and gives the process's exit status.
int finishRun(Outcome outcome);

} // namespace tavo::vision
