// The text field that holds a paragraph in pieces of a bounded length: it reads back, copies and edits the
// text whole, as if the pieces were not there, while no block of its document grows past its bound.
#include "../support/TestMain.h"
#include "Views/Client/PiecedTextField.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

using namespace tavo;

namespace {

constexpr int kBound = 2 * PiecedTextField::kPieceLength;

QString words(int length)
{
    QString text;
    for (int i = 0; text.size() < length; ++i)
        text += QStringLiteral("alpha brief clients video moment strong ").split(u' ')[i % 6] + u' ';
    return text.left(length);
}

// The longest block, and whether one starts inside a character a user sees as one.
int longestBlock(const QTextDocument *document)
{
    int longest = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        longest = std::max(longest, block.length() - 1);
    return longest;
}

bool splitsACharacter(const QTextDocument *document)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (!text.isEmpty() && (text[0].isLowSurrogate() || text[0].isMark()))
            return true;
    }
    return false;
}

// The offset in the whole text of a position of the field's document.
int offsetOf(const PiecedTextField &field, int position)
{
    return int(field.textBetween(0, position).size());
}

void press(PiecedTextField &field, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyClick(&field, key, modifiers);
}

// Typed as one key that gives `text`, of any script.
void type(PiecedTextField &field, const QString &text)
{
    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(&field, &key);
}

// Hebrew words, a script written from right to left.
QString hebrew(int length)
{
    QString text;
    for (int i = 0; text.size() < length; ++i)
        text +=
            QStringList{QStringLiteral("שלום"), QStringLiteral("עולם"), QStringLiteral("ספר")}[i % 3] + u' ';
    return text.left(length);
}

// Whether `block` is laid out as its text is in `direction`: its first line puts the caret where a layout of
// the text of its own in that direction does. A text that reads alike either way is laid out as both.
bool laidOutAs(const QTextBlock &block, const QFont &font, Qt::LayoutDirection direction)
{
    const QTextLayout *laid = block.layout();
    if (!laid || laid->lineCount() == 0)
        return false;
    const QTextLine line = laid->lineAt(0);
    QTextLayout own(block.text(), font);
    QTextOption option = laid->textOption();
    option.setTextDirection(direction);
    own.setTextOption(option);
    own.beginLayout();
    QTextLine ownLine = own.createLine();
    ownLine.setLineWidth(line.width());
    own.endLayout();
    for (int at = 0; at <= line.textLength(); ++at) {
        if (qAbs((ownLine.cursorToX(at) - ownLine.x()) - (line.cursorToX(at) - line.x())) >= 0.5)
            return false;
    }
    return true;
}

} // namespace

class PiecedTextFieldTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsBackWhatItShows_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("a sentence") << QStringLiteral("A chess podcast");
        QTest::newRow("lines and an empty one") << QStringLiteral("one\ntwo\n\nthree\n");
        QTest::newRow("one long line") << words(50000);
        QTest::newRow("long lines around a short one")
            << words(9000) + QStringLiteral("\nshort\n") + words(12000) + u'\n';
        QTest::newRow("no place to break a line") << QString(20000, u'x');
        QTest::newRow("emoji") << QString::fromUtf8("\xF0\x9F\x98\x80").repeated(6001);
        QTest::newRow("combining accents") << QStringLiteral("e\u0301").repeated(6001);
    }

    void readsBackWhatItShows()
    {
        QFETCH(QString, text);
        PiecedTextField field;
        field.setText(text);
        QCOMPARE(field.text(), text);
        QVERIFY2(longestBlock(field.document()) <= kBound,
                 qPrintable(QString::number(longestBlock(field.document()))));
        QVERIFY(!splitsACharacter(field.document()));
        // A copy of nothing leaves the clipboard as it was, which may hold an earlier test's text.
        QApplication::clipboard()->clear();
        field.selectAll();
        field.copy();
        QCOMPARE(QApplication::clipboard()->text(), text);
        QVERIFY(!field.document()->isUndoAvailable());
    }

    // Backspace at the start of a piece and Delete at the end of one remove the character beyond the break,
    // Return there is a line break of the text, and undo and redo go through the same texts.
    void keysAtABreakActOnTheTextBeyondIt()
    {
        const QString text = words(10000);
        PiecedTextField field;
        field.setText(text);
        const QTextBlock second = field.document()->begin().next();
        QVERIFY(second.isValid());
        const int at = offsetOf(field, second.position());
        QVERIFY(at > 0 && at < text.size());

        QTextCursor cursor(second);
        field.setTextCursor(cursor);
        press(field, Qt::Key_Backspace);
        QCOMPARE(field.text(), QString(text).remove(at - 1, 1));
        field.undo();
        QCOMPARE(field.text(), text);
        field.redo();
        QCOMPARE(field.text(), QString(text).remove(at - 1, 1));
        field.undo();

        cursor.setPosition(field.document()->begin().next().position() - 1);
        field.setTextCursor(cursor);
        QVERIFY(field.textCursor().atBlockEnd());
        press(field, Qt::Key_Delete);
        QCOMPARE(field.text(), QString(text).remove(at, 1));
        field.undo();
        QCOMPARE(field.text(), text);

        cursor.setPosition(field.document()->begin().next().position());
        field.setTextCursor(cursor);
        press(field, Qt::Key_Return);
        QTest::keyClicks(&field, QStringLiteral("x"));
        QCOMPARE(field.text(), QString(text).insert(at, QStringLiteral("\nx")));
        // A Return inside a piece, then a deletion across it and the breaks around it.
        cursor = field.textCursor();
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 40);
        field.setTextCursor(cursor);
        press(field, Qt::Key_Return);
        QString expected = QString(text).insert(at, QStringLiteral("\nx"));
        expected.insert(at + 2 + 40, u'\n');
        QCOMPARE(field.text(), expected);
        cursor.setPosition(5);
        cursor.setPosition(field.document()->findBlock(field.textCursor().position()).next().position() + 7,
                           QTextCursor::KeepAnchor);
        const int to = offsetOf(field, cursor.position());
        field.setTextCursor(cursor);
        press(field, Qt::Key_Backspace);
        QCOMPARE(field.text(), expected.left(5) + expected.mid(to));
        QVERIFY(longestBlock(field.document()) <= kBound);

        // Shift+Return breaks the line within its paragraph, and reads as a line break as well.
        field.setText(QStringLiteral("ab"));
        field.moveCursor(QTextCursor::NextCharacter);
        press(field, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(field.document()->blockCount(), 1);
        QCOMPARE(field.text(), QStringLiteral("a\nb"));
    }

    // Typing past the bound, pasting a long line and deleting across pieces keep every block bounded and the
    // text whole; a copy of part of it leaves the breaks out.
    void editsKeepThePiecesBounded()
    {
        const QString start = words(kBound - 10);
        PiecedTextField field;
        field.setText(start);
        QCOMPARE(field.document()->blockCount(), 1);
        field.moveCursor(QTextCursor::End);
        QTest::keyClicks(&field, QStringLiteral("and twenty more."));
        QCOMPARE(field.text(), start + QStringLiteral("and twenty more."));
        QVERIFY(field.document()->blockCount() > 1);
        QVERIFY(longestBlock(field.document()) <= kBound);

        const QString before = field.text();
        const QString pasted = words(100000);
        QTextCursor cursor = field.textCursor();
        cursor.setPosition(100);
        field.setTextCursor(cursor);
        QApplication::clipboard()->setText(pasted);
        field.paste();
        const QString after = before.left(100) + pasted + before.mid(100);
        QCOMPARE(field.text(), after);
        QVERIFY(longestBlock(field.document()) <= kBound);
        QVERIFY(!splitsACharacter(field.document()));

        cursor.setPosition(50);
        cursor.setPosition(field.document()->characterCount() / 2, QTextCursor::KeepAnchor);
        const int to = offsetOf(field, cursor.position());
        field.setTextCursor(cursor);
        field.copy();
        QCOMPARE(QApplication::clipboard()->text(), after.mid(50, to - 50));
        field.cut();
        QCOMPARE(field.text(), after.left(50) + after.mid(to));
        QCoreApplication::processEvents(); // an edit from neither a key nor a paste settles once it is done
        QVERIFY(longestBlock(field.document()) <= kBound);
        field.undo();
        QCOMPARE(field.text(), after);
        field.undo();
        QCOMPARE(field.text(), before);
    }

    // A text with Windows line ends, given or pasted, reads with one break for each, as a plain text field
    // shows it, and not with an empty line after every line.
    void windowsLineEndsAreOneBreak()
    {
        PiecedTextField field;
        field.setText(QStringLiteral("one\r\ntwo\r\n\r\nthree"));
        QCOMPARE(field.text(), QStringLiteral("one\ntwo\n\nthree"));
        field.moveCursor(QTextCursor::End);
        QApplication::clipboard()->setText(QStringLiteral(" four\r\nfive\r\n"));
        field.paste();
        QCOMPARE(field.text(), QStringLiteral("one\ntwo\n\nthree four\nfive\n"));
    }

    // A paragraph in pieces is laid out in the direction of the whole paragraph, its first strong character
    // outside an isolate deciding, whatever the piece begins with; a paragraph of one piece in its own.
    void piecesKeepTheParagraphsDirection_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("direction");
        const int piece = PiecedTextField::kPieceLength;
        QTest::newRow("right to left, a piece begins with a Latin word")
            << hebrew(piece) + words(2 * piece) + hebrew(piece) << int(Qt::RightToLeft);
        QTest::newRow("left to right, a piece begins with a Hebrew word")
            << words(piece) + hebrew(2 * piece) + words(piece) << int(Qt::LeftToRight);
        QTest::newRow("no strong character before the second piece")
            << QStringLiteral("12 34, ").repeated(piece / 6) + hebrew(piece) + words(2 * piece)
            << int(Qt::RightToLeft);
        QTest::newRow("an isolate is passed over")
            << QStringLiteral("\u2067שלום\u2069 ") + words(piece) + hebrew(2 * piece) << int(Qt::LeftToRight);
        QTest::newRow("a right to left letter beyond the first plane")
            << QString::fromUcs4(U"\U0001E900 ") + words(2 * piece) + hebrew(2 * piece)
            << int(Qt::RightToLeft);
        QTest::newRow("one piece") << QStringLiteral("hello שלום") << int(Qt::LeftToRight);
    }

    void piecesKeepTheParagraphsDirection()
    {
        QFETCH(QString, text);
        QFETCH(int, direction);
        const auto opposite = direction == Qt::RightToLeft ? Qt::LeftToRight : Qt::RightToLeft;
        const auto check = [&](PiecedTextField &field, const QString &what) {
            field.grab();      // lays out what is shown, as a paint does
            bool told = false; // a piece that reads otherwise the other way
            for (QTextBlock block = field.document()->begin(); block.isValid(); block = block.next()) {
                const QFont font = field.document()->defaultFont();
                QVERIFY2(laidOutAs(block, font, Qt::LayoutDirection(direction)),
                         qPrintable(what + u' ' + QString::number(block.blockNumber()) + u' ' +
                                    block.text().left(20)));
                told = told || !laidOutAs(block, font, opposite);
            }
            QVERIFY2(told, qPrintable(what));
        };
        PiecedTextField field;
        field.setLineWrapMode(QPlainTextEdit::NoWrap); // a line a piece: every piece is shown
        field.resize(600, 400);
        field.setText(text);
        QCOMPARE(field.text(), text);
        check(field, QStringLiteral("given"));
        // Typed into, and a paragraph of its own added after it that goes the other way.
        field.moveCursor(QTextCursor::End);
        QTest::keyClicks(&field, QStringLiteral("x"));
        check(field, QStringLiteral("typed"));
        press(field, Qt::Key_Return);
        // Its full stop goes at its end on the one side or the other.
        const QString other = direction == Qt::RightToLeft ? QStringLiteral("and more.") : hebrew(8) + u'.';
        type(field, other);
        QCOMPARE(field.text(), text + QStringLiteral("x\n") + other);
        const QTextBlock last = field.document()->lastBlock();
        field.grab();
        QVERIFY(laidOutAs(last, field.document()->defaultFont(), opposite));
        QVERIFY(!laidOutAs(last, field.document()->defaultFont(), Qt::LayoutDirection(direction)));
    }

    // The text as a plain text field reads it, by any of its names, is the text typed, never the pieces;
    // one given is read back whole by whoever hears it change.
    void theTextReadsWholeByEveryName()
    {
        const QString text = words(3 * PiecedTextField::kPieceLength) + QStringLiteral("\nend");
        PiecedTextField field;
        QString heard;
        connect(&field, &QPlainTextEdit::textChanged, &field, [&] { heard = field.toPlainText(); });
        field.setPlainText(text);
        QVERIFY(field.document()->blockCount() > 2);
        QCOMPARE(heard, text);
        QCOMPARE(field.toPlainText(), text);
        QCOMPARE(field.property("plainText").toString(), text);
        QVERIFY(longestBlock(field.document()) <= kBound);
        QVERIFY(field.setProperty("plainText", QStringLiteral("short")));
        QCOMPARE(field.text(), QStringLiteral("short"));
        QCOMPARE(heard, QStringLiteral("short"));
    }

    void cutsWhereALineMayBreak_data()
    {
        QTest::addColumn<QString>("paragraph");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("cut");
        QTest::newRow("after a space") << QStringLiteral("ab cdef") << 5 << 3;
        QTest::newRow("at the limit itself") << QStringLiteral("abc def") << 4 << 4;
        QTest::newRow("no place to break") << QStringLiteral("abcdefgh") << 4 << 4;
        QTest::newRow("inside an emoji")
            << QStringLiteral("abc") + QString::fromUtf8("\xF0\x9F\x98\x80") + u'x' << 4 << 3;
        QTest::newRow("before an accent") << QStringLiteral("e\u0301e\u0301e\u0301") << 3 << 2;
        QTest::newRow("short enough") << QStringLiteral("abc") << 4 << 3;
    }

    void cutsWhereALineMayBreak()
    {
        QFETCH(QString, paragraph);
        QFETCH(int, limit);
        QFETCH(int, cut);
        QCOMPARE(PiecedTextField::cutBefore(paragraph, limit), cut);
    }
};

TAVO_TEST_MAIN(PiecedTextFieldTest)
#include "test_pieced_text.moc"
