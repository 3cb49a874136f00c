// The whole browser sign-in against the stand-in account server: a running tavo opens the connect page,
// this test plays the browser and follows the page to its tavo://signed-in link, a second tavo process hands
// that link over the local socket, and the first completes the sign-in, reads the standing and signs out.
#include "../support/TestMain.h"
#include "../support/TestPaths.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

namespace {

class Process {
public:
    Process(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
    {
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
    }
    ~Process()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    QString nextLine(int timeoutMs = 20000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!m_process.canReadLine()) {
            if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime())))
                return m_process.canReadLine() ? nextLine(0) : QString();
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

} // namespace

class SignInEndToEndTest : public QObject {
    Q_OBJECT
private:
    // Plays the browser: opens the page and follows its redirects until one leaves for tavo://.
    static QUrl followToApp(QUrl page)
    {
        QNetworkAccessManager browser;
        browser.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        for (int hop = 0; hop < 5; ++hop) {
            QNetworkReply *reply = browser.get(QNetworkRequest(page));
            QSignalSpy finished(reply, &QNetworkReply::finished);
            if (!finished.wait(10000))
                return {};
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray location = reply->rawHeader("Location");
            const QByteArray body = reply->readAll();
            reply->deleteLater();
            if (status >= 300 && status < 400 && !location.isEmpty()) {
                const QUrl next = page.resolved(QUrl::fromEncoded(location));
                if (next.scheme() == QLatin1String("tavo"))
                    return next;
                page = next;
                continue;
            }
            // A page that sends the browser on by itself names the link in its text.
            static const QRegularExpression link(QStringLiteral("tavo://signed-in[^\"'<>\\s]*"));
            const QRegularExpressionMatch match = link.match(QString::fromUtf8(body));
            if (match.hasMatch())
                return QUrl(match.captured(0).replace(QStringLiteral("&amp;"), QStringLiteral("&")));
            return {};
        }
        return {};
    }

private Q_SLOTS:
    void signsInThroughTheBrowserAndASecondProcess()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("TAVO_STANDIN_ACCOUNT_EMAIL"), QStringLiteral("editor@example.com"));

        Process server(testsupport::testPath(testsupport::standinAccount), {}, env);
        const QRegularExpressionMatch listening =
            QRegularExpression(QStringLiteral("(http://127\\.0\\.0\\.1:\\d+)")).match(server.nextLine());
        QVERIFY2(listening.hasMatch(), "the stand-in account server did not start");
        env.insert(QStringLiteral("TAVO_SERVER"), listening.captured(1));

        Process first(testsupport::testPath(testsupport::instanceProbe), {QStringLiteral("--sign-in")}, env);
        QCOMPARE(first.nextLine(), QStringLiteral("running"));
        const QString browse = first.nextLine();
        QVERIFY2(browse.startsWith(QStringLiteral("browse ")), qPrintable(browse));
        const QUrl page(browse.mid(7));
        QCOMPARE(page.path(), QStringLiteral("/account/connect"));

        const QUrl callback = followToApp(page);
        QVERIFY2(callback.isValid(), "the connect page did not lead back to tavo");
        QCOMPARE(callback.host(), QStringLiteral("signed-in"));
        QCOMPARE(QUrlQuery(callback).queryItemValue(QStringLiteral("state")),
                 QUrlQuery(page).queryItemValue(QStringLiteral("state")));

        // What the desktop does with the link: start tavo with it, which hands it to the running one.
        Process second(testsupport::testPath(testsupport::instanceProbe), {callback.toString(QUrl::FullyEncoded)}, env);
        QCOMPARE(second.nextLine(), QStringLiteral("handed-over"));
        QVERIFY(second.process().waitForFinished(10000));
        QCOMPARE(second.process().exitCode(), 0);

        QCOMPARE(first.nextLine(), QStringLiteral("url ") + callback.toString(QUrl::FullyEncoded));
        QCOMPARE(first.nextLine(), QStringLiteral("signed-in editor@example.com"));
        // The account's monthly allowance in cents: the $5 of use the sign-in texts promise.
        QCOMPARE(first.nextLine(), QStringLiteral("standing editor@example.com 500"));
        QCOMPARE(first.nextLine(), QStringLiteral("signed-out"));
        // The token is no longer accepted: the standing is none, as when signed out.
        QCOMPARE(first.nextLine(), QStringLiteral("standing none"));
    }
};

TAVO_TEST_GUILESS_MAIN(SignInEndToEndTest)
#include "test_sign_in_end_to_end.moc"
