// A newcomer's first minutes against the stand-in engine and account server: the set-up screen while the
// engine sets itself up, onboarding when signed out, signing in through the browser, naming the client,
// reaching the shell, a drop of two videos becoming two cuts, and the notes sheet: learning, rebuilding the
// notes, following a link between notes and answering the agent's question. Screenshots of each stage are
// written to the build folder for a look by eye.
#include "../support/TestMain.h"
#include "RootFixtures.h"

#include "../support/TestPaths.h"
#include "Views/Learnings/LearningsPlace.h"
#include "Views/Learnings/MarkdownBody.h"
#include "Views/Learnings/NotesSheet.h"
#include "Views/Learnings/PromptBar.h"
#include "Views/Learnings/VaultBrowser.h"
#include "Views/Onboarding/OnboardingView.h"
#include "Views/Root/RootView.h"
#include "Views/Shell/AppShell.h"
#include "Views/Theme.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>

using namespace tavo;
using Mode = RootView::Mode;

class StandinTest : public QObject {
    Q_OBJECT

    std::unique_ptr<opstest::Home> m_home;
    std::unique_ptr<opstest::AccountServer> m_server;
    std::unique_ptr<opstest::StandinStore> m_standin;
    std::unique_ptr<QMainWindow> m_window;
    RootView *m_root = nullptr;
    // Whether the engine of this home has been started: its set-up shows once.
    bool m_started = false;
    QList<QUrl> m_browsed;
    QNetworkAccessManager m_network;

    AppModel &store() { return *m_standin->store; }

    void snap(const QString &name)
    {
        QTest::qWait(300); // past a step's fade-in, so the picture shows the step
        const QString dir = testsupport::testPath(testsupport::buildDir, "/screenshots");
        QDir().mkpath(dir);
        m_window->grab().save(dir + u'/' + name + QStringLiteral(".png"));
    }

public Q_SLOTS:
    void browse(const QUrl &url) { m_browsed.append(url); }

private Q_SLOTS:
    void initTestCase()
    {
        if (!opstest::standinBuilt())
            QSKIP("the stand-in engine is not built");
        qputenv("TAVO_STANDIN_ACCOUNT_EMAIL", "editor@example.com");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "browse");
        freshStart();
    }

    // Every operation a test starts is answered within it: a late answer would act in the next one.
    void cleanup() { QVERIFY(opstest::allAnswered(store())); }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        stop();
    }

    // A fresh home: the engine sets itself up (the set-up screen shows), then the account check finds no
    // account and onboarding shows.
    void setUpThenOnboarding()
    {
        if (m_started)
            freshStart();
        if (QTest::currentTestFailed())
            return;
        m_started = true;
        QList<Mode> seen;
        bool shotSetup = false;
        connect(&store(), &AppModel::engineStateChanged, this, [&] {
            if (seen.isEmpty() || seen.last() != m_root->mode())
                seen.append(m_root->mode());
            if (m_root->mode() == Mode::Setup && !shotSetup &&
                !store().engineState().progress.detail.isEmpty()) {
                shotSetup = true;
                snap(QStringLiteral("1-setup"));
            }
        });
        QVERIFY2(m_standin->start(), "the store did not start the stand-in engine");
        disconnect(&store(), &AppModel::engineStateChanged, this, nullptr);
        QVERIFY2(seen.contains(Mode::Setup), "the set-up screen never showed");
        QVERIFY(store().accountChecked());
        QVERIFY(!store().signedIn());
        QCOMPARE(m_root->mode(), Mode::Onboarding);
        snap(QStringLiteral("2-onboarding"));
    }

    // An engine that cannot start (its store is an empty file) is said on the onboarding where the
    // newcomer is, with the engine's own words and "Try Again", before and after signing in; with the cause
    // gone, "Try Again" brings the engine and the steps go on.
    void anEngineThatCannotStartIsSaidInTheOnboarding()
    {
        freshStart();
        if (QTest::currentTestFailed())
            return;
        m_started = true;
        const QString support = store().engine().context().supportDir;
        QVERIFY(QDir().mkpath(support));
        QFile empty(support + QStringLiteral("/engine.db"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();

        QVERIFY(!m_standin->start());
        QCOMPARE(store().engineState().kind, EngineState::Kind::Failed);
        QTRY_COMPARE(m_root->mode(), Mode::Onboarding);
        auto *onboarding = qobject_cast<OnboardingView *>(m_root->content());
        QVERIFY(onboarding);
        QCOMPARE(onboarding->step(), OnboardingView::Step::SignIn);
        QVERIFY(onboarding->engineFailure()->isVisibleTo(onboarding));
        const QString said = onboarding->engineFailureMessage()->text();
        QVERIFY2(said.startsWith(u"The engine stopped during startup: \u201c") &&
                     said.contains(u"is empty (0 bytes)") &&
                     said.endsWith(u"start afresh.\u201d Details are in engine.log."),
                 qPrintable(said));
        snap(QStringLiteral("onboarding-engine-failed"));

        onboarding->signInButton()->click();
        QTRY_COMPARE(m_browsed.size(), 1);
        store().handle(opstest::callbackOf(m_network, m_browsed.last()));
        QTRY_VERIFY(store().signedIn());
        QCOMPARE(onboarding->step(), OnboardingView::Step::Client);
        // Signing in starts the engine again, which fails again the same way.
        QTRY_VERIFY_WITH_TIMEOUT(store().engineState().kind == EngineState::Kind::Failed &&
                                     onboarding->engineFailure()->isVisibleTo(onboarding),
                                 60000);
        QVERIFY(!onboarding->startingRow()->isVisibleTo(onboarding));
        QVERIFY(!onboarding->continueButton()->isEnabled());
        snap(QStringLiteral("onboarding-client-engine-failed"));

        QVERIFY(QFile::remove(empty.fileName()));
        onboarding->tryAgainButton()->click();
        QVERIFY(!onboarding->engineFailure()->isVisibleTo(onboarding));
        QTRY_VERIFY_WITH_TIMEOUT(store().engineState().isReady() && !store().workspaces().isEmpty(), 60000);
        QTRY_VERIFY(onboarding->continueButton()->isEnabled());
        QVERIFY(!onboarding->engineFailure()->isVisibleTo(onboarding));
        // Signed in with no client named, this home is neither a newcomer's nor past the onboarding, which is
        // what the other tests go on from: they go on from a newcomer's.
        freshStart();
    }

private:
    // A new home, account server, engine and window, as a newcomer's first start has them: for a step that
    // needs what an earlier one (in whatever order they run) has gone past.
    void freshStart()
    {
        stop();
        m_browsed.clear();
        m_started = false;
        m_home = std::make_unique<opstest::Home>();
        m_server = std::make_unique<opstest::AccountServer>();
        QVERIFY2(m_server->running(), "the stand-in account server did not start");
        m_standin = std::make_unique<opstest::StandinStore>();
        m_window = roottest::mainWindow(store(), QSize(1280, 820), m_root);
        tavoTheme(m_window.get());
        QVERIFY(roottest::showActive(m_window.get()));
    }
    void stop()
    {
        m_window.reset();
        m_root = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_standin.reset();
        m_server.reset();
        m_home.reset();
    }

    // Where each step starts, as the step before leaves it or, run alone, reached here.
    void started()
    {
        m_started = true;
        if (store().engineState().isReady())
            return;
        QVERIFY2(m_standin->start(), "the store did not start the stand-in engine");
        QTRY_COMPARE(m_root->mode(), Mode::Onboarding);
    }
    void inTheShell()
    {
        if (m_root->shell())
            return;
        started();
        if (!QTest::currentTestFailed())
            signInAndNameTheClient();
    }

    void signInAndNameTheClient()
    {
        auto *onboarding = qobject_cast<OnboardingView *>(m_root->content());
        QVERIFY(onboarding);
        QCOMPARE(onboarding->step(), OnboardingView::Step::SignIn);
        onboarding->signInButton()->click();
        QTRY_COMPARE(m_browsed.size(), 1);
        QVERIFY(onboarding->waitingRow()->isVisibleTo(onboarding));
        const QString callback = opstest::callbackOf(m_network, m_browsed.last());
        QVERIFY2(callback.startsWith(QLatin1String("tavo://signed-in?")), qPrintable(callback));
        store().handle(callback);
        QTRY_VERIFY(store().signedIn());
        QCOMPARE(m_root->content(), onboarding);
        QCOMPARE(onboarding->step(), OnboardingView::Step::Client);
        QTRY_VERIFY_WITH_TIMEOUT(store().engineState().isReady() && !store().workspaces().isEmpty(), 60000);
        QTRY_VERIFY(onboarding->continueButton()->isEnabled());
        snap(QStringLiteral("3-client"));

        onboarding->clientField()->setText(QStringLiteral("Nova Studio"));
        onboarding->continueButton()->click();
        QCOMPARE(onboarding->step(), OnboardingView::Step::Video);
        QTRY_COMPARE(store().workspace()->name, QStringLiteral("Nova Studio"));
        snap(QStringLiteral("4-video"));
        onboarding->skipButton()->click();
        QCOMPARE(m_root->mode(), Mode::Shell);
        snap(QStringLiteral("5-shell"));
    }

private Q_SLOTS:
    void signInNameTheClientAndReachTheShell()
    {
        // Signed in by a step before: a newcomer again.
        if (m_root->shell() || store().signedIn())
            freshStart();
        if (QTest::currentTestFailed())
            return;
        started();
        if (!QTest::currentTestFailed())
            signInAndNameTheClient();
    }

    // Two items dropped together become two cuts on the current client, without the sheet.
    void droppingTwoVideos()
    {
        inTheShell();
        QVERIFY(m_root->shell());
        m_standin->clearJournal();
        const QString link = QStringLiteral("https://www.youtube.com/watch?v=dropped1");
        const QString path = m_home->filePath(QStringLiteral("dropped.mp4"));
        QVERIFY(m_root->drop({QUrl(link), QUrl::fromLocalFile(path)}));
        QVERIFY(!store().playground());
        const QList<QJsonObject> seen = m_standin->waitForRequests(2);
        QCOMPARE(seen.size(), 2);
        // Each is its own request, in the order dropped.
        const QString first = QJsonDocument(seen[0]).toJson(QJsonDocument::Compact);
        const QString second = QJsonDocument(seen[1]).toJson(QJsonDocument::Compact);
        const QString both = first + u'\n' + second;
        QVERIFY2(first.contains(QLatin1String("dropped1")), qPrintable(both));
        QVERIFY2(second.contains(QLatin1String("dropped.mp4")), qPrintable(both));
        const QString current = QStringLiteral("\\\"workspace_id\\\":\\\"") + store().workspace()->id;
        QCOMPARE(both.count(current), 2);
    }

    void notesSheet()
    {
        inTheShell();
        QVERIFY(m_root->shell());
        m_root->shell()->openNotes();
        auto *sheet = qobject_cast<NotesSheet *>(m_root->shell()->notesSheet());
        QVERIFY(sheet && sheet->isVisible());
        LearningsPlace *place = sheet->place();

        // Learn Now and Rebuild Notes answer with information banners.
        store().setBanner(std::nullopt);
        place->learnNowButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(store().banner(), 30000);
        QVERIFY2(!store().banner()->isError, qPrintable(store().banner()->message));
        QTRY_VERIFY_WITH_TIMEOUT(store().knowledgeIndex() && store().knowledgeIndex()->exists, 30000);

        // A note of the user's own, then a rebuild that lists it as theirs and leaves it alone.
        const QString vault = store().knowledgeIndex()->path;
        QFile mine(vault + QStringLiteral("/mine.md"));
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.write("# Mine\n\nPost on Tuesdays.\n");
        mine.close();
        store().setBanner(std::nullopt);
        place->vault()->rebuildButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(store().banner(), 30000);
        QVERIFY2(!store().banner()->isError, qPrintable(store().banner()->message));
        const auto listed = [this](const QString &path) -> std::optional<KnowledgeIndex::Note> {
            if (!store().knowledgeIndex())
                return std::nullopt;
            for (const KnowledgeIndex::Note &note : store().knowledgeIndex()->notes) {
                if (note.path == path)
                    return note;
            }
            return std::nullopt;
        };
        QTRY_VERIFY_WITH_TIMEOUT(listed(QStringLiteral("mine.md")), 30000);
        QCOMPARE(listed(QStringLiteral("mine.md"))->author, QStringLiteral("owner"));

        // The read-me links to the client's note; following the link shows it in the reader.
        store().setOpenNotePath(QStringLiteral("README.md"));
        MarkdownBody *body = place->vault()->body();
        // The note is read off the interface thread: its text arrives a moment later.
        QTRY_VERIFY(!body->document()->find(QStringLiteral("Nova Studio")).isNull());
        const QTextCursor link = body->document()->find(QStringLiteral("Nova Studio"));
        const QString href = link.charFormat().anchorHref();
        QVERIFY2(href.startsWith(QLatin1String("tavo-note:clients%2F")), qPrintable(href));
        body->activateLink(href);
        QVERIFY(store().openNotePath() && store().openNotePath()->startsWith(QLatin1String("clients/")));
        QTRY_VERIFY(body->markdown().contains(QLatin1String("# Nova Studio")));
        QVERIFY(place->vault()->readerHasNote());

        // "hello" comes back as a question with three answers; one of them sends the instruction again.
        PromptBar *bar = sheet->promptBar();
        QTest::keyClicks(bar->field(), QStringLiteral("hello"));
        QTest::keyClick(bar->field(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(bar->planCard()->isVisibleTo(bar), 30000);
        const QStringList answers = bar->planCard()->buttonTexts().mid(1); // after Dismiss
        QCOMPARE(answers.size(), 3);
        bar->planCard()->button(answers.first())->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            store().currentRun() && store().currentRun()->prompt.contains(answers.first()), 30000);
        sheet->reject();
    }
};

TAVO_TEST_MAIN(StandinTest)
#include "test_standin.moc"
