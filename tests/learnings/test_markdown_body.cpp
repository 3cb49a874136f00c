// The note body: the document it builds from a note's Markdown (one widget whatever the note's length) and
// what activating its links does.
#include "../store_ops/Fixtures.h"
#include "../support/TestMain.h"

#include "AppModel.h"
#include "Views/Learnings/MarkdownBody.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

using namespace tavo;

namespace {

// Tests MarkdownBody from two sides: what following a link does to the model and the system, and
// which lists, tables and frames the built document holds. Before each test or data row, init()
// makes a fresh AppModel whose index lists two notes, with findings/hooks.md open. A followed link
// is then judged by the model's open note and banner, and by the addresses that reach the sink
// through the URL handlers set in initTestCase(). The document tests find frames by the property
// the body sets on them, and lists by walking the text blocks.
KnowledgeIndex::Note note(const QString &path)
{
    KnowledgeIndex::Note n;
    n.path = path;
    n.kind = QStringLiteral("client");
    n.author = QStringLiteral("tavo");
    return n;
}

// Takes the addresses the system would be asked to open.
class UrlSink : public QObject {
    Q_OBJECT
public:
    // Kept in order of arrival and cleared by init(), so a row sees just its own addresses.
    QList<QUrl> opened;
public Q_SLOTS:
    // Called by its name, "open", through Qt's meta-object, so it must stay an invokable method
    // that takes a single QUrl.
    void open(const QUrl &url) { opened << url; }
};

// Looks at the direct children of the root frame, so a frame nested in another is not found.
// Tables come back too, since a QTextTable is a QTextFrame.
QList<QTextFrame *> framesOf(QTextDocument *document, MarkdownBody::Frame kind)
{
    QList<QTextFrame *> out;
    for (QTextFrame *frame : document->rootFrame()->childFrames()) {
        if (frame->frameFormat().intProperty(MarkdownBody::kFrameProperty) == int(kind))
            out << frame;
    }
    return out;
}

// Each list item is a block that points to its list, so a list of two items is met twice and the
// check keeps it once. The result is in reading order, which blocksInTheDocument() relies on when
// it picks lists by index.
QList<QTextList *> listsOf(QTextDocument *document)
{
    QList<QTextList *> out;
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
        if (b.textList() && !out.contains(b.textList()))
            out << b.textList();
    }
    return out;
}

} // namespace

class MarkdownBodyTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<opstest::Home> m_home;
    std::unique_ptr<AppModel> m_store;
    UrlSink m_sink;
    // Used both to set and to remove the handlers. A scheme added to the link rows belongs here as
    // well, or a link that got through would reach the real system. "tavo-note" is included so
    // that a note link handed to the system by mistake would show up in the sink.
    static constexpr const char *kSchemes[] = {"http", "https", "tavo-note", "file", "x-handler"};

private Q_SLOTS:
    void initTestCase()
    {
        m_home = std::make_unique<opstest::Home>();
        // Nothing reaches a real browser, file or program: every scheme a link here names lands in the sink.
        for (const char *scheme : kSchemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_sink, "open");
    }
    // The handlers point at m_sink, a member of this object, so they must go before it does.
    void cleanupTestCase()
    {
        for (const char *scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    void init()
    {
        // A new model also drops the banner left by the row before.
        m_store = std::make_unique<AppModel>();
        KnowledgeIndex index;
        index.path = m_home->filePath(QStringLiteral("vault"));
        index.exists = true;
        index.notes = {note(QStringLiteral("clients/North-Star.md")),
                       note(QStringLiteral("findings/hooks.md"))};
        m_store->setKnowledgeIndex(index);
        // Differs from the note the link rows point to, so a link that opens a note shows as a
        // change and one that does nothing leaves this path.
        m_store->setOpenNotePath(QStringLiteral("findings/hooks.md"));
        m_sink.opened.clear();
    }

    void links_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("shown");  // the note shown afterwards
        QTest::addColumn<QString>("banner"); // the information banner, empty for none
        QTest::addColumn<QString>("opened"); // what the system was asked to open
        QTest::newRow("web") << "https://example.com/a b"
                             << "findings/hooks.md"
                             << ""
                             << "https://example.com/a%20b";
        // This is the exact path of a known note, yet without the note scheme it opens nothing and
        // raises no banner.
        QTest::newRow("no scheme") << "clients/North-Star.md"
                                   << "findings/hooks.md"
                                   << ""
                                   << "";
        // The file name alone is enough, without folder or ending, and its case doesn't matter.
        QTest::newRow("file name in another case") << "tavo-note:north-star"
                                                   << "clients/North-Star.md"
                                                   << ""
                                                   << "";
        QTest::newRow("full path") << "tavo-note:clients%2FNorth-Star"
                                   << "clients/North-Star.md"
                                   << ""
                                   << "";
        // The name is decoded before the lookup: "north star" with a space does not match
        // "North-Star", and the banner quotes the decoded form.
        QTest::newRow("missing name") << "tavo-note:north%20star"
                                      << "findings/hooks.md"
                                      << "There is no note called \u201Cnorth star\u201D yet."
                                      << "";
        // A cut-off escape empties the whole name, so not even the readable "north" is looked up
        // or shown.
        QTest::newRow("bad escape gives the empty name") << "tavo-note:north%2"
                                                         << "findings/hooks.md"
                                                         << "There is no note called \u201C\u201D yet."
                                                         << "";
        // QUrl turns the scheme into lower case, so the address counts as a web page and arrives
        // as "http".
        QTest::newRow("web in capitals") << "HTTP://example.com/"
                                         << "findings/hooks.md"
                                         << ""
                                         << "http://example.com/";
        // A note is outside input: its links open web pages only, never a file or another program.
        QTest::newRow("note scheme in another case opens nothing") << "TAVO-NOTE:north-star"
                                                                   << "findings/hooks.md"
                                                                   << ""
                                                                   << "";
        // The sink also listens for "file", so an empty last column shows that the address was
        // never passed on.
        QTest::newRow("file") << "file:///etc/passwd"
                              << "findings/hooks.md"
                              << ""
                              << "";
        QTest::newRow("another program's scheme") << "x-handler:run?this"
                                                  << "findings/hooks.md"
                                                  << ""
                                                  << "";
    }
    void links()
    {
        QFETCH(QString, href);
        QFETCH(QString, shown);
        QFETCH(QString, banner);
        QFETCH(QString, opened);
        MarkdownBody body(*m_store);
        body.activateLink(href);
        QCOMPARE(m_store->openNotePath(), std::optional<QString>(shown));
        QCOMPARE(m_store->banner() ? m_store->banner()->message : QString(), banner);
        // A missing note is reported as information, not as an error.
        if (m_store->banner())
            QVERIFY(!m_store->banner()->isError);
        // Compared fully encoded, so that the space in "a b" reads as %20 and not in QUrl's
        // decoded display form.
        QCOMPARE(m_sink.opened.isEmpty() ? QString() : m_sink.opened.first().toString(QUrl::FullyEncoded),
                 opened);
    }

    // A wiki link clicked in the drawn note opens the linked note; the address reaches the handler as
    // written.
    void clickedWikiLinkOpensTheNote()
    {
        MarkdownBody body(*m_store);
        body.resize(500, 300);
        body.setMarkdown(QStringLiteral("# Hooks\n\nSee [[clients/North-Star|the client]] for more."));
        body.show();
        // The click position comes from the laid-out text, so the widget must be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&body));
        QTextCursor found = body.document()->find(QStringLiteral("the client"));
        QVERIFY(!found.isNull());
        // The hyphen is escaped as well as the slash. The rows of links() write it plain, and both
        // forms lead to the same note.
        QCOMPARE(found.charFormat().anchorHref(), QStringLiteral("tavo-note:clients%2FNorth%2DStar"));
        QTextCursor middle(body.document());
        // Three characters in, just after "the", so the point lies well inside the link and not on
        // its edge.
        middle.setPosition(found.selectionStart() + 3);
        const QPoint at = body.cursorRect(middle).center();
        QTest::mouseClick(body.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(m_store->openNotePath(), std::optional<QString>(QStringLiteral("clients/North-Star.md")));
    }

    void blocksInTheDocument()
    {
        MarkdownBody body(*m_store);
        body.resize(600, 400);
        // Several blocks follow each other without a blank line, such as the quote right after the
        // closing fence, so each must end where the next begins. Expected in all: three lists, two
        // tables, one code frame and one quote.
        body.setMarkdown(
            QStringLiteral("# Title\n\n12. first\n13. second\n\ntext\n\n7. again\n\n- dot\n\n"
                           "| Head | Count |\n|---|---:|\n| a | 1 |\n\n"
                           "```md\n    keep [[this]] **as is**\n\n```\n> quoted\n---\n| only |"));
        QTextDocument *document = body.document();

        // Every numbered list counts from 1, whatever the note wrote.
        const QList<QTextList *> lists = listsOf(document);
        QCOMPARE(lists.size(), 3);
        QCOMPARE(lists.at(0)->count(), 2);
        QCOMPARE(lists.at(0)->itemText(lists.at(0)->item(0)), QStringLiteral("1."));
        QCOMPARE(lists.at(0)->itemText(lists.at(0)->item(1)), QStringLiteral("2."));
        // The paragraph "text" separates "7. again" from the first list, so it is a list of its
        // own and starts over at 1.
        QCOMPARE(lists.at(1)->itemText(lists.at(1)->item(0)), QStringLiteral("1."));
        QCOMPARE(lists.at(2)->format().style(), QTextListFormat::ListDisc);

        // Tables drop their separator rows; the first row is semibold.
        const QList<QTextFrame *> tables = framesOf(document, MarkdownBody::Frame::Table);
        QCOMPARE(tables.size(), 2);
        auto *first = qobject_cast<QTextTable *>(tables.at(0));
        QVERIFY(first);
        // Three lines in the note, less the separator, leave two rows.
        QCOMPARE(first->rows(), 2);
        QCOMPARE(first->columns(), 2);
        QCOMPARE(first->cellAt(0, 1).firstCursorPosition().block().text(), QStringLiteral("Count"));
        QCOMPARE(first->cellAt(0, 0).firstCursorPosition().charFormat().fontWeight(), int(QFont::DemiBold));
        QCOMPARE(first->cellAt(1, 0).firstCursorPosition().charFormat().fontWeight(), int(QFont::Normal));
        // A single line between pipes is already a table, even with no separator under it.
        QCOMPARE(qobject_cast<QTextTable *>(tables.at(1))->rows(), 1);

        // Code keeps its indentation, line breaks and syntax literally, and makes no link.
        const QList<QTextFrame *> code = framesOf(document, MarkdownBody::Frame::Code);
        QCOMPARE(code.size(), 1);
        QTextCursor inCode = code.first()->firstCursorPosition();
        inCode.setPosition(code.first()->lastPosition(), QTextCursor::KeepAnchor);
        // selectedText() gives a paragraph break as U+2029. The blank line before the closing
        // fence is kept, hence the one break at the end.
        QCOMPARE(inCode.selectedText(), QStringLiteral("    keep [[this]] **as is**\u2029"));
        QVERIFY(!document->find(QStringLiteral("this")).charFormat().isAnchor());

        QCOMPARE(framesOf(document, MarkdownBody::Frame::Quote).size(), 1);
        QVERIFY(document->toPlainText().contains(QStringLiteral("quoted")));
        QVERIFY(!document->toPlainText().contains(u'>'));
    }

    // The body stays one widget and one document however long the note is.
    void longNotesAddNoWidgets()
    {
        MarkdownBody body(*m_store);
        body.setMarkdown(QStringLiteral("one line"));
        // Counted after a short note is set, so the text widget's own viewport and scroll bars are
        // in both counts.
        const qsizetype widgets = body.findChildren<QWidget *>().size();
        QString longNote;
        for (int i = 0; i < 400; ++i)
            longNote += QStringLiteral("## Part %1\n\n- a\n- b\n\n| x | y |\n\n```\ncode\n```\n\n").arg(i);
        body.setMarkdown(longNote);
        QCOMPARE(body.findChildren<QWidget *>().size(), widgets);
        // Shows that all 400 parts were really built, so the equal widget count can't come from a
        // shortened note.
        QCOMPARE(framesOf(body.document(), MarkdownBody::Frame::Code).size(), 400);
        // An empty note must clear what the long one left behind.
        body.setMarkdown(QString());
        QVERIFY(body.document()->toPlainText().trimmed().isEmpty());
    }
};

TAVO_TEST_MAIN(MarkdownBodyTest)
#include "test_markdown_body.moc"
