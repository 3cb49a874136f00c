// The stand-in account server's browser sign-in: the connect page sends the browser back to tavo with the
// state and a one-time code, the code is exchanged once against the verifier behind the challenge, and the
// token then reads the standing until it is signed out.
#include "Harness.h"

#include "../support/TestMain.h"
#include <QCryptographicHash>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QtTest>

using namespace standintest;

namespace {

// Both the verifier and the challenge travel as this text: the URL alphabet uses '-' and '_' in
// place of '+' and '/', so the result goes into a query without escaping. Dropping the '=' padding
// fixes the lengths the tests rely on: 32 bytes give 43 characters, 18 bytes give 24.
QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Sent as a complete device both when a code is exchanged and when the standing is read.
// anIncompleteExchangeIsRefused() copies it and takes one field out, so a field added here also
// reaches that test.
const QJsonObject kDevice{{QStringLiteral("id"), QStringLiteral("dev-1")},
                          {QStringLiteral("name"), QStringLiteral("Test machine")},
                          {QStringLiteral("model"), QStringLiteral("PC")},
                          {QStringLiteral("os"), QStringLiteral("Linux 6")},
                          {QStringLiteral("app_version"), QStringLiteral("dev")}};

} // namespace

// The test functions share one server process, started in initTestCase(), and its base address. A
// code is spent on the server, so a test that needs one makes its own sign-in instead of reusing
// another's.
class StandinAccountTest : public QObject {
    Q_OBJECT

    QProcess m_server;
    QString m_base;

    QString url(const QString &path) const { return m_base + u'/' + path; }

    // The app's side of one sign-in. The connect page is given only the challenge and the state;
    // the verifier stays here until exchange() presents it.
    struct SignIn {
        QString verifier;
        QString challenge;
        QString state;
    };
    static SignIn newSignIn()
    {
        SignIn s;
        QByteArray random(32, Qt::Uninitialized);
        // The array starts uninitialized, so every byte has to be written before it is encoded.
        // bounded(256) yields 0 to 255, the whole range of a byte.
        for (char &c : random)
            c = char(QRandomGenerator::global()->bounded(256));
        s.verifier = base64Url(random); // 43 characters
        // The hash is taken over the 43 characters of the verifier's text, not over the 32 random
        // bytes behind it. A SHA-256 digest is 32 bytes as well, so the challenge also comes to 43
        // characters.
        s.challenge = base64Url(QCryptographicHash::hash(s.verifier.toUtf8(), QCryptographicHash::Sha256));
        // Fixed rather than random: the same 24 characters for every sign-in. It only has to come
        // back unchanged for connect() to accept the callback.
        s.state = base64Url(QByteArray(18, 's'));
        return s;
    }

    // Opens the connect page and answers the code of the callback it sends the browser to.
    QString connect(const SignIn &s)
    {
        const Answer page = request(
            "GET", url(QStringLiteral("account/connect?challenge=%1&state=%2").arg(s.challenge, s.state)));
        // The redirect is visible here because request() does not follow it; its target has the
        // tavo scheme, which is no web address to fetch.
        if (page.status != 302)
            return {};
        const QUrl callback(QString::fromUtf8(page.header("Location")));
        if (callback.scheme() != u"tavo" || callback.host() != u"signed-in")
            return {};
        const QUrlQuery query(callback);
        if (query.queryItemValue(QStringLiteral("state")) != s.state)
            return {};
        return query.queryItemValue(QStringLiteral("code"));
    }

    // Sends no bearer token, since the code and its verifier are what earn one. The answer is
    // returned whole, so that callers can check refusals as well as successes.
    Answer exchange(const QString &code, const QString &verifier)
    {
        return request("POST", url(QStringLiteral("api/app/token")), {},
                       json({{QStringLiteral("code"), code},
                             {QStringLiteral("verifier"), verifier},
                             {QStringLiteral("device"), kDevice}}));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Keeps stderr out of the output read below, where the first line has to be the one with
        // the address.
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        // With port 0 the system assigns a free port, so the test learns the real one from the
        // address the server prints.
        m_server.start(binary(QStringLiteral("tavo-standin-account")),
                       {QStringLiteral("--port"), QStringLiteral("0")});
        QVERIFY(m_server.waitForStarted());
        QVERIFY(m_server.waitForReadyRead(30000));
        const QByteArray line = m_server.readLine().trimmed();
        QVERIFY2(line.contains("http://127.0.0.1:"), line.constData());
        m_base = QString::fromLatin1(line.mid(line.indexOf("http://")));
    }

    void cleanupTestCase()
    {
        m_server.terminate();
        QVERIFY(m_server.waitForFinished(15000));
    }

    void signInExchangesTheCodeOnceForAToken()
    {
        const SignIn s = newSignIn();
        const QString code = connect(s);
        QVERIFY(!code.isEmpty());

        const Answer reply = exchange(code, s.verifier);
        QCOMPARE(reply.status, 200);
        const QString token = reply.object().value(QStringLiteral("token")).toString();
        QVERIFY(token.size() >= 40);
        const QJsonObject account = reply.object().value(QStringLiteral("account")).toObject();
        // What sign-in and onboarding promise: $5 of use included every month.
        QCOMPARE(account.value(QStringLiteral("allowance_cents")), QJsonValue(500));
        // Checks the type rather than the value: toInt() would turn a missing field into 0, which
        // looks like an unused allowance.
        QVERIFY(account.value(QStringLiteral("used_cents")).isDouble());
        QVERIFY(
            QDate::fromString(account.value(QStringLiteral("resets_on")).toString(), Qt::ISODate).isValid());
        QVERIFY(account.value(QStringLiteral("devices")).toInt() >= 1);

        // Once per code, even with the right verifier.
        const Answer again = exchange(code, s.verifier);
        QCOMPARE(again.status, 400);
        QVERIFY(!again.object()
                     .value(QStringLiteral("error"))
                     .toObject()
                     .value(QStringLiteral("message"))
                     .toString()
                     .isEmpty());

        const Answer me = request("POST", url(QStringLiteral("api/app/me")), token.toUtf8(), json(kDevice));
        QCOMPARE(me.status, 200);
        QCOMPARE(
            me.object().value(QStringLiteral("account")).toObject().value(QStringLiteral("email")).toString(),
            account.value(QStringLiteral("email")).toString());

        QCOMPARE(request("POST", url(QStringLiteral("api/app/sign-out")), token.toUtf8(), "{}").status, 200);
        // The same request succeeded with this token a moment ago, so the 401 comes from the
        // sign-out.
        QCOMPARE(request("POST", url(QStringLiteral("api/app/me")), token.toUtf8(), json(kDevice)).status,
                 401);
    }

    void aWrongVerifierSpendsTheCode()
    {
        const SignIn s = newSignIn();
        const QString code = connect(s);
        QVERIFY(!code.isEmpty());
        // A fresh verifier has the right form and length but does not hash to the challenge this
        // code was issued for.
        QCOMPARE(exchange(code, newSignIn().verifier).status, 400);
        // The right verifier comes too late: the failed attempt has already used up the code.
        QCOMPARE(exchange(code, s.verifier).status, 400);
    }

    void theStandingNeedsAKnownToken_data()
    {
        QTest::addColumn<QByteArray>("token");
        // For an empty token request() leaves out the Authorization header altogether, so this row
        // covers a missing header and the next one a wrong token.
        QTest::newRow("none") << QByteArray();
        QTest::newRow("unknown") << QByteArray("not-a-token");
    }
    void theStandingNeedsAKnownToken()
    {
        QFETCH(QByteArray, token);
        QCOMPARE(request("POST", url(QStringLiteral("api/app/me")), token, json(kDevice)).status, 401);
        QCOMPARE(request("POST", url(QStringLiteral("api/app/sign-out")), token, "{}").status, 401);
    }

    void theConnectPageChecksChallengeAndState_data()
    {
        QTest::addColumn<QString>("query");
        const SignIn s = newSignIn();
        QTest::newRow("no query") << QString();
        // One character below the 43 of a real challenge, with a valid state beside it, so that
        // only the length can be the reason for the refusal.
        QTest::newRow("short challenge")
            << QStringLiteral("challenge=%1&state=%2").arg(s.challenge.left(42), s.state);
        QTest::newRow("no state") << QStringLiteral("challenge=%1").arg(s.challenge);
        // As long as a valid state, 24 characters, so the row tests the characters and not the
        // length.
        QTest::newRow("state with other characters")
            << QStringLiteral("challenge=%1&state=%2").arg(s.challenge, QString(24, u'*'));
    }
    void theConnectPageChecksChallengeAndState()
    {
        QFETCH(QString, query);
        const Answer page = request("GET", url(QStringLiteral("account/connect?") + query));
        QCOMPARE(page.status, 400);
        // header() answers empty when the header is missing: a refused request must not send the
        // browser on to the app.
        QVERIFY(page.header("Location").isEmpty());
    }

    void anIncompleteExchangeIsRefused()
    {
        const SignIn s = newSignIn();
        const QString code = connect(s);
        QJsonObject device = kDevice;
        device.remove(QStringLiteral("app_version"));
        const Answer reply = request("POST", url(QStringLiteral("api/app/token")), {},
                                     json({{QStringLiteral("code"), code},
                                           {QStringLiteral("verifier"), s.verifier},
                                           {QStringLiteral("device"), device}}));
        QCOMPARE(reply.status, 400);
        // Passed as raw bytes instead of through json(), so the server gets a body it cannot
        // parse, though it is still labelled application/json.
        QCOMPARE(request("POST", url(QStringLiteral("api/app/token")), {}, "not json").status, 400);
    }
};

TAVO_TEST_GUILESS_MAIN(StandinAccountTest)
#include "test_standin_account.moc"
