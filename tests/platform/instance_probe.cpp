// A stand-in for the tavo executable's start: started by an update, it first waits for the tavo it replaces
// as the app does; then it claims the single instance exactly as the app does and reports on standard output
// what happens, one line per event:
//   "running" / "handed-over" / "failed <why>"        the claim
//   "url <link>" / "reopen"                          what a later process handed over
//   "browse <address>"                               --sign-in: the sign-in page the browser would open
//   "signed-in <email>" / "sign-in-failed <why>"      --sign-in: the sign-in's end; after a sign-in, the
//   "standing <email> <allowance cents>" / "signed-out" / "standing none"   token's standing, sign-out, and
//                                                    the standing asked for again with the same token
// The running probe ends when its standard input closes. With --slow-end=<ms> its end begins as tavo's does
// ("ending"), then takes that long with its event loop running, as tavo's end's steps do; with
// --held-end=<ms> it takes that long holding the event loop, as the engine's stop does. With
// --ending-wait=<ms> it waits that long for a tavo that is ending. With --end-main-thread its main thread
// ends at once after "running" while the process lives on (holding the claim) until then.
#include "Engine/AccountService.h"
#include "Engine/Folders.h"
#include "Platform/SingleInstance.h"
#include "PreviousProcess.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// The milliseconds of the option `--name=<ms>`, or -1.
int optionMs(const QStringList &arguments, const QString &name)
{
    const QString prefix = QStringLiteral("--") + name + u'=';
    for (const QString &argument : arguments) {
        if (argument.startsWith(prefix))
            return argument.mid(prefix.size()).toInt();
    }
    return -1;
}

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void sayStanding(const tavo::AccountResult<std::optional<tavo::AccountService::Me>> &standing)
{
    if (!standing.ok())
        say(QStringLiteral("standing-failed ") + standing.error().description());
    else if (!standing.value())
        say(QStringLiteral("standing none"));
    else
        say(QStringLiteral("standing %1 %2")
                .arg(standing.value()->account.email.value_or(QStringLiteral("-")))
                .arg(standing.value()->account.allowanceCents));
}

// Not a capturing lambda: its captures would be gone while it waits.
QCoro::Task<> signIn(tavo::AccountService *account)
{
    const auto result = co_await account->signIn();
    if (!result.ok()) {
        say(QStringLiteral("sign-in-failed ") + result.error().description());
        co_return;
    }
    say(QStringLiteral("signed-in ") + result.value().standing.email.value_or(QStringLiteral("-")));
    const QString token = result.value().token;
    sayStanding(co_await account->me(token));
    const auto out = co_await account->signOut(token);
    say(out.ok() ? QStringLiteral("signed-out")
                 : QStringLiteral("sign-out-failed ") + out.error().description());
    sayStanding(co_await account->me(token));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();

    tavo::update::waitForPreviousProcess();
    tavo::SingleInstance instance(tavo::Folders::parent(tavo::Folders::Root::Support) + u'/' +
                                  tavo::Folders::name);
    const std::optional<QString> link = tavo::SingleInstance::linkArgument(arguments);
    if (const int wait = optionMs(arguments, QStringLiteral("ending-wait")); wait >= 0)
        instance.setEndingWait(std::chrono::milliseconds(wait));
    const tavo::SingleInstance::Claim claim = instance.claim(link);
    if (claim.role == tavo::SingleInstance::Role::HandedOver) {
        say(QStringLiteral("handed-over"));
        return 0;
    }
    if (claim.role == tavo::SingleInstance::Role::Failed) {
        say(QStringLiteral("failed ") + claim.message);
        return 1;
    }
    say(QStringLiteral("running"));
    if (arguments.contains(QStringLiteral("--end-main-thread"))) {
        // As a tavo ends while one of its threads is still in a call into the system: the main thread goes
        // (without unwinding, so the claim stays held), another keeps the process until standard input
        // closes.
        std::thread([] {
            char buffer[256];
            while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
            }
            std::_Exit(0);
        }).detach();
        ::syscall(SYS_exit, 0);
    }

    tavo::AccountService account([](const QUrl &page, const std::function<void()> &) {
        say(QStringLiteral("browse ") + page.toString(QUrl::FullyEncoded));
        return true;
    });
    QObject::connect(&instance, &tavo::SingleInstance::linkReceived, &app, [&account](const QString &text) {
        const QUrl link(text);
        say(QStringLiteral("url ") + link.toString(QUrl::FullyEncoded));
        if (link.host() == QLatin1String("signed-in"))
            account.received(link);
    });
    QObject::connect(&instance, &tavo::SingleInstance::reopenRequested, &app,
                     [] { say(QStringLiteral("reopen")); });
    if (link)
        say(QStringLiteral("url ") + QUrl(*link).toString(QUrl::FullyEncoded));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });

    if (arguments.contains(QStringLiteral("--sign-in")))
        signIn(&account);
    const int slowEnd = optionMs(arguments, QStringLiteral("slow-end"));
    const int heldEnd = optionMs(arguments, QStringLiteral("held-end"));
    if (slowEnd >= 0 || heldEnd >= 0) {
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &instance, [&instance, slowEnd, heldEnd] {
            instance.beginEnding();
            say(QStringLiteral("ending"));
            if (heldEnd >= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(heldEnd));
                return;
            }
            QEventLoop steps;
            QTimer::singleShot(slowEnd, &steps, &QEventLoop::quit);
            steps.exec();
        });
    }
    const int status = app.exec();
    account.cancel();
    return status;
}
