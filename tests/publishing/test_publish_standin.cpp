// The publishing views against the stand-in engine (its channel connected without analytics access), with
// clips it cut from a short video made here, read back from the engine's request journal: publishing now and
// on a schedule from the sheet, the upload going out and its numbers in the clip's facts and the
// performance place, a refresh, cancelling a queued post, the reconnect link opening the connect address,
// the channel history import, and watching, checking and no longer watching an account.
#include "../views_root/RootFixtures.h"

#include "../standin/Harness.h"
#include "../support/StandinViewFixture.h"

#include "Views/Clips/ClipFacts.h"
#include "Views/Kit/SegmentedPicker.h"
#include "Views/Kit/SheetFooter.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Publishing/ChannelHistoryButton.h"
#include "Views/Publishing/PerformanceView.h"
#include "Views/Publishing/PostLine.h"
#include "Views/Publishing/PublicationAnalytics.h"
#include "Views/Publishing/PublicationLine.h"
#include "Views/Publishing/PublicationRow.h"
#include "Views/Publishing/PublishSheet.h"
#include "Views/Publishing/WatchedAccountCard.h"
#include "Views/Publishing/WatchingSection.h"
#include "Views/Theme.h"
#include "Week.h"

#include "../support/TestMain.h"
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimeZone>
#include <QtTest>

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 60000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 60000)

using namespace tavo;

namespace {

using viewtest::bodyOf;
using viewtest::requestLine;

} // namespace

class PublishStandinTest : public QObject {
    Q_OBJECT

    viewtest::StandinViewFixture m_engine;
    QString m_videoId;
    QStringList m_clipIds;

    AppModel &store() { return m_engine.store(); }
    Clip clip(qsizetype i) { return *store().clip(m_clipIds.at(i)); }
    std::optional<Publication> publicationOf(qsizetype i) { return store().publication(clip(i)); }

    // The requests of the journal that are not the views' background ones, as "METHOD /path".
    QJsonObject requestTo(const QString &wanted)
    {
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            for (const QJsonObject &entry : m_engine.standin->journal()) {
                if (requestLine(entry) == wanted)
                    return entry;
            }
            QTest::qWait(50);
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!opstest::standinBuilt())
            QSKIP("the stand-in engine is not built");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(),
                 "the test cuts a video");
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        QVERIFY2(m_engine.start("job-step=0,no-analytics"), "the store did not start the stand-in engine");
        roottest::enterShell(store(), store().engineState());

        const QString path = m_engine.home->filePath(QStringLiteral("talk.mp4"));
        QVERIFY(viewtest::makeVideo(path, {4, QStringLiteral("320x180")}));
        JobOptionsPatch options = viewtest::shortCut(3, 1, 1);
        options.strategy->focus = {QStringLiteral("Pricing")};
        // A loaded machine cuts slowly.
        m_videoId = m_engine.cut(path, options, 3, 240000);
        QVERIFY(!m_videoId.isEmpty());
        for (const Clip &c : store().clips(m_videoId)) {
            m_clipIds.append(c.id);
            store().setReview(c, QStringLiteral("approved"));
        }
        QVERIFY(opstest::allAnswered(store()));
        QTRY_COMPARE(store().approved(m_videoId).size(), m_clipIds.size());

        // The client's YouTube channel, connected in the browser as the client page does it.
        store().connectYouTube(*store().workspace());
        QTRY_COMPARE(m_engine.standin->opened.size(), 1);
        QCOMPARE(standintest::request("GET", m_engine.standin->opened.first().toString()).status, 200);
        QTRY_VERIFY(store().workspace()->publishing && store().workspace()->publishing->channel);
        m_engine.standin->opened.clear();
        m_engine.standin->clearJournal();
    }

    // Every operation a test starts is answered within it: a late answer would act in the next one.
    void cleanup() { QVERIFY(opstest::allAnswered(store())); }

    void cleanupTestCase() { m_engine.stop(); }

    // "Publish 1 clip Now": one request without a schedule; the clip uploads, goes out, and its facts show
    // the numbers and the reconnect link (no analytics access); the performance place ranks it.
    void publishNow()
    {
        // A clip with no publication, approved: the first one, unless a schedule took it (then one the
        // schedule left when it was rejected, approved again).
        qsizetype at = 0;
        while (at < m_clipIds.size() && publicationOf(at))
            ++at;
        QVERIFY(at < m_clipIds.size());
        if (clip(at).review != u"approved") {
            store().setReview(clip(at), QStringLiteral("approved"));
            QVERIFY(opstest::allAnswered(store()));
            QTRY_COMPARE(clip(at).review, QStringLiteral("approved"));
        }
        m_engine.standin->clearJournal();
        {
            PublishSheet sheet(store(), store().approved(m_videoId));
            QCOMPARE(sheet.body(), PublishSheet::Body::Form);
            sheet.row(m_clipIds[at])->click();
            QCOMPARE(sheet.footer()->primaryButton()->text(), QStringLiteral("Publish 1 clip Now"));
            sheet.footer()->primaryButton()->click();
        }
        const QJsonObject sent = requestTo(QStringLiteral("POST /publications"));
        QVERIFY(!sent.isEmpty());
        const QJsonObject body = bodyOf(sent);
        QCOMPARE(body.value("clip_ids").toArray(), QJsonArray{m_clipIds[at]});
        QCOMPARE(body.value("privacy").toString(), QStringLiteral("public"));
        QCOMPARE(body.value("workspace_id").toString(), store().workspace()->id);
        QVERIFY(!body.contains("schedule"));
        QTRY_COMPARE(store().banner()->message, QStringLiteral("Publishing 1 clip"));

        ClipFacts facts(store(), clip(at));
        QTRY_VERIFY(publicationOf(at) && publicationOf(at)->status == u"uploading");
        QTRY_VERIFY(publicationOf(at)->status == u"published");
        auto *block = facts.publicationSlot()->findChild<PublicationBlock *>();
        QVERIFY(block);
        QVERIFY(block->title().startsWith(QStringLiteral("On YouTube since ")));
        QVERIFY(block->numbers()->text().endsWith(QStringLiteral(" comments")));
        QVERIFY(!block->analytics()->reconnect()->isHidden());
        QCOMPARE(block->actions(), (QStringList{"Open on YouTube", "Copy Link"}));
        block->action(QStringLiteral("Open on YouTube"))->click();
        QCOMPARE(m_engine.standin->opened.last(), QUrl(*publicationOf(at)->url));
        QCOMPARE(standintest::request("GET", m_engine.standin->opened.last().toString()).status, 200);

        PerformanceView view(store());
        const QList<PublicationRow *> top = view.rows(view.topGroup());
        QCOMPARE(top.size(), 1);
        QVERIFY(top[0]->trailingTexts().first().endsWith(QStringLiteral(" views")));
        QVERIFY(!view.tiles()->isHidden());
        m_engine.standin->clearJournal();
        view.refreshButton()->click();
        QVERIFY(!requestTo(QStringLiteral("POST /publications/refresh")).isEmpty());
    }

    // Every clip not yet published, scheduled at 2 a day: the schedule in the system's zone; they wait in
    // "Queued"; Cancel on one.
    void publishOnSchedule()
    {
        m_engine.standin->clearJournal();
        // The clips not published yet: all of them run alone, all but the first after "Publish Now".
        QStringList open;
        for (int i = 0; i < m_clipIds.size(); ++i) {
            if (!publicationOf(i))
                open.append(m_clipIds[i]);
        }
        QVERIFY(open.size() >= 2);
        QDateTime start;
        {
            PublishSheet sheet(store(), store().approved(m_videoId));
            for (const QString &id : std::as_const(m_clipIds))
                QCOMPARE(sheet.row(id)->isEnabled(), open.contains(id));
            sheet.selectAll()->click();
            QCOMPARE(sheet.chosen().size(), open.size());
            sheet.when()->segment(QStringLiteral("On a schedule"))->click();
            sheet.clipsADay()->setValue(2);
            start = sheet.start();
            sheet.footer()->primaryButton()->click();
        }
        const QJsonObject body = bodyOf(requestTo(QStringLiteral("POST /publications")));
        const QJsonObject schedule = body.value("schedule").toObject();
        QCOMPARE(schedule.value("start_date").toString(), start.toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(schedule.value("start_time").toString(), start.toString(QStringLiteral("HH:mm")));
        QCOMPARE(schedule.value("timezone").toString(), QStringLiteral("Europe/Berlin"));
        QCOMPARE(schedule.value("per_day").toInt(), 2);
        QTRY_COMPARE(store().banner()->message, QStringLiteral("Scheduled %1 clips").arg(open.size()));

        PerformanceView view(store());
        QTRY_COMPARE(view.rows(view.queuedGroup()).size(), open.size());
        PublicationRow *first = view.rows(view.queuedGroup()).first();
        QVERIFY(first->detailText().startsWith(QStringLiteral("Goes out ")));
        const QString id = first->publication().id;
        first->cancelButton()->click();
        QVERIFY(!requestTo(QStringLiteral("POST /publications/") + id + QStringLiteral("/cancel")).isEmpty());
        QTRY_COMPARE(store().banner()->message, QStringLiteral("Publication canceled"));
        QTRY_COMPARE(view.rows(view.queuedGroup()).size(), open.size() - 1);

        // Rejected, a queued clip leaves the queue at once, and the engine cancels its post.
        const Publication queued = view.rows(view.queuedGroup()).first()->publication();
        store().setReview(*store().clip(queued.clipId), QStringLiteral("rejected"));
        QCOMPARE(view.rows(view.queuedGroup()).size(), open.size() - 2);
        QVERIFY(!requestTo(QStringLiteral("PATCH /clips/") + queued.clipId).isEmpty());
        QVERIFY(opstest::allAnswered(store()));
        QVERIFY(opstest::caughtUp(store()));
        QCOMPARE(store().publication(*store().clip(queued.clipId)), std::nullopt);
        QCOMPARE(view.rows(view.queuedGroup()).size(), open.size() - 2);
    }

    // Without analytics access the toolbar item offers the sign-in again, which opens the connect address.
    void reconnectAndImport()
    {
        ChannelHistoryButton button(store());
        QCOMPARE(button.shown(), ChannelHistoryButton::Shown::Reconnect);
        m_engine.standin->opened.clear();
        m_engine.standin->clearJournal();
        button.reconnect()->click();
        QVERIFY(!requestTo(QStringLiteral("POST /workspaces/") + store().workspace()->id +
                           QStringLiteral("/youtube/connect"))
                     .isEmpty());
        QTRY_COMPARE(m_engine.standin->opened.size(), 1);
        QVERIFY(m_engine.standin->opened.first().path().startsWith(QStringLiteral("/connect/")));

        // The import runs through its count and ends "done".
        store().importChannelHistory(*store().workspace());
        QTRY_COMPARE(store().banner()->message, QStringLiteral("Reading the channel's Shorts"));
        QTRY_VERIFY(store().workspace()->publishing->history &&
                    store().workspace()->publishing->history->status == u"done");
        QCOMPARE(store().workspace()->publishing->history->imported, 12);
    }

    // Watch, read, check again, stop.
    void watchCheckStop()
    {
        m_engine.standin->clearJournal();
        WatchingSection section(store());
        section.field()->setText(QStringLiteral("  https://www.youtube.com/@someone  "));
        section.watchButton()->click();
        QVERIFY(section.adding());
        QCOMPARE(section.watchButton()->text(), QStringLiteral("Adding…"));
        const QJsonObject sent = requestTo(QStringLiteral("POST /workspaces/") + store().workspace()->id +
                                           QStringLiteral("/watched"));
        QCOMPARE(bodyOf(sent).value("url").toString(), QStringLiteral("https://www.youtube.com/@someone"));
        QTRY_VERIFY(!section.adding());
        QCOMPARE(section.field()->text(), QString());
        // Its card, beside any of an account a function before this one watches.
        const auto someone = [&]() -> WatchedAccountCard * {
            const QList<WatchedAccountCard *> cards = section.cards();
            const auto found = std::find_if(cards.begin(), cards.end(), [](WatchedAccountCard *c) {
                return c->account().url.endsWith(QLatin1String("/@someone"));
            });
            return found == cards.end() ? nullptr : *found;
        };
        QTRY_VERIFY(someone());
        WatchedAccountCard *card = someone();
        QTRY_COMPARE(card->postLines().size(), 5);
        QCOMPARE(card->showAll()->text(), QStringLiteral("Show all 8"));
        QVERIFY(card->messageText().contains(QStringLiteral("Made-up")));
        QVERIFY(card->summaryText().contains(QStringLiteral("followers")));

        const QString id = card->account().id;
        card->menuTexts();
        card->menu()->actions().first()->trigger();
        QVERIFY(!requestTo(QStringLiteral("POST /watched/") + id + QStringLiteral("/check")).isEmpty());
        QTRY_COMPARE(store().banner()->message, QStringLiteral("Checking @someone again"));
        card->menuTexts();
        card->menu()->actions().last()->trigger();
        QVERIFY(!requestTo(QStringLiteral("DELETE /watched/") + id).isEmpty());
        QTRY_COMPARE(store().banner()->message, QStringLiteral("Stopped watching @someone"));
        QTRY_VERIFY(!someone());
    }

    // Pictures of the performance place (with a watched account), the sheet and a clip's facts, for a look.
    void screenshots()
    {
        const QString folder = testsupport::testPath(testsupport::buildDir, "/screenshots");
        QVERIFY(QDir().mkpath(folder));
        QWidget window;
        auto *view = new PerformanceView(store(), &window);
        view->setGeometry(0, 0, 1100, 1500);
        window.resize(1100, 1500);
        view->watching()->field()->setText(QStringLiteral("https://www.tiktok.com/@another"));
        view->watching()->add();
        QTRY_VERIFY(!view->watching()->cards().isEmpty() &&
                    view->watching()->cards().first()->postLines().size() == 5);
        PublishSheet sheet(store(), store().approved(m_videoId));
        sheet.when()->segment(QStringLiteral("On a schedule"))->click();
        QWidget factsWindow;
        auto *facts = new ClipFacts(store(), clip(0), &factsWindow);
        factsWindow.resize(340, 300);
        facts->setGeometry(10, 10, 320, 280);
        for (QWidget *w : std::initializer_list<QWidget *>{&window, &sheet, &factsWindow}) {
            tavoTheme(w);
            w->show();
        }
        QTRY_VERIFY(view->watching()->cards().first()->postLines().last()->thumb()->hasImage());
        const QList<std::pair<QWidget *, QString>> shots{
            {&window, QStringLiteral("performance.png")},
            {&sheet, QStringLiteral("publish-sheet.png")},
            {&factsWindow, QStringLiteral("publication-block.png")}};
        for (const auto &[widget, name] : shots) {
            const QImage image = widget->grab().toImage();
            QVERIFY(!image.isNull());
            QVERIFY(image.save(folder + u'/' + name));
        }
    }
};

TAVO_TEST_MAIN(PublishStandinTest)
#include "test_publish_standin.moc"
