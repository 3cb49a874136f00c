// Billing records: strict decoding, the plan always written whole, and the readings of money, periods,
// usage and invoice statuses.
#include "../support/TestMain.h"
#include "Records/Billing.h"
#include "Records/Json.h"

#include <QTest>

using namespace tavo;
using tavo::json::decode;
using tavo::json::encode;

namespace {
// Base document for the invoice tests, with "url" and "number" left out. Rows change it by plain
// text replacement, so a pattern must match these bytes exactly. One that matches nothing leaves
// the invoice intact, and it then decodes as usual.
const QByteArray kInvoice =
    R"({"id":"in_1","workspace_id":"w1","period":"2025-03","currency":"usd","total":1234,)"
    R"("delivered":3,"lines":[{"description":"Retainer","amount":1234}],"status":"open",)"
    R"("created_at":"2025-04-01T09:00:00Z"})";
// Holds an empty "lines" list on purpose: usageLines() first accepts it as it stands, then cuts
// the member out to show that empty and missing are different cases.
const QByteArray kUsage = R"({"period":"2025-03","delivered":1,"included":0,"extra":0,"currency":"usd",)"
                          R"("lines":[],"total":0})";
} // namespace

// Qt Test runs each slot ending in _data first and then calls the slot of the same name once per
// row, so a column name must match its QFETCH variable exactly.
class BillingRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An empty failurePath means the row must decode. Any other value is the exact path the
    // decoder has to report.
    void invoiceDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("failurePath");
        // Works on a copy because replace() edits in place and the shared fixture has to stay the
        // same for the next row. The result is returned by value, so it outlives the temporary.
        auto with = [](const char *from, const char *to) { return QByteArray(kInvoice).replace(from, to); };

        QTest::newRow("no url or number") << kInvoice << "";
        // For an optional member null counts the same as absent, so this row passes just like the
        // one without the keys.
        QTest::newRow("url and number null")
            << with(R"("status")", R"("url":null,"number":null,"status")") << "";
        QTest::newRow("number as number") << with(R"("status")", R"("number":7,"status")") << "number";
        // The pattern takes the comma before the member, since this is the last one. Leaving the
        // comma behind would break the JSON itself and the row would no longer test a missing
        // member.
        QTest::newRow("no created at") << with(R"(,"created_at":"2025-04-01T09:00:00Z")", "") << "created_at";
        QTest::newRow("no status") << with(R"("status":"open",)", "") << "status";
        // Digits inside a string are not converted to a number. The path names the list, the
        // zero-based index and the member, which is how a bad line is found in a long invoice.
        QTest::newRow("line amount as text")
            << with(R"("amount":1234)", R"("amount":"1234")") << "lines[0].amount";
        QTest::newRow("line amount fractional")
            << with(R"("amount":1234)", R"("amount":12.5)") << "lines[0].amount";
        // Money is a whole number of minor units, so 1234.5 is refused, not rounded.
        QTest::newRow("total fractional") << with(R"("total":1234)", R"("total":1234.5)") << "total";
        // A total below zero is valid input: -50 decodes without an error.
        QTest::newRow("negative total") << with(R"("total":1234)", R"("total":-50)") << "";
    }
    void invoiceDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, failurePath);
        const auto decoded = decode<Invoice>(json);
        // Success is expected exactly when no path is given, and the error is read only after a
        // failed decode.
        QCOMPARE(decoded.ok(), failurePath.isEmpty());
        if (!decoded.ok())
            QCOMPARE(decoded.error().path, failurePath);
    }

    void usageLines()
    {
        const auto usage = decode<Usage>(kUsage);
        QVERIFY(usage.ok());
        QVERIFY(usage->lines.isEmpty());
        // Removes the member together with its trailing comma so the rest stays valid JSON and the
        // failure can come from the missing "lines" alone.
        const auto noLines = decode<Usage>(QByteArray(kUsage).replace(R"("lines":[],)", ""));
        QVERIFY(!noLines.ok());
        QCOMPARE(noLines.error().path, QString("lines"));
    }

    // The limit starts above zero: 0 and -1 both read as unlimited, 10 as a limit. The qint64
    // casts are needed because a row value must have exactly the type its column was declared
    // with.
    void usageLimit_data()
    {
        QTest::addColumn<qint64>("included");
        QTest::addColumn<bool>("limited");
        QTest::newRow("0 is no limit") << qint64(0) << false;
        QTest::newRow("negative is no limit") << qint64(-1) << false;
        QTest::newRow("10 is a limit") << qint64(10) << true;
    }
    void usageLimit()
    {
        QFETCH(qint64, included);
        QFETCH(bool, limited);
        Usage usage;
        usage.included = included;
        QCOMPARE(usage.hasClipLimit(), limited);
    }

    // Comparing with literal bytes fixes the member order and the defaults together, so reordering
    // members or changing a default in BillingPlan fails here. Empty text and zero fees are
    // written out too.
    void planEncodesWhole()
    {
        // The default plan is the editor's start: "usd", due in 7 days, all else empty.
        const QByteArray whole = R"({"client_name":"","client_email":"","currency":"usd","monthly_fee":0,)"
                                 R"("clips_included":0,"extra_clip_fee":0,"due_days":7})";
        QCOMPARE(encode(BillingPlan{}).json, whole);
        QCOMPARE(decode<BillingPlan>(whole).value(), BillingPlan{});
        // Even a member with a default must be present when read: without "due_days" the decode
        // fails, and the 7 is not filled in.
        const auto noDueDays = decode<BillingPlan>(QByteArray(whole).replace(R"(,"due_days":7)", ""));
        QVERIFY(!noDueDays.ok());
        QCOMPARE(noDueDays.error().path, QString("due_days"));
    }

    // The amount is in the currency's smallest unit. For "usd" 1234 becomes 12.34, while "jpy",
    // "clp", "krw" and "vnd" have no smaller unit, so 1234 stays 1234.0. The code is matched in
    // any letter case, as "JPY" and "Vnd" show, and the sign is kept: -250 in "eur" gives -2.5.
    void minorUnits_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<double>("major");
        QTest::newRow("usd") << "usd" << qint64(1234) << 12.34;
        QTest::newRow("jpy") << "jpy" << qint64(1234) << 1234.0;
        QTest::newRow("JPY upper case") << "JPY" << qint64(1234) << 1234.0;
        QTest::newRow("clp") << "clp" << qint64(1234) << 1234.0;
        QTest::newRow("krw") << "krw" << qint64(5) << 5.0;
        QTest::newRow("vnd") << "Vnd" << qint64(-5) << -5.0;
        QTest::newRow("eur") << "eur" << qint64(-250) << -2.5;
        // A code that is not recognised, or an empty one, is treated as having two decimals, so
        // 100 reads as 1.0.
        QTest::newRow("unknown code") << "xyz" << qint64(100) << 1.0;
        QTest::newRow("empty code") << "" << qint64(100) << 1.0;
    }
    void minorUnits()
    {
        QFETCH(QString, currency);
        QFETCH(qint64, amount);
        QFETCH(double, major);
        // QCOMPARE compares doubles with a small relative tolerance, so 12.34 need not match to
        // the last bit.
        QCOMPARE(majorUnits(amount, currency), major);
    }

    // A period is four digits, a hyphen and a two-digit month from 01 to 12, and it reads as the
    // first day of that month. An invalid QDate marks text that must be refused.
    void periods_data()
    {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QDate>("month"); // invalid: not a period
        QTest::newRow("March 2025") << "2025-03" << QDate(2025, 3, 1);
        QTest::newRow("December") << "1999-12" << QDate(1999, 12, 1);
        QTest::newRow("month 13") << "2025-13" << QDate();
        QTest::newRow("month 0") << "2025-00" << QDate();
        QTest::newRow("word") << "March" << QDate();
        QTest::newRow("slash") << "2025/03" << QDate();
        QTest::newRow("one-digit month") << "2025-3" << QDate();
        QTest::newRow("with day") << "2025-03-01" << QDate();
        // Has the same length and hyphen position as a real period, and a number parser would
        // accept "+025" as 25. It passes as invalid only if the digits themselves are checked.
        QTest::newRow("signed year") << "+025-03" << QDate();
        QTest::newRow("empty") << "" << QDate();
    }
    void periods()
    {
        QFETCH(QString, period);
        QFETCH(QDate, month);
        const auto read = billingMonth(period);
        // Ties the presence of a result to the validity of the expected date, so a refused period
        // must come back as an empty optional and not as an invalid date inside one.
        QCOMPARE(read.has_value(), month.isValid());
        if (read)
            QCOMPARE(*read, month);
    }

    // Four statuses have fixed labels. Other text is shown with each word capitalised and the
    // remaining letters lowered: "past due" gives "Past Due", "DRAFT" gives "Draft".
    void invoiceStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("open");
        QTest::newRow("paid") << "paid"
                              << "Paid" << false;
        QTest::newRow("open") << "open"
                              << "Awaiting payment" << true;
        QTest::newRow("void") << "void"
                              << "Void" << false;
        QTest::newRow("uncollectible") << "uncollectible"
                                       << "Written off" << false;
        QTest::newRow("other") << "past due"
                               << "Past Due" << false;
        QTest::newRow("other shouting") << "DRAFT"
                                        << "Draft" << false;
        // Known statuses match by exact case. "Open" therefore takes the general route, gets the
        // label "Open" instead of "Awaiting payment", and does not count as open.
        QTest::newRow("compared literally") << "Open"
                                            << "Open" << false;
    }
    void invoiceStatus()
    {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(bool, open);
        Invoice invoice;
        invoice.status = status;
        QCOMPARE(invoice.statusLabel(), label);
        QCOMPARE(invoice.isOpen(), open);
    }

    // The link takes part in equality and survives a round trip, so two invoices that differ in
    // nothing else are still different records.
    void invoicesDifferingInUrlDiffer()
    {
        Invoice a = decode<Invoice>(kInvoice).value();
        Invoice b = a;
        b.url = "https://pay/1";
        QVERIFY(a != b);
        const QByteArray urlKey = R"("url":"https://pay/1")";
        QVERIFY(encode(b).json.contains(urlKey));
        // Searches for the bare letters, which works because no other key or value in the fixture
        // contains "url". An unset link must leave no key behind, not even with null.
        QVERIFY(!encode(a).json.contains("url"));
        QCOMPARE(decode<Invoice>(encode(b).json).value(), b);
    }
};

TAVO_TEST_GUILESS_MAIN(BillingRecordsTest)
#include "test_billing_records.moc"
