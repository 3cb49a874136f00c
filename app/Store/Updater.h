// The observable update state. This build has no self-update feed configured, so the updater reports that
// it does not update itself; the update window shows its phase.
#pragma once

#include <QObject>
#include <QString>

namespace tavo {

class AppUpdater : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind { Idle, Failed };
        Kind kind = Kind::Idle;
        QString message; // Failed only
        bool operator==(const Phase &) const = default;
    };

    static AppUpdater &shared();
    explicit AppUpdater(QObject *parent = nullptr);

    // Whether updates are enabled: only when an update feed is configured, which this build never has.
    bool enabled() const { return m_enabled; }
    const Phase &phase() const { return m_phase; }
    void setPhase(Phase phase);

    // Called once when launching finishes; without updates there is nothing to start.
    void start();
    // "Check for Updates…", the toolbar button and the settings window's update block.
    void checkInteractively();
    // Asks the application to show the update window.
    void presentWindow() { Q_EMIT windowRequested(); }

    static QString developerBuildText();

Q_SIGNALS:
    void phaseChanged();
    void windowRequested();

private:
    bool m_enabled = false;
    Phase m_phase;
};

} // namespace tavo
