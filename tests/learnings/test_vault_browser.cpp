// The notes vault browser: grouping, order and search of the notes, the location line, and the browser fed
// by a store: the empty state, rows that open notes, the reader's first line and what it reads.
#include "../store_ops/Fixtures.h"
#include "../support/TestMain.h"

#include "AppModel.h"
#include "NoteLinks.h"
#include "Views/Learnings/MarkdownBody.h"
#include "Views/Learnings/VaultBrowser.h"
#include "Views/Theme.h"

#include <QFileSystemWatcher>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

#include <sys/stat.h>

using namespace tavo;

namespace {

// Builds an index entry in memory only. No file is created, and mtime stays at its default, so a
// test that needs an age sets it on the returned note.
KnowledgeIndex::Note note(const QString &path, const QString &kind,
                          const QString &author = QStringLiteral("tavo"), const QString &summary = {})
{
    KnowledgeIndex::Note n;
    n.path = path;
    n.kind = kind;
    n.author = author;
    n.summary = summary;
    return n;
}

// A tooltip's text as the tooltip shows it: read as markup when it looks like markup.
QString shownTip(const QString &tip)
{
    // A path with markup-like characters must be escaped to survive a tooltip. Converting the
    // markup back to plain text undoes that escaping, so callers can compare against the raw path.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// Flattens the groups to "key:path,path" strings, such as "finding:B/1.md,b/2.md,b/10.md", so that
// one comparison checks the headings, the group order and the note order together.
QStringList describe(const QList<Vault::Group> &groups)
{
    QStringList out;
    for (const Vault::Group &g : groups) {
        QStringList paths;
        for (const auto &n : g.notes)
            paths << n.path;
        out << g.key + u':' + paths.join(u',');
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in declaration order, with initTestCase once at the start and
// init before each test. The class lives in a .cpp file, so its moc output has to be included at
// the end.
class VaultBrowserTest : public QObject {
    Q_OBJECT
private:
    // Declared before the store so that it is destroyed after it. One home serves the whole run,
    // so files written by one test are still there for the next.
    std::unique_ptr<opstest::Home> m_home;
    std::unique_ptr<AppModel> m_store;
    // Collects the URLs handed to the revealer, so a test can check what would have been shown in
    // the folder.
    QList<QUrl> m_revealed;

    QString vault() const { return m_home->filePath(QStringLiteral("vault")); }
    // Opening with WriteOnly truncates, so a second call rewrites the same file in place, and the
    // text is flushed when the QFile goes out of scope. A failed QVERIFY here returns from this
    // helper only; the calling test runs on, marked as failed.
    void writeNote(const QString &path, const QByteArray &text)
    {
        const QString file = vault() + u'/' + path;
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    // The list of notes is independent of the disk: a listed note needs a writeNote call before
    // the reader can show its text.
    KnowledgeIndex index(const QList<KnowledgeIndex::Note> &notes) const
    {
        KnowledgeIndex i;
        i.path = vault();
        i.exists = true;
        i.notes = notes;
        return i;
    }
    // Finds a row by its tooltip because that carries the note's full path. Returns an invalid
    // index when no row matches.
    static QModelIndex rowOf(QListView *list, const QString &path)
    {
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            const QModelIndex i = list->model()->index(r, 0);
            if (shownTip(i.data(Qt::ToolTipRole).toString()) == path)
                return i;
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase() { m_home = std::make_unique<opstest::Home>(); }
    void init()
    {
        // A new store for each test keeps the index and the open note from carrying over. Browsers
        // hold on to the store they are given, and being locals of the tests they are gone before
        // it is replaced here.
        m_store = std::make_unique<AppModel>();
        m_revealed.clear();
        m_store->setRevealer([this](const QUrl &url) { m_revealed << url; });
    }

    void grouping()
    {
        const QList<KnowledgeIndex::Note> notes{
            note(QStringLiteral("b/10.md"), QStringLiteral("finding")),
            note(QStringLiteral("b/2.md"), QStringLiteral("finding")),
            note(QStringLiteral("B/1.md"), QStringLiteral("finding")),
            note(QStringLiteral("mine.md"), QString(), QStringLiteral("owner"),
                 QStringLiteral("Tuesday plans")),
            note(QStringLiteral("clients/harbor.md"), QStringLiteral("client_note")),
            note(QStringLiteral("x.md"), QStringLiteral("Zebra")),
        };
        // The expected order puts "Zebra" before "client note", as an upper-case Z sorts before
        // lower-case letters. Within a group numbers count by value, so b/2.md precedes b/10.md.
        // The underscore of client_note becomes a space, and a note with no kind goes under
        // "notes".
        QCOMPARE(describe(Vault::groups(notes, QString())),
                 QStringList({"Zebra:x.md", "client note:clients/harbor.md", "finding:B/1.md,b/2.md,b/10.md",
                              "notes:mine.md"}));
        // A search of nothing but white space counts as no search, so all four groups remain.
        QCOMPARE(describe(Vault::groups(notes, QStringLiteral(" \t "))).size(), 4);
        // The search is trimmed and ignores case. The slash occurs only in the path, not in the
        // heading "client note", so this match has to come from the path.
        QCOMPARE(describe(Vault::groups(notes, QStringLiteral(" CLIENTS/"))),
                 QStringList({"client note:clients/harbor.md"}));
        // The word appears only in the note's summary, "Tuesday plans", so this shows that
        // summaries are searched too.
        QCOMPARE(describe(Vault::groups(notes, QStringLiteral("tuesday"))), QStringList({"notes:mine.md"}));
        QVERIFY(Vault::groups(notes, QStringLiteral("nothing like it")).isEmpty());
    }

    void locationLines()
    {
        // No index at all means it is still being read, which is kept apart from an index that
        // says the vault does not exist.
        QCOMPARE(Vault::locationLine(std::nullopt), QStringLiteral("Reading…"));
        KnowledgeIndex i = index({});
        i.exists = false;
        QCOMPARE(Vault::locationLine(i), QStringLiteral("Not created yet"));
        i.exists = true;
        // A vault under the home folder is shortened to "~"; one outside it is shown in full.
        QCOMPARE(Vault::locationLine(i), QStringLiteral("~/vault"));
        i.path = QStringLiteral("/elsewhere/vault");
        QCOMPARE(Vault::locationLine(i), QStringLiteral("/elsewhere/vault"));
    }

    void withoutNotesShowsTheEmptyState()
    {
        VaultBrowser browser(*m_store);
        QVERIFY(!browser.showsNotes());
        QVERIFY(!browser.showInFolderButton()->isEnabled());
        QVERIFY(browser.rebuildButton()->isEnabled());
        // The index lists a note but says the vault does not exist, and exists wins: the empty
        // state stays. The browser is already built here, so each change has to reach it through
        // the store.
        KnowledgeIndex missing = index({note(QStringLiteral("a.md"), QString())});
        missing.exists = false;
        m_store->setKnowledgeIndex(missing);
        QVERIFY(!browser.showsNotes());
        QVERIFY(!browser.showInFolderButton()->isEnabled());
        m_store->setKnowledgeIndex(index({note(QStringLiteral("a.md"), QString())}));
        QVERIFY(browser.showsNotes());
        QVERIFY(browser.showInFolderButton()->isEnabled());
    }

    void rowsOpenNotesInTheReader()
    {
        writeNote(QStringLiteral("clients/harbor.md"), "# Harbor\n\nSee [[findings/hooks]].\n");
        writeNote(QStringLiteral("mine.md"), "My own plan.\n");
        KnowledgeIndex::Note harbor = note(QStringLiteral("clients/harbor.md"), QStringLiteral("client"));
        // Seconds since the epoch, three hours back, so the reader has an age to show. The other
        // note gets no mtime, and its age is expected to be empty.
        harbor.mtime = double(QDateTime::currentSecsSinceEpoch() - 3 * 3600);
        m_store->setKnowledgeIndex(
            index({harbor, note(QStringLiteral("mine.md"), QString(), QStringLiteral("owner"))}));

        VaultBrowser browser(*m_store);
        browser.resize(900, 600);
        browser.show();
        // The click below needs real row geometry, so the window has to be laid out first.
        QVERIFY(QTest::qWaitForWindowExposed(&browser));
        QCOMPARE(browser.readerMessage(), QStringLiteral("Pick a note to read it"));

        QListView *list = browser.noteList();
        const QModelIndex row = rowOf(list, QStringLiteral("clients/harbor.md"));
        QVERIFY(row.isValid());
        QCOMPARE(row.data(Qt::DisplayRole).toString(), QStringLiteral("Harbor"));
        // visualRect is in viewport coordinates, so the click goes to the viewport and not to the
        // list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
        // The click sets the open path at once, while the text may arrive later. That is why the
        // next check retries and this one does not.
        QCOMPARE(m_store->openNotePath(), std::optional<QString>(QStringLiteral("clients/harbor.md")));
        QTRY_VERIFY(browser.readerHasNote());
        QCOMPARE(browser.body()->markdown(), QStringLiteral("# Harbor\n\nSee [[findings/hooks]].\n"));
        QCOMPARE(browser.readerPath(), QStringLiteral("clients/harbor.md"));
        QCOMPARE(browser.readerAuthor(), QStringLiteral("Written by tavo · may be rewritten"));
        QVERIFY(!browser.readerAge().isEmpty());

        browser.showInFolderButton()->click();
        QCOMPARE(m_revealed.size(), 1);
        // With a note open, the button reveals that note's file, not the vault folder.
        QCOMPARE(m_revealed.first().toLocalFile(), vault() + QStringLiteral("/clients/harbor.md"));

        // The user's own note; then one the index no longer lists, whose file is still there.
        m_store->setOpenNotePath(QStringLiteral("mine.md"));
        QCOMPARE(browser.readerAuthor(), QStringLiteral("Your note"));
        QVERIFY(browser.readerAge().isEmpty());
        // Dropping the note from the index does not close it. The author came from the index entry
        // and goes blank, while the path and the file's text stay.
        m_store->setKnowledgeIndex(index({harbor}));
        QCOMPARE(browser.readerPath(), QStringLiteral("mine.md"));
        QVERIFY(browser.readerAuthor().isEmpty());
        QTRY_COMPARE(browser.body()->markdown(), QStringLiteral("My own plan.\n"));

        // A note whose file is gone.
        m_store->setOpenNotePath(QStringLiteral("gone.md"));
        QTRY_COMPARE(browser.readerMessage(), QStringLiteral("This note can't be read right now."));
        QVERIFY(!browser.readerHasNote());
        // The path stays on show beside the message, so the user can tell which note failed.
        QCOMPARE(browser.readerPath(), QStringLiteral("gone.md"));
    }

    // A summary that takes two lines at the width its row is painted at gets a row as tall as two lines,
    // though it would fit on one line across the whole list, scroll bar included.
    void summaryRowsFitTheirPaintedLines()
    {
        // One note is enough to bring up the list in place of the empty state, so its widths can
        // be measured before the real summaries are chosen.
        m_store->setKnowledgeIndex(index({note(QStringLiteral("c.md"), QString())}));
        VaultBrowser browser(*m_store);
        browser.resize(900, 600);
        browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browser));
        QListView *list = browser.noteList();
        // A row's text is inset by 6 on each side of the row and by 8 on each side of its background.
        const int painted = list->viewport()->width() - 28;
        const int across = list->width() - 28;
        // The search below keeps 2 pixels clear of both ends, so the gap must leave room: a gap of
        // 9 still admits widths from painted + 3 to painted + 6.
        QVERIFY(across - painted > 8);
        const QFontMetrics metrics(Font::system(11));
        const QString phrase =
            QStringLiteral("What worked for the harbor client's hooks in the spring weeks of the "
                           "year, and what the owner asked for after the launch");
        QString between;
        // Grows the phrase one character at a time and stops at the first prefix whose width falls
        // in the gap. Trimming keeps a trailing space from counting towards the width. If no
        // prefix fits, the check after the loop fails instead of letting the test pass on an empty
        // summary.
        for (qsizetype length = 1; length <= phrase.size() && between.isEmpty(); ++length) {
            const QString text = phrase.left(length).trimmed();
            const int width = metrics.horizontalAdvance(text);
            if (width > painted + 2 && width < across - 2)
                between = text;
        }
        QVERIFY(!between.isEmpty());
        // Each copy is wider than a painted line, so three copies would need more than three
        // lines. Equal heights at the end therefore also show that a row stops growing at two
        // lines.
        const QString twoLines = QString(between).repeated(3);
        m_store->setKnowledgeIndex(
            index({note(QStringLiteral("a.md"), QString(), QStringLiteral("tavo"), between),
                   note(QStringLiteral("b.md"), QString(), QStringLiteral("tavo"), twoLines),
                   note(QStringLiteral("c.md"), QString(), QStringLiteral("tavo"), QStringLiteral("hook"))}));
        const int gapRow = list->visualRect(rowOf(list, QStringLiteral("a.md"))).height();
        const int twoLineRow = list->visualRect(rowOf(list, QStringLiteral("b.md"))).height();
        const int oneLineRow = list->visualRect(rowOf(list, QStringLiteral("c.md"))).height();
        // Without this check the comparison below would also hold if all rows had one fixed
        // height.
        QVERIFY(twoLineRow > oneLineRow);
        QCOMPARE(gapRow, twoLineRow);
    }

    // The search keeps typing in place: the list narrows as the field changes and comes back when cleared.
    void searchNarrowsTheList()
    {
        m_store->setKnowledgeIndex(index({note(QStringLiteral("a/one.md"), QStringLiteral("finding")),
                                          note(QStringLiteral("b/two.md"), QStringLiteral("client"))}));
        VaultBrowser browser(*m_store);
        QListView *list = browser.noteList();
        QCOMPARE(list->model()->rowCount(), 4); // two headers, two notes
        // Typed in upper case to show that case is ignored. The other group loses its only note,
        // so its header goes as well, leaving one header and one note.
        QTest::keyClicks(browser.searchField(), QStringLiteral("TWO"));
        QCOMPARE(list->model()->rowCount(), 2);
        QVERIFY(rowOf(list, QStringLiteral("b/two.md")).isValid());
        browser.searchField()->clear();
        QCOMPARE(list->model()->rowCount(), 4);
    }

    // Paths are shown as written wherever a tooltip carries them, markup-like characters included.
    void pathTooltipsArePlainText()
    {
        const QString path = QStringLiteral("<b>bold & <i>co.md");
        writeNote(path, "text");
        m_store->setKnowledgeIndex(index({note(path, QString())}));
        m_store->setOpenNotePath(path);
        VaultBrowser browser(*m_store);
        // Row 0 is the group's header, so the note is at row 1.
        const QModelIndex row = browser.noteList()->model()->index(1, 0);
        QCOMPARE(shownTip(row.data(Qt::ToolTipRole).toString()), path);
        // The label is looked up by its object name, so renaming it in the browser breaks this
        // test.
        auto *pathLabel = browser.findChild<QWidget *>(QStringLiteral("notePath"));
        QVERIFY(pathLabel);
        QCOMPARE(shownTip(pathLabel->toolTip()), path);
    }

    // The engine's time is outside input: any double gives a sound age or none.
    void ages_data()
    {
        QTest::addColumn<double>("mtime");
        QTest::addColumn<bool>("shown");
        // The same fixed instant as in ages(), so the result does not depend on the clock.
        const double now = double(
            QDateTime::fromString(QStringLiteral("2026-12-14T12:00:00Z"), Qt::ISODate).toSecsSinceEpoch());
        QTest::newRow("three hours ago") << now - 3 * 3600 << true;
        // Both limits are inclusive. The rows for year 10000 and before year 1 lie one second
        // outside them and give no age.
        QTest::newRow("first instant of year 1") << -62135596800.0 << true;
        QTest::newRow("last instant of year 9999") << 253402300799.0 << true;
        QTest::newRow("year 10000") << 253402300800.0 << false;
        QTest::newRow("before year 1") << -62135596801.0 << false;
        // Converting a double this large to a 64-bit integer is undefined in C++, so the range has
        // to be checked on the double, before any conversion.
        QTest::newRow("beyond 64-bit seconds") << 1e300 << false;
        QTest::newRow("far below") << -1e300 << false;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << false;
        // Each ordered comparison with NaN is false, so a check that only rejects values below or
        // above the limits would let it through.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << false;
    }
    void ages()
    {
        QFETCH(double, mtime);
        QFETCH(bool, shown);
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-14T12:00:00Z"), Qt::ISODate);
        // Checks only whether there is an age, not its wording.
        QCOMPARE(!Vault::ageLine(mtime, now).isEmpty(), shown);
        QVERIFY(Vault::ageLine(std::nullopt, now).isEmpty());
    }

    // A note changed by another editor while it is shown shows its new text: written in place, or saved
    // as a new file put in its place.
    void theShownNoteFollowsItsFile()
    {
        const QString path = QStringLiteral("clients/harbor.md");
        writeNote(path, "first\n");
        m_store->setKnowledgeIndex(index({note(path, QStringLiteral("client"))}));
        // Set before the browser exists, so the browser has to pick up an already open note when
        // it is built.
        m_store->setOpenNotePath(path);
        VaultBrowser browser(*m_store);
        QTRY_COMPARE(browser.body()->markdown(), QStringLiteral("first\n"));

        writeNote(path, "second\n");
        QTRY_COMPARE(browser.body()->markdown(), QStringLiteral("second\n"));

        const QString file = vault() + u'/' + path;
        {
            // The inner scope closes the file, and so flushes it, before the rename puts it in
            // place.
            QFile replacement(file + QStringLiteral(".tmp"));
            QVERIFY(replacement.open(QIODevice::WriteOnly));
            replacement.write("third\n");
        }
        // The POSIX call replaces an existing target, which QFile::rename refuses to do. The path
        // then names a different file, so a watch tied to the old one would miss what happens
        // next.
        QVERIFY(::rename(QFile::encodeName(file + QStringLiteral(".tmp")).constData(),
                         QFile::encodeName(file).constData()) == 0);
        QTRY_COMPARE(browser.body()->markdown(), QStringLiteral("third\n"));

        // The file goes: the message; it comes back: the text again.
        QVERIFY(QFile::remove(file));
        QTRY_VERIFY(!browser.readerHasNote());
        // Nothing touches the store between the removal and this write, so the browser has to
        // notice the file's return by itself.
        writeNote(path, "fourth\n");
        QTRY_COMPARE(browser.body()->markdown(), QStringLiteral("fourth\n"));
        QVERIFY(browser.readerHasNote());
    }

    // A pipe in the vault gives the message, never a stalled window; a file larger than a note may be is
    // said as such, with the most tavo reads, however large it is.
    void unreadableFilesGiveTheMessage()
    {
        // mkfifo does not create parent folders, so the vault must exist first.
        QDir().mkpath(vault());
        // Opening a pipe for reading normally blocks until something opens it for writing, and
        // nothing does here. A plain blocking open would hang the test.
        QVERIFY(::mkfifo(QFile::encodeName(vault() + QStringLiteral("/pipe.md")).constData(), 0600) == 0);
        // One byte over the limit, the smallest size that must be refused.
        writeNote(QStringLiteral("huge.md"), QByteArray(NoteLinks::kMostNoteBytes + 1, 'a'));
        {
            QFile large(vault() + QStringLiteral("/20mb.md"));
            QVERIFY(large.open(QIODevice::WriteOnly));
            // Sets the length without writing the content, so the test need not build 20 million
            // bytes in memory.
            QVERIFY(large.resize(20'000'000));
        }
        m_store->setKnowledgeIndex(
            index({note(QStringLiteral("pipe.md"), QString()), note(QStringLiteral("huge.md"), QString()),
                   note(QStringLiteral("20mb.md"), QString())}));
        VaultBrowser browser(*m_store);
        // The text names the limit as 1 MB, so it has to change along with kMostNoteBytes.
        const QString larger =
            QStringLiteral("This note is larger than tavo reads: it shows notes of up to 1 MB.");
        const QList<std::pair<QString, QString>> said{
            {QStringLiteral("pipe.md"), QStringLiteral("This note can't be read right now.")},
            {QStringLiteral("huge.md"), larger},
            {QStringLiteral("20mb.md"), larger},
        };
        for (const auto &[path, message] : said) {
            m_store->setOpenNotePath(path);
            QTRY_COMPARE(browser.readerMessage(), message);
            // The last two notes expect the same message, so the path is what shows that the
            // reader moved on to the next one.
            QCOMPARE(browser.readerPath(), path);
            QVERIFY(!browser.readerHasNote());
        }
    }
};

TAVO_TEST_MAIN(VaultBrowserTest)
#include "test_vault_browser.moc"
