// The client editor's edited copy of one client: the strategy and the brand kit in the holders the
// per-client editors write through, and the rest of the client beside them. Every pane of the client page
// edits this one copy; the page saves it. `changed` reports a real change of the whole client only, so
// filling an editor or writing a value that is already there is no change.
#pragma once

#include "Records/Workspace.h"
#include "Views/Settings/RecordHolder.h"

#include <QObject>

#include <functional>

namespace tavo {

class ClientCopy : public QObject {
    Q_OBJECT
public:
    explicit ClientCopy(const Workspace &client, QObject *parent = nullptr);

    // The copy as it stands, strategy and brand kit from their holders.
    const Workspace &value() const { return m_value; }
    StrategyHolder &strategy() { return *m_strategy; }
    BrandKitHolder &brand() { return *m_brand; }

    // One write of the copy: `change` edits a copy of the whole client, which is then taken as the new value
    // (its strategy and brand kit through their holders).
    void edit(const std::function<void(Workspace &)> &change);

Q_SIGNALS:
    // After a write that left the client different from before.
    void changed();

private:
    // Takes the holders' values into the copy and reports a change when the whole client differs.
    void settle();

    Workspace m_value;
    StrategyHolder *m_strategy;
    BrandKitHolder *m_brand;
    bool m_editing = false;
};

} // namespace tavo
