/*
 * Builds a window-modal question from one pending add and turns the way it closes into a single
 * answer to the store. Both buttons, Esc and the window's close button end in QDialog's finished
 * signal, and the handler connected to it in the constructor is where the store is told.
 * closeQuietly goes through the same signal with a flag raised, so nothing is sent. The dialog
 * holds its own copy of the add but only a reference to the store, which has to outlive it.
 */
#include "PendingAddDialog.h"

#include "Views/Kit/Buttons.h"
#include "Views/Theme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

PendingAddDialog::PendingAddDialog(AppModel &store, const AppModel::PendingAdd &add, QWidget *parent)
    : QDialog(parent ? parent->window() : nullptr), m_store(store), m_add(add)
{
    setObjectName(QStringLiteral("pendingAddDialog"));
    setWindowTitle(QStringLiteral("Add this video to tavo?"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(10);
    auto *title = new QLabel(QStringLiteral("Add this video to tavo?"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(Font::sectionTitle());
    column->addWidget(title);

    QStringList lines;
    // Only what the add carries gets a line: a link with the topics a and b gives "Link: …" and
    // "Topics: a, b", with no empty "File:" between them.
    if (m_add.url)
        lines << QStringLiteral("Link: ") + *m_add.url;
    if (m_add.path)
        lines << QStringLiteral("File: ") + *m_add.path;
    if (!m_add.focus.isEmpty())
        lines << QStringLiteral("Topics: ") + m_add.focus.join(QStringLiteral(", "));
    // The link came from outside: shown as plain text, never as rich text.
    m_details = new QLabel(lines.join(u'\n'), this);
    m_details->setTextFormat(Qt::PlainText);
    m_details->setWordWrap(true);
    m_details->setFont(Font::bodyText());
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_details);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = quietButton(new QPushButton(QStringLiteral("Cancel"), this));
    // Push buttons in a dialog are auto-default, so a focused Cancel would take Return for itself.
    // With this off on both, the default stays with Add.
    m_cancel->setAutoDefault(false);
    m_addButton = prominentButton(new QPushButton(QStringLiteral("Add"), this));
    m_addButton->setAutoDefault(false);
    m_addButton->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_addButton);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_addButton, &QPushButton::clicked, this, &QDialog::accept);

    // Every way out answers the store exactly once: accepted adds, anything else (Cancel, Esc, the window's
    // close) drops. A copy of the id: the store's answer may close this dialog.
    connect(this, &QDialog::finished, this, [this](int result) {
        if (m_quiet)
            return;
        const QUuid id = m_add.id;
        if (result == QDialog::Accepted)
            m_store.confirmPendingAdd(id);
        else
            m_store.dropPendingAdd(id);
    });
    setMinimumWidth(440);
}

QString PendingAddDialog::details() const
{
    return m_details->text();
}

void PendingAddDialog::closeQuietly()
{
    // Must be set before reject(), which emits finished before it returns.
    m_quiet = true;
    reject();
}

} // namespace tavo
