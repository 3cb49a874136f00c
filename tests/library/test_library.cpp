// The library page, its rows, clip fan and video menu, the first-run screen and the sign-in prompt, and the
// needs-you inbox, on a store in a state of the test's choosing (no engine runs).
#include "../support/Screenshots.h"
#include "LibraryFixture.h"

#include "Views/Kit/ClampedLabel.h"
#include "Views/Kit/Eyebrow.h"
#include "Views/Kit/Group2.h"
#include "Views/Kit/Page.h"
#include "Views/Kit/ScreenTitle.h"
#include "Views/Kit/StageTrack.h"
#include "Views/Kit/StatusPill.h"
#include "Views/Library/FirstRun.h"
#include "Views/Library/LibraryView.h"
#include "Views/Library/SignInPrompt.h"
#include "Views/Library/VideoMenu.h"
#include "Views/Library/VideoRow.h"
#include "Views/Places/PasteLinkBar.h"
#include "Views/Root/Spinner.h"
#include "Views/Shell/NeedsYou.h"

#include "../support/TestMain.h"
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtMath>
#include <QtTest>

using namespace tavo;

namespace {

Job job(const QString &status, std::optional<QString> message = std::nullopt)
{
    Job j;
    j.id = QStringLiteral("j-") + status;
    j.videoId = QStringLiteral("v1");
    j.status = status;
    j.stage = QStringLiteral("render");
    j.progress = 40;
    j.message = std::move(message);
    return j;
}

QStringList menuItems(QMenu &menu)
{
    QStringList items;
    for (QAction *action : menu.actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return items;
}

} // namespace

class LibraryTest : public QObject {
    Q_OBJECT

    librarytest::ShellStore m_shell;
    AppModel &store() { return m_shell.store(); }

private Q_SLOTS:
    void init() { m_shell.renew(); }
    void cleanup() { m_shell.reset(); }

    void summary_data()
    {
        QTest::addColumn<qint64>("videos");
        QTest::addColumn<qint64>("clips");
        QTest::addColumn<QString>("text");
        QTest::newRow("one, none") << qint64(1) << qint64(0) << QStringLiteral("1 video · 0 clips");
        QTest::newRow("three, one") << qint64(3) << qint64(1) << QStringLiteral("3 videos · 1 clip");
        QTest::newRow("no grouping") << qint64(1200) << qint64(5) << QStringLiteral("1200 videos · 5 clips");
    }
    void summary()
    {
        QFETCH(qint64, videos);
        QFETCH(qint64, clips);
        QFETCH(QString, text);
        QCOMPARE(LibraryView::summary(videos, clips), text);
    }

    // Only clips that are "ready" with a rendered file count as finished.
    void finishedClips()
    {
        Clip c = roottest::clip(QStringLiteral("c"), QStringLiteral("v"), QStringLiteral("ready"),
                                QStringLiteral("unreviewed"));
        QVERIFY(VideoRow::isFinished(c));
        c.status = QStringLiteral("rendering");
        QVERIFY(!VideoRow::isFinished(c));
        c.status = QStringLiteral("ready");
        c.path.reset();
        QVERIFY(!VideoRow::isFinished(c));
    }

    void metaLine()
    {
        const QDateTime now = QDateTime(QDate(2026, 12, 1), QTime(13, 0), QTimeZone::utc());
        Video v = roottest::video(QStringLiteral("v"), QStringLiteral("w1"), QStringLiteral("T"));
        v.channel = QStringLiteral("The Show");
        v.durationS = 3737;
        v.createdAt = QStringLiteral("2026-12-01T10:00:00Z");
        QCOMPARE(VideoRow::meta(v, now), QStringLiteral("The Show · 1:02:17 · 3 hours ago"));
        // Absent and empty parts are left out; an unreadable date says nothing, a bad duration its dash.
        v.channel = QString();
        v.durationS = -4;
        v.createdAt = QStringLiteral("yesterday");
        QCOMPARE(VideoRow::meta(v, now), QStringLiteral("–"));
        v.durationS.reset();
        QCOMPARE(VideoRow::meta(v, now), QString());
    }

    // The fan keeps posters only, at most three, each turned and moved by its place.
    void clipStackCards()
    {
        auto withPoster = [](const QString &id, bool poster) {
            Clip c = roottest::clip(id, QStringLiteral("v"), QStringLiteral("ready"), QStringLiteral("unreviewed"));
            if (poster)
                c.posterPath = QStringLiteral("/posters/") + id + QStringLiteral(".jpg");
            return c;
        };
        const QList<ClipStack::Card> one = ClipStack::cards({withPoster("a", false), withPoster("b", true)});
        QCOMPARE(one, (QList<ClipStack::Card>{{QStringLiteral("b"), QStringLiteral("/posters/b.jpg"), -7, -13}}));
        QList<Clip> five;
        for (const char *id : {"a", "b", "c", "d", "e"})
            five << withPoster(QString::fromLatin1(id), true);
        const QList<ClipStack::Card> three = ClipStack::cards(five);
        QCOMPARE(three.size(), 3);
        QCOMPARE(three.at(0).clipId, QStringLiteral("a"));
        QCOMPARE(three.at(1).rotation, 0.0);
        QCOMPARE(three.at(2).offsetX, 13.0);
        QCOMPARE(three.at(2).rotation, 7.0);
    }

    void videoMenu_data()
    {
        QTest::addColumn<std::optional<QString>>("url");
        QTest::addColumn<std::optional<QString>>("status");
        QTest::addColumn<QStringList>("items");
        const QString show = QStringLiteral("Show in Folder"), open = QStringLiteral("Open on YouTube"),
                      remove = QStringLiteral("Remove from Library"), trash = QStringLiteral("Move to Trash");
        QTest::newRow("no link, no job") << std::optional<QString>() << std::optional<QString>()
                                         << QStringList{show, "-", "-", remove, trash};
        QTest::newRow("web link, running") << std::optional<QString>("https://youtu.be/abc")
                                           << std::optional<QString>("running")
                                           << QStringList{show, open, "-", "Stop", "-", remove, trash};
        QTest::newRow("queued") << std::optional<QString>() << std::optional<QString>("queued")
                                << QStringList{show, "-", "Stop", "-", remove, trash};
        QTest::newRow("failed") << std::optional<QString>("http://example.com/x")
                                << std::optional<QString>("failed")
                                << QStringList{show, open, "-", "Cut Again", "-", remove, trash};
        QTest::newRow("a file link is no web address")
            << std::optional<QString>("file:///videos/talk.mp4") << std::optional<QString>("succeeded")
            << QStringList{show, "-", "Cut Again", "-", remove, trash};
        QTest::newRow("no host") << std::optional<QString>("https:///path") << std::optional<QString>("canceled")
                                 << QStringList{show, "-", "Cut Again", "-", remove, trash};
    }
    void videoMenu()
    {
        QFETCH(std::optional<QString>, url);
        QFETCH(std::optional<QString>, status);
        QFETCH(QStringList, items);
        Video v = roottest::video(QStringLiteral("v1"), QStringLiteral("w1"), QStringLiteral("Episode one"));
        v.url = url;
        if (status)
            v.latestJob = job(*status);
        QMenu menu;
        VideoMenu::fill(&menu, store(), v);
        QCOMPARE(menuItems(menu), items);
    }

    // Reveal and open go through the store's checked paths; the job and delete items run store operations
    // (here without an engine, so each ends in the store's banner).
    void videoMenuActions()
    {
        Video v = roottest::video(QStringLiteral("v1"), QStringLiteral("w1"), QStringLiteral("Episode one"));
        v.folder = QStringLiteral("/library/w1/v1");
        v.url = QStringLiteral("https://youtu.be/abc");
        v.latestJob = job(QStringLiteral("running"));
        QList<QUrl> revealed, opened;
        store().setRevealer([&](const QUrl &url) { revealed << url; });
        store().setBrowserOpener([&](const QUrl &url) { opened << url; });
        QMenu menu;
        VideoMenu::fill(&menu, store(), v);
        auto trigger = [&](const QString &text) {
            for (QAction *action : menu.actions()) {
                if (action->text() == text)
                    action->trigger();
            }
        };
        trigger(QStringLiteral("Show in Folder"));
        trigger(QStringLiteral("Open on YouTube"));
        QCOMPARE(revealed, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/library/w1/v1"))});
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://youtu.be/abc"))});
        store().setSelection(SidebarItem::video(QStringLiteral("v1")));
        trigger(QStringLiteral("Move to Trash"));
        // Deleting the shown video goes back to the library before the engine answers.
        QCOMPARE(store().selection(), std::optional(SidebarItem::of(SidebarItem::Kind::Library)));
        QCOMPARE(store().banner()->message, QStringLiteral("The engine isn't running yet."));
    }

    // The page: client name, summary, inbox and rows; a client without videos gets the first-run screen.
    void libraryPage()
    {
        // A row shows the clips of its video's latest job.
        Snapshot first = roottest::twoClients(2);
        first.videos[0].latestJob = job(QStringLiteral("succeeded"));
        for (Clip &clip : first.clips)
            clip.jobId = first.videos[0].latestJob->id;
        store().apply(first);
        LibraryView view(store());
        view.resize(1000, 700);
        QVERIFY(roottest::showActive(&view));
        QVERIFY(!view.showsFirstRun());
        QCOMPARE(view.page()->title()->shownTitle(), QStringLiteral("ACME"));
        // c1, c2, c4, c5 are ready with files; c3 is rendering.
        QCOMPARE(view.page()->title()->shownSubtitle(), std::optional<QString>("1 video · 4 clips"));
        QCOMPARE(view.videosGroup()->heading()->shownTrailing(), std::optional<QString>("1"));
        QTRY_VERIFY(view.videoList()->row(QStringLiteral("v1")));
        VideoRow *row = view.videoList()->row(QStringLiteral("v1"));
        QCOMPARE(row->titleLabel()->text(), QStringLiteral("Episode one"));
        QVERIFY(row->clipStack()->isVisibleTo(row));
        QVERIFY(row->statusPill()->isVisibleTo(row));
        QVERIFY(!row->stageTrack()->isVisibleTo(row));

        // A snapshot that changes the job updates the same row in place.
        Snapshot next = roottest::twoClients(3);
        next.videos[0].latestJob = job(QStringLiteral("running"));
        store().apply(next);
        QCOMPARE(view.videoList()->row(QStringLiteral("v1")), row);
        QVERIFY(row->stageTrack()->isVisibleTo(row));
        QCOMPARE(row->jobLine()->text(), QStringLiteral("Queued"));
        next.rev = 4;
        next.videos[0].latestJob = job(QStringLiteral("failed"));
        next.videos[0].latestJob->error = EngineErrorBody{QStringLiteral("download_failed"),
                                                          QStringLiteral("The link could not be read.")};
        store().apply(next);
        QVERIFY(!row->stageTrack()->isVisibleTo(row));
        QVERIFY(row->errorLine()->isVisibleTo(row));
        QCOMPARE(row->errorLine()->text(), QStringLiteral("The link could not be read."));
        QVERIFY(row->statusPill()->isVisibleTo(row));

        // Without any client: every video, titled "Library". A chosen client that is gone: the first.
        store().setWorkspaceId(QStringLiteral("gone"));
        QCOMPARE(view.page()->title()->shownTitle(), QStringLiteral("ACME"));

        // Choosing a client without videos shows the first-run screen in place of the page.
        Snapshot empty = roottest::twoClients(5);
        empty.videos.removeLast();
        store().apply(empty);
        store().select(empty.workspaces.at(1));
        QVERIFY(view.showsFirstRun());
    }

    // A client's name far longer than a name takes the title's few lines at most and ends in "…": the paste
    // bar and the videos stay on the first screen. A name of a few words in the narrowest page still goes on
    // to more lines whole.
    void aLongClientNameKeepsThePageInView()
    {
        Snapshot snapshot = roottest::twoClients(2);
        QString longName;
        while (longName.size() < 500)
            longName += QStringLiteral("Kanzlei Müller Rechtsanwälte und Notare ");
        snapshot.workspaces[0].name = longName.left(500);
        store().apply(snapshot);
        LibraryView view(store());
        view.resize(1000, 700);
        QVERIFY(roottest::showActive(&view));
        QCOMPARE(view.page()->title()->shownTitle(), longName.left(500).toUpper());
        QTRY_VERIFY(view.videoList()->row(QStringLiteral("v1")));
        const QRect bar(view.pasteLinkBar()->mapTo(&view, QPoint(0, 0)), view.pasteLinkBar()->size());
        QVERIFY2(view.rect().contains(bar), qPrintable(QStringLiteral("the bar at %1").arg(bar.y())));
        VideoRow *row = view.videoList()->row(QStringLiteral("v1"));
        QVERIFY(row->mapTo(&view, QPoint(0, 0)).y() < view.height());
        const ThemedLabel *heading = view.page()->title()->titleLabel();
        const QMargins margins = heading->contentsMargins();
        const int lines = qCeil(QFontMetricsF(heading->font()).lineSpacing() * ScreenTitle::kTitleLines);
        QCOMPARE(heading->height(), lines + margins.top() + margins.bottom());
        auto *title = qobject_cast<const ClampedLabel *>(heading);
        QVERIFY(title);
        QCOMPARE(title->shownLines().size(), qsizetype(ScreenTitle::kTitleLines));
        QVERIFY(title->isClamped());
        QVERIFY(title->shownLines().last().endsWith(u'\u2026'));

        // A name of a few words that does not fit one line in the narrowest page: nothing left out.
        snapshot.rev = 3;
        snapshot.workspaces[0].name = QStringLiteral("Kanzlei Müller Rechtsanwälte und Notare");
        store().apply(snapshot);
        view.resize(620, 700);
        QTRY_VERIFY(title->shownLines().size() > 1);
        QVERIFY2(!title->isClamped(), qPrintable(title->shownLines().join(u'|')));
    }

    // Typed text survives snapshots, in the bar and on the first-run screen.
    void typedTextSurvives()
    {
        LibraryView view(store());
        QVERIFY(roottest::showActive(&view));
        view.pasteLinkBar()->field()->setText(QStringLiteral("https://youtu.be/typing"));
        store().apply(roottest::twoClients(2));
        QCOMPARE(view.pasteLinkBar()->field()->text(), QStringLiteral("https://youtu.be/typing"));

        Snapshot none = roottest::twoClients(3);
        none.videos.clear();
        none.clips.clear();
        store().apply(none);
        QVERIFY(view.showsFirstRun());
        view.firstRun()->field()->setText(QStringLiteral("half a li"));
        none.rev = 4;
        none.workspaces[0].name = QStringLiteral("Acme Inc");
        store().apply(none);
        QCOMPARE(view.firstRun()->field()->text(), QStringLiteral("half a li"));
    }

    // Hundreds of videos build only the rows near the view; scrolling builds more.
    void rowsAreMadeAsTheyNearTheView()
    {
        Snapshot many = roottest::twoClients(2);
        many.videos.clear();
        many.clips.clear();
        for (int i = 0; i < 300; ++i)
            many.videos << roottest::video(QStringLiteral("v%1").arg(i), QStringLiteral("w1"),
                                           QStringLiteral("Video %1").arg(i));
        store().apply(many);
        LibraryView view(store());
        view.resize(1000, 700);
        QVERIFY(roottest::showActive(&view));
        QTRY_VERIFY(view.videoList()->builtRows() > 0);
        const int first = view.videoList()->builtRows();
        QVERIFY2(first < 40, qPrintable(QString::number(first)));
        QVERIFY(view.videoList()->row(QStringLiteral("v0")));
        QVERIFY(!view.videoList()->row(QStringLiteral("v299")));
        QScrollBar *bar = view.page()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QTRY_VERIFY(view.videoList()->row(QStringLiteral("v299")));
        QVERIFY(view.videoList()->builtRows() < 300);
    }

    void firstRunSubmit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<std::optional<QString>>("link");
        QTest::addColumn<QString>("left");
        QTest::newRow("trimmed") << QStringLiteral("  https://youtu.be/x \t") << true
                                 << std::optional<QString>("https://youtu.be/x") << QString();
        QTest::newRow("spaces only") << QStringLiteral("   ") << false << std::optional<QString>()
                                     << QStringLiteral("   ");
        QTest::newRow("line breaks only") << QStringLiteral("\n\n") << true << std::optional<QString>()
                                          << QStringLiteral("\n\n");
        QTest::newRow("any text") << QStringLiteral("my talk") << true << std::optional<QString>("my talk")
                                  << QString();
    }
    void firstRunSubmit()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        QFETCH(std::optional<QString>, link);
        QFETCH(QString, left);
        FirstRun first(store());
        // A line edit drops line breaks as typed; set the text as a paste would reach the model.
        first.field()->setText(typed);
        if (first.field()->text() != typed)
            QSKIP("the field does not hold this text");
        QCOMPARE(first.cutButton()->isEnabled(), enabled);
        first.submit();
        QCOMPARE(store().playground() ? std::optional(store().playground()->link) : std::nullopt, link);
        if (link)
            QVERIFY(!store().playground()->file && !store().playground()->videoId);
        QCOMPARE(first.field()->text(), left);
    }

    // The explanation under the headline shows whole and centred, at the default window size and narrower.
    void firstRunExplanationShowsWhole()
    {
        const QString sentence =
            QStringLiteral("Paste a podcast, interview or talk. tavo finds the moments worth "
                           "posting and turns them into captioned vertical clips.");
        FirstRun first(store());
        QLabel *label = nullptr;
        for (QLabel *candidate : first.findChildren<QLabel *>()) {
            if (candidate->text() == sentence)
                label = candidate;
        }
        QVERIFY(label);
        for (const int width : {1040, 700, 420}) {
            first.resize(width, 700);
            QVERIFY(roottest::showActive(&first));
            QApplication::processEvents();
            const QString why = roottest::notShownWhole(label, sentence);
            QVERIFY2(why.isEmpty(), qPrintable(QString::number(width) + QStringLiteral(": ") + why));
            if (width == 1040)
                testsupport::saveScreenshot(&first, QStringLiteral("first-run"));
            QVERIFY(qAbs(label->geometry().center().x() - first.width() / 2) <= 1);
        }
    }

    // The link box takes its 540 points at the default window size and shows its placeholder whole,
    // centred; in a narrow window it gives way to the page's padding.
    void firstRunLinkBoxShowsItsPlaceholder()
    {
        FirstRun first(store());
        QLineEdit *field = first.field();
        const QString placeholder = QStringLiteral("Paste a YouTube link to cut it");
        QCOMPARE(field->placeholderText(), placeholder);
        for (const int width : {1040, 700, 420}) {
            first.resize(width, 700);
            QVERIFY(roottest::showActive(&first));
            QApplication::processEvents();
            QWidget *box = first.linkBox();
            if (width == 1040)
                testsupport::saveScreenshot(&first, QStringLiteral("first-run-link-box"));
            QCOMPARE(box->width(), std::min(540, width - 80));
            QVERIFY(qAbs(box->geometry().center().x() - first.width() / 2) <= 1);
            if (width == 420)
                continue;
            // The line edit keeps 2 pixels of its own on either side of the text.
            const int room = field->contentsRect().width() - 4;
            const int needed = field->fontMetrics().horizontalAdvance(placeholder);
            QVERIFY2(room >= needed,
                     qPrintable(QStringLiteral("%1: %2 for %3").arg(width).arg(room).arg(needed)));
        }
    }

    // Signed out: the large prompt with its fixed sentence, a blank hint that keeps its height; signing in
    // shows the progress form, and the link box comes once signed in.
    void firstRunSignedOut()
    {
        store().setSignedIn(false);
        FirstRun first(store());
        first.resize(900, 700);
        QVERIFY(roottest::showActive(&first));
        QVERIFY(first.signInPrompt()->isVisible());
        QVERIFY(!first.linkBox()->isVisible());
        QCOMPARE(first.signInPrompt()->line()->text(), SignInPrompt::largeLine());
        QCOMPARE(first.hint()->text(), QStringLiteral(" "));
        QVERIFY(first.hint()->height() > 0);
        store().setSigningIn(true);
        QVERIFY(first.signInPrompt()->spinner()->isVisible());
        QVERIFY(!first.signInPrompt()->button()->isVisible());
        QCOMPARE(first.signInPrompt()->waitingLine()->font().pointSizeF(),
                 Font::system(13).pointSizeF());
        store().setSigningIn(false);
        store().setSignedIn(true);
        QVERIFY(first.linkBox()->isVisible());
        QCOMPARE(first.hint()->text(), QStringLiteral("Or drop a video file anywhere in this window."));
    }

    // The small prompt shows its caller's reason; the bar's says why to sign in.
    void smallSignInPrompt()
    {
        store().setSignedIn(false);
        SignInPrompt prompt(store(), false, QStringLiteral("Sign in to publish."));
        QCOMPARE(prompt.line()->text(), QStringLiteral("Sign in to publish."));
        PasteLinkBar bar(store());
        auto *small = qobject_cast<SignInPrompt *>(bar.signInPrompt());
        QVERIFY(small && !small->isLarge());
        QCOMPARE(small->line()->text(), QStringLiteral("Sign in to start cutting."));
        store().setSigningIn(true);
        QVERIFY(prompt.spinner()->isVisibleTo(&prompt));
        QCOMPARE(prompt.waitingLine()->font().pointSizeF(), Font::system(12).pointSizeF());
    }
};

TAVO_TEST_MAIN(LibraryTest)
#include "test_library.moc"
