// The clip views against the stand-in engine, with clips it cut from a short video made here: cards show
// the poster and score; the menu's and the buttons' decisions mark the clip at once and reach the engine;
// a version comes back; the file is revealed, opened, copied and dragged; the inspector saves what was typed
// exactly when it should. The views are fed as a page feeds them: one widget per clip, handed the store's new
// copy on every change. Last, a card, a row and an inspector are saved as pictures.
#include "../views_root/RootFixtures.h"

#include "../standin/Harness.h"
#include "../support/PictureChecks.h"
#include "../support/StandinViewFixture.h"
#include "Views/Clips/ClipCard.h"
#include "Views/Clips/ClipInspector.h"
#include "Views/Clips/ClipMenu.h"
#include "Views/Clips/ClipPicture.h"
#include "Views/Clips/ClipRow.h"
#include "Views/Clips/ClipTexts.h"
#include "Views/Clips/DecisionButtons.h"
#include "Views/Clips/VersionsMenu.h"
#include "Views/Kit/ThemedLabel.h"

#include "../support/TestMain.h"
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWidgetAction>
#include <QtTest>

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 60000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 60000)

using namespace tavo;

namespace {

using viewtest::bodyOf;
using viewtest::requestLine;

// Receives the URLs the desktop is asked to open.
class OpenSink : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

class ClipsStandinTest : public QObject {
    Q_OBJECT

    viewtest::StandinViewFixture m_engine;
    QTemporaryDir m_disk;
    QString fullDiskFlag() const { return m_disk.filePath(QStringLiteral("full")); }
    QString m_videoId;
    QStringList m_clipIds;

    AppModel &store() { return m_engine.store(); }
    Clip clip(qsizetype i) { return *store().clip(m_clipIds.at(i)); }

    // Keeps `view` on the store's copy of its clip, as a page does.
    template <class View> void follow(View *view)
    {
        QObject::connect(&store(), &AppModel::allClipsChanged, view, [this, view] {
            if (const std::optional<Clip> now = store().clip(view->clip().id))
                view->setClip(*now);
        });
    }

    // Sends one request known to change nothing (the clip's own review again) and waits until the engine
    // has it: requests the views sent before it have been issued by then. Answers what came before it.
    QList<QJsonObject> sentBeforeABarrier(qsizetype before)
    {
        const Clip other = clip(1);
        store().setReview(other, other.review);
        QList<QJsonObject> seen = m_engine.standin->waitForRequests(before + 1);
        // Requests travel on parallel connections, so the barrier may reach the engine before one sent
        // ahead of it.
        const auto barrier = std::find_if(seen.begin(), seen.end(), [&](const QJsonObject &request) {
            return requestLine(request) == QStringLiteral("PATCH /clips/") + other.id &&
                   bodyOf(request).contains(QStringLiteral("review"));
        });
        if (barrier != seen.end())
            seen.erase(barrier);
        return seen;
    }

    bool readyAgain(qsizetype i)
    {
        const Clip c = clip(i);
        return c.status == u"ready" && c.path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!opstest::standinBuilt())
            QSKIP("the stand-in engine is not built");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(),
                 "the test cuts a video");
        QVERIFY(m_disk.isValid());
        // The disk fills only while the flag file is there.
        QVERIFY2(m_engine.start("job-step=0,full-disk=" + fullDiskFlag().toUtf8()),
                 "the store did not start the stand-in engine");
        roottest::enterShell(store(), store().engineState());

        // A short landscape test picture with sound.
        const QString path = m_engine.home->filePath(QStringLiteral("talk.mp4"));
        QVERIFY(viewtest::makeVideo(path, {4, QStringLiteral("320x180")}));
        JobOptionsPatch options = viewtest::shortCut(2, 1, 2);
        options.strategy->focus = {QStringLiteral("Pricing")};
        m_videoId = m_engine.cut(path, options, 2, 120000);
        QVERIFY(!m_videoId.isEmpty());
        for (const Clip &c : store().clips(m_videoId))
            m_clipIds.append(c.id);
    }

    // Every operation a test starts is answered within it: a late answer would act in the next one.
    void cleanup() { QVERIFY(opstest::allAnswered(store())); }

    void cleanupTestCase() { m_engine.stop(); }

    void cardsShowPosterAndScore()
    {
        const QStringList stars{QStringLiteral("★ 91"), QStringLiteral("★ 85")}; // 91.7 and 85.3
        for (qsizetype i = 0; i < 2; ++i) {
            ClipCard card(store(), clip(i));
            card.resize(200, 356);
            card.show();
            QCOMPARE(card.picture()->shown(), ClipTexts::Picture::Poster);
            QVERIFY2(card.factsText().endsWith(stars[i]), qPrintable(card.factsText()));
            QCOMPARE(card.shownTexts().first(), QStringLiteral("Pricing"));
        }
    }

    // The menu marks the clip at once and sends the decision; the buttons take it back.
    void approveFromTheMenu()
    {
        ClipCard card(store(), clip(0));
        follow(&card);
        m_engine.standin->clearJournal();
        QMenu menu;
        ClipMenu::fill(&menu, store(), card.clip());
        roottest::actionNamed(menu, QStringLiteral("Approve"))->trigger();
        QCOMPARE(clip(0).review, QStringLiteral("approved"));
        QCOMPARE(ClipTexts::reviewMark(card.clip()).kind, ClipTexts::ReviewMark::Kind::Approved);
        QList<QJsonObject> sent = m_engine.standin->waitForRequests(1);
        QCOMPARE(requestLine(sent.first()), QStringLiteral("PATCH /clips/") + clip(0).id);
        QCOMPARE(bodyOf(sent.first()).value(QStringLiteral("review")).toString(), QStringLiteral("approved"));

        // A snapshot the engine built before the decision may still be on its way and mark the clip back
        // for a moment: the engine's answer to the decision then follows.
        QTRY_COMPARE(clip(0).review, QStringLiteral("approved"));
        DecisionButtons buttons(store(), clip(0), false);
        follow(&buttons);
        QCOMPARE(buttons.approveButton()->text(), QStringLiteral("Approved"));
        buttons.approveButton()->click();
        QCOMPARE(clip(0).review, QStringLiteral("unreviewed"));
        sent = m_engine.standin->waitForRequests(2);
        QCOMPARE(bodyOf(sent.last()).value(QStringLiteral("review")).toString(),
                 QStringLiteral("unreviewed"));
        QTRY_COMPARE(clip(0).review, QStringLiteral("unreviewed")); // and the snapshots agree
    }

    void aVersionComesBack()
    {
        QVERIFY(clip(0).versions && !clip(0).versions->isEmpty());
        VersionsMenu history(store(), clip(0));
        follow(&history);
        history.show();
        QVERIFY(history.isEnabled());
        m_engine.standin->clearJournal();
        history.versionsMenu()->popup(history.mapToGlobal(QPoint(0, history.height())));
        QTRY_VERIFY(history.versionsMenu()->isVisible());
        auto *entry =
            qobject_cast<QWidgetAction *>(history.versionsMenu()->actions().first())->defaultWidget();
        QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
        QTRY_VERIFY(!history.versionsMenu()->isVisible());
        QTRY_VERIFY(store().banner() && store().banner()->message == u"Back to the earlier version.");
        const QList<QJsonObject> sent = m_engine.standin->waitForRequests(1);
        QCOMPARE(requestLine(sent.first()), QStringLiteral("POST /clips/%1/versions/%2/restore")
                                                .arg(clip(0).id)
                                                .arg(clip(0).versions->first().id));
        // It renders again, and the history is there once more.
        QTRY_VERIFY(readyAgain(0));
        QVERIFY(history.isEnabled());
    }

    void theFileIsRevealedOpenedCopiedAndDragged()
    {
        const Clip c = clip(0);
        const QUrl file = QUrl::fromLocalFile(*c.path);
        QVERIFY(QFileInfo::exists(*c.path));
        QList<QUrl> revealed;
        store().setRevealer([&](const QUrl &url) { revealed.append(url); });
        OpenSink sink;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &sink, "open");
        QMenu menu;
        ClipMenu::fill(&menu, store(), c);
        roottest::actionNamed(menu, QStringLiteral("Show in Folder"))->trigger();
        roottest::actionNamed(menu, QStringLiteral("Open in Video Player"))->trigger();
        roottest::actionNamed(menu, QStringLiteral("Copy Title"))->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        store().setRevealer({});
        QCOMPARE(revealed, QList<QUrl>{file});
        QCOMPARE(sink.opened, QList<QUrl>{file});
        QCOMPARE(QGuiApplication::clipboard()->text(), c.title);

        ClipCard card(store(), c);
        card.resize(200, 356);
        card.show();
        QList<QUrl> dragged;
        card.setDragRunner([&](QMimeData *data) {
            dragged = data->urls();
            delete data;
        });
        const int far = QApplication::startDragDistance() + 4;
        QTest::mousePress(&card, Qt::LeftButton, {}, QPoint(40, 40));
        QTest::mouseMove(&card, QPoint(40, 40 + far));
        QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(40, 40 + far));
        QCOMPARE(dragged, QList<QUrl>{file});

        // The inspector's own file actions: "Show in Folder" and "Share" > "Copy File", the file itself.
        QWidget window;
        auto *inspector = new ClipInspector(store(), c, &window);
        window.show();
        store().setRevealer([&](const QUrl &url) { revealed.append(url); });
        inspector->revealButton()->click();
        store().setRevealer({});
        QCOMPARE(revealed, (QList<QUrl>{file, file}));
        QVERIFY(!inspector->shareButton()->isHidden());
        inspector->shareButton()->menu()->actions().first()->trigger();
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->urls(), QList<QUrl>{file});
    }

    void theInspectorStartsItsPlayerAfterSettling()
    {
        QWidget window;
        auto *inspector = new ClipInspector(store(), clip(0), &window);
        window.resize(340, 900);
        inspector->resize(340, 900);
        QElapsedTimer shown;
        shown.start();
        window.show();
        QVERIFY(!inspector->player());
        QVERIFY(!inspector->isSettled());
        QTRY_VERIFY(inspector->player());
        QVERIFY(shown.elapsed() >= 400);
        QCOMPARE(inspector->player()->url(), QUrl::fromLocalFile(*clip(0).path));
    }

    void aBlankTitleSendsNothing()
    {
        QWidget window;
        auto *inspector = new ClipInspector(store(), clip(0), &window);
        follow(inspector);
        window.show();
        const QString title = clip(0).title;
        m_engine.standin->clearJournal();
        inspector->titleField()->setPlainText(QStringLiteral("  \n\t "));
        inspector->titleField()->setFocus();
        QTest::keyClick(inspector->titleField(), Qt::Key_Return);
        inspector->hide();
        QCOMPARE(clip(0).title, title);
        QCOMPARE(sentBeforeABarrier(0), QList<QJsonObject>());
    }

    // A rename the engine refuses because its disk is full keeps the typed title in the field, through the
    // engine's answer and the whole state the store asks for after a refusal, and the banner says why.
    void aRenameRefusedOnAFullDiskKeepsTheTypedTitle()
    {
        QWidget window;
        auto *inspector = new ClipInspector(store(), clip(0), &window);
        follow(inspector);
        window.show();
        const QString before = clip(0).title;
        const QString typed = QStringLiteral("Typed on a full disk");
        QFile flag(fullDiskFlag());
        QVERIFY(flag.open(QIODevice::WriteOnly));
        flag.close();
        store().setBanner(std::nullopt);
        inspector->titleField()->setPlainText(typed);
        inspector->titleField()->setFocus();
        QTest::keyClick(inspector->titleField(), Qt::Key_Return);
        QTRY_VERIFY(store().banner());
        QVERIFY2(store().banner()->message.contains(QStringLiteral("No space left on device")),
                 qPrintable(store().banner()->message));
        QTRY_VERIFY(opstest::allAnswered(store()));
        QTRY_COMPARE(clip(0).title, before);
        const QString shown = inspector->titleField()->toPlainText();
        // Nor does the line under it read as if the title had been saved.
        const QString hint = inspector->hintLabel()->text();
        QVERIFY(flag.remove());
        store().setBanner(std::nullopt);
        inspector->hide();
        QTRY_VERIFY(opstest::allAnswered(store()));
        // The panel learns of the refusal through the rename's failure callback and keeps what was typed,
        // although the engine's state shows the old title.
        QCOMPARE(shown, typed);
        QCOMPARE(hint, QStringLiteral("Not saved. Press Return to try again."));
    }

    // 150 characters with an emoji: the counter turns red; Return saves the first 100 as title and hook.
    void aLongTitleIsCutToAHundredCharacters()
    {
        QWidget window;
        auto *inspector = new ClipInspector(store(), clip(0), &window);
        follow(inspector);
        window.show();
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        m_engine.standin->clearJournal();
        inspector->titleField()->setPlainText(family + QString(149, u'x'));
        QCOMPARE(inspector->counterLabel()->text(), QStringLiteral("150/100"));
        auto *counter = static_cast<ThemedLabel *>(inspector->counterLabel());
        QCOMPARE(counter->resolvedColor(), Palette::stop.resolved(counter));
        QCOMPARE(inspector->hintLabel()->text(), QStringLiteral("On the video after the next re-render"));
        inspector->titleField()->setFocus();
        QTest::keyClick(inspector->titleField(), Qt::Key_Return);
        const QString saved = family + QString(99, u'x');
        const QList<QJsonObject> sent = m_engine.standin->waitForRequests(1);
        QCOMPARE(requestLine(sent.first()), QStringLiteral("PATCH /clips/") + clip(0).id);
        QCOMPARE(bodyOf(sent.first()).value(QStringLiteral("title")).toString(), saved);
        QCOMPARE(bodyOf(sent.first()).value(QStringLiteral("hook")).toString(), saved);
        // A snapshot the engine took before the rename may cross it; its answer settles the field.
        QTRY_COMPARE(inspector->titleField()->toPlainText(), saved);
        QCOMPARE(inspector->counterLabel()->text(), QStringLiteral("100/100"));
        QCOMPARE(inspector->hintLabel()->text(), QStringLiteral("Also the headline on the video"));
        // Hiding the panel now has nothing new to send.
        inspector->hide();
        QCOMPARE(sentBeforeABarrier(1).size(), 1);
    }

    // A chosen headline sends the headline alone; closing the panel afterwards sends nothing. While the clip
    // renders again its headlines and actions wait.
    void aChosenHeadlineSendsOnlyTheHeadline()
    {
        QWidget window;
        auto *inspector = new ClipInspector(store(), clip(1), &window);
        follow(inspector);
        window.show();
        QVERIFY(inspector->headlinesSection()->isVisibleTo(&window));
        QAbstractButton *other = inspector->headlineButtons().first();
        const QString headline = other->accessibleName();
        m_engine.standin->clearJournal();
        other->click();
        QCOMPARE(inspector->titleField()->toPlainText(), headline);
        QCOMPARE(clip(1).title, headline);
        QList<QJsonObject> sent = m_engine.standin->waitForRequests(1);
        QCOMPARE(requestLine(sent.first()), QStringLiteral("POST /clips/%1/headline").arg(clip(1).id));
        QCOMPARE(bodyOf(sent.first()).value(QStringLiteral("headline")).toString(), headline);
        // The engine's answer carries the clip waiting for its render.
        QTRY_VERIFY(ClipTexts::isReRendering(inspector->clip()));
        QVERIFY(!inspector->headlinesSection()->isEnabled());
        QVERIFY(!inspector->actionsRow()->isEnabled());
        inspector->hide();
        QCOMPARE(sentBeforeABarrier(1).size(), 1);
        QTRY_VERIFY(readyAgain(1));
        QVERIFY(inspector->actionsRow()->isEnabled());
    }

    void switchingClipsSavesOnce()
    {
        QWidget window;
        auto *inspector = new ClipInspector(store(), clip(0), &window);
        follow(inspector);
        window.show();
        m_engine.standin->clearJournal();
        inspector->titleField()->setPlainText(QStringLiteral("  Switched away "));
        inspector->descriptionField()->setPlainText(QStringLiteral("Said once."));
        inspector->setClip(clip(1));
        QCOMPARE(inspector->titleField()->toPlainText(), clip(1).title);
        QCOMPARE(clip(0).title, QStringLiteral("Switched away"));
        const QList<QJsonObject> sent = sentBeforeABarrier(1);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(requestLine(sent.first()), QStringLiteral("PATCH /clips/") + clip(0).id);
        QCOMPARE(bodyOf(sent.first()).value(QStringLiteral("description")).toString(),
                 QStringLiteral("Said once."));
        QCOMPARE(inspector->descriptionField()->toPlainText(), clip(1).description);
    }

    // The pictures of a card, a row and an inspector of the stand-in's clips, for a look at them.
    void screenshots()
    {
        const QString folder = testsupport::testPath(testsupport::buildDir, "/screenshots");
        QVERIFY(QDir().mkpath(folder));
        QWidget cardWindow;
        auto *card = new ClipCard(store(), clip(0), &cardWindow);
        cardWindow.resize(216, 372);
        card->setGeometry(8, 8, 200, 356);
        card->setSelected(true);
        QWidget rowWindow;
        auto *row = new ClipRow(store(), clip(1), &rowWindow);
        rowWindow.resize(780, 280);
        row->setGeometry(10, 10, 760, 260);
        QWidget inspectorWindow;
        auto *inspector = new ClipInspector(store(), clip(0), &inspectorWindow);
        inspectorWindow.resize(340, 1100);
        inspector->setGeometry(0, 0, 340, 1100);
        for (QWidget *w : {&cardWindow, &rowWindow, &inspectorWindow}) {
            tavoTheme(w);
            w->show();
        }
        QTRY_VERIFY(inspector->player());
        // The pointer of the earlier tests may rest where the card now is: the picture shows the poster.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(card, &leave);
        QCOMPARE(card->picture()->shown(), ClipTexts::Picture::Poster);
        const QList<std::pair<QWidget *, QString>> shots{
            {&cardWindow, QStringLiteral("clip-card.png")},
            {&rowWindow, QStringLiteral("clip-row.png")},
            {&inspectorWindow, QStringLiteral("clip-inspector.png")}};
        for (const auto &[widget, name] : shots) {
            const QImage image = widget->grab().toImage();
            QVERIFY(!image.isNull());
            QVERIFY(image.save(folder + u'/' + name));
            // Something is drawn: more than a handful of colours (the poster's test pattern, texts, fills).
            QVERIFY2(testsupport::sampledColours(image) > 20, qPrintable(name));
        }
    }
};

TAVO_TEST_MAIN(ClipsStandinTest)
#include "test_clips_standin.moc"
