// Where a test finds its fixtures and the build's programs. The paths are absolute and differ between
// checkouts, so they live in a small unit that tavo_add_test generates for each test rather than in the
// test's own sources: those then compile alike in every clone and a compiler cache serves them all.
#pragma once

#include <QString>

namespace testsupport {

// Defined by the generated unit. sourceDir is the test's own source folder, buildDir the build's top.
extern const char sourceDir[];
extern const char buildDir[];
// Defined only for the tests that name the program in their PATHS.
extern const char instanceProbe[];
extern const char standinAccount[];
extern const char visionExecutable[];
extern const char playerProbe[];
extern const char endProbe[];

// `base` followed by `rest`: testPath(buildDir, "/bin/uv").
inline QString testPath(const char *base, const char *rest = "")
{
    return QString::fromUtf8(base) + QString::fromUtf8(rest);
}

} // namespace testsupport
