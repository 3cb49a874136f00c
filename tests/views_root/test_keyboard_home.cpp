// Where the keyboard goes when the control that holds it is disabled, hidden or removed: in every place of
// the shell, to the page, never on to the next control of the chain (a queued post's "Cancel", the
// sidebar's client switcher), where the next Space would do what nobody chose.
#include "../support/TestMain.h"
#include "LayoutChecks.h"
#include "RootFixtures.h"

#include "Views/Client/ClientEditor.h"
#include "Views/Kit/KeyboardHome.h"
#include "Views/Publishing/PublishSheet.h"
#include "Views/Root/Requests.h"
#include "Views/Root/RootView.h"
#include "Views/Shell/AppShell.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <functional>

using namespace tavo;

namespace {

// The shell's content with a connected channel, posts queued on it and one out already, as Performance and
// the calendar show them with their "Cancel" buttons.
Snapshot withPosts()
{
    Snapshot s = roottest::twoClients();
    s.channels = QList<Channel>{roottest::acmeChannel(QStringLiteral("UTC"))};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto post = [&](const QString &id, const QString &clipId, const QString &status, int days) {
        return roottest::acmePost(id, clipId, status, now.addDays(days).toString(Qt::ISODate),
                                  now.addDays(-3).toString(Qt::ISODate));
    };
    Publication published =
        post(QStringLiteral("pub0"), QStringLiteral("c1"), QStringLiteral("published"), -1);
    published.publishedAt = published.scheduledAt;
    published.views = 1200;
    s.publications = QList<Publication>{
        post(QStringLiteral("pub1"), QStringLiteral("c4"), QStringLiteral("scheduled"), 1),
        post(QStringLiteral("pub2"), QStringLiteral("c5"), QStringLiteral("scheduled"), 2), published};
    return s;
}

QString describe(const QWidget *w)
{
    if (!w)
        return QStringLiteral("nothing");
    QString name = w->accessibleName();
    if (name.isEmpty())
        if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            name = button->text();
    if (name.isEmpty())
        name = w->objectName();
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), name);
}

bool isField(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           w->inherits("QTextEdit") || w->inherits("QPlainTextEdit");
}

// The controls inside `place` that Tab stops at and that are shown and enabled now: not the scrolling
// containers that hold them, nor anything in a window of its own. `skip` leaves out a part of `place`.
QList<QPointer<QWidget>> controlsIn(QWidget *place, const QWidget *skip = nullptr)
{
    QList<QPointer<QWidget>> controls;
    for (QWidget *w : place->findChildren<QWidget *>()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && !w->isWindow() &&
            w->window() == place->window() && !qobject_cast<QAbstractScrollArea *>(w) &&
            !(skip && skip->isAncestorOf(w)))
            controls.append(w);
    }
    return controls;
}

// Gives each of `controls` the keyboard, then disables it, and gives it the keyboard again and hides it:
// each time the keyboard must go to `home` (or what `home` hands it to), and a field disabled under it
// (while it works) has it back once it is enabled again. Answers how many times it went elsewhere.
int strayMoves(const QList<QPointer<QWidget>> &controls, QWidget *home)
{
    QWidget *expected = home;
    while (expected->focusProxy())
        expected = expected->focusProxy();
    const auto check = [&](QWidget *control, const char *how, const std::function<void()> &go,
                           const std::function<void()> &undo) {
        control->setFocus(Qt::TabFocusReason);
        // A control that hands the keyboard to a proxy of its own is tried through that proxy.
        if (QApplication::focusWidget() != control)
            return true;
        go();
        QWidget *now = QApplication::focusWidget();
        const bool home = now == expected;
        if (!home)
            qWarning("%s %s: the keyboard went to %s", how, qPrintable(describe(control)),
                     qPrintable(describe(now)));
        undo();
        if (home && isField(control) && QByteArray(how) == "disabled" &&
            QApplication::focusWidget() != control) {
            qWarning("the field %s did not get the keyboard back", qPrintable(describe(control)));
            return false;
        }
        return home;
    };
    int wrong = 0;
    for (const QPointer<QWidget> &control : controls) {
        if (!control || !control->isVisible() || !control->isEnabled())
            continue;
        wrong +=
            check(
                control, "disabled", [&] { control->setEnabled(false); }, [&] { control->setEnabled(true); })
                ? 0
                : 1;
        wrong += check(
                     control, "hidden", [&] { control->hide(); }, [&] { control->show(); })
                     ? 0
                     : 1;
    }
    return wrong;
}

} // namespace

class KeyboardHomeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<opstest::Home> m_home;
    std::unique_ptr<AppModel> m_store;
    std::unique_ptr<QMainWindow> m_window;
    RootView *m_root = nullptr;

private Q_SLOTS:
    void initTestCase() { m_home = std::make_unique<opstest::Home>(); }

    void init()
    {
        QSettings().clear();
        m_store = std::make_unique<AppModel>();
        roottest::enterShell(*m_store);
        m_store->setReadyWait(1, 1);
        m_store->apply(withPosts());
        m_window = roottest::mainWindow(*m_store, QSize(1100, 720), m_root);
    }

    void cleanup()
    {
        m_window.reset();
        m_root = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_store.reset();
    }

    // Every control of the page that can hold the keyboard is given it and then disabled, and given it
    // again and hidden: each time the page has the keyboard, and a field disabled under it (while it
    // works) has it back once it is enabled again.
    void aControlThatGoesLeavesTheKeyboardWithItsPage_data()
    {
        QTest::addColumn<int>("kind"); // a Screen::Kind; the video page for -1
        QTest::addColumn<int>("pane"); // the client page's pane, or -1
        QTest::newRow("library") << int(Screen::Kind::Library) << -1;
        QTest::newRow("video page") << -1 << -1;
        QTest::newRow("review") << int(Screen::Kind::Review) << -1;
        QTest::newRow("approved") << int(Screen::Kind::Approved) << -1;
        QTest::newRow("calendar") << int(Screen::Kind::Calendar) << -1;
        QTest::newRow("client strategy") << int(Screen::Kind::Client) << int(ClientEditor::Pane::Strategy);
        QTest::newRow("client brand") << int(Screen::Kind::Client) << int(ClientEditor::Pane::Brand);
        QTest::newRow("client channels") << int(Screen::Kind::Client) << int(ClientEditor::Pane::Channels);
        QTest::newRow("billing") << int(Screen::Kind::Billing) << -1;
        QTest::newRow("performance") << int(Screen::Kind::Performance) << -1;
    }
    void aControlThatGoesLeavesTheKeyboardWithItsPage()
    {
        QFETCH(int, kind);
        // An int, not a Screen: this file shares its build unit with others that declare Screen's type.
        const Screen screen = kind < 0 ? Screen::video(QStringLiteral("v1")) : Screen::of(Screen::Kind(kind));
        QFETCH(int, pane);
        m_store->go(screen);
        QVERIFY(roottest::showActive(m_window.get()));
        AppShell *shell = m_root->shell();
        QWidget *page = shell->detailPage();
        if (pane >= 0) {
            auto *editor = page->findChild<ClientEditor *>();
            QVERIFY(editor);
            editor->paneButton(ClientEditor::Pane(pane))->click();
        }
        QVERIFY(roottest::settleLayouts());
        const QList<QPointer<QWidget>> controls = controlsIn(page);
        QVERIFY2(controls.size() >= 2, qPrintable(QString::number(controls.size())));
        const int wrong = strayMoves(controls, page);
        QCOMPARE(wrong, 0);

        // A control removed outright leaves the keyboard with nobody for a moment; then the page has it.
        auto *extra = new QPushButton(QStringLiteral("Extra"), page);
        extra->show();
        extra->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), extra);
        delete extra;
        QWidget *expected = page;
        while (expected->focusProxy())
            expected = expected->focusProxy();
        QTRY_COMPARE(QApplication::focusWidget(), expected);
    }

    // Outside a page the same holds: in a sheet the sheet keeps the keyboard, and in the main window outside
    // its page (the sidebar) the window does. Return and Esc still reach the sheet there; Space reaches no
    // button.
    void aControlThatGoesLeavesTheKeyboardWithItsSheetOrWindow_data()
    {
        QTest::addColumn<QString>("place");
        QTest::newRow("sidebar") << QStringLiteral("sidebar");
        QTest::newRow("notes") << QStringLiteral("notes");
        QTest::newRow("cut playground") << QStringLiteral("playground");
        QTest::newRow("publish") << QStringLiteral("publish");
        QTest::newRow("picture request") << QStringLiteral("request");
    }
    void aControlThatGoesLeavesTheKeyboardWithItsSheetOrWindow()
    {
        QFETCH(QString, place);
        QVERIFY(roottest::showActive(m_window.get()));
        QWidget *home = nullptr;
        const QWidget *skip = nullptr;
        if (place == u"sidebar") {
            home = m_window.get();
            skip = m_root->shell()->detailPage();
        } else if (place == u"notes") {
            m_root->shell()->openNotes();
            home = m_root->shell()->notesSheet();
        } else if (place == u"playground") {
            m_store->setPlayground(Requests::empty());
            home = m_root->playgroundSheet();
        } else if (place == u"publish") {
            // Acme publishes to a channel of its own: the sheet shows its form.
            Snapshot s = withPosts();
            s.rev = 2;
            Publishing publishing;
            publishing.channel = YouTubeChannel{QStringLiteral("UC1"), QStringLiteral("Acme Shorts"), {}, {}};
            s.workspaces[0].publishing = publishing;
            m_store->apply(s);
            // Owned by the window, as the video page's is.
            auto *sheet = new PublishSheet(*m_store, m_store->approved(QStringLiteral("v1")), m_window.get());
            sheet->open();
            home = sheet;
        } else {
            Snapshot s = withPosts();
            s.rev = 2;
            s.requests = QList<ResourceRequest>{roottest::logoRequest()};
            m_store->apply(s);
            home = m_root->requestSheet();
        }
        QVERIFY(home);
        QTRY_VERIFY(home->isVisible());
        if (home != m_window.get()) {
            QApplication::setActiveWindow(home);
            QVERIFY(QTest::qWaitForWindowActive(home));
        }
        QVERIFY(roottest::settleLayouts());
        const QList<QPointer<QWidget>> controls = controlsIn(home, skip);
        QVERIFY2(controls.size() >= 2, qPrintable(QString::number(controls.size())));
        QCOMPARE(strayMoves(controls, home), 0);

        if (home != m_window.get()) {
            // A part removed outright: the sheet has the keyboard once it is gone.
            auto *extra = new QPushButton(QStringLiteral("Extra"), home);
            extra->show();
            extra->setFocus(Qt::TabFocusReason);
            QCOMPARE(QApplication::focusWidget(), extra);
            delete extra;
            QTRY_COMPARE(QApplication::focusWidget(), home);
            // The sheet holding the keyboard itself still closes on Esc.
            const QPointer<QWidget> sheet = home;
            QTest::keyClick(home, Qt::Key_Escape);
            QTRY_VERIFY(!sheet || !sheet->isVisible());
        }
    }

    // A control that goes while its window waits behind another (a file chooser over the cut playground,
    // the playground over the main window) leaves nothing to Qt's hand-on either: when the window has the
    // keyboard again, its home holds it, not the button after the one that went. (A field Qt hands it to
    // keeps it, as one the code chose meanwhile would: no Space acts there.)
    void aControlThatGoesWhileItsWindowIsInactiveLeavesTheKeyboardHome_data()
    {
        QTest::addColumn<QString>("place");
        QTest::newRow("page") << QStringLiteral("page");
        QTest::newRow("cut playground") << QStringLiteral("playground");
    }
    void aControlThatGoesWhileItsWindowIsInactiveLeavesTheKeyboardHome()
    {
        QFETCH(QString, place);
        m_store->go(Screen::of(Screen::Kind::Calendar));
        QVERIFY(roottest::showActive(m_window.get()));
        QWidget *home = m_root->shell()->detailPage();
        if (place == u"playground") {
            m_store->setPlayground(Requests::empty());
            home = m_root->playgroundSheet();
            QVERIFY(home);
            QTRY_VERIFY(home->isVisible());
        }
        QWidget *window = home->window();
        QVERIFY(roottest::settleLayouts());
        QWidget *expected = home;
        while (expected->focusProxy())
            expected = expected->focusProxy();
        // Another window of the application over it, as a file chooser is.
        QWidget chooser;
        chooser.resize(200, 100);
        int wrong = 0;
        const QList<QPointer<QWidget>> controls = controlsIn(home);
        QVERIFY(controls.size() >= 2);
        for (const QPointer<QWidget> &control : controls) {
            for (const bool hide : {false, true}) {
                if (!control || !control->isVisible() || !control->isEnabled())
                    continue;
                QApplication::setActiveWindow(window);
                QVERIFY(QTest::qWaitForWindowActive(window));
                control->setFocus(Qt::TabFocusReason);
                if (QApplication::focusWidget() != control)
                    continue;
                QVERIFY(roottest::showActive(&chooser));
                if (hide)
                    control->hide();
                else
                    control->setEnabled(false);
                chooser.hide();
                QApplication::setActiveWindow(window);
                QVERIFY(QTest::qWaitForWindowActive(window));
                QWidget *now = QApplication::focusWidget();
                if (now != expected && !(now && isField(now))) {
                    ++wrong;
                    qWarning("%s %s behind another window: the keyboard went to %s",
                             hide ? "hidden" : "disabled", qPrintable(describe(control)),
                             qPrintable(describe(now)));
                }
                if (hide)
                    control->show();
                else
                    control->setEnabled(true);
            }
        }
        QCOMPARE(wrong, 0);
    }
};

TAVO_TEST_MAIN(KeyboardHomeTest)
#include "test_keyboard_home.moc"
