// A user's or the engine's text as a menu item or button shows it: no "&" eaten, no letter made a shortcut
// key, one line.
#include "../support/TestMain.h"
#include "Common/UserText.h"

#include <QKeySequence>
#include <QTest>

using namespace tavo;

class TestUserText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shownAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("control");
        QTest::newRow("plain") << "Acme Studios"
                               << "Acme Studios";
        QTest::newRow("one ampersand") << "Strategy & Brand"
                                       << "Strategy && Brand";
        QTest::newRow("before a letter") << "Q&A with R&D"
                                         << "Q&&A with R&&D";
        QTest::newRow("doubled already") << "A&&B"
                                         << "A&&&&B";
        QTest::newRow("at the end") << "Tom &"
                                    << "Tom &&";
        QTest::newRow("tab would split off a shortcut") << "Name\tCtrl+Q"
                                                        << "Name Ctrl+Q";
        QTest::newRow("line breaks") << "two\nlines\r\n"
                                     << "two lines  ";
        QTest::newRow("empty") << ""
                               << "";
    }
    void shownAsWritten()
    {
        QFETCH(QString, text);
        QFETCH(QString, control);
        const QString shown = UserText::forControl(text);
        QCOMPARE(shown, control);
        // What Qt takes as the mnemonic of a button or menu item with this text: none.
        QVERIFY(QKeySequence::mnemonic(shown).isEmpty());
    }
};

TAVO_TEST_GUILESS_MAIN(TestUserText)
#include "test_user_text.moc"
