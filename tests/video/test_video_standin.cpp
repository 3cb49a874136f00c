// The video page against the stand-in engine, with the clips it cut from a short video made here: "a"
// approves the chosen clip and the engine hears it; more clips join the old ones, which stay on the page
// through the whole job with the same cards; "Swap" sends the cast correction in order; a re-render or a cut
// again moves neither the clips under the pointer nor, at the top, the title. Last, the page is saved as a
// picture, as a user would see it.
#include "../views_root/RootFixtures.h"

#include "../standin/Harness.h"
#include "../support/EventWatch.h"
#include "../support/PictureChecks.h"
#include "../support/Screenshots.h"
#include "../support/StandinViewFixture.h"
#include "Views/Clips/ClipCard.h"
#include "Views/Clips/ClipInspector.h"
#include "Views/Kit/PageToolbar.h"
#include "Views/Kit/SidePanel.h"
#include "Views/Kit/SourceStrip.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Places/VideosPlace.h"
#include "Views/Review/ReviewLinkRow.h"
#include "Views/Shell/AppShell.h"
#include "Views/Theme.h"
#include "Views/Video/CastLine.h"
#include "Views/Video/ChangeEveryClip.h"
#include "Views/Video/ClipArea.h"
#include "Views/Video/CutCard.h"
#include "Views/Video/JobPanel.h"
#include "Views/Video/VideoHeader.h"
#include "Views/Video/VideoView.h"

#include "../support/TestMain.h"
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <csignal>

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 60000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 60000)

using namespace tavo;

namespace {

using viewtest::bodyOf;
using viewtest::requestLine;

QStringList idsOf(const QList<Clip> &clips)
{
    QStringList ids;
    for (const Clip &clip : clips)
        ids.append(clip.id);
    return ids;
}

} // namespace

class VideoStandinTest : public QObject {
    Q_OBJECT

    viewtest::StandinViewFixture m_engine;
    QString m_videoId;
    std::unique_ptr<QWidget> m_window;
    PageToolbar *m_toolbar = nullptr; // above the page, off its scrolling view
    VideoView *m_view = nullptr;

    AppModel &store() { return m_engine.store(); }

    bool allReady(qsizetype count)
    {
        const QList<Clip> clips = store().clips(m_videoId);
        return clips.size() == count && std::all_of(clips.begin(), clips.end(), [](const Clip &c) {
                   return c.status == u"ready" && c.path;
               });
    }

    // Two clips of 1 to 2 s from the 6 s video: room is left between them for more.
    static JobOptionsPatch firstCut()
    {
        JobOptionsPatch options;
        Strategy two;
        two.maxClips = 2;
        two.minS = 1;
        two.maxS = 2;
        options.strategy = two;
        options.brief = QStringLiteral("the sharpest lines");
        return options;
    }

    // The video's clips as its first cut made them, whatever a function before did to them: each goes back
    // to waiting for a decision, so that a cut again with the first cut's options replaces every one.
    void cutAsAtFirst()
    {
        for (const Clip &clip : store().clips(m_videoId)) {
            if (clip.review != u"unreviewed")
                store().setReview(clip, QStringLiteral("unreviewed"));
        }
        QVERIFY(opstest::allAnswered(store()));
        const QString lastJob = store().video(m_videoId)->latestJob->id;
        store().recut(*store().video(m_videoId), firstCut());
        QVERIFY(opstest::allAnswered(store()));
        QTRY_VERIFY(store().video(m_videoId)->latestJob->id != lastJob &&
                    store().video(m_videoId)->latestJob->status == u"succeeded");
        QTRY_VERIFY(allReady(2));
        QTRY_COMPARE(m_view->clipArea()->builtCount(), 2);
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

        // A short landscape test picture with sound.
        const QString path = m_engine.home->filePath(QStringLiteral("talk.mp4"));
        QVERIFY(viewtest::makeVideo(path, {6, QStringLiteral("320x180")}));
        store().add(QUrl::fromLocalFile(path), firstCut());
        QVERIFY(opstest::allAnswered(store())); // its answer selects the new video
        QTRY_VERIFY(!store().videos().isEmpty());
        m_videoId = store().videos().first().id;

        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 820);
        auto *column = new QVBoxLayout(m_window.get());
        column->setContentsMargins(0, 0, 0, 0);
        m_toolbar = new PageToolbar(m_window.get());
        column->addWidget(m_toolbar);
        m_view = new VideoView(store(), m_videoId, m_window.get());
        column->addWidget(m_view, 1);
        tavoTheme(m_window.get());
        QVERIFY(roottest::showActive(m_window.get()));
        QTRY_VERIFY(allReady(2));
        QTRY_COMPARE(store().video(m_videoId)->latestJob->status, QStringLiteral("succeeded"));
        QTRY_VERIFY(m_view->clipArea()->card(store().clips(m_videoId).last().id));
    }

    // Every operation a test starts is answered within it: a late answer would act in the next one.
    void cleanup() { QVERIFY(opstest::allAnswered(store())); }

    void cleanupTestCase()
    {
        m_window.reset();
        m_engine.stop();
    }

    // The cut has ended: no job panel, no placeholders, the cut card with the brief, a card per clip.
    void theCutPage()
    {
        QVERIFY(m_view->jobPanel()->isHidden());
        QVERIFY(m_view->placeholders()->isHidden());
        QVERIFY(m_view->cutCard()->isVisible());
        QVERIFY(m_view->changeAll()->isVisible());
        QVERIFY(m_view->sourceStrip()->isVisible());
        QCOMPARE(m_view->clipArea()->builtCount(), int(store().clips(m_videoId).size()));
        QCOMPARE(m_window->windowTitle(), store().video(m_videoId)->title);
    }

    // "a" on the chosen clip approves it at once and the engine receives the decision. The arrows choose:
    // Right the first clip when none is chosen, Left never past the first.
    void approveWithTheKey()
    {
        m_window->setFocus();
        const QList<Clip> clips = store().clips(m_videoId);
        const QString first = clips.first().id;
        // Waiting for a decision, as the cut left it, whatever a function before decided.
        if (clips.first().review != u"unreviewed") {
            store().setReview(clips.first(), QStringLiteral("unreviewed"));
            QVERIFY(opstest::allAnswered(store()));
        }
        m_engine.standin->clearJournal();
        if (!m_view->selectedClip()) {
            QTest::keyClick(m_window.get(), Qt::Key_Right);
        } else {
            for (qsizetype i = 0; i < clips.size(); ++i)
                QTest::keyClick(m_window.get(), Qt::Key_Left);
        }
        QCOMPARE(m_view->selectedClip(), std::optional(first));
        QTest::keyClick(m_window.get(), Qt::Key_A);
        QCOMPARE(store().clip(first)->review, QStringLiteral("approved"));
        const QList<QJsonObject> sent = m_engine.standin->waitForRequests(1);
        QVERIFY(!sent.isEmpty());
        QCOMPARE(requestLine(sent.first()), QStringLiteral("PATCH /clips/") + first);
        QCOMPARE(bodyOf(sent.first()).value(QStringLiteral("review")).toString(), QStringLiteral("approved"));
        QTRY_COMPARE(m_view->clipArea()->card(first)->clip().review, QStringLiteral("approved"));
    }

    // More clips: the request carries the count and hint; the old clips never leave the page and keep
    // their cards and their decisions, the new one joins them. From the first cut's two clips: a cut again
    // before, which keeps the approved clip beside its new ones, may have left no room for another.
    void moreClipsKeepTheOldOnes()
    {
        cutAsAtFirst();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(store().clips(m_videoId).size(), 2);
        if (store().clips(m_videoId).first().review != u"approved") {
            store().setReview(store().clips(m_videoId).first(), QStringLiteral("approved"));
            QVERIFY(opstest::allAnswered(store()));
        }
        const QList<Clip> before = store().clips(m_videoId);
        QHash<QString, QPointer<ClipCard>> cards;
        for (const Clip &clip : before)
            cards.insert(clip.id, m_view->clipArea()->card(clip.id));
        int dropped = 0;
        const QMetaObject::Connection watch = connect(&store(), &AppModel::allClipsChanged, this, [&] {
            const QStringList now = idsOf(store().clips(m_videoId));
            for (const Clip &clip : before)
                dropped += now.contains(clip.id) ? 0 : 1;
        });
        m_engine.standin->clearJournal();
        store().moreClips(*store().video(m_videoId), 1, QStringLiteral("  the part about hiring \n"));
        const QList<QJsonObject> sent = m_engine.standin->waitForRequests(1);
        QVERIFY(!sent.isEmpty());
        QCOMPARE(requestLine(sent.first()), QStringLiteral("POST /videos/%1/more").arg(m_videoId));
        QCOMPARE(bodyOf(sent.first()).value(QStringLiteral("count")).toInt(), 1);
        QCOMPARE(bodyOf(sent.first()).value(QStringLiteral("prompt")).toString(),
                 QStringLiteral("the part about hiring"));
        QTRY_VERIFY(store().video(m_videoId)->latestJob->mode == u"more" &&
                    store().video(m_videoId)->latestJob->status == u"succeeded");
        // The job tells of the clip it added (with no room left it would say there were no more).
        QCOMPARE(store().video(m_videoId)->latestJob->message,
                 std::optional(QStringLiteral("1 more clip ready")));
        QTRY_VERIFY(allReady(3));
        disconnect(watch);
        QCOMPARE(dropped, 0);
        const QList<Clip> after = store().clips(m_videoId);
        for (const Clip &clip : before) {
            QVERIFY(idsOf(after).contains(clip.id));
            QVERIFY(cards.value(clip.id)); // the same card, never made again
            QCOMPARE(m_view->clipArea()->card(clip.id), cards.value(clip.id).data());
        }
        QTRY_COMPARE(m_view->clipArea()->builtCount(), 3);
        QCOMPARE(store().clip(before.first().id)->review, QStringLiteral("approved"));
        QVERIFY(m_view->jobPanel()->isHidden());
    }

    // "Swap" sends the host as the guest, then the guest as the host.
    void swapHostAndGuest()
    {
        const std::optional<Video> video = store().video(m_videoId);
        QVERIFY(video->cast && video->cast->host() && video->cast->guest());
        const qint64 host = video->cast->host()->id;
        const qint64 guest = video->cast->guest()->id;
        QVERIFY(m_view->castLine()->isVisible());
        QVERIFY(m_view->castLine()->swapButton()->isVisible());
        m_engine.standin->clearJournal();
        m_view->castLine()->swapButton()->click();
        const QList<QJsonObject> sent = m_engine.standin->waitForRequests(1);
        QVERIFY(!sent.isEmpty());
        QCOMPARE(requestLine(sent.first()), QStringLiteral("PATCH /videos/%1/cast").arg(m_videoId));
        const QJsonArray people = bodyOf(sent.first()).value(QStringLiteral("people")).toArray();
        QCOMPARE(people.size(), 2);
        QCOMPARE(people[0].toObject().value(QStringLiteral("id")).toInteger(), host);
        QCOMPARE(people[0].toObject().value(QStringLiteral("role")).toString(), QStringLiteral("guest"));
        QCOMPARE(people[1].toObject().value(QStringLiteral("id")).toInteger(), guest);
        QCOMPARE(people[1].toObject().value(QStringLiteral("role")).toString(), QStringLiteral("host"));
        QVERIFY(!people[0].toObject().contains(QStringLiteral("name")));
        QTRY_VERIFY(store().banner() &&
                    store().banner()->message ==
                        u"Swapped the host and the guest. Re-render to reframe the clips.");
        QTRY_COMPARE(m_view->castLine()->summaryLabel()->toolTip(), QStringLiteral("As you set it"));
    }

    // A re-render brings the job panel above the clips and takes it away when done; through a cut again the
    // change-every-clip block stays, as the clips it changes stay until new ones take their places.
    // Scrolled down, with the pointer over the clips, no frame shows them moved, in the smallest window and
    // the default one. At the top of the page the title and its status stay where they are and what comes
    // below pushes the clips down. Nothing is left where the panel was.
    void aJobKeepsWhatIsLookedAtStill_data()
    {
        QTest::addColumn<QString>("job"); // "rerender" or "recut"
        QTest::addColumn<bool>("top");
        QTest::addColumn<QSize>("size");
        for (const char *job : {"rerender", "recut"}) {
            QTest::addRow("%s at the top", job) << job << true << QSize(1280, 820);
            QTest::addRow("%s scrolled down", job) << job << false << QSize(1280, 820);
            QTest::addRow("%s at the top, 900 by 600", job) << job << true << QSize(900, 600);
            QTest::addRow("%s scrolled down, 900 by 600", job) << job << false << QSize(900, 600);
        }
    }
    void aJobKeepsWhatIsLookedAtStill()
    {
        QFETCH(QString, job);
        QFETCH(bool, top);
        QFETCH(QSize, size);
        const QString name =
            QStringLiteral("%1-%2-%3").arg(job, top ? u"top" : u"scrolled").arg(size.width());
        m_window->resize(size);
        QScrollBar *bar = m_view->scroller()->verticalScrollBar();
        QWidget *viewport = m_view->scroller()->viewport();
        QTRY_VERIFY(allReady(store().clips(m_videoId).size()));
        QVERIFY(m_view->jobPanel()->isHidden());
        QVERIFY(m_view->changeAll()->isVisible());
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(top ? 0 : bar->maximum());
        const auto gridY = [&] { return m_view->clipArea()->mapTo(m_window.get(), QPoint()).y(); };
        const auto titleY = [&] { return m_view->header()->mapTo(m_window.get(), QPoint()).y(); };
        // The pointer rests low in the view, on the clips below the panel's place.
        QTest::mouseMove(viewport, QPoint(viewport->width() / 2, viewport->height() - 30));
        QTRY_VERIFY(viewport->underMouse());
        QCoreApplication::processEvents();
        const int gridBefore = gridY();
        const int titleBefore = titleY();
        const int cardY = m_view->cutCard()->y();
        testsupport::saveScreenshot(m_window.get(), QStringLiteral("video-%1-before").arg(name));

        // What each frame shows, from the first one with the panel on.
        struct Frame {
            int grid = 0;
            int title = 0;
            int scrolled = 0;
            bool panel = false;
            bool changeAll = false;
        };
        QList<Frame> frames;
        testsupport::EventWatch watch(m_view->scroller()->widget(), QEvent::Paint, [&] {
            const bool panel = m_view->jobPanel()->isVisible();
            if (frames.isEmpty() && !panel)
                return;
            if (!m_view->clipArea()->isVisible())
                return;
            frames.append({gridY(), titleY(), bar->value(), panel, m_view->changeAll()->isVisible()});
            if (frames.size() == 1)
                QMetaObject::invokeMethod(
                    this,
                    [this, name] {
                        testsupport::saveScreenshot(m_window.get(),
                                                    QStringLiteral("video-%1-panel").arg(name));
                    },
                    Qt::QueuedConnection);
        });
        const Video video = *store().video(m_videoId);
        const QString lastJob = video.latestJob->id;
        if (job == u"rerender") {
            store().rerender(video);
        } else {
            // As many clips as before, so the page keeps its length.
            JobOptionsPatch options;
            Strategy same;
            same.maxClips = store().clips(m_videoId).size();
            same.minS = 1;
            same.maxS = 2;
            options.strategy = same;
            store().recut(video, options);
        }
        QTRY_VERIFY(store().video(m_videoId)->latestJob->id != lastJob &&
                    store().video(m_videoId)->latestJob->status == u"succeeded");
        QTRY_VERIFY(allReady(store().clips(m_videoId).size()));
        QTRY_VERIFY(m_view->jobPanel()->isHidden());
        QCoreApplication::processEvents();
        QVERIFY2(std::any_of(frames.cbegin(), frames.cend(), [](const Frame &f) { return f.panel; }),
                 "no frame showed the job panel");
        if (job == u"recut") {
            // The old clips stay on the page until new ones take their places, and the block with them.
            QVERIFY(std::all_of(frames.cbegin(), frames.cend(), [](const Frame &f) { return f.changeAll; }));
        }
        for (const Frame &frame : std::as_const(frames)) {
            if (top) {
                QCOMPARE(frame.scrolled, 0);
                QCOMPARE(frame.title, titleBefore);
            } else {
                QCOMPARE(frame.grid, gridBefore);
            }
        }
        QCOMPARE(gridY(), gridBefore);
        // No room is left where the panel was, now or once the pointer goes (to the toolbar: the clip panel
        // is there only when a clip was chosen before).
        QCOMPARE(m_view->cutCard()->y(), cardY);
        QVERIFY(m_toolbar->isVisible());
        QTest::mouseMove(m_toolbar);
        QTRY_VERIFY(!viewport->underMouse());
        QCoreApplication::processEvents();
        QCOMPARE(m_view->cutCard()->y(), cardY);
        QCOMPARE(gridY(), gridBefore);
        testsupport::saveScreenshot(m_window.get(), QStringLiteral("video-%1-after").arg(name));
        m_window->resize(1280, 820);
    }

    // In the main window's shell: the page opens under the back bar, lends "Layout" and "Clip Panel" to the
    // toolbar beside "New Video" and names the window; back in the library, both are given back.
    void inTheShell()
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("tavo"));
        AppShell *shell = roottest::showShell(window, store());
        store().setSelection(SidebarItem::video(m_videoId));
        auto *place = qobject_cast<VideosPlace *>(shell->detailPage());
        QVERIFY(place);
        QTRY_COMPARE(place->shownVideo(), std::optional(m_videoId));
        VideoView *page = window.findChild<VideoView *>();
        QVERIFY(page && page->isVisible());
        QCOMPARE(window.windowTitle(), store().video(m_videoId)->title);
        PageToolbar *slot = PageToolbar::of(&window);
        QVERIFY(slot && slot->isVisible());
        QCOMPARE(page->panelButton()->parentWidget(), slot);
        QCOMPARE(slot->parentWidget(), shell->newVideoButton()->parentWidget());
        // A card for each clip (a cut again before may have brought a different number).
        QTRY_VERIFY(page->clipArea()->builtCount() == store().clips(m_videoId).size());
        const QString folder = testsupport::testPath(testsupport::buildDir, "/screenshots");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(window.grab().toImage().save(folder + QStringLiteral("/video-page-shell.png")));

        // The page is kept, hidden, for the next visit.
        QPointer<VideoView> kept = page;
        place->back();
        QTRY_VERIFY(!place->shownVideo());
        QVERIFY(kept && !kept->isVisible());
        QCOMPARE(window.windowTitle(), QStringLiteral("tavo"));
        QVERIFY(slot->isHidden());
    }

    // The engine is killed while the page shows a note typed into "Change every clip" and not sent: the
    // page stays, with the note still in its field, while the shell's toolbar tells of the engine starting
    // again.
    void aNoteNotSentSurvivesAnEngineRestart()
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("tavo"));
        AppShell *shell = roottest::showShell(window, store());
        store().setSelection(SidebarItem::video(m_videoId));
        QPointer<VideoView> page;
        QTRY_VERIFY((page = window.findChild<VideoView *>()) && page->isVisible());
        QTRY_VERIFY(page->changeAll()->isVisible());
        const QString note = QStringLiteral("Make every caption yellow");
        page->changeAll()->field()->setFocus();
        QTest::keyClicks(page->changeAll()->field(), note);
        QCOMPARE(page->changeAll()->field()->toPlainText(), note);

        bool sawStarting = false;
        const QMetaObject::Connection watch = connect(&store(), &AppModel::engineStateChanged, this, [&] {
            if (store().engineState().kind == EngineState::Kind::Starting &&
                shell->detailPage()->objectName() == u"videos" && shell->restartingLine()->isVisible())
                sawStarting = true;
        });
        const QList<qint64> engines = opstest::enginesOf(m_engine.home->path());
        QCOMPARE(engines.size(), 1);
        QCOMPARE(::kill(pid_t(engines.first()), SIGKILL), 0);
        QTRY_VERIFY(sawStarting);
        QTRY_VERIFY(store().engineState().isReady());
        disconnect(watch);
        QTRY_COMPARE(shell->detailPage()->objectName(), QStringLiteral("videos"));
        QVERIFY(page);
        QCOMPARE(window.findChild<VideoView *>(), page.data());
        QVERIFY(page->isVisible());
        QCOMPARE(page->changeAll()->field()->toPlainText(), note);
        QCOMPARE(window.windowTitle(), store().video(m_videoId)->title);
        page->changeAll()->field()->clear();
    }

    void screenshot()
    {
        const QString folder = testsupport::testPath(testsupport::buildDir, "/screenshots");
        QVERIFY(QDir().mkpath(folder));
        m_view->open(store().clips(m_videoId).first().id);
        QTRY_VERIFY(m_view->inspector() && m_view->inspector()->isVisible());
        m_view->scroller()->verticalScrollBar()->setValue(0); // the page from its top, as it opens
        const QImage image = m_window->grab().toImage();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(folder + QStringLiteral("/video-page.png")));
        QVERIFY(testsupport::sampledColours(image) > 20);
    }
};

TAVO_TEST_MAIN(VideoStandinTest)
#include "test_video_standin.moc"
