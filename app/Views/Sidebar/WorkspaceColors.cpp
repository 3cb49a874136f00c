/*
 * Offers a fixed palette and picks from it the badge colour for a new client.
 */
#include "WorkspaceColors.h"

#include <QSet>

namespace tavo::WorkspaceColors {

const QStringList &all()
{
    static const QStringList colors{
        QStringLiteral("#F4C21B"), QStringLiteral("#E5484D"), QStringLiteral("#E2742B"),
        QStringLiteral("#18733F"), QStringLiteral("#0F9D9D"), QStringLiteral("#3D63C9"),
        QStringLiteral("#8E4EC6"), QStringLiteral("#6B7280"),
    };
    return colors;
}

QString forNewClient(const QList<Workspace> &clients)
{
    QSet<QString> used;
    // The palette is in upper case, so a stored "#e5484d" must be raised to match.
    for (const Workspace &client : clients)
        used.insert(client.color.toUpper());
    for (const QString &color : all()) {
        if (!used.contains(color))
            return color;
    }
    // With every colour in use they come round by client count: 8 clients give index 0, 11 give 3.
    return all().at(int(clients.size() % all().size()));
}

} // namespace tavo::WorkspaceColors
