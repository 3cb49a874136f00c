/*
 * Stacks an eyebrow heading over the content and turns the count into the heading's trailing text,
 * at construction and in later updates alike.
 */
#include "Group2.h"

#include "Eyebrow.h"

#include <QVBoxLayout>

namespace tavo {

namespace {
std::optional<QString> countText(std::optional<qint64> count)
{
    // No count hides the trailing text, whereas a count of 0 still shows "0".
    if (!count)
        return std::nullopt;
    return QString::number(*count);
}
} // namespace

Group2::Group2(const QString &title, std::optional<qint64> count, QWidget *content, QWidget *parent)
    : QWidget(parent), m_heading(new Eyebrow(title, countText(count), this)), m_content(content)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_heading);
    if (content)
        column->addWidget(content);
}

void Group2::setCount(std::optional<qint64> count)
{
    m_heading->setTrailing(countText(count));
}

} // namespace tavo
