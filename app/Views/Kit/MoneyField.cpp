/*
 * Ties a line edit to Money's rules: setAmount fixes the currency code that a finished edit is
 * later read in, and both paths set or clear the problem shown.
 */
#include "MoneyField.h"

#include "Common/LocaleFormat.h"
#include "FieldProblem.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace tavo {

MoneyField::MoneyField(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    m_edit = new QLineEdit(this);
    column->addWidget(m_edit);
    m_problemLabel = new FieldProblem(Font::detail(), this);
    m_problemLabel->setObjectName(QStringLiteral("moneyProblem"));
    column->addWidget(m_problemLabel);
    setFocusProxy(m_edit);
    // Comes on Return or when the focus leaves, so a half-typed amount is not refused.
    connect(m_edit, &QLineEdit::editingFinished, this, &MoneyField::finish);
}

void MoneyField::setAmount(qint64 amount, const QString &code)
{
    m_code = code;
    m_edit->setText(Money::fieldText(amount, code));
    setProblem(QString());
}

void MoneyField::finish()
{
    const Money::FieldEntry entry = Money::readFieldText(m_edit->text(), m_code);
    setProblem(entry.problem);
    // Tests that an amount was read, not its value, so 0 is reported too. The problem is already
    // updated here, so a slot may call setAmount.
    if (entry.amount)
        Q_EMIT entered(*entry.amount);
}

void MoneyField::setProblem(const QString &problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    m_problemLabel->setProblem(problem);
    // Read out with the field, not only seen under it.
    m_edit->setAccessibleDescription(problem);
}

} // namespace tavo
