// The calendar place fed by a store without an engine, through `apply` as the poll loop feeds it: what shows
// for which client and plan, the weeks and their keys, the plan shortcuts, where posts land in the grid, the
// cells' drops, the cards' menus, a snapshot during a drag, updates in place, a week's cards taking another
// week's posts, the poster and the chip.
#include "../store_ops/Fixtures.h"
#include "../support/Screenshots.h"
#include "../support/TestMain.h"

#include "AppModel.h"
#include "Views/Calendar/CalendarDrag.h"
#include "Views/Calendar/CalendarGrid.h"
#include "Views/Calendar/CalendarHeader.h"
#include "Views/Calendar/CalendarPlace.h"
#include "Views/Calendar/LiftLabel.h"
#include "Views/Calendar/QuotaBanner.h"
#include "Views/Calendar/ResultsFooter.h"
#include "Views/Calendar/SlotCell.h"
#include "Views/Calendar/UnplannedStrip.h"
#include "Views/Kit/ClipPoster.h"
#include "Views/Kit/EmptyState.h"
#include "Views/Kit/PlainToolTip.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Shell/ClientPage.h"
#include "Week.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

using namespace tavo;

namespace {

// A Monday, as a week is named by its first day. Times of posts below are in UTC, so 06:00Z is the
// 07:00 slot of this week in Berlin and 08:00Z the 09:00 slot.
const QString kWeek = QStringLiteral("2030-01-07"); // a winter week: Berlin is UTC+1

// The parameter and the field named slots need Qt's lowercase keywords switched off, which is also
// why the class below writes Q_SLOTS. The id c1 matters: item() and publication() point at it, so
// the world's first channel has to keep it.
Channel channel(const QString &id, QList<QString> slots = {QStringLiteral("07:00"), QStringLiteral("09:00")})
{
    Channel c;
    c.id = id;
    c.workspaceId = QStringLiteral("w1");
    c.platform = QStringLiteral("youtube");
    c.title = QStringLiteral("Channel ") + id;
    c.role = QStringLiteral("main");
    c.status = QStringLiteral("connected");
    c.schedule.slots = slots;
    c.schedule.timezone = QStringLiteral("Europe/Berlin");
    c.schedule.perDay = 1;
    return c;
}

// Approved, ready and tied to video v1, so the clip counts as waiting until a plan holds it. 42
// seconds show as "0:42", and the score decides the place in the strip, best first.
Clip clip(const QString &id, const QString &title, double score = 0)
{
    Clip c;
    c.id = id;
    c.videoId = QStringLiteral("v1");
    c.jobId = QStringLiteral("j1");
    c.title = title;
    c.review = QStringLiteral("approved");
    c.status = QStringLiteral("ready");
    c.path = QStringLiteral("/clips/") + id + QStringLiteral(".mp4");
    c.durationS = 42;
    c.score = score;
    c.createdAt = QStringLiteral("2029-12-01T10:00:00Z");
    return c;
}

PostingPlan plan(const QString &id, const QString &week, const QString &status, QList<PlanItem> items = {})
{
    PostingPlan p;
    p.id = id;
    p.workspaceId = QStringLiteral("w1");
    p.weekStart = week;
    p.status = status;
    p.items = std::move(items);
    p.createdAt = QStringLiteral("2029-12-30T10:00:00Z");
    return p;
}

// publicationId ties the item to the post made from it; with it set, the item's card takes on the
// post's status and menu. The reason text here is what a card's tooltip repeats.
PlanItem item(const QString &clipId, const QString &at, std::optional<QString> publicationId = std::nullopt)
{
    return PlanItem{clipId, QStringLiteral("c1"), at, QStringLiteral("A good slot"), publicationId};
}

// The title stands on the card when no clip in the snapshot has this clipId, as for k9 in the menu
// test.
Publication publication(const QString &id, const QString &clipId, const QString &status, const QString &at)
{
    Publication p;
    p.id = id;
    p.workspaceId = QStringLiteral("w1");
    p.clipId = clipId;
    p.channelId = QStringLiteral("c1");
    p.title = QStringLiteral("Post ") + id;
    p.status = status;
    p.scheduledAt = at;
    p.privacy = QStringLiteral("public");
    return p;
}

// What the engine holds; pushed to the store as one snapshot.
struct World {
    // Each test starts from one connected channel and no clips, plans or posts. push() sends the
    // whole of it, so taking something out here takes it out of the next snapshot as well.
    QList<Channel> channels{channel(QStringLiteral("c1"))};
    QList<Clip> clips;
    QList<PostingPlan> plans;
    QList<Publication> publications;
    std::optional<QuotaPause> quota;
};

} // namespace

// A test fills m_world, calls push() and show(), then changes the world and pushes again. Store
// and window are new for each test, while the Home serves the whole run. Members are destroyed
// last to first, so the window goes before the store it reads.
class CalendarViewsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<opstest::Home> m_home;
    std::unique_ptr<AppModel> m_store;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window as its child, so it is valid from show() until the window is dropped in
    // cleanup().
    CalendarPlace *m_place = nullptr;
    World m_world;
    // Goes up by one with each push and starts again with each new store, so no two snapshots of
    // one store share a revision.
    qint64 m_rev = 0;

    void push()
    {
        Workspace acme;
        acme.id = QStringLiteral("w1");
        acme.name = QStringLiteral("Acme");
        Snapshot s;
        s.rev = ++m_rev;
        s.workspaces = {acme};
        Video video;
        video.id = QStringLiteral("v1");
        // clip() names a video and no workspace, so this video is what places the clips in w1.
        video.workspaceId = QStringLiteral("w1");
        video.title = QStringLiteral("Talk");
        s.videos = {video};
        s.clips = m_world.clips;
        s.channels = m_world.channels;
        s.plans = m_world.plans;
        s.publications = m_world.publications;
        s.quota = m_world.quota;
        m_store->apply(s);
        // The place folds a snapshot's signals into one update, run from the event loop.
        QCoreApplication::processEvents();
    }

    // The place in a shown window, as the shell shows it.
    CalendarPlace *show(QWidget *beside = nullptr)
    {
        m_window = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(m_window.get());
        // Adding a widget to the layout makes it a child of the window, which then deletes it; a
        // caller passes a new widget and does not free it.
        if (beside)
            column->addWidget(beside);
        m_place = new CalendarPlace(*m_store, m_window.get());
        column->addWidget(m_place);
        m_window->resize(1400, 900);
        m_window->show();
        // Shortcuts and keyboard focus need an active window. Where none can be had the run goes
        // on with a warning, as not every test sends keys.
        QApplication::setActiveWindow(m_window.get());
        if (!QTest::qWaitForWindowActive(m_window.get()))
            qWarning("the window did not become active");
        return m_place;
    }

    // Days count from 0 for Monday, and slot is the schedule's own "HH:MM" text in the channel's
    // zone.
    SlotCell *cell(int day, const QString &slot, const QString &channelId = QStringLiteral("c1"))
    {
        return m_place->grid()->cell(channelId, day, slot);
    }

    // Reads and clears in one step, so that the next check cannot be met by an old banner.
    std::optional<Banner> takeBanner()
    {
        std::optional<Banner> shown = m_store->banner();
        m_store->setBanner(std::nullopt);
        return shown;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_home = std::make_unique<opstest::Home>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void init()
    {
        m_store = opstest::quietStore();
        // Keeps a click on a link from starting a real browser; the card menu test puts a recorder
        // in its place.
        m_store->setBrowserOpener([](const QUrl &) {});
        m_world = World{};
        m_rev = 0;
    }
    void cleanup()
    {
        // The place was built on a reference to the store, so the window with the place in it must
        // go first. The raw pointer is cleared since the window has just deleted what it pointed
        // at.
        m_window.reset();
        m_place = nullptr;
        m_store.reset();
    }

    void aClientWithoutChannelsShowsTheHeaderAndTheEmptyStateOnly()
    {
        // No week is chosen here, so the place goes to the proposed plan's own week, 2030-01-07.
        // Deciding on the plan needs no channel, which is why the header keeps its two buttons
        // while grid, strip and footer are hidden.
        m_world.channels.clear();
        m_world.plans = {plan(QStringLiteral("p1"), kWeek, QStringLiteral("proposed"),
                              {item(QStringLiteral("k1"), QStringLiteral("2030-01-07T08:00:00Z"))})};
        push();
        show();
        QVERIFY(!m_place->showsGrid());
        QVERIFY(m_place->emptyState()->isVisible());
        QVERIFY(!m_place->grid()->isVisible() && !m_place->strip()->isVisible() &&
                !m_place->footer()->isVisible());
        CalendarHeader *header = m_place->header();
        QVERIFY(header->rejectButton()->isVisible() && header->approveButton()->isVisible());
        QVERIFY(!header->draftButton()->isVisible());

        // Without a plan there is nothing to draft for.
        m_world.plans.clear();
        push();
        QVERIFY(!header->rejectButton()->isVisible() && !header->draftButton()->isVisible());

        // The doubled ampersand is Qt's way of writing a plain "&" on a button; a single one would
        // mark a mnemonic.
        QCOMPARE(m_place->emptyState()->actionButton()->text(), QStringLiteral("Open Strategy && Brand"));
        // The page exists before the click, so the check shows that it follows the store to the
        // Channels pane.
        ClientPage page(*m_store);
        m_place->emptyState()->actionButton()->click();
        QCOMPARE(m_store->screen().kind, Screen::Kind::Client);
        QCOMPARE(page.editor()->pane(), ClientEditor::Pane::Channels);
    }

    void theStripShowsOnlyWhileThePlanIsProposed()
    {
        m_store->setCalendarWeek(kWeek);
        // k1 goes on the plan below and leaves the strip; the scores of the other two put k3 (0.9)
        // before k2 (0.5), against their order in the snapshot.
        m_world.clips = {clip(QStringLiteral("k1"), QStringLiteral("Planned")),
                         clip(QStringLiteral("k2"), QStringLiteral("Waiting"), 0.5),
                         clip(QStringLiteral("k3"), QStringLiteral("Best"), 0.9)};
        push();
        show();
        QVERIFY(m_place->showsGrid());
        // Clips are waiting already, but without a proposed plan there is nothing to drag them
        // onto.
        QVERIFY(!m_place->strip()->isVisible());
        QVERIFY(m_place->header()->draftButton()->isVisible());

        m_world.plans = {plan(QStringLiteral("p1"), kWeek, QStringLiteral("proposed"),
                              {item(QStringLiteral("k1"), QStringLiteral("2030-01-07T08:00:00Z"))})};
        push();
        QVERIFY(m_place->strip()->isVisible());
        QCOMPARE(m_place->strip()->shownClipIds(), QList<QString>({"k3", "k2"}));
        PoolClip *tile = m_place->strip()->tile(QStringLiteral("k2"));
        QCOMPARE(tile->titleText(), QStringLiteral("Waiting"));
        QCOMPARE(tile->durationText(), QStringLiteral("0:42"));

        // A plan holding every clip leaves no strip, not an empty heading.
        m_world.plans.first().items += {item(QStringLiteral("k2"), QStringLiteral("2030-01-08T08:00:00Z")),
                                        item(QStringLiteral("k3"), QStringLiteral("2030-01-09T08:00:00Z"))};
        push();
        QVERIFY(!m_place->strip()->isVisible());

        // Taking k3 off again leaves a clip waiting, so the strip would be back if the plan were
        // still proposed. What hides it now is the approval alone.
        m_world.plans.first().items.removeLast();
        m_world.plans.first().status = QStringLiteral("approved");
        push();
        QVERIFY(!m_place->strip()->isVisible());
        QCOMPARE(m_place->header()->chip()->label(), QStringLiteral("Approved"));
    }

    // A draft with no approved clip to plan is an empty proposed week: the place says why, until a post is on
    // the week or a clip waits in the strip to be dragged in.
    void anEmptyProposedWeekSaysWhy()
    {
        m_store->setCalendarWeek(kWeek);
        push();
        show();
        QVERIFY(!m_place->emptyPlanNote()->isVisible()); // no plan: the header says so

        // Proposed, without items and without a clip to offer: the note needs all three. The steps
        // after this one change them one after another.
        m_world.plans = {plan(QStringLiteral("p1"), kWeek, QStringLiteral("proposed"))};
        push();
        QVERIFY(m_place->emptyPlanNote()->isVisible());
        QCOMPARE(m_place->emptyPlanNote()->text(),
                 QStringLiteral("No approved clip is waiting to be posted, so there is nothing to plan yet. "
                                "Approve clips and they show here, ready to drag onto a slot."));
        QVERIFY(!m_place->strip()->isVisible());

        // An approved clip arrives: the strip offers it instead.
        m_world.clips = {clip(QStringLiteral("k1"), QStringLiteral("Fresh"))};
        push();
        QVERIFY(m_place->strip()->isVisible());
        QVERIFY(!m_place->emptyPlanNote()->isVisible());

        // On the week, or the plan decided: nothing to explain.
        m_world.plans.first().items = {item(QStringLiteral("k1"), QStringLiteral("2030-01-07T08:00:00Z"))};
        // With k1 planned no clip is left for the strip, and the post on the week keeps the note
        // away too.
        push();
        QVERIFY(!m_place->strip()->isVisible() && !m_place->emptyPlanNote()->isVisible());
        // Items and clips are emptied again to match the state that showed the note, so that the
        // rejected status is the one difference.
        m_world.plans.first().items.clear();
        m_world.clips.clear();
        m_world.plans.first().status = QStringLiteral("rejected");
        push();
        QVERIFY(!m_place->emptyPlanNote()->isVisible());
    }

    void theQuotaBannerShowsWhileTheEngineReportsAPause()
    {
        push();
        show();
        QVERIFY(!m_place->quotaBanner()->isVisible());
        // A pause whose end has passed still shows until the engine stops reporting it.
        m_world.quota =
            QuotaPause{QStringLiteral("2020-03-05T14:30:00Z"), QStringLiteral("quota"), std::nullopt};
        push();
        QVERIFY(m_place->quotaBanner()->isVisible());
        // The start and the end of the text are compared; what stands between the day and the full
        // stop is left open.
        QVERIFY(
            m_place->quotaBanner()->text().startsWith(QStringLiteral("YouTube paused posting until Mar 5")));
        QVERIFY(m_place->quotaBanner()->text().endsWith(
            QStringLiteral(". Scheduled posts go out after that, and results read later than usual.")));
        m_world.quota.reset();
        push();
        QVERIFY(!m_place->quotaBanner()->isVisible());
    }

    void theWeekIsChosenUntilTheUserMoves()
    {
        push();
        show();
        const QString thisWeek = Week::monday(QDateTime::currentDateTime());
        QCOMPARE(m_place->header()->weekButton()->text(), Week::label(thisWeek));

        // Of the two proposed weeks the later one wins, and the approved week after it does not
        // count: 2030-01-14, not 01-07 or 01-21.
        m_world.plans = {
            plan(QStringLiteral("p1"), QStringLiteral("2030-01-07"), QStringLiteral("proposed")),
            plan(QStringLiteral("p2"), QStringLiteral("2030-01-14"), QStringLiteral("proposed")),
            plan(QStringLiteral("p3"), QStringLiteral("2030-01-21"), QStringLiteral("approved"))};
        push();
        QCOMPARE(m_place->header()->weekButton()->text(), Week::label(QStringLiteral("2030-01-14")));

        // Left, then the header's Ctrl+], come back to the week first shown, now chosen explicitly.
        QVERIFY(m_place->hasFocus());
        // The step is taken from the week on screen, although no week has been chosen yet; from
        // here on the store holds an explicit choice.
        QTest::keyClick(m_place, Qt::Key_Left);
        QCOMPARE(m_store->calendarWeek(), std::optional<QString>(QStringLiteral("2030-01-07")));
        // The store has the new week at once, the header only after the place's deferred update
        // has run.
        QCoreApplication::processEvents();
        QCOMPARE(m_place->header()->weekButton()->text(), Week::label(QStringLiteral("2030-01-07")));
        // (A button's shortcut clicks it after a short press animation.)
        QTest::keyClick(m_window.get(), Qt::Key_BracketRight, Qt::ControlModifier);
        QTRY_COMPARE(m_store->calendarWeek(), std::optional<QString>(QStringLiteral("2030-01-14")));
        QTest::keyClick(m_place, Qt::Key_Right);
        QCOMPARE(m_store->calendarWeek(), std::optional<QString>(QStringLiteral("2030-01-21")));
        QTest::keyClick(m_window.get(), Qt::Key_BracketLeft, Qt::ControlModifier);
        QTRY_COMPARE(m_store->calendarWeek(), std::optional<QString>(QStringLiteral("2030-01-14")));

        // The plan decided, the week stays where the user put it.
        m_world.plans[1].status = QStringLiteral("rejected");
        push();
        // p1 for 2030-01-07 is still proposed and would now be the automatic choice, which a
        // chosen week overrides.
        QCOMPARE(m_store->shownWeek(), QStringLiteral("2030-01-14"));
        // Clicking the week's name chooses the current week explicitly, rather than clearing the
        // choice.
        m_place->header()->weekButton()->click();
        QCOMPARE(m_store->calendarWeek(), std::optional<QString>(thisWeek));
    }

    void arrowsTypedIntoATextFieldStayThere()
    {
        m_store->setCalendarWeek(kWeek);
        push();
        // show() puts the field into the window, which then owns it. Arrow keys there belong to
        // the text cursor and must not move the week.
        auto *field = new QLineEdit(QStringLiteral("typed"));
        show(field);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Left);
        QTest::keyClick(field, Qt::Key_Right);
        QCOMPARE(m_store->calendarWeek(), std::optional<QString>(kWeek));
        // Even handed to the place itself, the keys are left alone while a field edits text.
        QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
        // sendEvent() goes straight to the place past the focus, so it is the place's own handling
        // that has to refuse the key while the field is being edited.
        QCoreApplication::sendEvent(m_place, &left);
        QCOMPARE(m_store->calendarWeek(), std::optional<QString>(kWeek));
        // With the focus out of the field, the same key moves the week back to 2029-12-31.
        m_place->setFocus();
        QTest::keyClick(m_place, Qt::Key_Left);
        QCOMPARE(m_store->calendarWeek(), std::optional<QString>(Week::shifted(kWeek, -1)));
    }

    void thePlanShortcutsActOnlyWhileTheirButtonsShowAndWork()
    {
        m_store->setCalendarWeek(kWeek);
        // The plan has no items, so approving is off while rejecting is possible.
        m_world.plans = {plan(QStringLiteral("p1"), kWeek, QStringLiteral("proposed"))};
        push();
        show();
        CalendarHeader *header = m_place->header();
        QVERIFY(!header->approveButton()->isEnabled());
        QCOMPARE(header->approveButton()->toolTip(),
                 QStringLiteral("Put at least one clip on the week first"));
        // A shortcut presses its button at once and clicks it after a short animation; without an engine
        // every decision reports so, and the banner tells that the button fired.
        QTest::keyClick(m_window.get(), Qt::Key_Return, Qt::ControlModifier);
        // The pressed state is checked rather than the banner: a click comes some time after the
        // key, so a missing banner right now would prove nothing.
        QVERIFY(!header->approveButton()->isDown());
        QTest::keyClick(m_window.get(), Qt::Key_Backspace, Qt::ControlModifier);
        QVERIFY(header->rejectButton()->isDown());
        QTRY_COMPARE(m_store->banner(),
                     std::optional(Banner{QStringLiteral("The engine isn't running yet."), true}));
        // Cleared, as approving reports with the very same text and would otherwise pass on the
        // banner of the rejection.
        m_store->setBanner(std::nullopt);

        m_world.plans.first().items = {item(QStringLiteral("k1"), QStringLiteral("2030-01-07T08:00:00Z"))};
        push();
        QVERIFY(header->approveButton()->isEnabled());
        QTest::keyClick(m_window.get(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(header->approveButton()->isDown());
        QTRY_COMPARE(m_store->banner(),
                     std::optional(Banner{QStringLiteral("The engine isn't running yet."), true}));
        m_store->setBanner(std::nullopt);

        m_world.plans.first().status = QStringLiteral("approved");
        push();
        QVERIFY(!header->rejectButton()->isVisible() && !header->approveButton()->isVisible());
        // The hidden buttons must not answer to their keys. Neither goes down, so no delayed click
        // can follow either.
        QTest::keyClick(m_window.get(), Qt::Key_Backspace, Qt::ControlModifier);
        QTest::keyClick(m_window.get(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(!header->rejectButton()->isDown() && !header->approveButton()->isDown());
        QCOMPARE(takeBanner(), std::optional<Banner>());
    }

    // The header beside the sidebar: the title and the plan's buttons always whole, side by side at the
    // window's first size, the controls under the title at its smallest, never taller than they need; and
    // the week's seven days inside the place.
    void theHeaderKeepsItsTitleAndButtonsWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("oneRow");
        QTest::addColumn<bool>("thisWeek"); // today among the days, on its capsule
        // The widths are the window's 1280 and 900 less 240 for the sidebar and 1 for its handle:
        // 1039 and 659.
        QTest::newRow("first size") << 1280 - 240 - 1 << true << false;
        QTest::newRow("smallest") << 900 - 240 - 1 << false << false;
        QTest::newRow("first size, this week") << 1280 - 240 - 1 << true << true;
        QTest::newRow("smallest, this week") << 900 - 240 - 1 << false << true;
    }
    void theHeaderKeepsItsTitleAndButtonsWhole()
    {
        QFETCH(int, width);
        QFETCH(bool, oneRow);
        QFETCH(bool, thisWeek);
        const QString week = thisWeek ? Week::monday(QDateTime::currentDateTime()) : kWeek;
        m_store->setCalendarWeek(week);
        m_world.plans = {plan(QStringLiteral("p1"), week, QStringLiteral("proposed"),
                              {item(QStringLiteral("k1"), week + QStringLiteral("T08:00:00Z"))})};
        push();
        show();
        m_window->resize(width, 560);
        QTRY_COMPARE(m_window->width(), width);
        QCoreApplication::processEvents();
        CalendarHeader *header = m_place->header();
        QCOMPARE(header->oneRow(), oneRow);
        // A layout can stretch the header over spare height; its size hint is the most it may
        // take.
        QVERIFY2(header->height() <= header->layout()->sizeHint().height(),
                 qPrintable(QStringLiteral("%1 high where it needs %2")
                                .arg(header->height())
                                .arg(header->layout()->sizeHint().height())));
        const QRect room = m_place->rect();
        for (QPushButton *button : {header->previousButton(), header->weekButton(), header->nextButton(),
                                    header->rejectButton(), header->approveButton()}) {
            // A button's position is relative to its own parent, so it is mapped into the place's
            // coordinates first. Being inside is not enough: a width under the minimum hint would
            // cut the text.
            const QRect at(button->mapTo(m_place, QPoint()), button->size());
            QVERIFY2(room.contains(at) && button->width() >= button->minimumSizeHint().width(),
                     qPrintable(button->objectName()));
        }
        // findChild returns the first label it meets; comparing the text confirms that it is the
        // title.
        const auto *title = header->findChild<QLabel *>();
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("CALENDAR"));
        QVERIFY(title->width() >= title->sizeHint().width());
        // The days under it fit beside the sidebar, each weekday whole (shrunk where the day is narrow).
        const QList<DayHeader *> days = m_place->grid()->dayHeaders();
        QCOMPARE(days.size(), 7);
        for (const DayHeader *day : days) {
            const QRect at(day->mapTo(m_place, QPoint()), day->size());
            QVERIFY2(room.contains(at), qPrintable(QStringLiteral("%1 at %2..%3 of %4")
                                                       .arg(day->weekdayText())
                                                       .arg(at.left())
                                                       .arg(at.right())
                                                       .arg(room.width())));
            // shownWeekday() is the text as it shows at this width, so it differs from
            // weekdayText() as soon as it has to be cut. A smaller font is allowed.
            QVERIFY2(day->shownWeekday() == day->weekdayText(),
                     qPrintable(QStringLiteral("%1 shows \"%2\" in a header %3 wide")
                                    .arg(day->weekdayText(), day->shownWeekday())
                                    .arg(day->width())));
        }
        if (thisWeek)
            QVERIFY(
                std::any_of(days.cbegin(), days.cend(), [](const DayHeader *day) { return day->isToday(); }));
        // Whichever day is today (its number on the capsule leaves its weekday the least room), its weekday
        // stays whole: beside a two-digit date a wide weekday ("WED", "MON") has the least room.
        const QDate shown = QDate::fromString(week, Qt::ISODate);
        // A week later, from 14 to 20 January 2030, each date has two digits, and since that week
        // starts on a Monday too, each header keeps its weekday.
        const QDate twoDigits = QDate::fromString(kWeek, Qt::ISODate).addDays(7);
        QVERIFY(shown.isValid() && twoDigits.day() >= 10);
        for (qsizetype i = 0; i < days.size(); ++i) {
            DayHeader *day = days[i];
            // Each header is made today for one round and then gets its own day and state back, so
            // all seven weekdays are tried whatever day the test runs on.
            const bool wasToday = day->isToday();
            day->setDay(twoDigits.addDays(i).toString(Qt::ISODate), true);
            QCoreApplication::processEvents();
            QVERIFY2(day->shownWeekday() == day->weekdayText(),
                     qPrintable(QStringLiteral("today's %1 shows \"%2\" in a header %3 wide")
                                    .arg(day->weekdayText(), day->shownWeekday())
                                    .arg(day->width())));
            day->setDay(shown.addDays(i).toString(Qt::ISODate), wasToday);
        }
    }

    void postsLandInTheirNearestSlot()
    {
        m_store->setCalendarWeek(kWeek);
        m_world.clips = {clip(QStringLiteral("k1"), QStringLiteral("Eight")),
                         clip(QStringLiteral("k2"), QStringLiteral("Eight and a minute"))};
        // 08:00 in Berlin lies exactly between 07:00 and 09:00 and goes to the earlier; 08:01 to 09:00.
        m_world.plans = {plan(QStringLiteral("p1"), kWeek, QStringLiteral("proposed"),
                              {item(QStringLiteral("k1"), QStringLiteral("2030-01-07T07:00:00Z")),
                               item(QStringLiteral("k2"), QStringLiteral("2030-01-08T07:01:00Z"))})};
        // The second channel differs from the first in everything the label row can tell: handle,
        // role, status and zone. Its slots are out of order and 18:30 is listed twice, to be
        // sorted and made one row.
        m_world.channels.append(
            channel(QStringLiteral("c2"),
                    {QStringLiteral("18:30"), QStringLiteral("07:05"), QStringLiteral("18:30")}));
        m_world.channels.last().handle = QStringLiteral("@second");
        m_world.channels.last().role = QStringLiteral("clips");
        m_world.channels.last().schedule.timezone = QStringLiteral("America/New_York");
        m_world.channels.last().status = QStringLiteral("reconnect");
        push();
        show();
        QCOMPARE(cell(0, QStringLiteral("07:00"))->cards().size(), 1);
        QCOMPARE(cell(0, QStringLiteral("07:00"))->cards().first()->entry().clipId, QStringLiteral("k1"));
        QVERIFY(cell(0, QStringLiteral("09:00"))->cards().isEmpty());
        // From 08:01 it is 61 minutes back to 07:00 and 59 on to 09:00.
        QCOMPARE(cell(1, QStringLiteral("09:00"))->cards().size(), 1);
        QVERIFY(cell(1, QStringLiteral("07:00"))->cards().isEmpty());
        QCOMPARE(cell(1, QStringLiteral("09:00"))->cards().first()->titleText(),
                 QStringLiteral("Eight and a minute"));

        // Slots in time order, a slot listed twice one row; the label row names the channel as it should.
        QCOMPARE(m_place->grid()->slotLabels(QStringLiteral("c2")),
                 QStringList(
                     {Week::timeLabel(QStringLiteral("07:05")), Week::timeLabel(QStringLiteral("18:30"))}));
        // The handle replaces the title, and the other three texts appear because they are out of
        // the ordinary; a connected main channel in the computer's own zone shows its name alone,
        // as c1 does below.
        QCOMPARE(m_place->grid()->channelLabel(QStringLiteral("c2"))->texts(),
                 QStringList({"@second", "clips", "needs reconnecting", "New York"}));
        QCOMPARE(m_place->grid()->channelLabel(QStringLiteral("c1"))->texts(), QStringList({"Channel c1"}));

        QVERIFY(!cell(3, QStringLiteral("07:00"))->past());
        QCOMPARE(m_place->footer()->channelIds(), QList<QString>({"c1", "c2"}));
        QCOMPARE(m_place->footer()->row(QStringLiteral("c2"))->text(),
                 QStringLiteral("@second no results yet"));
    }

    void todaysColumnIsMarked()
    {
        // With no plan and no chosen week the grid shows the current week, so today is among its
        // days.
        push();
        show();
        const QString today = Week::day(QDateTime::currentDateTime());
        const QList<QString> days = Week::days(Week::monday(QDateTime::currentDateTime()));
        const qsizetype index = days.indexOf(today);
        QVERIFY(index >= 0);
        DayHeader *header = m_place->grid()->dayHeaders().at(index);
        QVERIFY(header->isToday());
        QVERIFY(header->accessibleName().startsWith(QStringLiteral("Today, ")));
        // Past goes by the day and not by the hour: today's 07:00 is not past even in the evening.
        QVERIFY(!cell(int(index), QStringLiteral("07:00"))->past());
        // On a Monday there is no earlier column to check.
        if (index > 0)
            QVERIFY(cell(int(index) - 1, QStringLiteral("07:00"))->past());
    }

    // Left open past midnight, the calendar moves "today" (and yesterday's slots are past): here the clock
    // moves a day by a change of time zone, which the place notices at its next look at the clock.
    void todayFollowsTheClock()
    {
        push();
        show();
        const QString before = Week::day(QDateTime::currentDateTime());
        QCOMPARE(m_place->today(), before);
        QVERIFY(m_place->nextClockCheck() > 0 && m_place->nextClockCheck() <= 60000);
        const QByteArray saved = qgetenv("TZ");
        // The guard also runs when a check fails and returns early. An unset TZ and an empty one
        // are different settings, so a null value is unset again instead of written back. The
        // place then looks at the clock once more while it still exists, as cleanup() comes later.
        const auto restore = qScopeGuard([&] {
            if (saved.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", saved);
            m_place->followClock();
        });
        // Of the zones 26 hours apart, one is on another day than this computer.
        const QDate here = QDate::currentDate();
        const QByteArray ahead = "Pacific/Kiritimati";
        const bool aheadDiffers = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone(ahead)).date() != here;
        // Kiritimati is UTC+14. The name Etc/GMT+12 counts the other way round and means UTC-12,
        // so the two never share a date and at least one differs from here.
        qputenv("TZ", aheadDiffers ? ahead : QByteArray("Etc/GMT+12"));
        const QString after = Week::day(QDateTime::currentDateTime());
        QVERIFY(after != before);

        m_place->followClock();
        QTRY_COMPARE(m_place->today(), after);
        // The days are worked out again under the new zone, since the new day can belong to
        // another week: from a Sunday to the Monday after, the whole grid moves on.
        const QList<QString> days = Week::days(Week::monday(QDateTime::currentDateTime()));
        const QList<DayHeader *> headers = m_place->grid()->dayHeaders();
        for (qsizetype i = 0; i < days.size(); ++i) {
            QCOMPARE(headers[i]->isToday(), days[i] == after);
            QCOMPARE(cell(int(i), QStringLiteral("07:00"))->past(), days[i] < after);
        }
    }

    // A post on a channel without a zone of its own sits on its day in this computer's zone: a change of that
    // zone which leaves today as it was still moves the post at the place's next look at the clock.
    void aPostWithoutAChannelZoneFollowsTheComputersZone()
    {
        const QByteArray saved = qgetenv("TZ");
        const auto restore = qScopeGuard([&] {
            qputenv("TZ", saved);
            if (m_place)
                m_place->followClock();
        });
        // Two zones two hours apart on the same date now, and a post that is on another day in each.
        struct Move {
            QByteArray from, to;
            QString at;
            int dayBefore, dayAfter;
        };
        // Before 22:00 UTC, UTC and UTC+2 (Etc/GMT-2) have the same date, and 23:00Z on Tuesday
        // the 8th is 01:00 on Wednesday in the latter: column 1, then 2. From 22:00 on, UTC-2 and
        // UTC share the date, and 01:00Z on the 8th is 23:00 on Monday in the former: column 0,
        // then 1.
        const Move move = QDateTime::currentDateTimeUtc().time().hour() < 22
                              ? Move{"UTC", "Etc/GMT-2", QStringLiteral("2030-01-08T23:00:00Z"), 1, 2}
                              : Move{"Etc/GMT+2", "UTC", QStringLiteral("2030-01-08T01:00:00Z"), 0, 1};
        qputenv("TZ", move.from);
        m_store->setCalendarWeek(kWeek);
        // A name that is no zone makes the channel fall back on the computer's zone.
        m_world.channels.first().schedule.timezone = QStringLiteral("Not/A_Zone");
        m_world.publications = {
            publication(QStringLiteral("p1"), QStringLiteral("k1"), QStringLiteral("scheduled"), move.at)};
        push();
        show();
        // Looks through all seven days and both slots for the post's card, whose key is "pub/" and
        // the post's id, and gives the column or -1.
        const auto dayOfPost = [&] {
            for (int day = 0; day < 7; ++day) {
                for (const QString &slot : {QStringLiteral("07:00"), QStringLiteral("09:00")}) {
                    if (cell(day, slot)->card(QStringLiteral("pub/p1")))
                        return day;
                }
            }
            return -1;
        };
        QCOMPARE(dayOfPost(), move.dayBefore);
        const QString today = m_place->today();

        qputenv("TZ", move.to);
        // Today has to be the same after the change, or the move of the post could come from the
        // new day.
        QCOMPARE(Week::day(QDateTime::currentDateTime()), today);
        m_place->followClock();
        QTRY_COMPARE(dayOfPost(), move.dayAfter);
    }

    void cellsTakeDropsOnlyWhileThePlanIsProposed()
    {
        m_store->setCalendarWeek(kWeek);
        // Approved to begin with, so the cell must refuse. The same cell object is used again once
        // the plan is proposed, as a push keeps the cells.
        m_world.plans = {plan(QStringLiteral("p1"), kWeek, QStringLiteral("approved"))};
        push();
        show();
        SlotCell *target = cell(2, QStringLiteral("09:00"));
        QMimeData data;
        data.setText(QStringLiteral("k1"));
        const QPoint at = target->rect().center();
        // The events are made by hand and sent to the cell, so no drag loop runs and the answer
        // can be read from the event.
        QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QVERIFY(!enter.isAccepted());
        QVERIFY(!target->targeted());
        QDropEvent drop(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        QVERIFY(!drop.isAccepted());
        // No banner means that the refused drop did not reach the store's placing, which would
        // have reported the lack of an engine.
        QCOMPARE(takeBanner(), std::optional<Banner>());

        m_world.plans.first().status = QStringLiteral("proposed");
        push();
        QDragEnterEvent again(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &again);
        QVERIFY(again.isAccepted());
        QVERIFY(target->targeted());
        // Leaving must take the highlight away, as no drop follows to do it.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(target, &leave);
        QVERIFY(!target->targeted());

        // A drag without text is not taken; a drop of blank text is refused.
        QMimeData picture;
        picture.setImageData(QImage(2, 2, QImage::Format_RGB32));
        QDragEnterEvent pictureEnter(at, Qt::MoveAction, &picture, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &pictureEnter);
        QVERIFY(!pictureEnter.isAccepted());
        QVERIFY(!target->targeted());
        QMimeData blank;
        blank.setText(QStringLiteral(" \n "));
        QDragEnterEvent blankEnter(at, Qt::MoveAction, &blank, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &blankEnter);
        // Entering asks just whether there is text; what the text holds matters at the drop, which
        // finds no clip id in it. The refused drop still ends the highlight.
        QVERIFY(blankEnter.isAccepted());
        QDropEvent blankDrop(QPointF(at), Qt::MoveAction, &blank, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &blankDrop);
        QVERIFY(!blankDrop.isAccepted());
        QVERIFY(!target->targeted());
        QCOMPARE(takeBanner(), std::optional<Banner>());

        // A clip dropped on a cell of a proposed week goes to the store's placing (no engine here).
        QDragEnterEvent placedEnter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &placedEnter);
        QDropEvent placed(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &placed);
        // The cell has taken the drop once it passes the clip on; whether the store can place it
        // is told by the banner.
        QVERIFY(placed.isAccepted());
        QCOMPARE(takeBanner(), std::optional(Banner{QStringLiteral("The engine isn't running yet."), true}));
    }

    void cardMenusFollowThePostsState()
    {
        QList<QUrl> opened;
        m_store->setBrowserOpener([&](const QUrl &url) { opened.append(url); });
        m_store->setCalendarWeek(kWeek);
        m_world.clips = {clip(QStringLiteral("k1"), QStringLiteral("Planned"))};
        m_world.plans = {plan(QStringLiteral("p1"), kWeek, QStringLiteral("proposed"),
                              {item(QStringLiteral("k1"), QStringLiteral("2030-01-07T06:00:00Z"))})};
        // k9 is not among the clips, so the card has to name the post by its own title. A failed
        // post can still carry a link and then offers it along with another try.
        Publication failed = publication(QStringLiteral("pub1"), QStringLiteral("k9"),
                                         QStringLiteral("failed"), QStringLiteral("2030-01-08T08:00:00Z"));
        failed.url = QStringLiteral("https://youtu.be/abc");
        failed.error = QStringLiteral("Nothing was posted.");
        Publication local = publication(QStringLiteral("pub2"), QStringLiteral("k8"),
                                        QStringLiteral("published"), QStringLiteral("2030-01-09T08:00:00Z"));
        // A file address is no web address, so both link entries are left out, and a published
        // post has nothing else to offer: its menu is empty.
        local.url = QStringLiteral("file:///home/someone/clip.mp4");
        m_world.publications = {failed, local};
        push();
        show();

        EntryCard *planned = cell(0, QStringLiteral("07:00"))->cards().first();
        QVERIFY(planned->draggable());
        QCOMPARE(planned->menuItems(), QStringList({"Remove from This Week"}));
        EntryCard *failedCard = cell(1, QStringLiteral("09:00"))->cards().first();
        QVERIFY(!failedCard->draggable());
        QCOMPARE(failedCard->menuItems(), QStringList({"Open on YouTube", "Copy Link", "Try Again"}));
        QCOMPARE(failedCard->titleText(), QStringLiteral("Post pub1"));
        QCOMPARE(failedCard->line().text, QStringLiteral("Not published"));
        QCOMPARE(failedCard->toolTip().contains(QStringLiteral("Nothing was posted.")), true);
        EntryCard *localCard = cell(2, QStringLiteral("09:00"))->cards().first();
        QVERIFY(localCard->menuItems().isEmpty());

        // The menu is filled without being shown, and its entries are triggered by their place in
        // the list checked above: 1 copies the link, 0 opens it.
        QMenu menu;
        failedCard->fillMenu(menu);
        menu.actions().at(1)->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://youtu.be/abc"));
        QCOMPARE(takeBanner(), std::optional(Banner{QStringLiteral("Link copied"), false}));
        menu.actions().at(0)->trigger();
        QCOMPARE(opened, QList<QUrl>({QUrl(QStringLiteral("https://youtu.be/abc"))}));

        // Approved, the week's cards can no longer be dragged or removed; a scheduled post can be cancelled.
        m_world.plans.first().status = QStringLiteral("approved");
        // The item now points at a post for the same clip and time, so the two are one entry. The
        // checks below expect the very same card object to take on the post's line and menu.
        m_world.plans.first().items.first().publicationId = QStringLiteral("pub3");
        m_world.publications.append(publication(QStringLiteral("pub3"), QStringLiteral("k1"),
                                                QStringLiteral("scheduled"),
                                                QStringLiteral("2030-01-07T06:00:00Z")));
        push();
        QCOMPARE(cell(0, QStringLiteral("07:00"))->cards().first(), planned);
        QVERIFY(!planned->draggable());
        QCOMPARE(planned->menuItems(), QStringList({"Cancel Post"}));
        QCOMPARE(planned->line().kind, CalendarTexts::StatusLine::Kind::Scheduled);
        QCOMPARE(planned->line().text, Week::timeLabel(QStringLiteral("07:00")));
    }

    void aSnapshotDuringADragWaitsForItsEnd()
    {
        m_store->setCalendarWeek(kWeek);
        m_world.clips = {clip(QStringLiteral("k1"), QStringLiteral("Dragged")),
                         clip(QStringLiteral("k2"), QStringLiteral("In the strip"))};
        m_world.plans = {plan(QStringLiteral("p1"), kWeek, QStringLiteral("proposed"),
                              {item(QStringLiteral("k1"), QStringLiteral("2030-01-07T06:00:00Z"))})};
        push();
        show();
        // A QPointer turns null when its widget is deleted, which is how the test sees whether the
        // card and the tile survive.
        QPointer<EntryCard> card = cell(0, QStringLiteral("07:00"))->cards().first();
        QPointer<PoolClip> tile = m_place->strip()->tile(QStringLiteral("k2"));
        QVERIFY(card && tile);
        const int before = m_place->updates();

        // While a drag is on, the widget it started from has to stay, and this snapshot would
        // remove both the card and the tile. The place therefore holds back updates from begin()
        // until end().
        m_place->dragState()->begin();
        m_world.plans.first().items.clear();
        m_world.clips.removeLast();
        push();
        // Gives a deferred update time to run, if one had been scheduled in spite of the drag.
        QTest::qWait(50);
        QVERIFY(card && tile);
        QCOMPARE(cell(0, QStringLiteral("07:00"))->cards().size(), 1);
        QCOMPARE(m_place->updates(), before);

        m_place->dragState()->end();
        QTRY_VERIFY(!card && !tile);
        // What arrived during the drag is caught up in one update, with the newest state.
        QCOMPARE(m_place->updates(), before + 1);
        QVERIFY(cell(0, QStringLiteral("07:00"))->cards().isEmpty());
    }

    void snapshotsUpdateTheCardsInPlaceOnceEach()
    {
        m_store->setCalendarWeek(kWeek);
        m_world.clips = {clip(QStringLiteral("k1"), QStringLiteral("Before"))};
        m_world.plans = {plan(QStringLiteral("p1"), kWeek, QStringLiteral("proposed"),
                              {item(QStringLiteral("k1"), QStringLiteral("2030-01-07T06:00:00Z"))})};
        push();
        show();
        QPointer<EntryCard> card = cell(0, QStringLiteral("07:00"))->cards().first();
        QPointer<SlotCell> slot = cell(0, QStringLiteral("07:00"));
        // updates() counts the place's refreshes, so a difference of 1 shows that the changes of
        // several lists were folded together.
        const int before = m_place->updates();

        // One snapshot changing clips, plans, publications and the quota is one update.
        m_world.clips.first().title = QStringLiteral("After");
        m_world.clips.first().decisions = QList<ClipDecision>{
            ClipDecision{QStringLiteral("pace"), QStringLiteral("fast_pace"), QStringLiteral("explore"), {}}};
        m_world.plans.first().note = QStringLiteral("changed");
        m_world.publications = {publication(QStringLiteral("pub1"), QStringLiteral("k5"),
                                            QStringLiteral("scheduled"),
                                            QStringLiteral("2030-01-09T08:00:00Z"))};
        m_world.quota =
            QuotaPause{QStringLiteral("2030-01-09T08:00:00Z"), QStringLiteral("quota"), std::nullopt};
        push();
        QCOMPARE(m_place->updates(), before + 1);
        // A card or cell rebuilt rather than changed would have turned these pointers null.
        QVERIFY(card && slot);
        QCOMPARE(cell(0, QStringLiteral("07:00")), slot.data());
        QCOMPARE(card->titleText(), QStringLiteral("After"));
        QVERIFY(card->experimentChip()->isVisibleTo(card));
        QCOMPARE(card->experimentChip()->longText(), QStringLiteral("Trying fast pace"));
        QVERIFY(
            card->toolTip().contains(QStringLiteral("Trying fast pace on this one, instead of the usual.")));
        // Too narrow for either chip (the window at its narrowest), the card's day keeps the width of the
        // others.
        m_window->resize(m_window->minimumSizeHint().width(), 900);
        QTRY_VERIFY(card->width() < ExperimentChip::chipWidth(ExperimentChip::shortText()));
        // One pixel is allowed, since a width that does not divide evenly leaves some columns a
        // pixel wider.
        QVERIFY(qAbs(cell(0, QStringLiteral("07:00"))->width() - cell(1, QStringLiteral("07:00"))->width()) <=
                1);
        // Too narrow even for the short text, the chip shows its star alone: never a cut text.
        QCOMPARE(card->experimentChip()->shownText(), QString());
        QCOMPARE(card->experimentChip()->accessibleName(), QStringLiteral("Trying something"));
        m_window->resize(1400, 900);

        // Another week keeps the cells and shows its own posts.
        m_store->setCalendarWeek(Week::shifted(kWeek, 1));
        QCoreApplication::processEvents();
        // A cell stands for a channel, a weekday and a slot, not for a date, so it outlives the
        // change of week and just takes new entries.
        QCOMPARE(cell(0, QStringLiteral("07:00")), slot.data());
        QVERIFY(slot->cards().isEmpty());
        QTRY_VERIFY(!card);
        // A week gone by: its cells are past.
        m_store->setCalendarWeek(QStringLiteral("2020-01-06"));
        QCoreApplication::processEvents();
        QVERIFY(cell(6, QStringLiteral("09:00"))->past());
    }

    // A new week's posts may be shown by the cards of the last week's: each shows its own post alone, and a
    // card whose menu is open keeps the post the menu was opened for and goes with it.
    void aCardOfAnotherWeekShowsOnlyItsOwnPost()
    {
        m_store->setCalendarWeek(kWeek);
        m_world.clips = {clip(QStringLiteral("k1"), QStringLiteral("Planned")),
                         clip(QStringLiteral("k2"), QStringLiteral("Menu open"))};
        // k1 tries something and has a plan item, so its card starts with a chip, a reason in the
        // tooltip and dragging switched on: all things the failed post below must not inherit.
        m_world.clips.first().decisions = QList<ClipDecision>{
            ClipDecision{QStringLiteral("pace"), QStringLiteral("fast_pace"), QStringLiteral("explore"), {}}};
        m_world.plans = {plan(QStringLiteral("p1"), kWeek, QStringLiteral("proposed"),
                              {item(QStringLiteral("k1"), QStringLiteral("2030-01-07T06:00:00Z")),
                               item(QStringLiteral("k2"), QStringLiteral("2030-01-08T06:00:00Z"))})};
        // Exactly a week after the item for k1, so this post lands in the same cell and may get
        // its card. pub2 does the same a day later for the card with the open menu.
        Publication failed = publication(QStringLiteral("pub1"), QStringLiteral("k9"),
                                         QStringLiteral("failed"), QStringLiteral("2030-01-14T06:00:00Z"));
        failed.url = QStringLiteral("https://youtu.be/abc");
        failed.error = QStringLiteral("Nothing was posted.");
        m_world.publications = {failed, publication(QStringLiteral("pub2"), QStringLiteral("k8"),
                                                    QStringLiteral("scheduled"),
                                                    QStringLiteral("2030-01-15T06:00:00Z"))};
        push();
        show();
        EntryCard *planned = cell(0, QStringLiteral("07:00"))->cards().first();
        QVERIFY(planned->draggable());
        QVERIFY(planned->experimentChip()->isVisibleTo(planned));
        QPointer<EntryCard> withMenu = cell(1, QStringLiteral("07:00"))->cards().first();
        // The event opens the menu just as a right click would, and the call returns with the menu
        // still open, as a child of the card.
        QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(5, 5), withMenu->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(withMenu, &press);
        QPointer<QMenu> menu = withMenu->findChild<QMenu *>();
        QVERIFY(menu && menu->isVisible());

        m_store->setCalendarWeek(Week::shifted(kWeek, 1));
        QCoreApplication::processEvents();
        EntryCard *failedCard = cell(0, QStringLiteral("07:00"))->cards().first();
        QCOMPARE(failedCard->titleText(), QStringLiteral("Post pub1"));
        QCOMPARE(failedCard->line().text, QStringLiteral("Not published"));
        // The line as shown depends on the card's layout, which may settle after the entry is set.
        QTRY_COMPARE(failedCard->shownLine(), QStringLiteral("Not published"));
        QVERIFY(failedCard->accessibleName().startsWith(QStringLiteral("Post pub1, ")));
        QVERIFY(failedCard->toolTip().contains(QStringLiteral("Nothing was posted.")));
        // "A good slot" is the reason that item() gave the old entry.
        QVERIFY(!failedCard->toolTip().contains(QStringLiteral("A good slot")));
        QVERIFY(!failedCard->experimentChip()->isVisibleTo(failedCard));
        QVERIFY(!failedCard->draggable());
        QCOMPARE(failedCard->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(failedCard->menuItems(), QStringList({"Open on YouTube", "Copy Link", "Try Again"}));

        EntryCard *scheduled = cell(1, QStringLiteral("07:00"))->cards().first();
        // The card with the open menu is not reused: its menu was filled for the old entry, and
        // "Remove from This Week" must not hit pub2.
        QVERIFY(scheduled != withMenu.data());
        QCOMPARE(scheduled->titleText(), QStringLiteral("Post pub2"));
        QCOMPARE(scheduled->menuItems(), QStringList({"Cancel Post"}));
        QTRY_VERIFY(!withMenu && !menu);
    }

    // At the main window's first size the calendar has the detail column beside the sidebar: the chip of a
    // clip trying something shows one of its texts whole, never cut, and says what it tries in its tooltip.
    void theExperimentChipShowsWholeAtTheFirstWindowSize()
    {
        m_store->setCalendarWeek(kWeek);
        Clip trying = clip(QStringLiteral("k1"), QStringLiteral("Why founders fail at hiring"));
        trying.decisions = QList<ClipDecision>{
            ClipDecision{QStringLiteral("pace"), QStringLiteral("fast_pace"), QStringLiteral("explore"), {}}};
        m_world.clips = {trying};
        m_world.plans = {plan(QStringLiteral("p1"), kWeek, QStringLiteral("proposed"),
                              {item(QStringLiteral("k1"), QStringLiteral("2030-01-07T06:00:00Z"))})};
        push();
        show();
        m_window->resize(1280 - 240 - 1, 780); // the window's first size less the sidebar and its handle
        EntryCard *card = cell(0, QStringLiteral("07:00"))->cards().first();
        ExperimentChip *chip = card->experimentChip();
        QTRY_COMPARE(m_window->width(), 1039);
        QCoreApplication::processEvents();
        testsupport::saveScreenshot(m_window.get(), QStringLiteral("calendar-experiment-chip"));
        QCOMPARE(chip->shownText(), QStringLiteral("Trying fast pace"));
        // drawnText() tells what is left of a text at a given width, so an equal text means that
        // nothing is cut at the chip's true width; the next line checks that the chip itself stays
        // inside the card.
        QCOMPARE(ExperimentChip::drawnText(chip->shownText(), chip->width()), chip->shownText());
        QVERIFY(chip->geometry().right() <= card->contentsRect().right());

        // The pointer on the chip gets its own tooltip, not the card's.
        const QPoint at = chip->mapTo(m_window.get(), chip->rect().center());
        // The help event is sent to the chip directly, so this first makes sure that the chip is
        // what the pointer would meet there.
        QCOMPARE(m_window->childAt(at), chip);
        QHelpEvent help(QEvent::ToolTip, chip->rect().center(), m_window->mapToGlobal(at));
        QApplication::sendEvent(chip, &help);
        QCOMPARE(QToolTip::text(), chip->toolTip());
        QVERIFY(chip->toolTip().contains(QStringLiteral(
            "This one tries fast pace instead of the usual choice, to see whether it does better")));
        QToolTip::hideText();
    }

    // An upload's line keeps its percentage at every width the window may give a day: whole at the first
    // size, and at the smallest the word gives way to the number, the whole line in the tooltip.
    void anUploadShowsItsPercentage_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("shown");
        // The window's widths less the sidebar and its handle.
        QTest::newRow("first size") << 1280 - 240 - 1 << QStringLiteral("Uploading 37%");
        // The empty text means that the exact cut is not laid down, as it depends on the font; the
        // test then checks the shape of the line.
        QTest::newRow("smallest") << 900 - 240 - 1 << QString();
    }
    void anUploadShowsItsPercentage()
    {
        QFETCH(int, width);
        QFETCH(QString, shown);
        m_store->setCalendarWeek(kWeek);
        m_world.clips = {clip(QStringLiteral("k1"), QStringLiteral("Why founders fail at hiring"))};
        Publication uploading =
            publication(QStringLiteral("pub1"), QStringLiteral("k1"), QStringLiteral("uploading"),
                        QStringLiteral("2030-01-08T08:00:00Z"));
        uploading.progress = 37;
        m_world.publications = {uploading};
        push();
        show();
        m_window->resize(width, 560);
        QTRY_COMPARE(m_window->width(), width);
        QCoreApplication::processEvents();
        EntryCard *card = cell(1, QStringLiteral("09:00"))->cards().first();
        QCOMPARE(card->line().text, QStringLiteral("Uploading 37%"));
        const QString line = card->shownLine();
        if (!shown.isEmpty()) {
            QCOMPARE(line, shown);
            return;
        }
        // The ellipsis stands in the word and the number stays whole at the end. A cut from the
        // right would lose the percentage, which is the part that changes during an upload.
        QVERIFY2(line.endsWith(QStringLiteral(" 37%")) && line.contains(QChar(0x2026)), qPrintable(line));
        // The line is a separate part of the card, found by its object name, and answers with its
        // own tooltip.
        QWidget *part = card->findChild<QWidget *>(QStringLiteral("statusLine"));
        QVERIFY(part);
        QHelpEvent help(QEvent::ToolTip, part->rect().center(), part->mapToGlobal(part->rect().center()));
        QApplication::sendEvent(part, &help);
        QCOMPARE(QToolTip::text(), plainToolTip(QStringLiteral("Uploading 37%")));
        QToolTip::hideText();
    }

    void theFooterTellsEachChannelsRecentLift()
    {
        m_world.channels.append(channel(QStringLiteral("c2")));
        m_world.channels.last().role = QStringLiteral("clips");
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Makes a post of c1 that went out the given number of days ago, with one outcome read
        // after a day. The lift is handed over as a logarithm: log(1.2) is 20% above typical.
        const auto published = [&](const QString &id, qint64 daysAgo, std::optional<double> logRel) {
            Publication p = publication(id, QStringLiteral("k") + id, QStringLiteral("published"),
                                        now.addDays(-daysAgo).toString(Qt::ISODate));
            p.publishedAt = p.scheduledAt;
            Outcome outcome;
            outcome.ageBucket = QStringLiteral("d1");
            outcome.views = 100;
            outcome.logRel = logRel;
            p.outcomes = QList<Outcome>{outcome};
            return p;
        };
        // Two recent posts on the first channel; the second channel's only post is older than 28 days.
        m_world.publications = {published(QStringLiteral("1"), 2, std::log(1.2)),
                                published(QStringLiteral("2"), 5, std::log(1.5)),
                                published(QStringLiteral("3"), 40, std::log(3.0))};
        m_world.publications.last().channelId = QStringLiteral("c2");
        push();
        show();
        // The two lifts are joined as logarithms: the square root of 1.2 × 1.5 is 1.34, shown as
        // 1.3×. That is over the 1.15 limit, hence the "go" color below, although two clips are
        // still too few to say.
        QCOMPARE(m_place->footer()->row(QStringLiteral("c1"))->text(),
                 QStringLiteral("Channel c1 1.3× typical · 2 clips too few to say"));
        QVERIFY(m_place->footer()->row(QStringLiteral("c1"))->liftLabel()->foreground() ==
                Foreground(Palette::go));
        // Its one post went out 40 days ago, past the 28 that count, so even a lift of 3 does not
        // show.
        QCOMPARE(m_place->footer()->row(QStringLiteral("c2"))->text(),
                 QStringLiteral("Channel c2 no results yet"));

        // log(1.0) is 0 and still counts as a reading: it brings the lift down to 1.2× and is the
        // third clip, at which the caution goes.
        m_world.publications.append(published(QStringLiteral("4"), 1, std::log(1.0)));
        push();
        QCOMPARE(m_place->footer()->row(QStringLiteral("c1"))->text(),
                 QStringLiteral("Channel c1 1.2× typical · 3 clips"));
    }

    void aVerticalWheelScrollsTheStripSideways()
    {
        m_store->setCalendarWeek(kWeek);
        // Twenty waiting clips beside an empty proposed plan, so the strip is wider than the
        // window.
        for (int i = 0; i < 20; ++i)
            m_world.clips.append(clip(QStringLiteral("k%1").arg(i), QStringLiteral("Clip %1").arg(i)));
        m_world.plans = {plan(QStringLiteral("p1"), kWeek, QStringLiteral("proposed"))};
        push();
        show();
        QScrollArea *scroller = m_place->strip()->scroller();
        QTRY_VERIFY(scroller->horizontalScrollBar()->maximum() > 0);
        QCOMPARE(scroller->horizontalScrollBar()->value(), 0);
        // The delta is one notch of a mouse wheel turned down, with no pixel delta and no
        // horizontal part, so the strip itself has to turn it sideways.
        QWheelEvent wheel(QPointF(10, 10), scroller->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(scroller->viewport(), &wheel);
        QVERIFY(scroller->horizontalScrollBar()->value() > 0);
        QCOMPARE(scroller->verticalScrollBar()->value(), 0);
    }

    void aSnapshotKeepsTheScrollPosition()
    {
        m_store->setCalendarWeek(kWeek);
        // Six channels with two slots each make the grid taller than its view, which leaves
        // something to scroll.
        for (int i = 2; i <= 6; ++i)
            m_world.channels.append(channel(QStringLiteral("c%1").arg(i)));
        m_world.clips = {clip(QStringLiteral("k1"), QStringLiteral("Before"))};
        m_world.plans = {plan(QStringLiteral("p1"), kWeek, QStringLiteral("proposed"),
                              {item(QStringLiteral("k1"), QStringLiteral("2030-01-07T06:00:00Z"))})};
        push();
        show();
        QScrollBar *bar = m_place->scroller()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 100);
        bar->setValue(100);
        // The change touches an existing card and adds a new one, so the grid's layout is stirred
        // as well: the position has to hold through that.
        m_world.clips.first().title = QStringLiteral("After");
        m_world.clips.append(clip(QStringLiteral("k2"), QStringLiteral("Added")));
        m_world.plans.first().items.append(
            item(QStringLiteral("k2"), QStringLiteral("2030-01-09T06:00:00Z")));
        push();
        QCOMPARE(cell(0, QStringLiteral("07:00"))->cards().first()->titleText(), QStringLiteral("After"));
        QCOMPARE(cell(2, QStringLiteral("07:00"))->cards().size(), 1);
        QCOMPARE(bar->value(), 100);
    }

    void thePosterAndTheChip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("poster.png"));
        ClipPoster missing(std::nullopt, 22, 4);
        // The height follows from the width at 9:16: 22 × 16 / 9 is 39.1, taken up to 40.
        QCOMPARE(missing.size(), QSize(22, 40));
        QVERIFY(!missing.showsPicture());
        // At this point the path names no file. The same poster is asked again after each change
        // on disk, so a failed attempt must not be final.
        ClipPoster later(path, 26, 4);
        QVERIFY(!later.showsPicture());
        QFile unreadable(path);
        QVERIFY(unreadable.open(QIODevice::WriteOnly));
        unreadable.write("not a picture");
        unreadable.close();
        // A file that exists but cannot be decoded counts like none.
        QVERIFY(!later.showsPicture());
        QImage landscape(200, 100, QImage::Format_RGB32);
        landscape.fill(Qt::red);
        QVERIFY(landscape.save(path));
        QVERIFY(later.showsPicture());
        // A landscape picture fills the portrait frame with its sides cut off, never letterboxed.
        const QRectF source = ClipPoster::sourceRect(QSizeF(200, 100), later.frameSize());
        // 200 × 100 in a 9:16 frame keeps the full height of 100 and a width of 56.25 around the
        // middle, from x = 71.875 to 128.125.
        QCOMPARE(source.height(), 100.0);
        QVERIFY(qAbs(source.width() - 100.0 * 26.0 / (26.0 * 16.0 / 9.0)) < 1e-9);
        QVERIFY(qAbs(source.center().x() - 100.0) < 1e-9);
        // Narrower than the frame, the picture keeps its whole width and loses height: 90 × 16 / 9
        // = 160 of 400.
        const QRectF tall = ClipPoster::sourceRect(QSizeF(90, 400), QSizeF(9, 16));
        QCOMPARE(tall.width(), 90.0);
        QVERIFY(qAbs(tall.height() - 160.0) < 1e-9);

        QWidget holder;
        auto *chipPointer = new ExperimentChip(&holder);
        ExperimentChip &chip = *chipPointer;
        holder.show();
        chip.setDecision(ClipDecision{
            QStringLiteral("hook_style"), QStringLiteral("question"), QStringLiteral("explore"), {}});
        // From here the width alone chooses the text: at the size hint the long one, at the short
        // chip's width the general one, at the minimum the star alone. The accessible name still
        // says in words what the star stands for.
        chip.resize(chip.sizeHint());
        QCOMPARE(chip.shownText(), QStringLiteral("Trying question hook style"));
        chip.resize(ExperimentChip::chipWidth(ExperimentChip::shortText()), chip.height());
        QCOMPARE(chip.shownText(), QStringLiteral("Trying something"));
        chip.resize(chip.minimumSizeHint());
        QCOMPARE(chip.shownText(), QString());
        QCOMPARE(chip.accessibleName(), QStringLiteral("Trying something"));
        // Narrower than the short chip, its text shrinks before it is cut: a tenth less still shows whole.
        const int narrower = ExperimentChip::chipWidth(ExperimentChip::shortText()) * 9 / 10;
        QCOMPARE(ExperimentChip::drawnText(ExperimentChip::shortText(), narrower),
                 ExperimentChip::shortText());
        // The font is compared with the one for a width of 1000, where nothing has to shrink.
        QVERIFY(ExperimentChip::drawnFont(ExperimentChip::shortText(), narrower).pointSizeF() <
                ExperimentChip::drawnFont(ExperimentChip::shortText(), 1000).pointSizeF());
        // At about 45% of the short chip's width shrinking no longer suffices, and the text ends
        // in an ellipsis.
        QVERIFY(ExperimentChip::drawnText(ExperimentChip::shortText(), narrower / 2).endsWith(QChar(0x2026)));
        // The tooltip names the experiment in full even now, with the chip at its minimum size and
        // no text on it.
        QVERIFY(chip.toolTip().contains(QStringLiteral(
            "This one tries question hook style instead of the usual choice, to see whether it does "
            "better")));
    }
};

TAVO_TEST_MAIN(CalendarViewsTest)
#include "test_calendar_views.moc"
