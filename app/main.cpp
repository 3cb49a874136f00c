// tavo's entry: one running tavo per home; a later launch of the same home hands its tavo:// link (or a
// request to show the window) to the running one and exits without starting anything, or, while that one is
// ending, waits for it to end and starts.
#include "AppModel.h"
#include "AppQuit.h"
#include "Engine/Arenas.h"
#include "Engine/Folders.h"
#include "Platform/CrashLog.h"
#include "Platform/SingleInstance.h"
#include "PreviousProcess.h"
#include "TavoApp.h"
#include "Updater.h"
#include "Views/Players/MediaBackend.h"
#include "Views/Theme.h"

#include <QApplication>
#include <QMessageBox>
#include <QTextStream>

int main(int argc, char *argv[])
{
    tavo::CrashLog::install();
    tavo::shareAllocatorArenas();
    tavo::MediaBackend::beforeTheApplication();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("tavo"));
    QCoreApplication::setApplicationName(QStringLiteral("tavo"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("tavo"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tavo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVO_VERSION));

    // Started by an update: the tavo it replaces still holds the single instance until it has quit.
    tavo::update::waitForPreviousProcess();

    // The home is the folder of the engine's data, as the engine will be given it.
    tavo::SingleInstance instance(tavo::Folders::parent(tavo::Folders::Root::Support) + u'/' +
                                  tavo::Folders::name);
    // The link's text as written: its scheme and host are read case-sensitively.
    const auto link = tavo::SingleInstance::linkArgument(QCoreApplication::arguments());
    const auto claim = instance.claim(link);
    if (claim.role == tavo::SingleInstance::Role::HandedOver)
        return 0;
    if (claim.role == tavo::SingleInstance::Role::Failed) {
        // The message names tavo itself. Said in a window as well: started from the desktop, nobody reads
        // standard error.
        QTextStream(stderr) << claim.message << '\n';
        QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), claim.message,
                        QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return 1;
    }

    tavo::installTheme();
    tavo::TavoApp tavoApp(tavo::AppModel::shared(), tavo::AppUpdater::shared());
    // A log-out (SIGTERM), a closed terminal (SIGHUP) or Ctrl+C (SIGINT) ends tavo through its quit, as Quit
    // Anyway does.
    tavoApp.quitter().takeQuitSignals();
    tavoApp.listenTo(instance);
    tavoApp.launch();
    if (link)
        tavoApp.openLink(*link);
    // The quit's steps (AppQuit) run as the loop ends, all of them before this process lets go of its claim
    // on the home (as `instance` goes): a tavo started in the meantime would otherwise run beside one still
    // ending.
    return app.exec();
}
