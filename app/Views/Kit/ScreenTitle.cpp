#include "ScreenTitle.h"

#include "ThemedLabel.h"

#include <QVBoxLayout>

namespace tavo {

ScreenTitle::ScreenTitle(const QString &title, const std::optional<QString> &subtitle, QWidget *parent)
    : QWidget(parent)
{
    QFont titleFont = Font::pageTitle();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    m_title = new ThemedLabel({}, titleFont, Foreground::Primary, this);
    m_subtitle = new ThemedLabel({}, Font::bodyText(), Foreground::Secondary, this);
    m_subtitle->setWordWrap(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    setTitle(title);
    setSubtitle(subtitle);
}

void ScreenTitle::setTitle(const QString &title)
{
    // The whole title in capitals, the product word included.
    m_title->setText(title.toUpper());
}

void ScreenTitle::setSubtitle(const std::optional<QString> &subtitle)
{
    m_subtitle->setText(subtitle.value_or(QString()));
    m_subtitle->setVisible(subtitle.has_value());
}

QString ScreenTitle::shownTitle() const
{
    return m_title->text();
}

std::optional<QString> ScreenTitle::shownSubtitle() const
{
    if (m_subtitle->isHidden())
        return std::nullopt;
    return m_subtitle->text();
}

} // namespace tavo
