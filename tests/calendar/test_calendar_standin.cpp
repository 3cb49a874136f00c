// A week planned on the calendar against the stand-in engine, started through the store's own start-up: a
// client with a connected channel and approved clips drafts a plan, removes a post, drags a clip from the
// strip onto a slot, moves a card to its slot's exact time, approves the week and sees its posts scheduled,
// sets the next week's plan aside, and sees the quota notice the engine reports.
#include "../support/Screenshots.h"
#include "../support/StandinViewFixture.h"
#include "../support/TestMain.h"
#include "../views_root/LayoutChecks.h"
#include "Records/Json.h"

#include "AppModel.h"
#include "Views/Calendar/CalendarGrid.h"
#include "Views/Calendar/CalendarHeader.h"
#include "Views/Calendar/CalendarPlace.h"
#include "Views/Calendar/CalendarTexts.h"
#include "Views/Calendar/QuotaBanner.h"
#include "Views/Calendar/SlotCell.h"
#include "Views/Calendar/UnplannedStrip.h"
#include "Week.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

using namespace tavo;

namespace {

// A clip dropped on a cell, as the platform delivers a drop: enter, then drop.
bool drop(SlotCell *cell, const QString &text)
{
    QMimeData data;
    data.setText(text);
    const QPoint at = cell->rect().center();
    QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(cell, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(cell, &dropped);
    return dropped.isAccepted();
}

} // namespace

class CalendarStandinTest : public QObject {
    Q_OBJECT
    viewtest::StandinViewFixture m_engine;
    std::unique_ptr<QWidget> m_window;
    CalendarPlace *m_place = nullptr;
    QString m_week;
    QString m_videoPath;

    AppModel &store() { return m_engine.store(); }

    // The item lists the journal shows sent to PATCH plans/<id>, oldest first.
    QList<QJsonArray> sentItems(const QString &planId) const
    {
        QList<QJsonArray> out;
        for (const QJsonObject &entry : m_engine.standin->journal()) {
            if (entry.value(QStringLiteral("method")).toString() == u"PATCH" &&
                entry.value(QStringLiteral("path")).toString() == QStringLiteral("/plans/") + planId)
                out.append(QJsonDocument::fromJson(entry.value(QStringLiteral("body")).toString().toUtf8())
                               .object()
                               .value(QStringLiteral("items"))
                               .toArray());
        }
        return out;
    }
    static QJsonObject itemOf(const QJsonArray &items, const QString &clipId)
    {
        for (const QJsonValue &value : items) {
            if (value.toObject().value(QStringLiteral("clip_id")).toString() == clipId)
                return value.toObject();
        }
        return {};
    }
    std::optional<PlanItem> planned(const QString &clipId)
    {
        const std::optional<PostingPlan> plan = store().plan(m_week);
        if (!plan)
            return std::nullopt;
        for (const PlanItem &item : plan->items) {
            if (item.clipId == clipId)
                return item;
        }
        return std::nullopt;
    }
    qsizetype approvedCount()
    {
        const QList<Clip> clips = store().clips();
        return std::count_if(clips.cbegin(), clips.cend(),
                             [](const Clip &c) { return c.review == u"approved"; });
    }
    SlotCell *cell(int day, const QString &slot)
    {
        return m_place->grid()->cell(store().channels().first().id, day, slot);
    }
    // The card of a planned clip, wherever the week holds it.
    EntryCard *cardOf(const QString &clipId)
    {
        for (const QString &slot : CalendarGrid::rows(store().channels().first())) {
            for (int day = 0; day < 7; ++day) {
                if (SlotCell *c = cell(day, slot)) {
                    for (EntryCard *card : c->cards()) {
                        if (card->entry().clipId == clipId)
                            return card;
                    }
                }
            }
        }
        return nullptr;
    }
private Q_SLOTS:
    void initTestCase()
    {
        if (!opstest::standinBuilt())
            QSKIP("the stand-in engine is not built");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(),
                 "the test cuts a video");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(m_engine.start());

        // Four short clips, the first three approved.
        m_videoPath = m_engine.home->filePath(QStringLiteral("talk.mp4"));
        QVERIFY(viewtest::makeVideo(m_videoPath, {8, QStringLiteral("160x90")}));
        const auto cutState = [this] {
            QString state;
            for (const Video &video : store().videos()) {
                if (video.latestJob)
                    state +=
                        video.latestJob->status + u' ' + video.latestJob->message.value_or(QString()) + u';';
            }
            for (const Clip &clip : store().clips())
                state += u' ' + clip.status + u' ' + clip.path.value_or(QStringLiteral("(no file)")) + u' ' +
                         clip.error.value_or(QString());
            return state;
        };
        QVERIFY2(!m_engine.cut(m_videoPath, viewtest::shortCut(4, 1, 2), 4, 240000).isEmpty(),
                 qPrintable(cutState()));
        for (const Clip &clip : store().clips().first(3))
            store().setReview(clip, QStringLiteral("approved"));
        QVERIFY(opstest::allAnswered(store()));
        QTRY_COMPARE(approvedCount(), 3);

        // The client's channel, connected as the client page would: the browser step done by hand.
        store().connectChannel(QStringLiteral("youtube"));
        QTRY_COMPARE(m_engine.standin->opened.size(), 1);
        QNetworkAccessManager browser;
        QNetworkReply *page = browser.get(QNetworkRequest(m_engine.standin->opened.first()));
        QTRY_VERIFY(page->isFinished());
        delete page;
        QTRY_COMPARE(store().channels().size(), 1);

        // Two weeks ahead, so that the scheduled posts do not fall due while the test runs.
        m_week = Week::shifted(Week::monday(QDateTime::currentDateTime()), 2);
        store().setCalendarWeek(m_week);
        m_window = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(m_window.get());
        m_place = new CalendarPlace(store(), m_window.get());
        column->addWidget(m_place);
        m_window->resize(1400, 900);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Every operation a test starts is answered within it: a late answer would act in the next one.
    void cleanup() { QVERIFY(opstest::allAnswered(store())); }

    void cleanupTestCase()
    {
        m_window.reset();
        m_engine.stop();
    }

    // A week's story in the engine: drafted, edited, approved, then the next week's draft set aside. One
    // function, as each step starts where the one before left the engine: every approved clip is drafted
    // once and scheduled once, and nothing puts a scheduled clip back.
    void aWeekFromItsDraftToItsPostsAndTheNextSetAside()
    {
        for (void (CalendarStandinTest::*step)() :
             {&CalendarStandinTest::aDraftedWeekIsEditedByDragAndDrop,
              &CalendarStandinTest::anApprovedWeekShowsItsPostsScheduled,
              &CalendarStandinTest::theScheduledWeekFitsTheWindowsSizes,
              &CalendarStandinTest::theNextWeeksPlanIsSetAside}) {
            (this->*step)();
            if (QTest::currentTestFailed())
                return;
            QVERIFY(opstest::allAnswered(store()));
        }
    }

    void theQuotaPauseShowsItsBanner()
    {
        QVERIFY(!m_place->quotaBanner()->isVisible());
        const QuotaPause pause{QStringLiteral("2031-03-05T14:30:00Z"), QStringLiteral("Daily upload limit"),
                               std::nullopt};
        const auto sent = opstest::waitFor(
            store().client()->send<QuotaPause>("POST", EnginePath("_standin/quota"), {}, EngineBody(pause)));
        QVERIFY(sent.value);
        QTRY_VERIFY(m_place->quotaBanner()->isVisible());
        QVERIFY(
            m_place->quotaBanner()->text().startsWith(QStringLiteral("YouTube paused posting until Mar 5")));
        QCOMPARE(store().quota()->reason, QStringLiteral("Daily upload limit"));
        opstest::ask<QJsonObject>(store().client(), "DELETE", "_standin/quota");
        QTRY_VERIFY(!m_place->quotaBanner()->isVisible());
    }

private:
    void aDraftedWeekIsEditedByDragAndDrop()
    {
        CalendarHeader *header = m_place->header();
        QTRY_VERIFY(header->draftButton()->isVisible());
        m_engine.standin->clearJournal();
        header->draftButton()->click();
        QTRY_COMPARE(store().plan(m_week) ? store().plan(m_week)->status : QString(),
                     QStringLiteral("proposed"));
        const QList<QJsonObject> sent = m_engine.standin->journal();
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.first().value(QStringLiteral("path")).toString(),
                 QStringLiteral("/workspaces/%1/plans").arg(store().workspace()->id));
        QCOMPARE(QJsonDocument::fromJson(sent.first().value(QStringLiteral("body")).toString().toUtf8())
                     .object()
                     .value(QStringLiteral("week_start"))
                     .toString(),
                 m_week);
        const PostingPlan drafted = *store().plan(m_week);
        // The stand-in drafts every approved clip in the order they were made, one a day (the channel's
        // cadence), each day at its slot in turn.
        const QList<Clip> made = store().clips();
        QCOMPARE(drafted.items.size(), 3);
        const QString first = drafted.items[0].clipId, second = drafted.items[1].clipId,
                      third = drafted.items[2].clipId;
        QCOMPARE(first, made[0].id);
        QCOMPARE(second, made[1].id);
        QCOMPARE(third, made[2].id);
        QTRY_COMPARE(header->chip()->label(), QStringLiteral("Proposed"));
        QTRY_VERIFY(header->rejectButton()->isVisible() && header->approveButton()->isEnabled());
        QTRY_VERIFY(!m_place->strip()->isVisible());
        QTRY_COMPARE(cell(2, QStringLiteral("09:00"))->cards().size(), 1);
        // Taken off the week, the third clip waits in the strip.
        m_engine.standin->clearJournal();
        QMenu offMenu;
        cell(2, QStringLiteral("09:00"))->cards().first()->fillMenu(offMenu);
        QCOMPARE(offMenu.actions().size(), 1);
        offMenu.actions().first()->trigger();
        QTRY_VERIFY(!planned(third));
        QTRY_COMPARE(m_place->strip()->shownClipIds(), QList<QString>({third}));
        QVERIFY(m_place->strip()->isVisible());
        QTRY_COMPARE(cell(0, QStringLiteral("09:00"))->cards().size(), 1);
        EntryCard *firstCard = cell(0, QStringLiteral("09:00"))->cards().first();
        QCOMPARE(firstCard->entry().clipId, first);
        QVERIFY(!firstCard->experimentChip()->isVisibleTo(firstCard));
        QTRY_COMPARE(cell(1, QStringLiteral("17:00"))->cards().size(), 1);
        EntryCard *secondCard = cell(1, QStringLiteral("17:00"))->cards().first();
        QCOMPARE(secondCard->entry().clipId, second);

        // Dragged from the strip onto Wednesday 09:00 (three ids arrive: the first counts), the third clip
        // is added by hand at that slot's instant; the others stay where they were. It is the stand-in's
        // third clip, which tries a faster pace.
        m_engine.standin->clearJournal();
        QVERIFY(drop(cell(2, QStringLiteral("09:00")), third + u'\n' + first + u'\n' + second));
        QTRY_COMPARE(sentItems(drafted.id).size(), 1);
        const QJsonArray added = sentItems(drafted.id).first();
        QCOMPARE(added.size(), 3);
        QCOMPARE(itemOf(added, third).value(QStringLiteral("reason")).toString(),
                 QStringLiteral("Added by hand"));
        QCOMPARE(itemOf(added, third).value(QStringLiteral("at")).toString(),
                 *Week::utc(Week::days(m_week)[2], QStringLiteral("09:00"), QTimeZone::utc()));
        QCOMPARE(itemOf(added, first).value(QStringLiteral("at")).toString(), drafted.items[0].at);
        QCOMPARE(itemOf(added, second).value(QStringLiteral("at")).toString(), drafted.items[1].at);
        QTRY_COMPARE(cell(2, QStringLiteral("09:00"))->cards().size(), 1);
        EntryCard *thirdCard = cell(2, QStringLiteral("09:00"))->cards().first();
        QCOMPARE(thirdCard->entry().clipId, third);
        QCOMPARE(thirdCard->experimentChip()->isVisibleTo(thirdCard), true);
        QCOMPARE(thirdCard->experimentChip()->longText(), QStringLiteral("Trying fast pace"));
        QTRY_VERIFY(!m_place->strip()->isVisible());

        // Removed from the week, the second clip waits in the strip.
        m_engine.standin->clearJournal();
        QMenu menu;
        secondCard->fillMenu(menu);
        QCOMPARE(menu.actions().size(), 1);
        menu.actions().first()->trigger();
        QTRY_VERIFY(!planned(second));
        QCOMPARE(sentItems(drafted.id).size(), 1);
        QCOMPARE(sentItems(drafted.id).first().size(), 2);
        QTRY_COMPARE(m_place->strip()->shownClipIds(), QList<QString>({second}));
        QVERIFY(m_place->strip()->isVisible());

        // Dragged back onto Friday 17:00, it is added by hand there.
        m_engine.standin->clearJournal();
        QVERIFY(drop(cell(4, QStringLiteral("17:00")), second));
        QTRY_COMPARE(sentItems(drafted.id).size(), 1);
        const QJsonArray back = sentItems(drafted.id).first();
        QCOMPARE(back.size(), 3);
        const QString friday = *Week::utc(Week::days(m_week)[4], QStringLiteral("17:00"), QTimeZone::utc());
        QCOMPARE(itemOf(back, second).value(QStringLiteral("reason")).toString(),
                 QStringLiteral("Added by hand"));
        QCOMPARE(itemOf(back, second).value(QStringLiteral("at")).toString(), friday);
        QCOMPARE(itemOf(back, first).value(QStringLiteral("at")).toString(), drafted.items[0].at);
        QTRY_COMPARE(cell(4, QStringLiteral("17:00"))->cards().size(), 1);
        QTRY_VERIFY(!m_place->strip()->isVisible());

        // The channel now posts at 09:30: Monday's post at 09:00 shows in that row, and dropped on its own
        // cell it moves to the slot's exact time, its drafted reason kept.
        ChannelPatch patch;
        patch.schedule = ChannelPatch::Schedule{
            QList<QString>{QStringLiteral("09:30"), QStringLiteral("17:00")}, std::nullopt, std::nullopt};
        store().update(store().channels().first(), patch);
        QTRY_VERIFY(cell(0, QStringLiteral("09:30")) != nullptr);
        QTRY_COMPARE(cell(0, QStringLiteral("09:30"))->cards().size(), 1);
        m_engine.standin->clearJournal();
        QVERIFY(drop(cell(0, QStringLiteral("09:30")), first));
        QTRY_COMPARE(sentItems(drafted.id).size(), 1);
        const QJsonObject moved = itemOf(sentItems(drafted.id).first(), first);
        QCOMPARE(moved.value(QStringLiteral("at")).toString(),
                 *Week::utc(Week::days(m_week)[0], QStringLiteral("09:30"), QTimeZone::utc()));
        QCOMPARE(moved.value(QStringLiteral("reason")).toString(), drafted.items[0].reason);
        QTRY_COMPARE(planned(first) ? planned(first)->at : QString(),
                     moved.value(QStringLiteral("at")).toString());
    }

    void anApprovedWeekShowsItsPostsScheduled()
    {
        CalendarHeader *header = m_place->header();
        const PostingPlan plan = *store().plan(m_week);
        QTRY_VERIFY(header->approveButton()->isEnabled());
        // Each post's time, on its card before the week is approved (a card refreshed after a move the test
        // before made may still be on its way).
        QMap<QString, QString> times;
        for (const PlanItem &item : plan.items) {
            const std::optional<Channel> channel = store().channel(item.channelId);
            QVERIFY(channel);
            const QString time = CalendarTexts::localTime(item.at, *channel);
            QVERIFY(!time.isEmpty());
            QTRY_COMPARE(cardOf(item.clipId) ? cardOf(item.clipId)->line().text : QString(), time);
            times.insert(item.clipId, time);
        }
        header->approveButton()->click();
        QTRY_COMPARE(store().banner(), std::optional(Banner{QStringLiteral("3 posts scheduled"), false}));
        QTRY_COMPARE(header->chip()->label(), QStringLiteral("Approved"));
        QVERIFY(!header->rejectButton()->isVisible() && !header->draftButton()->isVisible());
        QVERIFY(!m_place->strip()->isVisible());
        QTRY_VERIFY(std::all_of(plan.items.cbegin(), plan.items.cend(), [&](const PlanItem &item) {
            const std::optional<PlanItem> now = planned(item.clipId);
            const std::optional<Clip> clip = store().clip(item.clipId);
            return now && now->publicationId && clip && store().publication(*clip) &&
                   store().publication(*clip)->status == u"scheduled";
        }));
        for (const PlanItem &item : plan.items) {
            QTRY_VERIFY(cardOf(item.clipId) &&
                        cardOf(item.clipId)->line().kind == CalendarTexts::StatusLine::Kind::Scheduled);
            EntryCard *card = cardOf(item.clipId);
            QVERIFY(!card->draggable());
            QCOMPARE(card->menuItems(), QStringList({"Cancel Post"}));
            QCOMPARE(card->line().text, times.value(item.clipId));
            QVERIFY(!card->line().text.isEmpty());
        }
    }

    // The scheduled week beside the sidebar of the window's smallest and first sizes: every part inside its
    // room, every shortened text with its whole in a tooltip.
    void theScheduledWeekFitsTheWindowsSizes()
    {
        for (const QSize size : {QSize(900 - 240 - 1, 560), QSize(1280 - 240 - 1, 780)}) {
            m_window->resize(size);
            QTRY_COMPARE(m_window->size(), size);
            // A card places its poster and state line for the width it is given and only then asks the
            // height that needs, which reaches its cell's row a few posted events later.
            QVERIFY(roottest::settleLayouts());
            const QStringList problems = roottest::layoutProblems(m_window.get());
            testsupport::saveScreenshot(m_window.get(),
                                        QStringLiteral("calendar-standin-%1").arg(size.width()));
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        }
        m_window->resize(1400, 900);
    }

    void theNextWeeksPlanIsSetAside()
    {
        CalendarHeader *header = m_place->header();
        header->nextButton()->click();
        const QString next = Week::shifted(m_week, 1);
        QCOMPARE(store().calendarWeek(), std::optional<QString>(next));
        QTRY_VERIFY(header->draftButton()->isVisible());
        // Every approved clip is scheduled already: the draft proposes nothing, and says why.
        header->draftButton()->click();
        const QString nothing =
            QStringLiteral("There is nothing to plan: no approved clip is waiting to be posted.");
        QTRY_COMPARE(store().banner(), std::optional(Banner{nothing, true}));
        QVERIFY(!store().plan(next));
        QVERIFY(header->draftButton()->isVisible());
        // The fourth clip approved now is what the next week's draft proposes.
        const Clip fourth = store().clips().last();
        store().setReview(fourth, QStringLiteral("approved"));
        // The store shows the decision before the engine has it: the draft is asked for once the engine
        // answered, as a draft asked for earlier may reach the engine first and find nothing to plan.
        QVERIFY(opstest::allAnswered(store()));
        QTRY_VERIFY(store().clip(fourth.id) && store().clip(fourth.id)->review == u"approved");
        header->draftButton()->click();
        QTRY_VERIFY(store().plan(next) && store().plan(next)->status == u"proposed");
        QCOMPARE(store().plan(next)->items.size(), 1);
        QCOMPARE(store().plan(next)->items.first().clipId, fourth.id);
        QTRY_VERIFY(header->rejectButton()->isVisible() && header->approveButton()->isEnabled());
        header->rejectButton()->click();
        QTRY_COMPARE(store().banner(), std::optional(Banner{QStringLiteral("Plan set aside"), false}));
        QTRY_VERIFY(header->draftButton()->isVisible());
        QVERIFY(header->summaryText().startsWith(QStringLiteral("The proposed plan was set aside ")));
        QCOMPARE(header->chip()->label(), QStringLiteral("Set aside"));
    }
};

TAVO_TEST_MAIN(CalendarStandinTest)
#include "test_calendar_standin.moc"
