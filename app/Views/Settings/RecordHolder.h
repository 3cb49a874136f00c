// The observable value an embedder hands its editors: one holder per edited record (`StrategyHolder`,
// `BrandKitHolder`). The embedder owns it and decides what a change means (the client page saves, the cut
// playground sends its copy with one cut). Editors write through it one field per set, so the embedder
// sees every assignment, and every editor on the holder redraws from it.
#pragma once

#include "Records/Workspace.h"

#include <QObject>

#include <utility>

namespace tavo {

class RecordHolderSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // After every set, equal or not: the embedder sees each assignment and every editor on the holder
    // redraws (a write an editor's rule turned back to the stored value still resets the control).
    void changed();
};

template<typename Record>
class RecordHolder : public RecordHolderSignals {
public:
    explicit RecordHolder(Record value = {}, QObject *parent = nullptr)
        : RecordHolderSignals(parent), m_value(std::move(value))
    {
    }

    const Record &value() const { return m_value; }
    void set(Record value)
    {
        m_value = std::move(value);
        Q_EMIT changed();
    }
    // One write: a copy of the record changed by `change`, set back whole.
    template<typename Change>
    void edit(Change &&change)
    {
        Record copy = m_value;
        std::forward<Change>(change)(copy);
        set(std::move(copy));
    }

private:
    Record m_value;
};

using StrategyHolder = RecordHolder<Strategy>;
using BrandKitHolder = RecordHolder<BrandKit>;

} // namespace tavo
