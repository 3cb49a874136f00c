// The billing place's texts and rules, as plain functions of the records: what the subtitle, the usage
// section, the invoicing row and each invoice row say, and what an invoice's menu offers.
#pragma once

#include "Records/Billing.h"
#include "Records/Settings.h"
#include "Records/Workspace.h"
#include "Views/Theme.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace tavo::Billing {

// The currencies the plan form offers, in its order, as the plan stores them.
const QStringList &currencies();

// "1 clip" for one, else the number and " clips" (also for 0).
QString clipCount(qint64 count);

// The page's subtitle: the month, its total so far and the clips delivered, or, without usage, what the page
// is for.
QString subtitle(const Workspace &client);

// The usage section's "Delivered" value: the count alone without a clip limit, else "3 of 10 clips".
QString delivered(const Usage &usage);

// The account's invoicing mode as the engine reports it: not set up (or not loaded), test, or live.
enum class Invoicing { Off, Test, Live };
Invoicing invoicing(const std::optional<EngineSettings> &settings);
// Whether "Create Invoice…" can be pressed: invoicing is set up and the month's total is not 0.
bool canCreateInvoice(const std::optional<EngineSettings> &settings, const Usage &usage);

// An invoice row's detail line: its number when present, its clip count and "made " with its age, joined
// by " · ". One made after `now` (the clock was ahead then) reads "made " with its date instead.
QString invoiceDetail(const Invoice &invoice, const QDateTime &now = QDateTime::currentDateTime());
// The tint of an invoice's status tag.
Foreground statusTint(const Invoice &invoice);

// The address "Open Invoice" hands to the browser: an absolute http or https address with a host; none for
// anything else, which is offered for copying only.
std::optional<QUrl> invoiceAddress(const Invoice &invoice);

// An invoice menu's items, in order.
enum class InvoiceItem { CopyLink, Open, Email, Divider, Void, Check };
QList<InvoiceItem> invoiceMenu(const Invoice &invoice);

} // namespace tavo::Billing
