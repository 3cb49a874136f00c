/*
 * Takes a pasted link or a chosen file and asks the store to open the cut playground with it. The
 * text in the field drives the bar: refresh() swaps the two buttons by it, and submit() hands it
 * over and empties the field. If the store refuses the link, its signal brings the link and the
 * reason back through takeBack().
 */
#include "PasteLinkBar.h"

#include "AppModel.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/LinkField.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Library/SignInPrompt.h"
#include "Views/Root/Requests.h"
#include "Views/Theme.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

PasteLinkBar::PasteLinkBar(AppModel &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("pasteLinkBar"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    // A faint fill, as a bar over the page.
    m_bar = new LinkField(LinkField::Look{Palette::fill, 14, 14, QMargins(16, 0, 8, 0)}, this);
    m_bar->setMinimumHeight(44);
    m_bar->symbol()->setWeight(QFont::DemiBold);
    m_bar->symbol()->setFixedWidth(18);
    m_field = m_bar->field();
    m_field->setObjectName(QStringLiteral("pasteLink"));

    m_cut = prominentButton(new QPushButton(QStringLiteral("Cut It"), m_bar));
    m_cut->setAutoDefault(false);
    setControlSize(m_cut, ControlSize::Small);
    m_bar->addButton(m_cut);
    m_file = quietButton(new QPushButton(QStringLiteral("Choose File…"), m_bar));
    m_file->setIcon(Icons::icon(u"folder"));
    m_file->setAutoDefault(false);
    m_file->setToolTip(QStringLiteral("Cut a video file from this computer"));
    setControlSize(m_file, ControlSize::Small);
    m_bar->addButton(m_file);
    stack->addWidget(m_bar);

    m_problem = new ThemedLabel(QString(), Font::detail(), Foreground(Palette::stop), this);
    m_problem->setObjectName(QStringLiteral("pasteLinkProblem"));
    m_problem->setWordWrap(true);
    m_problem->setContentsMargins(16, 0, 8, 0);
    m_problem->hide();
    stack->addWidget(m_problem);

    // The short form of the sign-in prompt.
    m_signIn = new SignInPrompt(m_store, false, QStringLiteral("Sign in to start cutting."), this);
    stack->addWidget(m_signIn, 0, Qt::AlignLeft);

    // textChanged also fires for clear() and setText(), so the buttons follow those too.
    // textEdited, connected further down, fires for the user's own edits alone, so takeBack() can
    // fill the field without hiding its reason.
    connect(m_field, &QLineEdit::textChanged, this, &PasteLinkBar::refresh);
    connect(m_field, &QLineEdit::returnPressed, this, &PasteLinkBar::submit);
    connect(m_cut, &QPushButton::clicked, this, &PasteLinkBar::submit);
    connect(m_file, &QPushButton::clicked, this, &PasteLinkBar::chooseFile);
    connect(&m_store, &AppModel::signedInChanged, this, &PasteLinkBar::refresh);
    connect(&m_store, &AppModel::linkRefused, this, &PasteLinkBar::takeBack);
    // Mending the text puts the old reason away.
    connect(m_field, &QLineEdit::textEdited, m_problem, &QWidget::hide);
    refresh();
}

void PasteLinkBar::refresh()
{
    const bool cut = Requests::hasLinkText(m_field->text());
    // Exactly one of the two buttons shows: "Cut It" when there is link text, the file button
    // otherwise.
    m_cut->setVisible(cut);
    m_file->setVisible(!cut);
    m_signIn->setVisible(!m_store.signedIn());
}

void PasteLinkBar::submit()
{
    const QString link = m_field->text().trimmed();
    if (link.isEmpty())
        return;
    // Emptied before the store is asked, because takeBack() puts a refused link back only into an
    // empty field.
    m_field->clear();
    m_field->clearFocus();
    m_problem->hide();
    m_store.setPlayground(Requests::link(link));
}

QString PasteLinkBar::problem() const
{
    // isHidden() looks at the label's own state, so the reason is reported even while the bar
    // itself is not on screen.
    return m_problem->isHidden() ? QString() : m_problem->text();
}

void PasteLinkBar::takeBack(const QString &link, const QString &why)
{
    // What the user typed since stays: the refused link does not overwrite it.
    if (!m_field->text().trimmed().isEmpty())
        return;
    // Setting the text runs refresh(), which brings "Cut It" back for another try.
    m_field->setText(link);
    m_problem->setText(why);
    m_problem->setVisible(!why.isEmpty());
}

void PasteLinkBar::chooseFile()
{
    Requests::choosePlaygroundFile(this, m_store, m_choosingFile);
}

} // namespace tavo
