// Where the keyboard goes when the control that holds it is disabled, hidden or removed: in every place of
// the shell, to the page, never on to the next control of the chain (a queued post's "Cancel", the
// sidebar's client switcher), where the next Space would do what nobody chose.
#include "../support/TestMain.h"
#include "LayoutChecks.h"
#include "RootFixtures.h"

#include "Views/Client/ClientEditor.h"
#include "Views/Kit/KeyboardHome.h"
#include "Views/Root/RootView.h"
#include "Views/Shell/AppShell.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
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
    Channel channel;
    channel.id = QStringLiteral("ch1");
    channel.workspaceId = QStringLiteral("w1");
    channel.platform = QStringLiteral("youtube");
    channel.title = QStringLiteral("Acme Shorts");
    channel.role = QStringLiteral("main");
    channel.status = QStringLiteral("connected");
    channel.schedule.slots = {QStringLiteral("09:00"), QStringLiteral("17:00")};
    channel.schedule.timezone = QStringLiteral("UTC");
    channel.schedule.perDay = 1;
    s.channels = QList<Channel>{channel};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto post = [&](const QString &id, const QString &clipId, const QString &status, int days) {
        Publication p;
        p.id = id;
        p.workspaceId = QStringLiteral("w1");
        p.clipId = clipId;
        p.channelId = QStringLiteral("ch1");
        p.platform = QStringLiteral("youtube");
        p.title = QStringLiteral("Post ") + clipId;
        p.privacy = QStringLiteral("public");
        p.status = status;
        p.scheduledAt = now.addDays(days).toString(Qt::ISODate);
        p.createdAt = now.addDays(-3).toString(Qt::ISODate);
        return p;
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
        QList<QPointer<QWidget>> controls;
        for (QWidget *w : page->findChildren<QWidget *>()) {
            // Controls, not the scrolling containers that hold them.
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && !w->isWindow() &&
                !qobject_cast<QAbstractScrollArea *>(w))
                controls.append(w);
        }
        QVERIFY2(controls.size() >= 2, qPrintable(QString::number(controls.size())));

        const auto check = [&](QWidget *control, const char *how, const std::function<void()> &go,
                               const std::function<void()> &undo) {
            control->setFocus(Qt::TabFocusReason);
            // A control that hands the keyboard to a proxy of its own is tried through that proxy.
            if (QApplication::focusWidget() != control)
                return true;
            go();
            QWidget *now = QApplication::focusWidget();
            // The page, or what it hands the keyboard to (the review form's own keys).
            QWidget *expected = page;
            while (expected->focusProxy())
                expected = expected->focusProxy();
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
            wrong += check(
                         control, "disabled", [&] { control->setEnabled(false); },
                         [&] { control->setEnabled(true); })
                         ? 0
                         : 1;
            wrong += check(
                         control, "hidden", [&] { control->hide(); }, [&] { control->show(); })
                         ? 0
                         : 1;
        }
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
};

TAVO_TEST_MAIN(KeyboardHomeTest)
#include "test_keyboard_home.moc"
