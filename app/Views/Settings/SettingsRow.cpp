#include "SettingsRow.h"

#include "Views/Kit/ThemedLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tavo {

SettingsRow::SettingsRow(const QString &title, const std::optional<QString> &detail, QWidget *parent)
    : Surface(12, Palette::card, parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    // The leading column fills the row's height and centres its texts between two stretches: a layout given
    // an alignment of its own is placed at its size hint's height, which for wrapped text is the height of a
    // wider line, so the detail would be squeezed onto the title.
    auto *leading = new QVBoxLayout;
    leading->setSpacing(2);
    leading->addStretch(1);
    m_title = new ThemedLabel(title, Font::rowTitle(), Foreground::Primary, this);
    m_detail = new ThemedLabel(QString(), Font::detail(), Foreground::Secondary, this);
    m_detail->setWordWrap(true);
    leading->addWidget(m_title);
    leading->addWidget(m_detail);
    leading->addStretch(1);
    row->addLayout(leading, 1);
    // A flexible gap of at least 10 between the sides; the leading column takes what is left over.
    row->addSpacing(10);
    m_trailing = new QHBoxLayout;
    m_trailing->setSpacing(8);
    row->addLayout(m_trailing);
    row->setAlignment(m_trailing, Qt::AlignVCenter);
    setDetail(detail);
}

void SettingsRow::addTrailing(QWidget *control)
{
    m_trailing->addWidget(control, 0, Qt::AlignVCenter);
}

void SettingsRow::setDetail(const std::optional<QString> &detail)
{
    m_detail->setText(detail.value_or(QString()));
    m_detail->setVisible(detail.has_value());
}

} // namespace tavo
