// The main window's toolbar button that announces a found update: "Update to <version>", shown only while
// the update state holds an available version; it runs the update check, which opens the panel.
#pragma once

#include <QPushButton>

namespace tavo {

class AppUpdater;

class UpdateToolbarButton : public QPushButton {
    Q_OBJECT
public:
    explicit UpdateToolbarButton(AppUpdater &updater, QWidget *parent = nullptr);

private:
    void refresh();
    AppUpdater &m_updater;
};

} // namespace tavo
