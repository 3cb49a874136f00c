// The publishing views against a store fed by hand (no engine runs): the publication line and block in the
// clip views, the analytics' reconnect link, the publish sheet's guards, rows, choices and what it sends,
// the performance place's empty block, tiles, rows and toolbar item, and the watching section's cards, add
// row and thumbnails (from a loopback server).
#include "../views_root/LayoutChecks.h"
#include "../views_root/RootFixtures.h"

#include "../support/PictureServer.h"

#include "Views/Clips/ClipCard.h"
#include "Views/Clips/ClipFacts.h"
#include "Views/Clips/ClipRow.h"
#include "Views/Kit/Eyebrow.h"
#include "Views/Kit/Group2.h"
#include "Views/Kit/Page.h"
#include "Views/Kit/RankBadge.h"
#include "Views/Kit/ScreenTitle.h"
#include "Views/Kit/SegmentedPicker.h"
#include "Views/Kit/SheetFooter.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Kit/WindowedColumn.h"
#include "Views/Library/SignInPrompt.h"
#include "Views/Publishing/ChannelHistoryButton.h"
#include "Views/Publishing/PerformanceView.h"
#include "Views/Publishing/PostLine.h"
#include "Views/Publishing/PublicationAnalytics.h"
#include "Views/Publishing/PublicationLine.h"
#include "Views/Publishing/PublicationRow.h"
#include "Views/Publishing/PublishSheet.h"
#include "Views/Publishing/WatchedAccountCard.h"
#include "Views/Publishing/WatchingSection.h"
#include "Views/Shell/ClientPage.h"

#include "../support/TestMain.h"
#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace tavo;

namespace {

Publication publication(const QString &id, const QString &clipId, const QString &status)
{
    Publication p;
    p.id = id;
    p.workspaceId = QStringLiteral("w1");
    p.clipId = clipId;
    p.title = QStringLiteral("Clip ") + clipId;
    p.status = status;
    p.privacy = QStringLiteral("public");
    p.scheduledAt = QStringLiteral("2026-03-05T13:30:00Z");
    p.createdAt = QStringLiteral("2026-03-01T10:00:00Z");
    return p;
}

YouTubeChannel channel(std::optional<bool> analytics)
{
    return YouTubeChannel{QStringLiteral("UC1"), QStringLiteral("Studio"),
                          QStringLiteral("2026-03-01T10:00:00Z"), analytics};
}

WatchedAccount account(const QString &id, const QString &status, int posts)
{
    WatchedAccount a;
    a.id = id;
    a.workspaceId = QStringLiteral("w1");
    a.platform = QStringLiteral("youtube");
    a.url = QStringLiteral("https://www.youtube.com/@") + id;
    a.title = QStringLiteral("@") + id;
    a.status = status;
    for (int i = 0; i < posts; ++i) {
        WatchedPost post;
        post.id = id + QString::number(i);
        post.title = QStringLiteral("Post %1").arg(i);
        post.url = QStringLiteral("https://www.youtube.com/shorts/") + post.id;
        post.views = 100 * (i + 1);
        post.curve = {{0, 0}, {24, post.views.value()}};
        a.posts.append(post);
    }
    return a;
}

} // namespace

class PublishViewsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<opstest::Home> m_home;
    std::unique_ptr<AppModel> m_store;
    QList<QUrl> m_opened;

    AppModel &store() { return *m_store; }

    // "Acme" with three approved clips of one video (c1 with the client's approval) and a YouTube channel
    // when `connected`; its publications and watching record as given.
    Snapshot snapshot(bool connected, QList<Publication> publications = {},
                      std::optional<Watching> watching = std::nullopt,
                      std::optional<bool> analytics = true) const
    {
        Snapshot s;
        s.rev = m_store->rev().value_or(0) + 1;
        Workspace acme = roottest::client(QStringLiteral("w1"), QStringLiteral("Acme"));
        if (connected) {
            acme.publishing = Publishing{};
            acme.publishing->channel = channel(analytics);
        }
        s.workspaces = {acme};
        s.videos = {
            roottest::video(QStringLiteral("v1"), QStringLiteral("w1"), QStringLiteral("Episode one"))};
        for (const char *id : {"c1", "c2", "c3"})
            s.clips.append(roottest::clip(QString::fromLatin1(id), QStringLiteral("v1"),
                                          QStringLiteral("ready"), QStringLiteral("approved")));
        s.clips[0].clientReview = QStringLiteral("approved");
        s.publications = publications;
        s.watching = watching ? QList<Watching>{*watching} : QList<Watching>{};
        return s;
    }
    void feed(const Snapshot &s) { store().apply(s); }

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        m_home = std::make_unique<opstest::Home>();
        m_store = opstest::quietStore();
        roottest::enterShell(store());
        store().setBrowserOpener([this](const QUrl &url) { m_opened.append(url); });
    }
    void init()
    {
        m_opened.clear();
        store().setBanner(std::nullopt);
        store().setSignedIn(true);
        store().setSettings(std::nullopt);
        feed(snapshot(true));
    }
    void cleanupTestCase()
    {
        m_store.reset();
        m_home.reset();
    }

    // The line follows the clip's publication in the card and the row, kept in place across snapshots.
    void lineInClipViews()
    {
        const Clip c1 = *store().clip(QStringLiteral("c1"));
        ClipCard card(store(), c1);
        ClipRow row(store(), c1);
        QVERIFY(card.publicationSlot()->isHidden());
        Publication p = publication(QStringLiteral("p1"), QStringLiteral("c1"), QStringLiteral("uploading"));
        p.progress = 40;
        feed(snapshot(true, {p}));
        auto *line = card.publicationSlot()->findChild<PublicationLine *>();
        QVERIFY(line && !card.publicationSlot()->isHidden());
        QCOMPARE(line->text(), QStringLiteral("Uploading 40%"));
        QCOMPARE(row.publicationSlot()->findChild<PublicationLine *>()->text(),
                 QStringLiteral("Uploading 40%"));
        p.status = QStringLiteral("published");
        p.views = 2500;
        feed(snapshot(true, {p}));
        QCOMPARE(card.publicationSlot()->findChild<PublicationLine *>(), line);
        QCOMPARE(line->text(), QStringLiteral("2.5K views"));
        QCOMPARE(line->symbol(), QStringLiteral("play.fill"));
        // A cancelled publication is no publication of the clip.
        p.status = QStringLiteral("canceled");
        feed(snapshot(true, {p}));
        QVERIFY(card.publicationSlot()->isHidden());
    }

    // The facts show the block; its actions follow the status and act through the store.
    void blockInFactsAndActions()
    {
        Publication p = publication(QStringLiteral("p1"), QStringLiteral("c1"), QStringLiteral("failed"));
        p.url = QStringLiteral("https://youtu.be/abc");
        p.error = QStringLiteral("The upload was refused.");
        feed(snapshot(true, {p}));
        ClipFacts facts(store(), *store().clip(QStringLiteral("c1")));
        QVERIFY(facts.publicationSlot());
        auto *block = facts.publicationSlot()->findChild<PublicationBlock *>();
        QVERIFY(block);
        QCOMPARE(block->title(), QStringLiteral("Couldn't publish to YouTube"));
        QCOMPARE(block->actions(), (QStringList{"Open on YouTube", "Copy Link", "Try Again", "Dismiss"}));
        QVERIFY(!block->error()->isHidden());
        QCOMPARE(block->error()->text(), p.error.value());
        block->action(QStringLiteral("Open on YouTube"))->click();
        QCOMPARE(m_opened, QList<QUrl>{QUrl(QStringLiteral("https://youtu.be/abc"))});
        block->action(QStringLiteral("Copy Link"))->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://youtu.be/abc"));
        QCOMPARE(store().banner()->message, QStringLiteral("Link copied"));
        // Without an engine the request is refused with the store's banner.
        block->action(QStringLiteral("Dismiss"))->click();
        QCOMPARE(store().banner()->message, QStringLiteral("The engine isn't running yet."));

        // Published: numbers, the visibility line, and the analytics; the same block, in place.
        p.status = QStringLiteral("published");
        p.error.reset();
        p.privacy = QStringLiteral("unlisted");
        p.analytics = ClipAnalytics{};
        p.analytics->averageViewPercentage = 62.5;
        p.analytics->retention = {1.0, 0.7, 0.4};
        feed(snapshot(true, {p}));
        QCOMPARE(facts.publicationSlot()->findChild<PublicationBlock *>(), block);
        QCOMPARE(block->numbers()->text(), QStringLiteral("0 views · 0 likes · 0 comments"));
        QCOMPARE(block->visibility()->text(), QStringLiteral("This video is unlisted on YouTube."));
        QVERIFY(block->analyticsShown());
        QCOMPARE(block->analytics()->watched()->text(), QStringLiteral("63% watched on average"));
        QVERIFY(!block->analytics()->sparkline()->isHidden());
        QVERIFY(block->error()->isHidden());
        QCOMPARE(block->actions(), (QStringList{"Open on YouTube", "Copy Link"}));
        p.status = QStringLiteral("uploading");
        p.progress = 0;
        feed(snapshot(true, {p}));
        QVERIFY(!block->progress()->isHidden());
        QCOMPARE(block->progress()->value(), 0);
        QVERIFY(block->numbers()->isHidden());
        QVERIFY(!block->analyticsShown());
    }

    // "Reconnect to See Retention" only when the channel said no to analytics, for a published post.
    void reconnectLink_data()
    {
        QTest::addColumn<int>("analytics"); // -1 unreported, 0 false, 1 true
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("shown");
        QTest::newRow("refused, published") << 0 << "published" << true;
        QTest::newRow("refused, scheduled") << 0 << "scheduled" << false;
        QTest::newRow("unreported") << -1 << "published" << false;
        QTest::newRow("granted") << 1 << "published" << false;
    }
    void reconnectLink()
    {
        QFETCH(int, analytics);
        QFETCH(QString, status);
        const std::optional<bool> access = analytics < 0 ? std::nullopt : std::optional<bool>(analytics == 1);
        const Publication p = publication(QStringLiteral("p1"), QStringLiteral("c1"), status);
        feed(snapshot(true, {p}, std::nullopt, access));
        PublicationAnalytics view(store(), p);
        QFETCH(bool, shown);
        QCOMPARE(!view.reconnect()->isHidden(), shown);
        QCOMPARE(!view.isHidden(), shown);
        if (shown) {
            view.reconnect()->click();
            QCOMPARE(store().banner()->message, QStringLiteral("The engine isn't running yet."));
        }
    }

    // Without a channel the sheet says why, and its footer only closes it.
    void sheetGuards()
    {
        feed(snapshot(false));
        store().setSignedIn(false);
        {
            PublishSheet sheet(store(), store().approved(QStringLiteral("v1")));
            QCOMPARE(sheet.body(), PublishSheet::Body::SignIn);
            QVERIFY(!sheet.signIn()->isHidden());
            QCOMPARE(sheet.footer()->cancelButton()->text(), QStringLiteral("Close"));
            QVERIFY(sheet.footer()->primaryButton()->isHidden());
            QCOMPARE(sheet.header()->text(),
                     QStringLiteral(
                         "Each clip goes to the client's YouTube channel as a Short, with its title and "
                         "description."));
            store().setSignedIn(true);
            QCOMPARE(sheet.body(), PublishSheet::Body::Unavailable);
            store().setSettings(EngineSettings{});
            QCOMPARE(sheet.body(), PublishSheet::Body::Unavailable);
            EngineSettings settings;
            settings.youtubeClient = true;
            store().setSettings(settings);
            QCOMPARE(sheet.body(), PublishSheet::Body::Connect);
            QCOMPARE(sheet.openClient()->text(), QStringLiteral("Open Strategy && Brand"));
            sheet.show();
            QSignalSpy closed(&sheet, &QDialog::finished);
            // The client's page opens on the pane where the channel is connected.
            ClientPage page(store());
            QVERIFY(page.editor());
            QCOMPARE(page.editor()->pane(), ClientEditor::Pane::Strategy);
            sheet.openClient()->click();
            QCOMPARE(closed.size(), 1);
            QCOMPARE(store().screen().kind, Screen::Kind::Client);
            QCOMPARE(page.editor()->pane(), ClientEditor::Pane::Channels);
            // The channel arrives while the sheet is open: the form shows.
            feed(snapshot(true));
            QCOMPARE(sheet.body(), PublishSheet::Body::Form);
            QCOMPARE(sheet.footer()->cancelButton()->text(), QStringLiteral("Cancel"));
        }
        store().go(Screen::of(Screen::Kind::Library));
    }

    // Rows of active publications are disabled with their note, and a line under the header says why; the
    // header counts the rows listed. Select All picks the others; the header, footer and schedule follow the
    // choices.
    void sheetChoices()
    {
        Publication published =
            publication(QStringLiteral("p1"), QStringLiteral("c2"), QStringLiteral("published"));
        feed(snapshot(true, {published}));
        PublishSheet sheet(store(), store().approved(QStringLiteral("v1")));
        QCOMPARE(sheet.body(), PublishSheet::Body::Form);
        QCOMPARE(sheet.clipsHeader()->text(), QStringLiteral("0 of 3 clips"));
        QVERIFY(!sheet.lockedLine()->isHidden());
        QCOMPARE(sheet.lockedLine()->text(),
                 QStringLiteral(
                     "A clip that is scheduled, uploading or on YouTube already can't be chosen again."));
        QVERIFY(!sheet.row(QStringLiteral("c2"))->isEnabled());
        QCOMPARE(sheet.note(QStringLiteral("c2")), QStringLiteral("On YouTube"));
        QCOMPARE(sheet.note(QStringLiteral("c1")), QStringLiteral("Client approved"));
        QCOMPARE(sheet.selectAll()->text(), QStringLiteral("Select All"));
        QCOMPARE(sheet.footer()->primaryButton()->text(), QStringLiteral("Publish Now"));
        QVERIFY(!sheet.footer()->primaryButton()->isEnabled());
        sheet.selectAll()->click();
        QCOMPARE(sheet.chosen(), (QSet<QString>{"c1", "c3"}));
        QCOMPARE(sheet.selectAll()->text(), QStringLiteral("Select None"));
        QCOMPARE(sheet.footer()->primaryButton()->text(), QStringLiteral("Publish 2 clips Now"));
        QVERIFY(sheet.footer()->primaryButton()->isEnabled());

        // On a schedule: the first clip an hour from opening, the spread only for two clips or more.
        const QDateTime opened = QDateTime::currentDateTime();
        sheet.when()->segment(QStringLiteral("On a schedule"))->click();
        QVERIFY(sheet.scheduled());
        QVERIFY(qAbs(opened.secsTo(sheet.start()) - 3600) < 60);
        QVERIFY(!sheet.firstClip()->isHidden());
        QVERIFY(!sheet.clipsADay()->isHidden());
        sheet.clipsADay()->setValue(2);
        QCOMPARE(sheet.perDay(), 2);
        QCOMPARE(sheet.last(), sheet.start().addSecs(43200));
        QCOMPARE(sheet.schedule().perDay, 2);
        QCOMPARE(sheet.footer()->primaryButton()->text(), QStringLiteral("Schedule 2 clips"));
        sheet.row(QStringLiteral("c3"))->click();
        QCOMPARE(sheet.chosen(), QSet<QString>{"c1"});
        QVERIFY(sheet.clipsADay()->isHidden());
        QVERIFY(sheet.lastClip()->isHidden());
        QCOMPARE(sheet.schedule().perDay, 1);
        QCOMPARE(sheet.schedule().timezone, QStringLiteral("Europe/Berlin"));
        QCOMPARE(sheet.footer()->primaryButton()->text(), QStringLiteral("Schedule 1 clip"));
        // Back to "Now" keeps the start and the clips a day.
        sheet.when()->segment(QStringLiteral("Now"))->click();
        QVERIFY(sheet.firstClip()->isHidden());
        QCOMPARE(sheet.perDay(), 2);
        QCOMPARE(sheet.visibility()->count(), 3);
        sheet.visibility()->setCurrentIndex(2);
        Q_EMIT sheet.visibility()->activated(2);
        QCOMPARE(sheet.privacy(), QStringLiteral("private"));

        // Every offered clip scheduled or published: none can be ticked, all three are still counted, and
        // "Select None" is disabled.
        feed(snapshot(
            true, {published, publication("p2", "c1", "scheduled"), publication("p3", "c3", "uploading")}));
        QCOMPARE(sheet.clipsHeader()->text(), QStringLiteral("1 of 3 clips"));
        QVERIFY(!sheet.lockedLine()->isHidden());
        QCOMPARE(sheet.note(QStringLiteral("c3")), QStringLiteral("Uploading"));
        QCOMPARE(sheet.note(QStringLiteral("c1")), QStringLiteral("Scheduled Mar 5, 2:30\u202fPM"));
        QVERIFY(!sheet.selectAll()->isEnabled());
        // A failed publication frees its clip again.
        feed(snapshot(true, {published, publication("p2", "c1", "failed")}));
        QVERIFY(sheet.row(QStringLiteral("c1"))->isEnabled());
        QCOMPARE(sheet.note(QStringLiteral("c1")), QStringLiteral("Client approved"));
        // Every clip can be ticked: nothing to say.
        feed(snapshot(true, {publication("p2", "c1", "failed")}));
        QVERIFY(sheet.lockedLine()->isHidden());
        QCOMPARE(sheet.clipsHeader()->text(), QStringLiteral("1 of 3 clips"));
    }

    // The first clip's time takes typed digits, section by section, as a user types them over the shown
    // value: typing the 17th over the 31st passes through the 1st, a time gone by, on its way. A time that
    // stays gone by is refused in words, stays in the field to be mended, and nothing is scheduled with it.
    void sheetFirstClipTakesTypedDigits()
    {
        feed(snapshot(true, {}));
        PublishSheet sheet(store(), store().approved(QStringLiteral("v1")));
        sheet.show();
        QApplication::setActiveWindow(&sheet);
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        sheet.row(QStringLiteral("c1"))->click();
        sheet.when()->segment(QStringLiteral("On a schedule"))->click();
        QDateTimeEdit *field = sheet.firstClip();
        field->setFocus();
        // Tomorrow, typed over the last day of its month at 23:59.
        const QDate target = QDate::currentDate().addDays(1);
        const QDate last(target.year(), target.month(), target.daysInMonth());
        field->setDateTime(QDateTime(last, QTime(23, 59)));
        QCOMPARE(sheet.start(), QDateTime(last, QTime(23, 59)));
        field->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(field, QString::number(target.day()));
        QCOMPARE(field->date(), target);
        QCOMPARE(sheet.start(), QDateTime(target, QTime(23, 59)));
        QCOMPARE(sheet.firstClipProblem(), QString());
        QVERIFY(sheet.footer()->primaryButton()->isEnabled());

        // A year ago: refused, shown as typed, the start kept, nothing to schedule until it is mended.
        field->setSelectedSection(QDateTimeEdit::YearSection);
        const QString lastYear = QString::number(target.year() - 1).right(2);
        QTest::keyClicks(field, lastYear);
        QCOMPARE(field->date().year(), target.year() - 1);
        QCOMPARE(sheet.firstClipProblem(), QStringLiteral("This time has passed. Choose a later one."));
        QCOMPARE(sheet.start(), QDateTime(target, QTime(23, 59)));
        QVERIFY(!sheet.footer()->primaryButton()->isEnabled());
        field->setSelectedSection(QDateTimeEdit::YearSection);
        QTest::keyClicks(field, QString::number(target.year() + 1).right(2));
        QCOMPARE(sheet.start(), QDateTime(target.addYears(1), QTime(23, 59)));
        QCOMPARE(sheet.firstClipProblem(), QString());
        QVERIFY(sheet.footer()->primaryButton()->isEnabled());
    }

    // A click on a part of the first clip's time picks that part, so the digits typed next replace it, as the
    // user sees the day and types another; a click left only a text cursor, and digits put beside the shown
    // ones made no date, so every key was refused.
    void sheetFirstClipTakesDigitsTypedAfterAClick()
    {
        feed(snapshot(true, {}));
        PublishSheet sheet(store(), store().approved(QStringLiteral("v1")));
        sheet.show();
        QApplication::setActiveWindow(&sheet);
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        sheet.when()->segment(QStringLiteral("On a schedule"))->click();
        QDateTimeEdit *field = sheet.firstClip();
        auto *text = field->findChild<QLineEdit *>();
        QVERIFY(text);
        const QDate target = QDate::currentDate().addDays(1);
        const QDate last(target.year(), target.month(), target.daysInMonth());
        field->setDateTime(QDateTime(last, QTime(23, 59)));
        // The middle of the day's digits, wherever the locale puts them.
        const QString shown = text->text();
        const QString day = QString::number(last.day());
        const int at = shown.indexOf(day, shown.indexOf(u'/') + 1);
        QVERIFY2(at > 0, qPrintable(shown));
        text->setCursorPosition(at + 1);
        const QPoint inDay = text->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        text->setCursorPosition(0);
        QTest::mouseClick(text, Qt::LeftButton, {}, inDay);
        QCOMPARE(field->currentSection(), QDateTimeEdit::DaySection);
        QTest::keyClicks(field, QString::number(target.day()));
        QCOMPARE(field->date(), target);
        QCOMPARE(sheet.start(), QDateTime(target, QTime(23, 59)));
        QCOMPARE(sheet.firstClipProblem(), QString());
    }

    // Three clips, the video's usual handful, show whole in the sheet as it opens, and still once all are
    // chosen to go on a schedule, which adds the schedule's rows above them: the sheet grows with its form
    // while the form is far from its most (440 points), so none waits behind a scroll.
    void sheetShowsEveryClip()
    {
        feed(snapshot(true, {}));
        PublishSheet sheet(store(), store().approved(QStringLiteral("v1")));
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        const auto everyClipWhole = [&](const char *when) {
            QVERIFY(roottest::settleLayouts());
            for (const char *id : {"c1", "c2", "c3"}) {
                QCheckBox *box = sheet.row(QString::fromLatin1(id));
                QVERIFY(box);
                const QWidget *row = box->parentWidget();
                QVERIFY2(row->visibleRegion().boundingRect() == row->rect(),
                         qPrintable(QStringLiteral("%1 %2 shows %3 of its %4 points in a sheet %5 high")
                                        .arg(QString::fromLatin1(when))
                                        .arg(QString::fromLatin1(id))
                                        .arg(row->visibleRegion().boundingRect().height())
                                        .arg(row->height())
                                        .arg(sheet.height())));
            }
        };
        everyClipWhole("as it opens,");
        if (QTest::currentTestFailed())
            return;
        sheet.when()->segment(QStringLiteral("On a schedule"))->click();
        sheet.selectAll()->click();
        QCOMPARE(sheet.chosen().size(), 3);
        everyClipWhole("on a schedule,");
    }

    // A choice whose clip was published meanwhile counts, but is not sent: with nothing left to send the
    // store sends nothing (no banner), while a clip that can go reaches the store (here: no engine).
    void sheetStaleChoice()
    {
        PublishSheet sheet(store(), store().approved(QStringLiteral("v1")));
        sheet.row(QStringLiteral("c1"))->click();
        feed(snapshot(true, {publication("p1", "c1", "published")}));
        QCOMPARE(sheet.chosen(), QSet<QString>{"c1"});
        QCOMPARE(sheet.footer()->primaryButton()->text(), QStringLiteral("Publish 1 clip Now"));
        QSignalSpy closed(&sheet, &QDialog::finished);
        sheet.footer()->primaryButton()->click();
        QCOMPARE(closed.size(), 1);
        QCOMPARE(store().banner(), std::nullopt);

        PublishSheet again(store(), store().approved(QStringLiteral("v1")));
        again.row(QStringLiteral("c3"))->click();
        again.footer()->primaryButton()->click();
        QCOMPARE(store().banner()->message, QStringLiteral("The engine isn't running yet."));
    }

    // A client's year of queued posts: rows exist for what the page shows, not for every post; the list is
    // as long as all of them, scrolled to its end it shows the last post's row, and a snapshot changes the
    // rows shown in place.
    void performanceLongQueue()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *view = new PerformanceView(store(), &window);
        layout->addWidget(view);
        window.resize(1000, 800);
        window.show();
        QList<Publication> queue;
        for (int i = 0; i < 3000; ++i)
            queue.append(
                publication(QStringLiteral("q%1").arg(i), QStringLiteral("c2"), QStringLiteral("scheduled")));
        feed(snapshot(true, queue));
        QCOMPARE(view->queuedGroup()->heading()->shownTrailing(), QStringLiteral("3000"));
        QList<PublicationRow *> rows = view->rows(view->queuedGroup());
        QVERIFY2(!rows.isEmpty() && rows.size() < 100, qPrintable(QString::number(rows.size())));
        QCOMPARE(rows.first()->publication().id, QStringLiteral("q0"));
        QCOMPARE(rows.first()->titleText(), QStringLiteral("Clip c2"));
        // A screen reader hears a list of all of them, each at its index and by its title.
        QAccessibleInterface *list =
            QAccessible::queryAccessibleInterface(view->queuedGroup()->findChild<WindowedColumn *>());
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->childCount(), 3000);
        for (const int at : {0, 2999}) {
            QAccessibleInterface *item = list->child(at);
            QVERIFY(item);
            QCOMPARE(item->role(), QAccessible::ListItem);
            QCOMPARE(list->indexOfChild(item), at);
            QCOMPARE(item->text(QAccessible::Name), QStringLiteral("Clip c2"));
        }

        QScrollBar *bar = view->page()->verticalScrollBar();
        // As tall as all the rows, not only those made.
        QTRY_VERIFY(bar->maximum() > 2900 * rows.first()->height());
        bar->setValue(bar->maximum());
        rows = view->rows(view->queuedGroup());
        QVERIFY2(!rows.isEmpty() && rows.size() < 100, qPrintable(QString::number(rows.size())));
        PublicationRow *last = rows.last();
        QCOMPARE(last->publication().id, QStringLiteral("q2999"));
        QVERIFY(last->isVisible());
        QWidget *viewport = view->page()->viewport();
        QVERIFY(viewport->rect().intersects(QRect(last->mapTo(viewport, QPoint()), last->size())));

        Snapshot s = snapshot(true, queue);
        s.publications->last().status = QStringLiteral("uploading");
        s.publications->last().progress = 30;
        feed(s);
        QCOMPARE(view->rows(view->queuedGroup()).last(), last);
        QCOMPARE(last->progress()->value(), 30);
        QVERIFY(!last->progress()->isHidden());
    }

    // No publication in any list: the empty block, no tiles, no Refresh; with publications the tiles
    // (from the month's record) and the three groups with their rows, kept by id.
    void performanceTilesAndRows()
    {
        // The page fills the window, so that every row is on screen: a row is made for what the page shows.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *view = new PerformanceView(store(), &window);
        layout->addWidget(view);
        window.resize(1000, 800);
        window.show();
        QVERIFY(!view->emptyBlock()->isHidden());
        QCOMPARE(view->emptyAction()->text(), QStringLiteral("See Approved"));
        QVERIFY(view->tiles()->isHidden());
        QVERIFY(view->refreshButton()->isHidden());
        QCOMPARE(window.windowTitle(), QStringLiteral("Performance — Acme"));
        view->emptyAction()->click();
        QCOMPARE(store().screen().kind, Screen::Kind::Approved);

        Snapshot s =
            snapshot(true, {publication("f1", "c1", "failed"), publication("q1", "c2", "scheduled")});
        s.workspaces[0].performance = Performance{QStringLiteral("2025-03"), 1234, 1234, 5, 0, 99000};
        Publication top = publication("t1", "c3", "published");
        top.views = 1500;
        top.url = QStringLiteral("https://youtu.be/t1");
        s.publications->append(top);
        feed(s);
        QVERIFY(view->emptyBlock()->isHidden());
        QVERIFY(!view->tiles()->isHidden());
        QStringList values;
        for (const StatTile *tile : view->statTiles())
            values.append(tile->label() + QStringLiteral("=") + tile->value());
        QCOMPARE(values, (QStringList{"Views=1.2K", "Published=1234", "Likes=5", "Comments=0",
                                      "All-time views=99K"}));
        QCOMPARE(view->page()->title()->shownSubtitle(), QStringLiteral("March 2025 · Studio"));
        QCOMPARE(view->failedGroup()->heading()->shownTrailing(), QStringLiteral("1"));
        const QList<PublicationRow *> failed = view->rows(view->failedGroup());
        QCOMPARE(failed.size(), 1);
        QVERIFY(!failed[0]->retryButton()->isHidden());
        QVERIFY(!failed[0]->dismissButton()->isHidden());
        QCOMPARE(failed[0]->statusSymbol(), QStringLiteral("exclamationmark.triangle"));
        QCOMPARE(failed[0]->detailText(), QStringLiteral("The upload failed."));
        const QList<PublicationRow *> queued = view->rows(view->queuedGroup());
        QVERIFY(!queued[0]->cancelButton()->isHidden());
        QVERIFY(queued[0]->retryButton()->isHidden());
        const QList<PublicationRow *> published = view->rows(view->topGroup());
        QVERIFY(published[0]->rankBadge() && !published[0]->rankBadge()->isHidden());
        QCOMPARE(published[0]->trailingTexts(), (QStringList{"1.5K views", "0 likes · 0 comments"}));
        published[0]->openButton()->click();
        QCOMPARE(m_opened.last(), QUrl(QStringLiteral("https://youtu.be/t1")));
        // Dismiss asks the store; the row stays until a snapshot drops it.
        failed[0]->dismissButton()->click();
        QCOMPARE(store().banner()->message, QStringLiteral("The engine isn't running yet."));
        QCOMPARE(view->rows(view->failedGroup()), failed);

        // The scheduled one goes out: it leaves "Queued" for "Top clips"; the other rows stay the same
        // widgets.
        s.rev = store().rev().value() + 1;
        (*s.publications)[1].status = QStringLiteral("uploading");
        (*s.publications)[1].progress = 45;
        feed(s);
        QCOMPARE(view->rows(view->queuedGroup()), queued);
        QCOMPARE(queued[0]->progress()->value(), 45);
        QVERIFY(!queued[0]->progress()->isHidden());
        QCOMPARE(view->rows(view->topGroup()), published);
        s.rev = store().rev().value() + 1;
        s.publications->removeFirst();
        feed(s);
        QVERIFY(view->failedGroup()->isHidden());

        // Without a channel, an empty place offers the client page.
        feed(snapshot(false));
        QVERIFY(!view->emptyBlock()->isHidden());
        QCOMPARE(view->emptyAction()->text(), QStringLiteral("Open Strategy && Brand"));
        {
            ClientPage page(store());
            view->emptyAction()->click();
            QCOMPARE(store().screen().kind, Screen::Kind::Client);
            QCOMPARE(page.editor()->pane(), ClientEditor::Pane::Channels);
        }
        QVERIFY(view->historyButton()->shown() == ChannelHistoryButton::Shown::Nothing);
        delete view;
        QCOMPARE(window.windowTitle(), QString());
    }

    // The history button: reconnect for a refused analytics access, progress while an import runs, else
    // the import with its tip.
    void historyButton()
    {
        ChannelHistoryButton button(store());
        QCOMPARE(button.shown(), ChannelHistoryButton::Shown::Import);
        QCOMPARE(button.import()->toolTip(),
                 Qt::convertFromPlainText(
                     QStringLiteral("Read the Shorts already on Studio so tavo learns what works there")));
        Snapshot s = snapshot(true);
        s.workspaces[0].publishing->history = ChannelHistory{QStringLiteral("running"), 12, 40, {}, {}};
        feed(s);
        QCOMPARE(button.shown(), ChannelHistoryButton::Shown::Progress);
        QCOMPARE(button.progress()->text(), QStringLiteral("Reading Shorts 12 of 40"));
        s.rev = store().rev().value() + 1;
        s.workspaces[0].publishing->channel->analytics = false;
        feed(s);
        QCOMPARE(button.shown(), ChannelHistoryButton::Shown::Reconnect);
        button.reconnect()->click();
        QCOMPARE(store().banner()->message, QStringLiteral("The engine isn't running yet."));
    }

    // Own clips first (three lines), then one card per account kept by id; "Show all" survives snapshots.
    void watchingCards()
    {
        Watching watching;
        watching.workspaceId = QStringLiteral("w1");
        watching.own.published = 5;
        watching.own.medianViews = 1500;
        for (int i = 0; i < 7; ++i) {
            OwnClip clip;
            clip.id = QStringLiteral("own%1").arg(i);
            clip.title = QStringLiteral("Own %1").arg(i);
            clip.platform = QStringLiteral("youtube");
            clip.views = 10;
            watching.own.posts.append(clip);
        }
        watching.accounts = {account("six", "ok", 6), account("wait", "waiting", 0)};
        watching.accounts[0].outliers = 3;
        watching.accounts[0].medianViews = 3000;
        feed(snapshot(true, {}, watching));
        WatchingSection section(store());
        QCOMPARE(section.eyebrow()->shownTrailing(), QStringLiteral("2"));
        QVERIFY(!section.ownCard()->isHidden());
        QCOMPARE(section.ownCard()->postLines().size(), 3);
        QCOMPARE(section.ownCard()->summaryText(), QStringLiteral("5 published · usually 1.5K views"));
        // An own clip without a link has no open button.
        QVERIFY(section.ownCard()->postLines()[0]->openButton()->isHidden());
        QList<WatchedAccountCard *> cards = section.cards();
        QCOMPARE(cards.size(), 2);
        WatchedAccountCard *six = cards[0];
        QCOMPARE(six->tagText(), QStringLiteral("3 broke out"));
        QCOMPARE(six->summaryText(), QStringLiteral("YouTube · usually 3K views · this client's clips 1.5K"));
        QCOMPARE(six->postLines().size(), 5);
        QCOMPARE(six->showAll()->text(), QStringLiteral("Show all 6"));
        six->showAll()->click();
        QCOMPARE(six->postLines().size(), 6);
        QCOMPARE(six->showAll()->text(), QStringLiteral("Show fewer"));
        QCOMPARE(cards[1]->tagText(), QStringLiteral("Reading"));
        QCOMPARE(cards[1]->menuTexts(), (QStringList{"Check Now", "Open Profile", "", "Stop Watching"}));

        // A new reading of the same account keeps its card and its "all".
        watching.accounts[0].posts[0].views = 9999;
        watching.accounts.swapItemsAt(0, 1);
        feed(snapshot(true, {}, watching));
        QCOMPARE(section.cards(), (QList<WatchedAccountCard *>{cards[1], six}));
        QVERIFY(six->showsAll());
        QCOMPARE(six->postLines()[0]->viewsText(), QStringLiteral("10K views"));
        six->showAll()->click();
        QCOMPARE(six->postLines().size(), 5);

        // An account gone from the record loses its card; 0 published clips show no own card.
        watching.accounts = {account("missing", "missing", 0)};
        watching.accounts[0].url = QStringLiteral("not a link");
        watching.accounts[0].message = QStringLiteral("No such account.");
        watching.own.published = 0;
        feed(snapshot(true, {}, watching));
        QCOMPARE(section.cards().size(), 1);
        QVERIFY(section.ownCard()->isHidden());
        WatchedAccountCard *missing = section.cards()[0];
        QCOMPARE(missing->tagText(), QStringLiteral("Not found"));
        QCOMPARE(missing->messageText(), QStringLiteral("No such account."));
        QCOMPARE(missing->menuTexts(), (QStringList{"Check Now", "", "Stop Watching"}));
        QCOMPARE(section.eyebrow()->shownTrailing(), QStringLiteral("1"));
    }

    // The add row: blanks leave it disabled; without a client nothing is sent and nothing sticks; a refused
    // request gives the controls back with the typed link.
    void addRowNeverStuck()
    {
        WatchingSection section(store());
        QVERIFY(!section.eyebrow()->shownTrailing());
        section.field()->setText(QStringLiteral("  \t "));
        QVERIFY(!section.watchButton()->isEnabled());
        section.add();
        QVERIFY(!section.adding());
        // No-break spaces are no blanks to the button, but the store sends nothing for them.
        section.field()->setText(QStringLiteral("\u00a0\u00a0"));
        QVERIFY(section.watchButton()->isEnabled());
        section.add();
        QVERIFY(!section.adding());
        // No engine: the store refuses, the section is free again and keeps the link.
        section.field()->setText(QStringLiteral("https://www.tiktok.com/@someone"));
        section.add();
        QVERIFY(!section.adding());
        QCOMPARE(section.watchButton()->text(), QStringLiteral("Watch"));
        QCOMPARE(section.field()->text(), QStringLiteral("https://www.tiktok.com/@someone"));
        QVERIFY(section.field()->isEnabled());
        QCOMPARE(store().banner()->message, QStringLiteral("The engine isn't running yet."));
        // No client at all: nothing is sent.
        store().setBanner(std::nullopt);
        Snapshot none = snapshot(false);
        none.workspaces.clear();
        feed(none);
        section.add();
        QVERIFY(!section.adding());
        QCOMPARE(store().banner(), std::nullopt);
    }

    // Post lines: texts, sparkline, multiple as tag or text, the open button only for a web address.
    void postLines()
    {
        PostLine::Post post;
        post.platform = QStringLiteral("instagram");
        post.url = QStringLiteral("https://instagram.com/p/1");
        post.curve = {{0, 0}};
        PostLine line(post, [this](const QUrl &url) { m_opened.append(url); });
        QCOMPARE(line.titleText(), QStringLiteral("Untitled post"));
        QCOMPARE(line.viewsText(), QStringLiteral("–"));
        QVERIFY(line.sparkline()->isHidden());
        QCOMPARE(line.multipleText(), QString());
        QVERIFY(line.thumb()->showsSymbol());
        QCOMPARE(line.openButton()->toolTip(), QStringLiteral("Open on Instagram"));
        line.openButton()->click();
        QCOMPARE(m_opened.last(), QUrl(post.url));
        post.curve = {{0, 0}, {5, 10}};
        post.multiple = 2.04;
        post.outlier = true;
        post.views = 2000;
        post.url = QStringLiteral("ftp://example.com/x");
        line.setPost(post);
        QVERIFY(!line.sparkline()->isHidden());
        QCOMPARE(line.multipleText(), QStringLiteral("2.0× usual"));
        QVERIFY(line.multipleIsTag());
        QVERIFY(line.openButton()->isHidden());
        post.outlier = false;
        line.setPost(post);
        QVERIFY(!line.multipleIsTag());
        QCOMPARE(line.multipleText(), QStringLiteral("2.0× usual"));
    }

    // Thumbnails load from their address once per run, shared by every thumbnail of it.
    void thumbnailsFromLoopback()
    {
        testsupport::PictureServer server({20, 40}, Qt::red);
        QVERIFY(server.isListening());
        PostThumb first(server.address(QStringLiteral("a.png")));
        QTRY_VERIFY(first.hasImage());
        PostThumb second(server.address(QStringLiteral("a.png")));
        QVERIFY(second.hasImage());
        QCOMPARE(server.requests, 1);
        PostThumb broken(QStringLiteral("not an address"));
        QVERIFY(broken.showsSymbol());
        QVERIFY(!broken.hasImage());
    }

    // What a thumbnail costs is bounded: a large picture is kept at the size it is drawn, a download larger
    // than any picture needs is abandoned, and the pictures of many addresses do not all stay.
    void thumbnailsAreBounded()
    {
        testsupport::PictureServer large({2000, 1000}, Qt::blue);
        PostThumb wide(large.address(QStringLiteral("wide.png")));
        QTRY_VERIFY(!wide.isLoading());
        QVERIFY(wide.hasImage());
        QCOMPARE(wide.image().size(), QSize(360, 180)); // covers the frame's 102 by 180

        testsupport::PictureServer padded({20, 40}, Qt::green);
        padded.picture += QByteArray(PostThumb::kMostDownloadBytes, '\0'); // a reader stops at the end mark
        PostThumb heavy(padded.address(QStringLiteral("heavy.png")));
        QTRY_VERIFY(!heavy.isLoading());
        QVERIFY(!heavy.hasImage());

        testsupport::PictureServer many(PostThumb::kKeptSize, Qt::red);
        const int fit = PostThumb::kCacheKilobytes * 1024 /
                        int(QImage(PostThumb::kKeptSize, QImage::Format_ARGB32).sizeInBytes());
        for (int i = 0; i <= fit + 10; ++i) {
            PostThumb thumb(many.address(QStringLiteral("%1.png").arg(i)));
            QTRY_VERIFY(!thumb.isLoading());
            QVERIFY(thumb.hasImage());
        }
        const int asked = many.requests;
        PostThumb again(many.address(QStringLiteral("0.png")));
        QTRY_VERIFY(!again.isLoading());
        QCOMPARE(many.requests, asked + 1);
    }
};

TAVO_TEST_MAIN(PublishViewsTest)
#include "test_publish_views.moc"
