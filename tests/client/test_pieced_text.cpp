// The text field that holds a paragraph in pieces of a bounded length: it reads back, copies and edits the
// text whole, as if the pieces were not there, while no block of its document grows past its bound.
#include "../support/TestMain.h"
#include "Views/Client/PiecedTextField.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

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
