/*
 * Stacks a title, a wrapped paragraph and a stretch that keeps both at the top of the page.
 */
#include "PlaceholderPage.h"

#include "Views/Kit/ScreenTitle.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Theme.h"

#include <QVBoxLayout>

namespace tavo {

PlaceholderPage::PlaceholderPage(const QString &title, const QString &text, QWidget *parent) : QWidget(parent)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(32, 24, 32, 24);
    m_column->setSpacing(16);
    m_column->addWidget(new ScreenTitle(title, std::nullopt, this));
    auto *body = new ThemedLabel(text, Font::bodyText(), Foreground::Secondary, this);
    body->setObjectName(QStringLiteral("placeholderText"));
    body->setWordWrap(true);
    m_column->addWidget(body);
    m_column->addStretch(1);
}

void PlaceholderPage::addContent(QWidget *content)
{
    // The page becomes the owner.
    content->setParent(this);
    // Index 1 is just under the title, so content added later lands above content added earlier.
    m_column->insertWidget(1, content);
}

} // namespace tavo
