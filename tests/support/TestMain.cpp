// The main of every test folder's program: `tests_<folder> <TestClass>... [Qt Test options]` runs the named
// classes in turn in one application, with the options that follow them. `tests_<folder> <TestClass> --part
// <function>... [Qt Test options]` runs those of the class's test functions alone, as all of it would be run:
// CTest runs a long test in parts so (tavo_add_test's PARTS).
//
// TAVO_TEST_SHUFFLE=<seed> (or =random, which picks a seed and prints it) runs the classes and each class's
// test functions (or a part's) in an order drawn from the seed, so that a function that passes only after the
// ones declared before it shows; the same seed gives the same order again. Functions named among the Qt Test
// options keep theirs.
#include "TestMain.h"

#include <QMetaMethod>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace testsupport {
namespace {

struct Registered {
    const char *name;
    ApplicationFactory application;
    TestFactory test;
};

std::vector<Registered> &registry()
{
    static std::vector<Registered> tests;
    return tests;
}

const Registered *find(const char *name)
{
    for (const Registered &test : registry()) {
        if (std::strcmp(test.name, name) == 0)
            return &test;
    }
    return nullptr;
}

// The seed TAVO_TEST_SHUFFLE asks for, if it asks for one.
std::optional<std::uint64_t> shuffleSeed()
{
    const char *value = std::getenv("TAVO_TEST_SHUFFLE");
    if (!value || !*value || std::strcmp(value, "0") == 0 || std::strcmp(value, "off") == 0)
        return std::nullopt;
    if (std::strcmp(value, "random") == 0)
        return (std::uint64_t(std::random_device{}()) << 32 | std::random_device{}()) % 1000000000u;
    char *end = nullptr;
    const unsigned long long seed = std::strtoull(value, &end, 10);
    if (*end) {
        std::fprintf(stderr, "TAVO_TEST_SHUFFLE=%s: expected a number, \"random\" or \"off\"\n", value);
        std::exit(2);
    }
    return seed;
}

// A generator of its own for each class, so that a class's order does not depend on which other classes the
// program runs with it. (Not qHash: its seed differs between runs.)
std::mt19937_64 generator(std::uint64_t seed, const char *name)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (const char *at = name; *at; ++at)
        hash = (hash ^ std::uint8_t(*at)) * 1099511628211ull;
    std::seed_seq sequence{std::uint32_t(seed), std::uint32_t(seed >> 32), std::uint32_t(hash),
                           std::uint32_t(hash >> 32)};
    return std::mt19937_64(sequence);
}

// The functions Qt Test would run for the object, in declaration order: its private slots without arguments,
// less the ones it calls around them and their data functions.
std::vector<std::string> testFunctions(const QObject &test)
{
    static const char *const around[] = {"initTestCase", "initTestCase_data", "cleanupTestCase", "init",
                                         "cleanup"};
    std::vector<std::string> names;
    const QMetaObject *meta = test.metaObject();
    for (int index = 0; index < meta->methodCount(); ++index) {
        const QMetaMethod method = meta->method(index);
        if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private ||
            method.parameterCount() != 0)
            continue;
        const QByteArray name = method.name();
        if (name.endsWith("_data") || std::any_of(std::begin(around), std::end(around),
                                                  [&](const char *known) { return name == known; }))
            continue;
        names.push_back(name.toStdString());
    }
    return names;
}

// Whether the options name test functions of their own (anything that is not an option or an option's value).
bool namesFunctions(const std::vector<char *> &options)
{
    static const char *const withValue[] = {
        "-o",      "-maxwarnings",  "-eventdelay",   "-keydelay", "-mousedelay", "-iterations",
        "-median", "-minimumvalue", "-minimumtotal", "-platform", "-repeat",     "-skipblacklisted"};
    for (std::size_t at = 0; at < options.size(); ++at) {
        if (options[at][0] != '-')
            return true;
        if (std::any_of(std::begin(withValue), std::end(withValue),
                        [&](const char *option) { return std::strcmp(options[at], option) == 0; }))
            ++at;
    }
    return false;
}

} // namespace

bool registerTest(const char *name, ApplicationFactory application, TestFactory test)
{
    registry().push_back({name, application, test});
    return true;
}

} // namespace testsupport

int main(int argc, char **argv)
{
    using testsupport::Registered;
    std::vector<const Registered *> chosen;
    int next = 1;
    for (; next < argc; ++next) {
        const Registered *test = testsupport::find(argv[next]);
        if (!test)
            break;
        chosen.push_back(test);
    }
    // A part's functions, in the order they are named.
    std::vector<std::string> part;
    const bool parted = next < argc && std::strcmp(argv[next], "--part") == 0;
    if (parted) {
        for (++next; next < argc && argv[next][0] != '-'; ++next)
            part.emplace_back(argv[next]);
    }
    if (chosen.empty() || (parted && (part.empty() || chosen.size() != 1))) {
        std::fprintf(stderr,
                     "usage: %s <test class>... [Qt Test options]\n"
                     "       %s <test class> --part <test function>... [Qt Test options]\ntest classes:\n",
                     argv[0], argv[0]);
        for (const Registered &test : testsupport::registry())
            std::fprintf(stderr, "  %s\n", test.name);
        return 2;
    }
    // What follows the class names is Qt's and Qt Test's, read as if the program had been started with it
    // alone.
    const std::vector<char *> options(argv + next, argv + argc);
    std::vector<char *> arguments{argv[0]};
    arguments.insert(arguments.end(), options.begin(), options.end());
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    const auto application = chosen.front()->application(count, arguments.data());

    const std::optional<std::uint64_t> seed = testsupport::shuffleSeed();
    if (seed) {
        std::fprintf(stderr, "Test order shuffled with TAVO_TEST_SHUFFLE=%llu\n", (unsigned long long)*seed);
        std::shuffle(chosen.begin(), chosen.end(), testsupport::generator(*seed, ""));
    }
    const bool ownFunctions = testsupport::namesFunctions(options);
    int status = 0;
    for (const Registered *registered : chosen) {
        const auto test = registered->test();
        if (ownFunctions || (!seed && part.empty())) {
            status |= QTest::qExec(test.get(), count, arguments.data());
            continue;
        }
        // Qt Test runs the functions named on its command line in the order they are named.
        std::vector<std::string> functions = part.empty() ? testsupport::testFunctions(*test) : part;
        if (seed)
            std::shuffle(functions.begin(), functions.end(), testsupport::generator(*seed, registered->name));
        std::vector<char *> shuffled(arguments.begin(), arguments.begin() + count);
        for (std::string &function : functions)
            shuffled.push_back(function.data());
        const int shuffledCount = int(shuffled.size());
        shuffled.push_back(nullptr);
        status |= QTest::qExec(test.get(), shuffledCount, shuffled.data());
    }
    if (seed && status != 0)
        std::fprintf(stderr,
                     "Failed in the order of TAVO_TEST_SHUFFLE=%llu: run with it again to repeat it\n",
                     (unsigned long long)*seed);
    return status;
}
