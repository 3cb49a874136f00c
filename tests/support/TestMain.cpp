// The main of every test folder's program: `tests_<folder> <TestClass>... [Qt Test options]` runs the named
// classes in turn in one application, with the options that follow them.
#include "TestMain.h"

#include <cstdio>
#include <cstring>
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
    if (chosen.empty()) {
        std::fprintf(stderr, "usage: %s <test class>... [Qt Test options]\ntest classes:\n", argv[0]);
        for (const Registered &test : testsupport::registry())
            std::fprintf(stderr, "  %s\n", test.name);
        return 2;
    }
    // What follows the class names is Qt's and Qt Test's, read as if the program had been started with it
    // alone.
    std::vector<char *> arguments{argv[0]};
    arguments.insert(arguments.end(), argv + next, argv + argc);
    arguments.push_back(nullptr);
    int count = int(arguments.size()) - 1;
    const auto application = chosen.front()->application(count, arguments.data());
    int status = 0;
    for (const Registered *registered : chosen) {
        const auto test = registered->test();
        status |= QTest::qExec(test.get(), count, arguments.data());
    }
    return status;
}
