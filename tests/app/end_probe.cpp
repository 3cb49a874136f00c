// tavo's start as its main makes it, for the tests of how a process ends, one line per event on standard
// output:
//   end_probe typing   the main window on a client's page, its brief typed into ("typed <text>"); then it
//                      waits for a signal, with no engine to answer, and ends as tavo would
//   end_probe <SIG>    raises the fatal signal named (SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL) once running
#include "AppModel.h"
#include "Platform/CrashLog.h"
#include "AppQuit.h"
#include "TavoApp.h"
#include "Updater.h"
#include "Views/Client/BriefEditor.h"

#include <QApplication>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

int signalNamed(const QString &name)
{
    const std::pair<const char *, int> known[] = {{"SIGSEGV", SIGSEGV},
                                                  {"SIGBUS", SIGBUS},
                                                  {"SIGABRT", SIGABRT},
                                                  {"SIGFPE", SIGFPE},
                                                  {"SIGILL", SIGILL}};
    for (const auto &[text, number] : known) {
        if (name == QLatin1String(text))
            return number;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    tavo::CrashLog::install();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("tavo"));
    QCoreApplication::setApplicationName(QStringLiteral("tavo"));
    const QString mode = app.arguments().value(1);
    if (const int fatal = signalNamed(mode)) {
        say(QStringLiteral("running"));
        std::raise(fatal);
        return 0;
    }

    QSettings().setValue(QStringLiteral("onboardingDone"), true);
    // The store main uses, which lives as long as the process: nothing that ends it writes what waits.
    tavo::AppModel &store = tavo::AppModel::shared();
    store.setNotifier({});
    tavo::AppUpdater updater;
    tavo::TavoApp tavoApp(store, updater, [] { return false; });
    // What main does: the signals reach the app's own quit.
    if (!tavoApp.quitter().takeQuitSignals()) {
        say(QStringLiteral("no quit signals"));
        return 2;
    }
    store.setAccountChecked(true);
    store.setSignedIn(true);
    tavo::Snapshot engines;
    engines.rev = 1;
    tavo::Workspace client;
    client.id = QStringLiteral("w1");
    client.name = QStringLiteral("Kanzlei Müller");
    client.createdAt = QStringLiteral("2026-12-16T09:00:00.000Z");
    engines.workspaces.append(client);
    store.apply(engines);
    store.setWorkspaceId(client.id);
    store.setSelection(tavo::SidebarItem::of(tavo::SidebarItem::Kind::Workspace));
    tavoApp.showMainWindow();

    QTimer::singleShot(0, &app, [&] {
        auto *brief = tavoApp.mainWindow() ? tavoApp.mainWindow()->findChild<tavo::BriefEditor *>() : nullptr;
        if (!brief) {
            say(QStringLiteral("no brief"));
            QCoreApplication::exit(2);
            return;
        }
        const QString typed = QStringLiteral("Typed just before the log-out");
        brief->briefField()->setFocus();
        brief->briefField()->insertPlainText(typed);
        say(QStringLiteral("typed ") + typed);
    });
    return app.exec();
}
