// Which screen the main window shows, and going to another one.
#include "AppModel.h"

namespace tavo {

Screen AppModel::screen() const
{
    if (m_place == Place::Calendar)
        return Screen::of(Screen::Kind::Calendar);
    return Screen::forSelection(m_selection);
}

void AppModel::go(const Screen &to)
{
    if (to.kind == Screen::Kind::Calendar) {
        // The selection stays, so leaving the calendar brings back what was shown before.
        setPlace(Place::Calendar);
        return;
    }
    setPlace(Place::Videos);
    setSelection(to.sidebarItem());
}

} // namespace tavo
