/*
 * Looks up a source object's signals by signature at run time and connects those found to the
 * hub's own, so one emission sets off the other.
 */
#include "WindowCommands.h"

#include <QMetaMethod>

namespace tavo {

WindowCommands &WindowCommands::center()
{
    static WindowCommands hub;
    return hub;
}

void WindowCommands::relayFrom(QObject *source)
{
    if (!source)
        return;
    const QMetaObject *meta = source->metaObject();
    const QMetaObject *own = metaObject();
    // Signatures stand in Qt's normalized form, and each must also be declared by the hub.
    for (const char *name : {"tavoOpenFile()", "tavoAddVideo()", "tavoOpenNotes()", "tavoOpenClient()", "tavoOpenSettings()"}) {
        const int from = meta->indexOfSignal(name);
        if (from < 0)
            continue;
        const int to = own->indexOfSignal(name);
        // Unique: building the window again does not relay a command twice.
        connect(source, meta->method(from), this, own->method(to), Qt::UniqueConnection);
    }
}

} // namespace tavo
