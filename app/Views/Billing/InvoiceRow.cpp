/*
 * Shows one invoice as a row and turns its menu choices into requests to the store. The
 * constructor builds empty widgets, then the same update path that serves later snapshots fills
 * them. Menu actions and confirmation answers read the row's current invoice when they fire, not a
 * copy taken when the menu was built. Emailing and voiding go through a confirmation box first;
 * checking a payment is sent at once.
 */
#include "InvoiceRow.h"

#include "Views/Kit/RelativeClock.h"

#include "AppModel.h"
#include "BillingTexts.h"
#include "Common/LocaleFormat.h"
#include "Views/Icons.h"
#include "Views/Kit/Tag.h"
#include "Views/Kit/ThemedLabel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavo {

InvoiceRow::InvoiceRow(AppModel &store, const Invoice &invoice, QWidget *parent)
    : QWidget(parent), m_store(store), m_invoice(invoice)
{
    setObjectName(QStringLiteral("invoiceRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);

    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    m_period = new ThemedLabel({}, Font::rowTitle(), Foreground::Primary, this);
    m_detail = new ThemedLabel({}, Font::detail(), Foreground::Secondary, this);
    lines->addWidget(m_period);
    lines->addWidget(m_detail);
    row->addLayout(lines);
    row->addStretch(1);

    // Tabular digits have equal widths, so the figures of rows under each other line up.
    m_total = new ThemedLabel({}, Font::withTabularDigits(Font::bodyText()), Foreground::Primary, this);
    row->addWidget(m_total, 0, Qt::AlignVCenter);
    m_status = new Tag({}, Foreground::Secondary, this);
    row->addWidget(m_status, 0, Qt::AlignVCenter);

    m_more = new QToolButton(this);
    m_more->setObjectName(QStringLiteral("invoiceMenu"));
    m_more->setIcon(Icons::icon(u"ellipsis.circle", Foreground::Secondary));
    m_more->setAutoRaise(true);
    // A press opens the menu directly, as the button has no action of its own; the style sheet
    // below removes the arrow Qt would draw beside the icon.
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_more->setToolTip(QStringLiteral("More"));
    m_more->setAccessibleName(QStringLiteral("More"));
    m_menu = new QMenu(m_more);
    m_more->setMenu(m_menu);
    row->addWidget(m_more, 0, Qt::AlignVCenter);

    // Must follow the creation of every label, the tag and the menu, since it writes to them all.
    // m_invoice already equals the argument here, so no change is seen and it is the empty menu
    // that causes the first build.
    setInvoice(invoice);
    // The age in the detail line goes stale even when the invoice does not change, so it is worked
    // out again from the invoice shown at that moment.
    RelativeClock::follow(this, [this] { m_detail->setText(Billing::invoiceDetail(m_invoice)); });
}

void InvoiceRow::setInvoice(const Invoice &invoice)
{
    // Compared before m_invoice is overwritten, or no change would ever be found. A new total
    // alone leaves the menu be, while open turning to paid rebuilds it. If the menu comes to
    // depend on another field, that field must be compared here too.
    const bool menuChanges = invoice.url != m_invoice.url || invoice.status != m_invoice.status;
    m_invoice = invoice;
    m_period->setText(Money::period(invoice.period));
    m_detail->setText(Billing::invoiceDetail(invoice));
    m_total->setText(Money::string(invoice.total, invoice.currency));
    m_status->setText(invoice.statusLabel());
    m_status->setTint(Billing::statusTint(invoice));
    // An open menu is left as it is unless what it offers changed.
    if (menuChanges || m_menu->isEmpty())
        rebuildMenu();
}

void InvoiceRow::rebuildMenu()
{
    // Clearing also deletes the old actions, which the menu owns, so no pointer to one may be kept
    // across a rebuild.
    m_menu->clear();
    for (const Billing::InvoiceItem item : Billing::invoiceMenu(m_invoice)) {
        switch (item) {
        case Billing::InvoiceItem::CopyLink:
            m_menu->addAction(QStringLiteral("Copy Payment Link"), this, [this] {
                if (!m_invoice.url)
                    return;
                QClipboard *clipboard = QGuiApplication::clipboard();
                clipboard->clear();
                clipboard->setText(*m_invoice.url);
                m_store.show(QStringLiteral("Payment link copied"));
            });
            break;
        case Billing::InvoiceItem::Open:
            m_menu->addAction(QStringLiteral("Open Invoice"), this, [this] {
                // The address is checked again at the click, because it is taken from the invoice
                // the row holds by then.
                if (const std::optional<QUrl> address = Billing::invoiceAddress(m_invoice))
                    m_store.openInBrowser(*address);
            });
            break;
        case Billing::InvoiceItem::Email:
            m_menu->addAction(QStringLiteral("Email to Client…"), this, [this] {
                confirm(QStringLiteral("Email this invoice to the client?"), QStringLiteral("Email Invoice"),
                        QStringLiteral("Stripe sends it to the billing email on the plan."), false,
                        QStringLiteral("email"), QStringLiteral("Invoice emailed"));
            });
            break;
        case Billing::InvoiceItem::Divider:
            m_menu->addSeparator();
            break;
        case Billing::InvoiceItem::Void:
            m_menu->addAction(QStringLiteral("Void Invoice…"), this, [this] {
                confirm(QStringLiteral("Void this invoice?"), QStringLiteral("Void Invoice"),
                        QStringLiteral("The payment link stops working. You can then raise a new invoice for "
                                       "the month."),
                        true, QStringLiteral("void"), QStringLiteral("Invoice voided"));
            });
            break;
        case Billing::InvoiceItem::Check:
            m_menu->addAction(QStringLiteral("Check Payment"), this, [this] {
                // Runs without a confirmation, and passes no message where the confirmed actions
                // pass their "done" text.
                m_store.invoiceAction(m_invoice, QStringLiteral("refresh"), std::nullopt);
            });
            break;
        }
    }
}

// Returns before the user has answered: the box is opened without blocking, and the request is
// sent from its signal. The operation is the word handed to the store, and done is the text passed
// along with it.
void InvoiceRow::confirm(const QString &title, const QString &action, const QString &message,
                         bool destructive, const QString &operation, const QString &done)
{
    // The box belongs to the window, so it can outlive the row. The connection below names the row
    // as its context and ends with it, so an answer never reaches a deleted row.
    auto *box = new QMessageBox(QMessageBox::Question, title, message, QMessageBox::NoButton, window());
    box->setObjectName(QStringLiteral("invoiceConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // The platform's confirmation has the action and Cancel; a destructive action is never the default.
    QPushButton *act =
        box->addButton(action, destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    // Enter therefore cancels a void but confirms an email; Escape cancels both.
    box->setDefaultButton(destructive ? cancel : act);
    box->setEscapeButton(cancel);
    // The invoice the row shows when the action is chosen, which a snapshot may have changed meanwhile.
    connect(box, &QMessageBox::buttonClicked, this, [this, act, operation, done](QAbstractButton *clicked) {
        // Cancel raises this signal too, so the clicked button has to be compared.
        if (clicked == act)
            m_store.invoiceAction(m_invoice, operation, done);
    });
    box->open();
}

} // namespace tavo
