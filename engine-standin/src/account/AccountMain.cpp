// tavo-standin-account: a stand-in for the remote account server, on the loopback interface only.
//
//   tavo-standin-account [--port <port>] [--state <file>] [--updates <folder>]
//
// It signs in one stand-in account in the browser (no password: it is a stand-in), exchanges a sign-in
// code for an account token once, after checking the code verifier against the challenge, reports the
// account's standing and signs a token out. Port 0 (the default) picks a free port; the first line on
// stdout names the address. With --state, tokens (as SHA-256 digests, never in the clear) and devices
// survive a restart. With --updates, the folder's files (plain names) are served at /updates/<name> without
// a token: an update feed, its signature and packages.
//
// Environment: TAVO_STANDIN_ACCOUNT_EMAIL (the account's e-mail, default "you@example.com"),
// TAVO_STANDIN_YOUTUBE_CLIENT and TAVO_STANDIN_INSTAGRAM_CLIENT ("<id>:<secret>", handed out as the hosted
// clients when set), TAVO_STANDIN_JOURNAL (a file to append the request journal to).
#include "AccountServer.h"
#include "Http.h"

#include <QString>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

using namespace tavo::standin;

int main(int argc, char **argv)
{
    int port = 0;
    QString statePath;
    QString updatesPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            bool ok = false;
            port = QString::fromLatin1(argv[++i]).toInt(&ok);
            if (!ok || port < 0 || port > 65535) {
                std::fprintf(stderr, "tavo-standin-account: the port should be a number from 0 to 65535\n");
                return 2;
            }
        } else if (arg == "--state" && i + 1 < argc) {
            statePath = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--updates" && i + 1 < argc) {
            updatesPath = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: tavo-standin-account [--port <port>] [--state <file>] [--updates <folder>]\n");
            return 2;
        }
    }

    sigset_t signals = blockStopSignals();

    AccountServer server(statePath, updatesPath);
    const int bound = server.bind(port);
    if (bound <= 0) {
        std::fprintf(stderr, "tavo-standin-account: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("tavo stand-in account server listening on http://127.0.0.1:%d\n", bound);
    std::fflush(stdout);

    std::thread serveThread([&] { server.serve(); });
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
    serveThread.join();
    return 0;
}
