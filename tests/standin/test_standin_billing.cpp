// The stand-in engine's invoicing: the hosted invoice page and its stand-in payment, which checking payments
// turns into "paid"; one open or paid invoice a month; and the invoicing mode the TAVO_STANDIN switch sets.
#include "Harness.h"

#include "../support/TestMain.h"
#include <QJsonArray>
#include <QtTest>

using namespace standintest;

namespace {

QByteArray planBody(qint64 monthlyFee, const QString &email = QStringLiteral("billing@acme.test"))
{
    const QJsonObject plan{
        {"client_name", "Acme"}, {"client_email", email}, {"currency", "usd"}, {"monthly_fee", monthlyFee},
        {"clips_included", 0},   {"extra_clip_fee", 0},   {"due_days", 7}};
    return QJsonDocument(QJsonObject{{"plan", plan}}).toJson(QJsonDocument::Compact);
}

QString firstWorkspace(const Engine &engine)
{
    return engine.get(QStringLiteral("snapshot"))
        .object()
        .value("workspaces")
        .toArray()
        .first()
        .toObject()
        .value("id")
        .toString();
}

QJsonObject invoiceIn(const Engine &engine, const QString &id)
{
    for (const QJsonValue &value :
         engine.get(QStringLiteral("snapshot")).object().value("invoices").toArray()) {
        if (value.toObject().value("id").toString() == id)
            return value.toObject();
    }
    return {};
}

QString errorMessage(const Answer &answer)
{
    return answer.object().value("error").toObject().value("message").toString();
}

} // namespace

class StandinBillingTest : public QObject {
    Q_OBJECT

    // A running engine whose first client has a plan of $500 a month.
    std::unique_ptr<Engine> engineWithPlan(const QString &switches = {})
    {
        QProcessEnvironment env;
        if (!switches.isEmpty())
            env.insert(QStringLiteral("TAVO_STANDIN"), switches);
        auto engine = std::make_unique<Engine>(env);
        if (!engine->start())
            return nullptr;
        m_workspace = firstWorkspace(*engine);
        if (engine->send("PATCH", "workspaces/" + m_workspace, planBody(50000)).status != 200)
            return nullptr;
        return engine;
    }
    QString m_workspace;

private Q_SLOTS:
    void anInvoiceIsPaidOnItsOwnPageAndSeenWhenPaymentsAreChecked()
    {
        const auto engine = engineWithPlan();
        QVERIFY(engine);
        const Answer raised = engine->send("POST", "workspaces/" + m_workspace + "/invoices");
        QCOMPARE(raised.status, 200);
        const QString id = raised.object().value("id").toString();
        const QString url = raised.object().value("url").toString();
        QCOMPARE(raised.object().value("status").toString(), QStringLiteral("open"));
        // The page's address is the invoice's own unguessable id on the engine.
        QCOMPARE(url, engine->url("invoice/" + id));
        QVERIFY2(QRegularExpression(QStringLiteral("^inv_[A-Za-z0-9_-]{16,}$")).match(id).hasMatch(),
                 qPrintable(id));

        // The client opens it without a token and pays.
        const Answer page = request("GET", url);
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("Pay (stand-in)"));
        QVERIFY(page.body.contains("USD 500.00"));
        QCOMPARE(request("POST", url + "/pay").status, 200);
        QVERIFY(request("GET", url).body.contains("Paid."));
        QVERIFY(!request("GET", url).body.contains("Pay (stand-in)"));

        // The app sees the payment only once it checks.
        QCOMPARE(invoiceIn(*engine, id).value("status").toString(), QStringLiteral("open"));
        const Answer one = engine->send("POST", "invoices/" + id + "/refresh");
        QCOMPARE(one.status, 200);
        QCOMPARE(one.object().value("status").toString(), QStringLiteral("paid"));
        QCOMPARE(invoiceIn(*engine, id).value("status").toString(), QStringLiteral("paid"));

        // A paid month takes no second invoice.
        const Answer second = engine->send("POST", "workspaces/" + m_workspace + "/invoices");
        QCOMPARE(second.status, 409);
        QVERIFY(errorMessage(second).contains(QStringLiteral("paid already")));

        QCOMPARE(request("GET", engine->url("invoice/inv_000000000000000000000000")).status, 404);
    }

    void checkingAllPaymentsFindsAPaymentAndAVoidedInvoiceRefusesOne()
    {
        const auto engine = engineWithPlan();
        QVERIFY(engine);
        const QString first =
            engine->send("POST", "workspaces/" + m_workspace + "/invoices").object().value("id").toString();
        // An open invoice holds the month.
        const Answer held = engine->send("POST", "workspaces/" + m_workspace + "/invoices");
        QCOMPARE(held.status, 409);
        QVERIFY(errorMessage(held).contains(QStringLiteral("void it to raise a new one")));

        QCOMPARE(engine->send("POST", "invoices/" + first + "/void").status, 200);
        QCOMPARE(request("POST", engine->url("invoice/" + first + "/pay")).status, 409);
        QVERIFY(request("GET", engine->url("invoice/" + first)).body.contains("voided"));

        // Voided, the month takes a new invoice, which is paid and then found by checking them all.
        const Answer next = engine->send("POST", "workspaces/" + m_workspace + "/invoices");
        QCOMPARE(next.status, 200);
        const QString id = next.object().value("id").toString();
        QCOMPARE(request("POST", engine->url("invoice/" + id + "/pay")).status, 200);
        // Paid at the payment service, it can no longer be voided.
        QCOMPARE(engine->send("POST", "invoices/" + id + "/void").status, 409);
        QCOMPARE(engine->send("POST", QStringLiteral("invoices/refresh")).status, 200);
        QCOMPARE(invoiceIn(*engine, id).value("status").toString(), QStringLiteral("paid"));
        QCOMPARE(invoiceIn(*engine, first).value("status").toString(), QStringLiteral("void"));
    }

    // E-mailing goes to the plan's billing address as it is when asked: without one the engine says so and
    // the invoice stays as it was; with one added, it goes.
    void anInvoiceIsEmailedOnlyToABillingAddress()
    {
        const auto engine = engineWithPlan();
        QVERIFY(engine);
        const QString id =
            engine->send("POST", "workspaces/" + m_workspace + "/invoices").object().value("id").toString();
        QVERIFY(!id.isEmpty());
        QCOMPARE(
            engine->send("PATCH", "workspaces/" + m_workspace, planBody(50000, QStringLiteral(" "))).status,
            200);
        const Answer refused = engine->send("POST", "invoices/" + id + "/email");
        QCOMPARE(refused.status, 409);
        QVERIFY2(errorMessage(refused).contains(QStringLiteral("no billing email")),
                 qPrintable(errorMessage(refused)));
        QCOMPARE(invoiceIn(*engine, id).value("status").toString(), QStringLiteral("open"));

        QCOMPARE(engine->send("PATCH", "workspaces/" + m_workspace, planBody(50000)).status, 200);
        const Answer sent = engine->send("POST", "invoices/" + id + "/email");
        QCOMPARE(sent.status, 200);
        QCOMPARE(sent.object().value("status").toString(), QStringLiteral("open"));
    }

    void theSwitchSetsTheInvoicingMode_data()
    {
        QTest::addColumn<QString>("switches");
        QTest::addColumn<QJsonValue>("stripe");
        QTest::newRow("default") << QString() << QJsonValue("test");
        QTest::newRow("live") << "stripe=live" << QJsonValue("live");
        QTest::newRow("off") << "slow=0,stripe=off" << QJsonValue(QJsonValue::Undefined);
    }
    void theSwitchSetsTheInvoicingMode()
    {
        QFETCH(QString, switches);
        QFETCH(QJsonValue, stripe);
        const auto engine = engineWithPlan(switches);
        QVERIFY(engine);
        QCOMPARE(engine->get(QStringLiteral("settings")).object().value("stripe"), stripe);
        const Answer raised = engine->send("POST", "workspaces/" + m_workspace + "/invoices");
        QCOMPARE(raised.status, stripe.isUndefined() ? 409 : 200);
    }
};

TAVO_TEST_GUILESS_MAIN(StandinBillingTest)
#include "test_standin_billing.moc"
