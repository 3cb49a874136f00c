// The billing form of one client: its retainer plan, the month's usage with the button that raises the
// month's invoice, and its invoices.
//
// The plan is the pane's own edited copy, taken from the client once when the pane is built and changed only
// by the user's own actions (never by the initial fill, nor by a stepper clamping a stored value it cannot
// show). An edit is saved 0.6 s after the last one, and at once when the pane hides or goes; a pane whose
// plan the user has not changed since its last save sends nothing then, so a plan the engine changed
// meanwhile is not overwritten with the older copy. A client without a stored plan is the exception: leaving
// it stores the plan the form shows, the default one included, unless a fee field refuses what was typed
// there (the form then shows no plan to store). Refused fee text never changes the plan. Usage, the invoicing
// row, the button and the invoices follow the store in place, so typing and focus survive every snapshot.
#pragma once

#include "Records/Billing.h"
#include "Records/Workspace.h"

#include <QList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace tavo {

class AppModel;
class InvoiceRow;
class MoneyField;
class Tag;
class ThemedLabel;
class WindowedColumn;

class BillingPane : public QWidget {
    Q_OBJECT
public:
    // The wait after the last edit before the plan is saved.
    static constexpr int kSaveDelayMs = 600;

    BillingPane(AppModel &store, const Workspace &client, QWidget *parent = nullptr);
    ~BillingPane() override;

    QString workspaceId() const { return m_workspaceId; }
    const BillingPlan &plan() const { return m_plan; }

    QLineEdit *clientField() const { return m_clientName; }
    QLineEdit *emailField() const { return m_clientEmail; }
    QComboBox *currencyPicker() const { return m_currency; }
    QLineEdit *monthlyFeeField() const;
    MoneyField *monthlyFee() const { return m_monthlyFee; }
    QSpinBox *clipsIncludedBox() const { return m_clipsIncluded; }
    QLineEdit *extraClipFeeField() const;
    MoneyField *extraClipFee() const { return m_extraClipFee; }
    QSpinBox *dueDaysBox() const { return m_dueDays; }

    QWidget *usageSection() const { return m_usageSection; }
    ThemedLabel *usageHeader() const { return m_usageHeader; }
    ThemedLabel *deliveredLabel() const { return m_delivered; }
    // The usage lines' descriptions and amounts, in order.
    QList<std::pair<QString, QString>> shownLines() const;
    ThemedLabel *totalLabel() const { return m_total; }
    ThemedLabel *invoicingNote() const { return m_invoicingNote; }
    Tag *testTag() const { return m_testTag; }
    QPushButton *createButton() const { return m_create; }

    QWidget *invoicesSection() const { return m_invoicesSection; }
    QPushButton *checkPaymentsButton() const { return m_checkPayments; }
    // The invoices' rows made for what is on screen (those of a screen's height from the top while the pane
    // is hidden), in order.
    QList<InvoiceRow *> invoiceRows() const;

    // Saves the edited plan now when it is due (see above), ending a pending delayed save.
    void flush();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *buildPlanSection();
    QWidget *buildUsageSection();
    QWidget *buildInvoicesSection();
    void fillForm();
    void showFees();
    void edit(const std::function<void(BillingPlan &)> &change);
    void commitFee(MoneyField *field, qint64 BillingPlan::*fee, qint64 amount);
    void save(const BillingPlan &plan);
    std::optional<Workspace> storedClient() const;
    void refreshUsage();
    void refreshInvoices();
    void confirmCreate();

    AppModel &m_store;
    const QString m_workspaceId;
    BillingPlan m_plan;
    bool m_edited = false; // changed by the user since the last save
    bool m_filling = false;
    QTimer m_saveTimer;

    QLineEdit *m_clientName = nullptr;
    QLineEdit *m_clientEmail = nullptr;
    QComboBox *m_currency = nullptr;
    MoneyField *m_monthlyFee = nullptr;
    QSpinBox *m_clipsIncluded = nullptr;
    MoneyField *m_extraClipFee = nullptr;
    QSpinBox *m_dueDays = nullptr;

    QWidget *m_usageSection = nullptr;
    ThemedLabel *m_usageHeader = nullptr;
    ThemedLabel *m_delivered = nullptr;
    QVBoxLayout *m_lineRows = nullptr;
    QList<std::pair<ThemedLabel *, ThemedLabel *>> m_lineLabels;
    ThemedLabel *m_total = nullptr;
    ThemedLabel *m_invoicingNote = nullptr;
    Tag *m_testTag = nullptr;
    QPushButton *m_create = nullptr;

    QWidget *m_invoicesSection = nullptr;
    QPushButton *m_checkPayments = nullptr;
    // A client's years of invoices are thousands of rows: only those on screen are made.
    WindowedColumn *m_rows = nullptr;
    QList<Invoice> m_invoices;
};

} // namespace tavo
