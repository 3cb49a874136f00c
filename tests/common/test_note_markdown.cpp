// The notes vault's Markdown: block rules line by line, list items, display titles, wiki links, the inline
// runs cmark gives, and input made to make a parser crash, hang or blow up.
#include "../support/TestMain.h"
#include "Common/NoteMarkdown.h"

#include <QTest>

using namespace tavo;
using namespace tavo::NoteMarkdown;

namespace {

// One block as a short line, so a table row can say what a text parses to.
QString describe(const Block &b)
{
    using K = Block::Kind;
    // Each case puts its own prefix on the result, so two kinds holding the same text still
    // compare as different. A kind outside these cases falls through to the empty string at the
    // end, which matches none of the expected rows.
    switch (b.kind) {
    case K::Heading:
        return QStringLiteral("h%1:%2").arg(b.level).arg(b.text);
    case K::Paragraph:
        return QStringLiteral("p:") + b.text;
    case K::List:
        return (b.ordered ? QStringLiteral("ol[") : QStringLiteral("ul[")) + b.items.join(u'|') + u']';
    case K::Quote:
        return QStringLiteral("q:") + b.text;
    case K::Code:
        // The text is copied first because replace works in place and the block is const. A line
        // break becomes a backslash and an n, so code of several lines still fits in one expected
        // string.
        return QStringLiteral("code:") + QString(b.text).replace(u'\n', QStringLiteral("\\n"));
    // The braces give rows its own scope; without them the jump to the Rule case would cross its
    // initialisation, which C++ forbids.
    case K::Table: {
        QStringList rows;
        for (const QStringList &row : b.rows)
            rows << row.join(u',');
        return QStringLiteral("table[") + rows.join(u'/') + u']';
    }
    case K::Rule:
        return QStringLiteral("rule");
    }
    return {};
}

// One entry per block, in order, so a comparison catches a missing, extra or misplaced block as
// well as wrong text.
QStringList describe(const QList<Block> &blocks)
{
    QStringList out;
    for (const Block &b : blocks)
        out << describe(b);
    return out;
}

// Runs as "text" with marks: *bold*, _italic_, `code`, <text→href>.
QString describe(const QList<Run> &runs)
{
    QString out;
    // Marks go on from the inside out: code, italic, bold, then link. Expected strings must nest
    // the same way, so a bold italic x reads *_x_*. Runs are joined with nothing between them, so
    // plain text split over two runs looks the same as one.
    for (const Run &r : runs) {
        QString t = r.text;
        if (r.code)
            t = u'`' + t + u'`';
        if (r.italic)
            t = u'_' + t + u'_';
        if (r.bold)
            t = u'*' + t + u'*';
        // This tests whether there is an address, not whether it is empty, so a link to an empty
        // address would still show its angle brackets.
        if (r.href)
            t = u'<' + t + QStringLiteral("→") + *r.href + u'>';
        out += t;
    }
    return out;
}

QString repeated(const QString &piece, int times)
{
    QString out;
    // Reserving the full length up front avoids repeated regrowth when the hostile rows build
    // strings of 100,000 pieces and more.
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

// Qt Test pairs each slot with the one of the same name ending in _data and runs it once per row.
// QFETCH looks columns up by name and type at run time, so a renamed column must be renamed in
// both.
class NoteMarkdownTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void blocks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("blocks");
        // Qt Test turns a bare literal into a QString cell by itself but has no such help for
        // lists, so this builds them. It reads UTF-8 because some rows hold other scripts.
        const auto L = [](std::initializer_list<const char *> items) {
            QStringList out;
            for (const char *i : items)
                out << QString::fromUtf8(i);
            return out;
        };
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("blank lines only") << " \n\t\n\n" << QStringList();
        QTest::newRow("only a rule") << "---" << L({"rule"});
        QTest::newRow("front matter removed") << "---\nauthor: tavo\nkind: client\n---\n# Acme" << L({"h1:Acme"});
        // With no closing line nothing may be swallowed: the opening dashes become a rule and the
        // lines after them are parsed as usual.
        QTest::newRow("unclosed front matter reads as text")
            << "---\nauthor: tavo\n# Acme" << L({"rule", "p:author: tavo", "h1:Acme"});
        // Four marks give level 3, the deepest level expected here. The space after the marks is
        // optional, and a lone mark is a heading with empty text.
        QTest::newRow("heading levels") << "#### Deep\n#word\n#\n## Two  " << L({"h3:Deep", "h1:word", "h1:", "h2:Two"});
        QTest::newRow("paragraph lines joined, trimmed")
            << "  one \n\ttwo\n\nthree" << L({"p:one two", "p:three"});
        QTest::newRow("numbered then bulleted") << "1. a\n- b" << L({"ol[a]", "ul[b]"});
        QTest::newRow("numbers not kept") << "7. a\n3. b" << L({"ol[a|b]"});
        QTest::newRow("other scripts' digits") << "١. x\n٢٣. y" << L({"ol[x|y]"});
        QTest::newRow("not list items") << "1) x\n1.x\n-x" << L({"p:1) x 1.x -x"});
        // Only one space belongs to the marker: of the three after the dash, two stay in the item.
        QTest::newRow("further spaces stay in an item") << "-   x" << L({"ul[  x]"});
        QTest::newRow("list then unmarked line") << "- a\nmore" << L({"ul[a]", "p:more"});
        QTest::newRow("table with separator")
            << "| a | b |\n|:--|--:|\n| 1 | 2 |" << L({"table[a,b/1,2]"});
        QTest::newRow("separator row anywhere") << "| a |\n| 1 |\n|---|" << L({"table[a/1]"});
        // The second cell is empty once trimmed, and a separator row needs dashes in each cell, so
        // the row is kept as data.
        QTest::newRow("an empty cell is no separator") << "|---| |" << L({"table[---,]"});
        QTest::newRow("adjacent bars give an empty cell") << "|a||b|" << L({"table[a,,b]"});
        QTest::newRow("table ends a paragraph and a paragraph a table")
            << "text\n|a|\nafter" << L({"p:text", "table[a]", "p:after"});
        QTest::newRow("fence keeps indentation, drops language")
            << "```swift\n    let x = [[a]]\n```" << L({"code:    let x = [[a]]"});
        QTest::newRow("unclosed fence runs to the end") << "```\na\n\n# b" << L({"code:a\\n\\n# b"});
        // Carriage return and line feed each end a line, so the fence holds an empty line, x and
        // another empty line, which join to "\nx\n". By the same rule the next row sees a blank
        // line between a and b and gets two paragraphs.
        QTest::newRow("CRLF fence") << "```\r\nx\r\n```" << L({"code:\\nx\\n"});
        QTest::newRow("CRLF splits a paragraph") << "a\r\nb" << L({"p:a", "p:b"});
        // The literals are split because a hex escape takes in every hex digit after it: unsplit,
        // the b and c would become part of the escapes.
        QTest::newRow("every line break") << "a\x0b" "b\x0c" "c\u0085d\u2028e\u2029f"
                                          << L({"p:a b c d e f"});
        QTest::newRow("quotes stay apart") << "> one\n>two" << L({"q:one", "q:two"});
        QTest::newRow("stars") << "***\n* **" << L({"rule", "ul[**]"});
        QTest::newRow("unicode spaces trimmed") << "\u3000\u00a0word\u2003" << L({"p:word"});
    }
    void blocks()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, blocks);
        QCOMPARE(describe(parse(text)), blocks);
    }

    void titles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("folder and dashes") << "clients/north-star_notes.md" << "North star notes";
        QTest::newRow("trailing slash") << "clients/harbor/" << "Harbor";
        QTest::newRow(".md only in that case") << "Notes.MD" << "Notes.MD";
        // Upper-casing one letter can give two, so the title may be longer than the name it comes
        // from.
        QTest::newRow("longer upper case") << "ßx.md" << "SSx";
        QTest::newRow("no first heading") << "a.md" << "A";
        QTest::newRow("empty") << "" << "";
    }
    void titles()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        // The qualified name is needed because the fetched local variable title hides the
        // function.
        QCOMPARE(NoteMarkdown::title(path), title);
    }

    void inlineText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("runs");
        QTest::newRow("plain") << "just words" << "just words";
        QTest::newRow("emphasis and code") << "a **b** *c* `d`" << "a *b* _c_ `d`";
        QTest::newRow("emphasis at the start") << "*x* y" << "_x_ y";
        QTest::newRow("web link") << "see [site](https://example.com/a)" << "see <site→https://example.com/a>";
        // The label defaults to the last part of the path, while the address keeps the whole path
        // with its slash encoded as %2F.
        QTest::newRow("wiki folder link") << "[[clients/harbor]]" << "<harbor→tavo-note:clients%2Fharbor>";
        QTest::newRow("wiki label") << "[[clients/harbor|the port]]" << "<the port→tavo-note:clients%2Fharbor>";
        QTest::newRow("wiki space") << "[[north star]]" << "<north star→tavo-note:north%20star>";
        QTest::newRow("wiki letters unencoded") << "[[café]]" << "<café→tavo-note:café>";
        // The first bar ends the target and the rest is the label, so the second bar is shown.
        QTest::newRow("wiki double bar") << "[[a||b]]" << "<|b→tavo-note:a>";
        // The conversion does produce a link here, but one without text, so no run comes out of
        // it.
        QTest::newRow("empty wiki link") << "[[]]" << "";
        QTest::newRow("unclosed wiki link") << "see [[a and *b*" << "see [[a and _b_";
        // The text given to inlineRuns has already been through the block rules, so this row and
        // the four after it check that block syntax is not applied a second time.
        QTest::newRow("leading spaces kept") << "  x" << "  x";
        QTest::newRow("bullet stays text") << "- x" << "- x";
        QTest::newRow("ordered stays text") << "1) x" << "1) x";
        QTest::newRow("heading stays text") << "# x" << "# x";
        QTest::newRow("definition stays text") << "[x]: y" << "[x]: y";
        QTest::newRow("raw HTML shows literally") << "<div> a <b>" << "<div> a <b>";
        QTest::newRow("image as its alt text") << "![a *cat*](c.png)" << "a _cat_";
    }
    void inlineText()
    {
        QFETCH(QString, text);
        QFETCH(QString, runs);
        QCOMPARE(describe(inlineRuns(text)), runs);
    }

    // An empty wiki link becomes a link with empty text; several links convert in one pass.
    void emptyWikiLinkConverts()
    {
        QCOMPARE(convertWikiLinks(QStringLiteral("[[]]")), QStringLiteral("[](tavo-note:)"));
        QCOMPARE(convertWikiLinks(QStringLiteral("a [[x]] b [[y|z]]")),
                 QStringLiteral("a [x](tavo-note:x) b [z](tavo-note:y)"));
    }

    void percentDecoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("decoded"); // "!" for none
        QTest::newRow("plain") << "café" << "café";
        QTest::newRow("space and slash") << "clients%2Fnorth%20star" << "clients/north star";
        // Both escaped bytes have to be collected before UTF-8 is decoded, since C3 and A9 only
        // together make the letter. The last row has C3 alone and gives no result.
        QTest::newRow("utf-8 bytes") << "caf%C3%A9" << "café";
        QTest::newRow("lower-case hex") << "%c3%a9" << "é";
        QTest::newRow("short escape") << "a%2" << "!";
        QTest::newRow("not hex") << "a%zz" << "!";
        QTest::newRow("bad utf-8") << "%C3" << "!";
    }
    void percentDecoding()
    {
        QFETCH(QString, text);
        QFETCH(QString, decoded);
        const auto got = percentDecoded(text);
        QCOMPARE(got ? *got : QStringLiteral("!"), decoded);
    }

    // Input made to hurt a parser ends, with output bounded by the input (CTest's time-out guards the time).
    void hostileInput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("nested [[") << repeated(QStringLiteral("[["), 100000) + repeated(QStringLiteral("]]"), 100000);
        QTest::newRow("16 nested [[") << repeated(QStringLiteral("[["), 16) + u'x' + repeated(QStringLiteral("]]"), 16);
        QTest::newRow("nested *") << repeated(QStringLiteral("*"), 100000) + u'x' + repeated(QStringLiteral("*"), 100000);
        QTest::newRow("nested >") << repeated(QStringLiteral(">"), 100000) + u'x';
        QTest::newRow("nested [") << repeated(QStringLiteral("["), 100000) + u'x';
        // No opener is ever closed. A parser that searched from each of the 16,000 to the end of
        // the 64,000 characters would take some 512 million steps.
        QTest::newRow("repeated <!--") << repeated(QStringLiteral("<!--"), 16000);
        QTest::newRow("repeated ![[]()") << repeated(QStringLiteral("![[]()"), 10000);
        QTest::newRow("repeated [a](b") << repeated(QStringLiteral("[a](b"), 12000);
        // Nine characters repeated 131,072 times make 1,179,648 characters on a single line.
        QTest::newRow("a 1 MB line") << repeated(QStringLiteral("word *a* "), 1 << 17);
        QTest::newRow("unclosed fence") << QStringLiteral("```\n") + repeated(QStringLiteral("x\n"), 100000);
        QTest::newRow("lone surrogates") << QString(QChar(0xD800)) + QStringLiteral("[[\xed\xa0\x80") +
                                                QChar(0xDC00) + QStringLiteral("]] *x*");
    }
    void hostileInput()
    {
        QFETCH(QString, text);
        const QList<Block> blocks = parse(text);
        qsizetype shown = 0;
        for (const Block &b : blocks) {
            // A list keeps its text in items, the other kinds measured here in text, so both are
            // brought to one shape before measuring.
            const QStringList texts = b.kind == Block::Kind::List ? b.items : QStringList{b.text};
            for (const QString &t : texts) {
                QVERIFY(t.size() <= text.size());
                // Code is displayed as it stands and never goes through inlineRuns; its length has
                // already been checked above.
                if (b.kind == Block::Kind::Code)
                    continue;
                for (const Run &run : inlineRuns(t))
                    shown += run.text.size();
            }
        }
        // The check on each text can't see many small pieces adding up, so the sum over all runs
        // is bounded too, at twice the input.
        QVERIFY(shown <= 2 * text.size());
    }

    // Sixteen nested pairs stay about their own size: a conversion's output is never read again.
    void nestedWikiLinksStaySmall()
    {
        // The input has 32 + 1 + 32 = 65 characters. A link repeats its target as label and
        // address, so reading the output again at each of 16 levels could double it up to 65,536
        // times.
        const QString text = repeated(QStringLiteral("[["), 16) + u'x' + repeated(QStringLiteral("]]"), 16);
        QVERIFY(convertWikiLinks(text).size() < 400);
    }
};

// The include below must stay after the class: a Q_OBJECT class defined in a source file needs its
// generated code compiled in that same file.
TAVO_TEST_GUILESS_MAIN(NoteMarkdownTest)
#include "test_note_markdown.moc"
