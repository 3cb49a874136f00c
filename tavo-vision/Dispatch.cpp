/*
 * Hands the arguments unchanged to one use's runner; "faces" with nothing after it gets the usage
 * failure.
 */
#include "CommandLine.h"

namespace tavo::vision {

Outcome dispatch(const Arguments &args)
{
    const std::optional<Use> use = useOf(args);
    if (!use)
        return usageOutcome();
    switch (*use) {
    case Use::faces:
        return runFacesUse(args);
    case Use::matte:
        return runMatteUse(args);
    case Use::page:
        return runPageUse(args);
    }
    // Reached only by a value outside the enumerators.
    return usageOutcome();
}

} // namespace tavo::vision
