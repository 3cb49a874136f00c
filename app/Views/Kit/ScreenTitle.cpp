#include "ScreenTitle.h"

#include "ClampedLabel.h"
#include "ThemedLabel.h"

#include <QVBoxLayout>

namespace tavo {

ScreenTitle::ScreenTitle(const QString &title, const std::optional<QString> &subtitle, QWidget *parent)
    : QWidget(parent)
{
    QFont titleFont = Font::pageTitle();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    // A long client's name goes on to more lines in a narrow window rather than losing its end; one far
    // longer than a name ends its last line with "…" (whole in the tooltip), so the page stays in view.
    m_title = new ClampedLabel({}, titleFont, Foreground::Primary, kTitleLines, this);
    m_title->keepRoomForMarksAbove(); // a client's name in capitals: "MÜLLER"
    m_subtitle = new ThemedLabel({}, Font::bodyText(), Foreground::Secondary, this);
    m_subtitle->setWordWrap(true);
    m_subtitle->setAlignment(Qt::AlignLeft | Qt::AlignTop); // a held room stays under the text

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
    const QString text = subtitle.value_or(QString());
    if (subtitle.has_value() == !m_subtitle->isHidden() && text == m_subtitle->text())
        return;
    // A subtitle that gets shorter while the page shows keeps the room it took, so the page under it stays
    // where the pointer aims (a wrapped sentence giving way to a one-line summary when data arrives).
    const int held = isVisible() && subtitle && !m_subtitle->isHidden() ? m_subtitle->height() : 0;
    m_subtitle->setText(text);
    m_subtitle->setVisible(subtitle.has_value());
    m_subtitle->setMinimumHeight(held);
}

void ScreenTitle::hideEvent(QHideEvent *event)
{
    // Shown again, the page lays out afresh: nothing is under the pointer to keep still.
    m_subtitle->setMinimumHeight(0);
    QWidget::hideEvent(event);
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
