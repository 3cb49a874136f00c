// A client's retainer, the running bill of the month and the invoices raised for it.
//
// Every amount is an integer in the minor unit of the currency of the record that holds it: hundredths for
// most currencies, whole units for the zero-decimal ones. Currencies are lower-case ISO 4217 codes.
#pragma once

#include "JsonFields.h"

#include <QDate>

namespace tavo {

// The currencies that have no minor unit ("jpy", "krw", "vnd", "clp"), compared without regard to case.
bool isZeroDecimalCurrency(QStringView currency);
// How many minor units make one major unit of `currency`: 1 or 100. Unknown codes count as 100.
qint64 minorUnitDivisor(QStringView currency);
// An amount in minor units as a number of major units (1234 "usd" is 12.34; 1234 "jpy" is 1234).
double majorUnits(qint64 amount, QStringView currency);

// The month of a billing period written "yyyy-MM" (its first day), or none when the text has another form.
std::optional<QDate> billingMonth(QStringView period);

// A client's monthly retainer. A default plan is the one the billing editor starts from for a client
// without a plan: no name or e-mail, "usd", no fees, no clip limit, due in 7 days.
struct BillingPlan {
    QString clientName;
    QString clientEmail;
    QString currency = QStringLiteral("usd");
    qint64 monthlyFee = 0;
    qint64 clipsIncluded = 0; // 0: no limit
    qint64 extraClipFee = 0;
    qint64 dueDays = 7;
    bool operator==(const BillingPlan &) const = default;
};
TAVO_RECORD(BillingPlan, clientName, clientEmail, currency, monthlyFee, clipsIncluded, extraClipFee, dueDays)
TAVO_JSON_EXTERN(BillingPlan)

// One line of a bill, in the currency of the usage or invoice that holds it.
struct BillLine {
    QString description;
    qint64 amount = 0;
    bool operator==(const BillLine &) const = default;
};
TAVO_RECORD(BillLine, description, amount)
TAVO_JSON_EXTERN(BillLine)

// The running bill of the current month.
struct Usage {
    QString period;
    qint64 delivered = 0;
    qint64 included = 0;
    qint64 extra = 0;
    QString currency;
    QList<BillLine> lines;
    qint64 total = 0;
    bool operator==(const Usage &) const = default;

    // Below one included clip the delivered count stands alone; otherwise it is read out of the included.
    bool hasClipLimit() const { return included >= 1; }
};
TAVO_RECORD(Usage, period, delivered, included, extra, currency, lines, total)
TAVO_JSON_EXTERN(Usage)

// One invoice raised for a client and month; `id` is its identity.
struct Invoice {
    QString id;
    QString workspaceId;
    QString period;
    QString currency;
    qint64 total = 0;
    qint64 delivered = 0;
    QList<BillLine> lines;
    QString status; // the payment service's state: "open", "paid", "void", "uncollectible" or another word
    std::optional<QString> url;
    std::optional<QString> number;
    QString createdAt;
    bool operator==(const Invoice &) const = default;

    // Only an open invoice awaits payment, so only it can still be e-mailed or voided.
    bool isOpen() const { return status == u"open"; }
    // "Paid", "Awaiting payment", "Void", "Written off"; any other status capitalised word by word.
    QString statusLabel() const;
};
TAVO_RECORD(Invoice, id, workspaceId, period, currency, total, delivered, lines, status, url, number,
            createdAt)
TAVO_JSON_EXTERN(Invoice)

} // namespace tavo
