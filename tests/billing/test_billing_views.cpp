// The billing place over a store set by hand (no engine): its texts, the usage section and invoicing row,
// the invoice rows and their menus, and a form that keeps what is typed while snapshots arrive.
#include "../store_ops/Fixtures.h"
#include "../support/Screenshots.h"
#include "../support/TestMain.h"
#include "Records/Json.h"

#include "AppModel.h"
#include "Common/LocaleFormat.h"
#include "Views/Billing/BillingPage.h"
#include "Views/Billing/BillingPane.h"
#include "Views/Billing/BillingTexts.h"
#include "Views/Billing/InvoiceRow.h"
#include "Views/Kit/EmptyState.h"
#include "Views/Kit/FieldProblem.h"
#include "Views/Kit/MoneyField.h"
#include "Views/Kit/ScreenTitle.h"
#include "Views/Kit/Tag.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Kit/WindowedColumn.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>

using namespace tavo;

namespace {

// Drives the billing page, its pane and single invoice rows over a store filled directly with
// made-up records, and checks what they show, keep and send. The small builders supply clients,
// usage and invoices; a test alters what it needs, puts them in the store and builds the page,
// which then follows later snapshots in place. Store and page are made anew for each test. Tests
// about saving give the store a held engine and release its answers by hand, which makes the order
// of requests visible.
Usage usage(qint64 delivered, qint64 included, qint64 total)
{
    Usage u;
    u.period = QStringLiteral("2025-03");
    u.delivered = delivered;
    u.included = included;
    u.currency = QStringLiteral("usd");
    // A single line carries the whole total, so the lines add up to it and a test can work out the
    // one line it expects from the total alone.
    u.lines = {BillLine{QStringLiteral("Monthly retainer"), total}};
    u.total = total;
    return u;
}

// A client whose plan is complete, so nothing has to be filled in before it can be billed. The
// plan is initialised by position: a field added or moved in BillingPlan would shift these values
// without an error wherever the types still agree. Amounts are in the currency's smallest unit, so
// 50000 is shown as 500 dollars. Leaving out the usage gives a client whose usage section stays
// hidden.
Workspace client(const QString &id, const QString &name, std::optional<Usage> use = std::nullopt)
{
    Workspace w;
    w.id = id;
    w.name = name;
    w.color = QStringLiteral("#3366FF");
    w.plan = BillingPlan{QStringLiteral("Acme Ltd"),
                         QStringLiteral("pay@acme.test"),
                         QStringLiteral("usd"),
                         50000,
                         10,
                         2500,
                         14};
    w.usage = std::move(use);
    return w;
}

// An invoice of client "ws1", the id the tests give their first client; a test that needs another
// owner sets workspaceId afterwards. The link has no default because the row's menu depends on it,
// so each caller has to say whether there is one. The total of 52500 reads as $525.00.
Invoice invoice(const QString &id, const QString &status, std::optional<QString> url,
                std::optional<QString> number = QStringLiteral("SI-0001"))
{
    Invoice i;
    i.id = id;
    i.workspaceId = QStringLiteral("ws1");
    i.period = QStringLiteral("2025-03");
    i.currency = QStringLiteral("usd");
    i.total = 52500;
    i.delivered = 3;
    i.status = status;
    i.url = std::move(url);
    i.number = std::move(number);
    // Counted back from the current time, so that "made 2 days ago" holds on whatever day the test
    // runs.
    i.createdAt = QDateTime::currentDateTimeUtc().addDays(-2).toString(Qt::ISODate);
    return i;
}

// No value means that invoicing is not set up; "test" and "live" are the two modes in which
// invoices can be raised.
EngineSettings settings(std::optional<QString> stripe)
{
    EngineSettings s;
    s.stripe = std::move(stripe);
    return s;
}

// Separators are written as "--", so comparing the list checks the grouping and order of the menu
// as well as its texts.
QStringList menuTexts(InvoiceRow *row)
{
    QStringList texts;
    for (QAction *action : row->menu()->actions())
        texts.append(action->isSeparator() ? QStringLiteral("--") : action->text());
    return texts;
}

} // namespace

class BillingViewsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<AppModel> m_store;
    std::unique_ptr<BillingPage> m_page;

    // Asked of the page each time, as the pane comes and goes with the client: it is null while
    // the store has none, and a test must have called showPage() first.
    BillingPane *pane() const { return m_page->pane(); }
    void showPage()
    {
        // The page reads the store as it is built, so a test puts its first records there before
        // calling this and uses later changes to check updating. The height also bounds how many
        // invoice rows a long list has to make.
        m_page = std::make_unique<BillingPage>(*m_store);
        m_page->resize(800, 900);
        m_page->show();
    }

private Q_SLOTS:
    void init()
    {
        // The expected texts contain English month names, dollar signs and grouping commas, so the
        // machine's own locale must not decide them.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_store = opstest::quietStore();
        m_store->setEngineState(EngineState::ready());
    }
    void cleanup()
    {
        // The page works on the store by reference and may still store its plan while being
        // destroyed, so it has to go first.
        m_page.reset();
        m_store.reset();
    }

    void texts_data()
    {
        QTest::addColumn<Usage>("use");
        QTest::addColumn<QString>("delivered");
        QTest::addColumn<QString>("subtitle");
        // An included count of 0 means no limit, so the text has no "of" part. The total is in
        // cents: 1999 becomes $19.99.
        QTest::newRow("one clip, no limit") << usage(1, 0, 1999) << "1 clip"
                                            << "March 2025 · $19.99 so far · 1 clip delivered";
        // The noun follows the included count when there is one: "2 of 1 clip", while the
        // subtitle, which names only the delivered count, says "2 clips".
        QTest::newRow("two of one clip") << usage(2, 1, 0) << "2 of 1 clip"
                                         << "March 2025 · $0.00 so far · 2 clips delivered";
        QTest::newRow("three of ten") << usage(3, 10, 52500) << "3 of 10 clips"
                                      << "March 2025 · $525.00 so far · 3 clips delivered";
        QTest::newRow("none, no limit") << usage(0, 0, 0) << "0 clips"
                                        << "March 2025 · $0.00 so far · 0 clips delivered";
    }
    void texts()
    {
        QFETCH(Usage, use);
        QFETCH(QString, delivered);
        QFETCH(QString, subtitle);
        QCOMPARE(Billing::delivered(use), delivered);
        QCOMPARE(Billing::subtitle(client(QStringLiteral("ws1"), QStringLiteral("Acme"), use)), subtitle);
    }

    void noClientShowsTheEmptyStateOnly()
    {
        // With no client the page makes no pane at all, so callers of pane() have to expect null
        // here.
        showPage();
        QVERIFY(m_page->emptyState()->isVisible());
        QVERIFY(!m_page->pane());
        // The page has no parent, so it is its own window, and without a client it leaves the
        // title unset.
        QCOMPARE(m_page->window()->windowTitle(), QString());
        // A client arriving brings its pane.
        m_store->setWorkspaces({client(QStringLiteral("ws1"), QStringLiteral("Acme"))});
        QVERIFY(m_page->pane());
        QVERIFY(!m_page->emptyState()->isVisible());
    }

    void anUnknownIdShowsTheFirstClientAndTheTitleWhileShown()
    {
        m_store->setWorkspaces({client(QStringLiteral("ws1"), QStringLiteral("Acme")),
                                client(QStringLiteral("ws2"), QStringLiteral("Beta"))});
        // An id that matches no client must not leave the page empty: it falls back to the first
        // in the list, "ws1".
        m_store->setWorkspaceId(QStringLiteral("gone"));
        QWidget window;
        window.setWindowTitle(QStringLiteral("tavo"));
        // A real parent window is needed here, because the page writes its title into the window's
        // and has to put the former one back. The window owns the page, yet deleting the page by
        // hand below is sound: a child takes itself off its parent's list.
        auto *page = new BillingPage(*m_store, &window);
        window.show();
        QCOMPARE(page->pane()->workspaceId(), QStringLiteral("ws1"));
        // Without usage the subtitle says what the page is for; no usage section, no invoices.
        QCOMPARE(page->title()->shownSubtitle(),
                 std::optional<QString>(
                     QStringLiteral("The retainer for Acme, and the invoices raised against it.")));
        QVERIFY(!page->pane()->usageSection()->isVisible());
        QVERIFY(!page->pane()->invoicesSection()->isVisible());
        QCOMPARE(window.windowTitle(), QStringLiteral("Billing"));
        page->hide();
        QCOMPARE(window.windowTitle(), QStringLiteral("tavo"));
        page->show();
        QCOMPARE(window.windowTitle(), QStringLiteral("Billing"));
        // Deleted while still shown, so the title must come back on destruction too and not only
        // on hiding.
        delete page;
        QCOMPARE(window.windowTitle(), QStringLiteral("tavo"));
    }

    void invoicingRow_data()
    {
        QTest::addColumn<std::optional<EngineSettings>>("engineSettings");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("note");
        QTest::addColumn<bool>("tag");
        QTest::addColumn<bool>("enabled");
        // Settings that have not arrived and settings without Stripe are different states in the
        // store, but the row treats them alike: the note is shown and the button is disabled.
        QTest::newRow("settings not loaded")
            << std::optional<EngineSettings>() << qint64(100) << true << false << false;
        QTest::newRow("not set up") << std::optional(settings(std::nullopt)) << qint64(100) << true << false
                                    << false;
        QTest::newRow("test") << std::optional(settings(QStringLiteral("test"))) << qint64(100) << false
                              << true << true;
        QTest::newRow("live") << std::optional(settings(QStringLiteral("live"))) << qint64(100) << false
                              << false << true;
        // Being set up is not enough to enable the button, as there must also be an amount to
        // bill. A total of 0 disables it without the note, since nothing is wrong with the
        // settings.
        QTest::newRow("live, nothing to bill")
            << std::optional(settings(QStringLiteral("live"))) << qint64(0) << false << false << false;
    }
    void invoicingRow()
    {
        QFETCH(std::optional<EngineSettings>, engineSettings);
        QFETCH(qint64, total);
        QFETCH(bool, note);
        QFETCH(bool, tag);
        QFETCH(bool, enabled);
        m_store->setWorkspaces({client(QStringLiteral("ws1"), QStringLiteral("Acme"), usage(3, 10, total))});
        showPage();
        QVERIFY(pane()->usageSection()->isVisible());
        QCOMPARE(pane()->usageHeader()->text(), QStringLiteral("March 2025"));
        QCOMPARE(pane()->deliveredLabel()->text(), QStringLiteral("3 of 10 clips"));
        // The expected amount comes from the same formatter the application has, so this checks
        // which line and amount are shown. The written form itself is pinned by the literal texts
        // in texts().
        QCOMPARE(pane()->shownLines(),
                 (QList<std::pair<QString, QString>>{
                     {QStringLiteral("Monthly retainer"), Money::string(total, u"usd")}}));
        // The row follows the settings as they arrive, with the same pane.
        BillingPane *before = pane();
        m_store->setSettings(engineSettings);
        QCOMPARE(pane(), before);
        QCOMPARE(pane()->invoicingNote()->isVisible(), note);
        QCOMPARE(pane()->testTag()->isVisible(), tag);
        QCOMPARE(pane()->createButton()->isEnabled(), enabled);
    }

    void invoiceMenus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<QString>>("url");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("label");
        const QString email = QStringLiteral("Email to Client…"), voidIt = QStringLiteral("Void Invoice…"),
                      check = QStringLiteral("Check Payment"), copy = QStringLiteral("Copy Payment Link"),
                      open = QStringLiteral("Open Invoice");
        const std::optional<QString> link = QStringLiteral("https://pay.example/i/1");
        // Two things decide the menu. The status decides whether the invoice can still be emailed
        // and voided, which only "open" allows here; the link decides whether there is something
        // to copy and open. "Check Payment" is in every row of this table.
        QTest::newRow("open, no link") << "open" << std::optional<QString>()
                                       << QStringList{email, "--", voidIt, check} << "Awaiting payment";
        QTest::newRow("open, link") << "open" << link << QStringList{copy, open, email, "--", voidIt, check}
                                    << "Awaiting payment";
        QTest::newRow("paid, link") << "paid" << link << QStringList{copy, open, check} << "Paid";
        QTest::newRow("void, no link") << "void" << std::optional<QString>() << QStringList{check} << "Void";
        QTest::newRow("written off") << "uncollectible" << link << QStringList{copy, open, check}
                                     << "Written off";
        // A status the application has no wording for is shown as its own word with a capital, and
        // its menu is that of a settled invoice.
        QTest::newRow("another word") << "refunded" << link << QStringList{copy, open, check} << "Refunded";
        // From here on the links are not web addresses a browser should be sent to: a script, a
        // relative path, a local file. The text can still be copied, but "Open Invoice" is left
        // out.
        QTest::newRow("script link") << "paid"
                                     << std::optional<QString>(QStringLiteral("javascript:alert(1)"))
                                     << QStringList{copy, check} << "Paid";
        QTest::newRow("relative link") << "paid" << std::optional<QString>(QStringLiteral("/invoice/1"))
                                       << QStringList{copy, check} << "Paid";
        QTest::newRow("file link") << "paid" << std::optional<QString>(QStringLiteral("file:///etc/passwd"))
                                   << QStringList{copy, check} << "Paid";
    }
    void invoiceMenus()
    {
        QFETCH(QString, status);
        QFETCH(std::optional<QString>, url);
        QFETCH(QStringList, items);
        QFETCH(QString, label);
        // The row is built without a page or pane: the store and the invoice are enough for its
        // menu and tag.
        InvoiceRow row(*m_store, invoice(QStringLiteral("in1"), status, url));
        QCOMPARE(menuTexts(&row), items);
        QCOMPARE(row.statusTag()->text(), label);
    }

    void invoiceDetailLeavesOutWhatIsMissing()
    {
        // Neither link nor number: the detail must drop the number together with its separating
        // dot, not start with an empty part.
        Invoice one = invoice(QStringLiteral("in1"), QStringLiteral("open"), std::nullopt, std::nullopt);
        one.delivered = 1;
        // A date that cannot be read adds no text, which is why the expected string ends right
        // after "made ".
        one.createdAt = QStringLiteral("not a date");
        QCOMPARE(Billing::invoiceDetail(one), QStringLiteral("1 clip · made "));
        const Invoice numbered = invoice(QStringLiteral("in2"), QStringLiteral("open"), std::nullopt);
        QCOMPARE(Billing::invoiceDetail(numbered), QStringLiteral("SI-0001 · 3 clips · made 2 days ago"));

        // Made while the clock was a year ahead, read once it is back: the date, never "0 seconds ago".
        const QDateTime now(QDate(2026, 12, 18), QTime(12, 0), QTimeZone::utc());
        Invoice ahead = numbered;
        ahead.createdAt = QStringLiteral("2027-12-18T12:00:00Z");
        QCOMPARE(Billing::invoiceDetail(ahead, now), QStringLiteral("SI-0001 · 3 clips · made Dec 18, 2027"));
        // One minute before `now`, 11:59 against 12:00, so the age is a relative one again.
        // Passing `now` in keeps both cases independent of the real clock.
        ahead.createdAt = QStringLiteral("2026-12-18T11:59:00Z");
        QCOMPARE(Billing::invoiceDetail(ahead, now), QStringLiteral("SI-0001 · 3 clips · made 1 minute ago"));
    }

    void copyAndOpenTheLink()
    {
        QList<QUrl> opened;
        // Takes the place of the real browser, so that the address is recorded and nothing is
        // opened.
        m_store->setBrowserOpener([&](const QUrl &url) { opened.append(url); });
        InvoiceRow row(*m_store, invoice(QStringLiteral("in1"), QStringLiteral("open"),
                                         QStringLiteral("https://pay.example/i/1")));
        // Items are picked by position. For an open invoice with a link, 0 is the copy item and 1
        // the open item, as invoiceMenus() lists them.
        row.menu()->actions().at(0)->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://pay.example/i/1"));
        QCOMPARE(m_store->banner(), std::optional(Banner{QStringLiteral("Payment link copied"), false}));
        row.menu()->actions().at(1)->trigger();
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://pay.example/i/1"))});
    }

    void rowsAreKeptByIdAndFollowTheStore()
    {
        m_store->setWorkspaces({client(QStringLiteral("ws1"), QStringLiteral("Acme"))});
        Invoice other = invoice(QStringLiteral("x1"), QStringLiteral("open"), std::nullopt);
        other.workspaceId = QStringLiteral("ws2");
        m_store->setAllInvoices(
            {invoice(QStringLiteral("in1"), QStringLiteral("open"), std::nullopt), other});
        showPage();
        QVERIFY(pane()->invoicesSection()->isVisible());
        QCOMPARE(pane()->invoiceRows().size(), 1); // only the client's own
        InvoiceRow *first = pane()->invoiceRows().first();
        QCOMPARE(first->statusTag()->text(), QStringLiteral("Awaiting payment"));

        // A new invoice comes in front, so "in1" moves from place 0 to place 1 and turns paid at
        // once. Its widget must be the one made before: rows are matched by id, not by place, and
        // `first` would dangle if the row were made again.
        m_store->setAllInvoices({invoice(QStringLiteral("in2"), QStringLiteral("open"), std::nullopt),
                                 invoice(QStringLiteral("in1"), QStringLiteral("paid"), std::nullopt)});
        QCOMPARE(pane()->invoiceRows().size(), 2);
        QCOMPARE(pane()->invoiceRows().at(1), first);
        QCOMPARE(first->statusTag()->text(), QStringLiteral("Paid"));
        QCOMPARE(menuTexts(first), QStringList{QStringLiteral("Check Payment")});

        m_store->setAllInvoices({});
        QVERIFY(!pane()->invoicesSection()->isVisible());
        QVERIFY(pane()->invoiceRows().isEmpty());
    }

    // Years of invoices: rows exist for what the page shows; scrolled to its end the page shows the oldest
    // invoice's row, and a snapshot changes it in place.
    void longInvoiceListMakesTheRowsShown()
    {
        m_store->setWorkspaces({client(QStringLiteral("ws1"), QStringLiteral("Acme"))});
        QList<Invoice> invoices;
        // Id and number both carry the index, so a row or a spoken name can be traced to its place
        // in the list.
        for (int i = 0; i < 2000; ++i)
            invoices.append(invoice(QStringLiteral("in%1").arg(i), QStringLiteral("paid"), std::nullopt,
                                    QStringLiteral("SI-%1").arg(i)));
        m_store->setAllInvoices(invoices);
        showPage();
        QList<InvoiceRow *> rows = pane()->invoiceRows();
        // The bound only has to be far below 2000: it tells rows made for the visible part from
        // rows made for every invoice, without fixing their height.
        QVERIFY2(!rows.isEmpty() && rows.size() < 100, qPrintable(QString::number(rows.size())));
        QCOMPARE(rows.first()->invoice().id, QStringLiteral("in0"));
        // A screen reader hears a list of all of them, each by its period, number, total and status.
        QAccessibleInterface *list =
            QAccessible::queryAccessibleInterface(pane()->findChild<WindowedColumn *>());
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->childCount(), 2000);
        // The last item is asked for while the page is still scrolled to its top, so its name has
        // to come from the invoice and cannot depend on a row being shown. Looking the item up
        // again must give the same index.
        for (const int at : {0, 1999}) {
            QAccessibleInterface *item = list->child(at);
            QVERIFY(item);
            QCOMPARE(item->role(), QAccessible::ListItem);
            QCOMPARE(list->indexOfChild(item), at);
            QCOMPARE(item->text(QAccessible::Name),
                     QStringLiteral("March 2025, SI-%1, $525.00, Paid").arg(at));
        }

        QScrollBar *bar = m_page->findChild<QScrollArea *>()->verticalScrollBar();
        // As tall as all the rows, not only those made.
        QTRY_VERIFY(bar->maximum() > 1900 * rows.first()->height());
        // Scrolling may replace the row widgets, so the list is fetched again below and pointers
        // from before the jump are not used.
        bar->setValue(bar->maximum());
        rows = pane()->invoiceRows();
        QVERIFY2(!rows.isEmpty() && rows.size() < 100, qPrintable(QString::number(rows.size())));
        InvoiceRow *last = rows.last();
        QCOMPARE(last->invoice().id, QStringLiteral("in1999"));
        QVERIFY(last->isVisible());

        // Only the status changes. The row must be updated where it is, at the scrolled position,
        // so the same pointer is expected afterwards.
        invoices.last().status = QStringLiteral("open");
        m_store->setAllInvoices(invoices);
        QCOMPARE(pane()->invoiceRows().last(), last);
        QCOMPARE(last->statusTag()->text(), QStringLiteral("Awaiting payment"));
    }

    void typingAndFocusSurviveSnapshots()
    {
        m_store->setWorkspaces({client(QStringLiteral("ws1"), QStringLiteral("Acme"), usage(1, 0, 100))});
        showPage();
        // A widget has keyboard focus only in an active window. Without this wait the focus check
        // further down could fail for reasons that have nothing to do with the snapshot.
        QApplication::setActiveWindow(m_page.get());
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        BillingPane *before = pane();
        QLineEdit *field = pane()->clientField();
        field->setFocus();
        // The keys go in after the existing "Acme Ltd", and the pane's plan has the new name at
        // once, before any save has been answered.
        QTest::keyClicks(field, QStringLiteral(" and Sons"));
        QCOMPARE(pane()->plan().clientName, QStringLiteral("Acme Ltd and Sons"));

        // A snapshot with new usage (and the plan as the engine still has it) changes the usage in place.
        Workspace changed = client(QStringLiteral("ws1"), QStringLiteral("Acme"), usage(2, 0, 200));
        m_store->setWorkspaces({changed});
        // Had the pane been made again, the text, the cursor and the focus would be lost, and
        // `field` would point at a deleted widget.
        QCOMPARE(pane(), before);
        QCOMPARE(field->text(), QStringLiteral("Acme Ltd and Sons"));
        QVERIFY(field->hasFocus());
        QCOMPARE(pane()->deliveredLabel()->text(), QStringLiteral("2 clips"));
        QCOMPARE(pane()->totalLabel()->text(), QStringLiteral("$2.00"));
    }

    // A fee the money rule reads is stored and shown as stored; text it refuses stays in the field with what
    // is wrong under it, and the plan keeps its amount.
    void feesTakeOnlyWhatReadsAsAnAmount()
    {
        m_store->setWorkspaces({client(QStringLiteral("ws1"), QStringLiteral("Acme"))});
        showPage();
        MoneyField *fee = pane()->monthlyFee();
        QLineEdit *field = pane()->monthlyFeeField();
        QCOMPARE(field->text(), QStringLiteral("500"));
        // The rows run in order on one field, so a refused text expects the amount of the last
        // accepted row: "abc" leaves 1999, and "-5", the empty text and the huge number leave 101.
        // Accepted text is rewritten in its stored form: "12.5" becomes 12.50, and "1.005" rounds
        // up to 101 cents, shown as 1.01. The huge number is 9223372036854775808 in cents, one
        // more than a signed 64-bit integer holds.
        for (const auto &[typed, stored, shown, problem] :
             {std::tuple{"19.99", 1999, "19.99", ""},
              {"abc", 1999, "abc", "Enter the amount as a number, like 19.99."},
              {"12.5", 1250, "12.50", ""},
              {"1.005", 101, "1.01", ""},
              {"-5", 101, "-5", "Enter an amount of 0 or more."},
              {"", 101, "", "Enter an amount."},
              {"92233720368547758.08", 101, "92233720368547758.08", "That amount is too large."},
              {"0", 0, "0", ""}}) {
            field->setText(QString::fromUtf8(typed));
            // setText() does not emit this signal, which Qt sends when the user presses Enter or
            // leaves the field. The typed text is judged on it, so the test emits it.
            Q_EMIT field->editingFinished();
            QCOMPARE(pane()->plan().monthlyFee, qint64(stored));
            QCOMPARE(field->text(), QString::fromUtf8(shown));
            QCOMPARE(fee->problem(), QString::fromUtf8(problem));
            // Asks whether the label would be visible if the pane were, so the result does not
            // depend on the window being on screen.
            QCOMPARE(fee->problemLabel()->isVisibleTo(pane()), !fee->problem().isEmpty());
        }
        // A refused text is dropped when the currency changes what the fields show.
        field->setText(QStringLiteral("abc"));
        Q_EMIT field->editingFinished();
        pane()->currencyPicker()->setCurrentIndex(pane()->currencyPicker()->findData(QStringLiteral("eur")));
        // Selecting an index from code emits no activated(), which stands for a choice made by the
        // user, so it is sent by hand. The field then shows the stored amount again, the 0 from
        // the last row above.
        Q_EMIT pane()->currencyPicker()->activated(pane()->currencyPicker()->currentIndex());
        QCOMPARE(field->text(), QStringLiteral("0"));
        QVERIFY(!fee->isRefusing());
    }

    // What a refused fee says comes and goes on a line kept for it: no row below the field moves, so the
    // one under the pointer stays where it was.
    void aFeesSentenceMovesNothingBelowIt()
    {
        m_store->setWorkspaces({client(QStringLiteral("ws1"), QStringLiteral("Acme"))});
        showPage();
        m_page->resize(680, 560);
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        // The second fee is in the list although it is refused later itself: its own place must
        // hold both when the fee above it is refused and when it is.
        const QList<QWidget *> below{pane()->clipsIncludedBox(), pane()->extraClipFee(),
                                     pane()->dueDaysBox()};
        const auto places = [&] {
            QList<int> ys;
            for (QWidget *w : below)
                ys << w->mapTo(m_page.get(), QPoint(0, 0)).y();
            return ys;
        };
        const QList<int> before = places();
        // The first fee stays refused while the second is tried, so the second pass has both
        // sentences on show together.
        for (MoneyField *fee : {pane()->monthlyFee(), pane()->extraClipFee()}) {
            fee->edit()->setText(QStringLiteral("abc"));
            Q_EMIT fee->edit()->editingFinished();
            QVERIFY(fee->problemLabel()->isVisible());
            // A layout change is carried out by a posted event. Measuring before it has run would
            // find the old places and pass whatever the sentence did.
            QCoreApplication::processEvents();
            QCOMPARE(places(), before);
            // Read whole on its line.
            QCOMPARE(fee->problemLabel()->shownText(), fee->problem());
        }
        testsupport::saveScreenshot(m_page.get(), QStringLiteral("billing-fee-refused"));
        pane()->monthlyFeeField()->setText(QStringLiteral("5"));
        Q_EMIT pane()->monthlyFeeField()->editingFinished();
        QVERIFY(!pane()->monthlyFee()->isRefusing());
        QCoreApplication::processEvents();
        QCOMPARE(places(), before);
    }

    // Leaving a client without a plan stores the plan the form shows; refused fee text shows none.
    void aRefusedFeeStoresNoPlanOnLeaving()
    {
        opstest::HeldEngine engine;
        m_store->setClient(engine.client());
        Workspace acme = client(QStringLiteral("ws1"), QStringLiteral("Acme"));
        // A client that already has a plan sends nothing when left unedited, so the plan is
        // removed to reach the case where leaving would store one.
        acme.plan.reset();
        m_store->setWorkspaces({acme});
        showPage();
        pane()->monthlyFeeField()->setText(QStringLiteral("abc"));
        Q_EMIT pane()->monthlyFeeField()->editingFinished();
        m_page.reset();
        // Nothing can announce a request that does not come, so this waits a short time and
        // expects the wait to run out. The check after it shows that the store did not take a plan
        // locally either.
        QVERIFY(!engine.waitForRequests(1, 300));
        QCOMPARE(m_store->workspaces().first().plan, std::nullopt);
    }

    // A save the engine refused leaves the plan unsaved: leaving the pane sends it again.
    void aRefusedPlanIsSentAgainOnLeaving()
    {
        opstest::HeldEngine engine;
        m_store->setClient(engine.client());
        m_store->setWorkspaces({client(QStringLiteral("ws1"), QStringLiteral("Acme"))});
        showPage();
        pane()->dueDaysBox()->setValue(30);
        // The edit is sent by the pane itself after its short wait; the page is still open here.
        QVERIFY(engine.waitForRequests(1));
        engine.fail(0, QStringLiteral("The plan was refused."));
        // The banner shows that the refusal has reached the store. Leaving before that would test
        // a save still under way instead of a refused one.
        QTRY_VERIFY(m_store->banner());
        m_page.reset();
        QVERIFY(engine.waitForRequests(2));
        QCOMPARE(engine.requests().at(1).json().value("plan").toObject().value("due_days").toInt(), 30);
    }

    void steppersAndTheCurrencyShowWhatIsStored()
    {
        Workspace odd = client(QStringLiteral("ws1"), QStringLiteral("Acme"));
        // Values the form cannot show: 900 is above the stepper's limit of 500, and the currency
        // is not in the picker. The widgets show 500 and no selection, but the plan must keep 900
        // and "jpy", or merely opening the page would alter what is billed.
        odd.plan->clipsIncluded = 900;
        odd.plan->currency = QStringLiteral("jpy");
        odd.plan->monthlyFee = 5000;
        m_store->setWorkspaces({odd});
        showPage();
        QCOMPARE(pane()->currencyPicker()->currentIndex(), -1);
        QCOMPARE(pane()->monthlyFeeField()->text(), QStringLiteral("5,000")); // whole yen
        QCOMPARE(pane()->clipsIncludedBox()->value(), 500);
        QCOMPARE(pane()->plan(), *odd.plan); // the fill changed nothing

        QSpinBox *clips = pane()->clipsIncludedBox();
        clips->setValue(0);
        QCOMPARE(clips->text(), QStringLiteral("No limit"));
        // 0 is the lowest value and reads as "No limit", so a further step down has to stay there.
        clips->stepDown();
        QCOMPARE(clips->value(), 0);
        clips->setValue(12);
        QCOMPARE(clips->text(), QStringLiteral("12 a month"));
        QCOMPARE(pane()->plan().clipsIncluded, 12);
        QSpinBox *days = pane()->dueDaysBox();
        QCOMPARE(days->text(), QStringLiteral("14 days"));
        QCOMPARE(days->minimum(), 1);
        QCOMPARE(days->maximum(), 60);

        QComboBox *currency = pane()->currencyPicker();
        QCOMPARE(currency->itemText(0), QStringLiteral("USD"));
        // Only the signal is sent, so the pane has to take the currency from the index it carries.
        // The stored number is not converted: 5000 was 5,000 whole yen and is 50 euros once it
        // counts cents.
        Q_EMIT currency->activated(2);
        QCOMPARE(pane()->plan().currency, QStringLiteral("eur"));
        QCOMPARE(pane()->monthlyFeeField()->text(), QStringLiteral("50")); // 5000 cents now
    }

    // The plan is saved before the invoice is raised, one request after the other: the invoice is asked for
    // only once the engine has stored the plan, and not at all when it refused it.
    void anEditedPlanIsStoredBeforeTheInvoiceIsRaised()
    {
        opstest::HeldEngine engine;
        m_store->setClient(engine.client());
        // The button is enabled only with an amount to bill and invoicing set up, so the usage
        // total here and the settings below are both needed before createInvoice().
        Workspace acme = client(QStringLiteral("ws1"), QStringLiteral("Acme"), usage(1, 0, 50000));
        m_store->setWorkspaces({acme});
        m_store->setSettings(settings(QStringLiteral("test")));
        showPage();
        pane()->dueDaysBox()->setValue(30);
        // Called straight after the edit, while its save may still be waiting to go out, so
        // raising the invoice has to bring that save forward or wait for it.
        createInvoice();
        QVERIFY(engine.waitForRequests(1));
        QCOMPARE(engine.requests().at(0).method, QByteArray("PATCH"));
        QCOMPARE(engine.requests().at(0).target, QByteArray("/workspaces/ws1"));
        QCOMPARE(engine.requests().at(0).json().value("plan").toObject().value("due_days").toInt(), 30);
        // Nothing else goes out while the save is unanswered.
        QVERIFY(!engine.waitForRequests(2, 300));
        // The engine answers with the client as it has stored it, so the reply must carry the
        // edited 30 days and not the 14 the builder gave.
        acme.plan->dueDays = 30;
        engine.replyWith(0, acme);
        QVERIFY(engine.waitForRequests(2));
        QCOMPARE(engine.requests().at(1).method, QByteArray("POST"));
        QCOMPARE(engine.requests().at(1).target, QByteArray("/workspaces/ws1/invoices"));
        engine.replyWith(1, invoice(QStringLiteral("in1"), QStringLiteral("open"), std::nullopt));
        QTRY_COMPARE(m_store->banner(), std::optional(Banner{QStringLiteral("Invoice created"), false}));
    }

    void aRefusedSaveRaisesNoInvoice()
    {
        opstest::HeldEngine engine;
        m_store->setClient(engine.client());
        m_store->setWorkspaces({client(QStringLiteral("ws1"), QStringLiteral("Acme"), usage(1, 0, 50000))});
        m_store->setSettings(settings(QStringLiteral("live")));
        showPage();
        pane()->dueDaysBox()->setValue(30);
        createInvoice();
        QVERIFY(engine.waitForRequests(1));
        engine.fail(0, QStringLiteral("The plan was refused."));
        // The second value of the banner marks an error, unlike the false that comes with "Invoice
        // created".
        QTRY_COMPARE(m_store->banner(), std::optional(Banner{QStringLiteral("The plan was refused."), true}));
        // The invoice would bill the plan the engine still has, not the one on screen, so after a
        // refusal no second request may follow.
        QVERIFY(!engine.waitForRequests(2, 300));
        // The form keeps what was typed.
        QCOMPARE(pane()->plan().dueDays, 30);
    }

    // An unedited plan goes to no request: the invoice is raised at once.
    void anUneditedPlanRaisesTheInvoiceAlone()
    {
        opstest::HeldEngine engine;
        m_store->setClient(engine.client());
        m_store->setWorkspaces({client(QStringLiteral("ws1"), QStringLiteral("Acme"), usage(1, 0, 50000))});
        m_store->setSettings(settings(QStringLiteral("test")));
        showPage();
        createInvoice();
        QVERIFY(engine.waitForRequests(1));
        // The very first request is already the invoice, which shows that no plan save went ahead
        // of it.
        QCOMPARE(engine.requests().at(0).target, QByteArray("/workspaces/ws1/invoices"));
    }

private:
    // Presses "Create Invoice…" and confirms.
    void createInvoice()
    {
        // A failed check in this helper returns from the helper only, and the calling test goes on
        // to its own checks. It is not among the private slots, so Qt Test does not run it as a
        // test.
        QVERIFY(pane()->createButton()->isEnabled());
        pane()->createButton()->click();
        // The box can be looked up right after the click because the click returns while the box
        // is open; a box that blocked until answered would never let the test reach its buttons.
        auto *box = m_page->window()->findChild<QMessageBox *>(QStringLiteral("createInvoiceConfirmation"));
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Create this month's invoice in Stripe?"));
        // The button is found by its text, so the test does not depend on the order in which the
        // platform arranges the buttons.
        QAbstractButton *create = nullptr;
        for (QAbstractButton *button : box->buttons())
            create = button->text() == u"Create Invoice" ? button : create;
        QVERIFY(create);
        QCOMPARE(box->buttons().size(), 2); // with Cancel
        create->click();
    }
};

TAVO_TEST_MAIN(BillingViewsTest)
#include "test_billing_views.moc"
