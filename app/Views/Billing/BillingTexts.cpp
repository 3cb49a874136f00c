/*
 * Turns billing records into the words, tints and menu choices the billing views show. The
 * functions change no record and share nothing but one constant list, so a view can call them
 * again on every snapshot. Two of them lean on others here: the create rule asks for the invoicing
 * mode first, and the invoice menu offers opening only when the address check accepts the link.
 */
#include "BillingTexts.h"

#include "Common/LocaleFormat.h"
#include "Views/Format.h"

namespace tavo::Billing {

const QStringList &currencies()
{
    static const QStringList codes{QStringLiteral("usd"), QStringLiteral("inr"), QStringLiteral("eur"),
                                   QStringLiteral("gbp"), QStringLiteral("aud"), QStringLiteral("cad"),
                                   QStringLiteral("aed"), QStringLiteral("sgd")};
    return codes;
}

QString clipCount(qint64 count)
{
    return count == 1 ? QStringLiteral("1 clip") : QString::number(count) + QStringLiteral(" clips");
}

QString subtitle(const Workspace &client)
{
    if (!client.usage) {
        return QStringLiteral("The retainer for ") + client.name +
               QStringLiteral(", and the invoices raised against it.");
    }
    const Usage &usage = *client.usage;
    return Money::period(usage.period) + QStringLiteral(" · ") + Money::string(usage.total, usage.currency) +
           QStringLiteral(" so far · ") + clipCount(usage.delivered) + QStringLiteral(" delivered");
}

QString delivered(const Usage &usage)
{
    if (!usage.hasClipLimit())
        return clipCount(usage.delivered);
    // The noun agrees with the limit, not with what was delivered: 1 delivered of 10 reads "1 of
    // 10 clips", 3 of 1 reads "3 of 1 clip".
    return QString::number(usage.delivered) + QStringLiteral(" of ") + clipCount(usage.included);
}

Invoicing invoicing(const std::optional<EngineSettings> &settings)
{
    if (!settings || !settings->stripe)
        return Invoicing::Off;
    // Only the exact text "test" means test mode; an unfamiliar value counts as live.
    return *settings->stripe == u"test" ? Invoicing::Test : Invoicing::Live;
}

bool canCreateInvoice(const std::optional<EngineSettings> &settings, const Usage &usage)
{
    return invoicing(settings) != Invoicing::Off && usage.total != 0;
}

QString invoiceDetail(const Invoice &invoice, const QDateTime &now)
{
    QStringList parts;
    if (invoice.number)
        parts.append(*invoice.number);
    parts.append(clipCount(invoice.delivered));
    // An invoice made while the clock ran ahead lies in the future once it is set right: no age tells when
    // it was made ("0 seconds ago" would be false), its date does.
    const std::optional<QDateTime> made = parseInternetDateTime(invoice.createdAt);
    // A creation time that cannot be parsed leaves made empty and takes the relative branch, which
    // gets the raw text.
    if (made && *made > now)
        parts.append(QStringLiteral("made ") + LocaleFormat::skeleton(made->toLocalTime(), u"yMMMd"));
    else
        parts.append(QStringLiteral("made ") + Format::relative(invoice.createdAt, now));
    return parts.join(QStringLiteral(" · "));
}

Foreground statusTint(const Invoice &invoice)
{
    if (invoice.status == u"paid")
        return Foreground(Palette::go);
    if (invoice.status == u"open")
        return Foreground(Palette::markText);
    return Foreground(Foreground::Secondary);
}

std::optional<QUrl> invoiceAddress(const Invoice &invoice)
{
    if (!invoice.url)
        return std::nullopt;
    // Strict mode makes a malformed address invalid where the default mode would try to repair it.
    const QUrl url(*invoice.url, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // For example, "pay/12" is relative, a mailto address has no host, and ftp fails the scheme
    // test.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() ||
        (scheme != u"http" && scheme != u"https"))
        return std::nullopt;
    return url;
}

QList<InvoiceItem> invoiceMenu(const Invoice &invoice)
{
    // An open invoice with a web link gets all six entries; one that is not open and has no link
    // gets only Check.
    QList<InvoiceItem> items;
    if (invoice.url) {
        items.append(InvoiceItem::CopyLink);
        if (invoiceAddress(invoice))
            items.append(InvoiceItem::Open);
    }
    if (invoice.isOpen())
        items << InvoiceItem::Email << InvoiceItem::Divider << InvoiceItem::Void;
    items.append(InvoiceItem::Check);
    return items;
}

} // namespace tavo::Billing
