/*
 * Lets the user edit one client's billing plan and shows that client's usage and invoices. The
 * form works on m_plan, a copy taken when the pane is made: each field changes it through edit,
 * which starts a timer, and save writes it into the store's client once the wait ends. Hiding or
 * destroying the pane flushes what is still unsaved, with m_edited telling whether anything is.
 * Store signals refresh the usage and the invoices but do not refill the form, so a change in the
 * store does not overwrite what is being typed.
 */
#include "BillingPane.h"

#include "AppModel.h"
#include "BillingTexts.h"
#include "Common/LocaleFormat.h"
#include "InvoiceRow.h"
#include "Views/Icons.h"
#include "Views/Kit/Buttons.h"
#include "Views/Kit/MoneyField.h"
#include "Views/Kit/NameField.h"
#include "Views/Kit/Surface.h"
#include "Views/Kit/Tag.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Kit/WindowedColumn.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace tavo {

namespace {

// A section of the grouped form: a header (a label or a row), the section's rows on a card, and an optional
// footer under it.
QWidget *section(QWidget *header, QWidget *rows, const QString &footer, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(header);
    column->addWidget(Surface::card(rows, 10));
    if (!footer.isEmpty()) {
        auto *note = new ThemedLabel(footer, Font::detail(), Foreground::Secondary, box);
        note->setWordWrap(true);
        column->addWidget(note);
    }
    return box;
}

ThemedLabel *sectionHeader(const QString &text, QWidget *parent)
{
    return new ThemedLabel(text, Font::fieldLabel(), Foreground::Secondary, parent);
}

// Callers pass a layout that is still empty and then make their fields as children of the returned
// widget, which owns the layout from here on. The margins set here replace any the caller set
// before.
QWidget *rowsWidget(QLayout *layout, QWidget *parent)
{
    auto *rows = new QWidget(parent);
    layout->setContentsMargins(14, 10, 14, 10);
    rows->setLayout(layout);
    return rows;
}

// A row of the usage section: a label on the left, a value on the right.
std::pair<ThemedLabel *, ThemedLabel *> valueRow(QVBoxLayout *into, const QString &label,
                                                 const QFont &valueFont, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    auto *left = new ThemedLabel(label, Font::bodyText(), Foreground::Primary, parent);
    // Line descriptions come from the store's data, so they are shown as written and not read as
    // rich text.
    left->setTextFormat(Qt::PlainText);
    // Digits of equal width keep the amounts aligned from row to row.
    auto *right = new ThemedLabel({}, Font::withTabularDigits(valueFont), Foreground::Primary, parent);
    row->addWidget(left, 1);
    row->addWidget(right, 0, Qt::AlignRight);
    into->addLayout(row);
    return {left, right};
}

} // namespace

// A client without a plan starts from a default one. That only fills m_plan; the stored client
// still has none, which flush looks at later. The sections must be built before the form is filled
// and the lists refreshed, as those calls use the widgets made there.
BillingPane::BillingPane(AppModel &store, const Workspace &client, QWidget *parent)
    : QWidget(parent), m_store(store), m_workspaceId(client.id), m_plan(client.plan.value_or(BillingPlan{}))
{
    setObjectName(QStringLiteral("billingPane"));
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    // The plan is read when the timer fires, not when it starts, so one save carries all the edits
    // made during the wait.
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { save(m_plan); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    column->addWidget(buildPlanSection());
    column->addWidget(buildUsageSection());
    column->addWidget(buildInvoicesSection());
    column->addStretch(1);

    fillForm();
    refreshUsage();
    refreshInvoices();
    connect(&m_store, &AppModel::workspacesChanged, this, &BillingPane::refreshUsage);
    connect(&m_store, &AppModel::settingsChanged, this, &BillingPane::refreshUsage);
    connect(&m_store, &AppModel::allInvoicesChanged, this, &BillingPane::refreshInvoices);
}

BillingPane::~BillingPane()
{
    // Saving makes the store report a change, which must not call back into a pane being
    // destroyed. The child fields still exist in this destructor body, so flush can ask the fee
    // fields about their text.
    disconnect(&m_store, nullptr, this, nullptr);
    flush();
}

QWidget *BillingPane::buildPlanSection()
{
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setHorizontalSpacing(16);
    form->setVerticalSpacing(8);
    auto *rows = rowsWidget(form, this);

    m_clientName = new NameField(rows);
    m_clientName->setObjectName(QStringLiteral("billingClient"));
    m_clientName->setPlaceholderText(QStringLiteral("Northwind Studio Ltd."));
    // textEdited reports the user's typing only, not text set by the program.
    connect(m_clientName, &QLineEdit::textEdited, this,
            [this](const QString &text) { edit([&](BillingPlan &p) { p.clientName = text; }); });
    form->addRow(QStringLiteral("Client"), m_clientName);

    m_clientEmail = new NameField(rows);
    m_clientEmail->setObjectName(QStringLiteral("billingEmail"));
    m_clientEmail->setPlaceholderText(QStringLiteral("accounts@northwind.example"));
    connect(m_clientEmail, &QLineEdit::textEdited, this,
            [this](const QString &text) { edit([&](BillingPlan &p) { p.clientEmail = text; }); });
    form->addRow(QStringLiteral("Billing email"), m_clientEmail);

    m_currency = new QComboBox(rows);
    m_currency->setObjectName(QStringLiteral("billingCurrency"));
    // The item shows the code in capitals but carries it as listed, and the listed form is what
    // goes into the plan.
    for (const QString &code : Billing::currencies())
        m_currency->addItem(code.toUpper(), code);
    // Only a choice the user makes changes the plan; the fill below sets the index with signals blocked.
    connect(m_currency, &QComboBox::activated, this, [this](int index) {
        const QString code = m_currency->itemData(index).toString();
        edit([&](BillingPlan &p) { p.currency = code; });
        showFees(); // the fees read in the new currency's unit
    });
    form->addRow(QStringLiteral("Currency"), m_currency);

    m_monthlyFee = new MoneyField(rows);
    m_monthlyFee->edit()->setObjectName(QStringLiteral("billingMonthlyFee"));
    connect(m_monthlyFee, &MoneyField::entered, this,
            [this](qint64 amount) { commitFee(m_monthlyFee, &BillingPlan::monthlyFee, amount); });
    form->addRow(QStringLiteral("Monthly fee"), m_monthlyFee);

    m_clipsIncluded = new QSpinBox(rows);
    m_clipsIncluded->setObjectName(QStringLiteral("billingClipsIncluded"));
    // The lowest value, 0, is shown as the special text "No limit" instead of a number with the
    // suffix, and 0 is also what the plan then holds.
    m_clipsIncluded->setRange(0, 500);
    m_clipsIncluded->setSpecialValueText(QStringLiteral("No limit"));
    m_clipsIncluded->setSuffix(QStringLiteral(" a month"));
    m_clipsIncluded->setAlignment(Qt::AlignRight);
    // valueChanged also fires when the program sets a value, so m_filling keeps a fill from
    // counting as the user's edit. This matters because a clamped value would otherwise replace
    // the stored one.
    connect(m_clipsIncluded, &QSpinBox::valueChanged, this, [this](int value) {
        if (!m_filling)
            edit([&](BillingPlan &p) { p.clipsIncluded = value; });
    });
    form->addRow(QStringLiteral("Clips included"), m_clipsIncluded);

    m_extraClipFee = new MoneyField(rows);
    m_extraClipFee->edit()->setObjectName(QStringLiteral("billingExtraClipFee"));
    connect(m_extraClipFee, &MoneyField::entered, this,
            [this](qint64 amount) { commitFee(m_extraClipFee, &BillingPlan::extraClipFee, amount); });
    form->addRow(QStringLiteral("Each extra clip"), m_extraClipFee);

    m_dueDays = new QSpinBox(rows);
    m_dueDays->setObjectName(QStringLiteral("billingDueDays"));
    m_dueDays->setRange(1, 60);
    m_dueDays->setSuffix(QStringLiteral(" days"));
    m_dueDays->setAlignment(Qt::AlignRight);
    connect(m_dueDays, &QSpinBox::valueChanged, this, [this](int value) {
        if (!m_filling)
            edit([&](BillingPlan &p) { p.dueDays = value; });
    });
    form->addRow(QStringLiteral("Invoice due in"), m_dueDays);

    return section(sectionHeader(QStringLiteral("Plan"), this), rows,
                   QStringLiteral("A clip counts as delivered in the month you approve it."), this);
}

QWidget *BillingPane::buildUsageSection()
{
    auto *column = new QVBoxLayout;
    column->setSpacing(8);
    auto *rows = rowsWidget(column, this);
    m_delivered = valueRow(column, QStringLiteral("Delivered"), Font::bodyText(), rows).second;
    // The usage lines get a layout of their own between Delivered and Total, so lines can be added
    // and removed without moving the total.
    m_lineRows = new QVBoxLayout;
    m_lineRows->setSpacing(8);
    column->addLayout(m_lineRows);
    m_total = valueRow(column, QStringLiteral("Total"), Font::rowTitle(), rows).second;

    auto *action = new QHBoxLayout;
    action->setSpacing(10);
    m_invoicingNote = new ThemedLabel(QStringLiteral("Invoicing isn't turned on for this account yet."),
                                      Font::detail(), Foreground::Secondary, rows);
    m_invoicingNote->setWordWrap(true);
    action->addWidget(m_invoicingNote, 1);
    m_testTag = new Tag(QStringLiteral("Test invoices"), Foreground::Secondary, rows);
    action->addWidget(m_testTag, 0, Qt::AlignVCenter);
    // Keeps the button at the right edge when the note, which otherwise takes up the space, is
    // hidden.
    action->addStretch(1);
    m_create = prominentButton(new QPushButton(QStringLiteral("Create Invoice…"), rows));
    m_create->setObjectName(QStringLiteral("createInvoice"));
    m_create->setAutoDefault(false);
    connect(m_create, &QPushButton::clicked, this, &BillingPane::confirmCreate);
    action->addWidget(m_create, 0, Qt::AlignVCenter);
    column->addLayout(action);

    m_usageHeader = sectionHeader({}, this);
    // The section is kept as one widget so that refreshUsage can hide the header and the card
    // together.
    m_usageSection = section(m_usageHeader, rows, {}, this);
    return m_usageSection;
}

QWidget *BillingPane::buildInvoicesSection()
{
    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(sectionHeader(QStringLiteral("Invoices"), header));
    headerRow->addStretch(1);
    m_checkPayments = linkButton(new QPushButton(QStringLiteral("Check Payments"), header));
    m_checkPayments->setObjectName(QStringLiteral("checkPayments"));
    m_checkPayments->setIcon(Icons::icon(u"arrow.clockwise", Foreground(Palette::markText)));
    connect(m_checkPayments, &QPushButton::clicked, this, [this] { m_store.refreshInvoices(); });
    headerRow->addWidget(m_checkPayments);

    auto *rowsLayout = new QVBoxLayout;
    rowsLayout->setSpacing(0);
    auto *rows = rowsWidget(rowsLayout, this);
    // This has to follow rowsWidget, which sets margins of its own on the same layout.
    rowsLayout->setContentsMargins(14, 4, 8, 4);
    // The column starts with no rows and asks for them by index. Both callbacks read m_invoices at
    // that index, so the list and the keys given to the column must stay in the same order. The
    // cast holds because the first callback makes nothing but InvoiceRow.
    m_rows = new WindowedColumn(
        0,
        [this](qsizetype i, QWidget *parent) -> QWidget * {
            return new InvoiceRow(m_store, m_invoices[i], parent);
        },
        [this](QWidget *row, qsizetype i) { static_cast<InvoiceRow *>(row)->setInvoice(m_invoices[i]); },
        rows);
    // A row not made is read by these alone: the period and number that tell it from the others, then its
    // total and status.
    m_rows->setRowName([this](qsizetype i) {
        const Invoice &invoice = m_invoices[i];
        QStringList parts{Money::period(invoice.period)};
        // An invoice without a number is named by three parts, with no gap left between the
        // commas.
        if (invoice.number)
            parts.append(*invoice.number);
        parts << Money::string(invoice.total, invoice.currency) << invoice.statusLabel();
        return parts.join(QStringLiteral(", "));
    });
    rowsLayout->addWidget(m_rows);
    m_invoicesSection = section(header, rows, {}, this);
    return m_invoicesSection;
}

void BillingPane::fillForm()
{
    m_filling = true;
    {
        // The blockers last until the inner block ends, so setting these five fields neither
        // changes the plan nor starts the save timer.
        const QSignalBlocker blockName(m_clientName), blockEmail(m_clientEmail), blockCurrency(m_currency),
            blockClips(m_clipsIncluded), blockDays(m_dueDays);
        m_clientName->setText(m_plan.clientName);
        m_clientEmail->setText(m_plan.clientEmail);
        // A code outside the eight shows no choice until one is picked.
        int index = -1;
        for (int i = 0; i < m_currency->count(); ++i) {
            // A stored code that differs from the listed one only in capitals still finds its
            // entry.
            if (m_currency->itemData(i).toString().compare(m_plan.currency, Qt::CaseInsensitive) == 0)
                index = i;
        }
        m_currency->setCurrentIndex(index);
        // A stored value the stepper cannot show is clamped on screen only; the plan keeps it.
        m_clipsIncluded->setValue(int(std::clamp<qint64>(m_plan.clipsIncluded, 0, 500)));
        m_dueDays->setValue(int(std::clamp<qint64>(m_plan.dueDays, 1, 60)));
    }
    showFees();
    m_filling = false;
}

// Picking another currency changes only the code in the plan. The stored amounts are not
// converted, just shown again under the new currency.
void BillingPane::showFees()
{
    m_monthlyFee->setAmount(m_plan.monthlyFee, m_plan.currency);
    m_extraClipFee->setAmount(m_plan.extraClipFee, m_plan.currency);
}

QLineEdit *BillingPane::monthlyFeeField() const
{
    return m_monthlyFee->edit();
}

QLineEdit *BillingPane::extraClipFeeField() const
{
    return m_extraClipFee->edit();
}

// One method serves both fees, the member pointer telling which one to change. The field is set
// again even when edit finds no difference, so an old amount typed in another form is still
// tidied.
void BillingPane::commitFee(MoneyField *field, qint64 BillingPlan::*fee, qint64 amount)
{
    edit([&](BillingPlan &p) { p.*fee = amount; });
    // The field shows what is stored, in the form it is written ("1.005" stored as 1.01).
    field->setAmount(m_plan.*fee, m_plan.currency);
}

// Every change to the plan after construction comes through here. The change is made on a copy and
// compared, so setting a value the plan already has neither marks it edited nor starts a save. Two
// changes within the wait, such as clips from 10 to 11 and then 12, end in one save with 12.
void BillingPane::edit(const std::function<void(BillingPlan &)> &change)
{
    BillingPlan next = m_plan;
    change(next);
    if (next == m_plan)
        return;
    m_plan = std::move(next);
    m_edited = true;
    m_saveTimer.start(); // a new edit restarts the wait
}

// Looks the client up by id each time instead of keeping a copy, since the store may have changed
// or dropped it meanwhile. None means the client is gone.
std::optional<Workspace> BillingPane::storedClient() const
{
    for (const Workspace &client : m_store.workspaces()) {
        if (client.id == m_workspaceId)
            return client;
    }
    return std::nullopt;
}

// Starts from the store's current client and replaces only its plan, so other details changed
// since the pane opened are kept. If the client is gone nothing is sent.
void BillingPane::save(const BillingPlan &plan)
{
    std::optional<Workspace> client = storedClient();
    if (!client)
        return;
    // Cleared before the store is called: a refusal reported during that call sets it again, and
    // clearing it afterwards would lose that.
    m_edited = false;
    // The store sends nothing for a plan it holds already, unless the engine refused it.
    client->plan = plan;
    // A refused save leaves the plan unsaved: the next save, or leaving the pane, sends it again.
    const QPointer<BillingPane> self(this);
    // The answer may come after the pane is gone, so the callback holds a guarded pointer and does
    // nothing once that is null.
    m_store.save(*client, [self] {
        if (self)
            self->m_edited = true;
    });
}

// Saves at once what the timer would have saved later. The timer is stopped first so that the same
// plan is not sent a second time.
void BillingPane::flush()
{
    m_saveTimer.stop();
    const std::optional<Workspace> client = storedClient();
    // A plan never stored is stored as the form shows it; a field refusing its text shows no such plan.
    const bool refusing = m_monthlyFee->isRefusing() || m_extraClipFee->isRefusing();
    // An edited plan is saved even while a fee field refuses its text, because m_plan then still
    // holds the last amount accepted. An untouched default plan is saved only if the client has
    // none and both fee fields accept their text.
    if (client && (m_edited || (!client->plan && !refusing)))
        save(m_plan);
}

// While the window is minimised the timer keeps running, so a pending edit is still saved when its
// wait ends.
void BillingPane::hideEvent(QHideEvent *event)
{
    // A window minimised hides the pane too; only a pane taken off the screen saves.
    if (!event->spontaneous())
        flush();
    QWidget::hideEvent(event);
}

// Reads the labels themselves, so the result is what the screen shows rather than what the store
// holds.
QList<std::pair<QString, QString>> BillingPane::shownLines() const
{
    QList<std::pair<QString, QString>> lines;
    for (const auto &[description, amount] : m_lineLabels)
        lines.append({description->text(), amount->text()});
    return lines;
}

// Runs at construction and whenever the workspaces or settings change. Without a client or its
// usage the section is hidden and its old texts stay unread until usage arrives again.
void BillingPane::refreshUsage()
{
    const std::optional<Workspace> client = storedClient();
    const std::optional<Usage> usage = client ? client->usage : std::nullopt;
    m_usageSection->setVisible(usage.has_value());
    if (!usage)
        return;
    m_usageHeader->setText(Money::period(usage->period));
    m_delivered->setText(Billing::delivered(*usage));
    // Labels are reused, and only the difference in number is made or removed. Going from 4 lines
    // to 2 drops the last two rows; going back to 3 appends one. Each entry of m_lineLabels stands
    // for the row at the same place in m_lineRows, so both must shrink together.
    while (m_lineLabels.size() > usage->lines.size()) {
        const auto [description, amount] = m_lineLabels.takeLast();
        delete description;
        delete amount;
        // takeAt hands the row's layout over to the caller, and deleting it does not delete the
        // labels, which is why they are deleted separately above.
        delete m_lineRows->takeAt(m_lineRows->count() - 1);
    }
    while (m_lineLabels.size() < usage->lines.size())
        m_lineLabels.append(valueRow(m_lineRows, {}, Font::bodyText(), m_delivered->parentWidget()));
    for (qsizetype i = 0; i < usage->lines.size(); ++i) {
        m_lineLabels[i].first->setText(usage->lines[i].description);
        // Uses the usage's own currency, since the form may hold a newly picked one that is not
        // saved yet.
        m_lineLabels[i].second->setText(Money::string(usage->lines[i].amount, usage->currency));
    }
    m_total->setText(Money::string(usage->total, usage->currency));

    const Billing::Invoicing mode = Billing::invoicing(m_store.settings());
    // The note and the tag exclude each other, and in any other mode neither is shown.
    m_invoicingNote->setVisible(mode == Billing::Invoicing::Off);
    m_testTag->setVisible(mode == Billing::Invoicing::Test);
    m_create->setEnabled(Billing::canCreateInvoice(m_store.settings(), *usage));
}

// Picks this client's invoices out of the store's full list in the store's order, filling the ids
// alongside so that ids[i] belongs to invoices[i].
void BillingPane::refreshInvoices()
{
    QList<Invoice> invoices;
    QStringList ids;
    for (const Invoice &invoice : m_store.allInvoices()) {
        if (invoice.workspaceId == m_workspaceId) {
            invoices.append(invoice);
            ids.append(invoice.id);
        }
    }
    // With no invoices the whole section goes, its header and Check Payments button included.
    m_invoicesSection->setVisible(!invoices.isEmpty());
    // Rows are kept by invoice id: a row whose invoice changed is updated in place, so an open menu stays.
    m_invoices = invoices;
    // Comes after m_invoices is replaced, because the column's callbacks read the new list by
    // index while rows are made or updated.
    m_rows->setKeys(ids);
}

// Gives only the rows the column has made so far, which can be fewer than the invoices.
QList<InvoiceRow *> BillingPane::invoiceRows() const
{
    QList<InvoiceRow *> rows;
    for (QWidget *row : m_rows->madeRows())
        rows.append(static_cast<InvoiceRow *>(row));
    return rows;
}

// Asks first and returns at once, as open does not wait for an answer; the invoice is requested
// from the click handler. The pane is that connection's context, so if it is destroyed while the
// box is open, a click creates nothing.
void BillingPane::confirmCreate()
{
    auto *box = new QMessageBox(
        QMessageBox::Question, QStringLiteral("Create this month's invoice in Stripe?"),
        QStringLiteral(
            "Stripe makes a hosted invoice and gives you a payment link. Nothing is emailed to the "
            "client until you choose Email to Client."),
        QMessageBox::NoButton, window());
    box->setObjectName(QStringLiteral("createInvoiceConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton *create = box->addButton(QStringLiteral("Create Invoice"), QMessageBox::AcceptRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(create);
    connect(box, &QMessageBox::buttonClicked, this, [this, create](QAbstractButton *clicked) {
        if (clicked != create)
            return;
        // The pending edit travels with the invoice request below, so the timer must not send it
        // separately.
        m_saveTimer.stop();
        // Looked up at the click, not when the box opened, as the client may have changed or gone
        // in between.
        std::optional<Workspace> client = storedClient();
        if (!client)
            return;
        // The plan goes with the invoice only when it is due for saving, by the same rule as leaving.
        if (m_edited || !client->plan)
            client->plan = m_plan;
        m_edited = false;
        m_store.saveAndCreateInvoice(*client);
    });
    box->open();
}

} // namespace tavo
