// A field for an amount of money in one currency: the amount written as the locale writes numbers, read back
// by the one money rule (Money::readFieldText). Text the rule refuses is never taken: the field keeps what
// was typed, says under it what is wrong (on a line kept for it, so nothing below moves), and reports
// nothing, so the amount stored stays as it was.
#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;

namespace tavo {

class FieldProblem;

class MoneyField : public QWidget {
    Q_OBJECT
public:
    explicit MoneyField(QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    // Shows `amount` minor units of `code` and forgets any refusal; `code` is also what typed text is read
    // in.
    void setAmount(qint64 amount, const QString &code);
    // What the field says is wrong with its text; empty while it holds an amount.
    QString problem() const { return m_problem; }
    bool isRefusing() const { return !m_problem.isEmpty(); }
    FieldProblem *problemLabel() const { return m_problemLabel; }

Q_SIGNALS:
    // An edit finished with text the rule reads; the embedder stores the amount and shows what it stored.
    void entered(qint64 amount);

private:
    void finish();
    void setProblem(const QString &problem);

    QLineEdit *m_edit;
    FieldProblem *m_problemLabel;
    QString m_code;
    QString m_problem;
};

} // namespace tavo
