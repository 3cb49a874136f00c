// The user's decision on a clip: Reject and Approve side by side, sharing the row. Pressing the decision the
// clip already carries takes it back; the row is disabled unless the clip is playable. The labels and the
// Approve tint follow the clip handed in, which is the store's copy, so they change at the press. Given
// less width than both need side by side, Approve goes under Reject, each whole.
#pragma once

#include "Records/Clip.h"

#include <QWidget>

class QPushButton;

namespace tavo {

class AppModel;

class DecisionButtons : public QWidget {
    Q_OBJECT
public:
    // `large` gives the extra-large control size, else the large one.
    DecisionButtons(AppModel &store, const Clip &clip, bool large, QWidget *parent = nullptr);
    void setClip(const Clip &clip);
    const Clip &clip() const { return m_clip; }

    QPushButton *rejectButton() const { return m_reject; }
    QPushButton *approveButton() const { return m_approve; }

    // The width both take side by side.
    int lineWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void tint();
    void place();

    AppModel &m_store;
    Clip m_clip;
    QPushButton *m_reject;
    QPushButton *m_approve;
};

} // namespace tavo
