// The timeline under the clip editor's picture: a play button, one lane with the whole edit (cold open,
// body, cuts, automatic removals, a tick per word, pictures, the selection), the jump marks and the
// playhead; the time and the planned length under it; and the jump row. Dragging in the lane scrubs,
// pressing on the marks picks a jump.
#pragma once

#include "StageLane.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

namespace tavo {

class StageJumpRow;
class StagePlayback;
class ThemedLabel;

// The round play button left of the lane.
class StagePlayButton : public QAbstractButton {
    Q_OBJECT
public:
    StagePlayButton(qreal diameter, qreal glyph, QWidget *parent = nullptr);
    void setPlaying(bool playing);
    bool playing() const { return m_playing; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    qreal m_diameter;
    qreal m_glyph;
    bool m_playing = false;
};

class StageTimelineLane : public QWidget {
    Q_OBJECT
public:
    explicit StageTimelineLane(QWidget *parent = nullptr);
    StageLane lane() const { return StageLane{m_draft, qreal(width())}; }
    bool hovered() const { return m_hover; }
    QSize sizeHint() const override { return {240, int(StageLane::kHeight)}; }

    const StageTiming &timing() const { return m_timing; }
    double time() const { return m_time; }

Q_SIGNALS:
    void picked(std::optional<qsizetype> id);
    void scrubbed(double render);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void drag(const QPointF &at);

    friend class StageTimeline; // which hands it every value
    StageDraft m_draft;
    StageTiming m_timing;
    QList<TranscriptWord> m_words;
    std::optional<TimeSpan> m_selection;
    StageAutoEdits m_removed;
    QList<StageJump> m_jumps;
    std::optional<qsizetype> m_picked;
    double m_time = 0;
    bool m_hover = false;
    std::optional<qreal> m_pressY; // where the current drag began
};

class StageTimeline : public QWidget {
    Q_OBJECT
public:
    explicit StageTimeline(QWidget *parent = nullptr);

    void setDraft(const StageDraft &draft);
    // The applied edit's timing with the render's pieces: every seek goes through it.
    void setTiming(const StageTiming &timing);
    void setWords(const QList<TranscriptWord> &words);
    void setSelection(std::optional<TimeSpan> selection);
    // The player it shows and drives; not owned.
    void setPlayback(StagePlayback *playback);
    void setRemoved(const StageAutoEdits &removed);
    void setJumps(const QList<StageJump> &jumps);
    void setPicked(std::optional<qsizetype> picked);

    StageTimelineLane *lane() const { return m_lane; }
    StagePlayButton *playButton() const { return m_play; }
    StageJumpRow *jumpRow() const { return m_row; }
    QString timeText() const;
    QString lengthText() const;

Q_SIGNALS:
    // A pick on the marks that differs from the picked jump.
    void pickChanged(std::optional<qsizetype> id);
    void playAcross(const tavo::StageJump &jump);
    void putBack(const tavo::StageJump &jump);

private:
    void playbackChanged();

    QPointer<StagePlayback> m_playback;
    StagePlayButton *m_play;
    StageTimelineLane *m_lane;
    ThemedLabel *m_time;
    ThemedLabel *m_length;
    StageJumpRow *m_row;
};

} // namespace tavo
