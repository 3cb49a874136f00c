/*
 * Lays out a sheet as one column: title, text, subject, a stretch and the button row. The stretch
 * and the button row are the column's last two items, and a subclass that inserts content of its
 * own counts back from the end past them, so their order and number matter.
 */
#include "PlaceholderSheet.h"

#include "Views/Kit/Buttons.h"
#include "Views/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

namespace {

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Left to itself a QLabel guesses from the content whether it holds rich text. Fixing the
    // format shows a title or subject with tags in it exactly as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

} // namespace

PlaceholderSheet::PlaceholderSheet(const QString &title, const QString &text, const QString &subject,
                                   QWidget *parent)
    : QDialog(parent ? parent->window() : nullptr)
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(10);
    m_title = plainLabel(title, Font::sectionTitle(), this);
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    column->addWidget(m_title);
    column->addWidget(plainLabel(text, Font::bodyText(), this));
    m_subject = plainLabel(subject, Font::detail(), this);
    m_subject->setObjectName(QStringLiteral("sheetSubject"));
    m_subject->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // An empty subject is hidden, not left out: the label exists either way, so subject() can read
    // it without a null check and the column keeps the same number of items.
    m_subject->setVisible(!subject.isEmpty());
    column->addWidget(m_subject);
    column->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("sheetButtons"));
    buttons->addStretch(1);
    m_done = prominentButton(new QPushButton(QStringLiteral("Done"), this));
    m_done->setDefault(true);
    m_done->setAutoDefault(false);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_done);
    column->addLayout(buttons);
    setMinimumWidth(460);
    tavoTheme(this);
}

QString PlaceholderSheet::title() const
{
    return m_title->text();
}
QString PlaceholderSheet::subject() const
{
    return m_subject->text();
}

} // namespace tavo
