// Sending through the one bounded place: which redirects a download may follow, answers given up by their
// times, and giving up an answer whose failure is already on its way.
#include "../support/FloodServer.h"
#include "../support/TestMain.h"
#include "Net/BoundedDownload.h"
#include "Net/BoundedNetwork.h"
#include "Net/BoundedReply.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace tavo;
using namespace std::chrono_literals;

namespace {

QStringList warnings;
void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        warnings.append(message);
}

} // namespace

class BoundedNetworkTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A redirect leads to a web address no less safe than the one it came from; anything else ends the
    // download where it is.
    void redirectTargets_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<QString>("target"); // empty: not followed
        const QString https = QStringLiteral("https://pics.example.com/a/still.png");
        QTest::newRow("https to https")
            << https << QByteArray("https://cdn.example.net/s.png") << "https://cdn.example.net/s.png";
        QTest::newRow("relative path")
            << https << QByteArray("../b/s.png") << "https://pics.example.com/b/s.png";
        QTest::newRow("absolute path") << https << QByteArray("/s.png") << "https://pics.example.com/s.png";
        QTest::newRow("no scheme") << https << QByteArray("//cdn.example.net/s.png")
                                   << "https://cdn.example.net/s.png";
        QTest::newRow("https to http") << https << QByteArray("http://pics.example.com/s.png") << QString();
        QTest::newRow("http to https")
            << "http://pics.example.com/s.png" << QByteArray("https://pics.example.com/s.png")
            << "https://pics.example.com/s.png";
        QTest::newRow("http to http") << "http://pics.example.com/s.png"
                                      << QByteArray("http://other.test/s.png") << "http://other.test/s.png";
        QTest::newRow("to a file") << https << QByteArray("file:///etc/passwd") << QString();
        QTest::newRow("to another scheme")
            << https << QByteArray("ftp://pics.example.com/s.png") << QString();
        QTest::newRow("no location") << https << QByteArray("  ") << QString();
        QTest::newRow("not an address") << https << QByteArray("http://[broken") << QString();
    }
    void redirectTargets()
    {
        QFETCH(QString, from);
        QFETCH(QByteArray, location);
        QFETCH(QString, target);
        const std::optional<QUrl> next = BoundedDownload::redirectTarget(QUrl(from), location);
        if (target.isEmpty()) {
            QVERIFY2(!next, qPrintable(next ? next->toString() : QString()));
            return;
        }
        QVERIFY(next);
        QCOMPARE(*next, QUrl(target));
    }

    // An answer that keeps its pace but goes on past the time the whole answer may take is given up, and
    // its connection closed.
    void wholeAnswerHasATime()
    {
        testsupport::FloodServer steady(qint64(100) << 20, 200 * 1000);
        QVERIFY(steady.isListening());
        BoundedNetwork network;
        BoundedReply::Bound bound;
        bound.mostBytes = qint64(64) << 20;
        bound.pace = BoundedReply::Pace{10s, 64 * 1024};
        bound.wholeWithin = 2s;
        QNetworkReply *reply =
            network.send(QNetworkRequest(QUrl(steady.address() + "/steady")), "GET", std::nullopt, bound);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(30000));
        QVERIFY(BoundedReply::stalled(reply));
        QVERIFY(!BoundedReply::exceeded(reply));
        QVERIFY(!BoundedReply::body(reply));
        QTRY_VERIFY_WITH_TIMEOUT(steady.closedByClient(), 20000);
        delete reply;
    }

    // An engine killed mid-answer: the reply's failure is told, and before its finish arrives the app gives
    // it up (a cancel, an engine retired). That is no second failure, which Qt would refuse with
    // "Internal problem, this method must only be called once"; the reply finishes with its own failure.
    void givingUpAFailedReplyFinishesItOnce()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
            QTcpSocket *socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n{\"rev\":");
                socket->flush();
                socket->abort();
            });
        });
        BoundedNetwork network;
        BoundedReply::Bound bound;
        bound.mostBytes = 1 << 20;
        QNetworkReply *reply = network.send(
            QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/state").arg(server.serverPort()))),
            "GET", std::nullopt, bound);
        QObject::connect(reply, &QNetworkReply::errorOccurred, reply,
                         [reply] { BoundedReply::giveUp(reply); });
        warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        const bool ended = finished.wait(20000);
        qInstallMessageHandler(previous);
        QVERIFY(ended);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(reply->error(), QNetworkReply::RemoteHostClosedError);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
        delete reply;
    }
};

TAVO_TEST_GUILESS_MAIN(BoundedNetworkTest)
#include "test_bounded_network.moc"
