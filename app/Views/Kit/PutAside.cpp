/*
 * Climbs the parent chain up to, but not including, the window.
 */
#include "PutAside.h"

#include <QWidget>

namespace tavo::PutAside {

bool isAside(const QWidget *widget)
{
    for (const QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        // A child never shown yet also reports hidden; the attribute marks an explicit show or
        // hide.
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return true;
    }
    return false;
}

} // namespace tavo::PutAside
