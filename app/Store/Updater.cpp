#include "Updater.h"

namespace tavo {

AppUpdater &AppUpdater::shared()
{
    static AppUpdater *updater = new AppUpdater;
    return *updater;
}

AppUpdater::AppUpdater(QObject *parent) : QObject(parent) {}

QString AppUpdater::developerBuildText()
{
    return QStringLiteral("This is a developer build, so it doesn't update itself. Rebuild it from the repository "
                          "instead.");
}

void AppUpdater::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = std::move(phase);
    Q_EMIT phaseChanged();
}

void AppUpdater::start() {}

void AppUpdater::checkInteractively()
{
    setPhase({Phase::Kind::Failed, developerBuildText()});
    presentWindow();
}

} // namespace tavo
