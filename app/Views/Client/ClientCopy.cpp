/*
 * Keeps one whole client value in step with separate holders for its strategy and brand kit. A
 * write through edit() is pushed out to the holders, and a write made in a holder comes back
 * through settle(). Either way m_value is replaced before changed goes out, so listeners read the
 * new client.
 */
#include "ClientCopy.h"

namespace tavo {

ClientCopy::ClientCopy(const Workspace &client, QObject *parent)
    : QObject(parent), m_value(client), m_strategy(new StrategyHolder(client.strategy, this)),
      m_brand(new BrandKitHolder(client.brand, this))
{
    connect(m_strategy, &RecordHolderSignals::changed, this, &ClientCopy::settle);
    connect(m_brand, &RecordHolderSignals::changed, this, &ClientCopy::settle);
}

void ClientCopy::edit(const std::function<void(Workspace &)> &change)
{
    Workspace next = m_value;
    change(next);
    // The holders tell their editors each; the copy reports once, for the whole write.
    m_editing = true;
    if (next.strategy != m_strategy->value())
        m_strategy->set(next.strategy);
    if (next.brand != m_brand->value())
        m_brand->set(next.brand);
    m_editing = false;
    const bool differs = next != m_value;
    m_value = std::move(next);
    if (differs)
        Q_EMIT changed();
}

void ClientCopy::settle()
{
    // Without this guard the first holder's signal would report a client with only part of the
    // write in it.
    if (m_editing)
        return;
    Workspace next = m_value;
    next.strategy = m_strategy->value();
    next.brand = m_brand->value();
    if (next == m_value)
        return;
    m_value = std::move(next);
    Q_EMIT changed();
}

} // namespace tavo
