/*
 * Keeps a toolbar button in step with the updater's available version: its change signal leads to
 * refresh, which hides the button or fills in text, tooltip and icon, and a click starts a check.
 * The updater is held by reference and must outlive the button.
 */
#include "UpdateToolbarButton.h"

#include "Common/UserText.h"
#include "UpdateTexts.h"
#include "Updater.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"

namespace tavo {

UpdateToolbarButton::UpdateToolbarButton(AppUpdater &updater, QWidget *parent)
    : QPushButton(parent), m_updater(updater)
{
    setObjectName(QStringLiteral("updateToolbarButton"));
    setAutoDefault(false);
    prominentButton(this);
    connect(this, &QPushButton::clicked, this, [this] { m_updater.checkNow(); });
    connect(&m_updater, &AppUpdater::availableVersionChanged, this, &UpdateToolbarButton::refresh);
    // The signal reports later changes only, so a version already found is picked up here.
    refresh();
}

void UpdateToolbarButton::refresh()
{
    const auto version = m_updater.availableVersion();
    // Hidden, it takes no room in the toolbar. (Without a parent, showing would make it a window.)
    if (parentWidget() || !version)
        setVisible(version.has_value());
    if (!version)
        return;
    setText(UserText::forControl(UpdateTexts::toolbarText(*version)));
    setToolTip(UpdateTexts::toolbarHelp(*version));
    setIcon(Icons::icon(u"arrow.down.circle.fill", Foreground(Palette::ink)));
}

} // namespace tavo
