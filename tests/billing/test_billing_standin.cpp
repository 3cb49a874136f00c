// What the billing place sends the stand-in engine, read back from the engine's request journal: one save
// for a burst of edits and one when leaving sooner, the default plan once for a client without one, nothing
// for a plan the user did not change, the old client's edit when the client changes, the plan stored before
// the client page is built, the invoice raised after its plan, voiding with its confirmation, and a payment
// made on the invoice's page seen after checking payments.
#include "../store_ops/Fixtures.h"
#include "../support/Screenshots.h"
#include "../support/TestMain.h"
#include "../views_root/RootFixtures.h"
#include "Records/Json.h"

#include "AppModel.h"
#include "Views/Billing/BillingPage.h"
#include "Views/Billing/BillingPane.h"
#include "Views/Billing/InvoiceRow.h"
#include "Views/Kit/ScreenTitle.h"
#include "Views/Kit/Tag.h"
#include "Views/Shell/AppShell.h"
#include "Views/Theme.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace tavo;
using namespace opstest;

namespace {

QJsonObject bodyOf(const QJsonObject &entry)
{
    return QJsonDocument::fromJson(entry.value("body").toString().toUtf8()).object();
}

QJsonObject planJson(const BillingPlan &plan)
{
    return QJsonDocument::fromJson(json::encode(plan).json).object();
}

QAbstractButton *buttonOf(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QAction *actionOf(InvoiceRow *row, const QString &text)
{
    for (QAction *action : row->menu()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

class BillingStandinTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Home> m_home;
    std::unique_ptr<StandinStore> m_engine;
    std::unique_ptr<BillingPage> m_page;
    QString m_first;  // "My channel", the engine's own first client
    QString m_second; // a client made here

    AppModel &store() { return *m_engine->store; }
    BillingPane *pane() const { return m_page->pane(); }

    std::optional<Workspace> stored(const QString &id)
    {
        for (const Workspace &w : store().workspaces()) {
            if (w.id == id)
                return w;
        }
        return std::nullopt;
    }
    void showPageFor(const QString &id)
    {
        store().setWorkspaceId(id);
        m_page = std::make_unique<BillingPage>(store());
        m_page->resize(800, 900);
        m_page->show();
    }
    // The plan saves received for a client.
    QList<QJsonObject> patchesOf(const QString &id) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &e : m_engine->journal()) {
            if (e.value("method").toString() == u"PATCH" &&
                e.value("path").toString() == QStringLiteral("/workspaces/") + id)
                out.append(bodyOf(e));
        }
        return out;
    }
    // The plan saves of a client once `expected` of them arrived (or 30 s passed), and then also a request
    // the store sends afterwards: a further save sent before it shows by then.
    QList<QJsonObject> settledPatchesOf(const QString &id, qsizetype expected)
    {
        QDeadlineTimer arrived(30000);
        while (patchesOf(id).size() < expected && !arrived.hasExpired())
            QTest::qWait(30);
        store().refreshPerformance();
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            for (const QJsonObject &e : m_engine->journal()) {
                if (e.value("path").toString() == u"/publications/refresh")
                    return patchesOf(id);
            }
            QTest::qWait(30);
        }
        return patchesOf(id);
    }
    // Sets a client's plan through the engine, as another device would, and waits for the store to have it.
    bool planFromElsewhere(const QString &id, const BillingPlan &plan)
    {
        WorkspacePatch patch;
        patch.plan = plan;
        if (!waitFor(store().client()->updateWorkspace(id, patch)).value)
            return false;
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && !(stored(id) && stored(id)->plan == plan))
            QTest::qWait(20);
        m_engine->clearJournal();
        return stored(id)->plan == plan;
    }
    void confirm(const QString &objectName, const QString &action)
    {
        QMessageBox *box = nullptr;
        QTRY_VERIFY((box = m_page->window()->findChild<QMessageBox *>(objectName)));
        QAbstractButton *button = buttonOf(box, action);
        QVERIFY(button);
        button->click();
        QTRY_VERIFY(!m_page->window()->findChild<QMessageBox *>(objectName));
    }
    BillingPlan planWithFee() const
    {
        return BillingPlan{QStringLiteral("Acme Ltd"),
                           QStringLiteral("pay@acme.test"),
                           QStringLiteral("usd"),
                           50000,
                           0,
                           0,
                           14};
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!standinBuilt())
            QSKIP("the stand-in engine is not built");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_home = std::make_unique<Home>();
        m_engine = std::make_unique<StandinStore>();
        QVERIFY(m_engine->start());
        QTRY_VERIFY(store().settings());
        m_first = store().workspaces().first().id;
        QVERIFY(!store().workspaces().first().plan);
        store().createWorkspace(QStringLiteral("Beta"), QStringLiteral("#22AA66"));
        // Its answer, which makes the new client current, comes before the first test.
        QVERIFY(allAnswered(store()));
        QCOMPARE(store().workspaces().size(), 2);
        m_second = store().workspaces().at(1).id;
    }
    void cleanupTestCase()
    {
        m_page.reset();
        m_engine.reset();
    }
    void init() { m_engine->clearJournal(); }
    // Every operation a test starts is answered within it: a late answer would act in the next one.
    void cleanup()
    {
        m_page.reset();
        QVERIFY(allAnswered(store()));
    }

    // A client of its own: the others have plans once a function has given them one.
    void aClientWithoutAPlanSavesTheDefaultPlanOnce()
    {
        store().createWorkspace(QStringLiteral("Gamma"), QStringLiteral("#AA6622"));
        QVERIFY(allAnswered(store())); // its answer makes the new client current
        const QString id = *store().workspaceId();
        QVERIFY(id != m_first && id != m_second);
        QTRY_VERIFY(stored(id));
        QVERIFY(!stored(id)->plan);
        m_engine->clearJournal();
        showPageFor(id);
        m_page->hide();
        m_page.reset();
        const QList<QJsonObject> patches = settledPatchesOf(id, 1);
        QCOMPARE(patches.size(), 1);
        QCOMPARE(patches[0].value("plan").toObject(), planJson(BillingPlan{}));
        QCOMPARE(patches[0].value("plan").toObject().value("due_days").toInt(), 7);
        QCOMPARE(stored(id)->plan, std::optional(BillingPlan{}));
    }

    void aBurstOfEditsSendsOneSaveOfTheLast()
    {
        QVERIFY(planFromElsewhere(m_first, planWithFee()));
        showPageFor(m_first);
        QLineEdit *name = pane()->clientField();
        for (const QString &typed : {QStringLiteral(" A"), QStringLiteral("B"), QStringLiteral("C")}) {
            QTest::keyClicks(name, typed);
            QTest::qWait(150); // well inside the wait
        }
        QTRY_COMPARE(patchesOf(m_first).size(), 1);
        m_page.reset(); // unchanged since that save: leaving sends nothing more
        const QList<QJsonObject> patches = settledPatchesOf(m_first, 1);
        QCOMPARE(patches.size(), 1);
        QCOMPARE(patches[0].value("plan").toObject().value("client_name").toString(),
                 QStringLiteral("Acme Ltd ABC"));
    }

    void leavingSoonerSavesOnce()
    {
        QVERIFY(planFromElsewhere(m_first, planWithFee()));
        showPageFor(m_first);
        pane()->dueDaysBox()->setValue(21);
        m_page->hide(); // long before the wait is over
        m_page.reset();
        const QList<QJsonObject> patches = settledPatchesOf(m_first, 1);
        QCOMPARE(patches.size(), 1);
        QCOMPARE(patches[0].value("plan").toObject().value("due_days").toInt(), 21);
    }

    void anUneditedPlanSendsNothingAlsoAfterTheEngineChangedIt()
    {
        QVERIFY(planFromElsewhere(m_first, planWithFee()));
        showPageFor(m_first);
        BillingPlan elsewhere = planWithFee();
        elsewhere.monthlyFee = 70000;
        QVERIFY(planFromElsewhere(m_first, elsewhere));
        m_page->hide();
        m_page.reset();
        QCOMPARE(settledPatchesOf(m_first, 0).size(), 0);
        QCOMPARE(stored(m_first)->plan->monthlyFee, 70000);
    }

    void aStoredValueTheFormCannotShowSendsNothingUntilEdited()
    {
        BillingPlan odd = planWithFee();
        odd.clipsIncluded = 900;
        odd.currency = QStringLiteral("chf");
        QVERIFY(planFromElsewhere(m_first, odd));
        showPageFor(m_first);
        m_page.reset();
        QCOMPARE(settledPatchesOf(m_first, 0).size(), 0);

        showPageFor(m_first);
        pane()->dueDaysBox()->setValue(30);
        m_page.reset();
        const QList<QJsonObject> patches = settledPatchesOf(m_first, 1);
        QCOMPARE(patches.size(), 1);
        odd.dueDays = 30;
        QCOMPARE(patches[0].value("plan").toObject(), planJson(odd));
    }

    void aClientSwitchSavesTheOldClientsEditOnce()
    {
        QVERIFY(planFromElsewhere(m_first, planWithFee()));
        QVERIFY(planFromElsewhere(m_second, planWithFee()));
        showPageFor(m_first);
        QTest::keyClicks(pane()->emailField(), QStringLiteral("x"));
        store().setWorkspaceId(m_second);
        QCOMPARE(pane()->workspaceId(), m_second);
        QCOMPARE(stored(m_first)->plan->clientEmail, QStringLiteral("pay@acme.testx"));
        m_page.reset();
        const QList<QJsonObject> patches = settledPatchesOf(m_first, 1);
        QCOMPARE(patches.size(), 1);
        QCOMPARE(patches[0].value("plan").toObject().value("client_email").toString(),
                 QStringLiteral("pay@acme.testx"));
        QCOMPARE(patchesOf(m_second).size(), 0);
    }

    // The client page copies the client when it is built: the billing pane's edit is in the store before.
    void anEditIsInTheStoreBeforeTheClientPageIsBuilt()
    {
        QVERIFY(planFromElsewhere(m_first, planWithFee()));
        store().setWorkspaceId(m_first);
        AppShell shell(store());
        shell.resize(1200, 800);
        shell.show();
        store().go(Screen::of(Screen::Kind::Billing));
        QCOMPARE(shell.detailPage()->objectName(), QStringLiteral("billing"));
        auto *page = shell.detailPage()->findChild<BillingPane *>();
        QVERIFY(page);
        page->dueDaysBox()->setValue(45);
        QString pageWhenStored;
        const auto watch = connect(&store(), &AppModel::workspacesChanged, this, [&] {
            if (pageWhenStored.isEmpty() && stored(m_first)->plan->dueDays == 45)
                pageWhenStored = shell.detailPage()->objectName();
        });
        store().go(Screen::of(Screen::Kind::Client)); // what Ctrl+4 does
        disconnect(watch);
        QCOMPARE(pageWhenStored, QStringLiteral("billing"));
        QCOMPARE(shell.detailPage()->objectName(), QStringLiteral("client"));
        QCOMPARE(settledPatchesOf(m_first, 1).size(), 1);
    }

    // The form stays where the pointer aims while its first save lands, in the main window's shell at its
    // default size: a long-named client's two-line subtitle gives way to the month's one-line usage then,
    // and the fields under it keep their places.
    void theFirstSaveMovesNoField()
    {
        const qsizetype clients = store().workspaces().size();
        store().createWorkspace(
            QStringLiteral("Northwind Studio Productions International Media Group of Greater "
                           "Manchester and the North West"),
            QStringLiteral("#AA6622"));
        QVERIFY(allAnswered(store())); // its answer makes the new client current
        QCOMPARE(store().workspaces().size(), clients + 1);
        const QString id = *store().workspaceId();
        QVERIFY(!stored(id)->plan && !stored(id)->usage);
        store().setWorkspaceId(id);
        QWidget window;
        AppShell *shell = roottest::showShell(window, store());
        store().go(Screen::of(Screen::Kind::Billing));
        auto *page = qobject_cast<BillingPage *>(shell->detailPage());
        QVERIFY(page && page->pane());
        QApplication::processEvents();
        const auto placeOf = [&](QWidget *w) { return w->mapTo(&window, QPoint()); };
        const QPoint fee = placeOf(page->pane()->monthlyFeeField());
        const QPoint due = placeOf(page->pane()->dueDaysBox());
        testsupport::saveScreenshot(&window, QStringLiteral("billing-before-first-save"));

        QTest::keyClicks(page->pane()->clientField(), QStringLiteral("Northwind Ltd"));
        QTRY_VERIFY(stored(id)->usage.has_value());
        QTRY_VERIFY(page->title()->shownSubtitle()->contains(QStringLiteral("so far")));
        QApplication::processEvents();
        testsupport::saveScreenshot(&window, QStringLiteral("billing-after-first-save"));
        QCOMPARE(placeOf(page->pane()->monthlyFeeField()), fee);
        QCOMPARE(placeOf(page->pane()->dueDaysBox()), due);
    }

    void anInvoiceIsRaisedAfterItsPlanVoidedWithConfirmationAndPaidOnItsPage()
    {
        QVERIFY(planFromElsewhere(m_first, planWithFee()));
        showPageFor(m_first);
        QTRY_VERIFY(pane()->createButton()->isEnabled());
        QVERIFY(pane()->testTag()->isVisible());
        pane()->dueDaysBox()->setValue(10);
        pane()->createButton()->click();
        confirm(QStringLiteral("createInvoiceConfirmation"), QStringLiteral("Create Invoice"));
        QTRY_COMPARE(pane()->invoiceRows().size(), 1);
        QTRY_COMPARE(store().banner(), std::optional(Banner{QStringLiteral("Invoice created"), false}));
        // The plan went first, and the invoice bills it.
        QStringList order;
        for (const QJsonObject &e : m_engine->journal())
            order.append(e.value("method").toString() + u' ' + e.value("path").toString());
        QCOMPARE(order,
                 (QStringList{"PATCH /workspaces/" + m_first, "POST /workspaces/" + m_first + "/invoices"}));

        // Void, then Cancel: nothing is sent.
        InvoiceRow *row = pane()->invoiceRows().first();
        const QString voidPath = "/invoices/" + row->invoice().id + "/void";
        auto voids = [&] {
            qsizetype n = 0;
            for (const QJsonObject &e : m_engine->journal())
                n += e.value("path").toString() == voidPath;
            return n;
        };
        actionOf(row, QStringLiteral("Void Invoice…"))->trigger();
        confirm(QStringLiteral("invoiceConfirmation"), QStringLiteral("Cancel"));
        actionOf(row, QStringLiteral("Void Invoice…"))->trigger();
        confirm(QStringLiteral("invoiceConfirmation"), QStringLiteral("Void Invoice"));
        QTRY_COMPARE(store().banner(), std::optional(Banner{QStringLiteral("Invoice voided"), false}));
        QCOMPARE(voids(), 1);
        QTRY_COMPARE(row->statusTag()->text(), QStringLiteral("Void"));
        QCOMPARE(pane()->invoiceRows().first(), row);

        // A new invoice for the month, opened in the browser and paid there.
        m_engine->clearJournal();
        pane()->createButton()->click();
        confirm(QStringLiteral("createInvoiceConfirmation"), QStringLiteral("Create Invoice"));
        QTRY_COMPARE(pane()->invoiceRows().size(), 2);
        QCOMPARE(patchesOf(m_first).size(), 0); // the plan was saved already
        InvoiceRow *fresh = nullptr;
        for (InvoiceRow *r : pane()->invoiceRows())
            fresh = r->invoice().status == u"open" ? r : fresh;
        QVERIFY(fresh);
        QCOMPARE(fresh->statusTag()->text(), QStringLiteral("Awaiting payment"));
        m_engine->opened.clear();
        actionOf(fresh, QStringLiteral("Open Invoice"))->trigger();
        QCOMPARE(m_engine->opened.size(), 1);
        const QUrl page = m_engine->opened.first();
        QNetworkAccessManager browser;
        QNetworkReply *shown = getWithoutRedirects(browser, page);
        QVERIFY(shown->readAll().contains("Pay (stand-in)"));
        shown->deleteLater();
        QNetworkReply *paid =
            browser.post(QNetworkRequest(QUrl(page.toString() + QStringLiteral("/pay"))), QByteArray());
        QSignalSpy finished(paid, &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(paid->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        paid->deleteLater();

        pane()->checkPaymentsButton()->click();
        QTRY_COMPARE(fresh->statusTag()->text(), QStringLiteral("Paid"));
    }
};

TAVO_TEST_MAIN(BillingStandinTest)
#include "test_billing_standin.moc"
