#pragma once

#include "JsonValue.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace tavo::vision {

// A failure of a page subcommand; `description` is the whole message printed after the subcommand's prefix.
struct PlateError {
    std::string description;
};

using PageClock = std::chrono::steady_clock;

struct PageHostSettings {
    int width = 0; // viewport, in CSS pixels at a device scale of 1
    int height = 0;
    bool transparent = false; // leave the page background undrawn, so transparent areas stay transparent
    std::optional<std::string> userAgent;
};

// How long a load may take. `answer` bounds the wait for the address to answer (the page committing or the
// navigation failing); `whole` bounds the wait until the page has finished loading, counted from the start.
// An absent limit waits as long as it takes. The texts are the failures thrown when a limit runs out.
struct LoadLimits {
    std::optional<PageClock::duration> answer;
    std::string answerLate;
    std::optional<PageClock::duration> whole;
    std::string wholeLate;
};

struct ScriptResult {
    bool ok = false;
    JsonValue value;   // what the script gave, when it ran without an exception
    std::string error; // one line describing the exception or refusal otherwise
};

// One headless browser page of a fixed viewport, driven over the browser's debugging protocol through a pipe.
// Each host runs its own browser with a fresh profile folder that is removed again when the host goes, so no
// cookies, storage or cache pass between runs. Dialogs the page opens are dismissed at once, since a page
// shown to nobody cannot have them answered. Every call throws `PlateError` when the browser stops, the page
// crashes, the browser does not answer a plain command within 30 seconds, or it sends one message larger than
// anything a page of the viewport's size needs (a screenshot, twice over, or 32 MiB): the page's content may
// come from the web, and what it hands over (a script's value, a title) is read only up to that.
class PageHost {
public:
    explicit PageHost(const PageHostSettings &settings);
    ~PageHost();
    PageHost(const PageHost &) = delete;
    PageHost &operator=(const PageHost &) = delete;

    // Navigates to `url` and waits until the page and its subresources have loaded. A navigation that fails
    // throws the browser's description of the error.
    void load(const std::string &url, const LoadLimits &limits);
    // Evaluates `expression` in the page's main frame (its own script world) and, with `awaitPromise`, waits
    // for the promise it gives. Nothing when no answer came within `limit`.
    std::optional<ScriptResult> evaluate(const std::string &expression, bool awaitPromise,
                                         PageClock::duration limit);
    // The viewport as it is after the pending screen update, as PNG bytes (empty when the browser sent
    // something that is not a picture). Nothing when no picture came within `limit`.
    std::optional<std::string> snapshot(PageClock::duration limit);
    // Lets the page run for `length`.
    void pause(PageClock::duration length);

private:
    struct State;
    std::unique_ptr<State> d;
};

// The file address of an absolute path, every byte outside the unreserved set and "/" percent-encoded.
std::string fileUrl(const std::string &absolutePath);

// The browser the page subcommands run.
inline constexpr const char *browserPath = "/usr/bin/chromium";

} // namespace tavo::vision
