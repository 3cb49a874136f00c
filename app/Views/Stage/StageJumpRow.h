// The row under the timeline: a summary of the picture's jumps, or the picked jump with a button to play
// across it and one to put it back (or take a kept removal out again).
#pragma once

#include "StageJumps.h"

#include <QWidget>

class QLabel;

namespace tavo {

class StageIconButton;
class SymbolView;
class ThemedLabel;

class StageJumpRow : public QWidget {
    Q_OBJECT
public:
    explicit StageJumpRow(QWidget *parent = nullptr);

    void setJumps(const QList<StageJump> &jumps);
    void setPicked(std::optional<qsizetype> picked);
    const QList<StageJump> &jumps() const { return m_jumps; }
    std::optional<qsizetype> picked() const { return m_picked; }
    // The jump shown: the first whose id is the picked one.
    std::optional<StageJump> shown() const;

    QLabel *text() const;
    StageIconButton *playButton() const { return m_play; }
    StageIconButton *putBackButton() const { return m_putBack; }

Q_SIGNALS:
    void playAcross(const tavo::StageJump &jump);
    void putBack(const tavo::StageJump &jump);

private:
    void refresh();

    QList<StageJump> m_jumps;
    std::optional<qsizetype> m_picked;
    SymbolView *m_symbol;
    ThemedLabel *m_text;
    StageIconButton *m_play;
    StageIconButton *m_putBack;
};

} // namespace tavo
