/*
 * Puts a first workspace into the store, at most once per store.
 */
#include "Seed.h"

#include "Model.h"

namespace tavo::standin {

void seedIfEmpty(EngineContext &context)
{
    context.store.write([&](Tx &tx) {
        if (tx.number("seeded") != 0)
            return;
        // The mark decides, not the workspaces present: a deleted one stays gone.
        tx.setNumber("seeded", 1);
        const Workspace ws =
            newWorkspace(tx, context.config, QStringLiteral("My channel"), QStringLiteral("#F4C21B"));
        tx.write(kind::workspaces, ws.id, ws);
    });
}

} // namespace tavo::standin
