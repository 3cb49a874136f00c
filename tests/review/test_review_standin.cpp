// The review path against the stand-in engine, in the window as a user has it: the picture request sheet
// answers (a missing file is refused and the request comes back in a new sheet, Esc puts it off for the
// run), the clips of a cut video are decided by key, the approved ones exported into a folder, two of them
// sent to the client behind one link that uploads and goes live, and an answer on the link's page shows in
// the link's row and on the clip. Decisions another program's lock on the engine's store refused are named
// and back in Review. The engine killed under the page: the client's brief typed through five
// kills keeps every character, and a decision pressed while the engine starts again is stored.
#include "../views_root/RootFixtures.h"

#include "../standin/Harness.h"
#include "../support/PictureChecks.h"
#include "../support/StandinViewFixture.h"
#include "../support/TestPaths.h"
#include "Views/Clips/ClipCard.h"
#include "Views/Clips/ClipTexts.h"
#include "Views/Kit/EmptyState.h"
#include "Views/Kit/SheetFooter.h"
#include "Views/Players/ClipPlayer.h"
#include "Views/Review/ApprovedView.h"
#include "Views/Review/NoteField.h"
#include "Views/Review/ReviewLinkRow.h"
#include "Views/Review/ReviewView.h"
#include "Views/Review/SendReviewSheet.h"
#include "Views/Root/RootView.h"
#include "Views/Sheets/ResourceRequestSheet.h"
#include "Views/Shell/AppShell.h"

#include "../support/FileChecks.h"
#include "../support/TestMain.h"
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <csignal>
#include <sqlite3.h>

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 60000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 60000)

using namespace tavo;

namespace {

using viewtest::bodyOf;
using viewtest::requestLine;

std::optional<QJsonObject> sent(const QList<QJsonObject> &journal, const QString &what)
{
    for (const QJsonObject &entry : journal) {
        if (requestLine(entry).startsWith(what))
            return entry;
    }
    return std::nullopt;
}

// Sends one key press and its release to the focus widget, as typing does.
void type(Qt::Key key, const QString &text = {})
{
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::sendKeyEvent(QTest::Click, focus, key, text, Qt::NoModifier);
}

// Saves a picture of `widget` beside the build's other screenshots, for a look at the screens, and checks
// that something is drawn (more than a handful of colours).
void shoot(QWidget *widget, const QString &name)
{
    const QString folder = testsupport::testPath(testsupport::buildDir, "/screenshots");
    QVERIFY(QDir().mkpath(folder));
    const QImage image = widget->grab().toImage();
    QVERIFY(!image.isNull());
    QVERIFY(image.save(folder + QStringLiteral("/review-") + name + QStringLiteral(".png")));
    QVERIFY2(testsupport::sampledColours(image) > 20, qPrintable(name));
}

// The key a character is typed with.
Qt::Key keyOf(QChar c)
{
    if (c.isDigit())
        return Qt::Key(Qt::Key_0 + c.digitValue());
    if (c.isLetter())
        return Qt::Key(Qt::Key_A + (c.toUpper().unicode() - u'A'));
    return Qt::Key_Space;
}

} // namespace

class ReviewStandinTest : public QObject {
    Q_OBJECT

    viewtest::StandinViewFixture m_engine;
    std::unique_ptr<QWidget> m_window;
    RootView *m_root = nullptr;
    QString m_videoId;
    QList<QUrl> m_revealed;

    AppModel &store() { return m_engine.store(); }
    AppShell *shell() const { return m_root->shell(); }
    // Both clips approved, as deciding them by key leaves them, whether or not that ran first.
    void approveBoth()
    {
        for (const Clip &clip : store().clips(m_videoId)) {
            if (clip.review != u"approved")
                store().setReview(clip, QStringLiteral("approved"));
        }
        QVERIFY(opstest::allAnswered(store()));
        QTRY_COMPARE(store().approved(m_videoId).size(), 2);
    }

    // What the engine itself holds now, asked past the store's mirror (which lays what waits to be sent
    // over what the engine has).
    std::optional<Snapshot> engineHolds()
    {
        return opstest::waitFor(store().client()->snapshot(std::nullopt, 0)).value;
    }
    // The shell alone in a window of its own, for the functions that kill the engine: the engine started
    // again asks the account, which this home has none of, so the root view would turn to onboarding. The
    // root view's window is put away meanwhile, and is back in the shell, as it was, after.
    struct OwnShell {
        QWidget window;
        AppShell *shell;
        ReviewStandinTest &test;
        explicit OwnShell(ReviewStandinTest &t) : test(t)
        {
            test.m_window->hide();
            shell = roottest::showShell(window, test.store());
        }
        ~OwnShell()
        {
            window.hide();
            roottest::enterShell(test.store(), test.store().engineState());
            test.m_window->show();
        }
    };

    // Kills the engine once it is ready (a start killed half-way fails for good, which is not what this
    // is about); false while it is not.
    bool killReadyEngine()
    {
        if (!store().engineState().isReady() || !store().client())
            return false;
        const QList<qint64> engines = opstest::enginesOf(m_engine.home->path());
        return engines.size() == 1 && ::kill(pid_t(engines.first()), SIGKILL) == 0;
    }

    // Both clips waiting for a decision again, as the cut left them, whatever ran before.
    void undecideBoth()
    {
        for (const Clip &clip : store().clips(m_videoId)) {
            if (clip.review != u"unreviewed")
                store().setReview(clip, QStringLiteral("unreviewed"));
        }
        QVERIFY(opstest::allAnswered(store()));
        QTRY_COMPARE(store().reviewQueue().size(), 2);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!opstest::standinBuilt())
            QSKIP("the stand-in engine is not built");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(),
                 "the test cuts a video");
        QVERIFY2(m_engine.start("job-step=0"), "the store did not start the stand-in engine");
        roottest::enterShell(store(), store().engineState());
        store().setRevealer([this](const QUrl &url) { m_revealed << url; });

        // A short landscape test picture with sound.
        const QString path = m_engine.home->filePath(QStringLiteral("talk.mp4"));
        QVERIFY(viewtest::makeVideo(path, {4, QStringLiteral("320x180")}));
        JobOptionsPatch options = viewtest::shortCut(2, 1, 2);
        options.strategy->focus = {QStringLiteral("Pricing")};
        m_videoId = m_engine.cut(path, options, 2, 120000);
        QVERIFY(!m_videoId.isEmpty());
        QTRY_COMPARE(store().reviewQueue().size(), 2);
        QTRY_VERIFY(store().activeJobs().isEmpty());
        QTRY_VERIFY(store().nextRequest());

        m_window = std::make_unique<QWidget>();
        m_root = new RootView(store(), m_window.get());
        (new QVBoxLayout(m_window.get()))->addWidget(m_root);
        m_window->resize(1280, 820);
        QVERIFY(roottest::showActive(m_window.get()));
        QVERIFY(shell());
    }

    // Every operation a test starts is answered within it: a late answer would act in the next one.
    void cleanup() { QVERIFY(opstest::allAnswered(store())); }

    void cleanupTestCase()
    {
        m_window.reset();
        m_engine.stop();
    }

    // The picture request comes up at once (again, when it was put off before). A missing file is refused and
    // the request comes back in a new sheet; Esc then keeps it away for the run.
    void answeringThePictureRequest()
    {
        // Put off by a function that ran before: back for the run, as at the start.
        store().setLaterRequests({});
        QTRY_VERIFY(m_root->requestSheet());
        auto *sheet = qobject_cast<ResourceRequestSheet *>(m_root->requestSheet());
        QVERIFY(sheet && sheet->isVisible());
        const QString requestId = sheet->requestId();
        QCOMPARE(sheet->dropText(), QStringLiteral("Drop a photo here, or click to choose"));
        shoot(sheet, QStringLiteral("request-sheet"));
        const QString missing = m_engine.home->filePath(QStringLiteral("no-such-picture.png"));
        sheet->setFile(QUrl::fromLocalFile(missing));
        sheet->linkField()->setText(QStringLiteral("  https://example.com/guest.png  "));
        sheet->noteField()->setPlainText(QStringLiteral(" The guest, smiling \n"));
        m_engine.standin->clearJournal();
        const QPointer<ResourceRequestSheet> first(sheet);
        sheet->useButton()->click();

        const QList<QJsonObject> journal = m_engine.standin->waitForRequests(1);
        const std::optional<QJsonObject> answer =
            sent(journal, QStringLiteral("POST /requests/") + requestId);
        QVERIFY(answer);
        const QJsonObject body = bodyOf(*answer);
        QCOMPARE(body.value(QStringLiteral("file")).toString(), missing);
        QCOMPARE(body.value(QStringLiteral("url")).toString(),
                 QStringLiteral("https://example.com/guest.png"));
        QCOMPARE(body.value(QStringLiteral("prompt")).toString(), QStringLiteral("The guest, smiling"));
        QTRY_VERIFY(store().banner() && store().banner()->isError);
        QVERIFY(store().banner()->message.contains(QStringLiteral("There is no picture")));
        QTRY_VERIFY(!first);
        QTRY_VERIFY(m_root->requestSheet());
        sheet = qobject_cast<ResourceRequestSheet *>(m_root->requestSheet());
        QCOMPARE(sheet->requestId(), requestId);
        QVERIFY(sheet->linkField()->text().isEmpty() && !sheet->file());

        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!m_root->requestSheet());
        QVERIFY(store().laterRequests().contains(requestId));
        // Still open in the engine, put off here.
        QVERIFY(std::any_of(store().resourceRequests().begin(), store().resourceRequests().end(),
                            [&](const ResourceRequest &r) { return r.id == requestId; }));
        QVERIFY(!store().nextRequest());
    }

    void decidingByKey()
    {
        undecideBoth();
        // The picture request, unless it was answered or put off before, is put off as Esc on its sheet
        // does (the sheet may be about to come up again after another sheet).
        if (const std::optional<ResourceRequest> request = store().nextRequest())
            store().later(*request);
        QTRY_VERIFY(!m_root->requestSheet());
        QVERIFY(roottest::showActive(m_window.get())); // back from the sheet
        // Coming to Review from another page, whichever function ran before and wherever it left the window.
        store().go(Screen::of(Screen::Kind::Library));
        store().go(Screen::of(Screen::Kind::Review));
        auto *view = qobject_cast<ReviewView *>(shell()->detailPage());
        QVERIFY(view);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Review"));
        QCOMPARE(view->form(), ReviewView::Form::Reviewing);
        QCOMPARE(QApplication::focusWidget(), view->reviewingForm());
        QCOMPARE(view->eyebrowText(), QStringLiteral("1 of 2 to review"));
        QTRY_VERIFY(view->player());
        QTRY_VERIFY(view->player()->player()->mediaStatus() == QMediaPlayer::LoadedMedia ||
                    view->player()->player()->mediaStatus() == QMediaPlayer::BufferedMedia ||
                    view->player()->player()->mediaStatus() == QMediaPlayer::EndOfMedia);
        shoot(m_window.get(), QStringLiteral("queue"));
        const QStringList ids{store().reviewQueue().at(0).id, store().reviewQueue().at(1).id};
        m_engine.standin->clearJournal();
        type(Qt::Key_A, QStringLiteral("a"));
        QCOMPARE(view->eyebrowText(), QStringLiteral("1 of 1 to review"));
        type(Qt::Key_A, QStringLiteral("a"));
        QCOMPARE(view->form(), ReviewView::Form::CaughtUp);
        const QList<QJsonObject> journal = m_engine.standin->waitForRequests(2);
        for (const QString &id : ids) {
            const std::optional<QJsonObject> patch = sent(journal, QStringLiteral("PATCH /clips/") + id);
            QVERIFY(patch);
            QCOMPARE(bodyOf(*patch).value(QStringLiteral("review")).toString(), QStringLiteral("approved"));
        }
        QTRY_COMPARE(store().approved().size(), 2);
        auto *empty = qobject_cast<EmptyState *>(view->caughtUpState());
        QVERIFY(empty);
        QCOMPARE(empty->actionButton()->text(), QStringLiteral("See Approved"));
        empty->actionButton()->click();
        QTRY_VERIFY(qobject_cast<ApprovedView *>(shell()->detailPage()));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Approved"));
        // The cards come in the turn after the page has painted.
        QTRY_VERIFY(!qobject_cast<ApprovedView *>(shell()->detailPage())->cards().isEmpty());
        Q_EMIT qobject_cast<ApprovedView *>(shell()->detailPage())->cards().first()->opened();
        shoot(m_window.get(), QStringLiteral("approved"));
        qobject_cast<ApprovedView *>(shell()->detailPage())->select(std::nullopt);
    }

    void exportingTheApproved()
    {
        approveBoth();
        store().go(Screen::of(Screen::Kind::Approved));
        auto *view = qobject_cast<ApprovedView *>(shell()->detailPage());
        QVERIFY(view);
        QCOMPARE(view->list().size(), 2);
        QTemporaryDir folder;
        m_revealed.clear();
        store().setBanner(std::nullopt);
        view->exportTo(folder.path());
        QTRY_COMPARE(store().banner(), std::optional(Banner{QStringLiteral("Exported 2 clips"), false}));
        QCOMPARE(m_revealed, QList<QUrl>{QUrl::fromLocalFile(folder.path())});
        for (const Clip &clip : view->list()) {
            const QString copy = QDir(folder.path()).filePath(QFileInfo(*clip.path).fileName());
            QVERIFY2(QFileInfo(copy).isFile(), qPrintable(copy));
            QCOMPARE(filecheck::readAll(copy), filecheck::readAll(*clip.path));
        }
    }

    // Two clips go to the client; the link uploads and goes live; an answer on its page shows in the row
    // and on the clip; the row takes the link down.
    void sendingTwoToTheClient()
    {
        approveBoth();
        const QList<Clip> approved = store().approved(m_videoId);
        QCOMPARE(approved.size(), 2);
        const std::optional<Video> video = store().video(m_videoId);
        QVERIFY(video);
        QVERIFY(store().shareReady());
        auto *sheet = new SendReviewSheet(store(), approved, video->title, m_window.get());
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        QCOMPARE(sheet->body(), SendReviewSheet::Body::Form);
        QCOMPARE(sheet->headerText(), QStringLiteral("2 of 2 clips"));
        QCOMPARE(sheet->title(), video->title.left(80));
        sheet->titleField()->setText(QStringLiteral("  Harbor picks  "));
        sheet->noteField()->setPlainText(QStringLiteral("  Two for you  "));
        shoot(sheet, QStringLiteral("send-sheet"));
        m_engine.standin->clearJournal();
        const QPointer<SendReviewSheet> guard(sheet);
        sheet->footer()->primaryButton()->click();
        QTRY_VERIFY(!guard);
        const QList<QJsonObject> journal = m_engine.standin->waitForRequests(1);
        const std::optional<QJsonObject> post = sent(journal, QStringLiteral("POST /reviews"));
        QVERIFY(post);
        const QJsonObject body = bodyOf(*post);
        QCOMPARE(body.value(QStringLiteral("clip_ids")).toArray(),
                 (QJsonArray{approved.at(0).id, approved.at(1).id}));
        QCOMPARE(body.value(QStringLiteral("title")).toString(), QStringLiteral("Harbor picks"));
        QCOMPARE(body.value(QStringLiteral("note")).toString(), QStringLiteral("  Two for you  "));

        // The row as the video page keeps it: made once, handed each new copy.
        QTRY_COMPARE(store().reviews(m_videoId).size(), 1);
        QWidget holder;
        auto *row = new ReviewLinkRow(store(), store().reviews(m_videoId).first(), &holder);
        (new QVBoxLayout(&holder))->addWidget(row);
        holder.resize(720, 80);
        holder.show();
        QStringList statuses{row->review().status};
        connect(&store(), &AppModel::allReviewsChanged, row, [&] {
            const QList<Review> reviews = store().reviews(m_videoId);
            if (reviews.isEmpty())
                return;
            row->setReview(reviews.first());
            if (statuses.last() != row->review().status)
                statuses << row->review().status;
        });
        QTRY_COMPARE(row->review().status, QStringLiteral("live"));
        QVERIFY2(statuses.endsWith(QStringLiteral("live")) && !statuses.contains(QStringLiteral("failed")),
                 qPrintable(statuses.join(u',')));
        QCOMPARE(row->titleText(), QStringLiteral("Harbor picks"));
        QVERIFY(row->copyButton()->isVisible());
        QVERIFY2(row->statusText().startsWith(QStringLiteral("0 of 2 answered · sent ")),
                 qPrintable(row->statusText()));
        QCOMPARE(row->shownSymbol(), QStringLiteral("paperplane"));
        shoot(&holder, QStringLiteral("link-row"));

        // The client approves one clip on the page.
        const QString answer = *row->review().url + QStringLiteral("/answer");
        const QByteArray form = "clip=" + QUrl::toPercentEncoding(approved.first().id) + "&answer=approved";
        QCOMPARE(standintest::request("POST", answer, {}, form).status, 200);
        QTRY_VERIFY(row->statusText().startsWith(QStringLiteral("1 of 2 answered")));
        ClipCard card(store(), *store().clip(approved.first().id));
        QCOMPARE(card.shownReviewMark().text, QStringLiteral("Client"));

        row->takeDownButton()->click();
        QMessageBox *box = row->confirmation();
        QTRY_VERIFY(box && box->isVisible());
        for (QAbstractButton *button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::DestructiveRole)
                button->click();
        }
        QTRY_COMPARE(store().banner(),
                     std::optional(Banner{QStringLiteral("Review link taken down"), false}));
        QTRY_VERIFY(store().reviews(m_videoId).isEmpty());
    }

    // The client's brief typed at ten characters a second while the engine is killed five times in 30 s:
    // the page, its field and the keyboard stay where they are through every restart, which a line in the
    // toolbar tells of; every character shows, in order, and the engine holds them all once it is back.
    void typingThroughEngineKillsKeepsEveryCharacter()
    {
        // Only what this typing leads to counts: a banner an earlier function left is not its own.
        store().setBanner(std::nullopt);
        OwnShell own(*this);
        AppShell *shell = own.shell;
        store().go(Screen::of(Screen::Kind::Client));
        QPointer<QWidget> page = shell->detailPage();
        QVERIFY(page && page->objectName() == u"client");
        auto *brief = page->findChild<QPlainTextEdit *>(QStringLiteral("brief"));
        QVERIFY(roottest::showActive(&own.window));
        QTRY_VERIFY(brief && brief->isVisible());
        brief->setFocus(Qt::MouseFocusReason);
        brief->selectAll();
        QCOMPARE(QApplication::focusWidget(), brief);

        QString typed;
        for (int i = 0; i < 75; ++i)
            typed += u'k' + QStringLiteral("%1 ").arg(i, 2, 10, QLatin1Char('0'));
        QStringList pagesSeen;
        int restartingShown = 0;
        const QMetaObject::Connection watch = connect(&store(), &AppModel::engineStateChanged, this, [&] {
            pagesSeen << shell->detailPage()->objectName();
            if (store().engineState().kind == EngineState::Kind::Starting &&
                shell->restartingLine()->isVisible())
                ++restartingShown;
        });
        int kills = 0;
        for (qsizetype i = 0; i < typed.size(); ++i) {
            // A kill every six seconds, the first three seconds in.
            // The typist stops for a moment after each, long enough for the page to save what it holds
            // while no engine answers.
            if (kills < 5 && i >= 30 + 60 * kills && killReadyEngine()) {
                ++kills;
                QTest::qWait(700);
            }
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            QTest::sendKeyEvent(QTest::Click, focus, keyOf(typed[i]), QString(typed[i]), Qt::NoModifier);
            QTest::qWait(100);
        }
        QCOMPARE(kills, 5);
        QTRY_VERIFY(store().engineState().isReady() && store().client());
        disconnect(watch);
        QVERIFY2(!pagesSeen.contains(QStringLiteral("starting")), qPrintable(pagesSeen.join(u',')));
        QVERIFY(restartingShown >= 5);
        QVERIFY(!shell->restartingLine()->isVisible());
        QCOMPARE(shell->detailPage(), page.data());
        QCOMPARE(QApplication::focusWidget(), brief);
        QCOMPARE(brief->toPlainText(), typed);
        const std::optional<Banner> banner = store().banner();
        QVERIFY2(!banner || !banner->isError, banner ? qPrintable(banner->message) : "");
        const QString id = *store().workspaceId();
        const auto storedBrief = [&] {
            const std::optional<Snapshot> held = engineHolds();
            if (!held)
                return QString();
            for (const Workspace &w : held->workspaces) {
                if (w.id == id)
                    return w.strategy.brief;
            }
            return QString();
        };
        QTRY_COMPARE(storedBrief(), typed);
    }

    // "a" pressed while the engine starts again: the page and its keyboard stay, the decision shows at once
    // and the new engine stores it.
    // Another program holds the engine's store locked (a backup, a sync tool) while both clips are decided
    // by key: the engine refuses each once its own wait for the store runs out. One banner names both clips,
    // both are back in the Review queue, and once the store is free a decision is stored again.
    void decisionsALockedStoreRefusedAreNamedAndBackInReview()
    {
        undecideBoth();
        if (const std::optional<ResourceRequest> request = store().nextRequest())
            store().later(*request);
        QTRY_VERIFY(!m_root->requestSheet());
        QVERIFY(roottest::showActive(m_window.get()));
        store().go(Screen::of(Screen::Kind::Library));
        store().go(Screen::of(Screen::Kind::Review));
        QPointer<ReviewView> view = qobject_cast<ReviewView *>(shell()->detailPage());
        QVERIFY(view);
        QTRY_COMPARE(QApplication::focusWidget(), view->reviewingForm());
        store().setBanner(std::nullopt);
        const QList<Clip> queued = store().reviewQueue();
        QCOMPARE(queued.size(), 2);

        sqlite3 *other = nullptr;
        const QByteArray db = QFile::encodeName(store().engine().context().supportDir + "/engine.db");
        QCOMPARE(sqlite3_open(db.constData(), &other), SQLITE_OK);
        const auto closeOther = qScopeGuard([&] { sqlite3_close(other); });
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        auto unlock = qScopeGuard([&] { sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr); });

        type(Qt::Key_A, QStringLiteral("a"));
        type(Qt::Key_A, QStringLiteral("a"));
        QCOMPARE(view->form(), ReviewView::Form::CaughtUp);
        const auto bannerText = [&] { return store().banner() ? store().banner()->message : QString(); };
        const auto namesBoth = [&] {
            const QString text = bannerText();
            return text.startsWith(u"Your decisions on ") &&
                   text.contains(u'\u201c' + queued[0].title + u'\u201d') &&
                   text.contains(u'\u201c' + queued[1].title + u'\u201d') &&
                   text.contains(u"weren't stored, so the clips are back in Review.");
        };
        QTRY_VERIFY2(namesBoth(), qPrintable(bannerText()));
        QVERIFY(store().banner()->isError);
        QTRY_COMPARE(store().reviewQueue().size(), 2);
        QTRY_COMPARE(view->eyebrowText(), QStringLiteral("1 of 2 to review"));
        QVERIFY(opstest::allAnswered(store()));
        shoot(m_window.get(), QStringLiteral("not-stored"));

        unlock.dismiss();
        QCOMPARE(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        const QString first = store().reviewQueue().first().id;
        QTRY_COMPARE(QApplication::focusWidget(), view->reviewingForm());
        type(Qt::Key_A, QStringLiteral("a"));
        const auto storedReview = [&] {
            const std::optional<Snapshot> held = engineHolds();
            for (const Clip &clip : held ? held->clips : QList<Clip>{}) {
                if (clip.id == first)
                    return clip.review;
            }
            return QString();
        };
        QTRY_COMPARE(storedReview(), QStringLiteral("approved"));
        QVERIFY(opstest::allAnswered(store()));
    }

    void aDecisionPressedWhileTheEngineRestartsIsStored()
    {
        undecideBoth();
        if (const std::optional<ResourceRequest> request = store().nextRequest())
            store().later(*request);
        QTRY_VERIFY(!m_root->requestSheet());
        OwnShell own(*this);
        AppShell *shell = own.shell;
        QVERIFY(roottest::showActive(&own.window));
        store().go(Screen::of(Screen::Kind::Review));
        QPointer<ReviewView> view = qobject_cast<ReviewView *>(shell->detailPage());
        QVERIFY(view);
        QTRY_COMPARE(QApplication::focusWidget(), view->reviewingForm());
        QCOMPARE(view->eyebrowText(), QStringLiteral("1 of 2 to review"));
        const QString first = store().reviewQueue().first().id;
        store().setBanner(std::nullopt);

        QVERIFY(killReadyEngine());
        QTRY_VERIFY_WITH_TIMEOUT(store().engineState().kind == EngineState::Kind::Starting, 10000);
        QVERIFY2(!store().client(), "the engine was back before a key could be pressed");
        QCOMPARE(shell->detailPage(), view.data());
        QVERIFY(shell->restartingLine()->isVisible());
        QCOMPARE(QApplication::focusWidget(), view->reviewingForm());
        type(Qt::Key_A, QStringLiteral("a"));
        QCOMPARE(view->eyebrowText(), QStringLiteral("1 of 1 to review"));
        QCOMPARE(store().clip(first)->review, QStringLiteral("approved"));
        QCOMPARE(store().banner(), std::nullopt);

        QTRY_VERIFY(store().engineState().isReady() && store().client());
        const auto storedReview = [&] {
            const std::optional<Snapshot> held = engineHolds();
            if (!held)
                return QString();
            for (const Clip &clip : held->clips) {
                if (clip.id == first)
                    return clip.review;
            }
            return QString();
        };
        QTRY_COMPARE(storedReview(), QStringLiteral("approved"));
        QVERIFY(opstest::caughtUp(store()));
        QCOMPARE(store().clip(first)->review, QStringLiteral("approved"));
        QCOMPARE(shell->detailPage(), view.data());
    }
};

TAVO_TEST_MAIN(ReviewStandinTest)
#include "test_review_standin.moc"
