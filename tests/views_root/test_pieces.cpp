// The parts of the main window one at a time: the set-up screen, onboarding, the sidebar (rows, counts, the
// client switcher, the status foot), the paste-link bar and the videos place.
#include "../support/Screenshots.h"
#include "../support/TestMain.h"
#include "RootFixtures.h"
#include "Views/Kit/ThemedLabel.h"

#include "Views/Kit/KeyCap.h"
#include "Views/Kit/PlainToolTip.h"
#include "Views/Kit/StageTrack.h"
#include "Views/Onboarding/OnboardingView.h"
#include "Views/Places/PasteLinkBar.h"
#include "Views/Places/VideosPlace.h"
#include "Views/Root/Motion.h"
#include "Views/Root/WindowCommands.h"
#include "Views/Root/Wordmark.h"
#include "Views/Setup/SetupView.h"
#include "Views/Sidebar/ClientSwitcher.h"
#include "Views/Sidebar/PlaceRow.h"
#include "Views/Sidebar/SidebarView.h"
#include "Views/Sidebar/StatusFoot.h"
#include "Views/Sidebar/WorkspaceColors.h"
#include "Views/Theme.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

using namespace tavo;

namespace {

// The rise under way on `widget` or the nearest of its ancestors; null once it has ended.
RiseEffect *risingAncestor(QWidget *widget)
{
    // Starts with the widget itself and climbs to the window. A null widget, or one without a
    // RiseEffect above it, gives null.
    for (; widget; widget = widget->parentWidget()) {
        if (auto *rise = qobject_cast<RiseEffect *>(widget->graphicsEffect()))
            return rise;
    }
    return nullptr;
}

// Allows a difference of 8 in each of red, green, blue and alpha, so slight blending at an edge
// still counts as the same colour: 200 against 208 matches, 200 against 209 does not.
bool sameColour(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 &&
           qAbs(a.blue() - b.blue()) <= 8 && qAbs(a.alpha() - b.alpha()) <= 8;
}

// Qt keeps the interface and owns it, so callers must not delete it. It stays bound to the object
// and reads its present state.
QAccessibleInterface *accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

} // namespace

// Each test builds one view on a fresh store, changes the store or clicks in the view, and reads
// the result from the other side. Functions ending in _data fill the table for the test of the
// same name, which runs once per row.
class PiecesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<opstest::Home> m_home;
    // Made anew for each test and each row, so neither revisions nor selections carry over.
    std::unique_ptr<AppModel> m_store;
    AppModel &store() { return *m_store; }

private Q_SLOTS:
    void initTestCase() { m_home = std::make_unique<opstest::Home>(); }

    void init()
    {
        // Cleared before the store is created, so a flag saved by an earlier test, such as
        // "onboardingDone", is gone by then.
        QSettings().clear();
        m_store = std::make_unique<AppModel>();
        roottest::enterShell(store());
        // The common starting point: the clients Acme and Beta, with Acme open. Tests that need
        // other data apply a further snapshot with a higher number.
        store().apply(roottest::twoClients());
    }

    void cleanup()
    {
        // The views are locals of the tests and gone by now. What they left to deleteLater() is
        // deleted here, while the store still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_store.reset();
    }

    // ---- set-up screen

    void setupProgress_data()
    {
        // `detail` is the engine's text and `percent` the figure for the whole set-up, so the two
        // differ: 40% of the speech step is 57% overall.
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<QString>("activeDetail");
        QTest::newRow("runtime, no figure") << "runtime"
                                            << "Preparing"
                                            << "5%"
                                            << "Step 1 of 3"
                                            << "Preparing";
        QTest::newRow("speech at 40") << "speech"
                                      << "40% downloaded"
                                      << "57%"
                                      << "Step 2 of 3"
                                      << "40% downloaded";
        QTest::newRow("aligner done") << "aligner"
                                      << "100%"
                                      << "100%"
                                      << "Step 3 of 3"
                                      << "100%";
        // The cap applies to the overall figure alone; the row's detail still repeats the text as
        // it came, "150%".
        QTest::newRow("over 100 is capped") << "aligner"
                                            << "150%"
                                            << "100%"
                                            << "Step 3 of 3"
                                            << "150%";
        // The figure is taken from the digits right before the sign, so "12.5%" counts as 5. That
        // is why 37% is expected here, less than the 57% for a detail of 40%.
        QTest::newRow("decimal: digits before the %") << "speech"
                                                      << "12.5% of 3 GB"
                                                      << "37%"
                                                      << "Step 2 of 3"
                                                      << "12.5% of 3 GB";
        // An unknown name takes the first step's place in everything: its 5%, its footer and, as
        // the detail is empty, its own description.
        QTest::newRow("unknown step counts as the first") << "mystery"
                                                          << ""
                                                          << "5%"
                                                          << "Step 1 of 3"
                                                          << "Finds, frames and cuts your clips";
        // Without a figure the step still counts for something: 43% lies between the 37% and the
        // 57% of the speech rows above.
        QTest::newRow("empty detail shows the step's own") << "speech"
                                                           << ""
                                                           << "43%"
                                                           << "Step 2 of 3"
                                                           << "Turns speech into text, about 3 GB";
    }
    void setupProgress()
    {
        QFETCH(QString, step);
        QFETCH(QString, detail);
        QFETCH(QString, percent);
        QFETCH(QString, footer);
        QFETCH(QString, activeDetail);
        SetupView view({step, detail}, false);
        QCOMPARE(view.percentText(), percent);
        QCOMPARE(view.footerText(), footer);
        // Rows before this index are done and rows after it wait. For "speech" the index is 1, so
        // the three rows read Done, Active, Waiting.
        const int current = SetupView::currentIndex(step);
        for (int i = 0; i < 3; ++i) {
            const auto expected = i < current    ? SetupView::RowState::Done
                                  : i == current ? SetupView::RowState::Active
                                                 : SetupView::RowState::Waiting;
            QCOMPARE(view.rowState(i), expected);
        }
        QCOMPARE(view.rowDetail(current), activeDetail);
        // The labels on screen are read as well as the accessors, so a right value that never
        // reaches its label still fails.
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("percent"))->text(), percent);
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("stepFooter"))->text(), footer);
    }

    // The active step's detail, which may say why the set-up stopped, shows whole and wrapped.
    void setupDetailShowsWhole()
    {
        SetupView view({QStringLiteral("runtime"), roottest::kLongFailure}, false);
        view.resize(1100, 720);
        QVERIFY(roottest::showActive(&view));
        // The index is part of the label's object name: "runtime" is the first step, so the label
        // sought is "stepDetail0".
        const int current = SetupView::currentIndex(QStringLiteral("runtime"));
        const QString why = roottest::notShownWhole(
            view.findChild<QLabel *>(QStringLiteral("stepDetail%1").arg(current)), roottest::kLongFailure);
        // notShownWhole() returns the reason as text, and an empty one means the whole message is
        // visible.
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    // The wordmark's watermark is a faint silhouette: nowhere brighter than white at 4.5 % over black.
    void setupWatermarkStaysFaint()
    {
        if (Wordmark::image().isNull())
            QSKIP("the build has no wordmark picture");
        SetupView view({QStringLiteral("runtime"), {}}, false);
        view.resize(1280, 820);
        QImage background(view.size(), QImage::Format_RGB32);
        // The view alone, without its labels: only what its own painting puts down.
        view.render(&background, {}, {}, QWidget::DrawWindowBackground);
        int brightest = 0;
        // Only the lower half is searched, from row 410 of 820 down, so brighter painting above it
        // does not count.
        for (int y = background.height() / 2; y < background.height(); ++y)
            for (int x = 0; x < background.width(); ++x)
                brightest = qMax(brightest, qGray(background.pixel(x, y)));
        QVERIFY(brightest > 0); // the watermark is there
        // 4.5 % of 255 is about 11.5; the limit of 13 leaves a little room for rounding and
        // scaling.
        QVERIFY2(brightest <= 13, qPrintable(QString::number(brightest)));
    }

    // The second argument picks the wording: false for the first set-up, true for an update, which
    // has another headline and explanation and no caption.
    void setupWording()
    {
        SetupView first({QStringLiteral("runtime"), {}}, false);
        QCOMPARE(first.headline(),
                 QStringList({QStringLiteral("SETTING UP"), QStringLiteral("YOUR STUDIO")}));
        QVERIFY(first.explanation().startsWith(QLatin1String("A one-time download of about 4 GB")));
        QVERIFY(first.showsCaption());
        SetupView update({QStringLiteral("runtime"), {}}, true);
        QCOMPARE(update.headline(), QStringList({QStringLiteral("FINISHING THE"), QStringLiteral("UPDATE")}));
        QVERIFY(update.explanation().startsWith(QLatin1String("tavo is bringing its engine up to date.")));
        QVERIFY(!update.showsCaption());
        // The caption changes every 2.4 s, counted from 1 January 2001, and wraps after four.
        const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        // The times tried are 100, 2500, 4900, 7300 and 9700 ms. Each lies 100 ms inside its 2400
        // ms span, away from the edges, and the fifth span comes round to caption 0.
        const int expected[] = {0, 1, 2, 3, 0};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(SetupView::captionIndex(reference.addMSecs(qint64(i) * 2400 + 100)), expected[i]);
    }

    // ---- onboarding

    void onboardingAdvancesOnSignIn()
    {
        // init() leaves the store signed in, and a view built then would skip this step. Both
        // values are therefore taken back before the view is made.
        store().setSignedIn(false);
        store().setAccount(std::nullopt);
        OnboardingView view(store(), OnboardingView::Step::SignIn);
        QVERIFY(roottest::showActive(&view));
        QCOMPARE(view.step(), OnboardingView::Step::SignIn);
        QVERIFY(view.signInButton()->isVisibleTo(&view));
        // While the browser sign-in is under way, the waiting row stands in the button's place, so
        // it cannot be started twice.
        store().setSigningIn(true);
        QVERIFY(view.waitingRow()->isVisibleTo(&view));
        QVERIFY(!view.signInButton()->isVisibleTo(&view));
        store().setSigningIn(false);
        AccountStanding account;
        account.email = QStringLiteral("editor@example.com");
        store().setAccount(account);
        // Nothing is called on the view here: it has to follow the store by itself and move on to
        // the client step.
        store().setSignedIn(true);
        QCOMPARE(view.step(), OnboardingView::Step::Client);
        QVERIFY(view.clientField()->hasFocus());
        // The new step starts transparent 12 below its place and rises into it.
        RiseEffect *rise = risingAncestor(view.clientField());
        // Looked up before the event loop runs again, so the animation has not taken a step and
        // its progress is still exactly 0.
        QVERIFY(rise);
        QCOMPARE(rise->progress(), 0.0);
        QCOMPARE(rise->offset(), 12.0);
        // The effect is taken off the widget at the end of the rise, so finding none means that
        // the step is in place. The check is repeated until then.
        QTRY_VERIFY(!risingAncestor(view.clientField()));
        QCOMPARE(view.signedInLabel()->text(), QStringLiteral("Signed in as editor@example.com"));
        // Signing out elsewhere leaves the step where it is.
        store().setSignedIn(false);
        QCOMPARE(view.step(), OnboardingView::Step::Client);
    }

    void onboardingResumesWhenSignedIn_data()
    {
        // A real name is offered for editing, while the default "My Clips" leaves the field empty,
        // ready for a name.
        QTest::addColumn<QString>("clientName");
        QTest::addColumn<QString>("field");
        QTest::newRow("named client") << "Acme"
                                      << "Acme";
        QTest::newRow("the default client") << "My Clips"
                                            << "";
    }
    void onboardingResumesWhenSignedIn()
    {
        QFETCH(QString, clientName);
        QFETCH(QString, field);
        Snapshot snapshot = roottest::twoClients(2);
        snapshot.workspaces[0].name = clientName;
        store().apply(snapshot);
        OnboardingView view(store(), OnboardingView::Step::SignIn);
        view.show();
        // The view was asked for the sign-in step but opens on the client step, because the store
        // is already signed in.
        QCOMPARE(view.step(), OnboardingView::Step::Client);
        QCOMPARE(view.clientField()->text(), field);
        // Here the step was there from the start. The field takes the keyboard when the view moves
        // on to the step, as onboardingAdvancesOnSignIn() checks.
        QVERIFY(!view.clientField()->hasFocus());
    }

    // Only a new, non-blank name is saved; the step moves on either way.
    void onboardingNamesTheClient_data()
    {
        // `saved` is the name in the store afterwards. The open client is Acme, so "Acme" in the
        // second row means that the blank entry changed nothing.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("new name, trimmed") << "  Nova Studio \t"
                                           << "Nova Studio";
        QTest::newRow("only spaces") << "   "
                                     << "Acme";
        QTest::newRow("the present name") << "Acme"
                                          << "Acme";
    }
    void onboardingNamesTheClient()
    {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        OnboardingView view(store(), OnboardingView::Step::Client);
        view.show();
        view.clientField()->setText(typed);
        // Return in the field does what the continue button does, so the test needs no click.
        QTest::keyClick(view.clientField(), Qt::Key_Return);
        QCOMPARE(view.step(), OnboardingView::Step::Video);
        QCOMPARE(store().workspace()->name, saved);
        // Without a running engine a new name waits for the next one, which nothing calls a failure.
        QCOMPARE(store().banner(), std::nullopt);
    }

    void onboardingWithoutAClient()
    {
        // An empty snapshot stands for an engine that has not answered yet: there is no client to
        // name, and the button waits.
        store().apply(Snapshot{});
        OnboardingView view(store(), OnboardingView::Step::Client);
        view.show();
        QVERIFY(!view.continueButton()->isEnabled());
        QVERIFY(view.startingRow()->isVisibleTo(&view));
        view.clientField()->setText(QStringLiteral("Nova"));
        // Return moves on although the button is disabled, so nobody is held up by a slow start.
        // The typed name has no client to go to, and no banner complains.
        QTest::keyClick(view.clientField(), Qt::Key_Return);
        QCOMPARE(view.step(), OnboardingView::Step::Video);
        QVERIFY(!store().banner());
        // The button follows the store even after the view has left its step, so it is ready again
        // once clients arrive.
        store().apply(roottest::twoClients(3));
        QVERIFY(view.continueButton()->isEnabled());
    }

    // A start that failed shows on every step, with its cause and "Try Again", where "Starting tavo…" would
    // otherwise wait for good; a new start takes it away, and the wait shows again.
    void onboardingSaysTheEngineFailed()
    {
        store().apply(Snapshot{});
        const QString why = QStringLiteral(
            "The engine stopped during startup: the engine's port was in use. Details are in engine.log.");
        store().setEngineState(EngineState::failed(why));
        // A view is built for each step with the failure already in the store; the second half of
        // the test lets it come and go while a view is showing.
        for (const auto step :
             {OnboardingView::Step::SignIn, OnboardingView::Step::Client, OnboardingView::Step::Video}) {
            OnboardingView view(store(), step);
            view.show();
            QVERIFY(view.engineFailure()->isVisibleTo(&view));
            QCOMPARE(view.engineFailureMessage()->text(), why);
            QVERIFY(view.tryAgainButton()->isVisibleTo(&view));
            QVERIFY(view.tryAgainButton()->isEnabled());
        }

        OnboardingView view(store(), OnboardingView::Step::Client);
        view.show();
        QVERIFY(!view.startingRow()->isVisibleTo(&view));
        QVERIFY(!view.continueButton()->isEnabled());
        // From here on the same view must follow each change of state: failure to waiting, and
        // back again.
        store().setEngineState(EngineState::starting());
        QVERIFY(!view.engineFailure()->isVisibleTo(&view));
        QVERIFY(view.startingRow()->isVisibleTo(&view));
        // Failing while the step shows, the wait gives way to the failure.
        store().setEngineState(EngineState::failed(why));
        QVERIFY(view.engineFailure()->isVisibleTo(&view));
        QVERIFY(!view.startingRow()->isVisibleTo(&view));
    }

    void onboardingFirstVideo_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("link"); // empty: nothing happens
        QTest::newRow("link with spaces around")
            << "  https://youtu.be/abc  " << true << "https://youtu.be/abc";
        QTest::newRow("spaces only") << "   " << false << QString();
        // Blanks alone keep the button off, but line breaks alone turn it on. The handler
        // therefore has to find the link empty by itself and do nothing.
        QTest::newRow("line breaks only") << "\n\n" << true << QString();
    }
    void onboardingFirstVideo()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        QFETCH(QString, link);
        OnboardingView view(store(), OnboardingView::Step::Video);
        view.show();
        // Set back by hand, so that a true value further down can come only from cutLink().
        store().setOnboardingDone(false);
        view.linkField()->setText(typed);
        QCOMPARE(view.cutButton()->isEnabled(), enabled);
        // Called directly instead of through the button, so the row whose button is disabled also
        // tests the handler.
        view.cutLink();
        QCOMPARE(store().onboardingDone(), !link.isEmpty());
        // The flag has to reach the saved settings as well as the store, or onboarding would come
        // back at the next start.
        QCOMPARE(QSettings().value(QStringLiteral("onboardingDone")).toBool(), !link.isEmpty());
        QCOMPARE(store().playground().has_value(), !link.isEmpty());
        if (!link.isEmpty()) {
            QCOMPARE(store().playground()->link, link);
            // A playground request can name a link or a file; this one must carry the link alone.
            QVERIFY(!store().playground()->file);
        }
    }

    void onboardingSkip()
    {
        OnboardingView view(store(), OnboardingView::Step::Video);
        view.show();
        store().setOnboardingDone(false);
        // Skipping ends onboarding exactly as a first link does, in the store and in the settings,
        // but opens no playground.
        view.skipButton()->click();
        QVERIFY(store().onboardingDone());
        QVERIFY(QSettings().value(QStringLiteral("onboardingDone")).toBool());
        QVERIFY(!store().playground());
    }

    // A window shorter than the step shrinks the headline as a whole, to no less than 0.6 of its size, and
    // scrolls the rest; the layout never squeezes the headline's lines off. Given room, it is full size
    // again.
    void onboardingInAShortWindow()
    {
        AccountStanding account;
        account.email = QStringLiteral("editor@example.com");
        store().setAccount(account);
        OnboardingView view(store(), OnboardingView::Step::Client);
        view.resize(1280, 820);
        QVERIFY(roottest::showActive(&view));
        auto settle = [] {
            // One pass can post new layout requests, for instance when a changed headline alters
            // the page around it. Eight passes let such chains run out.
            for (int i = 0; i < 8; ++i)
                QCoreApplication::sendPostedEvents();
        };
        settle();
        QWidget *headline = nullptr;
        // More than one widget may bear this name, so the one on the step now showing is picked by
        // its visibility.
        for (QWidget *w : view.findChildren<QWidget *>(QStringLiteral("headline"))) {
            if (w->isVisible())
                headline = w;
        }
        QVERIFY(headline);
        const int full = headline->height();
        // A much taller window must not change the height, which shows that 820 already gave the
        // full size to compare with.
        view.resize(1280, 1600);
        settle();
        QCOMPARE(headline->height(), full);

        // Moves the widget's rectangle into the view's coordinates; a widget that is partly
        // scrolled out does not count as in view.
        auto inView = [&](QWidget *w) {
            return view.rect().contains(QRect(w->mapTo(&view, QPoint()), w->size()));
        };
        view.resize(900, 420);
        settle();
        // Equal to its size hint means that the headline chose to be smaller. A layout that
        // squeezed it would leave it below the hint and cut its lines.
        QCOMPARE(headline->height(), headline->sizeHint().height());
        QVERIFY2(headline->height() < full, qPrintable(QString::number(headline->height())));
        // Rounded down, so that a fraction of a pixel cannot fail the test: a full height of 111
        // allows 66.
        QVERIFY(headline->height() >= qFloor(full * 0.6));
        QVERIFY(inView(headline));
        auto *scroll = view.findChild<QScrollArea *>();
        QVERIFY(scroll);
        QVERIFY(scroll->verticalScrollBar()->isVisible());
        // The button may lie below the edge of so short a window, but scrolling has to bring the
        // whole of it into view.
        scroll->ensureWidgetVisible(view.continueButton(), 0, 0);
        settle();
        QVERIFY(inView(view.continueButton()));
        QCOMPARE(headline->height(), headline->sizeHint().height());

        view.resize(1280, 820);
        settle();
        // Shrinking must not be a one-way street: back at the first size, the headline has its
        // first height and the scroll bar is gone.
        QCOMPARE(headline->height(), full);
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
    }

    // ---- sidebar

    // The longest name a user can type fits the sidebar: it ends in an ellipsis and the switcher's other
    // parts stay in view.
    void sidebarTakesTheLongestClientName()
    {
        Snapshot s = roottest::twoClients(store().rev().value_or(0) + 1);
        // The words and their blank are 32 characters, so four repeats make 128, cut to 120.
        s.workspaces.first().name =
            QString(QStringLiteral("Northwind Traders International ")).repeated(4).left(120);
        store().apply(s);
        SidebarView sidebar(store());
        sidebar.resize(240, 700);
        QVERIFY(roottest::showActive(&sidebar));
        QApplication::processEvents();
        ThemedLabel *name = nullptr;
        for (ThemedLabel *label : sidebar.findChildren<ThemedLabel *>()) {
            // text() still holds the whole name while shownText() is what gets painted, so the
            // label can be found by the one and judged by the other.
            if (label->text() == s.workspaces.first().name)
                name = label;
        }
        QVERIFY(name);
        QVERIFY2(name->shownText().endsWith(QChar(0x2026)), qPrintable(name->shownText()));
        const QRect inSidebar(name->mapTo(&sidebar, QPoint(0, 0)), name->size());
        QVERIFY(sidebar.rect().contains(inSidebar));
        // The name must not push its neighbours out: each visible button has to lie wholly inside
        // the 240 pixel sidebar.
        for (QAbstractButton *button : sidebar.findChildren<QAbstractButton *>()) {
            if (!button->isVisible())
                continue;
            const QRect r(button->mapTo(&sidebar, QPoint(0, 0)), button->size());
            QVERIFY2(sidebar.rect().contains(r), qPrintable(button->objectName() + button->text()));
        }
        testsupport::saveScreenshot(&sidebar, QStringLiteral("sidebar-long-client-name"));
        store().apply(roottest::twoClients(store().rev().value_or(0) + 1));
    }

    void sidebarRowsAndCounts()
    {
        SidebarView sidebar(store());
        sidebar.resize(240, 700);
        sidebar.show();
        // The three match the two for Acme and the one for Beta that the client switcher's menu
        // shows.
        QCOMPARE(sidebar.row(QStringLiteral("Review"))->count(), 3);
        QCOMPARE(sidebar.row(QStringLiteral("Approved"))->count(), 2);
        QCOMPARE(sidebar.row(QStringLiteral("Library"))->count(), 0);
        QCOMPARE(sidebar.row(QStringLiteral("Calendar"))->count(), 0);
        QVERIFY(sidebar.row(QStringLiteral("Library"))->isSelected());

        // The Review badge is ink on the accent, and black on black at 12 % once selected; Approved is
        // primary on the strong fill.
        PlaceRow *review = sidebar.row(QStringLiteral("Review"));
        QCOMPARE(review->countTextColor(), Palette::ink.resolved(review));
        QCOMPARE(review->countFillColor(), Palette::mark.resolved(review));
        PlaceRow *approved = sidebar.row(QStringLiteral("Approved"));
        QCOMPARE(approved->countTextColor(), Palette::primary(approved));
        QCOMPARE(approved->countFillColor(), Palette::fillStrong.resolved(approved));
        QCOMPARE(review->accessibleName(), QStringLiteral("Review, 3"));
        QCOMPARE(sidebar.row(QStringLiteral("Library"))->accessibleName(), QStringLiteral("Library"));
        // The key is written in the platform's own way by KeyCap, so the expected text is built
        // with the same function and not spelled out.
        QCOMPARE(sidebar.row(QStringLiteral("Strategy & Brand"))->toolTip(),
                 QStringLiteral("Strategy & Brand  ") + KeyCap::platformText(QStringLiteral("⌘4")));
        QCOMPARE(sidebar.row(QStringLiteral("Calendar"))->spec().key, QStringLiteral("7"));

        // The click goes to the store, and the rows take their selection from there, so the old
        // row has to let go as well.
        QTest::mouseClick(review, Qt::LeftButton);
        QCOMPARE(store().screen(), Screen::of(Screen::Kind::Review));
        QVERIFY(review->isSelected());
        QVERIFY(!sidebar.row(QStringLiteral("Library"))->isSelected());
        QCOMPARE(review->countTextColor(), QColor(Qt::black));
        QCOMPARE(review->countFillColor(), QColor::fromRgbF(0, 0, 0, 0.12f));

        // The key cap shows only while hovered, without a count, and not selected.
        PlaceRow *billing = sidebar.row(QStringLiteral("Billing"));
        QVERIFY(!billing->showsKeyCap());
        // A made-up enter event stands in for the pointer, so the result does not depend on where
        // the real one is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(billing, &enter);
        QVERIFY(billing->showsKeyCap());
        // This row has a count and is selected, and either is reason enough to show no key cap.
        QApplication::sendEvent(review, &enter);
        QVERIFY(!review->showsKeyCap());

        // A new snapshot changes the counts; a proposed plan for the shown week marks the calendar.
        Snapshot next = roottest::twoClients(2);
        // Takes away one clip at each end of the list; the Review count falls from 3 to 2.
        next.clips.removeLast();
        next.clips.removeFirst();
        PostingPlan plan;
        plan.id = QStringLiteral("p1");
        plan.workspaceId = QStringLiteral("w1");
        // Uses the week the store is showing, because a plan for any other week would not mark the
        // calendar.
        plan.weekStart = store().shownWeek();
        plan.status = QStringLiteral("proposed");
        next.plans = QList<PostingPlan>{plan};
        store().apply(next);
        QCOMPARE(review->count(), 2);
        QCOMPARE(sidebar.row(QStringLiteral("Calendar"))->count(), 1);
        plan.status = QStringLiteral("approved");
        // The same snapshot is used again with a new status, so its number has to be raised by
        // hand.
        next.rev = 3;
        next.plans = QList<PostingPlan>{plan};
        store().apply(next);
        QCOMPARE(sidebar.row(QStringLiteral("Calendar"))->count(), 0);
    }

    void clientSwitcher()
    {
        ClientSwitcher switcher(store());
        switcher.show();
        QVERIFY(switcher.clientButton()->isEnabled());
        // Makes the menu's entries from the present store. After each new snapshot the test calls
        // it again and fetches the actions afresh, as the old pointers may no longer be valid.
        switcher.rebuildMenu();
        QList<QAction *> items = switcher.menu()->actions();
        QCOMPARE(items.size(), 4); // two clients, a divider, "Add Client…"
        QCOMPARE(items[0]->text(), QStringLiteral("Acme  ·  2 to review"));
        QCOMPARE(items[1]->text(), QStringLiteral("Beta  ·  1 to review"));
        // The icon marks the client that is open, Acme; Beta has none.
        QVERIFY(!items[0]->icon().isNull());
        QVERIFY(items[1]->icon().isNull());
        QVERIFY(items[2]->isSeparator());
        QCOMPARE(items[3]->text(), QStringLiteral("Add Client…"));

        // A name shows as written: its "&" neither vanishes nor marks a shortcut key.
        Snapshot named = roottest::twoClients(2);
        named.workspaces[1].name = QStringLiteral("Tom & Jerry");
        store().apply(named);
        switcher.rebuildMenu();
        items = switcher.menu()->actions();
        // A single "&" in an action's text would mark a shortcut and vanish. iconText() gives the
        // text with such marks resolved, which is what the user reads.
        QCOMPARE(items[1]->iconText(), QStringLiteral("Tom & Jerry  ·  1 to review"));
        QVERIFY(QKeySequence::mnemonic(items[1]->text()).isEmpty());

        // Switching while a video is open goes back to the library.
        store().setSelection(SidebarItem::video(QStringLiteral("v1")));
        items[1]->trigger();
        QCOMPARE(store().workspace()->id, QStringLiteral("w2"));
        QCOMPARE(store().selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Library)));
        QCOMPARE(switcher.findChild<QLabel *>(QStringLiteral("clientName"))->text(),
                 QStringLiteral("Tom & Jerry"));
        // The button with the name opens the client's page; the menu has its own button, the
        // chevron.
        switcher.clientButton()->click();
        QCOMPARE(store().screen(), Screen::of(Screen::Kind::Client));

        // A name too long for the screen ends in "…" in the menu, and its tooltip reads it whole.
        const QString longName = QString(500, u'N');
        named.rev = 3;
        named.workspaces[0].name = longName;
        store().apply(named);
        switcher.rebuildMenu();
        items = switcher.menu()->actions();
        QVERIFY(items[0]->text().startsWith(QStringLiteral("NNN")));
        // The cut falls within the name, so the number to review stays readable behind it.
        QVERIFY(items[0]->text().endsWith(QStringLiteral("\u2026  ·  2 to review")));
        QCOMPARE(items[0]->toolTip(), plainToolTip(longName));
        QVERIFY(switcher.menu()->toolTipsVisible());
        QVERIFY2(switcher.menu()->sizeHint().width() < 600,
                 qPrintable(QString::number(switcher.menu()->sizeHint().width())));

        // The whole row lights up under the pointer: a press beside the client button, by the chevron,
        // opens the menu too.
        store().go(Screen::of(Screen::Kind::Library));
        switcher.resize(220, 34);
        QCoreApplication::sendPostedEvents();
        const QRect chevron = switcher.menuButton()->geometry();
        // Two pixels above the chevron, in a row made 34 high. The next check makes sure that no
        // child widget lies there, so the press reaches the switcher itself.
        const QPoint beside(chevron.center().x(), chevron.top() - 2);
        QVERIFY(!switcher.childAt(beside));
        bool shown = false;
        // The open menu may hold the click in an event loop of its own until it closes. The timer
        // is therefore set beforehand; it fires inside that loop, notes that the menu is showing
        // and closes it.
        QTimer::singleShot(0, switcher.menu(), [&] {
            shown = switcher.menu()->isVisible();
            switcher.menu()->close();
        });
        QTest::mouseClick(&switcher, Qt::LeftButton, {}, beside);
        QVERIFY(shown);
        QCOMPARE(store().screen(), Screen::of(Screen::Kind::Library));

        // Without clients the name label falls back to "tavo", and the menu keeps two entries, the
        // divider and "Add Client…".
        store().apply(Snapshot{});
        QVERIFY(!switcher.clientButton()->isEnabled());
        QCOMPARE(switcher.findChild<QLabel *>(QStringLiteral("clientName"))->text(), QStringLiteral("tavo"));
        switcher.rebuildMenu();
        QCOMPARE(switcher.menu()->actions().size(), 2);
    }

    // An agency's two hundred clients: the menu is one column that fits the screen and scrolls, and the
    // keyboard still walks it to the last client.
    void clientSwitcherWithManyClients()
    {
        Snapshot many = roottest::twoClients(2);
        // A copy and not a reference, since the list it comes from is emptied on the next line.
        const Workspace first = many.workspaces[0];
        many.workspaces.clear();
        for (int i = 0; i < 200; ++i) {
            Workspace client = first;
            client.id = QStringLiteral("c%1").arg(i);
            client.name = QStringLiteral("Client %1").arg(i);
            many.workspaces.append(client);
        }
        store().apply(many);
        ClientSwitcher switcher(store());
        switcher.show();
        QMenu *menu = switcher.menu();
        switcher.rebuildMenu();
        // Two hundred clients, a divider and "Add Client…". The clients have the places 0 to 199,
        // so the last one is action 199.
        QCOMPARE(menu->actions().size(), 202);
        const QRect screen = switcher.screen()->availableGeometry();
        menu->popup(screen.topLeft());
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QVERIFY2(menu->height() <= screen.height(), qPrintable(QString::number(menu->height())));
        QVERIFY2(menu->width() < 600, qPrintable(QString::number(menu->width())));
        // One column: every client's entry starts at the same left edge.
        const int left = menu->actionGeometry(menu->actions().first()).left();
        // A menu too tall for the screen could also break into several columns; a second column
        // would give the last client another left edge.
        QCOMPARE(menu->actionGeometry(menu->actions()[199]).left(), left);
        QTest::keyClick(menu, Qt::Key_End); // "Add Client…"
        // The key passes over the divider, so one step up from "Add Client…" lands on the last
        // client.
        QTest::keyClick(menu, Qt::Key_Up);
        QCOMPARE(menu->activeAction(), menu->actions()[199]);
        QTest::keyClick(menu, Qt::Key_Return);
        QCOMPARE(store().workspace()->id, QStringLiteral("c199"));
    }

    // "Add" in the "New client" dialog makes the client with the trimmed name, and its page opens once the
    // engine has made it; an add that fails (refused, or no engine) is said and leaves the user where they
    // were: the same client, the same page. A blank name adds nothing and shows nothing.
    void addingAClient_data()
    {
        // The `engine` column says how the other side behaves. With "none" the store gets no
        // connection at all.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("engine"); // "answers", "refuses" or "none"
        QTest::newRow("made") << "  Nova  "
                              << "answers";
        QTest::newRow("refused") << "Nova"
                                 << "refuses";
        QTest::newRow("no engine") << "Nova"
                                   << "none";
        QTest::newRow("spaces only") << "    "
                                     << "answers";
    }
    void addingAClient()
    {
        QFETCH(QString, typed);
        QFETCH(QString, engine);
        // Keeps each request until the test answers it, so the test decides when the engine
        // replies and with what.
        opstest::HeldEngine held;
        if (engine != QLatin1String("none"))
            store().setClient(held.client());
        store().go(Screen::of(Screen::Kind::Library));
        // Remembered for the rows that add nothing, where the open client must be the same at the
        // end.
        const std::optional<QString> clientBefore = store().workspaceId();
        QWidget window;
        auto *switcher = new ClientSwitcher(store(), &window);
        window.show();
        // Listens on the shared command centre, so a request to open a client's page is caught
        // wherever it is sent from.
        QSignalSpy openClient(&WindowCommands::center(), &WindowCommands::tavoOpenClient);
        switcher->startNaming();
        QVERIFY(switcher->namingDialog() && switcher->namingDialog()->isVisible());
        switcher->nameField()->setText(typed);
        // Return in the field presses "Add", the default button.
        QTest::keyClick(switcher->nameField(), Qt::Key_Return);
        // The dialog may be hidden or already deleted, and both count as closed.
        QTRY_VERIFY(!switcher->namingDialog() || !switcher->namingDialog()->isVisible());
        // A request is expected only with an engine and a name that is not blank. The checks below
        // follow from this one value.
        const bool sent = engine != QLatin1String("none") && !typed.trimmed().isEmpty();
        if (sent) {
            QVERIFY(held.waitForRequests(1));
            QCOMPARE(held.requests()[0].json().value(QStringLiteral("name")).toString(), typed.trimmed());
            if (engine == QLatin1String("answers")) {
                Workspace made;
                made.id = QStringLiteral("w9");
                made.name = typed.trimmed();
                // The answer brings the id "w9", which the store cannot know beforehand; finding
                // it open later shows that the engine's reply was used.
                held.replyWith(0, made);
            } else {
                held.fail(0, QStringLiteral("No more clients on this plan."));
            }
            QVERIFY(opstest::allAnswered(store()));
        }
        // Counts the requests in every row, so a blank name that was sent, or a name sent twice,
        // would fail here.
        QCOMPARE(held.requests().size(), sent ? 1 : 0);
        if (sent && engine == QLatin1String("answers")) {
            QCOMPARE(store().workspaceId(), std::optional<QString>(QStringLiteral("w9")));
            QCOMPARE(store().screen(), Screen::of(Screen::Kind::Client));
            QCOMPARE(store().banner(), std::nullopt);
            return;
        }
        // Nothing opens another page, now or later.
        QCoreApplication::processEvents();
        QCOMPARE(openClient.size(), 0);
        QCOMPARE(store().workspaceId(), clientBefore);
        QCOMPARE(store().screen(), Screen::of(Screen::Kind::Library));
        if (typed.trimmed().isEmpty()) {
            QCOMPARE(store().banner(), std::nullopt);
        } else {
            // The message tells the two failures apart: without an engine the app uses its own
            // words, while a refusal passes on the engine's.
            const QString said = engine == QLatin1String("none")
                                     ? QStringLiteral("The engine isn't running yet.")
                                     : QStringLiteral("No more clients on this plan.");
            QCOMPARE(store().banner(), std::optional(Banner{said, true}));
        }
    }

    void colourForANewClient_data()
    {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("color");
        QTest::newRow("no clients") << QStringList{} << "#F4C21B";
        // The first colour is given in small letters and the third too, yet both count as taken,
        // so the fourth is the answer.
        QTest::newRow("first three, any case") << QStringList{"#f4c21b", "#E5484D", "#e2742b"} << "#18733F";
        // When no colour is free, the choice goes round by the number of clients: eight clients
        // lead back to the first colour, and nine, in the next row, to the second.
        QTest::newRow("all eight") << WorkspaceColors::all() << "#F4C21B";
        QTest::newRow("nine clients") << (WorkspaceColors::all() + QStringList{"#000000"}) << "#E5484D";
    }
    void colourForANewClient()
    {
        QFETCH(QStringList, taken);
        QFETCH(QString, color);
        QList<Workspace> clients;
        for (const QString &c : taken)
            clients.append(roottest::client(c, c, c));
        QCOMPARE(WorkspaceColors::forNewClient(clients), color);
    }

    // A focused row that is not selected shows its ring whole, top and bottom edges too, though the row is
    // no taller than its background; the selected row shows none.
    void placeRowFocusRing()
    {
        SidebarView sidebar(store());
        sidebar.resize(240, 700);
        QVERIFY(roottest::showActive(&sidebar));
        PlaceRow *billing = sidebar.row(QStringLiteral("Billing"));
        // Focus given as if by the Tab key, the way a keyboard user reaches the row.
        billing->setFocus(Qt::TabFocusReason);
        QVERIFY(billing->hasFocus());
        const QColor mark = Palette::mark.resolved(billing);
        const QImage focused = billing->grab().toImage();
        // Measured on the picture and not on the widget, so the points below are right on screens
        // with a higher pixel ratio too.
        const int w = focused.width(), h = focused.height();
        // The middle of each edge on the outermost pixels: if the ring were drawn partly outside
        // the row, these would be the ones to miss it.
        for (const QPoint at :
             {QPoint(w / 2, 0), QPoint(w / 2, h - 1), QPoint(0, h / 2), QPoint(w - 1, h / 2)})
            QVERIFY2(sameColour(focused.pixelColor(at), mark),
                     qPrintable(QStringLiteral("no ring at %1,%2").arg(at.x()).arg(at.y())));
        QVERIFY(!sameColour(focused.pixelColor(w / 2, 4), mark)); // a ring, not a fill

        PlaceRow *library = sidebar.row(QStringLiteral("Library"));
        QVERIFY(library->isSelected());
        library->setFocus(Qt::TabFocusReason);
        QVERIFY(library->hasFocus());
        // Looks at the left edge, where the other row had its ring. The row has the focus here, so
        // the missing ring is due to its being selected.
        QVERIFY(!sameColour(library->grab().toImage().pixelColor(0, h / 2), mark));
    }

    // The "CLIENT" label is a heading; a row reads its title and count, says whether it is the selected
    // place, and can be pressed.
    void sidebarAccessibility()
    {
        SidebarView sidebar(store());
        sidebar.show();
        QAccessibleInterface *heading =
            accessible(sidebar.findChild<QWidget *>(QStringLiteral("sidebarLabel")));
        // The role lets a screen reader's user jump to the label as a heading instead of passing
        // over it as plain text.
        QCOMPARE(heading->role(), QAccessible::Heading);
        QCOMPARE(heading->text(QAccessible::Name), QStringLiteral("CLIENT"));

        QAccessibleInterface *review = accessible(sidebar.row(QStringLiteral("Review")));
        QAccessibleInterface *library = accessible(sidebar.row(QStringLiteral("Library")));
        QCOMPARE(review->role(), QAccessible::Button);
        QCOMPARE(review->text(QAccessible::Name), QStringLiteral("Review, 3"));
        // `selectable` says that the row can be chosen and `selected` that it is; a row has to
        // report the first even while the second is false.
        QVERIFY(review->state().selectable && !review->state().selected);
        QVERIFY(library->state().selected);
        // Pressing through the accessibility interface must lead to the same page as a mouse click
        // on the row.
        review->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(store().screen(), Screen::of(Screen::Kind::Review));
        // The same two interfaces are asked again, so they must report the row's present state and
        // not the one from when they were made.
        QVERIFY(review->state().selected);
        QVERIFY(!library->state().selected);
    }

    void statusFoot()
    {
        StatusFoot foot(store());
        foot.show();
        // With an engine running and no job, the foot has just its resting state to show.
        QCOMPARE(foot.statusText(), QStringLiteral("Ready"));
        QCOMPARE(foot.dotColor(), Palette::go.resolved(&foot));
        QVERIFY(foot.jobTitle().isEmpty());

        Snapshot snapshot = roottest::twoClients(2);
        Job job;
        job.id = QStringLiteral("j1");
        job.videoId = QStringLiteral("v1");
        job.status = QStringLiteral("running");
        job.stage = QStringLiteral("transcribe");
        job.progress = 40;
        job.message = QStringLiteral("Transcribing");
        // The job hangs on the video, and the title in the foot is the video's: "Episode one".
        snapshot.videos[0].latestJob = job;
        store().apply(snapshot);
        QCOMPARE(foot.jobTitle(), QStringLiteral("Episode one"));
        // The job's message and its progress are joined into one line, so "Transcribing" at 40
        // reads "Transcribing · 40%".
        QCOMPARE(foot.statusText(), QStringLiteral("Transcribing · 40%"));
        QCOMPARE(foot.dotColor(), Palette::wait.resolved(&foot));

        // A stopped engine outranks the running job in the status and the dot's colour, but the
        // job's title stays.
        store().setEngineState(EngineState::failed(QStringLiteral("gone")));
        QCOMPARE(foot.statusText(), QStringLiteral("Engine stopped"));
        QCOMPARE(foot.dotColor(), Palette::stop.resolved(&foot));
        QCOMPARE(foot.jobTitle(), QStringLiteral("Episode one"));
        // The snapshot has no figures for these rows, so they are empty and must add nothing to
        // what is read out.
        QVERIFY(foot.watchText().isEmpty() && foot.quotaText().isEmpty() && foot.spendText().isEmpty());

        // Screen readers meet the foot as one element that reads its rows; its only child is the settings
        // button.
        snapshot.rev = 3;
        snapshot.spend = Spend{QStringLiteral("2026-12"), 1.5, 3, 0, {}};
        store().apply(snapshot);
        QVERIFY(!foot.spendText().isEmpty());
        QAccessibleInterface *read = accessible(&foot);
        // The parts follow the order of the rows and are joined with ", ". The job in the snapshot
        // is still at its stage, so the track's label stands between the title and the status.
        QCOMPARE(read->text(QAccessible::Name), QStringLiteral("Episode one, ") +
                                                    StageTrack::accessibleLabel(job) +
                                                    QStringLiteral(", Engine stopped, ") + foot.spendText());
        // The labels inside are not offered one by one, or a reader would hear their texts twice.
        QCOMPARE(read->childCount(), 1);
        QCOMPARE(read->child(0)->object(), foot.settingsButton());
    }

    // ---- places

    void pasteLinkBar_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("offersCut");
        QTest::addColumn<QString>("link"); // empty: Return does nothing
        QTest::newRow("spaces only") << "   \t" << false << QString();
        // The cut button comes up for line breaks alone, yet Return must do nothing: the button's
        // test and the link's test trim differently.
        QTest::newRow("line breaks only") << "\n\n" << true << QString();
        QTest::newRow("link with spaces around")
            << "  https://youtu.be/abc " << true << "https://youtu.be/abc";
        // The text is not tested for being a link; anything that is not blank goes on to the
        // playground as typed.
        QTest::newRow("any text") << "not a link" << true << "not a link";
    }
    void pasteLinkBar()
    {
        QFETCH(QString, typed);
        QFETCH(bool, offersCut);
        QFETCH(QString, link);
        PasteLinkBar bar(store());
        QVERIFY(roottest::showActive(&bar));
        bar.field()->setFocus();
        bar.field()->setText(typed);
        QCOMPARE(bar.cutButton()->isVisibleTo(&bar), offersCut);
        // The two buttons take turns: an empty bar offers to choose a file, and one with text
        // offers to cut it.
        QCOMPARE(bar.fileButton()->isVisibleTo(&bar), !offersCut);
        QTest::keyClick(bar.field(), Qt::Key_Return);
        QCOMPARE(store().playground().has_value(), !link.isEmpty());
        if (!link.isEmpty()) {
            QCOMPARE(store().playground()->link, link);
            QVERIFY(bar.field()->text().isEmpty());
            // After a link is taken, the bar is empty and gives up the keyboard, ready for the
            // next one.
            QVERIFY(!bar.field()->hasFocus());
        }
    }

    void pasteLinkBarSignInPrompt()
    {
        PasteLinkBar bar(store());
        bar.show();
        QVERIFY(!bar.signInPrompt()->isVisibleTo(&bar));
        store().setSignedIn(false);
        QVERIFY(bar.signInPrompt()->isVisibleTo(&bar));
        // Being signed out shows the prompt but does not block the bar: the link still reaches the
        // playground.
        bar.field()->setText(QStringLiteral("https://youtu.be/x"));
        bar.cutButton()->click();
        QCOMPARE(store().playground()->link, QStringLiteral("https://youtu.be/x"));
    }

    void videosPlace()
    {
        // The place sits in a window of its own, so the keyboard shortcut further down can be sent
        // to the window as a user's key press would be.
        QWidget window;
        window.resize(900, 600);
        auto *column = new QVBoxLayout(&window);
        auto *place = new VideosPlace(store(), &window);
        column->addWidget(place);
        QVERIFY(roottest::showActive(&window));
        QVERIFY(!place->shownVideo());
        QVERIFY(place->pasteLinkBar());
        QVERIFY(!place->backButton());

        // Text typed in the library's bar survives a snapshot.
        place->pasteLinkBar()->field()->setText(QStringLiteral("https://youtu.be/typing"));
        // A snapshot can arrive while the user types. Rebuilding the bar for it would lose the
        // text.
        store().apply(roottest::twoClients(2));
        QCOMPARE(place->pasteLinkBar()->field()->text(), QStringLiteral("https://youtu.be/typing"));

        // The stage's video wins over a library selection; Ctrl+[ goes back, clearing the stage.
        store().setStageClipId(QStringLiteral("c1"));
        // The selection is still the library, so the video shown can come only from the stage.
        store().setStageVideoId(QStringLiteral("v1"));
        QCOMPARE(place->shownVideo(), std::optional<QString>(QStringLiteral("v1")));
        QVERIFY(place->backButton());
        QTest::keyClick(&window, Qt::Key_BracketLeft, Qt::ControlModifier);
        QTRY_VERIFY(!place->shownVideo()); // a button's shortcut clicks it after a short press animation
        // The clip has to go along with the video, or the stage would keep half of its state after
        // going back.
        QVERIFY(!store().stageVideoId() && !store().stageClipId());
        QCOMPARE(store().selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Library)));

        // A selected video that is gone shows the library, without a back bar.
        store().setSelection(SidebarItem::video(QStringLiteral("gone")));
        QVERIFY(!place->shownVideo());
        QVERIFY(!place->backButton());
        store().setSelection(SidebarItem::video(QStringLiteral("v2")));
        QCOMPARE(place->shownVideo(), std::optional<QString>(QStringLiteral("v2")));
        Snapshot without = roottest::twoClients(3);
        // The list's last video is v2, the one being shown, so the place has to fall back to the
        // library.
        without.videos.removeLast();
        store().apply(without);
        QVERIFY(!place->shownVideo());
    }

    // The library and the last video's page stay built while the other shows; choosing another video, or
    // the video going, ends its page.
    void videosPlaceKeepsItsPages()
    {
        QWidget window;
        window.resize(900, 600);
        auto *column = new QVBoxLayout(&window);
        auto *place = new VideosPlace(store(), &window);
        column->addWidget(place);
        QVERIFY(roottest::showActive(&window));
        // A QPointer turns null when its widget is deleted, which lets the test tell a page that
        // is merely hidden from one that is gone or was built anew.
        QPointer<PasteLinkBar> bar = place->pasteLinkBar();
        QVERIFY(bar);

        store().setSelection(SidebarItem::video(QStringLiteral("v1")));
        QPointer<QWidget> first = place->findChild<QWidget *>(QStringLiteral("videoPage"));
        QVERIFY(first && first->isVisible());
        QVERIFY(bar && !bar->isVisible());
        store().setSelection(SidebarItem::of(SidebarItem::Kind::Library));
        // Compared by address: the library must come back with the very same bar, not with a new
        // one that looks alike.
        QCOMPARE(place->pasteLinkBar(), bar.data());
        QVERIFY(bar->isVisible() && first && !first->isVisible());
        store().setSelection(SidebarItem::video(QStringLiteral("v1")));
        // Carries out deletions that are still pending. Without it, a page already marked for
        // deletion would look as if it had been kept.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first && first->isVisible());
        // The back button is sought on the page that was kept, so the place must not hold on to
        // one from elsewhere.
        QCOMPARE(place->backButton(), first->findChild<QAbstractButton *>(QStringLiteral("allVideos")));

        store().setSelection(SidebarItem::video(QStringLiteral("v2")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The page for v1 has ended: at most one video's page is kept, however many videos the
        // user opens.
        QVERIFY(!first);
        QPointer<QWidget> second = place->findChild<QWidget *>(QStringLiteral("videoPage"));
        QVERIFY(second && second->isVisible());
        // Hides the page for v2 first, so that its video goes while the library is showing; a
        // hidden page has to end as well.
        store().setSelection(SidebarItem::of(SidebarItem::Kind::Library));
        Snapshot without = roottest::twoClients(3);
        without.videos.removeLast();
        store().apply(without);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!second);
        // The library's bar has outlived both video pages and the new snapshot.
        QCOMPARE(place->pasteLinkBar(), bar.data());
    }
};

TAVO_TEST_MAIN(PiecesTest)
#include "test_pieces.moc"
