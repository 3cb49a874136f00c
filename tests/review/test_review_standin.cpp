// The review path against the stand-in engine, in the window as a user has it: the picture request sheet
// answers (a missing file is refused and the request comes back in a new sheet, Esc puts it off for the
// run), the clips of a cut video are decided by key, the approved ones exported into a folder, two of them
// sent to the client behind one link that uploads and goes live, and an answer on the link's page shows in
// the link's row and on the clip.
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
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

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
};

TAVO_TEST_MAIN(ReviewStandinTest)
#include "test_review_standin.moc"
