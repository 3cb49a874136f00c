// One invoice of the billing pane: its month, number, clip count and age, its total, its payment status and
// a menu of what can be done with it. The row never changes an invoice itself: it asks the store, and the
// next snapshot brings the change, which the pane hands to the row in place.
#pragma once

#include "Records/Billing.h"

#include <QWidget>

class QMenu;
class QToolButton;

namespace tavo {

class AppModel;
class Tag;
class ThemedLabel;

class InvoiceRow : public QWidget {
    Q_OBJECT
public:
    InvoiceRow(AppModel &store, const Invoice &invoice, QWidget *parent = nullptr);

    const Invoice &invoice() const { return m_invoice; }
    // Shows the invoice as the store has it now (same id).
    void setInvoice(const Invoice &invoice);

    QToolButton *menuButton() const { return m_more; }
    QMenu *menu() const { return m_menu; }
    Tag *statusTag() const { return m_status; }
    ThemedLabel *detailLabel() const { return m_detail; }
    ThemedLabel *totalLabel() const { return m_total; }

private:
    void rebuildMenu();
    void confirm(const QString &title, const QString &action, const QString &message, bool destructive,
                 const QString &operation, const QString &done);

    AppModel &m_store;
    Invoice m_invoice;
    ThemedLabel *m_period;
    ThemedLabel *m_detail;
    ThemedLabel *m_total;
    Tag *m_status;
    QToolButton *m_more;
    QMenu *m_menu;
};

} // namespace tavo
