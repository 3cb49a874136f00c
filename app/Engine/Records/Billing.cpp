/*
 * Turns raw billing values into what can be shown: amounts in major units, period texts as dates
 * and invoice states as labels. majorUnits() scales through minorUnitDivisor(), which in turn
 * relies on the list in isZeroDecimalCurrency().
 */
#include "Billing.h"
#include "Json.h"

#include "Labels.h"

namespace tavo {

TAVO_JSON_INSTANTIATE(BillingPlan)
TAVO_JSON_INSTANTIATE(BillLine)
TAVO_JSON_INSTANTIATE(Usage)
TAVO_JSON_INSTANTIATE(Invoice)

bool isZeroDecimalCurrency(QStringView currency)
{
    for (const auto code : {u"jpy", u"krw", u"vnd", u"clp"}) {
        if (currency.compare(QStringView(code), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

qint64 minorUnitDivisor(QStringView currency)
{
    return isZeroDecimalCurrency(currency) ? 1 : 100;
}

double majorUnits(qint64 amount, QStringView currency)
{
    // Both sides become double before dividing, so 1999 "usd" gives 19.99 rather than 19.
    return double(amount) / double(minorUnitDivisor(currency));
}

std::optional<QDate> billingMonth(QStringView period)
{
    // Exactly four digits, a hyphen and two digits: "2025-3", "2025/03" and "March" are not periods.
    if (period.size() != 7 || period[4] != u'-')
        return std::nullopt;
    for (qsizetype i = 0; i < 7; ++i) {
        // Accepts ASCII digits only, so the toInt() calls below cannot fail; "2025-13" passes this
        // test and is refused by the month range.
        if (i != 4 && (period[i] < u'0' || period[i] > u'9'))
            return std::nullopt;
    }
    const int year = period.left(4).toInt();
    const int month = period.mid(5, 2).toInt();
    if (month < 1 || month > 12)
        return std::nullopt;
    return QDate(year, month, 1);
}

QString Invoice::statusLabel() const
{
    // Matching is case-sensitive, so "Paid" would fall through to capitalizedWords().
    if (status == u"paid")
        return QStringLiteral("Paid");
    if (status == u"open")
        return QStringLiteral("Awaiting payment");
    if (status == u"void")
        return QStringLiteral("Void");
    if (status == u"uncollectible")
        return QStringLiteral("Written off");
    return capitalizedWords(status);
}

} // namespace tavo
