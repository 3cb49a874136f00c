// Opening an address in the user's browser, with word of a failure that comes after the start.
//
// QDesktopServices::openUrl answers true as soon as it has started xdg-open detached; when xdg-open then
// finds no browser, or every browser it tries refuses to start, nobody hears of it. Here xdg-open runs as
// our own child and its exit status is the answer: a non-zero exit, a crash or a failed start is a failure,
// reported from the event loop. xdg-open may run the browser in the foreground and so run for as long as
// the browser does: a running xdg-open is no failure, however long it runs.
//
// Without xdg-open on PATH, the browser the environment names (DEFAULT_BROWSER, else BROWSER) runs the same
// way, under a shell of ours; with neither, the address goes to QDesktopServices::openUrl, and its answer is
// all there is.
#pragma once

#include <QObject>
#include <QUrl>

#include <functional>

namespace tavo {

class BrowserLauncher : public QObject {
    Q_OBJECT
public:
    explicit BrowserLauncher(QObject *parent = nullptr);
    // Stops the xdg-open processes still running (not the browsers they started) without reporting them.
    ~BrowserLauncher() override;

    // Opens `url` in the user's default browser. False when that failed at once; otherwise `failedLater`
    // is called at most once, from the event loop, if the opening fails after it started. Nothing is
    // called once this launcher is gone.
    bool open(const QUrl &url, std::function<void()> failedLater);
};

} // namespace tavo
