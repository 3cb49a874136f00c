// The root view: which screen the store's state shows, the banner, drops, pastes, the menu's commands, the
// sheets it presents for the store, and the shell's own shortcuts.
#include "../support/Screenshots.h"
#include "../support/ShownSizes.h"
#include "../support/TestMain.h"
#include "LayoutChecks.h"
#include "RootFixtures.h"

#include "Records/Json.h"
#include "Views/Client/ClientEditor.h"
#include "Views/Clips/ClipCard.h"
#include "Views/Editor/ClipEditor.h"
#include "Views/Icons.h"
#include "Views/Kit/EmptyState.h"
#include "Views/Kit/SheetPlacement.h"
#include "Views/Kit/SidePanel.h"
#include "Views/Library/FirstRun.h"
#include "Views/Library/LibraryView.h"
#include "Views/Library/VideoRow.h"
#include "Views/Onboarding/OnboardingView.h"
#include "Views/Places/PasteLinkBar.h"
#include "Views/Places/VideosPlace.h"
#include "Views/Playground/CutPlayground.h"
#include "Views/Review/ApprovedView.h"
#include "Views/Review/NoteField.h"
#include "Views/Root/Motion.h"
#include "Views/Root/Requests.h"
#include "Views/Root/RootView.h"
#include "Views/Root/WindowCommands.h"
#include "Views/Sheets/PendingAddDialog.h"
#include "Views/Sheets/ResourceRequestSheet.h"
#include "Views/Shell/AppShell.h"
#include "Views/Shell/ShellKeys.h"
#include "Views/Sidebar/PlaceRow.h"
#include "Views/Sidebar/SidebarView.h"
#include "Views/Sidebar/StatusFoot.h"
#include "Views/Video/ClipArea.h"
#include "Views/Video/VideoPageRules.h"
#include "Views/Video/VideoView.h"

#include <QAbstractSpinBox>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

#include <functional>

using namespace tavo;
using Mode = RootView::Mode;

Q_DECLARE_METATYPE(tavo::EngineState::Kind)
Q_DECLARE_METATYPE(tavo::RootView::Mode)
Q_DECLARE_METATYPE(tavo::Screen)

namespace {

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

EngineState stateOf(EngineState::Kind kind)
{
    switch (kind) {
    case EngineState::Kind::SettingUp:
        return EngineState::settingUp({QStringLiteral("runtime"), QStringLiteral("Preparing")});
    case EngineState::Kind::Failed:
        return EngineState::failed(QStringLiteral("The engine quit at once."));
    case EngineState::Kind::Starting:
        return EngineState::starting();
    case EngineState::Kind::Ready:
        return EngineState::ready();
    }
    return EngineState::starting();
}

// The application's menu commands, as the application object declares them.
class MenuCommands : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void tavoAddVideo();
    void tavoOpenFile();
};

// The two clients' state with one open request for a picture ("r1", a logo for clip c1).
Snapshot withPictureRequest(qint64 rev)
{
    Snapshot snapshot = roottest::twoClients(rev);
    snapshot.requests = QList<ResourceRequest>{roottest::logoRequest()};
    return snapshot;
}

// Lets layouts that report upwards one event at a time settle.
void settleLayouts()
{
    for (int i = 0; i < 8; ++i)
        QCoreApplication::sendPostedEvents();
}

// What of the onboarding's current step the window cuts off or the layout squeezes: its headline, buttons and
// text field must lie whole inside the window without scrolling. Empty when all of it shows.
QString cutFromStep(const QWidget *window, const QWidget *onboarding)
{
    const QRect shown = QRect(onboarding->mapTo(window, QPoint()), onboarding->size()) & window->rect();
    for (const QScrollBar *bar : onboarding->findChildren<QScrollBar *>()) {
        if (bar->isVisible())
            return QStringLiteral("the step has to be scrolled");
    }
    int headlines = 0;
    for (const QWidget *w : onboarding->findChildren<QWidget *>()) {
        const bool headline = w->objectName() == u"headline";
        if (!w->isVisible() ||
            !(headline || qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w)))
            continue;
        const QRect r(w->mapTo(window, QPoint()), w->size());
        const QString name = headline ? w->accessibleName() : w->metaObject()->className();
        if (!shown.contains(r))
            return QStringLiteral("%1 at y %2..%3 lies outside the window's %4..%5")
                .arg(name)
                .arg(r.top())
                .arg(r.bottom())
                .arg(shown.top())
                .arg(shown.bottom());
        if (headline) {
            ++headlines;
            if (w->height() < w->sizeHint().height())
                return QStringLiteral("%1 is squeezed to %2 of its %3")
                    .arg(name)
                    .arg(w->height())
                    .arg(w->sizeHint().height());
        }
    }
    return headlines == 1 ? QString() : QStringLiteral("%1 headlines show").arg(headlines);
}

// The sidebar's row for `screen`, or null.
PlaceRow *rowOf(AppShell *shell, const Screen &screen)
{
    for (PlaceRow *row : shell->sidebar()->findChildren<PlaceRow *>())
        if (row->spec().screen == screen)
            return row;
    return nullptr;
}

} // namespace

class RootViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<opstest::Home> m_home;
    std::unique_ptr<AppModel> m_store;
    std::unique_ptr<QMainWindow> m_window;
    RootView *m_root = nullptr;

    AppModel &store() { return *m_store; }

    // A main window like the application's, showing the root view over a store in the shell state.
    void buildWindow() { m_window = roottest::mainWindow(store(), QSize(1100, 720), m_root); }

private Q_SLOTS:
    void initTestCase() { m_home = std::make_unique<opstest::Home>(); }

    void init()
    {
        QSettings().clear();
        m_store = std::make_unique<AppModel>();
        roottest::enterShell(store());
        store().setReadyWait(1, 1);
        store().apply(roottest::twoClients());
        buildWindow();
    }

    void cleanup()
    {
        m_window.reset();
        m_root = nullptr;
        flushDeletes();
        m_store.reset();
    }

    void showsTheStoresState_data()
    {
        QTest::addColumn<EngineState::Kind>("engine");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("done");
        QTest::addColumn<bool>("hasVideo");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("content");
        using K = EngineState::Kind;
        QTest::newRow("setting up, unchecked")
            << K::SettingUp << false << false << false << false << Mode::Setup << "tavo::SetupView";
        QTest::newRow("setting up, signed in")
            << K::SettingUp << true << true << true << true << Mode::Setup << "tavo::SetupView";
        QTest::newRow("unchecked, starting")
            << K::Starting << false << false << false << false << Mode::Blank << "blank";
        QTest::newRow("unchecked, ready")
            << K::Ready << false << true << true << true << Mode::Blank << "blank";
        QTest::newRow("unchecked, failed")
            << K::Failed << false << false << false << false << Mode::Shell << "tavo::AppShell";
        QTest::newRow("signed out") << K::Ready << true << false << true << true << Mode::Onboarding
                                    << "tavo::OnboardingView";
        QTest::newRow("signed in, no video yet")
            << K::Ready << true << true << false << false << Mode::Onboarding << "tavo::OnboardingView";
        QTest::newRow("signed in, a video")
            << K::Ready << true << true << false << true << Mode::Shell << "tavo::AppShell";
        QTest::newRow("onboarded") << K::Starting << true << true << true << false << Mode::Shell
                                   << "tavo::AppShell";
    }
    void showsTheStoresState()
    {
        QFETCH(EngineState::Kind, engine);
        QFETCH(bool, checked);
        QFETCH(bool, signedIn);
        QFETCH(bool, done);
        QFETCH(bool, hasVideo);
        QFETCH(Mode, mode);
        QFETCH(QString, content);
        Snapshot snapshot = roottest::twoClients(2);
        if (!hasVideo)
            snapshot.videos.clear();
        store().apply(snapshot);
        store().setOnboardingDone(done);
        store().setSignedIn(signedIn);
        store().setAccountChecked(checked);
        store().setEngineState(stateOf(engine));
        QCOMPARE(m_root->mode(), mode);
        const QString shown = content == u"blank"
                                  ? m_root->content()->objectName()
                                  : QString::fromLatin1(m_root->content()->metaObject()->className());
        QCOMPARE(shown, content);
    }

    // Every new progress report builds the set-up screen again; leaving set-up replaces it.
    void followsTheEngineThroughSetUp()
    {
        store().setEngineState(
            EngineState::settingUp({QStringLiteral("runtime"), QStringLiteral("Preparing")}));
        QPointer<QWidget> first = m_root->content();
        store().setEngineState(
            EngineState::settingUp({QStringLiteral("speech"), QStringLiteral("40% downloaded")}));
        flushDeletes();
        QVERIFY(!first);
        QCOMPARE(m_root->content()->findChild<QLabel *>(QStringLiteral("percent"))->text(),
                 QStringLiteral("57%"));
        QPointer<QWidget> setup = m_root->content();
        store().setEngineState(EngineState::ready());
        flushDeletes();
        QVERIFY(!setup);
        QCOMPARE(m_root->mode(), Mode::Shell);
    }

    // In the main window at its smallest, every onboarding step and state shows whole.
    void onboardingFitsTheSmallestWindow()
    {
        Snapshot noVideo = roottest::twoClients(2);
        noVideo.videos.clear();
        noVideo.clips.clear();
        store().apply(noVideo);
        AccountStanding account;
        account.email = QStringLiteral("editor@example.com");
        store().setAccount(account);
        store().setSignedIn(false);
        store().setOnboardingDone(false);
        // The application's main window: its smallest size, with its menu bar over the content.
        for (const char *menu : {"tavo", "File", "Edit", "View", "Go", "Window", "Help"})
            m_window->menuBar()->addMenu(QString::fromLatin1(menu));
        m_window->setMinimumSize(900, 600);
        m_window->resize(900, 600);
        QVERIFY(roottest::showActive(m_window.get()));
        QCOMPARE(m_window->size(), QSize(900, 600));
        auto *onboarding = qobject_cast<OnboardingView *>(m_root->content());
        QVERIFY(onboarding);

        using Step = OnboardingView::Step;
        struct State {
            const char *name;
            std::function<void()> enter;
            Step step;
            std::function<QWidget *()> mark; // shows in this state only
        };
        const State states[] = {
            {"sign in", [] {}, Step::SignIn,
             [&] { return static_cast<QWidget *>(onboarding->signInButton()); }},
            {"waiting for the browser", [this] { store().setSigningIn(true); }, Step::SignIn,
             [&] { return static_cast<QWidget *>(onboarding->waitingRow()); }},
            {"client, signed in as",
             [this] {
                 store().setSigningIn(false);
                 store().setSignedIn(true);
             },
             Step::Client, [&] { return static_cast<QWidget *>(onboarding->signedInLabel()); }},
            {"client, tavo starting",
             [this] {
                 Snapshot none;
                 none.rev = 3;
                 store().apply(none);
             },
             Step::Client, [&] { return static_cast<QWidget *>(onboarding->startingRow()); }},
            {"first video",
             [&] {
                 noVideo.rev = 4;
                 store().apply(noVideo);
                 onboarding->continueButton()->click();
             },
             Step::Video, [&] { return static_cast<QWidget *>(onboarding->skipButton()); }},
        };
        for (const State &state : states) {
            state.enter();
            settleLayouts();
            QVERIFY2(m_root->content() == onboarding, state.name);
            QCOMPARE(onboarding->step(), state.step);
            QVERIFY(state.mark()->isVisible());
            const QString cut = cutFromStep(m_window.get(), onboarding);
            QVERIFY2(cut.isEmpty(), qPrintable(QString::fromLatin1(state.name) + QStringLiteral(": ") + cut));
        }
    }

    void bannerShowsOverOnboardingAndShell()
    {
        m_window->show();
        store().show(QStringLiteral("Adding video"));
        auto *banner = m_root->bannerView();
        QVERIFY(banner->isVisibleTo(m_root));
        // It comes up from under the bottom edge as it fades in.
        auto *motion = qobject_cast<RiseEffect *>(banner->graphicsEffect());
        QVERIFY(motion);
        QCOMPARE(motion->progress(), 0.0);
        QCOMPARE(motion->offset(), qreal(banner->height() + 22));
        QTRY_COMPARE(motion->progress(), 1.0);
        QCOMPARE(banner->findChild<QLabel *>(QStringLiteral("bannerText"))->text(),
                 QStringLiteral("Adding video"));
        QCOMPARE(banner->findChild<SymbolView *>(QStringLiteral("bannerSymbol"))->symbol(),
                 QStringLiteral("checkmark.circle.fill"));
        // A new banner replaces the old at once.
        store().show(QStringLiteral("That didn't work."), true);
        QCOMPARE(banner->findChild<QLabel *>(QStringLiteral("bannerText"))->text(),
                 QStringLiteral("That didn't work."));
        QCOMPARE(banner->findChild<SymbolView *>(QStringLiteral("bannerSymbol"))->symbol(),
                 QStringLiteral("exclamationmark.circle.fill"));
        // It floats 22 above the bottom edge, centred.
        QCOMPARE(banner->geometry().bottom() + 1, m_root->height() - 22);

        store().setSignedIn(false);
        QCOMPARE(m_root->mode(), Mode::Onboarding);
        QVERIFY(banner->isVisibleTo(m_root));
        store().setEngineState(EngineState::settingUp({}));
        QVERIFY(!banner->isVisibleTo(m_root));
        store().setBanner(std::nullopt);
        store().setEngineState(EngineState::ready());
        QVERIFY(!banner->isVisibleTo(m_root));

        // Cleared, it goes back down as it fades out, and only then hides.
        store().show(QStringLiteral("Adding video"));
        QTRY_COMPARE(motion->progress(), 1.0);
        store().setBanner(std::nullopt);
        QVERIFY(banner->isVisibleTo(m_root));
        QTRY_VERIFY(!banner->isVisibleTo(m_root));
        QCOMPARE(motion->progress(), 0.0);
    }

    // A banner that stays until closed takes clicks: its close button closes it. A transient one lets clicks
    // through to the page and has no button.
    void aBannerThatStaysUntilClosedIsClosedByItsButton()
    {
        QVERIFY(roottest::showActive(m_window.get()));
        QWidget *banner = m_root->bannerView();
        auto *close = banner->findChild<QToolButton *>(QStringLiteral("bannerClose"));
        QVERIFY(close);
        store().show(QStringLiteral("Adding video"));
        QVERIFY(banner->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(!close->isVisibleTo(banner));
        const QString lost = QStringLiteral("What waited for the engine at the last quit could not be read.");
        store().showUntilClosed(lost, true);
        QVERIFY(!banner->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(close->isVisibleTo(banner));
        QTRY_COMPARE(qobject_cast<RiseEffect *>(banner->graphicsEffect())->progress(), 1.0);
        QApplication::processEvents();
        QVERIFY(banner->rect().contains(close->geometry()));
        QCOMPARE(banner->childAt(close->geometry().center()), close);
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(store().banner(), std::nullopt);
        QTRY_VERIFY(!banner->isVisibleTo(m_root));
    }

    // A banner raised while a sheet is open over the window shows whole inside the window it belongs to.
    void bannerShowsWholeWithTheNotesSheetOpen()
    {
        m_window->resize(1280, 820);
        QVERIFY(roottest::showActive(m_window.get()));
        auto *shell = m_root->findChild<AppShell *>();
        QVERIFY(shell);
        shell->openNotes();
        QTRY_VERIFY(shell->notesSheet() && shell->notesSheet()->isVisible());
        store().show(QStringLiteral("Wrote 2 notes, 2 indexed."));
        auto *banner = m_root->bannerView();
        auto *motion = qobject_cast<RiseEffect *>(banner->graphicsEffect());
        QTRY_COMPARE(motion->progress(), 1.0);
        QApplication::processEvents();
        const QRect inWindow(banner->mapTo(m_window.get(), QPoint(0, 0)), banner->size());
        QVERIFY2(m_window->rect().contains(inWindow), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                                                     .arg(inWindow.x())
                                                                     .arg(inWindow.y())
                                                                     .arg(inWindow.width())
                                                                     .arg(inWindow.height())
                                                                     .arg(m_window->width())
                                                                     .arg(m_window->height())));
        // Nor under the sheet, a window of its own laid over the main one.
        const QRect onScreen(banner->mapToGlobal(QPoint(0, 0)), banner->size());
        QVERIFY(!shell->notesSheet()->frameGeometry().intersects(onScreen));
        auto *text = banner->findChild<QLabel *>(QStringLiteral("bannerText"));
        QVERIFY(banner->rect().contains(text->geometry()));
        QVERIFY(text->height() >= text->heightForWidth(text->width()));
        testsupport::saveScreenshot(m_window.get(), QStringLiteral("banner-with-notes-sheet"));
        shell->notesSheet()->close();
    }

    // One item opens the cut playground with it; the drag shows the overlay while it hovers.
    void droppingOneVideo_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("file");
        QTest::newRow("web link") << QUrl(QStringLiteral("https://youtu.be/abc?t=3"))
                                  << "https://youtu.be/abc?t=3" << QString();
        QTest::newRow("video file") << QUrl::fromLocalFile(QStringLiteral("/videos/my talk.mp4")) << QString()
                                    << "/videos/my talk.mp4";
    }
    void droppingOneVideo()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, link);
        QFETCH(QString, file);
        m_window->show();
        QMimeData mime;
        mime.setUrls({url});
        QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_root, &enter);
        QVERIFY(enter.isAccepted());
        QVERIFY(m_root->isDropping());
        QVERIFY(m_root->dropOverlay()->isVisible());
        QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_root, &drop);
        QVERIFY(!m_root->isDropping());
        QVERIFY(!m_root->dropOverlay()->isVisible());
        QVERIFY(store().playground());
        QCOMPARE(store().playground()->link, link);
        QCOMPARE(store().playground()->file.value_or(QString()), file);
        QVERIFY(!store().playground()->videoId);
        QVERIFY(m_root->playgroundSheet() && m_root->playgroundSheet()->isVisible());
    }

    // A drop on a link bar, the library's or the first-run screen's, is a drop on the window: several files
    // are each their own cut, not one line of text in the field, and one opens the cut playground. A folder
    // is no video: it is said, and the rest of the drop still goes.
    void dropsOnThePasteBarAndFolders_data()
    {
        QTest::addColumn<bool>("firstRun");
        QTest::newRow("library's bar") << false;
        QTest::newRow("first-run screen's bar") << true;
    }
    void dropsOnThePasteBarAndFolders()
    {
        QFETCH(bool, firstRun);
        opstest::HeldEngine engine;
        store().setClient(engine.client());
        if (firstRun) {
            // The current client without a video yet.
            Snapshot empty = roottest::twoClients(2);
            empty.videos.removeIf([](const Video &v) { return v.workspaceId == u"w1"; });
            empty.clips.clear();
            store().apply(empty);
        }
        store().go(Screen::of(Screen::Kind::Library));
        QVERIFY(roottest::showActive(m_window.get()));
        auto *library = m_root->shell()->detailPage()->findChild<LibraryView *>();
        QVERIFY(library);
        QCOMPARE(library->showsFirstRun(), firstRun);
        const QPointer<QLineEdit> field =
            firstRun ? library->firstRun()->field() : library->pasteLinkBar()->field();
        QVERIFY(field && field->isVisible());
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Talks")));
        const QUrl folder = QUrl::fromLocalFile(dir.filePath(QStringLiteral("Talks")));
        const QList<QUrl> items{QUrl::fromLocalFile(dir.filePath(QStringLiteral("one.mp4"))), folder,
                                QUrl::fromLocalFile(dir.filePath(QStringLiteral("two.mp4")))};
        const auto dropOnTheBar = [&](const QList<QUrl> &urls) {
            // As a file manager drags them: the addresses, and the same as plain text.
            QMimeData mime;
            mime.setUrls(urls);
            QStringList lines;
            for (const QUrl &url : urls)
                lines << url.toString();
            mime.setText(lines.join(u'\n'));
            const QPoint at = field->rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(field, &enter);
            // The window's "DROP TO CUT" shows over the field as anywhere else.
            const bool overlay = m_root->isDropping();
            QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(field, &drop);
            return enter.isAccepted() && overlay && drop.isAccepted() && !m_root->isDropping();
        };

        QVERIFY(dropOnTheBar(items));
        QVERIFY(field->text().isEmpty());
        QVERIFY(!store().playground());
        for (qsizetype i = 0; i < 2; ++i) {
            QVERIFY(engine.waitForRequests(i + 1));
            QVERIFY(engine.requests().at(i).body.contains(i == 0 ? "one.mp4" : "two.mp4"));
            Video added;
            added.id = QStringLiteral("v-dropped-%1").arg(i);
            added.workspaceId = store().workspace()->id;
            engine.replyWith(i, added);
        }
        QVERIFY(opstest::allAnswered(store()));
        QCOMPARE(engine.requests().size(), 2);
        QVERIFY(store().banner() && store().banner()->isError);
        QCOMPARE(store().banner()->message,
                 QStringLiteral("\u201CTalks\u201D is a folder. Drop the videos in it instead."));

        // A folder alone opens nothing and says so.
        store().setBanner(std::nullopt);
        QVERIFY(m_root->drop({folder}));
        QVERIFY(!store().playground());
        QVERIFY(store().banner() && store().banner()->isError);
        QCOMPARE(store().banner()->message,
                 QStringLiteral("\u201CTalks\u201D is a folder. Drop the videos in it instead."));

        // One link on the bar opens the playground with it.
        QVERIFY(dropOnTheBar({QUrl(QStringLiteral("https://youtu.be/abc"))}));
        QVERIFY(field->text().isEmpty());
        QVERIFY(store().playground());
        QCOMPARE(store().playground()->link, QStringLiteral("https://youtu.be/abc"));
        QTRY_VERIFY(m_root->playgroundSheet());
        m_root->playgroundSheet()->reject();
        flushDeletes();

        // Text alone is the field's to take.
        QMimeData text;
        text.setText(QStringLiteral("youtu.be/xyz"));
        const QPoint at = field->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &enter);
        QDropEvent drop(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &drop);
        QCOMPARE(field->text(), QStringLiteral("youtu.be/xyz"));
        QVERIFY(!m_root->isDropping());
    }

    void dropsThatDoNothing()
    {
        QVERIFY(!m_root->drop({}));
        QVERIFY(!store().playground());
        store().setSignedIn(false);
        QCOMPARE(m_root->mode(), Mode::Onboarding);
        QVERIFY(!m_root->drop({QUrl(QStringLiteral("https://youtu.be/abc"))}));
        QVERIFY(!store().playground());
        QMimeData mime;
        mime.setUrls({QUrl(QStringLiteral("https://youtu.be/abc"))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_root, &enter);
        QVERIFY(!enter.isAccepted());
        QVERIFY(!m_root->isDropping());
    }

    void pasting_data()
    {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("file");
        QTest::newRow("web link") << QList<QUrl>{QUrl(QStringLiteral("https://www.youtube.com/watch?v=x"))}
                                  << QString() << true << "https://www.youtube.com/watch?v=x" << QString();
        QTest::newRow("file from the file manager")
            << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/me/a.mov"))} << "/home/me/a.mov" << true
            << QString() << "/home/me/a.mov";
        QTest::newRow("link as text, spaces around") << QList<QUrl>{} << "  https://youtu.be/xyz \n"
                                                     << true << "https://youtu.be/xyz" << QString();
        QTest::newRow("path with spaces as text")
            << QList<QUrl>{} << "/home/me/My Talk.mp4" << true << "/home/me/My Talk.mp4" << QString();
        QTest::newRow("a sentence") << QList<QUrl>{} << "cut this one please" << false << QString()
                                    << QString();
        QTest::newRow("a word") << QList<QUrl>{} << "hello" << false << QString() << QString();
        QTest::newRow("nothing") << QList<QUrl>{} << QString() << false << QString() << QString();
    }
    void pasting()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, text);
        QFETCH(bool, opens);
        QFETCH(QString, link);
        QFETCH(QString, file);
        QMimeData mime;
        if (!urls.isEmpty())
            mime.setUrls(urls);
        if (!text.isNull())
            mime.setText(text);
        m_root->paste(&mime);
        QCOMPARE(store().playground().has_value(), opens);
        if (opens) {
            QCOMPARE(store().playground()->link, link);
            QCOMPARE(store().playground()->file.value_or(QString()), file);
        }
    }

    // Ctrl+V on the shell reads the clipboard; inside a text field the field takes its own paste.
    void pasteShortcut()
    {
        QVERIFY(roottest::showActive(m_window.get()));
        QGuiApplication::clipboard()->setText(QStringLiteral("https://youtu.be/fromclipboard"));
        auto *place = m_root->shell()->detailPage();
        QVERIFY(place);
        auto *bar = place->findChild<PasteLinkBar *>();
        QVERIFY(bar);
        m_root->shell()->sidebar()->setFocus();
        QTest::keyClick(m_root->shell()->sidebar(), Qt::Key_V, Qt::ControlModifier);
        QVERIFY(store().playground());
        QCOMPARE(store().playground()->link, QStringLiteral("https://youtu.be/fromclipboard"));
        m_root->playgroundSheet()->reject();
        QVERIFY(!store().playground());
        bar->field()->setFocus();
        QTest::keyClick(bar->field(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(bar->field()->text(), QStringLiteral("https://youtu.be/fromclipboard"));
        QVERIFY(!store().playground());
    }

    void menuCommands()
    {
        m_window->show();
        // "New Video…": an empty cut playground; a second request gives a fresh sheet.
        WindowCommands::center().postAddVideo();
        QVERIFY(store().playground());
        QVERIFY(store().playground()->link.isEmpty() && !store().playground()->file);
        QPointer<QDialog> first = m_root->playgroundSheet();
        QVERIFY(first && first->isVisible());
        WindowCommands::center().postAddVideo();
        flushDeletes();
        QVERIFY(!first);
        QVERIFY(m_root->playgroundSheet() && m_root->playgroundSheet()->isVisible());
        // Closing the sheet clears the request, and the sheet goes: it follows the store no more.
        QPointer<QDialog> closed = m_root->playgroundSheet();
        QTest::keyClick(m_root->playgroundSheet(), Qt::Key_Escape);
        QVERIFY(!store().playground());
        flushDeletes();
        QVERIFY(!m_root->playgroundSheet());
        QVERIFY(!closed);
        // A link sent without an engine keeps the sheet, with the reason; closing it then lets it go.
        store().setClient(nullptr);
        store().setPlayground(Requests::link(QStringLiteral("https://youtu.be/x")));
        closed = m_root->playgroundSheet();
        static_cast<CutPlayground *>(closed.data())->submit();
        flushDeletes();
        QVERIFY(closed && closed->isVisible());
        QCOMPARE(static_cast<CutPlayground *>(closed.data())->sourceErrorLabel()->text(),
                 QStringLiteral("The engine isn't running yet."));
        closed->reject();
        flushDeletes();
        QVERIFY(!closed);
        QVERIFY(!store().playground());

        // "New Video from File…": the chooser of one movie file; the chosen file opens the cut playground.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("talk.mp4"));
        QFile(path).open(QIODevice::WriteOnly);
        WindowCommands::center().postOpenFile();
        QVERIFY(m_root->isChoosingFile());
        auto *chooser = m_window->findChild<QFileDialog *>(QStringLiteral("videoFileChooser"));
        QVERIFY(chooser);
        QVERIFY(chooser->nameFilters().join(u' ').contains(QLatin1String("*.mov")));
        QVERIFY(chooser->nameFilters().join(u' ').contains(QLatin1String("*.mp4")));
        chooser->selectFile(path);
        static_cast<QDialog *>(chooser)->accept();
        QVERIFY(!m_root->isChoosingFile());
        QVERIFY(store().playground());
        QCOMPARE(store().playground()->file, std::optional<QString>(path));
    }

    // The chooser takes one file: several names typed (or picked) at once are refused in the chooser itself,
    // which says so and stays open with nothing chosen; one of them then goes through.
    void theChooserRefusesSeveralFiles()
    {
        m_window->show();
        QTemporaryDir dir;
        for (const char *name : {"one.mp4", "two.mp4"})
            QFile(dir.filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
        WindowCommands::center().postOpenFile();
        QPointer<QFileDialog> chooser =
            m_window->findChild<QFileDialog *>(QStringLiteral("videoFileChooser"));
        QVERIFY(chooser);
        chooser->setDirectory(dir.path());
        auto *name = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(QStringLiteral("\"one.mp4\" \"two.mp4\""));
        static_cast<QDialog *>(chooser.data())->accept();
        flushDeletes();
        QVERIFY(chooser && chooser->isVisible());
        QVERIFY(m_root->isChoosingFile());
        QVERIFY(!store().playground());
        auto *note = chooser->findChild<QMessageBox *>(QStringLiteral("oneFileNote"));
        QVERIFY(note && note->isVisible());
        QCOMPARE(note->text(), QStringLiteral("Choose one file at a time."));
        note->accept();

        chooser->selectFile(dir.filePath(QStringLiteral("two.mp4")));
        static_cast<QDialog *>(chooser.data())->accept();
        QVERIFY(!m_root->isChoosingFile());
        QVERIFY(store().playground());
        QCOMPARE(store().playground()->file, std::optional<QString>(dir.filePath(QStringLiteral("two.mp4"))));
        m_root->playgroundSheet()->reject();
        flushDeletes();
    }

    // The picture chooser opens in the user's pictures folder, else in the videos folder (not home, while
    // either is there), then where a picture was last chosen, as long as that folder is still there.
    void pictureChooserStartsWherePicturesAre()
    {
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        QVERIFY(!pictures.isEmpty() && !movies.isEmpty());
        QDir(pictures).removeRecursively();
        QDir(movies).removeRecursively();
        QCOMPARE(Requests::imageChooserFolder(), QDir::homePath());
        QVERIFY(QDir().mkpath(movies));
        QCOMPARE(QDir(Requests::imageChooserFolder()).absolutePath(), QDir(movies).absolutePath());
        QVERIFY(QDir().mkpath(pictures));
        QCOMPARE(QDir(Requests::imageChooserFolder()).absolutePath(), QDir(pictures).absolutePath());
        QTemporaryDir elsewhere;
        QSettings().setValue(QStringLiteral("imageChooserFolder"), elsewhere.path());
        QCOMPARE(Requests::imageChooserFolder(), elsewhere.path());
        QSettings().remove(QStringLiteral("imageChooserFolder"));
        QDir(pictures).removeRecursively();
    }

    // The video chooser opens in the user's videos folder (home without one), then where a video was last
    // chosen, as long as that folder is still there.
    void videoChooserStartsWhereVideosAre()
    {
        m_window->show();
        const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        QVERIFY(!movies.isEmpty());
        QDir(movies).removeRecursively();
        const auto openChooser = [this] {
            WindowCommands::center().postOpenFile();
            return m_window->findChild<QFileDialog *>(QStringLiteral("videoFileChooser"));
        };
        const auto folderOf = [](QFileDialog *chooser) { return chooser->directory().absolutePath(); };

        QFileDialog *chooser = openChooser();
        QVERIFY(chooser);
        QCOMPARE(folderOf(chooser), QDir::home().absolutePath());
        chooser->reject();
        flushDeletes();

        QVERIFY(QDir().mkpath(movies));
        chooser = openChooser();
        QCOMPARE(folderOf(chooser), QDir(movies).absolutePath());
        auto elsewhere = std::make_unique<QTemporaryDir>();
        const QString path = elsewhere->filePath(QStringLiteral("talk.mp4"));
        QFile(path).open(QIODevice::WriteOnly);
        chooser->selectFile(path);
        static_cast<QDialog *>(chooser)->accept();
        flushDeletes();
        m_root->playgroundSheet()->reject();
        flushDeletes();

        chooser = openChooser();
        QCOMPARE(folderOf(chooser), QDir(elsewhere->path()).absolutePath());
        chooser->reject();
        flushDeletes();

        elsewhere.reset();
        chooser = openChooser();
        QCOMPARE(folderOf(chooser), QDir(movies).absolutePath());
        chooser->reject();
        flushDeletes();
        QDir(movies).removeRecursively();
    }

    // The application's commands reach the window through the hub, once each however often it is wired.
    void menuCommandsAreRelayed()
    {
        m_window->show();
        MenuCommands commands;
        WindowCommands::center().relayFrom(&commands);
        WindowCommands::center().relayFrom(&commands);
        QSignalSpy added(&WindowCommands::center(), &WindowCommands::tavoAddVideo);
        Q_EMIT commands.tavoAddVideo();
        QCOMPARE(added.size(), 1);
        QVERIFY(store().playground());
        m_root->playgroundSheet()->reject();
        Q_EMIT commands.tavoOpenFile();
        QVERIFY(m_root->isChoosingFile());
        auto *chooser = m_window->findChild<QFileDialog *>(QStringLiteral("videoFileChooser"));
        QVERIFY(chooser);
        chooser->reject();
        QVERIFY(!m_root->isChoosingFile());
        QVERIFY(!store().playground());
    }

    // While onboarding shows, the commands do nothing; a request made meanwhile opens once the shell shows.
    void commandsWaitForTheShell()
    {
        m_window->show();
        store().setSignedIn(false);
        QCOMPARE(m_root->mode(), Mode::Onboarding);
        WindowCommands::center().postAddVideo();
        WindowCommands::center().postOpenFile();
        QVERIFY(!store().playground());
        QVERIFY(!m_root->isChoosingFile());
        store().setPlayground(
            PlaygroundRequest{QUuid::createUuid(), QStringLiteral("https://youtu.be/later"), {}, {}});
        QVERIFY(!m_root->playgroundSheet());
        store().setSignedIn(true);
        QCOMPARE(m_root->mode(), Mode::Shell);
        QVERIFY(m_root->playgroundSheet() && m_root->playgroundSheet()->isVisible());
        QCOMPARE(static_cast<CutPlayground *>(m_root->playgroundSheet())->request().link,
                 QStringLiteral("https://youtu.be/later"));
    }

    void clipEditorSheet()
    {
        m_window->show();
        store().setEditorClipId(QStringLiteral("c1"));
        QVERIFY(m_root->editorSheet() && m_root->editorSheet()->isVisible());
        auto *editor = qobject_cast<ClipEditor *>(m_root->editorSheet());
        QVERIFY(editor);
        QCOMPARE(editor->objectName(), QStringLiteral("editorSheet"));
        QCOMPARE(editor->clipId(), QStringLiteral("c1"));
        QCOMPARE(editor->property("clipId").toString(), QStringLiteral("c1"));
        QCOMPARE(editor->titleLabel()->text(), QStringLiteral("Clip c1"));
        m_root->editorSheet()->reject();
        QVERIFY(!store().editorClipId());
    }

    // Closing the window on the billing page stores the plan the page shows as it goes, and the store's
    // change reaches no view half taken down (the root view used to take it when already only a widget).
    void closingOnBillingStoresThePlanQuietly()
    {
        store().go(Screen::of(Screen::Kind::Billing));
        QVERIFY(roottest::showActive(m_window.get()));
        settleLayouts();
        const auto client = [&] {
            return *std::find_if(store().workspaces().cbegin(), store().workspaces().cend(),
                                 [](const Workspace &w) { return w.id == QStringLiteral("w1"); });
        };
        QVERIFY(!client().plan);
        m_window.reset();
        m_root = nullptr;
        flushDeletes();
        QVERIFY(client().plan);
    }

    // The picture request follows the store's next request, never shows over the cut playground, and Esc
    // puts it off.
    void pictureRequestSheet()
    {
        m_window->show();
        store().apply(withPictureRequest(2));
        auto *sheet = qobject_cast<ResourceRequestSheet *>(m_root->requestSheet());
        QVERIFY(sheet && sheet->isVisible());

        store().setPlayground(PlaygroundRequest{});
        flushDeletes();
        QVERIFY(!m_root->requestSheet());
        QVERIFY(store().laterRequests().isEmpty()); // closed quietly, not put off
        store().setPlayground(std::nullopt);
        QVERIFY(m_root->requestSheet() && m_root->requestSheet()->isVisible());

        QTest::keyClick(m_root->requestSheet(), Qt::Key_Escape);
        QVERIFY(store().laterRequests().contains(QStringLiteral("r1")));
        flushDeletes();
        QVERIFY(!m_root->requestSheet());
    }

    // A picture request that comes up while the user answers a confirmation waits behind it, and comes up
    // once it is answered; the confirmation keeps the keyboard meanwhile.
    void pictureRequestsWaitBehindAConfirmation()
    {
        QVERIFY(roottest::showActive(m_window.get()));
        auto *confirm = new QMessageBox(QMessageBox::Question, QStringLiteral("Create this month's invoice?"),
                                        QString(), QMessageBox::Ok | QMessageBox::Cancel, m_window.get());
        confirm->setAttribute(Qt::WA_DeleteOnClose);
        confirm->open();
        QVERIFY(QTest::qWaitForWindowActive(confirm));
        store().apply(withPictureRequest(2));
        flushDeletes();
        QVERIFY(!m_root->requestSheet());
        QCOMPARE(QApplication::activeModalWidget(), confirm);

        confirm->button(QMessageBox::Cancel)->click();
        QTRY_VERIFY(m_root->requestSheet() && m_root->requestSheet()->isVisible());
        QVERIFY(store().laterRequests().isEmpty());
    }

    // Picture requests do not bury the user: one that comes up by itself waits while the user writes in a
    // field; one sheet at a time, naming its video and counting those behind it; requests arriving meanwhile
    // neither replace it nor take the keyboard from it; the next follows at once when the user is done.
    void pictureRequestsWaitTheirTurn()
    {
        QVERIFY(roottest::showActive(m_window.get()));
        auto *bar = m_root->shell()->detailPage()->findChild<PasteLinkBar *>();
        QVERIFY(bar);
        bar->field()->setFocus();
        QTest::keyClicks(bar->field(), QStringLiteral("https://exa"));
        store().apply(withPictureRequest(2));
        flushDeletes();
        QVERIFY(!m_root->requestSheet());
        QCOMPARE(QApplication::focusWidget(), bar->field());
        QTest::keyClicks(bar->field(), QStringLiteral("mple.com"));
        QCOMPARE(bar->field()->text(), QStringLiteral("https://example.com"));

        // Once the field lets the keyboard go, the request comes up.
        bar->field()->clearFocus();
        QTRY_VERIFY(m_root->requestSheet());
        auto *sheet = qobject_cast<ResourceRequestSheet *>(m_root->requestSheet());
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->videoLabel()->text(), QStringLiteral("For the video \u201CEpisode one\u201D"));
        QVERIFY(sheet->queueLabel()->isHidden());
        sheet->noteField()->setFocus();
        QTest::keyClicks(sheet->noteField(), QStringLiteral("The logo"));

        // Two more arrive: the same sheet stays, with what was typed and the keyboard, and counts them.
        Snapshot more = withPictureRequest(3);
        ResourceRequest second = roottest::logoRequest();
        second.id = QStringLiteral("r2");
        second.videoId = QStringLiteral("v2");
        ResourceRequest third = second;
        third.id = QStringLiteral("r3");
        *more.requests << second << third;
        store().apply(more);
        flushDeletes();
        QCOMPARE(m_root->requestSheet(), sheet);
        QCOMPARE(sheet->noteField()->toPlainText(), QStringLiteral("The logo"));
        QCOMPARE(QApplication::focusWidget(), sheet->noteField());
        QVERIFY(sheet->queueLabel()->isVisible());
        QCOMPARE(sheet->queueLabel()->text(), QStringLiteral("2 more waiting"));

        // Done with it, the user meets the next one at once, in a sheet of its own.
        const QPointer<QDialog> first(sheet);
        sheet->laterButton()->click();
        flushDeletes();
        QVERIFY(!first);
        sheet = qobject_cast<ResourceRequestSheet *>(m_root->requestSheet());
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->requestId(), QStringLiteral("r2"));
        QCOMPARE(sheet->videoLabel()->text(), QStringLiteral("For the video \u201CBeta talk\u201D"));
        QCOMPARE(sheet->queueLabel()->text(), QStringLiteral("1 more waiting"));
        QVERIFY(sheet->noteField()->toPlainText().isEmpty());
    }

    // While the user writes, another window takes the keyboard for a moment (another program, or the
    // application's settings): the application has no focus widget then, yet the field gets the keyboard back
    // when its window is active again, and a waiting request must not be what the user comes back to. Writing
    // in another window of the application counts the same, and a request never comes up over another window
    // of the application the user works in.
    void pictureRequestsWaitWhileTheUserWritesInAnyWindow()
    {
        QVERIFY(roottest::showActive(m_window.get()));
        auto *bar = m_root->shell()->detailPage()->findChild<PasteLinkBar *>();
        QVERIFY(bar);
        bar->field()->setFocus();
        QTest::keyClicks(bar->field(), QStringLiteral("https://www."));
        store().apply(withPictureRequest(2));
        flushDeletes();
        QVERIFY(!m_root->requestSheet());

        // Another program is active for a moment.
        QApplication::setActiveWindow(nullptr);
        QCOMPARE(QApplication::focusWidget(), nullptr);
        QTest::qWait(50);
        QVERIFY(!m_root->requestSheet());
        QVERIFY(roottest::showActive(m_window.get()));
        QCOMPARE(QApplication::focusWidget(), bar->field());
        QTest::keyClicks(bar->field(), QStringLiteral("example.com"));
        QCOMPARE(bar->field()->text(), QStringLiteral("https://www.example.com"));
        QVERIFY(!m_root->requestSheet());

        // The user writes in another window of the application, the main window's field let go meanwhile;
        // another request arrives, and another program is active for a moment.
        QLineEdit elsewhere;
        QVERIFY(roottest::showActive(&elsewhere));
        elsewhere.setFocus();
        bar->field()->clearFocus();
        Snapshot more = withPictureRequest(3);
        ResourceRequest second = roottest::logoRequest();
        second.id = QStringLiteral("r2");
        *more.requests << second;
        store().apply(more);
        flushDeletes();
        QTest::keyClicks(&elsewhere, QStringLiteral("Ac"));
        QVERIFY(!m_root->requestSheet());
        QApplication::setActiveWindow(nullptr);
        QTest::qWait(50);
        QVERIFY(!m_root->requestSheet());
        QVERIFY(roottest::showActive(&elsewhere));
        QTest::keyClicks(&elsewhere, QStringLiteral("me"));
        QCOMPARE(QApplication::focusWidget(), &elsewhere);
        QCOMPARE(elsewhere.text(), QStringLiteral("Acme"));
        elsewhere.close();

        // Nor does it come up over another window the user works in without writing.
        QPushButton settings(QStringLiteral("Settings"));
        QVERIFY(roottest::showActive(&settings));
        QTest::qWait(50);
        QVERIFY(!m_root->requestSheet());
        QCOMPARE(QApplication::activeWindow(), &settings);

        // Back in the main window, the request comes up.
        settings.close();
        QVERIFY(roottest::showActive(m_window.get()));
        QTRY_VERIFY(m_root->requestSheet());
        QCOMPARE(qobject_cast<ResourceRequestSheet *>(m_root->requestSheet())->requestId(),
                 QStringLiteral("r1"));
    }

    void everySheetShowsAtTheSizeItKeeps_data()
    {
        QTest::addColumn<QString>("sheet");
        for (const char *sheet : {"picture request", "handed-over video", "cut playground", "clip editor"})
            QTest::newRow(sheet) << QString::fromLatin1(sheet);
    }

    // Each sheet the root view presents is shown at the size it keeps, placed as the application places
    // sheets (ShownSizes says why): the picture request's note field fits its lines only once it learns its
    // width, a layout pass after the sheet was shown.
    void everySheetShowsAtTheSizeItKeeps()
    {
        QFETCH(QString, sheet);
        SheetPlacement::install();
        testsupport::ShownSizes shown;
        QVERIFY(roottest::showActive(m_window.get()));
        QDialog *opened = nullptr;
        if (sheet == u"picture request") {
            store().apply(withPictureRequest(2));
            opened = m_root->requestSheet();
        } else if (sheet == u"handed-over video") {
            store().handle(QStringLiteral("tavo://add?url=https%3A%2F%2Fyoutu.be%2Fone"));
            opened = m_root->pendingAddDialog();
        } else if (sheet == u"cut playground") {
            store().setPlayground(
                PlaygroundRequest{QUuid::createUuid(), QStringLiteral("https://youtu.be/one"), {}, {}});
            opened = m_root->playgroundSheet();
        } else {
            store().setEditorClipId(QStringLiteral("c1"));
            opened = m_root->editorSheet();
        }
        QVERIFY(opened && opened->isVisible());
        QVERIFY(roottest::settleLayouts());
        QCOMPARE(shown.of(opened), QList<QSize>{opened->size()});
    }

    // A video handed over by another program waits for the user's yes: Return adds, Esc drops, the next one
    // follows.
    void confirmingAHandedOverVideo()
    {
        m_window->show();
        store().handle(QStringLiteral("tavo://add?url=https%3A%2F%2Fyoutu.be%2Fone&focus=pricing,hiring"));
        store().handle(QStringLiteral("tavo://add?path=%2Fhome%2Fme%2Ftwo.mp4"));
        auto *dialog = qobject_cast<PendingAddDialog *>(m_root->pendingAddDialog());
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Add this video to tavo?"));
        QVERIFY(dialog->details().contains(QLatin1String("https://youtu.be/one")));
        QVERIFY(dialog->details().contains(QLatin1String("pricing")));
        const QUuid first = store().pendingAdd()->id;
        QTest::keyClick(dialog, Qt::Key_Return);
        QVERIFY(store().pendingAdd());
        QVERIFY(store().pendingAdd()->id != first);
        flushDeletes();
        auto *second = qobject_cast<PendingAddDialog *>(m_root->pendingAddDialog());
        QVERIFY(second && second->isVisible());
        QVERIFY(second->details().contains(QLatin1String("/home/me/two.mp4")));
        QTest::keyClick(second, Qt::Key_Escape);
        QVERIFY(!store().pendingAdd());
        flushDeletes();
        QVERIFY(!m_root->pendingAddDialog());
    }

    void shellKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("calendar");
        QTest::addColumn<bool>("notes");
        QTest::addColumn<quint32>("native"); // the desktop's own modifier bits, as X11 reports them
        const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
        const quint32 capsLock = 0x2, numLock = 0x10;
        QTest::newRow("Ctrl+7") << int(Qt::Key_7) << ctrl << true << false << quint32(0);
        QTest::newRow("Ctrl+7 with Caps Lock")
            << int(Qt::Key_7) << ctrl << false << false << (capsLock | 0x4);
        QTest::newRow("Ctrl+7 with Num Lock") << int(Qt::Key_7) << ctrl << true << false << (numLock | 0x4);
        QTest::newRow("Ctrl+Shift+L with Caps Lock")
            << int(Qt::Key_L) << (ctrl | shift) << false << false << (capsLock | 0x4 | 0x1);
        QTest::newRow("Ctrl+7 on the keypad")
            << int(Qt::Key_7) << (ctrl | int(Qt::KeypadModifier)) << false << false << quint32(0);
        QTest::newRow("Ctrl+Alt+7") << int(Qt::Key_7) << (ctrl | int(Qt::AltModifier)) << false << false
                                    << quint32(0);
        QTest::newRow("Ctrl+Meta+7") << int(Qt::Key_7) << (ctrl | int(Qt::MetaModifier)) << false << false
                                     << quint32(0);
        QTest::newRow("Ctrl+Shift+7") << int(Qt::Key_7) << (ctrl | shift) << false << false << quint32(0);
        QTest::newRow("Ctrl+Shift+L") << int(Qt::Key_L) << (ctrl | shift) << false << true << quint32(0);
        QTest::newRow("Ctrl+L") << int(Qt::Key_L) << ctrl << false << false << quint32(0);
        QTest::newRow("7 alone") << int(Qt::Key_7) << 0 << false << false << quint32(0);
        QTest::newRow("Shift+L") << int(Qt::Key_L) << shift << false << false << quint32(0);
    }
    // Also while a text field has the focus; a key the shell does not use reaches the field.
    void shellKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, calendar);
        QFETCH(bool, notes);
        QFETCH(quint32, native);
        QVERIFY(roottest::showActive(m_window.get()));
        auto *bar = m_root->shell()->detailPage()->findChild<PasteLinkBar *>();
        QVERIFY(bar);
        bar->field()->setFocus();
        if (native == 0) {
            QTest::keyClick(bar->field(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        } else {
            // As the desktop delivers it, with its own modifier state beside Qt's.
            for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent event(type, key, Qt::KeyboardModifiers(modifiers), 0, 0, native);
                QApplication::sendEvent(bar->field(), &event);
            }
        }
        QCOMPARE(store().place() == Place::Calendar, calendar);
        QCOMPARE(m_root->shell()->notesSheet() != nullptr, notes);
        if (modifiers == 0)
            QCOMPARE(bar->field()->text(), QStringLiteral("7"));
    }

    // With a sheet open, or in another window, the keys pass on (the main window stays the active one, so
    // only the sheet or the window's name holds them back).
    void shellKeysStandAsideForSheetsAndOtherWindows()
    {
        auto pressCtrl7 = [this](QWidget *target) {
            QApplication::setActiveWindow(m_window.get());
            QTest::keyClick(target, Qt::Key_7, Qt::ControlModifier);
        };
        QVERIFY(roottest::showActive(m_window.get()));
        WindowCommands::center().postOpenNotes();
        QDialog *notes = m_root->shell()->notesSheet();
        QVERIFY(notes && notes->isVisible());
        // A second request while it is open changes nothing.
        WindowCommands::center().postOpenNotes();
        QCOMPARE(m_root->shell()->notesSheet(), notes);
        pressCtrl7(m_root->shell()->sidebar());
        QVERIFY(store().place() != Place::Calendar);
        notes->reject();
        flushDeletes();

        store().setPlayground(PlaygroundRequest{});
        pressCtrl7(m_root->playgroundSheet());
        QVERIFY(store().place() != Place::Calendar);
        m_root->playgroundSheet()->reject();

        m_window->setProperty("tavoWindowId", QStringLiteral("settings"));
        m_window->setWindowTitle(QStringLiteral("Settings"));
        pressCtrl7(m_root->shell()->sidebar());
        QVERIFY(store().place() != Place::Calendar);
        m_window->setWindowTitle(QStringLiteral("tavo"));
        pressCtrl7(m_root->shell()->sidebar());
        QCOMPARE(store().place(), Place::Calendar);
        // Only while the shell shows.
        QVERIFY(m_root->shell()->keys()->isInstalled());
        QPointer<ShellKeys> keys = m_root->shell()->keys();
        store().setSignedIn(false);
        flushDeletes();
        QVERIFY(!keys);
    }

    // The first start, before any snapshot, shows the starting page; an engine that starts again once the
    // store holds the engine's state leaves the page in place, with the toolbar's line telling of it.
    void detailFollowsTheEngine_data()
    {
        QTest::addColumn<EngineState::Kind>("engine");
        QTest::addColumn<bool>("firstStart");
        QTest::addColumn<QString>("page");
        QTest::newRow("first start") << EngineState::Kind::Starting << true << "starting";
        QTest::newRow("starting again") << EngineState::Kind::Starting << false << "videos";
        QTest::newRow("failed") << EngineState::Kind::Failed << false << "failed";
        QTest::newRow("ready") << EngineState::Kind::Ready << false << "videos";
    }
    void detailFollowsTheEngine()
    {
        QFETCH(EngineState::Kind, engine);
        QFETCH(bool, firstStart);
        QFETCH(QString, page);
        if (firstStart) {
            m_window.reset();
            flushDeletes();
            m_store = std::make_unique<AppModel>();
            roottest::enterShell(store());
            buildWindow();
        }
        store().setEngineState(stateOf(engine));
        QCOMPARE(m_root->shell()->detailPage()->objectName(), page);
        QCOMPARE(m_root->shell()->restartingLine()->isVisibleTo(m_root->shell()),
                 engine == EngineState::Kind::Starting && !firstStart);
        if (engine == EngineState::Kind::Failed) {
            const QList<QLabel *> labels = m_root->shell()->detailPage()->findChildren<QLabel *>();
            QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
                                [](QLabel *l) { return l->text() == u"The engine didn't start"; }));
            QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
                                [](QLabel *l) { return l->text() == u"The engine quit at once."; }));
        }
    }

    // Before the engine's first state is read, however long it takes to come, the shell says that the library
    // is being read: a page of its own, never the library's first-run page or onboarding's first step, and a
    // foot that does not say "Ready". The first state decides, one that holds nothing too.
    void aStateNotYetReadIsBeingRead_data()
    {
        QTest::addColumn<bool>("onboarded");
        QTest::newRow("onboarded") << true;
        QTest::newRow("onboarding not finished") << false;
    }
    void aStateNotYetReadIsBeingRead()
    {
        QFETCH(bool, onboarded);
        m_window.reset();
        flushDeletes();
        m_store = std::make_unique<AppModel>();
        roottest::enterShell(store(), EngineState::starting());
        store().setOnboardingDone(onboarded);
        buildWindow();
        const auto foot = [&] { return m_root->findChild<StatusFoot *>(); };
        const auto pageKey = [&] {
            return m_root->shell() ? m_root->shell()->detailPage()->objectName() : QStringLiteral("no shell");
        };
        const auto firstRunShows = [&] {
            const auto *firstRun = m_root->findChild<QWidget *>(QStringLiteral("firstRun"));
            return firstRun && firstRun->isVisibleTo(m_root);
        };

        opstest::HeldEngine engine;
        store().useEngine(engine.client());
        const auto ended = qScopeGuard([&] { store().shutdown(); });
        QVERIFY(engine.waitForRequests(1));
        engine.reply(0, 500, QByteArrayLiteral("{\"detail\":\"Not today.\"}"));
        QVERIFY(engine.waitForRequests(2));
        QTRY_VERIFY(store().engineState().isReady());
        QCOMPARE(pageKey(), QStringLiteral("reading"));
        QVERIFY(!firstRunShows());
        QCOMPARE(foot()->statusText(), QStringLiteral("Reading the library"));
        const QList<QLabel *> labels = m_root->shell()->detailPage()->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
                            [](QLabel *l) { return l->text() == u"Reading the library"; }));

        Snapshot nothing;
        nothing.rev = opstest::nextRev();
        engine.replyWith(1, nothing);
        if (onboarded) {
            QTRY_COMPARE(pageKey(), QStringLiteral("videos"));
            QVERIFY(firstRunShows());
            QCOMPARE(foot()->statusText(), QStringLiteral("Ready"));
        } else {
            QTRY_COMPARE(m_root->mode(), Mode::Onboarding);
        }
    }

    // An engine whose state cannot be read, from its first answer on: the shell says so in a page of its own,
    // never the library's first-run page or onboarding's first step, and its foot never says "Ready". Once
    // a state is read it shows; unreadable again, the page keeps what was read, the job's last progress is
    // no longer the status, and a line in the toolbar says that what shows is not up to date.
    void aStateThatCannotBeReadIsSaid_data()
    {
        QTest::addColumn<bool>("onboarded");
        QTest::newRow("onboarded") << true;
        QTest::newRow("onboarding not finished") << false;
    }
    void aStateThatCannotBeReadIsSaid()
    {
        QFETCH(bool, onboarded);
        m_window.reset();
        flushDeletes();
        m_store = std::make_unique<AppModel>();
        roottest::enterShell(store(), EngineState::starting());
        store().setOnboardingDone(onboarded);
        buildWindow();
        const auto unreadLine = [&] {
            return m_root->findChild<QWidget *>(QStringLiteral("engineStateUnread"));
        };
        const auto foot = [&] { return m_root->findChild<StatusFoot *>(); };
        const auto pageKey = [&] {
            return m_root->shell() ? m_root->shell()->detailPage()->objectName() : QStringLiteral("no shell");
        };

        opstest::HeldEngine engine;
        store().useEngine(engine.client());
        const auto ended = qScopeGuard([&] { store().shutdown(); });
        QVERIFY(engine.waitForRequests(1));
        engine.reply(0, 500, QByteArrayLiteral("{\"detail\":\"Not today.\"}"));
        QVERIFY(engine.waitForRequests(2));
        engine.reply(1, 200, QByteArrayLiteral("{\"rev\": \"seven\"}"));
        QTRY_COMPARE(pageKey(), QStringLiteral("unread"));
        const auto *firstRun = m_root->findChild<QWidget *>(QStringLiteral("firstRun"));
        QVERIFY(!firstRun || !firstRun->isVisibleTo(m_root));
        QCOMPARE(foot()->statusText(), QStringLiteral("Can't read the engine's state"));
        QVERIFY(!unreadLine()->isVisibleTo(m_root));
        const QList<QLabel *> labels = m_root->shell()->detailPage()->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
                            [](QLabel *l) { return l->text() == u"tavo can't read the engine's state"; }));
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [](QLabel *l) {
            return l->text().startsWith(u"tavo couldn't read the engine's answer: rev ");
        }));

        Snapshot read = roottest::twoClients(opstest::nextRev());
        Job job;
        job.id = QStringLiteral("j1");
        job.videoId = QStringLiteral("v1");
        job.status = QStringLiteral("running");
        job.stage = QStringLiteral("render");
        job.message = QStringLiteral("Rendering clip 3 of 3");
        job.progress = 82;
        read.videos[0].latestJob = job;
        QVERIFY(engine.waitForRequests(3));
        engine.replyWith(2, read);
        QTRY_COMPARE(pageKey(), QStringLiteral("videos"));
        QCOMPARE(foot()->statusText(), QStringLiteral("Rendering clip 3 of 3 · 82%"));
        QVERIFY(!unreadLine()->isVisibleTo(m_root));
        QPointer<QWidget> page = m_root->shell()->detailPage();

        QVERIFY(engine.waitForRequests(4));
        engine.reply(3, 200, QByteArrayLiteral("[]"));
        QTRY_VERIFY(unreadLine()->isVisibleTo(m_root));
        QVERIFY(unreadLine()->toolTip().startsWith(u"tavo couldn't read the engine's answer"));
        QCOMPARE(m_root->shell()->detailPage(), page.data());
        QCOMPARE(store().allVideos().size(), 2);
        QCOMPARE(foot()->statusText(), QStringLiteral("Can't read the engine's state"));
        // The poll asks again after its pause; the store's end then ends that request rather than the pause.
        QVERIFY(engine.waitForRequests(5));
    }

    // An engine restart leaves the screen's page where it is, fields and keyboard and all, whichever screen
    // it is; a start that fails puts it aside, and the next start shows it again as it was, with what was
    // typed into its fields and not sent, and the keyboard back where it was. The keys meanwhile reach
    // nothing of the sidebar. A screen changed meanwhile gets a new page.
    void aRestartKeepsThePageAndItsDrafts_data()
    {
        QTest::addColumn<Screen>("screen");
        QTest::newRow("library") << Screen::of(Screen::Kind::Library);
        QTest::newRow("review") << Screen::of(Screen::Kind::Review);
        QTest::newRow("client") << Screen::of(Screen::Kind::Client);
        QTest::newRow("calendar") << Screen::of(Screen::Kind::Calendar);
        QTest::newRow("billing") << Screen::of(Screen::Kind::Billing);
    }
    void aRestartKeepsThePageAndItsDrafts()
    {
        QFETCH(Screen, screen);
        m_window->show();
        AppShell *shell = m_root->shell();
        store().go(screen);
        QPointer<QWidget> page = shell->detailPage();
        const QString key = page->objectName();
        QVERIFY(key != u"starting");
        QList<QPointer<QLineEdit>> fields;
        for (QLineEdit *field : page->findChildren<QLineEdit *>()) {
            // A spin box's own line holds a number it formats again, not a typed text.
            if (!field->isReadOnly() && field->isEnabled() && field->isVisibleTo(page) &&
                !qobject_cast<QAbstractSpinBox *>(field->parentWidget())) {
                field->setText(QStringLiteral("not sent yet ") + QString::number(fields.size()));
                fields.append(field);
            }
        }
        if (screen.kind == Screen::Kind::Library || screen.kind == Screen::Kind::Client)
            QVERIFY2(!fields.isEmpty(), "no field to type into");
        // The keyboard in the last field typed into, or else in what the page has that takes it.
        QList<QWidget *> takers = page->findChildren<QWidget *>();
        takers.prepend(page);
        const auto taker = std::find_if(takers.cbegin(), takers.cend(), [&](QWidget *w) {
            return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(page);
        });
        QPointer<QWidget> keys =
            fields.isEmpty() ? (taker != takers.cend() ? *taker : nullptr) : fields.last().data();
        QVERIFY2(keys, "nothing on the page takes the keyboard");
        QApplication::setActiveWindow(m_window.get());
        keys->setFocus(Qt::MouseFocusReason);
        QCOMPARE(QApplication::focusWidget(), keys.data());

        store().setEngineState(EngineState::starting());
        QCOMPARE(shell->detailPage(), page.data());
        QVERIFY(page->isVisible());
        QVERIFY(shell->restartingLine()->isVisible());
        QCOMPARE(QApplication::focusWidget(), keys.data());
        store().setEngineState(EngineState::failed(QStringLiteral("It quit.")));
        QCOMPARE(shell->detailPage()->objectName(), QStringLiteral("failed"));
        QVERIFY(page && page->isHidden());
        QVERIFY(!shell->restartingLine()->isVisible());
        QVERIFY(!shell->sidebar()->isAncestorOf(QApplication::focusWidget()));
        store().setEngineState(EngineState::starting());
        QCOMPARE(shell->detailPage(), page.data());
        QCOMPARE(QApplication::focusWidget(), keys.data());
        store().setEngineState(EngineState::ready());
        QVERIFY(!shell->restartingLine()->isVisible());
        flushDeletes();
        QVERIFY(page);
        QCOMPARE(shell->detailPage(), page.data());
        QCOMPARE(page->objectName(), key);
        QVERIFY(page->isVisible());
        for (qsizetype i = 0; i < fields.size(); ++i) {
            QVERIFY(fields[i]);
            QCOMPARE(fields[i]->text(), QStringLiteral("not sent yet ") + QString::number(i));
        }
        QCOMPARE(QApplication::focusWidget(), keys.data());

        // Put on the sidebar while the engine starts, the keyboard stays there rather than go back to a
        // field (a page that takes it whenever it shows, as the review form does, takes it again).
        if (!fields.isEmpty()) {
            store().setEngineState(EngineState::starting());
            auto *placeRow = shell->sidebar()->findChild<PlaceRow *>();
            QVERIFY(placeRow);
            placeRow->setFocus(Qt::TabFocusReason);
            store().setEngineState(EngineState::ready());
            QCOMPARE(shell->detailPage(), page.data());
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(placeRow));
        }

        // Another screen chosen while the engine starts: its own page, and the old one goes; the library is
        // kept for its next visit, where it shows with what was typed into it.
        store().setEngineState(EngineState::starting());
        store().go(screen.kind == Screen::Kind::Review ? Screen::of(Screen::Kind::Library)
                                                       : Screen::of(Screen::Kind::Review));
        store().setEngineState(EngineState::ready());
        flushDeletes();
        QVERIFY(shell->detailPage()->objectName() != key);
        if (screen.kind != Screen::Kind::Library) {
            QVERIFY(!page);
            return;
        }
        QVERIFY(page && page->isHidden());
        store().go(screen);
        QCOMPARE(shell->detailPage(), page.data());
        QVERIFY(page->isVisible());
        for (qsizetype i = 0; i < fields.size(); ++i) {
            QVERIFY(fields[i]);
            QCOMPARE(fields[i]->text(), QStringLiteral("not sent yet ") + QString::number(i));
        }
    }

    // Typing goes on where it stopped when the engine restarts under a field: the text typed before and
    // after reads in order, with the caret after it and a selection made before the restart still there
    // to type over. No field finishes its edit meanwhile (a money field does not write out "12.00" under
    // the caret) or is filled again from its record when its page is back.
    void aRestartLeavesTheCaretWhereItWas_data()
    {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<int>("pane");      // the client page's pane, or -1
        QTest::addColumn<QString>("field"); // its object name or, without one, its placeholder
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("over"); // typed over the last two characters, selected before a restart
        QTest::addColumn<QString>("result");
        const Screen billing = Screen::of(Screen::Kind::Billing);
        const Screen client = Screen::of(Screen::Kind::Client);
        const int strategy = int(ClientEditor::Pane::Strategy);
        const int channels = int(ClientEditor::Pane::Channels);
        QTest::newRow("billing client") << billing << -1 << "billingClient"
                                        << "Abc"
                                        << "Def"
                                        << "Z"
                                        << "AbcDZ";
        QTest::newRow("billing e-mail") << billing << -1 << "billingEmail"
                                        << "me@x"
                                        << ".io"
                                        << "Z"
                                        << "me@x.Z";
        QTest::newRow("monthly fee") << billing << -1 << "billingMonthlyFee"
                                     << "12"
                                     << "3"
                                     << "4"
                                     << "14";
        QTest::newRow("client name") << client << -1 << "clientName"
                                     << "Abc"
                                     << "Def"
                                     << "Z"
                                     << "AbcDZ";
        QTest::newRow("niche") << client << strategy << "Personal finance, founders, fitness"
                               << "Abc"
                               << "Def"
                               << "Z"
                               << "AbcDZ";
        QTest::newRow("brief") << client << strategy << "brief"
                               << "Abc"
                               << "Def"
                               << "Z"
                               << "AbcDZ";
        QTest::newRow("posting times") << client << channels << "slots"
                                       << "09:00, 1"
                                       << "7:30"
                                       << "45"
                                       << "09:00, 17:45";
    }
    void aRestartLeavesTheCaretWhereItWas()
    {
        QFETCH(Screen, screen);
        QFETCH(int, pane);
        QFETCH(QString, field);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, over);
        QFETCH(QString, result);
        Snapshot withChannel = roottest::twoClients(2);
        Channel channel;
        channel.id = QStringLiteral("ch1");
        channel.workspaceId = QStringLiteral("w1");
        channel.platform = QStringLiteral("youtube");
        channel.title = QStringLiteral("Acme Shorts");
        channel.status = QStringLiteral("connected");
        channel.schedule.slots = {QStringLiteral("08:00")};
        channel.schedule.timezone = QStringLiteral("Europe/Berlin");
        channel.schedule.perDay = 1;
        withChannel.channels = QList<Channel>{channel};
        store().apply(withChannel);
        QVERIFY(roottest::showActive(m_window.get()));
        store().go(screen);
        if (pane >= 0) {
            auto *editor = m_window->findChild<ClientEditor *>();
            QVERIFY(editor);
            editor->paneButton(ClientEditor::Pane(pane))->click();
        }
        QWidget *page = m_root->shell()->detailPage();
        // A pane's widgets show once the event loop runs.
        const auto find = [page, &field]() -> QWidget * {
            for (QWidget *w : page->findChildren<QWidget *>()) {
                const auto *line = qobject_cast<QLineEdit *>(w);
                const auto *text = qobject_cast<QPlainTextEdit *>(w);
                if ((line || text) && w->isVisible() &&
                    (w->objectName() == field || (line && line->placeholderText() == field)))
                    return w;
            }
            return nullptr;
        };
        QTRY_VERIFY2(find(), "no such field shown");
        QWidget *input = find();
        const auto text = [input] {
            if (auto *line = qobject_cast<QLineEdit *>(input))
                return line->text();
            return static_cast<QPlainTextEdit *>(input)->toPlainText();
        };
        const auto selected = [input] {
            if (auto *line = qobject_cast<QLineEdit *>(input))
                return line->selectedText();
            return static_cast<QPlainTextEdit *>(input)->textCursor().selectedText();
        };
        const auto caretAtEnd = [input, &text] {
            if (auto *line = qobject_cast<QLineEdit *>(input))
                return line->cursorPosition() == text().size();
            return static_cast<QPlainTextEdit *>(input)->textCursor().position() == text().size();
        };
        // Once started again at once, and once after a start that failed, which puts the page aside.
        const auto restart = [this, &withChannel] {
            const QWidget *page = m_root->shell()->detailPage();
            store().setClient(nullptr);
            store().setEngineState(EngineState::starting());
            QCOMPARE(m_root->shell()->detailPage(), page);
            store().setEngineState(EngineState::failed(QStringLiteral("It quit.")));
            QCOMPARE(m_root->shell()->detailPage()->objectName(), QStringLiteral("failed"));
            store().setEngineState(EngineState::starting());
            QCOMPARE(m_root->shell()->detailPage(), page);
            store().setEngineState(EngineState::ready());
            // The new engine's first snapshot, whole.
            withChannel.rev += 1;
            store().apply(withChannel);
        };

        input->setFocus(Qt::MouseFocusReason);
        QCOMPARE(QApplication::focusWidget(), input);
        QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(input, before);
        restart();
        QCOMPARE(QApplication::focusWidget(), input);
        QTest::keyClicks(input, after);
        QCOMPARE(text(), before + after);
        QVERIFY(caretAtEnd());

        QTest::keyClick(input, Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(input, Qt::Key_Left, Qt::ShiftModifier);
        const QString chosen = selected();
        QCOMPARE(chosen, (before + after).right(2));
        restart();
        QCOMPARE(QApplication::focusWidget(), input);
        QCOMPARE(selected(), chosen);
        QTest::keyClicks(input, over);
        QCOMPARE(text(), result);
        QVERIFY(caretAtEnd());
    }

    // Signed in, the shell comes in place of onboarding and its button that had the keyboard: the page takes
    // it, so the first Tab goes into the page and no key reaches the sidebar unasked.
    void theShellTakesTheKeyboardFromOnboarding()
    {
        store().setSignedIn(false);
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        auto *onboarding = m_window->findChild<OnboardingView *>();
        QVERIFY(onboarding && onboarding->isVisible());
        QPushButton *signIn = nullptr;
        for (QPushButton *button : onboarding->findChildren<QPushButton *>()) {
            if (button->isVisible() && !signIn)
                signIn = button;
        }
        QVERIFY(signIn);
        signIn->setFocus(Qt::MouseFocusReason);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(signIn));

        store().setSignedIn(true);
        AppShell *shell = m_root->shell();
        QVERIFY(shell);
        const auto inPage = [shell] {
            QWidget *keys = QApplication::focusWidget();
            return keys && (keys == shell->detailPage() || shell->detailPage()->isAncestorOf(keys));
        };
        QTRY_VERIFY2(shell->isVisible() && inPage(),
                     QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                 : "nothing has the keyboard");
    }

    // Return in the client's name goes on to the video step, whose link field takes the keyboard as the name
    // goes: what the code gives it to keeps it, so the link typed next goes in.
    void onboardingsNextStepHasTheKeyboard()
    {
        Snapshot noVideo = roottest::twoClients(2);
        noVideo.videos.clear();
        noVideo.clips.clear();
        store().apply(noVideo);
        store().setOnboardingDone(false);
        store().setSignedIn(false);
        QVERIFY(roottest::showActive(m_window.get()));
        auto *onboarding = m_window->findChild<OnboardingView *>();
        QVERIFY(onboarding && onboarding->isVisible());
        store().setSignedIn(true);
        auto *name = onboarding->findChild<QLineEdit *>(QStringLiteral("clientName"));
        QVERIFY(name);
        QTRY_COMPARE(QApplication::focusWidget(), name);

        QTest::keyClick(name, Qt::Key_Return);
        auto *link = onboarding->findChild<QLineEdit *>(QStringLiteral("link"));
        QVERIFY(link && link->isVisible());
        QCOMPARE(QApplication::focusWidget(), link);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("https://youtu.be/x"));
        QCOMPARE(link->text(), QStringLiteral("https://youtu.be/x"));
    }

    // Opening a video from the library, and going back with "All videos", leaves the keyboard on
    // the page that comes rather than on the sidebar.
    void videoPagesKeepTheKeyboardInThePlace()
    {
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        AppShell *shell = m_root->shell();
        store().go(Screen::of(Screen::Kind::Library));
        auto *bar = shell->detailPage()->findChild<PasteLinkBar *>();
        QVERIFY(bar);
        bar->field()->setFocus(Qt::MouseFocusReason);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(bar->field()));
        const auto inPage = [shell] {
            QWidget *keys = QApplication::focusWidget();
            return keys && shell->detailPage()->isAncestorOf(keys);
        };

        store().go(Screen::video(QStringLiteral("v1")));
        QVERIFY(shell->detailPage()->findChild<QWidget *>(QStringLiteral("videoPage")));
        QVERIFY(inPage());
        auto *back = shell->detailPage()->findChild<QToolButton *>(QStringLiteral("allVideos"));
        QVERIFY(back);
        back->click();
        QCOMPARE(store().screen(), Screen::of(Screen::Kind::Library));
        QVERIFY(inPage());
    }

    // The keyboard on the sidebar's row of a page that another route replaces (a cut opens its new video)
    // goes with the page: left on the row, its ring would mark a place that is not showing. Put on the row of
    // the page that shows, it stays there.
    void aPageChangedElsewhereTakesTheKeyboardFromItsRow()
    {
        QVERIFY(roottest::showActive(m_window.get()));
        AppShell *shell = m_root->shell();
        store().go(Screen::of(Screen::Kind::Client));
        PlaceRow *strategy = rowOf(shell, Screen::of(Screen::Kind::Client));
        QVERIFY(strategy);
        strategy->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(strategy));

        store().go(Screen::video(QStringLiteral("v1")));
        QVERIFY(shell->detailPage()->findChild<QWidget *>(QStringLiteral("videoPage")));
        QVERIFY(!strategy->isSelected());
        QWidget *keys = QApplication::focusWidget();
        QVERIFY2(keys && shell->detailPage()->isAncestorOf(keys),
                 keys ? keys->metaObject()->className() : "nothing");

        strategy->setFocus(Qt::TabFocusReason);
        QTest::keyClick(strategy, Qt::Key_Space);
        QCOMPARE(store().screen(), Screen::of(Screen::Kind::Client));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(strategy));
    }

    // The same under a sheet: a video added from the cut playground opened over the row's page shows its page
    // before the playground closes, and the closed playground leaves the keyboard with that page, not with
    // the row it was opened from.
    void aPageChangedUnderASheetKeepsTheKeyboardWhenItCloses()
    {
        SheetPlacement::install(); // as the application has it: a closed sheet hands the keyboard back
        opstest::HeldEngine engine;
        store().setClient(engine.client());
        store().go(Screen::of(Screen::Kind::Client));
        QVERIFY(roottest::showActive(m_window.get()));
        AppShell *shell = m_root->shell();
        PlaceRow *strategy = rowOf(shell, Screen::of(Screen::Kind::Client));
        QVERIFY(strategy);
        strategy->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QGuiApplication::focusWindow(), m_window->windowHandle());

        store().setPlayground(Requests::link(QStringLiteral("https://youtu.be/taxes")));
        QTRY_VERIFY(m_root->playgroundSheet() && m_root->playgroundSheet()->isVisible());
        QPointer<CutPlayground> sheet = qobject_cast<CutPlayground *>(m_root->playgroundSheet());
        QVERIFY(sheet);
        QTRY_COMPARE(QGuiApplication::focusWindow(), sheet->windowHandle());
        sheet->submitButton()->click();
        QVERIFY(engine.waitForRequests(1));
        Video added;
        added.id = QStringLiteral("v-taxes");
        added.workspaceId = store().workspace()->id;
        engine.replyWith(0, added);
        QTRY_VERIFY(!sheet || !sheet->isVisible());
        QCOMPARE(store().screen(), Screen::video(QStringLiteral("v-taxes")));
        QTRY_COMPARE(QGuiApplication::focusWindow(), m_window->windowHandle());
        QWidget *keys = QApplication::focusWidget();
        QVERIFY2(keys && shell->detailPage()->isAncestorOf(keys),
                 keys ? keys->metaObject()->className() : "nothing");
        QVERIFY(opstest::allAnswered(store()));
    }

    // The library and a video's page are as they were left when the user comes back to them from another
    // screen, however many snapshots came meanwhile: what was typed and selected in the library's bar, the
    // clip chosen on the video's page; and each shows the store as it is now.
    void pagesAreAsTheyWereLeft()
    {
        QVERIFY(roottest::showActive(m_window.get()));
        AppShell *shell = m_root->shell();
        store().go(Screen::of(Screen::Kind::Library));
        QPointer<PasteLinkBar> bar = shell->detailPage()->findChild<PasteLinkBar *>();
        QVERIFY(bar);
        const QString typed = QStringLiteral("https://youtu.be/half-typed");
        bar->field()->setText(typed);
        bar->field()->setSelection(8, 5);

        store().go(Screen::video(QStringLiteral("v1")));
        QPointer<VideoView> page = shell->detailPage()->findChild<VideoView *>();
        QVERIFY(page && page->isVisible());
        page->open(QStringLiteral("c2"));

        store().go(Screen::of(Screen::Kind::Review));
        flushDeletes();
        Snapshot renamed = roottest::twoClients(2);
        renamed.videos[0].title = QStringLiteral("Episode one, renamed");
        store().apply(renamed);
        renamed.rev = 3;
        store().apply(renamed);
        flushDeletes();

        store().go(Screen::video(QStringLiteral("v1")));
        flushDeletes();
        QVERIFY(page && page->isVisible());
        QCOMPARE(page->selectedClip(), std::optional<QString>(QStringLiteral("c2")));
        QVERIFY(page->showsInspector());
        QCOMPARE(m_window->windowTitle(), VideoPage::windowTitle(renamed.videos[0]));

        store().go(Screen::of(Screen::Kind::Library));
        flushDeletes();
        QVERIFY(bar && bar->isVisible());
        QCOMPARE(bar->field()->text(), typed);
        QCOMPARE(bar->field()->selectedText(), typed.mid(8, 5));
        auto *library = shell->detailPage()->findChild<LibraryView *>();
        QVERIFY(library && library->isVisible());
        VideoRow *row = library->videoList()->row(QStringLiteral("v1"));
        QVERIFY(row);
        QCOMPARE(row->video().title, renamed.videos[0].title);
    }

    // The approved clips' page is as it was left when the user comes back to it, with the clip chosen and its
    // panel open, and shows the clips approved and unapproved meanwhile.
    void approvedIsAsItWasLeft()
    {
        QVERIFY(roottest::showActive(m_window.get()));
        AppShell *shell = m_root->shell();
        store().go(Screen::of(Screen::Kind::Approved));
        QPointer<ApprovedView> page = qobject_cast<ApprovedView *>(shell->detailPage());
        QVERIFY(page && page->isVisible());
        page->select(QStringLiteral("c4"));
        QVERIFY(page->sidePanel()->isPresented());

        store().go(Screen::of(Screen::Kind::Review));
        flushDeletes();
        QVERIFY(page && page->isHidden());
        Snapshot decided = roottest::twoClients(2);
        for (Clip &c : decided.clips) {
            if (c.id == u"c1")
                c.review = QStringLiteral("approved");
            if (c.id == u"c5")
                c.review = QStringLiteral("unreviewed");
        }
        store().apply(decided);
        flushDeletes();

        store().go(Screen::of(Screen::Kind::Approved));
        flushDeletes();
        QCOMPARE(shell->detailPage(), page.data());
        QVERIFY(page->isVisible());
        QStringList shown;
        for (const Clip &c : page->list())
            shown.append(c.id);
        shown.sort();
        QCOMPARE(shown, (QStringList{QStringLiteral("c1"), QStringLiteral("c4")}));
        // Left before it had painted, the page makes its cards once it has.
        QTRY_VERIFY(page->card(QStringLiteral("c1")));
        QVERIFY(!page->card(QStringLiteral("c5")));
        QCOMPARE(page->selected(), std::optional<QString>(QStringLiteral("c4")));
        QVERIFY(page->sidePanel()->isPresented());
    }

    // Arrived at the approved clips from the keyboard, no card clicked yet: the Menu key and Shift+F10 open
    // the menu of the card the keyboard is on, the first one, as they do once a card was clicked.
    void menuKeysOnTheGridBeforeAClick_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Menu") << int(Qt::Key_Menu) << Qt::KeyboardModifiers();
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << Qt::KeyboardModifiers(Qt::ShiftModifier);
    }
    void menuKeysOnTheGridBeforeAClick()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QVERIFY(roottest::showActive(m_window.get()));
        store().go(Screen::of(Screen::Kind::Approved));
        auto *page = qobject_cast<ApprovedView *>(m_root->shell()->detailPage());
        QVERIFY(page && page->isVisible());
        QTRY_VERIFY(!page->cards().isEmpty());
        ClipCard *first = page->cards().first();
        // The keyboard is on the page, as arriving leaves it.
        QWidget *at = QApplication::focusWidget();
        QCOMPARE(at, static_cast<QWidget *>(page));
        QTest::keyClick(at, Qt::Key(key), modifiers);
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = page->findChild<QMenu *>(QStringLiteral("clipMenu"))) && menu->isVisible());
        QCOMPARE(menu->parentWidget(), static_cast<QWidget *>(first));
        QVERIFY(first->hasFocus());
        menu->close();
        flushDeletes();

        // A chosen card, the one in the side panel, is the one whose menu opens.
        ClipCard *last = page->cards().last();
        QVERIFY(last != first);
        page->select(last->clip().id);
        page->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(page, Qt::Key(key), modifiers);
        QTRY_VERIFY((menu = last->findChild<QMenu *>(QStringLiteral("clipMenu"))) && menu->isVisible());
        menu->close();
        flushDeletes();
    }

    // A video's page arrived at from the library holds the keyboard where arriving leaves it, no clip
    // clicked: the Menu key and Shift+F10 open the first clip's menu, and once the arrows chose a clip, that
    // clip's.
    void menuKeysOnAVideosPageBeforeAClick_data() { menuKeysOnTheGridBeforeAClick_data(); }
    void menuKeysOnAVideosPageBeforeAClick()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        Snapshot cut = roottest::twoClients(2);
        Job job;
        job.id = QStringLiteral("j1");
        job.videoId = QStringLiteral("v1");
        job.status = QStringLiteral("succeeded");
        cut.videos[0].latestJob = job;
        store().apply(cut);
        QVERIFY(roottest::showActive(m_window.get()));
        AppShell *shell = m_root->shell();
        const QList<Clip> clips = store().clips(QStringLiteral("v1"));
        QVERIFY(clips.size() >= 2);
        const auto menuOf = [](QWidget *owner) -> QMenu * {
            auto *menu = owner ? owner->findChild<QMenu *>(QStringLiteral("clipMenu")) : nullptr;
            return menu && menu->isVisible() ? menu : nullptr;
        };

        store().go(Screen::of(Screen::Kind::Library));
        flushDeletes();
        store().go(Screen::video(QStringLiteral("v1")));
        flushDeletes();
        auto *page = shell->detailPage()->findChild<VideoView *>();
        QVERIFY(page && page->isVisible());
        QTRY_VERIFY(page->clipArea()->widgetOf(clips[1].id));
        QWidget *arrived = QApplication::focusWidget();
        QVERIFY(arrived && arrived->window() == m_window.get() && !page->clipArea()->isAncestorOf(arrived));
        QTest::keyClick(arrived, Qt::Key(key), modifiers);
        QWidget *first = page->clipArea()->widgetOf(clips[0].id);
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = menuOf(first)));
        QVERIFY(first->hasFocus());
        menu->close();
        flushDeletes();

        // The keyboard where arriving left it again; the arrows choose the second clip and leave it there.
        QVERIFY(roottest::showActive(m_window.get()));
        arrived->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), arrived);
        QTest::keyClick(arrived, Qt::Key_Right);
        QTest::keyClick(arrived, Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), arrived);
        QCOMPARE(page->selectedClip(), std::optional(clips[1].id));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
        QWidget *chosen = page->clipArea()->widgetOf(clips[1].id);
        QTRY_VERIFY((menu = menuOf(chosen)));
        QVERIFY(!menuOf(first));
        menu->close();
        flushDeletes();
    }

    // After a failed start the failure page's "Try Again", its one way out, holds the keyboard; clicked (the
    // keyboard going with the click), the engine starts again, and once it is ready the field that had the
    // keyboard when the engine went away has it back.
    void tryAgainGivesTheKeyboardBack()
    {
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        AppShell *shell = m_root->shell();
        store().go(Screen::of(Screen::Kind::Library));
        auto *bar = shell->detailPage()->findChild<PasteLinkBar *>();
        QVERIFY(bar);
        QWidget *field = bar->field();
        field->setFocus(Qt::MouseFocusReason);
        QCOMPARE(QApplication::focusWidget(), field);

        store().setEngineState(EngineState::starting());
        store().setEngineState(EngineState::failed(QStringLiteral("It quit.")));
        auto *failure = qobject_cast<EmptyState *>(shell->detailPage());
        QVERIFY(failure && failure->actionButton());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(failure->actionButton()));
        failure->actionButton()->setFocus(Qt::MouseFocusReason);
        store().setEngineState(EngineState::starting());
        QVERIFY(!shell->sidebar()->isAncestorOf(QApplication::focusWidget()));
        store().setEngineState(EngineState::ready());
        flushDeletes();
        QCOMPARE(QApplication::focusWidget(), field);
    }

    // A long failure message shows whole, wrapped, in the engine view and in a banner.
    void failuresShowWhole()
    {
        m_window->show();
        store().setEngineState(EngineState::failed(roottest::kLongFailure));
        settleLayouts();
        const QList<QLabel *> labels = m_root->shell()->detailPage()->findChildren<QLabel *>();
        const auto message = std::find_if(labels.cbegin(), labels.cend(),
                                          [](QLabel *l) { return l->text() == roottest::kLongFailure; });
        QVERIFY(message != labels.cend());
        QString why = roottest::notShownWhole(*message, roottest::kLongFailure);
        QVERIFY2(why.isEmpty(), qPrintable(why));

        store().setEngineState(EngineState::ready());
        store().show(roottest::kLongFailure, true);
        settleLayouts();
        QWidget *banner = m_root->bannerView();
        why = roottest::notShownWhole(banner->findChild<QLabel *>(QStringLiteral("bannerText")),
                                      roottest::kLongFailure);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(m_root->rect().contains(banner->geometry()));
        QCOMPARE(banner->geometry().bottom() + 1, m_root->height() - 22);
        // A short message stays on one line, as wide as it needs.
        store().show(QStringLiteral("Adding video"));
        settleLayouts();
        auto *text = banner->findChild<QLabel *>(QStringLiteral("bannerText"));
        QCOMPARE(text->height(), text->heightForWidth(1 << 16));
        QVERIFY(banner->width() < 300);
    }

    // A text the engine refuses to cut, or that finds no engine running, keeps the cut playground open with
    // the reason under the link and the prompt as typed, to be mended: nothing typed goes with a closed
    // sheet. Mending the link puts the reason away; the engine taking it closes the sheet.
    void aRefusedLinkKeepsThePlaygroundOpen_data()
    {
        QTest::addColumn<bool>("running");
        QTest::newRow("refused by the engine") << true;
        QTest::newRow("no engine running") << false;
    }
    void aRefusedLinkKeepsThePlaygroundOpen()
    {
        QFETCH(bool, running);
        opstest::HeldEngine engine;
        if (running)
            store().setClient(engine.client());
        else
            store().setClient(nullptr);
        store().go(Screen::of(Screen::Kind::Library));
        QVERIFY(roottest::showActive(m_window.get()));
        auto *bar = m_root->shell()->detailPage()->findChild<PasteLinkBar *>();
        QVERIFY(bar);
        const QString junk = QStringLiteral("not a link at all");
        const QString why = QStringLiteral("“not a link at all” is not a web link. Paste a YouTube link or "
                                           "choose a video file.");
        bar->field()->setFocus();
        QTest::keyClicks(bar->field(), junk);
        QTest::keyClick(bar->field(), Qt::Key_Return);
        QVERIFY(bar->field()->text().isEmpty());
        QTRY_VERIFY(m_root->playgroundSheet() && m_root->playgroundSheet()->isVisible());
        QPointer<CutPlayground> sheet = qobject_cast<CutPlayground *>(m_root->playgroundSheet());
        QVERIFY(sheet);
        sheet->promptEditor()->setPlainText(QStringLiteral("Only the part about taxes."));
        sheet->submitButton()->click();
        if (running) {
            QVERIFY(engine.waitForRequests(1));
            QVERIFY(sheet->isSending());
            QVERIFY(!sheet->submitButton()->isEnabled()); // sent once
            engine.fail(0, why);
        }
        QVERIFY(opstest::allAnswered(store()));
        const QString reason = running ? why : QStringLiteral("The engine isn't running yet.");
        QTRY_VERIFY(!sheet->isSending());
        flushDeletes();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(m_root->playgroundSheet(), sheet.data());
        QVERIFY(sheet->sourceErrorLabel()->isVisible());
        QCOMPARE(sheet->sourceErrorLabel()->text(), reason);
        QCOMPARE(sheet->linkField()->text(), junk);
        QCOMPARE(sheet->promptEditor()->toPlainText(), QStringLiteral("Only the part about taxes."));
        QVERIFY(sheet->submitButton()->isEnabled());
        QVERIFY(bar->field()->text().isEmpty()); // the sheet has it
        QVERIFY(bar->problem().isEmpty());

        sheet->linkField()->setFocus();
        QTest::keyClick(sheet->linkField(), Qt::Key_Backspace);
        QVERIFY(sheet->sourceErrorLabel()->isHidden());
        if (!running) {
            sheet->reject();
            flushDeletes();
            return;
        }
        sheet->linkField()->setText(QStringLiteral("https://youtu.be/taxes"));
        sheet->submitButton()->click();
        QVERIFY(engine.waitForRequests(2));
        QVERIFY(engine.requests().at(1).body.contains("Only the part about taxes."));
        Video added;
        added.id = QStringLiteral("v-taxes");
        added.workspaceId = store().workspace()->id;
        engine.replyWith(1, added);
        QTRY_VERIFY(!sheet || !sheet->isVisible());
        QVERIFY(opstest::allAnswered(store()));
    }

    // However long its message, a banner over the shell stands over the page: it wraps within the page and
    // never covers the sidebar, its places or the job at its foot, at any window size or sidebar width.
    void aBannerStaysOverThePage_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("sidebar");
        QTest::newRow("smallest window") << QSize(900, 600) << 0;
        QTest::newRow("first size") << QSize(1280, 820) << 0;
        QTest::newRow("first size, widest sidebar") << QSize(1280, 820) << 320;
    }
    void aBannerStaysOverThePage()
    {
        QFETCH(QSize, size);
        QFETCH(int, sidebar);
        m_window->setMinimumSize(900, 600);
        m_window->resize(size);
        QVERIFY(roottest::showActive(m_window.get()));
        AppShell *shell = m_root->shell();
        QVERIFY(shell);
        if (sidebar > 0) {
            auto *split = shell->findChild<QSplitter *>();
            QVERIFY(split);
            split->setSizes({sidebar, size.width() - sidebar});
        }
        const QString message = roottest::kLongFailure + u' ' + roottest::kLongFailure;
        store().show(message, true);
        settleLayouts();
        QWidget *banner = m_root->bannerView();
        const QRect side(shell->sidebar()->mapTo(m_root, QPoint(0, 0)), shell->sidebar()->size());
        const QRect at = banner->geometry();
        const auto where = [&] {
            return QStringLiteral("banner %1,%2 %3x%4, sidebar %5,%6 %7x%8")
                .arg(at.x())
                .arg(at.y())
                .arg(at.width())
                .arg(at.height())
                .arg(side.x())
                .arg(side.y())
                .arg(side.width())
                .arg(side.height());
        };
        QVERIFY2(!at.intersects(side), qPrintable(where()));
        QVERIFY2(m_root->rect().contains(at), qPrintable(where()));
        // Centred across the page, with the margin it keeps from the window's bottom edge.
        const int page = side.right() + 1 + (m_root->width() - side.right() - 1) / 2;
        QVERIFY2(qAbs(at.center().x() - page) <= 1, qPrintable(where()));
        QCOMPARE(at.bottom() + 1, m_root->height() - 22);
        const QString why =
            roottest::notShownWhole(banner->findChild<QLabel *>(QStringLiteral("bannerText")), message);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        testsupport::saveScreenshot(m_window.get(), QStringLiteral("banner-long-%1x%2-%3")
                                                        .arg(size.width())
                                                        .arg(size.height())
                                                        .arg(shell->sidebar()->width()));
    }

    void shellNavigation()
    {
        AppShell *shell = m_root->shell();
        store().go(Screen::of(Screen::Kind::Calendar));
        QCOMPARE(shell->detailPage()->objectName(), QStringLiteral("calendar"));
        // Any new selection leaves the calendar.
        store().setSelection(SidebarItem::of(SidebarItem::Kind::Review));
        QCOMPARE(store().place(), Place::Videos);
        QCOMPARE(shell->detailPage()->objectName(), QStringLiteral("review"));
        store().go(Screen::of(Screen::Kind::Calendar));
        WindowCommands::center().postOpenClient();
        QCOMPARE(store().screen(), Screen::of(Screen::Kind::Client));
        QCOMPARE(shell->detailPage()->objectName(), QStringLiteral("client"));
        // "New Video" opens an empty cut playground.
        shell->newVideoButton()->click();
        QVERIFY(store().playground() && store().playground()->link.isEmpty() && !store().playground()->file);
    }
};

TAVO_TEST_MAIN(RootViewTest)
#include "test_root.moc"
