/*
 * Holds counting and cutting of text to what a reader sees as one character, however many QChars
 * it takes. One table feeds both Graphemes::count and Graphemes::prefix, so each row states the
 * total and the cut for the same text.
 */
#include "../support/TestMain.h"
#include "Common/Graphemes.h"

#include <QTest>

using namespace tavo;

class TestGraphemes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void countsAndCuts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<QString>("prefix");
        // Two code points in four QChars, yet one character: the skin tone must not be cut off the
        // hand.
        const QString thumbs = QStringLiteral("\U0001F44D\U0001F3FD");     // emoji with a skin tone
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // joined emoji
        const QString accented = QStringLiteral("e\u0301");                // e and a combining accent
        QTest::newRow("empty") << QString() << qsizetype(0) << qsizetype(3) << QString();
        QTest::newRow("plain text cut") << QStringLiteral("abcdef") << qsizetype(6) << qsizetype(4)
                                        << QStringLiteral("abcd");
        QTest::newRow("shorter than the limit") << QStringLiteral("ab") << qsizetype(2) << qsizetype(5)
                                                << QStringLiteral("ab");
        QTest::newRow("zero limit") << QStringLiteral("ab") << qsizetype(2) << qsizetype(0) << QString();
        // Eight QChars but five characters. A limit of 3 keeps a, b and the whole emoji, which is
        // six QChars.
        QTest::newRow("emoji counts once") << (QStringLiteral("ab") + thumbs + QStringLiteral("cd"))
                                           << qsizetype(5) << qsizetype(3) << (QStringLiteral("ab") + thumbs);
        // Nothing joins the two families to each other, so they count as two. Each is eight
        // QChars, and the cut must fall exactly between them.
        QTest::newRow("joined emoji kept whole") << (family + family) << qsizetype(2) << qsizetype(1) << family;
        QTest::newRow("combining accent kept") << (accented + QStringLiteral("x")) << qsizetype(2)
                                               << qsizetype(1) << accented;
    }
    void countsAndCuts()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, count);
        QFETCH(qsizetype, limit);
        QFETCH(QString, prefix);
        QCOMPARE(Graphemes::count(text), count);
        QCOMPARE(Graphemes::prefix(text, limit), prefix);
    }
};

TAVO_TEST_GUILESS_MAIN(TestGraphemes)
#include "test_graphemes.moc"
