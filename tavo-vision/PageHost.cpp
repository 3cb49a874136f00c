#include "PageHost.h"

#include "ReportWriter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <vector>

extern char **environ;

namespace tavo::vision {

namespace {

using namespace std::chrono_literals;

// Plain commands (enabling a domain, setting the viewport) answer at once; a browser that takes longer is
// stuck.
constexpr auto commandLimit = 30s;
constexpr const char *commandLate = "the browser did not answer within 30 seconds";
// How long a browser may take to close before it is stopped.
constexpr auto closeLimit = 5s;

using Deadline = std::optional<PageClock::time_point>;

Deadline after(std::optional<PageClock::duration> length)
{
    if (!length)
        return std::nullopt;
    return PageClock::now() + *length;
}

Deadline earliest(Deadline a, Deadline b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return std::min(*a, *b);
}

std::string jsonText(std::string_view text)
{
    std::string out;
    appendJsonString(out, text);
    return out;
}

std::string firstLine(std::string_view text)
{
    return std::string(text.substr(0, text.find_first_of("\r\n")));
}

std::string errnoText(int error)
{
    return std::strerror(error);
}

std::string base64Decode(std::string_view text)
{
    static const auto table = [] {
        std::array<int, 256> t{};
        t.fill(-1);
        const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            t[static_cast<unsigned char>(alphabet[i])] = i;
        return t;
    }();
    std::string out;
    out.reserve(text.size() / 4 * 3);
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=')
            break;
        const int value = table[static_cast<unsigned char>(c)];
        if (value < 0)
            return {};
        bits = (bits << 6) | unsigned(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// The one line a failed script is reported with: the browser's own summary ("Uncaught (in promise) Error:
// nope"), with the exception's first line added when the summary leaves it out.
std::string describeException(const JsonValue &details)
{
    std::string line = firstLine(details["text"].string());
    const JsonValue &exception = details["exception"];
    std::string what = firstLine(exception["description"].string());
    if (what.empty())
        what = firstLine(exception["value"].string());
    if (!what.empty() && line.find(what) == std::string::npos)
        line = line.empty() ? what : line + " " + what;
    return "a JavaScript exception occurred" + (line.empty() ? std::string() : ": " + line);
}

// The most one message from the browser may hold. The largest a page rightly sends is its screenshot: a PNG
// of the viewport's pixels (four bytes each and a filter byte a row, which deflate makes at most a little
// larger, even for noise) in base64, four characters for three bytes. A 1080x1920 page of noise sends 9 MiB
// (11 MiB were its pixels transparent as well), the largest snapshot, 2560x4000, 45 MiB. Twice the bound of
// a screenshot, and never under 32 MiB for what a script may give back; a message beyond that is a page
// (maybe from the web) handing over something without end, not a picture.
std::size_t mostMessageBytes(int width, int height)
{
    constexpr std::size_t mebibyte = 1024 * 1024;
    const std::size_t rows = static_cast<std::size_t>(std::max(height, 0));
    const std::size_t pixels = rows * (1 + 4 * static_cast<std::size_t>(std::max(width, 0)));
    const std::size_t screenshot = (pixels + pixels / 16) / 3 * 4;
    const std::size_t bound = std::max<std::size_t>(2 * screenshot, 32 * mebibyte);
    return (bound + mebibyte - 1) / mebibyte * mebibyte;
}

// Moves a new descriptor above the ones the browser is handed (3 and 4), so that placing one cannot overwrite
// the other.
int lifted(int fd)
{
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

} // namespace

struct PageHost::State {
    pid_t pid = -1;
    int toBrowser = -1;
    int fromBrowser = -1;
    std::string profile;
    std::string unread;
    std::size_t mostMessage = 0;
    std::string viewport; // "<width>x<height>", for the message that says a message was too large
    std::string tooLarge; // set once a message passed its bound: the rest of the stream cannot be read
    std::int64_t lastId = 0;
    std::map<std::int64_t, JsonValue> answers;
    std::set<std::int64_t> abandoned; // commands whose answer came too late to be wanted
    std::string sessionId;
    std::string frameId;
    bool mainFrameLoaded = false; // the main frame's document finished loading
    bool crashed = false;
    bool detached = false;

    ~State() { close(); }

    void launch(const PageHostSettings &settings)
    {
        std::error_code ignored;
        std::string pattern = (std::filesystem::temp_directory_path(ignored) / "tavo-vision-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw PlateError{"cannot make a browser profile folder: " + errnoText(errno)};
        profile = pattern;

        int commands[2];
        int replies[2];
        if (::pipe2(commands, O_CLOEXEC) != 0)
            throw PlateError{"cannot talk to the browser: " + errnoText(errno)};
        if (::pipe2(replies, O_CLOEXEC) != 0) {
            const int error = errno;
            ::close(commands[0]);
            ::close(commands[1]);
            throw PlateError{"cannot talk to the browser: " + errnoText(error)};
        }
        const int browserReads = lifted(commands[0]);
        toBrowser = lifted(commands[1]);
        fromBrowser = lifted(replies[0]);
        const int browserWrites = lifted(replies[1]);

        std::vector<std::string> words{
            browserPath,
            "--headless",
            "--remote-debugging-pipe",
            "--user-data-dir=" + profile,
            // The viewport itself is set through the device metrics; a window much smaller than the usual
            // screen makes the browser stall on snapshots now and then, so it never goes below 800 by 600.
            "--window-size=" + std::to_string(std::max(settings.width, 800)) + "," +
                std::to_string(std::max(settings.height, 600)),
            // Scroll bars would take their width from the viewport; pages are captured as with overlay bars.
            "--hide-scrollbars",
            "--mute-audio",
            // Containers often give /dev/shm a few megabytes, too little for large frames.
            "--disable-dev-shm-usage",
            "--no-first-run",
            "--no-default-browser-check",
            "--disable-extensions",
            "--disable-sync",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-default-apps",
            "--disable-domain-reliability",
            "--disable-client-side-phishing-detection",
            "--disable-breakpad",
            "--metrics-recording-only",
            "--password-store=basic",
            "--disable-features=Translate,MediaRouter,OptimizationHints",
        };
        // The browser refuses to run its sandbox as root; everyone else keeps it.
        if (::geteuid() == 0)
            words.push_back("--no-sandbox");
        words.push_back("about:blank");
        std::vector<char *> argv;
        for (std::string &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, browserReads, 3);
        posix_spawn_file_actions_adddup2(&actions, browserWrites, 4);
        // Standard output carries the report alone, and standard error the one failure line.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // Its own process group, so the browser's helpers can be stopped with it; and the broken-pipe signal
        // that this tool ignores back at its default.
        posix_spawnattr_setpgroup(&attributes, 0);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes,
                                 POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        const int started = ::posix_spawn(&pid, browserPath, &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(browserReads);
        ::close(browserWrites);
        if (started != 0) {
            pid = -1;
            throw PlateError{std::string("cannot start ") + browserPath + ": " + errnoText(started)};
        }
    }

    void close()
    {
        if (pid > 0) {
            if (toBrowser >= 0) {
                try {
                    send("Browser.close", "{}", false);
                } catch (const PlateError &) {
                }
            }
        }
        if (toBrowser >= 0)
            ::close(toBrowser);
        if (fromBrowser >= 0)
            ::close(fromBrowser);
        toBrowser = fromBrowser = -1;
        if (pid > 0) {
            const auto stopBy = PageClock::now() + closeLimit;
            int status = 0;
            bool ended = false;
            while (!ended && PageClock::now() < stopBy) {
                const pid_t waited = ::waitpid(pid, &status, WNOHANG);
                ended = waited == pid || (waited < 0 && errno != EINTR);
                if (!ended)
                    std::this_thread::sleep_for(20ms);
            }
            if (!ended) {
                ::kill(-pid, SIGKILL);
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            }
            // Helpers that outlived the browser are of no further use.
            ::kill(-pid, SIGKILL);
            pid = -1;
        }
        if (!profile.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(profile, ignored);
            profile.clear();
        }
    }

    std::int64_t send(std::string_view method, std::string_view params, bool toPage)
    {
        const std::int64_t id = ++lastId;
        std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":" + jsonText(method) +
                              ",\"params\":" + std::string(params);
        if (toPage)
            message += ",\"sessionId\":" + jsonText(sessionId);
        message += "}";
        message += '\0';
        std::size_t written = 0;
        while (written < message.size()) {
            const ssize_t n = ::write(toBrowser, message.data() + written, message.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw PlateError{"the browser stopped unexpectedly"};
            written += static_cast<std::size_t>(n);
        }
        return id;
    }

    void file(std::string_view text)
    {
        std::optional<JsonValue> message = JsonValue::parse(text);
        if (!message || !message->isObject())
            return;
        const JsonValue &id = (*message)["id"];
        if (id.isNumber()) {
            const auto key = static_cast<std::int64_t>(id.number());
            if (abandoned.erase(key) == 0)
                answers[key] = std::move(*message);
            return;
        }
        const std::string &method = (*message)["method"].string();
        const JsonValue &params = (*message)["params"];
        const bool ours = (*message)["sessionId"].string() == sessionId && !sessionId.empty();
        if (method == "Page.lifecycleEvent" && ours && params["name"].string() == "load" &&
            params["frameId"].string() == frameId)
            mainFrameLoaded = true;
        else if (method == "Page.javascriptDialogOpening" && ours)
            dismissDialog(params["type"].string());
        else if (method == "Inspector.targetCrashed" && ours)
            crashed = true;
        else if (method == "Target.detachedFromTarget" && params["sessionId"].string() == sessionId &&
                 !sessionId.empty())
            detached = true;
    }

    // Nobody is there to answer a page's dialog, and the page stands still until one is answered, so every
    // dialog is dismissed the moment it opens: an alert is closed, a confirmation gets "no" and a prompt no
    // text. Leaving the page is allowed, so that a page asking before it unloads cannot hold up a navigation.
    // The answer to the dismissal itself is of no interest (the page may have gone in the meantime).
    void dismissDialog(const std::string &type)
    {
        const bool leave = type == "beforeunload";
        abandoned.insert(send("Page.handleJavaScriptDialog",
                              std::string("{\"accept\":") + (leave ? "true" : "false") + "}", true));
    }

    // Reads and files the browser's messages until `done` holds (true) or the deadline passes (false).
    template <typename Done> bool pumpUntil(Done done, Deadline deadline)
    {
        char chunk[65536];
        while (true) {
            if (!tooLarge.empty())
                throw PlateError{tooLarge};
            if (crashed)
                throw PlateError{"the page crashed"};
            if (detached)
                throw PlateError{"the page was closed"};
            if (done())
                return true;
            int wait = -1;
            if (deadline) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(*deadline - PageClock::now()).count();
                if (left <= 0)
                    return false;
                wait = static_cast<int>(std::min<long long>(left, 60000));
            }
            pollfd watch{fromBrowser, POLLIN, 0};
            const int ready = ::poll(&watch, 1, wait);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0)
                throw PlateError{"cannot read from the browser: " + errnoText(errno)};
            if (ready == 0)
                continue;
            const ssize_t n = ::read(fromBrowser, chunk, sizeof chunk);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                throw PlateError{"the browser stopped unexpectedly"};
            const std::size_t before = unread.size();
            unread.append(chunk, static_cast<std::size_t>(n));
            // Messages end with a NUL; only the newly read bytes can hold the next end.
            std::size_t start = 0;
            std::size_t end = unread.find('\0', before);
            while (end != std::string::npos) {
                file(std::string_view(unread).substr(start, end - start));
                start = end + 1;
                end = unread.find('\0', start);
            }
            unread.erase(0, start);
            if (unread.size() > mostMessage) {
                // Read no further: the message's end may be gigabytes away, if it comes at all.
                unread = std::string();
                tooLarge = "the browser sent more than " + std::to_string(mostMessage / (1024 * 1024)) +
                           " MiB in one message, more than a " + viewport + " page ever needs";
                throw PlateError{tooLarge};
            }
        }
    }

    // Waits for the answer to `id`; nothing when the deadline passes first (the late answer is dropped).
    std::optional<JsonValue> answer(std::int64_t id, Deadline deadline)
    {
        if (!pumpUntil([&] { return answers.count(id) > 0; }, deadline)) {
            abandoned.insert(id);
            return std::nullopt;
        }
        auto node = answers.extract(id);
        return std::move(node.mapped());
    }

    // A command that must succeed: its result, or a `PlateError`.
    JsonValue call(std::string_view method, std::string_view params, bool toPage)
    {
        const std::int64_t id = send(method, params, toPage);
        std::optional<JsonValue> reply = answer(id, PageClock::now() + commandLimit);
        if (!reply)
            throw PlateError{commandLate};
        refuseOnError(*reply);
        return (*reply)["result"];
    }

    static void refuseOnError(const JsonValue &reply)
    {
        if (reply.contains("error")) {
            std::string message = firstLine(reply["error"]["message"].string());
            throw PlateError{message.empty() ? "the browser refused a command" : message};
        }
    }
};

PageHost::PageHost(const PageHostSettings &settings) : d(std::make_unique<State>())
{
    d->mostMessage = mostMessageBytes(settings.width, settings.height);
    d->viewport = std::to_string(settings.width) + "x" + std::to_string(settings.height);
    d->launch(settings);
    const JsonValue target = d->call("Target.createTarget", "{\"url\":\"about:blank\"}", false);
    const JsonValue attached =
        d->call("Target.attachToTarget",
                "{\"targetId\":" + jsonText(target["targetId"].string()) + ",\"flatten\":true}", false);
    d->sessionId = attached["sessionId"].string();
    if (d->sessionId.empty())
        throw PlateError{"the browser gave no page"};
    d->call("Page.enable", "{}", true);
    d->call("Page.setLifecycleEventsEnabled", "{\"enabled\":true}", true);
    d->call("Inspector.enable", "{}", true);
    d->call("Emulation.setDeviceMetricsOverride",
            "{\"width\":" + std::to_string(settings.width) + ",\"height\":" +
                std::to_string(settings.height) + ",\"deviceScaleFactor\":1,\"mobile\":false}",
            true);
    if (settings.transparent)
        d->call("Emulation.setDefaultBackgroundColorOverride",
                "{\"color\":{\"r\":0,\"g\":0,\"b\":0,\"a\":0}}", true);
    if (settings.userAgent)
        d->call("Emulation.setUserAgentOverride", "{\"userAgent\":" + jsonText(*settings.userAgent) + "}",
                true);
    d->frameId = d->call("Page.getFrameTree", "{}", true)["frameTree"]["frame"]["id"].string();
}

PageHost::~PageHost() = default;

void PageHost::load(const std::string &url, const LoadLimits &limits)
{
    const Deadline answerBy = after(limits.answer);
    const Deadline wholeBy = after(limits.whole);
    // Only a document that starts loading from here on counts; the blank page's load is long over.
    d->mainFrameLoaded = false;
    const std::int64_t id = d->send("Page.navigate", "{\"url\":" + jsonText(url) + "}", true);
    std::optional<JsonValue> reply = d->answer(id, earliest(answerBy, wholeBy));
    if (!reply) {
        const bool answerFirst = answerBy && (!wholeBy || *answerBy <= *wholeBy);
        throw PlateError{answerFirst ? limits.answerLate : limits.wholeLate};
    }
    State::refuseOnError(*reply);
    const JsonValue &result = (*reply)["result"];
    if (!result["errorText"].string().empty())
        throw PlateError{firstLine(result["errorText"].string())};
    if (result["isDownload"].boolean())
        throw PlateError{"the address gives a download, not a page"};
    // A page may move on to another document before it finishes (a script setting the location); the load of
    // whichever document the main frame ends up showing completes the wait.
    if (!d->pumpUntil([&] { return d->mainFrameLoaded; }, wholeBy))
        throw PlateError{limits.wholeLate};
}

std::optional<ScriptResult> PageHost::evaluate(const std::string &expression, bool awaitPromise,
                                               PageClock::duration limit)
{
    const std::int64_t id = d->send("Runtime.evaluate",
                                    "{\"expression\":" + jsonText(expression) + ",\"awaitPromise\":" +
                                        (awaitPromise ? "true" : "false") + ",\"returnByValue\":true}",
                                    true);
    std::optional<JsonValue> reply = d->answer(id, PageClock::now() + limit);
    if (!reply)
        return std::nullopt;
    ScriptResult outcome;
    if (reply->contains("error")) {
        outcome.error = firstLine((*reply)["error"]["message"].string());
        return outcome;
    }
    const JsonValue &result = (*reply)["result"];
    if (result.contains("exceptionDetails")) {
        outcome.error = describeException(result["exceptionDetails"]);
        return outcome;
    }
    outcome.ok = true;
    outcome.value = result["result"]["value"];
    return outcome;
}

std::optional<std::string> PageHost::snapshot(PageClock::duration limit)
{
    const std::int64_t id =
        d->send("Page.captureScreenshot",
                "{\"format\":\"png\",\"fromSurface\":true,\"captureBeyondViewport\":false}", true);
    std::optional<JsonValue> reply = d->answer(id, PageClock::now() + limit);
    if (!reply)
        return std::nullopt;
    State::refuseOnError(*reply);
    return base64Decode((*reply)["result"]["data"].string());
}

void PageHost::pause(PageClock::duration length)
{
    d->pumpUntil([] { return false; }, PageClock::now() + length);
}

std::string fileUrl(const std::string &absolutePath)
{
    static const char *hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : absolutePath) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/') {
            url += c;
        } else {
            url += '%';
            url += hex[byte >> 4];
            url += hex[byte & 0xF];
        }
    }
    return url;
}

} // namespace tavo::vision
