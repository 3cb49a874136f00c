// The one rule every link field and every view that opens an address follows: what is a web link, what is a
// file on this computer, and the sentence that refuses anything else.
#include "../support/TestMain.h"
#include "Common/WebLink.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace tavo;

// Puts the same typed text to WebLink's separate checks: is it a web link, does it name a file on
// this computer, and is there a sentence refusing it. The file rows need something real to find,
// so initTestCase writes one file into a temporary folder, and judged_data builds its rows from
// the path left in m_file. The working folder belongs to the whole process, so cleanup puts it
// back after a row has moved it.
class TestWebLink : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_file;
    QString m_workingDir = QDir::currentPath();

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("a clip.mp4"));
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not really a video");
    }

    // Runs after a failed row too, where QCOMPARE has already left the test early, so a changed
    // folder does not leak into the next row.
    void cleanup() { QDir::setCurrent(m_workingDir); }

    void judged_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("webLink");
        QTest::addColumn<bool>("filePath");
        const QString file = m_file;
        const QString missing = m_dir.filePath(QStringLiteral("gone.mp4"));
        QTest::newRow("https") << QStringLiteral(" https://www.youtube.com/watch?v=a ") << true << false;
        QTest::newRow("http with a port")
            << QStringLiteral("http://127.0.0.1:8080/published/p1") << true << false;
        QTest::newRow("no host") << QStringLiteral("https://") << false << false;
        QTest::newRow("scheme and path only") << QStringLiteral("http:host") << false << false;
        QTest::newRow("a space inside") << QStringLiteral("https://www.you tube.com/x") << false << false;
        QTest::newRow("another scheme") << QStringLiteral("ftp://host/x") << false << false;
        QTest::newRow("a script") << QStringLiteral("javascript:alert(1)") << false << false;
        QTest::newRow("no scheme") << QStringLiteral("youtu.be/abc") << false << false;
        QTest::newRow("blank") << QStringLiteral("  ") << false << false;
        QTest::newRow("a slash and words") << QStringLiteral("/ hello") << false << false;
        QTest::newRow("a network share") << QStringLiteral("//host/x") << false << false;
        // White space around a path is dropped before the file is looked for, just as it is around
        // the link in the first row.
        QTest::newRow("a file that is there")
            << QStringLiteral("  ") + file + QStringLiteral("\n") << false << true;
        QTest::newRow("its file address") << QUrl::fromLocalFile(file).toString() << false << true;
        QTest::newRow("a file that is not there") << missing << false << false;
        QTest::newRow("its file address, not there")
            << QUrl::fromLocalFile(missing).toString() << false << false;
        QTest::newRow("a folder") << m_dir.path() << false << false;
        QTest::newRow("a relative path") << QStringLiteral("a clip.mp4") << false << false;
    }
    // A path that isFilePath accepts still gets a sentence from problem(), which judges web links
    // only: the last check expects one for text that is neither a web link nor blank.
    void judged()
    {
        QFETCH(QString, typed);
        QFETCH(bool, webLink);
        QFETCH(bool, filePath);
        // The tag is a plain char pointer; the byte array on the other side makes this compare the
        // text and not two addresses.
        if (QTest::currentDataTag() == QByteArrayLiteral("a relative path"))
            QDir::setCurrent(m_dir.path()); // there, seen from here: still not a path the engine can read
        QCOMPARE(WebLink::isWebLink(typed), webLink);
        QCOMPARE(WebLink::isFilePath(typed), filePath);
        // A web link is never refused, and blank text has nothing to refuse.
        QCOMPARE(WebLink::problem(typed, QStringLiteral("Paste a link.")).has_value(),
                 !webLink && !typed.trimmed().isEmpty());
    }

    void theRefusalQuotesWhatWasTyped()
    {
        QCOMPARE(WebLink::problem(QStringLiteral(" / hello "), QStringLiteral("Paste a link.")),
                 QStringLiteral("“/ hello” is not a web link. Paste a link."));
        const QString pasted(70, u'x');
        // 70 characters are cut to 59 and an ellipsis, which makes 60 between the quotation marks.
        QCOMPARE(WebLink::refusal(pasted, QStringLiteral("Paste a link.")),
                 QStringLiteral("“") + QString(59, u'x') +
                     QStringLiteral("…” is not a web link. Paste a link."));
    }
};

TAVO_TEST_MAIN(TestWebLink)
#include "test_web_link.moc"
