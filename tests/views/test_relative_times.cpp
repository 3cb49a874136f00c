// Every relative time on screen follows the one clock: drawn a second ago, each view writes its time again
// at the next tick, in place (the same label, no widget made again).
#include "../store_ops/Fixtures.h"
#include "../support/TestMain.h"

#include "AppModel.h"
#include "Updater.h"
#include "Views/Billing/InvoiceRow.h"
#include "Views/Calendar/CalendarHeader.h"
#include "Views/Kit/RelativeClock.h"
#include "Views/Learnings/LearningsPlace.h"
#include "Views/Learnings/PromptBar.h"
#include "Views/Learnings/VaultBrowser.h"
#include "Views/Library/VideoRow.h"
#include "Views/Publishing/PostLine.h"
#include "Views/Publishing/PublicationLine.h"
#include "Views/Publishing/PublicationRow.h"
#include "Views/Review/ReviewLinkRow.h"
#include "Views/Settings/SettingsView.h"
#include "Views/Stage/StageAskPanel.h"
#include "Views/Video/VideoHeader.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

using namespace tavo;

namespace {

// The labels of `view` that show a time relative to now.
QList<QLabel *> relativeLabels(QWidget *view)
{
    // The search goes to every depth below the view, so nested labels are found, but the view
    // itself is not tested. A label counts when " ago" stands anywhere in its text, which also
    // takes in whole lines with a time inside them.
    QList<QLabel *> found;
    for (QLabel *label : view->findChildren<QLabel *>()) {
        if (label->text().contains(QStringLiteral(" ago")))
            found.append(label);
    }
    return found;
}

} // namespace

// Each test builds its own data and widgets and emits the ticks itself. What the tests share is
// the one RelativeClock, the default locale and the home kept in m_home.
class RelativeTimesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<opstest::Home> m_home;

private Q_SLOTS:
    void initTestCase()
    {
        // Kept in a member, so it lasts beyond this slot: the first test takes its vault path from
        // it.
        m_home = std::make_unique<opstest::Home>();
        // The default locale holds for the whole process, so setting it once, before any view
        // writes a time, serves every test. relativeLabels looks for English words.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Builds one view for each kind of time, all dated from the same moment, notes which labels
    // show an age and what they read, then lets over a second pass, ticks once and compares label
    // by label.
    void everyRelativeTimeMovesOnWithTheClock()
    {
        // The ISO text below drops the milliseconds: 12:00:04.700 is written as 12:00:04Z, so an
        // age read from it can start up to a second higher than the one set here.
        const QDateTime drawn = QDateTime::currentDateTimeUtc().addSecs(-1);
        const QString at = drawn.toString(Qt::ISODate);
        std::unique_ptr<AppModel> store = opstest::quietStore();

        Workspace acme;
        acme.id = QStringLiteral("w1");
        acme.name = QStringLiteral("Acme");
        AgentRun run;
        run.id = QStringLiteral("r1");
        run.workspaceId = QStringLiteral("w1");
        run.prompt = QStringLiteral("make the hooks shorter");
        run.status = QStringLiteral("done");
        run.createdAt = at;
        Snapshot s;
        s.rev = 1;
        s.workspaces = {acme};
        s.agentRuns = QList<AgentRun>{run};
        store->apply(s);
        // Chosen after the snapshot is applied, so the id names a workspace the store has already
        // been given; the run above carries the same id.
        store->setWorkspaceId(QStringLiteral("w1"));

        KnowledgeIndex index;
        index.path = m_home->filePath(QStringLiteral("vault"));
        index.exists = true;
        KnowledgeIndex::Note note;
        note.path = QStringLiteral("findings/hooks.md");
        note.author = QStringLiteral("tavo");
        // A note's time is a number of seconds since the epoch, not ISO text like the other dates
        // here. It is cut to whole seconds in the same way.
        note.mtime = double(drawn.toSecsSinceEpoch());
        index.notes = {note};
        store->setKnowledgeIndex(index);
        // The open note is the one just put in the index; both are set before the VaultBrowser is
        // built further down.
        store->setOpenNotePath(note.path);

        PostingPlan plan;
        plan.id = QStringLiteral("p1");
        plan.workspaceId = QStringLiteral("w1");
        // A fixed week far from today does not matter here: the time under test is the plan's
        // createdAt, and this date only has to match the week handed to setWeek.
        plan.weekStart = QStringLiteral("2030-01-07");
        plan.status = QStringLiteral("proposed");
        plan.createdAt = at;

        Finding finding;
        finding.id = QStringLiteral("f1");
        finding.scope = QStringLiteral("workspace");
        finding.scopeId = QStringLiteral("w1");
        finding.statement = QStringLiteral("Question hooks hold longer");
        finding.status = QStringLiteral("supported");
        finding.ciLo = 1.1;
        finding.ciHi = 1.4;
        finding.updatedAt = at;

        Publication published;
        published.id = QStringLiteral("pub1");
        published.workspaceId = QStringLiteral("w1");
        published.clipId = QStringLiteral("k1");
        published.status = QStringLiteral("published");
        published.publishedAt = at;

        PostLine::Post post;
        post.title = QStringLiteral("A watched post");
        post.postedAt = at;

        Clip clip;
        clip.id = QStringLiteral("k1");
        clip.videoId = QStringLiteral("v1");
        clip.title = QStringLiteral("A clip");
        // The last value of the change is its time, the only one in this clip. The clip is handed
        // straight to the panel and is not part of the snapshot.
        clip.changes = QList<ClipChange>{ClipChange{QStringLiteral("make it shorter"),
                                                    QStringLiteral("Cut 4 s"), QStringLiteral("done"), at}};

        AppUpdater::Setup setup;
        setup.currentVersion = "1.4.2";
        setup.publicKey = QString(44, 'k');
        setup.feed = QStringLiteral("https://updates.example/feed.json");
        AppUpdater updater(setup);
        // Given as a QDateTime with its milliseconds, unlike the ISO strings above.
        updater.setLastChecked(drawn);

        // Declared after the store and the updater, so it is destroyed before them, together with
        // the views it owns.
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *header = new CalendarHeader(*store, &window);
        header->setWeek(plan.weekStart, plan);
        auto *bar = new PromptBar(*store, &window);
        // The header and the bar have names of their own because each needs a further call; the
        // others are reached through this list alone. The text of each pair names the view in a
        // failure message.
        const QList<std::pair<const char *, QWidget *>> views{
            {"the calendar's drafted time", header},
            {"a watched post", new PostLine(post, {}, &window)},
            {"the notes reader's note age", new VaultBrowser(*store, &window)},
            {"the ask log", new StageAskPanel(*store, clip, &window)},
            {"the prompt bar's history", bar},
            {"the learnings list", new FindingCard(*store, finding, &window)},
            {"On YouTube since", new PublicationBlock(*store, published, &window)},
            {"Settings' last update check", new UpdateBlockView(updater, &window)},
        };
        for (const auto &[name, view] : views)
            column->addWidget(view);
        window.resize(1000, 1600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Pressed before the labels are gathered, so that the times in the history are among those
        // checked.
        bar->historyButton()->click();

        // A QPointer turns null when its label is deleted. That is how a view that makes its label
        // again, instead of writing in the old one, is caught below.
        QHash<QString, QList<QPointer<QLabel>>> labels;
        QHash<QString, QStringList> before;
        for (const auto &[name, view] : views) {
            const QList<QLabel *> shown = relativeLabels(view);
            // Without this, a view showing no relative time would pass, as the loops below would
            // have nothing to compare.
            QVERIFY2(!shown.isEmpty(), name);
            for (QLabel *label : shown) {
                // Label and text are appended together, so the same index finds both later.
                labels[QLatin1String(name)].append(label);
                before[QLatin1String(name)].append(label->text());
            }
        }
        QTest::qWait(1100); // a second on, every "1 second ago" reads at least "2 seconds ago"
        // Emitted by hand, so the check does not depend on when the clock would tick. The wait
        // before it is longer than a second, so the whole-second count has moved on whatever
        // fraction it started at: 1.9 s has become 3.0 s.
        Q_EMIT RelativeClock::shared().ticked();
        for (const auto &[name, view] : views) {
            const QList<QPointer<QLabel>> &kept = labels[QLatin1String(name)];
            for (qsizetype i = 0; i < kept.size(); ++i) {
                // Comes first because the next check reads through the pointer; a failed QVERIFY2
                // leaves the test at once.
                QVERIFY2(kept[i], name); // written in place, not made again
                QVERIFY2(kept[i]->text() != before[QLatin1String(name)][i],
                         qPrintable(QLatin1String(name) + QStringLiteral(": ") + kept[i]->text()));
            }
        }
    }

    // The rows that write a whole line with a relative time in it: moved on at a tick while on screen, left
    // alone by ticks while their page is put away (a parked page, a place not shown), and right the moment
    // the page is shown again, before the next tick.
    void followingRowsWriteOnlyWhileShownAndAtOnceWhenShownAgain()
    {
        const QString at = QDateTime::currentDateTimeUtc().addSecs(-1).toString(Qt::ISODate);
        std::unique_ptr<AppModel> store = opstest::quietStore();
        Workspace acme;
        acme.id = QStringLiteral("w1");
        acme.name = QStringLiteral("Acme");
        Video video;
        video.id = QStringLiteral("v1");
        video.workspaceId = acme.id;
        video.title = QStringLiteral("Episode 12");
        video.createdAt = at;
        Snapshot s;
        s.rev = 1;
        s.workspaces = {acme};
        // The video has to be in the store as well: VideoHeader is given only its id, while
        // VideoRow gets the video itself.
        s.videos = {video};
        store->apply(s);
        store->setWorkspaceId(acme.id);

        Publication published;
        published.id = QStringLiteral("pub1");
        published.workspaceId = acme.id;
        published.clipId = QStringLiteral("k1");
        published.status = QStringLiteral("published");
        published.privacy = QStringLiteral("public");
        published.publishedAt = at;
        Review review;
        review.id = QStringLiteral("r1");
        review.workspaceId = acme.id;
        review.status = QStringLiteral("live");
        review.clipIds = {QStringLiteral("k1")};
        review.createdAt = at;
        Invoice invoice;
        invoice.id = QStringLiteral("i1");
        invoice.workspaceId = acme.id;
        invoice.period = QStringLiteral("2030-01");
        invoice.currency = QStringLiteral("usd");
        invoice.status = QStringLiteral("open");
        invoice.createdAt = at;

        QStackedWidget pages;
        auto *page = new QWidget(&pages);
        auto *column = new QVBoxLayout(page);
        // All the rows are children of one page, so switching the stack hides or shows them
        // together.
        const QList<std::pair<const char *, QWidget *>> rows{
            {"a video row", new VideoRow(*store, video, &pages, page)},
            {"the video header", new VideoHeader(*store, video.id, page)},
            {"a publication row", new PublicationRow(*store, published, std::nullopt, page)},
            {"a review link row", new ReviewLinkRow(*store, review, page)},
            {"an invoice row", new InvoiceRow(*store, invoice, page)},
        };
        for (const auto &[name, row] : rows)
            column->addWidget(row);
        // The first page added to a QStackedWidget becomes the current one, so the rows are on
        // screen when the stack is shown, and adding the second page does not change that.
        pages.addWidget(page);
        auto *away = new QWidget(&pages);
        pages.addWidget(away);
        pages.resize(1000, 1200);
        pages.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pages));

        QHash<QString, QList<QPointer<QLabel>>> labels;
        // Reads the labels gathered below, never searching again. A label that is gone gives an
        // empty string, so the list keeps its length and an index means the same label in every
        // reading.
        const auto texts = [&](const QString &name) {
            QStringList out;
            for (const QPointer<QLabel> &label : std::as_const(labels[name]))
                out.append(label ? label->text() : QString());
            return out;
        };
        for (const auto &[name, row] : rows) {
            const QList<QLabel *> shown = relativeLabels(row);
            QVERIFY2(!shown.isEmpty(), name);
            for (QLabel *label : shown)
                labels[QLatin1String(name)].append(label);
        }
        const auto allTexts = [&] {
            QHash<QString, QStringList> out;
            for (const auto &[name, row] : rows)
                out.insert(QLatin1String(name), texts(QLatin1String(name)));
            return out;
        };
        // Used both after a tick and after the page returns. It stops at the first unchanged text
        // and names it in a warning, because QVERIFY returns without a value and cannot stand in a
        // lambda that returns bool.
        const auto everyOneMoved = [&](const QHash<QString, QStringList> &before) {
            for (const auto &[name, row] : rows) {
                const QStringList now = texts(QLatin1String(name));
                for (qsizetype i = 0; i < now.size(); ++i) {
                    if (now[i] == before[QLatin1String(name)][i]) {
                        qWarning("%s still reads %s", name, qPrintable(now[i]));
                        return false;
                    }
                }
            }
            return true;
        };

        // On screen: a tick moves every line on.
        QHash<QString, QStringList> before = allTexts();
        QTest::qWait(1100); // a second on, every "1 second ago" reads at least "2 seconds ago"
        Q_EMIT RelativeClock::shared().ticked();
        QVERIFY(everyOneMoved(before));

        // Put away: ticks write nothing, however much time passes.
        pages.setCurrentWidget(away);
        QVERIFY(!page->isVisible());
        // Read again once the page is hidden, so this is the starting point for both checks that
        // follow: equal after the ticks, different after the page returns.
        before = allTexts();
        // Time really has to pass here. Otherwise a row that wrongly wrote itself at a tick could
        // produce the same text and go unnoticed.
        QTest::qWait(1100);
        for (int i = 0; i < 3; ++i)
            Q_EMIT RelativeClock::shared().ticked();
        QCOMPARE(allTexts(), before);

        // Shown again: right at once, with no tick.
        pages.setCurrentWidget(page);
        // No wait stands between the switch and this check, so the rows must be written while the
        // page is being shown. Over a second has passed since the texts were read, so each has to
        // differ.
        QVERIFY(everyOneMoved(before));
    }

    // A tick writes only the times on screen: a label on a page put away is left as it stands however often
    // the clock ticks, and is right the moment its page is shown again, before the next tick.
    void onlyShownTimesAreWrittenAndAShownOneAtOnce()
    {
        // The label is itself a page here, and the first one added, so it starts as the current
        // page.
        QStackedWidget pages;
        auto *away = new QLabel(&pages);
        auto *other = new QWidget(&pages);
        pages.addWidget(away);
        pages.addWidget(other);
        // The writer below captures this by reference, so changing the string stands for time
        // passing and the test needs no real waiting.
        QString now = QStringLiteral("1 second ago");
        int written = 0;
        RelativeClock::keep(away, [&] {
            ++written;
            return now;
        });
        // Checked before anything is shown: keep writes the first text itself, without waiting for
        // a show or a tick.
        QCOMPARE(away->text(), now);
        pages.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pages));
        QVERIFY(away->isVisible());
        now = QStringLiteral("2 seconds ago");
        Q_EMIT RelativeClock::shared().ticked();
        QCOMPARE(away->text(), now);

        pages.setCurrentWidget(other);
        QVERIFY(!away->isVisible());
        // The counter is compared with its value at this point and not with a fixed number, since
        // the writer has already run for the first text and the tick.
        const int before = written;
        now = QStringLiteral("7 seconds ago");
        for (int i = 0; i < 3; ++i)
            Q_EMIT RelativeClock::shared().ticked();
        // The unchanged count shows that the writer was not even called, which the text alone
        // could not prove.
        QCOMPARE(written, before);
        QCOMPARE(away->text(), QStringLiteral("2 seconds ago"));

        pages.setCurrentWidget(away);
        QCOMPARE(away->text(), now);
        // Exactly one call: showing the page writes the label once, not once for each of the three
        // ticks it missed.
        QCOMPARE(written, before + 1);
    }
};

// The class has Q_OBJECT in a .cpp file, so the generated moc code is included below, after the
// full class definition it needs.
TAVO_TEST_MAIN(RelativeTimesTest)
#include "test_relative_times.moc"
