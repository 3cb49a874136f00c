// The calendar's top row: the title with the plan's state chip and a one-line summary of the week, the week
// navigation (Ctrl+[, Ctrl+], "Back to this week"), and the decisions on the week's plan ("Reject" Ctrl+
// Backspace, "Approve Week" Ctrl+Return, or "Draft a Plan"). Every decision is one store operation on the
// plan as the header holds it when clicked; the changed plan shows with the next snapshot.
#pragma once

#include "Records/PostingPlan.h"
#include "Views/Theme.h"

#include <QBoxLayout>
#include <QWidget>

#include <optional>

class QPushButton;
class QToolButton;

namespace tavo {

class AppModel;
class ThemedLabel;

// The plan's state: a dot and "Proposed", "Approved" or "Set aside" on a tinted capsule; hidden without a
// plan.
class PlanStatusChip : public QWidget {
    Q_OBJECT
public:
    explicit PlanStatusChip(QWidget *parent = nullptr);

    void setPlan(const std::optional<PostingPlan> &plan);
    QString label() const { return m_label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    Foreground m_color;
};

class CalendarHeader : public QWidget {
    Q_OBJECT
public:
    explicit CalendarHeader(AppModel &store, QWidget *parent = nullptr);

    // Shows `week` and its plan (none: no plan).
    void setWeek(const QString &week, const std::optional<PostingPlan> &plan);

    QString summaryText() const;
    PlanStatusChip *chip() const { return m_chip; }
    QPushButton *previousButton() const { return m_previous; }
    QPushButton *weekButton() const { return m_week; }
    QPushButton *nextButton() const { return m_next; }
    QPushButton *rejectButton() const { return m_reject; }
    QPushButton *approveButton() const { return m_approve; }
    QPushButton *draftButton() const { return m_draft; }
    // Whether the title and the controls share one row (else the controls are under the title).
    bool oneRow() const { return m_row->direction() == QBoxLayout::LeftToRight; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void move(qint64 weeks);
    bool inOneRow(int width) const;
    void arrange();

    AppModel &m_store;
    QBoxLayout *m_row;
    QVBoxLayout *m_titleBlock;
    QHBoxLayout *m_controls;
    std::optional<PostingPlan> m_plan;
    QString m_shownWeek;
    PlanStatusChip *m_chip;
    ThemedLabel *m_summary;
    QPushButton *m_previous;
    QPushButton *m_week;
    QPushButton *m_next;
    QPushButton *m_reject;
    QPushButton *m_approve;
    QPushButton *m_draft;
};

} // namespace tavo
