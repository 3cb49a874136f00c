// What a client's clips must always be about and what they must never include: two chip inputs over
// `Strategy.focus` and `Strategy.avoid`, and the "nothing else" switch over `focusMode`. It writes through
// the holder and never saves.
#pragma once

#include "RecordHolder.h"

#include <QWidget>

class QCheckBox;

namespace tavo {

class ChipInput;

class TopicFields : public QWidget {
    Q_OBJECT
public:
    explicit TopicFields(StrategyHolder &strategy, QWidget *parent = nullptr);

    ChipInput *focusInput() const { return m_focus; }
    ChipInput *avoidInput() const { return m_avoid; }
    QCheckBox *onlyTheseBox() const { return m_onlyThese; }

private:
    void refresh();

    StrategyHolder &m_strategy;
    ChipInput *m_focus;
    ChipInput *m_avoid;
    QCheckBox *m_onlyThese;
};

} // namespace tavo
