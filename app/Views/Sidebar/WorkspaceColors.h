// The eight colours offered for a new client, in the order they are handed out.
#pragma once

#include "Records/Workspace.h"

#include <QList>
#include <QString>

namespace tavo::WorkspaceColors {

const QStringList &all();
// The first colour no client has yet (compared upper-cased); when all are taken, the one at the number of
// clients modulo 8.
QString forNewClient(const QList<Workspace> &clients);

} // namespace tavo::WorkspaceColors
