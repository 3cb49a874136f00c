#include "Eyebrow.h"

#include "Accessibility.h"
#include "ThemedLabel.h"

#include <QHBoxLayout>

namespace tavo {

Eyebrow::Eyebrow(const QString &text, const std::optional<QString> &trailing, QWidget *parent)
    : QWidget(parent)
{
    QFont headingFont = Font::eyebrow();
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    m_heading = new ThemedLabel(headingText(text), headingFont, Foreground::Secondary, this);
    m_trailing = new ThemedLabel({}, Font::withTabularDigits(Font::system(11)), Foreground::Tertiary, this);
    m_trailing->setWordWrap(false);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 0, 2, 0);
    // The two texts share a baseline closely enough when both sit on the bottom edge.
    row->addWidget(m_heading, 0, Qt::AlignBottom);
    row->addStretch(1);
    row->addWidget(m_trailing, 0, Qt::AlignBottom);
    setTrailing(trailing);

    // Each text of the row reads as a heading, named by what it shows; the row itself stays an unnamed
    // grouping so the heading is not read twice.
    Accessibility::setRole(m_heading, QAccessible::Heading);
    Accessibility::setRole(m_trailing, QAccessible::Heading);
}

QString Eyebrow::headingText(const QString &text)
{
    return text.toUpper().replace(QStringLiteral("TAVO"), QStringLiteral("tavo"));
}

void Eyebrow::setText(const QString &text)
{
    m_heading->setText(headingText(text));
}

void Eyebrow::setTrailing(const std::optional<QString> &trailing)
{
    m_trailing->setText(trailing.value_or(QString()));
    m_trailing->setVisible(trailing.has_value());
}

QString Eyebrow::shownText() const
{
    return m_heading->text();
}

std::optional<QString> Eyebrow::shownTrailing() const
{
    if (m_trailing->isHidden())
        return std::nullopt;
    return m_trailing->text();
}

} // namespace tavo
