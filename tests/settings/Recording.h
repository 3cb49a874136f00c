// A holder's writes as the embedder sees them: every set, in order.
#pragma once

#include "Views/Settings/RecordHolder.h"

#include <QList>

template<typename Record>
struct Recording {
    explicit Recording(tavo::RecordHolder<Record> &holder) : holder(holder)
    {
        QObject::connect(&holder, &tavo::RecordHolderSignals::changed, &holder,
                         [this] { writes.append(this->holder.value()); });
    }
    tavo::RecordHolder<Record> &holder;
    QList<Record> writes;
};
