// The video page against a store fed by hand: which sections show for each state of the latest job, the
// placeholders and their pulse, the stored clip layout, the cut card's texts, the cast line, cards kept by
// clip id across snapshots, the arrow and decision keys with their guard, the toolbar items and the window
// title.
#include "../views_root/RootFixtures.h"

#include "Views/Clips/ClipCard.h"
#include "Views/Clips/ClipInspector.h"
#include "Views/Clips/ClipRow.h"
#include "Views/Kit/EmptyState.h"
#include "Views/Kit/PageToolbar.h"
#include "Views/Kit/PlainToolTip.h"
#include "Views/Kit/SidePanel.h"
#include "Views/Kit/SourceStrip.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Library/EpisodeBriefCard.h"
#include "Views/Review/ReviewLinkRow.h"
#include "Views/Settings/SummaryChips.h"
#include "Views/Sidebar/PlaceRow.h"
#include "Views/Sidebar/SidebarView.h"
#include "Views/Video/CastLine.h"
#include "Views/Video/ChangeEveryClip.h"
#include "Views/Video/ClipArea.h"
#include "Views/Video/CutCard.h"
#include "Views/Video/JobPanel.h"
#include "Views/Video/VideoHeader.h"
#include "Views/Video/VideoPageRules.h"
#include "Views/Video/VideoView.h"

#include "../support/TestMain.h"
#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtTest>

using namespace tavo;

namespace {

Job job(const QString &status, std::optional<JobOptions> options = std::nullopt)
{
    Job j;
    j.id = QStringLiteral("j1");
    j.videoId = QStringLiteral("v1");
    j.status = status;
    j.stage = status == u"succeeded" ? QStringLiteral("done") : QStringLiteral("find");
    j.options = std::move(options);
    return j;
}

QStringList ids(const QList<Clip> &clips)
{
    QStringList out;
    for (const Clip &clip : clips)
        out.append(clip.id);
    return out;
}

JobOptions asking(qint64 clips)
{
    JobOptions options;
    Strategy strategy;
    strategy.maxClips = clips;
    options.strategy = strategy;
    return options;
}

CastPerson person(qint64 id, const QString &role, const QString &name)
{
    CastPerson p;
    p.id = id;
    p.role = role;
    p.name = name;
    return p;
}

// A window with the toolbar slot a page lends its items to.
struct Window {
    QWidget window;
    PageToolbar *toolbar;
    QVBoxLayout *column;
    Window()
    {
        window.resize(1200, 800);
        column = new QVBoxLayout(&window);
        toolbar = new PageToolbar(&window);
        column->addWidget(toolbar);
        window.setWindowTitle(QStringLiteral("tavo"));
    }
};

// Calls `seen` as any widget of `window` is painted, before its paint.
class PaintCount : public QObject {
public:
    PaintCount(QWidget *window, std::function<void()> seen) : m_window(window), m_seen(std::move(seen))
    {
        qApp->installEventFilter(this);
    }
    ~PaintCount() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window() == m_window)
            m_seen();
        return false;
    }

private:
    QWidget *m_window;
    std::function<void()> m_seen;
};

} // namespace

class VideoPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<opstest::Home> m_home;
    std::unique_ptr<AppModel> m_store;
    std::unique_ptr<opstest::HeldEngine> m_engine;
    qint64 m_rev = 0;

    AppModel &store() { return *m_store; }

    // Client "Acme" with video v1 ("Episode one", channel "The Show", 10 minutes) and the clips given.
    void show(std::optional<Job> latest, QList<Clip> clips = {}, std::function<void(Snapshot &)> more = {})
    {
        Snapshot s;
        s.rev = ++m_rev;
        s.workspaces = {roottest::client(QStringLiteral("w1"), QStringLiteral("Acme"))};
        Video v = roottest::video(QStringLiteral("v1"), QStringLiteral("w1"), QStringLiteral("Episode one"));
        v.channel = QStringLiteral("The Show");
        v.durationS = 600;
        v.latestJob = std::move(latest);
        s.videos = {v};
        s.clips = std::move(clips);
        s.reviews = QList<Review>{};
        if (more)
            more(s);
        store().apply(s);
    }

    static QList<Clip> readyClips(int count)
    {
        QList<Clip> clips;
        for (int i = 1; i <= count; ++i) {
            Clip c = roottest::clip(QStringLiteral("c%1").arg(i), QStringLiteral("v1"),
                                    QStringLiteral("ready"), QStringLiteral("unreviewed"));
            c.jobId = QStringLiteral("j1");
            c.rank = i;
            c.startS = 10.0 * i;
            c.endS = 10.0 * i + 8;
            c.durationS = 8;
            clips.append(c);
        }
        return clips;
    }

private Q_SLOTS:
    void initTestCase() { m_home = std::make_unique<opstest::Home>(); }

    // A store of each test's own, on an engine that holds what it is sent: a decision shows while it is in
    // flight, and nothing one test left in flight is laid over the next one's clips.
    void init()
    {
        QSettings().remove(VideoPage::kLayoutKey.toString());
        m_store = opstest::quietStore();
        roottest::enterShell(store());
        m_engine = std::make_unique<opstest::HeldEngine>();
        store().setClient(m_engine->client());
    }

    void cleanup()
    {
        m_store.reset();
        m_engine.reset();
    }

    void cleanupTestCase() { m_home.reset(); }

    void sectionsByJobState_data()
    {
        QTest::addColumn<std::optional<Job>>("latest");
        QTest::addColumn<int>("clips");
        QTest::addColumn<bool>("panel");
        QTest::addColumn<int>("placeholders");
        QTest::addColumn<bool>("clipArea");
        QTest::addColumn<bool>("cutCard");
        QTest::newRow("running, 8 asked")
            << std::optional(job("running", asking(8))) << 0 << true << 8 << false << true;
        QTest::newRow("queued, no options")
            << std::optional(job("queued")) << 0 << true << 5 << false << false;
        QTest::newRow("running, options without strategy")
            << std::optional(job("running", JobOptions{})) << 0 << true << 5 << false << true;
        QTest::newRow("running, negative count")
            << std::optional(job("running", asking(-3))) << 0 << true << 0 << false << true;
        QTest::newRow("failed, no clips") << std::optional(job("failed")) << 0 << true << 0 << false << false;
        QTest::newRow("canceled, no clips")
            << std::optional(job("canceled")) << 0 << true << 0 << false << false;
        QTest::newRow("running with clips")
            << std::optional(job("running", asking(8))) << 2 << true << 0 << true << true;
        QTest::newRow("succeeded") << std::optional(job("succeeded", asking(3))) << 3 << false << 0 << true
                                   << true;
        QTest::newRow("no job") << std::optional<Job>() << 0 << false << 0 << false << false;
    }

    void sectionsByJobState()
    {
        QFETCH(std::optional<Job>, latest);
        QFETCH(int, clips);
        QFETCH(bool, panel);
        QFETCH(int, placeholders);
        QFETCH(bool, clipArea);
        QFETCH(bool, cutCard);
        show(latest, readyClips(clips));
        VideoView view(store(), QStringLiteral("v1"));
        view.resize(1000, 800);
        view.show();
        QCOMPARE(view.header()->isVisibleTo(&view), true);
        QCOMPARE(view.header()->objectName(), QStringLiteral("videoHeader"));
        QCOMPARE(view.jobPanel()->isVisibleTo(&view), panel);
        QCOMPARE(view.cutCard()->isVisibleTo(&view), cutCard);
        QCOMPARE(view.placeholders()->isVisibleTo(&view),
                 placeholders > 0 || (latest && latest->isActive() && !clips));
        QCOMPARE(view.placeholders()->count(), placeholders);
        QCOMPARE(view.placeholders()->isPulsing(),
                 placeholders > 0 || (latest && latest->isActive() && !clips));
        QCOMPARE(view.clipArea()->isVisibleTo(&view), clipArea);
        QCOMPARE(view.changeAll()->isVisibleTo(&view), clips > 0);
        QCOMPARE(view.sourceStrip()->isVisibleTo(&view), clips > 0);
        QVERIFY(view.notFound()->isHidden());
    }

    // Changing every clip renders them again: each keeps its earlier file meanwhile, so the change field
    // stays where it is instead of dropping out and coming back. The sidebar's approved count is the count of
    // the approved clips the pages list: a clip being rendered again is in neither until its new file is
    // made.
    void aReRenderKeepsTheChangeFieldAndTheApprovedCountAgrees()
    {
        QList<Clip> clips = readyClips(3);
        clips[0].review = QStringLiteral("approved");
        clips[1].review = QStringLiteral("approved");
        show(std::optional(job("succeeded", asking(3))), clips);
        VideoView view(store(), QStringLiteral("v1"));
        SidebarView sidebar(store());
        view.resize(1000, 800);
        view.show();
        sidebar.show();
        const auto badge = [&] { return sidebar.row(QStringLiteral("Approved"))->count(); };
        QVERIFY(view.changeAll()->isVisibleTo(&view));
        QCOMPARE(badge(), 2);
        QCOMPARE(view.header()->approvalText()->text(), QStringLiteral("2 approved clips"));
        for (const char *status : {"pending", "rendering"}) {
            clips[0].status = QString::fromLatin1(status);
            show(std::optional(job("running", asking(3))), clips);
            QVERIFY2(view.changeAll()->isVisibleTo(&view), status);
            QCOMPARE(store().approved().size(), 1);
            QCOMPARE(badge(), 1);
            QCOMPARE(view.header()->approvalText()->text(), QStringLiteral("1 approved clip"));
        }
        // A first cut's clips have no file yet: no field, nothing counted.
        for (Clip &c : clips) {
            c.status = QStringLiteral("rendering");
            c.path.reset();
        }
        show(std::optional(job("running", asking(3))), clips);
        QVERIFY(!view.changeAll()->isVisibleTo(&view));
        QCOMPARE(badge(), 0);
    }

    // The placeholders pulse between 0.45 and 0.9 only while they are shown, and leave once clips come.
    void placeholdersPulseWhileShown()
    {
        show(job("running", asking(3)));
        VideoView view(store(), QStringLiteral("v1"));
        QVERIFY(!view.placeholders()->isPulsing()); // not on screen yet
        view.resize(1000, 800);
        view.show();
        QVERIFY(view.placeholders()->isPulsing());
        QCOMPARE(view.placeholders()->pulse()->loopCount(), -1);
        QCOMPARE(view.placeholders()->pulse()->duration(), 2200); // 1.1 s each way
        const QList<PlaceholderTile *> tiles = view.placeholders()->tiles();
        // Laid out in the adaptive columns, each 9:16 and side by side.
        QTRY_VERIFY(tiles.first()->width() >= VideoPage::kColumnMinimum);
        QVERIFY(tiles.first()->width() <= VideoPage::kColumnMaximum);
        QCOMPARE(tiles.first()->height(), tiles.first()->heightForWidth(tiles.first()->width()));
        QCOMPARE(tiles[1]->x(), tiles[0]->width() + VideoPage::kColumnSpacing);
        QCOMPARE(tiles[1]->y(), tiles[0]->y());
        QTRY_VERIFY(tiles.first()->opacity() > 0.6);
        QTRY_VERIFY(tiles.first()->opacity() < 0.6);
        for (PlaceholderTile *tile : tiles) {
            QVERIFY(tile->opacity() >= 0.45 && tile->opacity() <= 0.9);
            QCOMPARE(tile->heightForWidth(180), 320);
        }
        view.hide();
        QVERIFY(!view.placeholders()->isPulsing());
        view.show();
        show(job("running", asking(3)), readyClips(1));
        QVERIFY(view.placeholders()->isHidden());
        QVERIFY(!view.placeholders()->isPulsing());
        QVERIFY(view.clipArea()->isVisible());
    }

    // A cut again that failed part-way (or ended well) leaves clips of two cuts: the new ones it made and
    // an earlier one it kept (judged before it, or whose replacement could not be made). The page shows
    // every one of them, as cards, rows and spans on the strip, in rank order, as Review lists them.
    void everyClipOfTheVideoShowsWhicheverCutMadeIt_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("kept");
        QTest::newRow("failed part-way, an unjudged clip kept") << "failed"
                                                                << "unreviewed";
        QTest::newRow("ended well, an approved clip kept") << "succeeded"
                                                           << "approved";
    }

    void everyClipOfTheVideoShowsWhicheverCutMadeIt()
    {
        QFETCH(QString, status);
        QFETCH(QString, kept);
        QList<Clip> clips = readyClips(3);
        clips[0].review = kept;
        for (qsizetype i = 1; i < clips.size(); ++i) {
            clips[i].jobId = QStringLiteral("j2");
            clips[i].startS = 100.0 * double(i);
            clips[i].endS = clips[i].startS + 8;
        }
        Job again = job(status);
        again.id = QStringLiteral("j2");
        show(again, clips);
        QCOMPARE(ids(store().clips(QStringLiteral("v1"))), QStringList({"c1", "c2", "c3"}));
        if (kept == u"unreviewed")
            QCOMPARE(ids(store().reviewQueue()), QStringList({"c1", "c2", "c3"}));

        VideoView view(store(), QStringLiteral("v1"));
        view.resize(1000, 800);
        view.show();
        QTRY_COMPARE(view.clipArea()->builtCount(), 3);
        for (const Clip &clip : std::as_const(clips)) {
            QVERIFY2(view.clipArea()->card(clip.id), qPrintable(clip.id));
            const QRectF span = SourceStrip::spanRect(clip, 600, view.sourceStrip()->width());
            const std::optional<Clip> atSpan = view.sourceStrip()->clipAt(span.center());
            QVERIFY2(atSpan && atSpan->id == clip.id, qPrintable(clip.id));
        }
        view.listButton()->click();
        QTRY_VERIFY(view.clipArea()->row(QStringLiteral("c1")));
        QVERIFY(view.clipArea()->row(QStringLiteral("c2")) && view.clipArea()->row(QStringLiteral("c3")));
    }

    // The sections that depend on the video itself: review links, cast, brief, strip.
    void sectionsByVideo()
    {
        show(job("succeeded"), readyClips(2));
        VideoView view(store(), QStringLiteral("v1"));
        view.resize(1000, 800);
        view.show();
        QVERIFY(view.reviewLinks()->isHidden());
        QVERIFY(view.castLine()->isHidden());
        QVERIFY(view.briefHolder()->isHidden());
        QVERIFY(!view.briefCard());
        QVERIFY(view.sourceStrip()->isVisible());

        Review link;
        link.id = QStringLiteral("r1");
        link.workspaceId = QStringLiteral("w1");
        link.title = QStringLiteral("For Monday");
        link.status = QStringLiteral("live");
        link.clipIds = {QStringLiteral("c2")};
        Review other = link;
        other.id = QStringLiteral("r2");
        other.clipIds = {QStringLiteral("c99")}; // another video's clip
        show(job("succeeded"), readyClips(2), [&](Snapshot &s) {
            s.reviews = QList<Review>{link, other};
            s.videos[0].durationS.reset();
            s.videos[0].cast =
                VideoCast{QStringLiteral("engine"), false, {person(1, QStringLiteral("host"), {})}};
            s.videos[0].episodeBrief = EpisodeBrief{};
            s.videos[0].episodeBrief->guest = QStringLiteral("Ada");
        });
        QVERIFY(view.reviewLinks()->isVisible());
        const QList<ReviewLinkRow *> rows = view.reviewLinks()->findChildren<ReviewLinkRow *>();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first()->review().id, QStringLiteral("r1"));
        QVERIFY(view.castLine()->isVisible());
        QCOMPARE(view.castLine()->summaryLabel()->text(), QStringLiteral("Host: name not known"));
        QVERIFY(view.briefCard());
        QVERIFY(view.briefCard()->isVisible());
        // A video without a known duration has no strip, clips or not.
        QVERIFY(view.sourceStrip()->isHidden());

        // The same brief again keeps the card (and what the user unfolded in it); a changed one replaces it.
        const QPointer<EpisodeBriefCard> card = view.briefCard();
        const QPointer<ReviewLinkRow> row = rows.first();
        show(job("succeeded"), readyClips(2), [&](Snapshot &s) {
            link.title = QStringLiteral("For Tuesday");
            s.reviews = QList<Review>{link};
            s.videos[0].durationS.reset();
            s.videos[0].cast =
                VideoCast{QStringLiteral("engine"), false, {person(1, QStringLiteral("host"), {})}};
            s.videos[0].episodeBrief = EpisodeBrief{};
            s.videos[0].episodeBrief->guest = QStringLiteral("Ada");
        });
        QCOMPARE(view.briefCard(), card.data());
        QCOMPARE(row->review().title, QStringLiteral("For Tuesday"));
        show(job("succeeded"), readyClips(2));
        QVERIFY(!view.briefCard());
        // Both are gone once control is back in the event loop.
        QTRY_VERIFY(!card);
        QTRY_VERIFY(!row);
        QVERIFY(view.castLine()->isHidden());
    }

    void clipLayoutValues_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("list");
        QTest::newRow("nothing stored") << QVariant() << false;
        QTest::newRow("grid") << QVariant(QStringLiteral("grid")) << false;
        QTest::newRow("list") << QVariant(QStringLiteral("list")) << true;
        QTest::newRow("empty") << QVariant(QString()) << false;
        QTest::newRow("other case") << QVariant(QStringLiteral("List")) << false;
        QTest::newRow("unknown") << QVariant(QStringLiteral("tiles")) << false;
    }

    void clipLayoutValues()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, list);
        if (stored.isValid())
            QSettings().setValue(VideoPage::kLayoutKey.toString(), stored);
        show(job("succeeded"), readyClips(2));
        VideoView view(store(), QStringLiteral("v1"));
        view.resize(1000, 800);
        view.show();
        QCOMPARE(view.layoutName(), list ? QStringLiteral("list") : QStringLiteral("grid"));
        QTRY_COMPARE(view.clipArea()->builtCount(), 2);
        QCOMPARE(view.clipArea()->row(QStringLiteral("c1")) != nullptr, list);
        QCOMPARE(view.clipArea()->card(QStringLiteral("c1")) != nullptr, !list);
        QCOMPARE(view.listButton()->isChecked(), list);
        QCOMPARE(view.gridButton()->isChecked(), !list);
    }

    // Picking a layout stores it for every page and swaps cards for rows in place.
    void pickingALayout()
    {
        show(job("succeeded"), readyClips(3));
        VideoView view(store(), QStringLiteral("v1"));
        view.resize(1000, 800);
        view.show();
        QTRY_COMPARE(view.clipArea()->builtCount(), 3);
        view.listButton()->click();
        QCOMPARE(QSettings().value(VideoPage::kLayoutKey.toString()).toString(), QStringLiteral("list"));
        QTRY_VERIFY(view.clipArea()->row(QStringLiteral("c3")));
        QVERIFY(!view.clipArea()->card(QStringLiteral("c1")));
        VideoView second(store(), QStringLiteral("v1"));
        QCOMPARE(second.layoutName(), QStringLiteral("list"));
        view.gridButton()->click();
        QCOMPARE(QSettings().value(VideoPage::kLayoutKey.toString()).toString(), QStringLiteral("grid"));
        QTRY_VERIFY(view.clipArea()->card(QStringLiteral("c3")));
    }

    // The grid's columns adapt from 168 to 230 wide, 16 apart, and cards are 9:16.
    void gridColumns()
    {
        show(job("succeeded"), readyClips(5));
        VideoView view(store(), QStringLiteral("v1"));
        view.resize(936, 2400); // 872 for the clip area between the page's margins, and no scroll bar
        view.show();
        QTRY_VERIFY(view.clipArea()->card(QStringLiteral("c5")));
        QCOMPARE(view.clipArea()->width(), 872);
        const QRect first = view.clipArea()->rectOf(QStringLiteral("c1"));
        const QRect second = view.clipArea()->rectOf(QStringLiteral("c2"));
        const QRect fifth = view.clipArea()->rectOf(QStringLiteral("c5"));
        QCOMPARE(first, QRect(0, 0, 206, 366)); // four columns of 206
        QCOMPARE(second.left(), 222);
        QCOMPARE(fifth.topLeft(), QPoint(0, 382));
        QCOMPARE(view.clipArea()->card(QStringLiteral("c5"))->geometry(), fifth);
    }

    // A page shown for the first time paints before it makes any card, so that cards out of sight never hold
    // it back; the cards in view come in the next turn, those near the view in the turns after.
    void aPagePaintsBeforeItsCardsAreMade()
    {
        show(job("succeeded"), readyClips(40));
        QWidget window;
        window.resize(700, 600);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto *view = new VideoView(store(), QStringLiteral("v1"), &window);
        column->addWidget(view);
        // The cards made when the window first paints the page, and when it first paints cards.
        int atFirstPaint = -1;
        int atFirstCardsPaint = -1;
        PaintCount painting(&window, [&] {
            const int built = view->clipArea()->builtCount();
            if (atFirstPaint < 0)
                atFirstPaint = built;
            else if (atFirstCardsPaint < 0 && built > 0)
                atFirstCardsPaint = built;
        });
        window.show();
        QTRY_VERIFY(atFirstPaint >= 0);
        QCOMPARE(atFirstPaint, 0);
        // Then those in view and near it, and no further.
        const QRect seen(0, -view->clipArea()->mapTo(view->scroller()->viewport(), QPoint(0, 0)).y(),
                         view->clipArea()->width(), view->scroller()->viewport()->height());
        QList<QString> near;
        int inView = 0;
        for (const Clip &clip : readyClips(40)) {
            const QRect at = view->clipArea()->rectOf(clip.id);
            if (at.intersects(seen.adjusted(0, -ClipArea::kAhead, 0, ClipArea::kAhead)))
                near.append(clip.id);
            if (at.intersects(seen))
                ++inView;
        }
        QVERIFY(near.size() > 4 && near.size() < 40);
        QVERIFY(inView > 0 && inView < near.size());
        // Those in view paint before any out of view is made: making those first would hold that paint back.
        QTRY_VERIFY(atFirstCardsPaint >= 0);
        QCOMPARE(atFirstCardsPaint, inView);
        QTRY_COMPARE(view->clipArea()->builtCount(), int(near.size()));
        for (const QString &id : near)
            QVERIFY(view->clipArea()->card(id));
        QTest::qWait(50);
        QCOMPARE(view->clipArea()->builtCount(), int(near.size()));
    }

    // Only the cards near the visible part are made; scrolling makes the rest, and a snapshot keeps them.
    void cardsMadeNearTheViewAndKept()
    {
        show(job("succeeded"), readyClips(40));
        VideoView view(store(), QStringLiteral("v1"));
        view.resize(700, 600);
        view.show();
        QTRY_VERIFY(view.clipArea()->card(QStringLiteral("c1")));
        QVERIFY(view.clipArea()->builtCount() < 40);
        QVERIFY(!view.clipArea()->card(QStringLiteral("c40")));
        view.scroller()->verticalScrollBar()->setValue(view.scroller()->verticalScrollBar()->maximum());
        QTRY_VERIFY(view.clipArea()->card(QStringLiteral("c40")));

        const QPointer<ClipCard> first = view.clipArea()->card(QStringLiteral("c1"));
        QList<Clip> changed = readyClips(40);
        changed[0].title = QStringLiteral("Renamed by the engine");
        changed.removeAt(1);
        show(job("succeeded"), changed);
        QCOMPARE(view.clipArea()->card(QStringLiteral("c1")), first.data());
        QCOMPARE(first->clip().title, QStringLiteral("Renamed by the engine"));
        QVERIFY(!view.clipArea()->card(QStringLiteral("c2")));
    }

    // Opening and closing the clip panel gives the clips another width: the clip the reader looked at stays
    // where it was in the view, and closing the panel again brings the page back as it was.
    void theClipPanelKeepsTheClipsInView_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("grid") << QStringLiteral("grid") << false;
        QTest::newRow("list") << QStringLiteral("list") << false;
        QTest::newRow("grid, a clip chosen") << QStringLiteral("grid") << true;
    }
    void theClipPanelKeepsTheClipsInView()
    {
        QFETCH(QString, layout);
        QFETCH(bool, chosen);
        QSettings().setValue(VideoPage::kLayoutKey.toString(), layout);
        show(job("succeeded"), readyClips(40));
        Window w;
        auto *view = new VideoView(store(), QStringLiteral("v1"), &w.window);
        w.column->addWidget(view, 1);
        QVERIFY(roottest::showActive(&w.window));
        QTRY_VERIFY(view->clipArea()->builtCount() > 0);
        QScrollBar *bar = view->scroller()->verticalScrollBar();
        bar->setValue(1500);
        QTRY_COMPARE(bar->value(), 1500);
        // How far below the view's top a clip lies.
        const auto below = [&](const QString &id) {
            return view->clipArea()->y() + view->clipArea()->rectOf(id).top() - bar->value();
        };
        const auto seen = [&](const QString &id) {
            const int at = below(id);
            return at + view->clipArea()->rectOf(id).height() > 0 &&
                   at < view->scroller()->viewport()->height();
        };
        // The first clip reaching into the view, or the one chosen.
        QString held;
        for (const Clip &clip : readyClips(40)) {
            if (seen(clip.id)) {
                held = clip.id;
                break;
            }
        }
        QVERIFY(!held.isEmpty());
        if (chosen) {
            held = QStringLiteral("c%1").arg(held.mid(1).toInt() + 2);
            QTRY_VERIFY(view->clipArea()->card(held));
            QVERIFY(seen(held));
            Q_EMIT view->clipArea()->card(held)->opened();
            QVERIFY(view->showsInspector());
            view->panelButton()->click();
            QVERIFY(!view->showsInspector());
        }
        const int offset = below(held);
        const int value = bar->value();
        for (int round = 0; round < 4; ++round) {
            view->panelButton()->click();
            QCOMPARE(view->showsInspector(), round % 2 == 0);
            // Before anything paints, and after the cards have come.
            QCOMPARE(below(held), offset);
            QTest::qWait(100);
            QCOMPARE(below(held), offset);
            // Cards keep their heights: the grid comes back to the same place. (Rows made meanwhile above
            // the view take their own heights, which the view follows.)
            if (round % 2 == 1 && layout == u"grid")
                QCOMPARE(bar->value(), value);
        }
    }

    void cutCardTexts()
    {
        JobOptions briefed = asking(4);
        briefed.brief = QStringLiteral("  only the jokes \n");
        QCOMPARE(VideoPage::cutLine(briefed, std::nullopt), QStringLiteral("\u201Conly the jokes\u201D"));
        QCOMPARE(VideoPage::cutSymbol(briefed), QStringLiteral("wand.and.sparkles"));
        JobOptions plain = asking(4);
        plain.brief = QStringLiteral(" \n ");
        QCOMPARE(VideoPage::cutLine(plain, roottest::client(QStringLiteral("w1"), QStringLiteral("Acme"))),
                 QStringLiteral("Cut with Acme's strategy"));
        QCOMPARE(VideoPage::cutLine(plain, std::nullopt), QStringLiteral("Cut with the client's strategy"));
        QCOMPARE(VideoPage::cutSymbol(JobOptions{}), QStringLiteral("slider.horizontal.3"));

        // On the page: the current client names the strategy, else the first client.
        show(job("succeeded", plain), readyClips(1), [](Snapshot &s) {
            s.workspaces.append(roottest::client(QStringLiteral("w2"), QStringLiteral("Beta")));
        });
        store().setWorkspaceId(QStringLiteral("w2"));
        VideoView view(store(), QStringLiteral("v1"));
        view.show();
        QCOMPARE(view.cutCard()->line()->text(), QStringLiteral("Cut with Beta's strategy"));
        QCOMPARE(view.cutCard()->symbol(), QStringLiteral("slider.horizontal.3"));
        QCOMPARE(view.cutCard()->chips()->shownItems(), SummaryChips::items(plain.strategy, plain.brand));
        store().setWorkspaceId(QStringLiteral("gone"));
        QCOMPARE(view.cutCard()->line()->text(), QStringLiteral("Cut with Acme's strategy"));
        show(job("succeeded", briefed), readyClips(1));
        QCOMPARE(view.cutCard()->line()->text(), QStringLiteral("\u201Conly the jokes\u201D"));
        QCOMPARE(view.cutCard()->symbol(), QStringLiteral("wand.and.sparkles"));
        store().setWorkspaceId(QStringLiteral("w1"));
    }

    // A client's name of any length leaves the strategy line on one line: the name gives way, the words
    // around it stay, and the whole line is in the tooltip. A brief still wraps over as many lines as it
    // takes.
    void aLongClientNameKeepsTheStrategyLineOnOneLine()
    {
        const QString name =
            QStringLiteral("Northwind Trading ").repeated(28).trimmed(); // about 500 characters
        JobOptions plain = asking(4);
        show(job("succeeded", plain), readyClips(1),
             [&](Snapshot &s) { s.workspaces.append(roottest::client(QStringLiteral("w2"), name)); });
        store().setWorkspaceId(QStringLiteral("w2"));
        VideoView view(store(), QStringLiteral("v1"));
        view.resize(1000, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        ThemedLabel *line = view.cutCard()->line();
        const QString whole = QStringLiteral("Cut with ") + name + QStringLiteral("'s strategy");
        QTRY_VERIFY(line->text() != whole);
        QVERIFY2(line->text().startsWith(QStringLiteral("Cut with Northwind")), qPrintable(line->text()));
        QVERIFY2(line->text().endsWith(QStringLiteral("\u2026's strategy")), qPrintable(line->text()));
        QVERIFY(line->fontMetrics().horizontalAdvance(line->text()) <= line->contentsRect().width());
        QVERIFY(line->height() < 2 * line->fontMetrics().lineSpacing());
        QCOMPARE(line->toolTip(), plainToolTip(whole));

        // Wider, the name shows more of itself; a short name shows whole, with no tooltip.
        const qsizetype shown = line->text().size();
        view.resize(1400, 700);
        QTRY_VERIFY(line->text().size() > shown);
        QVERIFY(line->height() < 2 * line->fontMetrics().lineSpacing());
        store().setWorkspaceId(QStringLiteral("w1"));
        QTRY_COMPARE(line->text(), QStringLiteral("Cut with Acme's strategy"));
        QCOMPARE(line->toolTip(), QString());

        JobOptions briefed = asking(4);
        briefed.brief = name;
        show(job("succeeded", briefed), readyClips(1));
        QTRY_COMPARE(line->text(), QStringLiteral("\u201C") + name + QStringLiteral("\u201D"));
        QTRY_VERIFY(line->height() > 2 * line->fontMetrics().lineSpacing());
    }

    void castLine_data()
    {
        QTest::addColumn<QList<CastPerson>>("people");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("swap");
        QTest::newRow("host and guest")
            << QList<CastPerson>{person(1, "host", "Sam"), person(2, "guest", "Ada")}
            << QStringLiteral("Host: Sam \u00B7 Guest: Ada") << true;
        QTest::newRow("host only") << QList<CastPerson>{person(1, "host", "Sam")}
                                   << QStringLiteral("Host: Sam") << false;
        QTest::newRow("unnamed guest")
            << QList<CastPerson>{person(2, "guest", "")} << QStringLiteral("Guest: name not known") << false;
        QTest::newRow("two hosts") << QList<CastPerson>{person(1, "host", "Sam"), person(2, "host", "Kim")}
                                   << QStringLiteral("Host: Sam") << false;
        QTest::newRow("neither") << QList<CastPerson>{person(3, "crew", "Lee")} << QString() << false;
    }

    void castLine()
    {
        QFETCH(QList<CastPerson>, people);
        QFETCH(QString, summary);
        QFETCH(bool, swap);
        VideoCast cast{QStringLiteral("engine"), false, people};
        CastLine line(cast);
        line.show();
        QCOMPARE(line.summaryLabel()->text(), summary);
        QCOMPARE(line.swapButton()->isVisible(), swap);
        QCOMPARE(line.summaryLabel()->toolTip(),
                 QStringLiteral("Worked out by tavo from the video. Swap them if it's the wrong way round."));
        cast.corrected = true;
        line.setCast(cast);
        QCOMPARE(line.summaryLabel()->toolTip(), QStringLiteral("As you set it"));
        QCOMPARE(line.swapButton()->isVisible(), swap);
        QSignalSpy swapped(&line, &CastLine::swapRequested);
        if (swap) {
            line.swapButton()->click();
            QCOMPARE(swapped.size(), 1);
        }
    }

    void stepRules()
    {
        const QList<Clip> clips = readyClips(3);
        QCOMPARE(VideoPage::stepTo({}, std::nullopt, 1), std::nullopt);
        QCOMPARE(VideoPage::stepTo(clips, std::nullopt, 1), std::optional<qsizetype>(0));
        QCOMPARE(VideoPage::stepTo(clips, std::nullopt, -1), std::optional<qsizetype>(0));
        QCOMPARE(VideoPage::stepTo(clips, QStringLiteral("gone"), 1), std::optional<qsizetype>(0));
        QCOMPARE(VideoPage::stepTo(clips, QStringLiteral("c2"), 1), std::optional<qsizetype>(2));
        QCOMPARE(VideoPage::stepTo(clips, QStringLiteral("c3"), 1), std::optional<qsizetype>(2));
        QCOMPARE(VideoPage::stepTo(clips, QStringLiteral("c1"), -1), std::optional<qsizetype>(0));
    }

    void decideRules()
    {
        Clip clip = readyClips(1).first();
        QCOMPARE(VideoPage::decision(clip, QStringLiteral("approved")), QStringLiteral("approved"));
        clip.review = QStringLiteral("approved");
        QCOMPARE(VideoPage::decision(clip, QStringLiteral("approved")), QStringLiteral("unreviewed"));
        QCOMPARE(VideoPage::decision(clip, QStringLiteral("rejected")), QStringLiteral("rejected"));
        clip.status = QStringLiteral("rendering");
        QCOMPARE(VideoPage::decision(clip, QStringLiteral("approved")), std::nullopt);
        clip.status = QStringLiteral("ready");
        clip.path.reset();
        QCOMPARE(VideoPage::decision(clip, QStringLiteral("rejected")), std::nullopt);
        QCOMPARE(VideoPage::decision(std::nullopt, QStringLiteral("rejected")), std::nullopt);
    }

    // The arrows move through the clips and open the panel; "a" and "x" decide the chosen one; nothing
    // happens while a text input has the focus or with Ctrl, Alt or Meta held.
    void keysAndTheirGuard()
    {
        QList<Clip> clips = readyClips(3);
        clips[2].status = QStringLiteral("rendering");
        show(job("succeeded"), clips);
        Window w;
        auto *field = new QLineEdit(&w.window);
        w.column->addWidget(field);
        auto *view = new VideoView(store(), QStringLiteral("v1"), &w.window);
        w.column->addWidget(view, 1);
        QVERIFY(roottest::showActive(&w.window));
        w.window.setFocus();
        QWidget *keys = &w.window;

        QTest::keyClick(keys, Qt::Key_Right);
        QCOMPARE(view->selectedClip(), std::optional<QString>(QStringLiteral("c1")));
        QVERIFY(view->showsInspector());
        QVERIFY(view->sidePanel()->isPresented());
        QVERIFY(view->inspector() && view->inspector()->isVisible());
        QCOMPARE(view->inspector()->clip().id, QStringLiteral("c1"));
        QTRY_VERIFY(view->clipArea()->card(QStringLiteral("c1")) &&
                    view->clipArea()->card(QStringLiteral("c1"))->isSelected());

        QTest::keyClick(keys, Qt::Key_A);
        QCOMPARE(store().clip(QStringLiteral("c1"))->review, QStringLiteral("approved"));
        QTest::keyClick(keys, Qt::Key_A);
        QCOMPARE(store().clip(QStringLiteral("c1"))->review, QStringLiteral("unreviewed"));
        QTest::keyClick(keys, Qt::Key_X);
        QCOMPARE(store().clip(QStringLiteral("c1"))->review, QStringLiteral("rejected"));

        // With Ctrl, Alt or Meta held nothing moves or changes.
        for (Qt::KeyboardModifier held : {Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier}) {
            QTest::keyClick(keys, Qt::Key_Right, held);
            QTest::keyClick(keys, Qt::Key_A, held);
        }
        QCOMPARE(view->selectedClip(), std::optional<QString>(QStringLiteral("c1")));
        QCOMPARE(store().clip(QStringLiteral("c1"))->review, QStringLiteral("rejected"));

        // Typing into a field: the keys are the field's.
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_A);
        QTest::keyClick(field, Qt::Key_X);
        QTest::keyClick(field, Qt::Key_Right);
        QCOMPARE(field->text(), QStringLiteral("ax"));
        QCOMPARE(view->selectedClip(), std::optional<QString>(QStringLiteral("c1")));
        QCOMPARE(store().clip(QStringLiteral("c1"))->review, QStringLiteral("rejected"));

        // Back on the page: to the end and no further; a clip still rendering is not decided.
        w.window.setFocus();
        field->clearFocus();
        QTest::keyClick(keys, Qt::Key_Right);
        QTest::keyClick(keys, Qt::Key_Right);
        QTest::keyClick(keys, Qt::Key_Right);
        QCOMPARE(view->selectedClip(), std::optional<QString>(QStringLiteral("c3")));
        QVERIFY(view->step(1, store().clips(QStringLiteral("v1")))); // handled at the end too
        QVERIFY(!view->decide(QStringLiteral("approved")));
        QCOMPARE(store().clip(QStringLiteral("c3"))->review, QStringLiteral("unreviewed"));
        QTest::keyClick(keys, Qt::Key_Left);
        QCOMPARE(view->selectedClip(), std::optional<QString>(QStringLiteral("c2")));
        QVERIFY(!view->step(1, {}));

        // A selected clip that leaves the store: the panel says "Pick a clip" and the keys decide nothing.
        show(job("succeeded"), readyClips(1));
        QCOMPARE(view->selectedClip(), std::optional<QString>(QStringLiteral("c2")));
        QVERIFY(view->pickAClip()->isVisible());
        QVERIFY(view->inspector()->isHidden());
        QVERIFY(!view->decide(QStringLiteral("approved")));

        // The panel closes only from the toolbar.
        QCOMPARE(view->panelButton()->toolTip(), QStringLiteral("Hide the clip panel"));
        view->panelButton()->click();
        QVERIFY(!view->sidePanel()->isPresented());
        QCOMPARE(view->panelButton()->toolTip(), QStringLiteral("Show the clip panel"));
        view->panelButton()->click();
        QVERIFY(view->sidePanel()->isPresented());
        QCOMPARE(view->sidePanel()->panel()->width(), 340);
    }

    // The arrows choose a clip; with the keyboard on a card or row it goes with the choice, so the Menu key
    // and Shift+F10 open the chosen clip's menu. Held anywhere else on the page, the keyboard stays there.
    void theKeyboardGoesWithTheChosenClip_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("grid, Menu") << QStringLiteral("grid") << int(Qt::Key_Menu) << Qt::KeyboardModifiers();
        QTest::newRow("list, Shift+F10")
            << QStringLiteral("list") << int(Qt::Key_F10) << Qt::KeyboardModifiers(Qt::ShiftModifier);
    }
    void theKeyboardGoesWithTheChosenClip()
    {
        QFETCH(QString, layout);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QSettings().setValue(VideoPage::kLayoutKey.toString(), layout);
        show(job("succeeded"), readyClips(5));
        Window w;
        auto *elsewhere = new QPushButton(QStringLiteral("Elsewhere"), &w.window);
        w.column->addWidget(elsewhere);
        auto *view = new VideoView(store(), QStringLiteral("v1"), &w.window);
        w.column->addWidget(view, 1);
        QVERIFY(roottest::showActive(&w.window));
        ClipArea *area = view->clipArea();
        QTRY_VERIFY(area->widgetOf(QStringLiteral("c3")));

        // Arrived at, the keyboard on the page and no clip clicked yet: the menu keys open the first clip's
        // menu, which takes the keyboard.
        view->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(view));
        QWidget *first = area->widgetOf(QStringLiteral("c1"));
        QTest::keyClick(view, Qt::Key(key), modifiers);
        QMenu *firstMenu = nullptr;
        QTRY_VERIFY((firstMenu = first->findChild<QMenu *>(QStringLiteral("clipMenu"))) &&
                    firstMenu->isVisible());
        QCOMPARE(QApplication::focusWidget(), first);
        firstMenu->close();
        QTRY_VERIFY(!first->findChild<QMenu *>(QStringLiteral("clipMenu")));
        QVERIFY(roottest::showActive(&w.window));
        QTRY_COMPARE(QApplication::focusWidget(), first);

        // Reached with Tab and opened with Return, then two to the right.
        area->widgetOf(QStringLiteral("c1"))->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), area->widgetOf(QStringLiteral("c1")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(view->selectedClip(), std::optional<QString>(QStringLiteral("c1")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(view->selectedClip(), std::optional<QString>(QStringLiteral("c3")));
        QWidget *chosen = area->widgetOf(QStringLiteral("c3"));
        QCOMPARE(QApplication::focusWidget(), chosen);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
        auto *menu = chosen->findChild<QMenu *>(QStringLiteral("clipMenu"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(!area->widgetOf(QStringLiteral("c1"))->findChild<QMenu *>(QStringLiteral("clipMenu")));
        menu->close();
        QTRY_VERIFY(!menu->isVisible());

        // Back at the start with Left; the keyboard on another control of the window stays on it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), area->widgetOf(QStringLiteral("c2")));
        elsewhere->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), elsewhere);
        QTest::keyClick(elsewhere, Qt::Key_Right);
        QCOMPARE(view->selectedClip(), std::optional<QString>(QStringLiteral("c3")));
        QCOMPARE(QApplication::focusWidget(), elsewhere);
        QTest::keyClick(elsewhere, Qt::Key(key), modifiers);
        for (const QMenu *open : view->findChildren<QMenu *>(QStringLiteral("clipMenu")))
            QVERIFY(!open->isVisible());
        QCOMPARE(QApplication::focusWidget(), elsewhere);
    }

    // A cut's snapshots change the page around what the user is doing: the inspector keeps its typed title
    // and the focus, and the same widgets stay.
    void snapshotsKeepWhatIsTyped()
    {
        show(job("running", asking(3)), readyClips(1));
        Window w;
        auto *view = new VideoView(store(), QStringLiteral("v1"), &w.window);
        w.column->addWidget(view, 1);
        QVERIFY(roottest::showActive(&w.window));
        view->open(QStringLiteral("c1"));
        const QPointer<ClipInspector> inspector = view->inspector();
        QVERIFY(inspector);
        inspector->titleField()->setFocus();
        QTRY_VERIFY(inspector->titleField()->hasFocus());
        QTest::keyClick(inspector->titleField(), Qt::Key_End);
        QTest::keyClicks(inspector->titleField(), QStringLiteral(" and more"));
        const QPointer<QWidget> header = view->header();
        const QPointer<QWidget> panel = view->jobPanel();
        for (int more = 2; more <= 3; ++more)
            show(job("running", asking(3)), readyClips(more));
        QCOMPARE(view->inspector(), inspector.data());
        QCOMPARE(view->header(), header.data());
        QCOMPARE(view->jobPanel(), panel.data());
        QVERIFY(inspector->titleField()->hasFocus());
        QCOMPARE(inspector->titleField()->toPlainText(), QStringLiteral("Clip c1 and more"));
        QCOMPARE(store().clip(QStringLiteral("c1"))->review,
                 QStringLiteral("unreviewed")); // the "a" was typed
        QCOMPARE(view->selectedClip(), std::optional<QString>(QStringLiteral("c1")));
    }

    // While the page shows: the toolbar holds "Layout" and "Clip Panel" and the window is titled after the
    // video; once it goes, the items leave and the title is "tavo" again.
    void toolbarAndTitle()
    {
        show(job("succeeded"), readyClips(1));
        Window w;
        QPointer<VideoView> view = new VideoView(store(), QStringLiteral("v1"), &w.window);
        w.column->addWidget(view, 1);
        w.window.show();
        QCOMPARE(w.window.windowTitle(), QStringLiteral("Episode one \u2013 The Show"));
        QVERIFY(w.toolbar->isVisible());
        QCOMPARE(view->panelButton()->parentWidget(), w.toolbar);
        QCOMPARE(view->panelButton()->text(), QStringLiteral("Clip Panel"));
        QWidget *picker = w.toolbar->findChild<QWidget *>(QStringLiteral("layoutPicker"));
        QVERIFY(picker && picker->isVisible());
        QCOMPARE(picker->accessibleName(), QStringLiteral("Layout"));
        QCOMPARE(picker->toolTip(), QStringLiteral("Show clips as a grid or a list"));

        // A renamed video renames the window.
        show(job("succeeded"), readyClips(1), [](Snapshot &s) {
            s.videos[0].title = QStringLiteral("Episode two");
            s.videos[0].channel.reset();
        });
        QCOMPARE(w.window.windowTitle(), QStringLiteral("Episode two"));

        view->hide();
        QCOMPARE(w.window.windowTitle(), QStringLiteral("tavo"));
        QVERIFY(w.toolbar->isHidden());
        view->show();
        QCOMPARE(w.window.windowTitle(), QStringLiteral("Episode two"));
        delete view.data();
        QCOMPARE(w.window.windowTitle(), QStringLiteral("tavo"));
        QVERIFY(w.toolbar->isHidden());
    }

    void videoNotFound()
    {
        show(job("succeeded"), readyClips(1));
        Window w;
        auto *view = new VideoView(store(), QStringLiteral("nope"), &w.window);
        w.column->addWidget(view, 1);
        w.window.show();
        QVERIFY(view->notFound()->isVisible());
        QVERIFY(view->content()->isHidden());
        QVERIFY(w.toolbar->isHidden());
        QCOMPARE(w.window.windowTitle(), QStringLiteral("tavo"));
        const QStringList texts = [&] {
            QStringList shown;
            for (QLabel *label : view->notFound()->findChildren<QLabel *>())
                shown.append(label->text());
            return shown;
        }();
        QVERIFY(texts.contains(QStringLiteral("Video not found")));
        QVERIFY(texts.contains(QStringLiteral("It may have been removed.")));

        // A video removed while its page shows leaves the same state.
        auto *shown = new VideoView(store(), QStringLiteral("v1"), &w.window);
        w.column->addWidget(shown, 1);
        shown->show();
        QVERIFY(shown->content()->isVisible());
        Snapshot empty;
        empty.rev = ++m_rev;
        empty.workspaces = {roottest::client(QStringLiteral("w1"), QStringLiteral("Acme"))};
        store().apply(empty);
        QVERIFY(shown->notFound()->isVisible());
        QVERIFY(shown->content()->isHidden());
    }

    // The outward sheets open once each, belong to the page and go with it.
    void sheetsBelongToThePage()
    {
        show(job("succeeded"), readyClips(1));
        Window w;
        auto *view = new VideoView(store(), QStringLiteral("v1"), &w.window);
        w.column->addWidget(view, 1);
        w.window.show();
        view->openSendToClient();
        QTRY_VERIFY(view->sendSheet() && view->sendSheet()->isVisible());
        QPointer<QDialog> send = view->sendSheet();
        view->openSendToClient();
        QCOMPARE(view->sendSheet(), send.data());
        QCOMPARE(send->parentWidget(), view);
        send->reject();
        view->openPublish();
        QPointer<QDialog> publish = view->publishSheet();
        QVERIFY(publish && publish->isVisible());
        delete view;
        QVERIFY(!publish);
    }
};

TAVO_TEST_MAIN(VideoPageTest)
#include "test_video_page.moc"
