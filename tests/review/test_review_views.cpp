// The review screens against a store fed by hand: the queue decided and walked by key (and never from a
// text field), the picture request sheet's rules and keys, the export of real files into temporary
// folders, the approved grid and its panel, the review link row and the send sheet.
#include "../store_ops/Fixtures.h"
#include "../support/Screenshots.h"
#include "../views_root/RootFixtures.h"

#include "Common/LocaleFormat.h"
#include "Views/Clips/ClipCard.h"
#include "Views/Clips/ClipInspector.h"
#include "Views/Clips/DecisionButtons.h"
#include "Views/Kit/EmptyState.h"
#include "Views/Kit/Page.h"
#include "Views/Kit/RelativeClock.h"
#include "Views/Kit/ScreenTitle.h"
#include "Views/Kit/SheetFooter.h"
#include "Views/Kit/SidePanel.h"
#include "Views/Kit/ThemedLabel.h"
#include "Views/Players/ClipPlayer.h"
#include "Views/Players/PlayerMemory.h"
#include "Views/Review/ApprovedExport.h"
#include "Views/Review/ApprovedView.h"
#include "Views/Review/NoteField.h"
#include "Views/Review/ReviewLinkRow.h"
#include "Views/Review/ReviewTexts.h"
#include "Views/Review/ReviewView.h"
#include "Views/Review/SendReviewSheet.h"
#include "Views/Root/RootView.h"
#include "Views/Sheets/ResourceRequestSheet.h"

#include "../support/PictureChecks.h"
#include "../support/TestMain.h"
#include <QAbstractButton>
#include <QApplication>
#include <QAudioOutput>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMediaPlayer>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

using namespace tavo;

namespace {

// `content` as the whole of `window`, which takes `size` when one is given; answers `content`.
template <class Content> Content *filling(QWidget &window, Content *content, QSize size = {})
{
    (new QVBoxLayout(&window))->addWidget(content);
    // The default QSize is (-1, -1), which is not valid, so a call without a size leaves the
    // window to the size its layout asks for.
    if (size.isValid())
        window.resize(size);
    // Handing the content back lets a test build the screen and keep a typed pointer to it in one
    // expression. The layout has made it a child of the window, so the window deletes it unless
    // the test does so earlier.
    return content;
}

// A ready clip that still waits for a decision. The number fills the id to two digits, the rank
// and the title: queued(3) is "q03", rank 3, "Clip number 3". The tests read the clip back by
// these, so a change of the pattern breaks their literals.
Clip queued(int n, const QString &videoId = QStringLiteral("v1"))
{
    Clip c = roottest::clip(QStringLiteral("q%1").arg(n, 2, 10, QLatin1Char('0')), videoId,
                            QStringLiteral("ready"), QStringLiteral("unreviewed"));
    c.rank = n;
    c.title = QStringLiteral("Clip number %1").arg(n);
    return c;
}

// One client "Harbor" with one video and `count` clips waiting, plus `extra` clips as given.
Snapshot queueOf(qint64 rev, int count, const QList<Clip> &extra = {})
{
    // The revision given here is a placeholder in the tests that go through feed(), which stamps
    // its own. With a count of 0 the snapshot holds just the extra clips, which is how the
    // approved screens and the odd queues are built.
    Snapshot s;
    s.rev = rev;
    s.workspaces = {roottest::client(QStringLiteral("w1"), QStringLiteral("Harbor"))};
    s.videos = {roottest::video(QStringLiteral("v1"), QStringLiteral("w1"), QStringLiteral("Episode one"))};
    // Counts from 1, so that "q01" is the clip the screen calls "1 of n". The extra clips follow
    // the numbered ones.
    for (int i = 1; i <= count; ++i)
        s.clips << queued(i);
    s.clips << extra;
    return s;
}

// A render at 40 percent for video v1, the one video queueOf() makes. Set as that video's latest
// job, it turns an empty queue from "caught up" into "waiting".
Job runningJob()
{
    Job job;
    job.id = QStringLiteral("j1");
    job.videoId = QStringLiteral("v1");
    job.status = QStringLiteral("running");
    job.stage = QStringLiteral("render");
    job.progress = 40;
    return job;
}

// Sends one key press (and its release) to the focus widget, as typing does.
void typeKey(Qt::Key key, const QString &text = {}, bool autoRepeat = false)
{
    // The focus widget is asked for at the moment of the key, not passed in, so a test also proves
    // that the screen holds the focus when its keys work.
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text, autoRepeat);
    // Qt offers a key as a ShortcutOverride before it delivers the press, and a screen may act at
    // that stage. It is therefore sent first, although it is built second.
    QKeyEvent override(QEvent::ShortcutOverride, key, Qt::NoModifier, text, autoRepeat);
    QApplication::sendEvent(focus, &override);
    // The override may already have moved or removed the focus. The press then goes to the widget
    // that has it now, and with no focus left there is nobody to send it to.
    if (!QApplication::focusWidget())
        return;
    QApplication::sendEvent(QApplication::focusWidget(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text, autoRepeat);
    // The press can close or rebuild the focused widget too, so the focus is looked up once more
    // before the release instead of using the earlier pointer.
    if (QApplication::focusWidget())
        QApplication::sendEvent(QApplication::focusWidget(), &release);
}

// The whole content of a file. One that cannot be opened answers a marker text instead of an empty
// array, so a missing export does not compare equal to an empty file and the failure message shows
// what happened.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // The parent folders are made first, so a test can write "one/talk-1.mp4" into a fresh
    // temporary folder. The answer is true only when the file opened and took the full number of
    // bytes.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An approved, ready clip of video v1 whose path is a file the test chooses. The creation time
// matters where the approved screen sorts its clips newest first; tests that hand a list straight
// to the export leave it empty.
Clip fileClip(const QString &id, const QString &path, const QString &createdAt)
{
    Clip c = roottest::clip(id, QStringLiteral("v1"), QStringLiteral("ready"), QStringLiteral("approved"));
    c.path = path;
    c.createdAt = createdAt;
    return c;
}

} // namespace

class ReviewViewsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<opstest::Home> m_home;
    // Filled once in initTestCase() and only read afterwards, so the rows of the data-driven tests
    // can share it and run in any order.
    QTemporaryDir m_pictures; // files given to the picture request sheet
    // Made anew by init() and dropped by cleanup(). It works with a client taken from m_engine,
    // which is why the two are released in a fixed order.
    std::unique_ptr<AppModel> m_store;
    std::unique_ptr<opstest::HeldEngine> m_engine;
    // The addresses the store was asked to show in the file manager, in order. init() empties the
    // list and puts a recorder in place of the real action.
    QList<QUrl> m_revealed;
    QList<QUrl> m_opened;

    // Valid between init() and cleanup(). A data function that ran before the first init() could
    // not use it.
    AppModel &store() { return *m_store; }
    // Gives the store a snapshot as the engine would. The snapshot is taken by value, so a test
    // can keep its own copy, change one field and feed it again without minding the revision.
    void feed(Snapshot s)
    {
        // One above what the store holds: 1 when it holds none yet, 5 when it holds 4. Whatever
        // revision the test's snapshot carries is overwritten.
        s.rev = store().rev().value_or(0) + 1;
        store().apply(s);
    }

    // A window holding the screen beside a text field, shown active with the screen's form focused.
    struct Window {
        // The window owns both the field and the view, so they go with it at the end of the test,
        // before cleanup() takes the store from under the view.
        QWidget window;
        QLineEdit *field;
        ReviewView *view;
        explicit Window(AppModel &store)
        {
            auto *column = new QVBoxLayout(&window);
            // Placed above the screen so that there is somewhere else for the focus to be:
            // noKeyActsFromATextField() types here to show that the review keys stay out of a text
            // field.
            field = new QLineEdit(&window);
            column->addWidget(field);
            view = new ReviewView(store, &window);
            column->addWidget(view);
            window.resize(1100, 800);
        }
    };

    // The approved grid with two clips, shown in a window, for the tests of a card that leaves.
    struct ApprovedWindow {
        // Owns the view. The struct is built on the stack of a test, so the view is gone before
        // cleanup() releases the store.
        QWidget window;
        ApprovedView *view;
        Snapshot snapshot;
        explicit ApprovedWindow(ReviewViewsTest &test)
        {
            // Both clips are the same but for their id, so the tests can tell them apart by "a1"
            // and "a2" alone. "a1" is the one that leaves.
            Clip a1 = roottest::clip(QStringLiteral("a1"), QStringLiteral("v1"), QStringLiteral("ready"),
                                     QStringLiteral("approved"));
            Clip a2 = a1;
            a2.id = QStringLiteral("a2");
            snapshot = queueOf(0, 0, {a1, a2});
            // Fed before the view is built, so the view finds the two approved clips from the
            // start. The snapshot is kept as a member because withoutFirst() derives the later one
            // from it.
            test.feed(snapshot);
            view = filling(window, new ApprovedView(test.store(), &window), {1200, 800});
        }
        // Shown and active, with its cards: they come in the turn after the page has painted.
        bool show()
        {
            // Looking up a card before this has answered true may find none. The wait ends as soon
            // as both cards exist and answers false if they do not come in time.
            return roottest::showActive(&window) &&
                   QTest::qWaitFor([this] { return view->cards().size() == 2; });
        }
        // The next snapshot, with "a1" gone, as a copy. The one kept here is unchanged, and
        // nothing happens on screen until the test feeds the result.
        Snapshot withoutFirst() const
        {
            Snapshot s = snapshot;
            s.clips.removeIf([](const Clip &c) { return c.id == u"a1"; });
            return s;
        }
    };

    // Opens the card's context menu as a right click does; `whileOpen` runs once the menu is on screen.
    static void openMenu(ClipCard *card, std::function<void(QMenu *)> whileOpen)
    {
        // Queued before the event is sent, because the menu may run an event loop of its own
        // inside sendEvent() and the callback has to fire in there. The card is the timer's
        // context: should it be deleted first, the callback is dropped with it.
        QTimer::singleShot(0, card, [whileOpen] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            whileOpen(menu);
        });
        // The middle of the card is given both in its own coordinates and on the screen, as a real
        // right click carries them.
        const QPoint at = card->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, card->mapToGlobal(at));
        QApplication::sendEvent(card, &event);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The home comes before any store is made and is released in cleanupTestCase(), after the
        // last one is gone.
        m_home = std::make_unique<opstest::Home>();
        QVERIFY(m_pictures.isValid());
        // Answers false for a short write as well as for a file that would not open, so a
        // half-made sample stops the run here and not as a puzzling failure in a later test.
        const auto write = [this](const QString &name, const QByteArray &bytes) {
            QFile file(m_pictures.filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        // One small picture in two formats: the PNG is the one the sheet takes, the PPM a real
        // picture in a format it refuses. The pair shows that the refusal is about the format and
        // not about a broken file.
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(m_pictures.filePath(QStringLiteral("guest.png")), "PNG"));
        QVERIFY(picture.save(m_pictures.filePath(QStringLiteral("map.ppm")), "PPM"));
        // Just a header line, enough for a file that is plainly no picture.
        QVERIFY(write(QStringLiteral("brief.pdf"), "%PDF-1.7\n"));
        // A TIFF of one 64 x 64 directory compressed as JPEG (7).
        QVERIFY(write(QStringLiteral("scan.tif"),
                      QByteArray::fromHex("49492a000800000003000001030001000000400000000101030001000000"
                                          "400000000301030001000000070000000000000000")));
        // 265 bytes whose lossy header claims 14263 x 14263 pixels.
        QByteArray bomb = QByteArray::fromHex("52494646010100005745425056503820f5000000500b009d012ab737b737");
        // Padded with zeros to 265 bytes in all. The file has to stay tiny, because the test is
        // about the size the header claims, not about the size on disk.
        bomb.append(QByteArray(265 - bomb.size(), '\0'));
        QVERIFY(write(QStringLiteral("bomb.webp"), bomb));
        // A directory where a file is expected, for the row in which a folder is chosen.
        QVERIFY(QDir(m_pictures.path()).mkdir(QStringLiteral("folder")));
    }

    // A store of each test's own, on an engine that holds what it is sent: a decision shows while it is in
    // flight, and nothing one test left in flight is laid over the next one's clips.
    void init()
    {
        m_revealed.clear();
        m_opened.clear();
        // A store per test also means that banners, later requests and the chosen screen start
        // afresh, so no test depends on the one before it.
        m_store = opstest::quietStore();
        roottest::enterShell(store());
        // Revealing a folder and opening an address are recorded here instead of being handed to
        // the desktop, so the run opens no windows of other programs and the tests can compare
        // what was asked for.
        store().setRevealer([this](const QUrl &url) { m_revealed << url; });
        store().setBrowserOpener([this](const QUrl &url) { m_opened << url; });
        // Several tests prove that closing a sheet put nothing off by finding this set empty, so
        // it has to start empty.
        store().setLaterRequests({});
        store().setSignedIn(true);
        // The engine is made after the store and joined to it last. Tests that need the engine to
        // be away replace the client with null.
        m_engine = std::make_unique<opstest::HeldEngine>();
        store().setClient(m_engine->client());
    }

    void cleanup()
    {
        // The store goes first, since it still holds the client of this engine; the other order
        // would leave it with a client whose engine is gone.
        m_store.reset();
        m_engine.reset();
    }

    void cleanupTestCase() { m_home.reset(); }

    // ------------------------------------------------------------------ texts

    void countTexts()
    {
        // Only a count of exactly 1 takes the singular; 0 reads "0 clips". The other texts that
        // carry a count follow the same rule.
        QCOMPARE(ReviewTexts::clipsText(0), QStringLiteral("0 clips"));
        QCOMPARE(ReviewTexts::clipsText(1), QStringLiteral("1 clip"));
        QCOMPARE(ReviewTexts::reviewActionLabel(4), QStringLiteral("Review 4 clips"));
        QCOMPARE(ReviewTexts::reviewActionLabel(1), QStringLiteral("Review 1 clip"));
        QVERIFY(ReviewTexts::approvedSubtitle(1).startsWith(QStringLiteral("1 clip ready to post. ")));
        QVERIFY(ReviewTexts::approvedSubtitle(3).startsWith(QStringLiteral("3 clips ready to post. ")));
        // The banner's two parts are the number of files copied and the list of failures. The
        // failure sentence is left out when that list is empty.
        QCOMPARE(ApprovedExport::bannerText({0, {}}), QStringLiteral("Exported 0 clips"));
        QCOMPARE(ApprovedExport::bannerText({1, {}}), QStringLiteral("Exported 1 clip"));
        // Two failures are counted, but only the first is quoted, so the banner stays short
        // however many copies fail.
        QCOMPARE(ApprovedExport::bannerText(
                     {1, {QStringLiteral("“a.mp4”: Permission denied"), QStringLiteral("b")}}),
                 QStringLiteral("Exported 1 clip. 2 clips couldn't be copied: “a.mp4”: Permission denied"));
        // The noun follows the total and not the chosen number: "1 of 1 clip", but "2 of 5 clips".
        QCOMPARE(ReviewTexts::choiceHeader(0, 0), QStringLiteral("0 of 0 clips"));
        QCOMPARE(ReviewTexts::choiceHeader(1, 1), QStringLiteral("1 of 1 clip"));
        QCOMPARE(ReviewTexts::choiceHeader(2, 5), QStringLiteral("2 of 5 clips"));
        // The number goes before the extension. A name without a dot gets it at the end, and a
        // leading dot does not start an extension: ".hidden" becomes ".hidden (2)", not "
        // (2).hidden".
        QCOMPARE(ApprovedExport::numberedName(QStringLiteral("clip.mp4"), 2), QStringLiteral("clip (2).mp4"));
        QCOMPARE(ApprovedExport::numberedName(QStringLiteral("clip"), 3), QStringLiteral("clip (3)"));
        QCOMPARE(ApprovedExport::numberedName(QStringLiteral(".hidden"), 2), QStringLiteral(".hidden (2)"));
    }

    void kindPhrase_data()
    {
        // The kind is matched letter for letter. "Photo" and "LOGO" are therefore as unknown as
        // "page", and an unknown kind falls back to "a screenshot" instead of leaving a gap in the
        // sentence.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("phrase");
        QTest::newRow("photo") << "photo"
                               << "a photo";
        QTest::newRow("logo") << "logo"
                              << "a logo";
        QTest::newRow("Photo") << "Photo"
                               << "a screenshot";
        QTest::newRow("LOGO") << "LOGO"
                              << "a screenshot";
        QTest::newRow("other") << "page"
                               << "a screenshot";
    }
    void kindPhrase()
    {
        QFETCH(QString, kind);
        QFETCH(QString, phrase);
        QCOMPARE(ResourceRequestSheet::kindPhrase(kind), phrase);
    }

    void clock_data()
    {
        // Seconds are rounded to whole ones before they are split, so 59.5 becomes 60 and reads
        // "1:00", not "0:60". There is no hour part: 3725 is 62 minutes and 5 seconds. Negative
        // values and NaN read "0:00".
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "0:00";
        QTest::newRow("59.5") << 59.5 << "1:00";
        QTest::newRow("125.4") << 125.4 << "2:05";
        QTest::newRow("3725") << 3725.0 << "62:05";
        QTest::newRow("-2") << -2.0 << "0:00";
        QTest::newRow("-0.5") << -0.5 << "0:00";
        QTest::newRow("nan") << std::nan("") << "0:00";
    }
    void clock()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(ResourceRequestSheet::clock(seconds), text);
    }

    void ready_data()
    {
        // One of the three is enough: a file, a link or a note. Spaces and tabs alone count as
        // nothing given, while a line break in the note counts as content, so the rule is not the
        // same as trimming all white space.
        QTest::addColumn<bool>("file");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("ready");
        QTest::newRow("nothing") << false << ""
                                 << "" << false;
        QTest::newRow("a file alone") << true << ""
                                      << "" << true;
        QTest::newRow("spaces and tabs") << false << " \t "
                                         << "\t" << false;
        QTest::newRow("a link with spaces") << false << "  https://a.test/x  "
                                            << "" << true;
        QTest::newRow("a note") << false << ""
                                << " a mug " << true;
        QTest::newRow("line breaks count") << false << ""
                                           << "\n"
                                           << true;
        // A typed link that is not a web link enables "Use This" all the same: pressing it says what is wrong
        // (see junkLinkIsRefusedInTheSheet).
        QTest::newRow("junk link") << false << "asdf ;; not-a-url"
                                   << "" << true;
        QTest::newRow("junk link with a note") << false << "asdf"
                                               << "a mug" << true;
        QTest::newRow("junk link with a file") << true << "not a link"
                                               << "" << true;
        QTest::newRow("no scheme") << false << "www.acme.test/logo.png"
                                   << "" << true;
        QTest::newRow("not the web") << false << "file:///etc/passwd"
                                     << "" << true;
        QTest::newRow("no host") << false << "https://"
                                 << "" << true;
    }
    void ready()
    {
        QFETCH(bool, file);
        QFETCH(QString, link);
        QFETCH(QString, note);
        QFETCH(bool, ready);
        // The file named here is not created by the test: the rule asks whether a file was given,
        // not whether it can be read. Reading it is the business of takeFile().
        const std::optional<QUrl> chosen =
            file ? std::optional(QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"))) : std::nullopt;
        QCOMPARE(ResourceRequestSheet::isReady(chosen, link, note), ready);
    }

    void requestExplanation()
    {
        ResourceRequest r;
        // The title and the wanted thing come from outside and go into a text with its own bold
        // tags, so both are escaped. Unescaped, "<b>Loud</b>" would turn bold and "&" could
        // swallow what follows.
        r.clipTitle = QStringLiteral("<b>Loud</b> & clear");
        r.kind = QStringLiteral("logo");
        r.what = QStringLiteral("<i>Acme</i>");
        r.atS = 125.4;
        QCOMPARE(ResourceRequestSheet::explanation(r),
                 QStringLiteral(
                     "One picture would make this clip better. “&lt;b&gt;Loud&lt;/b&gt; &amp; clear” has a "
                     "graphic at 2:05 that needs a logo of <b>&lt;i&gt;Acme&lt;/i&gt;</b>. The clip is "
                     "ready without it; add it and only that clip renders again."));
        // Only the first letter is raised, also when it is not ASCII. An empty reason stays empty
        // rather than being read at its first character.
        QCOMPARE(ResourceRequestSheet::whyText(QStringLiteral("the name tag shows it")),
                 QStringLiteral("The name tag shows it"));
        QCOMPARE(ResourceRequestSheet::whyText(QStringLiteral("élan")), QStringLiteral("Élan"));
        QCOMPARE(ResourceRequestSheet::whyText(QString()), QString());
    }

    void linkRules_data()
    {
        // Each row is one link and the three things its row shows: the status line, the symbol and
        // the tint. Times are written against the fixed "now" of linkRules(), so the phrases do
        // not change with the day of the run.
        QTest::addColumn<QString>("status");
        QTest::addColumn<qint64>("clips");
        QTest::addColumn<qint64>("answered");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("viewedAt");
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("tint");                           // "stop", "wait", "go" or "secondary"
        const QString sent = QStringLiteral("2026-12-11T12:00:00Z"); // two days before `now`
        // While it uploads, the line counts the clips being sent and leaves out answers and times,
        // although the creation date is set.
        QTest::newRow("uploading") << "uploading" << qint64(2) << qint64(0) << ""
                                   << "" << sent << "Uploading 2 clips"
                                   << "arrow.up.circle"
                                   << "secondary";
        // A failed upload without a text of its own gets a general sentence; with one, as in the
        // next row, that text is shown as it is.
        QTest::newRow("failed, no text") << "failed" << qint64(2) << qint64(0) << ""
                                         << "" << sent << "The upload failed."
                                         << "exclamationmark.triangle"
                                         << "stop";
        QTest::newRow("failed, with text")
            << "failed" << qint64(1) << qint64(0) << "“A” has no rendered file."
            << "" << sent << "“A” has no rendered file."
            << "exclamationmark.triangle"
            << "stop";
        // Nobody has opened it, so the "opened" part is missing from the line. Until the answers
        // are complete the tint is the waiting one.
        QTest::newRow("live, none answered") << "live" << qint64(3) << qint64(0) << ""
                                             << "" << sent << "0 of 3 answered · sent 2 days ago"
                                             << "paperplane"
                                             << "wait";
        // Five answers for five clips change both the symbol and the tint. Opened at 09:00 against
        // a "now" of 12:00 gives "3 hours ago", and that part stands before the sending time.
        QTest::newRow("live, all answered, opened")
            << "live" << qint64(5) << qint64(5) << ""
            << "2026-12-13T09:00:00Z" << sent << "5 of 5 answered · opened 3 hours ago · sent 2 days ago"
            << "checkmark.circle.fill"
            << "go";
        // A status this program does not know still gets the answered line and the paper plane of
        // a live link, but the neutral tint, so it is not shown as waiting or done.
        QTest::newRow("unknown status") << "archived" << qint64(2) << qint64(1) << ""
                                        << "" << sent << "1 of 2 answered · sent 2 days ago"
                                        << "paperplane"
                                        << "secondary";
        // A creation date that cannot be parsed leaves the time empty after "sent " instead of
        // showing a wrong one.
        QTest::newRow("unreadable date") << "live" << qint64(1) << qint64(0) << ""
                                         << ""
                                         << "yesterday"
                                         << "0 of 1 answered · sent "
                                         << "paperplane"
                                         << "wait";
    }
    void linkRules()
    {
        QFETCH(QString, status);
        QFETCH(qint64, clips);
        QFETCH(qint64, answered);
        QFETCH(QString, error);
        QFETCH(QString, viewedAt);
        QFETCH(QString, createdAt);
        QFETCH(QString, line);
        QFETCH(QString, symbol);
        QFETCH(QString, tint);
        // Only the fields a row is about are filled. The title stays unset until the end, where
        // its fallback is checked.
        Review r;
        r.status = status;
        for (qint64 i = 0; i < clips; ++i)
            r.clipIds << QStringLiteral("c%1").arg(i);
        r.answered = answered;
        // Error and opening time are optional, and an empty column means "absent". Setting them to
        // an empty string would be a different case.
        if (!error.isEmpty())
            r.error = error;
        if (!viewedAt.isEmpty())
            r.viewedAt = viewedAt;
        r.createdAt = createdAt;
        // Passed in as an argument, so the relative times are exact: the 11th to the 13th at the
        // same hour is "2 days ago".
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-13T12:00:00Z"), Qt::ISODate);
        QCOMPARE(ReviewTexts::linkStatus(r, now), line);
        QCOMPARE(ReviewTexts::linkSymbol(r), symbol);
        // Any word in the column other than the three named ones stands for the secondary colour,
        // the tint of a link that calls for no attention.
        const Foreground expected = tint == u"stop"   ? Foreground(Palette::stop)
                                    : tint == u"wait" ? Foreground(Palette::wait)
                                    : tint == u"go"   ? Foreground(Palette::go)
                                                      : Foreground(Foreground::Secondary);
        QVERIFY(ReviewTexts::linkTint(r) == expected);
        // Without a title of its own a link is named by its number of clips; once a title is set,
        // that is used instead.
        QCOMPARE(ReviewTexts::linkTitle(r), ReviewTexts::clipsText(clips));
        r.title = QStringLiteral("October");
        QCOMPARE(ReviewTexts::linkTitle(r), QStringLiteral("October"));
    }

    void linkAddress_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("address");
        QTest::newRow("http") << "live"
                              << "http://127.0.0.1:8000/review/rev_x" << true;
        QTest::newRow("https") << "live"
                               << "https://review.example/r/1" << true;
        QTest::newRow("no url") << "live"
                                << "" << false;
        QTest::newRow("ftp") << "live"
                             << "ftp://example.com/r" << false;
        QTest::newRow("script") << "live"
                                << "javascript:alert(1)" << false;
        QTest::newRow("file") << "live"
                              << "file:///etc/passwd" << false;
        QTest::newRow("no host") << "live"
                                 << "http:///review" << false;
        QTest::newRow("not an address") << "live"
                                        << "review page" << false;
        QTest::newRow("uploading") << "uploading"
                                   << "https://review.example/r/1" << false;
        QTest::newRow("unknown status") << "archived"
                                        << "https://review.example/r/1" << false;
    }
    void linkAddress()
    {
        QFETCH(QString, status);
        QFETCH(QString, url);
        QFETCH(bool, address);
        Review r;
        r.status = status;
        // The url is optional as well; the row without one leaves it unset.
        if (!url.isEmpty())
            r.url = url;
        QCOMPARE(ReviewTexts::linkAddress(r).has_value(), address);
    }

    void sendSheetRules()
    {
        // One clip for each kind of answer: none yet, changes asked, approved. The first two start
        // chosen, since the client still has something to say about them, while an approved clip
        // is offered unticked.
        Clip fresh = queued(1), changes = queued(2), approved = queued(3);
        changes.clientReview = QStringLiteral("changes");
        approved.clientReview = QStringLiteral("approved");
        QCOMPARE(ReviewTexts::initialChoice({fresh, changes, approved}),
                 (QSet<QString>{fresh.id, changes.id}));
        // When the client has approved everything, the choice starts empty instead of falling back
        // to all clips.
        QCOMPARE(ReviewTexts::initialChoice({approved}), QSet<QString>{});
        // A set has no order, so the clips come back in the order of the list: the set names the
        // approved one first, the answer starts with the fresh one.
        QCOMPARE(ReviewTexts::chosenClips({fresh, changes, approved}, {approved.id, fresh.id}),
                 (QList<Clip>{fresh, approved}));

        const Workspace harbor = roottest::client(QStringLiteral("w1"), QStringLiteral("Harbor"));
        const QDate day(2026, 10, 14);
        // The first argument tells two cases apart. Absent means "suggest one", built from the
        // client's name and the day; with no client either, there is nothing to suggest and the
        // title is empty.
        QCOMPARE(ReviewTexts::initialTitle(std::nullopt, harbor, day),
                 QStringLiteral("Harbor clips, Oct 14"));
        QCOMPARE(ReviewTexts::initialTitle(std::nullopt, std::nullopt, day), QString());
        // An empty title that was given is kept empty, not replaced by the suggestion.
        QCOMPARE(ReviewTexts::initialTitle(QString(), harbor, day), QString());
        QCOMPARE(ReviewTexts::initialTitle(QString(100, u'x'), harbor, day), QString(80, u'x'));
        // 80 characters as a reader counts them: a family emoji is one.
        const QString family = QStringLiteral("👨‍👩‍👧");
        // 79 letters and one family emoji make 80 characters to a reader, although the emoji takes
        // several QChars. The cut falls before "bc". Counting QChars instead would cut the emoji
        // in the middle.
        const QString long_ = QString(79, u'a') + family + QStringLiteral("bc");
        QCOMPARE(ReviewTexts::initialTitle(long_, harbor, day), QString(79, u'a') + family);
    }

    // ------------------------------------------------------------------ the review queue

    void approvingTheThirdOfFiveShowsTheFourth()
    {
        // Keys on a queue of five: two steps to the right reach the third clip, and "a" approves
        // it.
        feed(queueOf(0, 5));
        Window w(store());
        QVERIFY(roottest::showActive(&w.window));
        QCOMPARE(w.window.windowTitle(), QStringLiteral("Review"));
        QCOMPARE(w.view->form(), ReviewView::Form::Reviewing);
        // Nothing was clicked: the screen takes the focus itself when it is shown, even with a
        // text field above it. Without that the review keys would not work until a click.
        QCOMPARE(QApplication::focusWidget(), w.view->reviewingForm());
        QCOMPARE(w.view->eyebrowText(), QStringLiteral("1 of 5 to review"));
        typeKey(Qt::Key_Right);
        typeKey(Qt::Key_Right);
        QCOMPARE(w.view->eyebrowText(), QStringLiteral("3 of 5 to review"));
        QCOMPARE(w.view->titleText(), QStringLiteral("Clip number 3"));
        typeKey(Qt::Key_A, QStringLiteral("a"));
        // The engine is still holding the request, so this shows that a decision is laid over the
        // clip at once and not after an answer.
        QCOMPARE(store().clip(QStringLiteral("q03"))->review, QStringLiteral("approved"));
        // The position stays and the list closes up: place 3 of 5 becomes place 3 of 4, where the
        // fourth clip now stands. The user goes on without pressing an arrow.
        QCOMPARE(w.view->eyebrowText(), QStringLiteral("3 of 4 to review"));
        QCOMPARE(w.view->titleText(), QStringLiteral("Clip number 4"));

        // A held key decides one clip, not a run of them.
        typeKey(Qt::Key_X, QStringLiteral("x"), true);
        // Still 4: the press marked as a repeat was ignored. Otherwise holding the key a moment
        // too long would reject clips nobody looked at.
        QCOMPARE(store().reviewQueue().size(), 4);
    }

    void rejectingTheLastOfFiveShowsTheFirst()
    {
        feed(queueOf(0, 5));
        Window w(store());
        QVERIFY(roottest::showActive(&w.window));
        // Four steps reach the fifth clip; the other two must stay there and not run round to the
        // start.
        for (int i = 0; i < 6; ++i)
            typeKey(Qt::Key_Right); // held at the end
        QCOMPARE(w.view->eyebrowText(), QStringLiteral("5 of 5 to review"));
        typeKey(Qt::Key_X, QStringLiteral("x"));
        QCOMPARE(store().clip(QStringLiteral("q05"))->review, QStringLiteral("rejected"));
        // There is no clip after the last one to slide into its place, so the queue starts again
        // at the first. The fourth clip, next to the one rejected, is not what comes up.
        QCOMPARE(w.view->eyebrowText(), QStringLiteral("1 of 4 to review"));
        QCOMPARE(w.view->titleText(), QStringLiteral("Clip number 1"));
        // At the first clip the left arrow holds as well, in the same way as the right one at the
        // end.
        typeKey(Qt::Key_Left);
        QCOMPARE(w.view->eyebrowText(), QStringLiteral("1 of 4 to review"));
    }

    void oneClipThenTheWaitingOrCaughtUpForm_data()
    {
        // What an emptied queue shows depends on whether a cut is still running. Whether other
        // clips were approved before must not matter, since the test approves the last clip
        // itself; the last two rows prove that.
        QTest::addColumn<bool>("jobRuns");
        QTest::addColumn<bool>("othersApproved");
        QTest::newRow("a cut runs") << true << false;
        QTest::newRow("caught up, some approved") << false << true;
        QTest::newRow("caught up, none approved") << false << false;
    }
    void oneClipThenTheWaitingOrCaughtUpForm()
    {
        QFETCH(bool, jobRuns);
        QFETCH(bool, othersApproved);
        Snapshot s = queueOf(0, 1);
        // The job hangs on the video, not on the clip, so it outlasts the decision on the clip.
        if (jobRuns)
            s.videos.first().latestJob = runningJob();
        if (othersApproved)
            s.clips << roottest::clip(QStringLiteral("ok"), QStringLiteral("v1"), QStringLiteral("ready"),
                                      QStringLiteral("approved"));
        feed(s);
        // The store starts on the Review screen, so that the change of screen by the button at the
        // end can be told from where it began.
        store().go(Screen::of(Screen::Kind::Review));
        Window w(store());
        QVERIFY(roottest::showActive(&w.window));
        // With a single clip there is nothing to choose between, so the strip of thumbnails stays
        // away.
        QVERIFY(!w.view->strip()->isVisible());
        QCOMPARE(w.view->eyebrowText(), QStringLiteral("1 of 1 to review"));
        // Both arrows have nowhere to go and must leave the one clip as it is.
        typeKey(Qt::Key_Right);
        typeKey(Qt::Key_Left);
        QCOMPARE(w.view->eyebrowText(), QStringLiteral("1 of 1 to review"));
        QCOMPARE(w.view->titleText(), QStringLiteral("Clip number 1"));
        typeKey(Qt::Key_A, QStringLiteral("a"));
        QVERIFY(store().reviewQueue().isEmpty());
        // The player leaves together with the last clip, in the same turn as the decision.
        QVERIFY(!w.view->player());
        if (jobRuns) {
            // More clips are on their way, so the screen waits and shows a row for the running
            // job, found by the job's id.
            QCOMPARE(w.view->form(), ReviewView::Form::Waiting);
            QVERIFY(w.view->waitingPage()->isVisible());
            QVERIFY(w.view->runningRow(QStringLiteral("j1")));
            return;
        }
        QCOMPARE(w.view->form(), ReviewView::Form::CaughtUp);
        auto *empty = qobject_cast<EmptyState *>(w.view->caughtUpState());
        QVERIFY(empty && empty->isVisible());
        // Approving the last clip leaves an approved clip either way.
        QCOMPARE(empty->actionButton()->text(), QStringLiteral("See Approved"));
        empty->actionButton()->click();
        QCOMPARE(store().screen().kind, Screen::Kind::Approved);
    }

    void caughtUpWithNothingApprovedLeadsToTheLibrary()
    {
        // No clip at all, neither waiting nor approved. This is the case in which "See Approved"
        // would lead to an empty screen, so the button leads to the library. The view works here
        // without being shown.
        feed(queueOf(0, 0));
        store().go(Screen::of(Screen::Kind::Review));
        ReviewView view(store());
        auto *empty = qobject_cast<EmptyState *>(view.caughtUpState());
        QVERIFY(empty);
        QCOMPARE(empty->actionButton()->text(), QStringLiteral("Go to Library"));
        empty->actionButton()->click();
        QCOMPARE(store().screen().kind, Screen::Kind::Library);
    }

    void noKeyActsFromATextField()
    {
        feed(queueOf(0, 3));
        Window w(store());
        QVERIFY(roottest::showActive(&w.window));
        // The same keys that decide, walk and open when the screen has the focus are typed into
        // the field, where they must be ordinary typing.
        w.field->setFocus();
        QVERIFY(w.field->hasFocus());
        QTest::keyClick(w.field, Qt::Key_A);
        QTest::keyClick(w.field, Qt::Key_X);
        QTest::keyClick(w.field, Qt::Key_Right);
        QTest::keyClick(w.field, Qt::Key_Return);
        // The letters arrive in the field, the arrow and Return add no text, and the queue, the
        // position and the editor are untouched.
        QCOMPARE(w.field->text(), QStringLiteral("ax"));
        QCOMPARE(store().reviewQueue().size(), 3);
        QCOMPARE(w.view->eyebrowText(), QStringLiteral("1 of 3 to review"));
        QVERIFY(!store().editorClipId());
    }

    void returnOpensOnlyAReadyClip()
    {
        // A clip still being rendered keeps its place in the queue and can be looked at, but it
        // has no finished file to edit, so Return on it must do nothing.
        Clip rendering = queued(1);
        rendering.status = QStringLiteral("rendering");
        Snapshot s = queueOf(0, 0, {rendering, queued(2)});
        feed(s);
        Window w(store());
        QVERIFY(roottest::showActive(&w.window));
        QCOMPARE(w.view->titleText(), QStringLiteral("Clip number 1"));
        typeKey(Qt::Key_Return);
        QVERIFY(!store().editorClipId());
        typeKey(Qt::Key_Right);
        // Return reaches the screen before a focused button can press itself.
        QPushButton *approve = w.view->decisionButtons()->approveButton();
        // Puts the focus on the button that would approve the clip. If the button got the key
        // first, Return would decide the clip instead of opening it; the review state checked
        // below shows that it did not.
        approve->setFocus();
        typeKey(Qt::Key_Return);
        QCOMPARE(store().editorClipId(), std::optional<QString>(QStringLiteral("q02")));
        QCOMPARE(store().clip(QStringLiteral("q02"))->review, QStringLiteral("unreviewed"));
        // Closed again first, so that the Enter key of the number pad is seen to open the editor
        // by itself.
        store().setEditorClipId(std::nullopt);
        typeKey(Qt::Key_Enter);
        QCOMPARE(store().editorClipId(), std::optional<QString>(QStringLiteral("q02")));
    }

    void aButtonDecisionShowsTheFirstClip()
    {
        feed(queueOf(0, 4));
        Window w(store());
        QVERIFY(roottest::showActive(&w.window));
        typeKey(Qt::Key_Right);
        typeKey(Qt::Key_Right);
        // A click differs from a key here: after "a" on the third clip the queue stays at place 3,
        // but after the button it goes back to the first clip.
        w.view->decisionButtons()->approveButton()->click();
        QCOMPARE(store().clip(QStringLiteral("q03"))->review, QStringLiteral("approved"));
        QCOMPARE(w.view->eyebrowText(), QStringLiteral("1 of 3 to review"));
        QCOMPARE(w.view->titleText(), QStringLiteral("Clip number 1"));
    }

    void thirteenClipsShowTwelveThumbnails()
    {
        // One clip more than the strip has room for. The thirteenth is counted in "+1" and can
        // still be reached with the arrows.
        Snapshot s = queueOf(0, 13);
        s.clips[0].title = QStringLiteral("<b>not bold</b>");
        feed(s);
        Window w(store());
        QVERIFY(roottest::showActive(&w.window));
        QueueStrip *strip = w.view->strip();
        QVERIFY(strip->isVisible());
        QCOMPARE(strip->thumbnails().size(), 12);
        QCOMPARE(strip->moreText(), QStringLiteral("+1"));
        QCOMPARE(strip->highlighted(), std::optional<QString>(QStringLiteral("q01")));
        // Qt tool tips read text that looks like markup as rich text. The title is turned into
        // escaped text first, so the user sees the tags as they were written.
        QCOMPARE(strip->thumbnail(QStringLiteral("q01"))->toolTip(),
                 Qt::convertFromPlainText(QStringLiteral("<b>not bold</b>"), Qt::WhiteSpaceNormal));
        QAbstractButton *third = strip->thumbnail(QStringLiteral("q03"));
        third->click();
        QCOMPARE(w.view->eyebrowText(), QStringLiteral("3 of 13 to review"));
        QCOMPARE(strip->highlighted(), std::optional<QString>(QStringLiteral("q03")));
        // Choosing a clip moves the highlight but leaves the thumbnail objects in place, so a
        // pointer taken before the click still names the same button.
        QCOMPARE(strip->thumbnail(QStringLiteral("q03")), third); // kept, not made again
        // From the third clip ten steps reach the thirteenth; the last two are held at the end.
        for (int i = 0; i < 12; ++i)
            typeKey(Qt::Key_Right);
        QCOMPARE(w.view->eyebrowText(), QStringLiteral("13 of 13 to review"));
        // The current clip is the one behind "+1" and has no thumbnail. No highlight is right
        // then, rather than one left on the clip seen before.
        QCOMPARE(strip->highlighted(), std::nullopt);
    }

    // The strip shows the current clip's thumbnail at full strength and fades the others, also as the
    // current one moves and thumbnails are made anew for it.
    void theStripFadesEveryThumbnailButTheCurrentOne()
    {
        QTemporaryDir dir;
        const QString poster = dir.filePath(QStringLiteral("red.png"));
        // Plain red makes the check simple: at full strength the green part is 0, and it rises as
        // soon as a lighter background shows through.
        QVERIFY(testsupport::savePlain(poster, QSize(90, 160), Qt::red));
        Snapshot s = queueOf(0, 4);
        for (Clip &c : s.clips)
            c.posterPath = poster;
        feed(s);
        Window w(store());
        QVERIFY(roottest::showActive(&w.window));
        QueueStrip *strip = w.view->strip();
        // The middle of a thumbnail's picture: red alone at full strength, with the background through it
        // when faded.
        const auto middle = [&](const QString &id) {
            // Grabbed from the widget itself, so what is measured is the picture as it is painted,
            // fading included.
            const QImage shot = strip->thumbnail(id)->grab().toImage();
            return shot.pixelColor(shot.width() / 2, shot.height() / 2);
        };
        // The second round comes after a step to the right, so the highlight has moved: "q01" must
        // have faded and "q02" must have come to full strength.
        for (const QString &current : {QStringLiteral("q01"), QStringLiteral("q02")}) {
            QCOMPARE(strip->highlighted(), std::optional<QString>(current));
            for (const QString &id : {QStringLiteral("q01"), QStringLiteral("q02"), QStringLiteral("q03")}) {
                const QColor shown = middle(id);
                // The current thumbnail has to be exactly red. A faded one needs green above 40 to
                // show the background coming through, and red above 140 to show that the picture
                // is still there and not blank.
                QVERIFY2(id == current ? shown == QColor(Qt::red) : shown.green() > 40 && shown.red() > 140,
                         qPrintable(id + QStringLiteral(" shows ") + shown.name()));
            }
            typeKey(Qt::Key_Right);
        }
    }

    // The player's shadow is drawn off the GUI thread and shows once it is there, below the picture.
    void thePlayerCastsItsShadow()
    {
        feed(queueOf(0, 2));
        Window w(store());
        QVERIFY(roottest::showActive(&w.window));
        // Found by its object name, so renaming the frame in the view breaks this test.
        auto *frame = w.view->findChild<QWidget *>(QStringLiteral("playerFrame"));
        QVERIFY(frame);
        // The band below the picture (the frame keeps 20 pixels for it), against the page: darker once the
        // shadow is drawn.
        const auto shaded = [&] {
            const QImage shot = frame->grab().toImage();
            // The bottom left corner lies outside the shadow and gives the page's own colour.
            // Measuring against it keeps the test independent of a light or dark theme.
            const QColor page = shot.pixelColor(0, shot.height() - 1);
            // Looks down the middle column through the last 18 rows. A row counts as shaded when
            // it is more than 8 steps darker than the page, which leaves room for small
            // differences in drawing.
            for (int y = shot.height() - 18; y < shot.height(); ++y) {
                if (shot.pixelColor(shot.width() / 2, y).lightness() < page.lightness() - 8)
                    return true;
            }
            return false;
        };
        // Waits, because the shadow is drawn on another thread and the first paint may come
        // without it.
        QTRY_VERIFY(shaded());
        // Resized, it keeps a shadow while the one for the new size is drawn.
        frame->resize(frame->width() - 40, frame->height() - 60);
        // Checked without waiting: the old shadow has to stand in until the new one is ready, or
        // it would flicker while the window is being resized.
        QVERIFY(shaded());
    }

    void widgetsStayAcrossSnapshots()
    {
        Snapshot s = queueOf(0, 2);
        // With the description empty, the text under the title comes from the summary; the check
        // of summaryText() below relies on this.
        s.clips[0].description = QString();
        s.clips[0].summary = QStringLiteral("Why it works.");
        s.clips[0].hook = QStringLiteral("The hook");
        feed(s);
        Window w(store());
        QVERIFY(roottest::showActive(&w.window));
        // The player is made only after the clip has been on screen for a moment, so its first
        // appearance has to be waited for.
        QTRY_VERIFY(w.view->player());
        ClipPlayer *player = w.view->player();
        QCOMPARE(w.view->videoTitleText(), QStringLiteral("Episode one"));
        QCOMPARE(w.view->summaryText(), QStringLiteral("Why it works."));
        QCOMPARE(w.view->hookText(), QStringLiteral("The hook"));
        s.clips[0].title = QStringLiteral("A better title");
        s.clips[0].summary.reset();
        s.clips[0].hook.reset();
        feed(s);
        // The same clip with new texts keeps its player. Making a new one for each snapshot would
        // start the film again whenever the engine reports something.
        QCOMPARE(w.view->player(), player);
        QCOMPARE(w.view->titleText(), QStringLiteral("A better title"));
        // Texts that are gone from the clip are cleared from the screen, not left over from the
        // snapshot before.
        QCOMPARE(w.view->summaryText(), QString());
        QCOMPARE(w.view->hookText(), QString());
        // Another clip shows its poster at once; the old player leaves the screen at once and is deleted
        // later; once it is gone its address may be the new one's, so it is followed by a guarded pointer.
        // Keys in quick succession make no player for the clips passed over: one is made for the clip the
        // user stays on.
        const QPointer<ClipPlayer> first(player);
        typeKey(Qt::Key_Right);
        // Both outcomes are allowed: the old player is already deleted, or it is still there but
        // hidden. What must not happen is that it stays visible over the next clip.
        QVERIFY(first.isNull() || first->isHidden());
        QVERIFY(!w.view->player());
        typeKey(Qt::Key_Left);
        typeKey(Qt::Key_Right);
        QVERIFY(!w.view->player());
        QCOMPARE(w.view->titleText(), QStringLiteral("Clip number 2"));
        QTRY_VERIFY(w.view->player());
        // The player that finally comes belongs to the clip the keys ended on, the second one.
        QCOMPARE(w.view->player()->url(), QUrl::fromLocalFile(*s.clips[1].path));
        QVERIFY(w.view->player() != first.data());
        QTRY_VERIFY(first.isNull());
        // The players of clips passed over must not pile up as hidden children.
        QCOMPARE(w.view->findChildren<ClipPlayer *>().size(), 1);
    }

    // The clip editor plays on a sheet over the whole window, mostly opened from here: Review's player goes
    // while it is open (a second pipeline under it held as much memory as the editor's own) and comes back,
    // on the clip shown by then, when it closes.
    void thePlayerGoesWhileTheEditorIsOpen()
    {
        const Snapshot s = queueOf(0, 2);
        feed(s);
        Window w(store());
        QVERIFY(roottest::showActive(&w.window));
        QTRY_VERIFY(w.view->player());
        const QPointer<ClipPlayer> first(w.view->player());
        // Only the store's value is set. This window has no editor sheet of its own, so the keys
        // below still reach the review screen.
        store().setEditorClipId(QStringLiteral("q01"));
        QVERIFY(!w.view->player());
        QTRY_VERIFY(first.isNull());
        // The queue can move on while the editor is open. The clip changes, but no player may be
        // made for it yet.
        typeKey(Qt::Key_Right);
        QCOMPARE(w.view->titleText(), QStringLiteral("Clip number 2"));
        QVERIFY(!w.view->player());
        store().setEditorClipId(std::nullopt);
        // Not waited for: when the editor closes the player is back in the same turn, unlike after
        // a key, where the screen first waits to see whether the user stays.
        QVERIFY(w.view->player());
        QCOMPARE(w.view->player()->url(), QUrl::fromLocalFile(*s.clips[1].path));
        QCOMPARE(w.view->findChildren<ClipPlayer *>().size(), 1);
    }

    // A key moves to the next clip just before the page goes out of sight: the page put aside (another
    // place, an engine that did not start), the window hidden to the tray, a sheet over the window. The
    // stay that makes the clip's player runs out meanwhile, and no player is made to play where nobody
    // sees it; back in sight, the clip gets its player after the same stay.
    void aClipOutOfSightGetsNoPlayer_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("page hidden") << QStringLiteral("page");
        QTest::newRow("window hidden") << QStringLiteral("window");
        QTest::newRow("sheet over the window") << QStringLiteral("sheet");
    }
    void aClipOutOfSightGetsNoPlayer()
    {
        QFETCH(QString, how);
        const Snapshot s = queueOf(0, 2);
        feed(s);
        Window w(store());
        QVERIFY(roottest::showActive(&w.window));
        QTRY_VERIFY(w.view->player());
        // Starts the stay for the second clip. The page is put out of sight right after, while no
        // player exists yet and the stay is still running.
        typeKey(Qt::Key_Right);
        QVERIFY(!w.view->player());
        // Made in each row but opened only in the row that needs it. As a child of the window it
        // counts as a sheet over it.
        QDialog sheet(&w.window);
        if (how == u"page")
            w.view->hide();
        else if (how == u"window")
            w.window.hide();
        else
            sheet.open();
        // Twice the stay: the player would have been made by now.
        QTest::qWait(1000);
        QVERIFY(!w.view->player());
        // Looks past the view's own pointer: a player kept somewhere among its children must not
        // be playing either.
        for (ClipPlayer *player : w.view->findChildren<ClipPlayer *>())
            QVERIFY(!player->player() || player->player()->playbackState() != QMediaPlayer::PlayingState);

        if (how == u"page")
            w.view->show();
        else if (how == u"window")
            QVERIFY(roottest::showActive(&w.window));
        else
            sheet.close();
        // Back in sight, the stay is counted again, so the player is waited for and has to be the
        // one of the clip now shown.
        QTRY_VERIFY(w.view->player());
        QCOMPARE(w.view->player()->url(), QUrl::fromLocalFile(*s.clips[1].path));
    }

    // Leaving Review (its page hidden and deleted, as the shell does) silences its player at once and takes
    // the player down after, not while the next page is on its way.
    void leavingReviewSilencesItsPlayerAndTakesItDownAfter()
    {
        feed(queueOf(0, 2));
        Window w(store());
        QVERIFY(roottest::showActive(&w.window));
        QTRY_VERIFY(w.view->player());
        // The media object is followed and not the widget around it, because it is meant to
        // outlive the page. The guarded pointer tells when it is really gone.
        const QPointer<QMediaPlayer> media = w.view->player()->player();
        QVERIFY(media);
        w.view->hide();
        w.view->deleteLater();
        // Runs the deferred delete now, as the event loop would. From here on the view's pointer
        // is stale, so the next check asks the window for its children instead.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(w.window.findChildren<ReviewView *>().isEmpty());
        // The page is deleted and the media object still exists, but stopped and muted. Taking it
        // down is put off so that it does not hold up the next page.
        QVERIFY(media);
        QVERIFY(media->playbackState() != QMediaPlayer::PlayingState);
        QVERIFY(media->audioOutput()->isMuted());
        // Allows the time after which a retired player is taken down, plus two seconds for a slow
        // machine.
        QTRY_VERIFY_WITH_TIMEOUT(media.isNull(), PlayerMemory::kRetireMs + 2000);
    }

    // ------------------------------------------------------------------ the picture request sheet

    ResourceRequest request(const QString &id) const
    {
        // A complete open request with an id of the caller's choice, so a test with several can
        // tell them apart. The time of 59.5 seconds and the small first letter of the reason are
        // there to be changed on screen: to "1:00" and "The name tag shows it".
        ResourceRequest r;
        r.id = id;
        r.workspaceId = QStringLiteral("w1");
        r.videoId = QStringLiteral("v1");
        r.clipId = QStringLiteral("q01");
        r.clipTitle = QStringLiteral("Clip number 1");
        r.kind = QStringLiteral("photo");
        r.what = QStringLiteral("A photo of the guest");
        r.why = QStringLiteral("the name tag shows it");
        r.atS = 59.5;
        r.status = QStringLiteral("open");
        return r;
    }

    void drops_data()
    {
        // The sheet starts each row with "first.png" chosen and "typed" in the link field. The
        // expected columns therefore also show what a drop must leave alone: a web address changes
        // only the link, a file only the file.
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("error");
        const QUrl web(QStringLiteral("https://example.com/logo.png"));
        const QUrl picture = QUrl::fromLocalFile(m_pictures.filePath(QStringLiteral("guest.png")));
        const QUrl pdf = QUrl::fromLocalFile(m_pictures.filePath(QStringLiteral("brief.pdf")));
        QTest::newRow("nothing") << QList<QUrl>{} << false << "/tmp/first.png"
                                 << "typed" << QString();
        QTest::newRow("a web address") << QList<QUrl>{web} << true << "/tmp/first.png"
                                       << "https://example.com/logo.png" << QString();
        // The zone then names the new file, while the typed link stays, since the two are separate
        // ways to answer.
        QTest::newRow("a picture file")
            << QList<QUrl>{picture} << true << picture.toLocalFile() << "typed" << QString();
        // Said at once; the file chosen before stays.
        QTest::newRow("a file that is no picture")
            << QList<QUrl>{pdf} << true << "/tmp/first.png"
            << "typed"
            << QStringLiteral(
                   "\u201Cbrief.pdf\u201D isn't a picture. Use a PNG, JPEG, WebP, HEIC or GIF file.");
        QTest::newRow("only the first") << QList<QUrl>{web, pdf} << true << "/tmp/first.png"
                                        << "https://example.com/logo.png" << QString();
    }
    void drops()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(bool, taken);
        QFETCH(QString, file);
        QFETCH(QString, link);
        QFETCH(QString, error);
        ResourceRequestSheet sheet(store(), request(QStringLiteral("r1")), nullptr);
        // setFile() puts a file in place as it is; this one is not created by the test. takeFile()
        // is the way that looks at the file first.
        sheet.setFile(QUrl::fromLocalFile(QStringLiteral("/tmp/first.png")));
        sheet.linkField()->setText(QStringLiteral("typed"));
        // The answer says whether the drop was dealt with, not whether the file was good: a PDF is
        // taken and then refused with a sentence. Only an empty drop is left to others.
        QCOMPARE(sheet.drop(urls), taken);
        QCOMPARE(sheet.file(), std::optional(QUrl::fromLocalFile(file)));
        QCOMPARE(sheet.linkField()->text(), link);
        QCOMPARE(sheet.dropText(), QFileInfo(file).fileName());
        // isHidden() is asked because the sheet is not shown in this test, and no child of a
        // hidden window counts as visible.
        QCOMPARE(sheet.fileErrorLabel()->isHidden(), error.isEmpty());
        if (!error.isEmpty())
            QCOMPARE(sheet.fileErrorLabel()->text(), error);
    }

    // A file given by the chooser (a path typed in it takes any file) is looked at before it is taken: what
    // cannot answer the request is said under the zone at once, and "Use This" stays as it was; a picture
    // that can puts the line away.
    void givenFilesAreLookedAt_data()
    {
        // Each file fails for a reason of its own: its format, its claimed size, being a folder,
        // or not being there. The sentence names the file and the reason, so the user knows what
        // to change.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        const QString use = QStringLiteral(" Use a PNG, JPEG, WebP, HEIC or GIF file.");
        QTest::newRow("a JPEG-compressed TIFF")
            << "scan.tif" << QStringLiteral("\u201Cscan.tif\u201D is a TIFF picture.") + use;
        QTest::newRow("a PPM") << "map.ppm" << QStringLiteral("\u201Cmap.ppm\u201D is a PPM picture.") + use;
        // The picture would have 14263 × 14263, about 203 million pixels, against a limit of 8192
        // × 8192, about 67 million. The numbers go through the locale because the sheet writes
        // them with the user's separators.
        QTest::newRow("a small WebP claiming a huge picture")
            << "bomb.webp"
            << QStringLiteral(
                   "\u201Cbomb.webp\u201D is %1 \u00D7 %1 pixels, more than tavo can use. Use a picture "
                   "of at most 67 million pixels (%2 \u00D7 %2).")
                   .arg(QLocale().toString(14263), QLocale().toString(8192));
        QTest::newRow("a folder") << "folder"
                                  << QStringLiteral("\u201Cfolder\u201D is a folder, not a picture.") + use;
        QTest::newRow("a missing file")
            << "gone.png" << QStringLiteral("tavo couldn't read \u201Cgone.png\u201D.");
    }
    void givenFilesAreLookedAt()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        ResourceRequestSheet sheet(store(), request(QStringLiteral("r1")), nullptr);
        // Shown for real, since the test asks whether the error line is visible.
        QVERIFY(roottest::showActive(&sheet));
        sheet.takeFile(QUrl::fromLocalFile(m_pictures.filePath(name)));
        // A refused file is not kept, so nothing has been given and "Use This" stays off. The zone
        // still invites a drop instead of naming the bad file.
        QVERIFY(!sheet.file());
        QVERIFY(!sheet.useButton()->isEnabled());
        QVERIFY(sheet.fileErrorLabel()->isVisible());
        QCOMPARE(sheet.fileErrorLabel()->text(), error);
        QCOMPARE(sheet.dropText(), QStringLiteral("Drop a photo here, or click to choose"));
        const QUrl picture = QUrl::fromLocalFile(m_pictures.filePath(QStringLiteral("guest.png")));
        // A good file after a bad one: it is kept, the sentence goes, and the button comes on
        // without any other step.
        sheet.takeFile(picture);
        QCOMPARE(sheet.file(), std::optional(picture));
        QVERIFY(sheet.fileErrorLabel()->isHidden());
        QVERIFY(sheet.useButton()->isEnabled());
    }

    void requestSheetKeys()
    {
        ResourceRequestSheet sheet(store(), request(QStringLiteral("r1")), nullptr);
        QCOMPARE(sheet.dropText(), QStringLiteral("Drop a photo here, or click to choose"));
        QCOMPARE(sheet.whyLabel()->text(), QStringLiteral("The name tag shows it"));
        QVERIFY(
            sheet.explanationLabel()->text().contains(QStringLiteral("at 1:00 that needs a photo of <b>")));
        QVERIFY(roottest::showActive(&sheet));
        QVERIFY(!sheet.useButton()->isEnabled());
        // Spaces are no answer, by the same rule that ready() checks on its own.
        sheet.linkField()->setText(QStringLiteral("   "));
        QVERIFY(!sheet.useButton()->isEnabled());
        // Return with nothing to use does nothing; Shift+Return breaks the note's line.
        sheet.noteField()->setFocus();
        QTest::keyClick(sheet.noteField(), Qt::Key_Return);
        QVERIFY(sheet.isVisible());
        QTest::keyClicks(sheet.noteField(), QStringLiteral("one"));
        // Shift makes the difference in the note: Return alone belongs to the sheet and would send
        // it, so the line break needs the modifier.
        QTest::keyClick(sheet.noteField(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(sheet.noteField(), QStringLiteral("two"));
        QCOMPARE(sheet.noteField()->toPlainText(), QStringLiteral("one\ntwo"));
        QVERIFY(sheet.useButton()->isEnabled());
        // Esc is "Later": put off for this run, without a word to the engine.
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QVERIFY(!sheet.isVisible());
        QVERIFY(store().laterRequests().contains(QStringLiteral("r1")));
    }

    // Return in the link field presses "Use This" once something is given; the answer goes to the store.
    void returnUsesTheLink()
    {
        // With no client the store cannot pass the answer on. The test uses this to see that the
        // answer reached the store at all: the banner below comes from there.
        store().setClient(nullptr); // the engine is away
        ResourceRequestSheet sheet(store(), request(QStringLiteral("r5")), nullptr);
        // The sheet lives on the stack and is asked about after it has closed, so closing must not
        // delete it.
        sheet.setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(roottest::showActive(&sheet));
        sheet.linkField()->setFocus();
        // Return on an empty link leaves the sheet open, as there is nothing to use yet.
        QTest::keyClick(sheet.linkField(), Qt::Key_Return);
        QVERIFY(sheet.isVisible());
        // The spaces around the address are as a careless paste leaves them. They do not make it a
        // bad link.
        QTest::keyClicks(sheet.linkField(), QStringLiteral(" https://a.test/logo.png "));
        QTest::keyClick(sheet.linkField(), Qt::Key_Return);
        QVERIFY(!sheet.isVisible());
        // Answering is not "Later": the sheet closes, but the request is not put off.
        QVERIFY(store().laterRequests().isEmpty());
        // No engine here: the store says so and offers the request again.
        QCOMPARE(store().banner(),
                 std::optional(Banner{QStringLiteral("The engine isn't running yet."), true}));
        // The answer could not be delivered, so the request comes back into the list instead of
        // being lost along with what the user typed it for.
        QCOMPARE(store().resourceRequests().size(), 1);
        QCOMPARE(store().resourceRequests().first().id, QStringLiteral("r5"));
        store().setResourceRequests({});
    }

    // A link that is not a web link is named as such under the field, and never sent: typing it says nothing
    // yet; the first press of "Use This" (by the mouse or by Return) shows the sentence and keeps the sheet.
    void junkLinkIsRefusedInTheSheet_data()
    {
        // Both ways of pressing the button are tried, and a note beside the bad link. A note alone
        // would be enough to send, yet with a junk link next to it the sheet still refuses.
        QTest::addColumn<bool>("byReturn");
        QTest::addColumn<QString>("note");
        QTest::newRow("click") << false << QString();
        QTest::newRow("click with a note") << false << QStringLiteral("a mug");
        QTest::newRow("Return") << true << QString();
    }
    void junkLinkIsRefusedInTheSheet()
    {
        QFETCH(bool, byReturn);
        QFETCH(QString, note);
        ResourceRequestSheet sheet(store(), request(QStringLiteral("r5")), nullptr);
        sheet.setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(roottest::showActive(&sheet));
        sheet.noteField()->setPlainText(note);
        sheet.linkField()->setFocus();
        QTest::keyClicks(sheet.linkField(), QStringLiteral("asdf ;; not-a-url"));
        QVERIFY(sheet.linkErrorLabel()->isHidden()); // not called wrong while being typed
        if (byReturn)
            QTest::keyClick(sheet.linkField(), Qt::Key_Return);
        else
            QTest::mouseClick(sheet.useButton(), Qt::LeftButton);
        QVERIFY(sheet.isVisible());
        QVERIFY(sheet.linkErrorLabel()->isVisible());
        QCOMPARE(
            sheet.linkErrorLabel()->text(),
            QStringLiteral("“asdf ;; not-a-url” is not a web link. Paste a link to the picture or the page, "
                           "or describe it below."));
        // The sheet is still open, nothing was put off, and the typed text stays in the field to
        // be mended.
        QVERIFY(store().laterRequests().isEmpty());
        QCOMPARE(store().banner(), std::nullopt); // nothing went to the store
        QCOMPARE(sheet.linkField()->text(), QStringLiteral("asdf ;; not-a-url"));
        // One picture for the whole set is enough, so it is taken in the plain row only.
        if (!byReturn && note.isEmpty())
            testsupport::saveScreenshot(&sheet, QStringLiteral("request-sheet-junk-link"));
        // Mended, the sentence goes, and nothing under it moves from under the pointer.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QPoint useAt = sheet.useButton()->mapTo(&sheet, QPoint());
        const QSize sheetSize = sheet.size();
        // Selected first, so that typing replaces the bad link instead of adding to it.
        sheet.linkField()->selectAll();
        QTest::keyClicks(sheet.linkField(), QStringLiteral("https://a.test/logo.png"));
        QVERIFY(sheet.linkErrorLabel()->isHidden());
        QVERIFY(sheet.useButton()->isEnabled());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The size and the button's place are the same with and without the sentence, so a user
        // who aims at the button while the line goes does not miss it.
        QCOMPARE(sheet.size(), sheetSize);
        QCOMPARE(sheet.useButton()->mapTo(&sheet, QPoint()), useAt);
        sheet.done(QDialog::Rejected);
    }

    void theWindowsCloseButtonIsLater()
    {
        ResourceRequestSheet sheet(store(), request(QStringLiteral("r2")), nullptr);
        sheet.setAttribute(Qt::WA_DeleteOnClose, false);
        sheet.show();
        // Closing by the window frame goes another way than Esc, and must still count as "Later".
        // Otherwise the same request would come up again at once.
        sheet.close();
        QVERIFY(!sheet.isVisible());
        QVERIFY(store().laterRequests().contains(QStringLiteral("r2")));
    }

    // The root view shows the next request and closes the sheet quietly when the store moves on.
    void theRootViewFollowsTheNextRequest()
    {
        Snapshot s = queueOf(0, 1);
        // Two requests are open at the same time, and the sheet shows the first of the list.
        s.requests = QList<ResourceRequest>{request(QStringLiteral("r3")), request(QStringLiteral("r4"))};
        feed(s);
        QWidget window;
        auto *root = filling(window, new RootView(store(), &window), {1000, 700});
        QVERIFY(roottest::showActive(&window));
        auto *sheet = qobject_cast<ResourceRequestSheet *>(root->requestSheet());
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->requestId(), QStringLiteral("r3"));
        const QPointer<ResourceRequestSheet> first(sheet);
        // Skipped elsewhere: the next request comes up in a new sheet, and nothing is put off.
        s.requests = QList<ResourceRequest>{request(QStringLiteral("r4"))};
        feed(s);
        // The sheet was closed by the store's change, not by the user. If that counted as "Later",
        // "r3" would be put off without anyone having asked for it.
        QVERIFY(store().laterRequests().isEmpty());
        // The old sheet is deleted a little later, so it is waited for before the new one is
        // fetched from the root view.
        QTRY_VERIFY(!first);
        sheet = qobject_cast<ResourceRequestSheet *>(root->requestSheet());
        QVERIFY(sheet && sheet->requestId() == QStringLiteral("r4"));
        // A sheet of its own for each request, so nothing typed for one can be sent as the answer
        // to another.
        QVERIFY(sheet->linkField()->text().isEmpty());
        sheet->laterButton()->click();
        // Only the request on screen is put off. With none left the root view has no sheet any
        // more.
        QCOMPARE(store().laterRequests(), QSet<QString>{QStringLiteral("r4")});
        QTRY_VERIFY(!root->requestSheet());
        delete root;
    }

    // ------------------------------------------------------------------ export

    void exportKeepsNamesAndReplacesOlderFiles()
    {
        // Two clips share the name "talk-1.mp4" in different folders, and the target already holds
        // "talk-2.mp4" and "talk-1 (2).mp4" from an earlier export.
        QTemporaryDir sources, folder;
        const QString a = sources.filePath(QStringLiteral("one/talk-1.mp4"));
        const QString b = sources.filePath(QStringLiteral("one/talk-2.mp4"));
        const QString same = sources.filePath(QStringLiteral("two/talk-1.mp4"));
        QVERIFY(writeFile(a, "first") && writeFile(b, "second") && writeFile(same, "third"));
        QVERIFY(writeFile(folder.filePath(QStringLiteral("talk-2.mp4")), "earlier export"));
        QVERIFY(writeFile(folder.filePath(QStringLiteral("talk-1 (2).mp4")), "earlier second"));
        Clip noFile = fileClip(QStringLiteral("n"), QString(), QString());
        // A clip without a file is passed over: it counts neither as exported nor as failed, so
        // four clips give 3 and no failures.
        noFile.path.reset();
        const QList<Clip> clips{fileClip(QStringLiteral("a"), a, {}), noFile,
                                fileClip(QStringLiteral("b"), b, {}),
                                fileClip(QStringLiteral("s"), same, {})};
        const ApprovedExport::Result result = ApprovedExport::run(clips, folder.path());
        QCOMPARE(result.exported, 3);
        QVERIFY(result.failures.isEmpty());
        QCOMPARE(fileBytes(folder.filePath(QStringLiteral("talk-1.mp4"))), QByteArray("first"));
        QCOMPARE(fileBytes(folder.filePath(QStringLiteral("talk-2.mp4"))), QByteArray("second"));
        // Numbers are given against the names of this run, not against what lies in the folder.
        // The second "talk-1.mp4" becomes "talk-1 (2).mp4" and replaces the older file of that
        // name, so exporting again does not pile up copies.
        QCOMPARE(fileBytes(folder.filePath(QStringLiteral("talk-1 (2).mp4"))), QByteArray("third"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(),
                 3); // no temporary leftovers
    }

    void exportIntoTheClipsOwnFolder()
    {
        QTemporaryDir folder;
        // Source and target are the same file here. Clearing the target before the copy would
        // destroy the only rendering, so the clip must come out unchanged and still count as
        // exported.
        const QString path = folder.filePath(QStringLiteral("clip.mp4"));
        QVERIFY(writeFile(path, "the rendered clip"));
        const ApprovedExport::Result result =
            ApprovedExport::run({fileClip(QStringLiteral("a"), path, {})}, folder.path());
        QCOMPARE(result, (ApprovedExport::Result{1, {}}));
        QCOMPARE(fileBytes(path), QByteArray("the rendered clip"));
        // Hidden files are listed too, since a temporary copy left behind could be one of them.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("clip.mp4")});
    }

    void failedCopiesLoseNothing_data()
    {
        // Four ways for a copy to fail. In each, what lay in the folder before must still be
        // there, no temporary file may remain, and the other clip must be copied if the folder
        // allows it.
        QTest::addColumn<QString>("how");
        QTest::newRow("read-only folder") << "read-only";
        QTest::newRow("a folder in the way") << "folder";
        QTest::newRow("a missing source") << "missing";
        QTest::newRow("a full disk") << "full";
    }
    void failedCopiesLoseNothing()
    {
        QFETCH(QString, how);
        QTemporaryDir sources, folder;
        const QString good = sources.filePath(QStringLiteral("good.mp4"));
        const QString bad = sources.filePath(QStringLiteral("clip.mp4"));
        QVERIFY(writeFile(good, "good"));
        // The folder on a disk of its own, smaller than the clip that does not fit.
        const QByteArray mountPoint = QFile::encodeName(folder.path());
        bool mounted = false;
        // Runs on every way out of the test, also after a failed check. It is declared after the
        // temporary folder, so it unmounts before that folder is removed. The flag keeps it from
        // touching a folder that was not mounted.
        const auto unmount = qScopeGuard([&] {
            if (mounted)
                ::umount2(mountPoint.constData(), MNT_DETACH);
        });
        if (how == u"full") {
            // A file system of 64 KiB against a clip of 256 KiB: the small files fit, the clip
            // does not. Mounting needs the right to do so, and without it the row is skipped
            // rather than failed.
            if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
                QSKIP(
                    qPrintable(QStringLiteral("a small file system could not be mounted (%1): the test runs "
                                              "as root")
                                   .arg(QString::fromLocal8Bit(std::strerror(errno)))));
            mounted = true;
            QVERIFY(writeFile(bad, QByteArray(256 * 1024, 'v')));
        } else if (how != u"missing") {
            // In the "missing" row the source is not written, so its path leads nowhere.
            QVERIFY(writeFile(bad, "new"));
        }
        // A folder of the clip's name, with something in it, cannot be replaced by a file. In the
        // other rows an earlier export lies there, whose content is checked at the end.
        if (how == u"folder")
            QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("clip.mp4/inside")));
        else
            QVERIFY(writeFile(folder.filePath(QStringLiteral("clip.mp4")), "earlier"));
        if (how == u"read-only") {
            // The superuser may write into a read-only folder, so the copy would succeed and the
            // row would prove nothing.
            if (::geteuid() == 0)
                QSKIP("permissions do not hold for the superuser");
            QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
        }
        // Taken before the export and with hidden entries, so that any leftover of a failed copy
        // shows in the comparison.
        const QStringList before =
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        ApprovedView view(store());
        // The bad clip is the newer one, so it comes first in the list. The good one after it
        // shows that a failure does not end the export.
        feed(queueOf(0, 0,
                     {fileClip(QStringLiteral("new"), bad, QStringLiteral("2026-12-02T10:00:00Z")),
                      fileClip(QStringLiteral("old"), good, QStringLiteral("2026-12-01T10:00:00Z"))}));
        QCOMPARE(view.list().size(), 2);
        store().setBanner(std::nullopt);
        view.exportTo(folder.path());
        // The copying runs off the GUI thread, so the banner is the sign that it is over. It was
        // cleared just before, so an older one cannot be mistaken for it.
        QTRY_VERIFY(store().banner());
        // Given back before the checks, so that a check that ends the test early does not leave a
        // folder that cannot be removed.
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QVERIFY(store().banner()->isError);
        // In a read-only folder both copies fail and the first one is quoted. In the other rows
        // only "clip.mp4" fails and "good.mp4" is counted as exported.
        const QString expected =
            how == u"read-only" ? QStringLiteral("Exported 0 clips. 2 clips couldn't be copied: “clip.mp4”: ")
                                : QStringLiteral("Exported 1 clip. 1 clip couldn't be copied: “clip.mp4”: ");
        QVERIFY2(store().banner()->message.startsWith(expected), qPrintable(store().banner()->message));
        if (how == u"full")
            QCOMPARE(store().banner()->message,
                     expected + QStringLiteral("the disk is full (No space left on device)"));
        // The folder is shown even when nothing or not everything could be copied.
        QCOMPARE(m_revealed, QList<QUrl>{QUrl::fromLocalFile(folder.path())});
        if (how == u"folder")
            QVERIFY(QFileInfo(folder.filePath(QStringLiteral("clip.mp4/inside"))).isDir());
        else
            QCOMPARE(fileBytes(folder.filePath(QStringLiteral("clip.mp4"))), QByteArray("earlier"));
        QStringList after =
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // The good clip is the one thing that may be new. With it taken off the list, the folder
        // has to hold exactly what it held before.
        if (how != u"read-only")
            after.removeOne(QStringLiteral("good.mp4"));
        QCOMPARE(after, before);
    }

    void aFullExportTellsTheCount()
    {
        QTemporaryDir sources, folder;
        const QString one = sources.filePath(QStringLiteral("one.mp4"));
        QVERIFY(writeFile(one, "1"));
        // One clip and no failure: the banner is the bare count, not marked as an error, and the
        // folder is revealed once.
        feed(queueOf(0, 0, {fileClip(QStringLiteral("one"), one, QStringLiteral("2026-12-02T10:00:00Z"))}));
        ApprovedView view(store());
        store().setBanner(std::nullopt);
        view.exportTo(folder.path());
        QTRY_COMPARE(store().banner(), std::optional(Banner{QStringLiteral("Exported 1 clip"), false}));
        QCOMPARE(m_revealed, QList<QUrl>{QUrl::fromLocalFile(folder.path())});
    }

    // The chooser closes as soon as a folder is chosen: the copying goes on after it, off the GUI thread, so
    // that the keyboard is back with the window under it at once (a quit pressed just after the choice is not
    // lost with the closing chooser), and how it went is told once it is done.
    void theChooserClosesBeforeTheFilesAreCopied()
    {
        QTemporaryDir sources, folder;
        const QString one = sources.filePath(QStringLiteral("one.mp4"));
        QVERIFY(writeFile(one, "1"));
        feed(queueOf(0, 0, {fileClip(QStringLiteral("one"), one, QStringLiteral("2026-12-02T10:00:00Z"))}));
        QWidget window;
        auto *view = filling(window, new ApprovedView(store(), &window));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        view->exportButton()->click();
        // Found by its object name among the window's children; the button opens it without
        // blocking the test.
        auto *chooser = window.findChild<QFileDialog *>(QStringLiteral("exportFolderChooser"));
        QVERIFY(chooser);
        QTRY_VERIFY(chooser->isVisible());
        // The dialog may be deleted as it closes, so the check below has to allow for a pointer
        // that has become null.
        const QPointer<QFileDialog> closing(chooser);
        store().setBanner(std::nullopt);
        m_revealed.clear();
        chooser->selectFile(folder.path());
        // accept() is protected in QFileDialog but public in QDialog. Called through the base it
        // is still the file dialog's own version, as it is virtual.
        static_cast<QDialog *>(chooser)->accept(); // as its Export button does
        QVERIFY(!closing || !closing->isVisible());
        // No banner yet, right after the choice: the result is told from a later turn of the event
        // loop. A copy made inside accept() would already have set it.
        QCOMPARE(store().banner(), std::nullopt);
        QTRY_COMPARE(store().banner(), std::optional(Banner{QStringLiteral("Exported 1 clip"), false}));
        QCOMPARE(fileBytes(folder.filePath(QStringLiteral("one.mp4"))), QByteArray("1"));
        QCOMPARE(m_revealed, QList<QUrl>{QUrl::fromLocalFile(folder.path())});
    }

    // ------------------------------------------------------------------ approved clips

    void approvedGridAndPanel()
    {
        // Two approved clips a day apart. The older one is shown first, and the newer one comes
        // with a later snapshot to see where it goes.
        Clip older = roottest::clip(QStringLiteral("a1"), QStringLiteral("v1"), QStringLiteral("ready"),
                                    QStringLiteral("approved"));
        older.createdAt = QStringLiteral("2026-12-01T10:00:00Z");
        Clip newer = older;
        newer.id = QStringLiteral("a2");
        newer.createdAt = QStringLiteral("2026-12-02T10:00:00Z");
        Snapshot s = queueOf(0, 0, {older});
        feed(s);
        QWidget window;
        auto *view = filling(window, new ApprovedView(store(), &window), {1200, 800});
        QVERIFY(roottest::showActive(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("Approved"));
        QVERIFY(view->showsList());
        QVERIFY(view->page()->title()->shownSubtitle()->startsWith(QStringLiteral("1 clip ready to post.")));
        QTRY_VERIFY(view->card(QStringLiteral("a1")));
        // Kept to compare after the next snapshot: the card has to be the same object, moved to
        // its new place.
        ClipCard *card = view->card(QStringLiteral("a1"));
        s.clips << newer;
        feed(s);
        QVERIFY(view->page()->title()->shownSubtitle()->startsWith(QStringLiteral("2 clips ready to post.")));
        QCOMPARE(view->card(QStringLiteral("a1")), card);                                     // kept by id
        QCOMPARE(view->cards(), (QList<ClipCard *>{view->card(QStringLiteral("a2")), card})); // newest first

        // Stands in for the click on the card. It selects the card and opens the panel on its
        // clip.
        Q_EMIT card->opened();
        QVERIFY(view->sidePanel()->isPresented());
        QVERIFY(card->isSelected());
        QCOMPARE(view->inspector()->clip().id, QStringLiteral("a1"));
        // Rejected from the panel: the card leaves the grid, the panel stays until Close.
        store().setReview(*store().clip(QStringLiteral("a1")), QStringLiteral("rejected"));
        QVERIFY(!view->card(QStringLiteral("a1")));
        QVERIFY(view->sidePanel()->isPresented());
        QCOMPARE(view->inspector()->clip().review, QStringLiteral("rejected"));
        view->closeButton()->click();
        QVERIFY(!view->sidePanel()->isPresented());

        // A selection that names no clip of the client any more closes the panel.
        Q_EMIT view->card(QStringLiteral("a2"))->opened();
        QVERIFY(view->sidePanel()->isPresented());
        // The last clip in the list is the newer one, whose panel is open. With the clip gone from
        // the snapshot, the panel has nothing to show.
        s.clips.removeLast();
        feed(s);
        QVERIFY(!view->sidePanel()->isPresented());
        QCOMPARE(view->selected(), std::nullopt);
    }

    // Hundreds of approved clips: the page makes the cards near what shows, scrolling makes the rest, and a
    // snapshot hands the cards it made their new copy instead of making them again.
    void approvedCardsMadeNearTheViewAndKept()
    {
        // More cards than a window of this size can show. Their creation times fall by a second
        // each, which fixes the order of the grid.
        QList<Clip> clips;
        for (int i = 1; i <= 120; ++i) {
            Clip clip = roottest::clip(QStringLiteral("a%1").arg(i), QStringLiteral("v1"),
                                       QStringLiteral("ready"), QStringLiteral("approved"));
            // Newest first: a1 leads the grid, a120 ends it.
            clip.createdAt =
                QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC).addSecs(-i).toString(Qt::ISODate);
            clips << clip;
        }
        Snapshot s = queueOf(0, 0, clips);
        feed(s);
        QWidget window;
        auto *view = filling(window, new ApprovedView(store(), &window), {1200, 800});
        QVERIFY(roottest::showActive(&window));
        QTRY_VERIFY(view->card(QStringLiteral("a1")));
        // A loose bound on purpose: it leaves room for the rows just outside the view, but not for
        // all 120 cards.
        QVERIFY(view->cards().size() < 40);
        QVERIFY(!view->card(QStringLiteral("a120")));
        const QPointer<ClipCard> first = view->card(QStringLiteral("a1"));

        s.clips[0].title = QStringLiteral("Renamed by the engine");
        feed(s);
        // The new title arrives in the card that is already there, so a snapshot does not cost a
        // rebuild of the grid.
        QCOMPARE(view->card(QStringLiteral("a1")), first.data());
        QCOMPARE(first->clip().title, QStringLiteral("Renamed by the engine"));

        // Scrolled to the end once the page is laid out at its width (the grid's 24 rows).
        QScrollBar *bar = view->page()->verticalScrollBar();
        // The scroll range covers the full grid although most cards are not made yet. It is waited
        // for, since scrolling before the page has its final width would stop short of the end.
        QTRY_VERIFY(bar->maximum() > 5000);
        bar->setValue(bar->maximum());
        QTRY_VERIFY(view->card(QStringLiteral("a120")));
        QCOMPARE(view->card(QStringLiteral("a1")), first.data()); // made once, kept while scrolled away
        // A card made late by scrolling has to be joined up like the first ones: opening it
        // selects it.
        Q_EMIT view->card(QStringLiteral("a120"))->opened();
        QCOMPARE(view->selected(), std::optional<QString>(QStringLiteral("a120")));
        QVERIFY(view->card(QStringLiteral("a120"))->isSelected());
    }

    // A decision from a card's own menu takes the card out of the grid while that menu is still running.
    void aCardsMenuDecisionRemovesTheCard_data()
    {
        // Either decision ends the approval, so the card no longer belongs in the grid, whichever
        // of the two is chosen.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("review");
        QTest::newRow("reject") << "Reject"
                                << "rejected";
        QTest::newRow("mark unreviewed") << "Mark Unreviewed"
                                         << "unreviewed";
    }
    void aCardsMenuDecisionRemovesTheCard()
    {
        QFETCH(QString, item);
        QFETCH(QString, review);
        ApprovedWindow approved(*this);
        QVERIFY(approved.show());
        // A guarded pointer, since the card is going to be deleted while the test still refers to
        // it.
        const QPointer<ClipCard> card = approved.view->card(QStringLiteral("a1"));
        bool chosen = false;
        openMenu(card, [&](QMenu *menu) {
            for (QAction *action : menu->actions()) {
                if (action->text() == item) {
                    // A real click on the item, so that the menu's own closing code runs while the
                    // decision is already taking its card away.
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                    chosen = true;
                }
            }
        });
        QTRY_VERIFY(chosen);
        QCOMPARE(store().clip(QStringLiteral("a1"))->review, review);
        // The grid has let go of the card at once, although the object itself may live until its
        // menu has finished.
        QCOMPARE(approved.view->cards(), QList<ClipCard *>{approved.view->card(QStringLiteral("a2"))});
        QTRY_VERIFY(!card);
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }

    // A snapshot that drops the clip while its card's menu is open, or while the card runs a drag of its
    // file, takes the card out at once and deletes it only once nothing of it runs any more.
    void aSnapshotDropsACardWhileItsMenuIsOpen()
    {
        ApprovedWindow approved(*this);
        QVERIFY(approved.show());
        const QPointer<ClipCard> card = approved.view->card(QStringLiteral("a1"));
        bool dropped = false;
        openMenu(card, [&](QMenu *) {
            // The snapshot arrives inside the callback, with the menu on screen. Deleting the card
            // straight away would pull it from under the code that opened the menu.
            feed(approved.withoutFirst());
            dropped = true;
        });
        QTRY_VERIFY(dropped);
        QVERIFY(!approved.view->card(QStringLiteral("a1")));
        QTRY_VERIFY(!card);
        QTRY_VERIFY(!QApplication::activePopupWidget()); // its menu went with it
    }
    void aSnapshotDropsACardDuringItsDrag()
    {
        ApprovedWindow approved(*this);
        QVERIFY(approved.show());
        ApprovedView *view = approved.view;
        const QPointer<ClipCard> card = view->card(QStringLiteral("a1"));
        bool keptWhileDragging = false;
        const Snapshot without = approved.withoutFirst();
        // Takes the place of the real drag, which would need a desktop to drop on. The runner is
        // given the data to own, so it deletes it.
        card->setDragRunner([this, card, view, without, &keptWhileDragging](QMimeData *data) {
            delete data;
            // The drag's own event loop, in which the snapshot arrives.
            QEventLoop loop;
            // Two steps in two turns: the snapshot is fed while the loop runs, and the loop ends a
            // turn later, so that anything the snapshot queued has its chance to run inside the
            // drag.
            QTimer::singleShot(0, &loop, [&] {
                feed(without);
                QTimer::singleShot(0, &loop, &QEventLoop::quit);
            });
            loop.exec();
            // Noted while the drag is still running. The card has to be alive, hidden, and no
            // longer known to the view, all at the same time.
            keptWhileDragging = card && card->isHidden() && !view->card(QStringLiteral("a1"));
        });
        const QPoint at = card->rect().center();
        QTest::mousePress(card, Qt::LeftButton, {}, at);
        // Qt treats a move as a drag only past a set distance; four pixels more makes sure of it.
        // The left button has to be reported as held during the move.
        const QPoint far = at + QPoint(QApplication::startDragDistance() + 4, 0);
        QMouseEvent move(QEvent::MouseMove, far, card->mapToGlobal(far), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(card, &move);
        // sendEvent() returns after the runner is done, so the flag can be read without waiting.
        // From here on the card may be deleted.
        QVERIFY(keptWhileDragging);
        QTRY_VERIFY(!card);
        QCOMPARE(view->cards(), QList<ClipCard *>{view->card(QStringLiteral("a2"))});
    }

    void nothingApproved_data()
    {
        // With nothing approved the screen leads on to the queue, but only if something waits
        // there. The label carries the count, in the singular for one.
        QTest::addColumn<int>("waiting");
        QTest::addColumn<QString>("action");
        QTest::newRow("empty queue") << 0 << "";
        QTest::newRow("one waiting") << 1 << "Review 1 clip";
        QTest::newRow("four waiting") << 4 << "Review 4 clips";
    }
    void nothingApproved()
    {
        QFETCH(int, waiting);
        QFETCH(QString, action);
        feed(queueOf(0, waiting));
        ApprovedView view(store());
        QVERIFY(!view.showsList());
        QVERIFY(view.emptyState());
        if (action.isEmpty()) {
            // No button at all for an empty queue, rather than one that leads to a screen with
            // nothing to do.
            QVERIFY(!view.emptyState()->actionButton());
            return;
        }
        QCOMPARE(view.emptyState()->actionButton()->text(), action);
        view.emptyState()->actionButton()->click();
        QCOMPARE(store().screen().kind, Screen::Kind::Review);
    }

    // ------------------------------------------------------------------ review link row

    void linkRowTimeMovesOnWithTheSharedClock()
    {
        Review r;
        r.id = QStringLiteral("rev_2");
        r.status = QStringLiteral("live");
        r.clipIds = {QStringLiteral("a")};
        // Sent this very moment, so the first reading is 0 seconds, or 1 if the second turns over
        // before it is read. Both are accepted below.
        r.createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        QWidget window;
        auto *row = filling(window, new ReviewLinkRow(store(), r, &window));
        QVERIFY(roottest::showActive(&window));
        // Just sent reads as past; the one clock runs while a row listens to it.
        QVERIFY(row->statusText().endsWith(QStringLiteral("sent 0 seconds ago")) ||
                row->statusText().endsWith(QStringLiteral("sent 1 second ago")));
        QTRY_VERIFY(RelativeClock::shared().isRunning());
        // Long enough for the age to reach two seconds. The tick is then sent by hand, so the test
        // does not hang on how often the clock ticks.
        QTest::qWait(2100);
        Q_EMIT RelativeClock::shared().ticked();
        // The space before the 0 matters: without it "10 seconds ago" would be taken for a time
        // that had not moved.
        QVERIFY2(row->statusText().endsWith(QStringLiteral("seconds ago")) &&
                     !row->statusText().endsWith(QStringLiteral(" 0 seconds ago")),
                 qPrintable(row->statusText()));
        delete row;
        // The clock stops when its last listener is gone, so it does not wake the program while no
        // row is shown.
        QTRY_VERIFY(!RelativeClock::shared().isRunning());
    }

    void linkRow()
    {
        store().setClient(nullptr); // the engine is away: taking a link down is refused
        Review r;
        r.id = QStringLiteral("rev_1");
        r.status = QStringLiteral("uploading");
        r.progress = 50;
        r.clipIds = {QStringLiteral("a"), QStringLiteral("b")};
        // 150 seconds are two and a half minutes and read "2 minutes ago" further down. The half
        // minute to spare on either side keeps a slow run from changing the text.
        r.createdAt = QDateTime::currentDateTimeUtc().addSecs(-150).toString(Qt::ISODate);
        QWidget window;
        auto *row = filling(window, new ReviewLinkRow(store(), r, &window), {700, 80});
        QVERIFY(roottest::showActive(&window));
        QCOMPARE(row->titleText(), QStringLiteral("2 clips"));
        QCOMPARE(row->statusText(), QStringLiteral("Uploading 2 clips"));
        QCOMPARE(row->shownSymbol(), QStringLiteral("arrow.up.circle"));
        QVERIFY(row->progressBar()->isVisible());
        QCOMPARE(row->progressBar()->value(), 50);
        // There is no page to copy or open during the upload, but the link can already be taken
        // down.
        QVERIFY(!row->copyButton()->isVisible() && !row->openButton()->isVisible());
        QVERIFY(row->takeDownButton()->isVisible());

        r.status = QStringLiteral("live");
        // A live link with an address that is not a web address: the row treats it as having none
        // and offers neither button.
        r.url = QStringLiteral("javascript:alert(1)");
        row->setReview(r);
        QVERIFY(!row->progressBar()->isVisible());
        QVERIFY(!row->copyButton()->isVisible() && !row->openButton()->isVisible());
        // The same row is given the corrected link, which shows that the buttons come and go with
        // each new review.
        r.url = QStringLiteral("http://127.0.0.1:9/review/rev_1");
        row->setReview(r);
        QVERIFY(row->copyButton()->isVisible() && row->openButton()->isVisible());
        QCOMPARE(row->statusText(), QStringLiteral("0 of 2 answered · sent 2 minutes ago"));
        row->copyButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), *r.url);
        QCOMPARE(store().banner(), std::optional(Banner{QStringLiteral("Link copied"), false}));
        row->openButton()->click();
        // The address went to the store's opener, which only records it here.
        QCOMPARE(m_opened, QList<QUrl>{QUrl(*r.url)});

        // Esc cancels the confirmation and nothing is taken down.
        store().setBanner(std::nullopt);
        // The question is opened without blocking, so the test can go on and answer it.
        row->takeDownButton()->click();
        QMessageBox *box = row->confirmation();
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("Take this review link down?"));
        QTest::keyClick(box, Qt::Key_Escape);
        QTRY_VERIFY(!row->confirmation());
        QCOMPARE(store().banner(), std::nullopt);
        // "Take Down" asks the store (which has no engine here, and says so).
        row->takeDownButton()->click();
        // The first box is gone, so the pointer is fetched anew.
        box = row->confirmation();
        QTRY_VERIFY(box && box->isVisible());
        QAbstractButton *takeDown = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            // Found by its role and then checked by its label, so the test does not depend on the
            // order in which the platform places the buttons.
            if (box->buttonRole(button) == QMessageBox::DestructiveRole)
                takeDown = button;
        }
        QVERIFY(takeDown && takeDown->text() == QStringLiteral("Take Down"));
        takeDown->click();
        // The store's complaint proves that the request was passed on after the confirmation, and
        // only then: the banner was still empty after Esc.
        QCOMPARE(store().banner(),
                 std::optional(Banner{QStringLiteral("The engine isn't running yet."), true}));
    }

    // ------------------------------------------------------------------ send sheet

    // A long clip title ends in an ellipsis before the client's answer, which shows whole.
    void sendSheetCutsLongTitlesWithAnEllipsis()
    {
        feed(queueOf(0, 0));
        Clip a = queued(1), b = queued(2);
        a.title = QStringLiteral("Why the host and the guest disagree about pricing, packaging and the whole "
                                 "business of selling to agencies that have many clients");
        a.clientReview = QStringLiteral("changes");
        EngineSettings settings;
        // Sharing has to be reported as ready, or the sheet would show its "unavailable" body
        // without the list of clips.
        settings.share = ShareStatus{true, QString()};
        store().setSettings(settings);
        SendReviewSheet sheet(store(), {a, b}, std::nullopt, nullptr);
        sheet.setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(roottest::showActive(&sheet));
        // The tick box, the title and the client's answer sit side by side in one row widget,
        // reached here through the box.
        QWidget *row = sheet.toggle(a.id)->parentWidget();
        ThemedLabel *title = nullptr;
        ThemedLabel *answer = nullptr;
        for (ThemedLabel *label : row->findChildren<ThemedLabel *>()) {
            // text() is the full title even when it is cut on screen; what is painted is asked for
            // with shownText().
            if (label->text() == a.title)
                title = label;
            else if (label->text() == u"Changes asked")
                answer = label;
        }
        QVERIFY(title && answer);
        QVERIFY(title->shownText().endsWith(QChar(0x2026)));
        // The answer keeps the width it asks for and stays inside the row, so the title is the
        // part that gives way.
        QVERIFY(answer->width() >= answer->sizeHint().width());
        QVERIFY(row->rect().contains(answer->geometry()));
        testsupport::saveScreenshot(&sheet, QStringLiteral("send-sheet-long-title"));
        sheet.done(QDialog::Rejected);
    }

    void sendSheetChoiceAndBodies()
    {
        feed(queueOf(0, 0));
        // No answer, approved, and changes asked: "a" and "c" start chosen and "b" does not, hence
        // "2 of 3 clips".
        Clip a = queued(1), b = queued(2), c = queued(3);
        b.clientReview = QStringLiteral("approved");
        c.clientReview = QStringLiteral("changes");
        EngineSettings settings;
        settings.share = ShareStatus{true, QString()};
        store().setSettings(settings);
        SendReviewSheet sheet(store(), {a, b, c}, std::nullopt, nullptr);
        QCOMPARE(sheet.body(), SendReviewSheet::Body::Form);
        QCOMPARE(sheet.chosen(), (QSet<QString>{a.id, c.id}));
        QCOMPARE(sheet.headerText(), QStringLiteral("2 of 3 clips"));
        QVERIFY(!sheet.toggle(b.id)->isChecked());
        // No title was passed, so the sheet suggests one from the client and today's date, in the
        // form the locale gives it.
        QCOMPARE(sheet.title(),
                 QStringLiteral("Harbor clips, ") + LocaleFormat::skeleton(QDate::currentDate(), u"MMMd"));
        QVERIFY(sheet.footer()->primaryButton()->isEnabled());
        sheet.toggle(a.id)->click();
        sheet.toggle(c.id)->click();
        QCOMPARE(sheet.headerText(), QStringLiteral("0 of 3 clips"));
        // With no clip chosen there is nothing to send, so the main button goes off as soon as the
        // last tick is removed.
        QVERIFY(!sheet.footer()->primaryButton()->isEnabled());
        // Three clicks on a box that is off leave it on; the choice must follow each of them
        // without counting a clip twice.
        sheet.toggle(a.id)->click();
        sheet.toggle(a.id)->click();
        sheet.toggle(a.id)->click();
        QCOMPARE(sheet.chosen(), QSet<QString>{a.id});

        // The body follows readiness and sign-in live.
        store().setSettings(std::nullopt);
        QCOMPARE(sheet.body(), SendReviewSheet::Body::Unavailable);
        // The sheet is not shown in this test, so visibility is asked relative to it. With nothing
        // to send, the one button left reads "Close".
        QVERIFY(!sheet.footer()->primaryButton()->isVisibleTo(&sheet));
        QCOMPARE(sheet.footer()->cancelButton()->text(), QStringLiteral("Close"));
        // Settings are still missing here, so both reasons hold at once. Signing in is the one
        // shown first, as the step the user can take.
        store().setSignedIn(false);
        QCOMPARE(sheet.body(), SendReviewSheet::Body::SignIn);
        store().setSignedIn(true);
        store().setSettings(settings);
        QCOMPARE(sheet.body(), SendReviewSheet::Body::Form);
        QCOMPARE(sheet.footer()->cancelButton()->text(), QStringLiteral("Cancel"));

        // An empty list is allowed: the sheet opens with the title it was given and a main button
        // that stays off.
        SendReviewSheet none(store(), {}, QStringLiteral("Episode one"), nullptr);
        QCOMPARE(none.headerText(), QStringLiteral("0 of 0 clips"));
        QCOMPARE(none.title(), QStringLiteral("Episode one"));
        QVERIFY(!none.footer()->primaryButton()->isEnabled());
        // An empty title that was passed is kept, unlike a missing one, which would be filled with
        // the suggestion.
        SendReviewSheet one(store(), {a}, QString(), nullptr);
        QCOMPARE(one.headerText(), QStringLiteral("1 of 1 clip"));
        QCOMPARE(one.title(), QString());
    }
};

TAVO_TEST_MAIN(ReviewViewsTest)
#include "test_review_views.moc"
