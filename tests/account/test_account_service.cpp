// The browser sign-in, the standing request and signing out, against a fake account server on 127.0.0.1.
#include "../support/BusyThread.h"
#include "../support/EndlessAnswerServer.h"
#include "../support/FloodServer.h"
#include "../support/Http2FloodServer.h"
#include "../support/TestMain.h"
#include "../support/TestPaths.h"
#include "Engine/AccountService.h"
#include "FakeAccountServer.h"

#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>
#include <thread>

using namespace tavo;

// QTest keeps the columns of a data table as QVariant, which needs these types declared before
// addColumn and QFETCH use them.
Q_DECLARE_METATYPE(AccountError::Kind)
Q_DECLARE_METATYPE(testsupport::FloodServer::Route)

namespace {

// A JSON value without a wrapper, so that tests can splice it in as the "account" member. The
// numbers are checked again where it is decoded: 2000 cents allowed, 2 devices.
const QByteArray kStanding =
    R"({"email":"ann@example.com","allowance_cents":2000,"used_cents":150,"resets_on":"2026-02-01","devices":2})";

// Decodes percent escapes, so the result can be compared with plain text or put into a callback.
QString queryValue(const QUrl &url, const QString &name)
{
    return QUrlQuery(url).queryItemValue(name, QUrl::FullyDecoded);
}

// Gives an empty object for anything that is not a JSON object.
QJsonObject object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Kept outside the test class because a Qt message handler is a plain function and cannot capture
// one.
QStringList messages;
void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    messages.append(message);
}

} // namespace

// Each test gets a new fake server and a new service from init(). The browser is a function that
// only records the page it should open; the test then plays the browser's part by passing a
// callback link to received(). Results come through QCoro::waitFor, whose event loop also lets the
// fake server answer.
class AccountServiceTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<FakeAccountServer> m_server;
    std::unique_ptr<AccountService> m_service;
    // Pages in the order they were asked for, so last() belongs to the newest sign-in; m_failLater
    // has the same order.
    QList<QUrl> m_opened;
    QList<std::function<void()>> m_failLater; // each opening's way to say the browser failed after all
    // What the opener returns: false means the browser could not even be started.
    bool m_browserWorks = true;

    QUrl callback(const QString &query) const
    {
        return QUrl(query.isNull() ? QStringLiteral("tavo://signed-in")
                                   : QStringLiteral("tavo://signed-in?") + query);
    }

    // The answer for a sign-in that works. Tests that expect a refusal set it too, so that an
    // exchange sent by mistake would succeed and be noticed.
    void answerTokenExchange()
    {
        m_server->on("/api/app/token", 200, R"({"token":"tok-1","account":)" + kStanding + "}");
    }

    // A whole sign-in whose callback carries the right state and the given code.
    AccountResult<AccountService::SignedIn> signInWith(const QString &code)
    {
        // signIn() runs up to its wait for the callback before it returns, so its page is already
        // the last in m_opened.
        auto task = m_service->signIn();
        const QString state = queryValue(m_opened.last(), QStringLiteral("state"));
        m_service->received(callback(QStringLiteral("state=%1&code=%2").arg(state, code)));
        return QCoro::waitFor(task);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Settings written during these tests stay in the temporary directory.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
        qRegisterMetaType<AccountError::Kind>();
    }

    void init()
    {
        m_server = std::make_unique<FakeAccountServer>();
        // The service reads this variable when it needs the address, not when it is made, which is
        // why single tests can point it elsewhere after init().
        qputenv("TAVO_SERVER", m_server->base().toUtf8());
        m_opened.clear();
        m_failLater.clear();
        m_browserWorks = true;
        m_service =
            std::make_unique<AccountService>([this](const QUrl &url, std::function<void()> failLater) {
                // Opening is recorded even when it is to fail, and the failure function is kept
                // for the test to call at a time of its choosing.
                m_opened.append(url);
                m_failLater.append(std::move(failLater));
                return m_browserWorks;
            });
    }

    void cleanup()
    {
        // The service goes first, while the server it may still have a request open to exists.
        m_service.reset();
        m_server.reset();
        qunsetenv("TAVO_SERVER");
    }

    // Follows one sign-in from the page through the callback to the token exchange, and checks
    // that the verifier sent last matches the challenge sent first.
    void signInCompletes()
    {
        answerTokenExchange();
        auto task = m_service->signIn();
        QCOMPARE(m_opened.size(), 1);
        const QUrl page = m_opened.first();
        QCOMPARE(page.toString(QUrl::RemoveQuery), m_server->base() + QStringLiteral("/account/connect"));
        // challenge first, then state; both base64url without padding.
        static const QRegularExpression form(
            QStringLiteral("^challenge=([A-Za-z0-9_-]{43})&state=([A-Za-z0-9_-]{24})$"));
        // Matched in its encoded form, the text that really goes out. The state's 24 characters
        // carry 24 times 6, or 144 bits, which is 18 bytes with no padding to drop.
        const QRegularExpressionMatch match = form.match(page.query(QUrl::FullyEncoded));
        QVERIFY2(match.hasMatch(), qPrintable(page.toString()));
        const QString challenge = match.captured(1);
        const QString state = match.captured(2);
        QVERIFY(m_service->isWaiting());

        // True says that a waiting sign-in took the link. The waiting is over from that moment,
        // although the exchange has yet to run.
        QVERIFY(m_service->received(callback(QStringLiteral("state=%1&code=c-42").arg(state))));
        QVERIFY(!m_service->isWaiting());
        const auto result = QCoro::waitFor(task);
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().message));
        QCOMPARE(result.value().token, QStringLiteral("tok-1"));
        QCOMPARE(result.value().standing.email, QStringLiteral("ann@example.com"));
        QCOMPARE(result.value().standing.allowanceCents, 2000);

        QCOMPARE(m_server->requests.size(), 1);
        const FakeRequest &exchange = m_server->requests.first();
        QCOMPARE(exchange.method, QByteArray("POST"));
        QCOMPARE(exchange.path, QByteArray("/api/app/token"));
        QCOMPARE(exchange.headers.value("content-type"), QByteArray("application/json"));
        // There is no token before the exchange, so none may be sent.
        QVERIFY(!exchange.headers.contains("authorization"));
        const QJsonObject body = object(exchange.body);
        // The keys come in alphabetical order; an added or dropped member fails here.
        QCOMPARE(body.keys(), (QStringList{"code", "device", "verifier"}));
        QCOMPARE(body.value(QStringLiteral("code")).toString(), QStringLiteral("c-42"));
        QCOMPARE(body.value(QStringLiteral("device")).toObject(), Device::current().json());
        const QString verifier = body.value(QStringLiteral("verifier")).toString();
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$")).match(verifier).hasMatch());
        // The challenge is the digest of the verifier's text as sent, not of the bytes that text
        // encodes.
        const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
        QCOMPARE(QString::fromLatin1(
                     digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)),
                 challenge);
    }

    void callbackChecked_data()
    {
        QTest::addColumn<QString>("query"); // {S}: the state sent; {E}: the same, every character escaped
        QTest::addColumn<QString>("code");  // the code exchanged; empty when the sign-in must be refused

        QTest::newRow("right") << "state={S}&code=abc"
                               << "abc";
        // Both values are unescaped before use: %2F becomes a slash and %20 a space, and a state
        // with each character escaped still counts as equal.
        QTest::newRow("escaped state and code") << "state={E}&code=a%2Fb%20c"
                                                << "a/b c";
        // With two states the first decides, whichever of them is right; the next row has them the
        // other way round.
        QTest::newRow("first state counts") << "state={S}&state=other&code=abc"
                                            << "abc";
        QTest::newRow("first state wrong") << "state=other&state={S}&code=abc"
                                           << "";
        // Has the length and alphabet of a real state, so only comparing the value can refuse it.
        QTest::newRow("wrong state") << "state=AAAAAAAAAAAAAAAAAAAAAAAA&code=abc"
                                     << "";
        QTest::newRow("no state") << "code=abc"
                                  << "";
        QTest::newRow("state without value") << "state&code=abc"
                                             << "";
        QTest::newRow("empty state") << "state=&code=abc"
                                     << "";
        // The right state alone is not enough: without a code there is nothing to exchange.
        QTest::newRow("no code") << "state={S}"
                                 << "";
        QTest::newRow("code without value") << "state={S}&code"
                                            << "";
        // A null string, which callback() turns into a link without a question mark.
        QTest::newRow("no query") << QString() << "";
    }
    void callbackChecked()
    {
        QFETCH(QString, query);
        QFETCH(QString, code);
        answerTokenExchange();
        auto task = m_service->signIn();
        const QString state = queryValue(m_opened.last(), QStringLiteral("state"));
        QString escaped;
        // The first percent sign stays and %1 is replaced by two hex digits: the letter A, 0x41,
        // becomes %41.
        for (const QChar c : state)
            escaped += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        // A null query has to reach callback() untouched, since null is what makes the bare link.
        if (!query.isNull())
            query = query.replace(QStringLiteral("{S}"), state).replace(QStringLiteral("{E}"), escaped);
        // True even for a link that is then refused: the sign-in consumed it and ends, rather than
        // going on to wait for a better one.
        QVERIFY(m_service->received(callback(query)));
        const auto result = QCoro::waitFor(task);

        if (code.isEmpty()) {
            QVERIFY(!result.ok());
            QCOMPARE(result.error().kind, AccountError::Kind::Failure);
            QCOMPARE(result.error().description(), QStringLiteral("Signing in didn't finish. Try again."));
            // The refusal happens before anything is sent, so a code that came with a wrong state
            // never reaches the server.
            QVERIFY(m_server->requests.isEmpty());
            return;
        }
        QVERIFY(result.ok());
        QCOMPARE(m_server->requests.size(), 1);
        QCOMPARE(object(m_server->requests.first().body).value(QStringLiteral("code")).toString(), code);
    }

    // Only one sign-in waits at a time: starting another ends the one before it as cancelled and
    // makes a new state and challenge.
    void secondSignInCancelsFirst()
    {
        answerTokenExchange();
        auto first = m_service->signIn();
        auto second = m_service->signIn();
        QCOMPARE(m_opened.size(), 2);
        // Taken from the first page so that it can be played back to the second sign-in below.
        const QString firstState = queryValue(m_opened[0], QStringLiteral("state"));
        QVERIFY(firstState != queryValue(m_opened[1], QStringLiteral("state")));
        QVERIFY(queryValue(m_opened[0], QStringLiteral("challenge")) !=
                queryValue(m_opened[1], QStringLiteral("challenge")));

        const auto firstResult = QCoro::waitFor(first);
        QVERIFY(!firstResult.ok());
        QVERIFY(firstResult.error().isCancelled());
        // The end of the first must not clear the waiting that now belongs to the second.
        QVERIFY(m_service->isWaiting());

        // The callback meant for the first sign-in reaches the second one, which refuses it.
        QVERIFY(m_service->received(callback(QStringLiteral("state=%1&code=abc").arg(firstState))));
        const auto secondResult = QCoro::waitFor(second);
        QVERIFY(!secondResult.ok());
        QCOMPARE(secondResult.error().description(), QStringLiteral("Signing in didn't finish. Try again."));
        QVERIFY(m_server->requests.isEmpty());
    }

    // A link that nobody waits for is turned away with false and leaves no trace: the sign-in
    // after it works as usual, and a link after that is turned away again.
    void receivedWithNothingWaiting()
    {
        QVERIFY(!m_service->received(callback(QStringLiteral("state=a&code=b"))));
        QVERIFY(!m_service->isWaiting());
        answerTokenExchange();
        QVERIFY(signInWith(QStringLiteral("abc")).ok());
        QVERIFY(!m_service->received(callback(QStringLiteral("state=a&code=b"))));
        // The one request is the exchange of the real sign-in; neither stray link caused another.
        QCOMPARE(m_server->requests.size(), 1);
    }

    void cancelEndsWaitingSignIn()
    {
        m_service->cancel(); // nothing waits: nothing happens
        auto task = m_service->signIn();
        // Cancels before any event loop has run, so the waiting has to end inside cancel() itself
        // and not at some later turn.
        m_service->cancel();
        QVERIFY(!m_service->isWaiting());
        const auto result = QCoro::waitFor(task);
        QVERIFY(!result.ok());
        QVERIFY(result.error().isCancelled());
        // A link that arrives after the cancelling finds nothing waiting.
        QVERIFY(!m_service->received(callback(QStringLiteral("state=a&code=b"))));
    }

    void browserFailure()
    {
        // The opener now returns false, which ends the sign-in inside signIn(), so it is never
        // seen waiting.
        m_browserWorks = false;
        auto task = m_service->signIn();
        QVERIFY(!m_service->isWaiting());
        const auto result = QCoro::waitFor(task);
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind, AccountError::Kind::Failure);
        QCOMPARE(result.error().description(),
                 QStringLiteral("tavo couldn't open the sign-in page in your browser."));
        QVERIFY(!m_service->received(callback(QStringLiteral("state=a&code=b"))));
    }

    // The browser fails after it started (xdg-open found none): that ends the sign-in it was opened for, as
    // long as that one still waits.
    void browserFailsLater_data()
    {
        QTest::addColumn<QString>("before");          // what happened to the sign-in before the failure came
        QTest::addColumn<AccountError::Kind>("ends"); // how the sign-in ends
        QTest::addColumn<QString>("message");
        QTest::newRow("waiting") << "" << AccountError::Kind::Failure << AccountService::kNoBrowser;
        // In this row and the next the sign-in has its outcome before the browser's failure is
        // reported, and keeps it: the first ending counts.
        QTest::newRow("cancelled") << "cancel" << AccountError::Kind::Cancelled << AccountService::kCancelled;
        // The callback carries a wrong state, hence the message for an unfinished sign-in; the
        // later failure must not turn it into the message about the browser.
        QTest::newRow("called back") << "callback" << AccountError::Kind::Failure
                                     << AccountService::kUnfinished;
    }
    void browserFailsLater()
    {
        QFETCH(QString, before);
        QFETCH(AccountError::Kind, ends);
        QFETCH(QString, message);
        auto task = m_service->signIn();
        QVERIFY(m_service->isWaiting());
        if (before == u"cancel")
            m_service->cancel();
        else if (before == u"callback")
            m_service->received(callback(QStringLiteral("state=other&code=abc")));
        // Called by hand, the way an opener would call it once the started program reports
        // failure.
        m_failLater.last()();
        QVERIFY(!m_service->isWaiting());
        const auto result = QCoro::waitFor(task);
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind, ends);
        QCOMPARE(result.error().description(), message);
        QVERIFY(!m_service->received(callback(QStringLiteral("state=a&code=b"))));
        // The function is still held by the test, so it outlives the service and must be able to
        // tell that the service is gone.
        m_service.reset();
        m_failLater.last()(); // the service is gone: nothing to end
    }

    // A late failure of a sign-in replaced by a newer one leaves the newer one waiting, and it completes.
    void lateFailureOfAReplacedSignIn()
    {
        answerTokenExchange();
        auto first = m_service->signIn();
        auto second = m_service->signIn();
        QVERIFY(QCoro::waitFor(first).error().isCancelled());
        // The failure function of the first opening, whose sign-in has already ended.
        m_failLater.first()();
        // Runs the event loop for a moment, so that an ending put off to a later turn would have
        // happened before the check.
        QTest::qWait(10);
        QVERIFY(m_service->isWaiting());
        const QString state = queryValue(m_opened.last(), QStringLiteral("state"));
        QVERIFY(m_service->received(callback(QStringLiteral("state=%1&code=abc").arg(state))));
        const auto result = QCoro::waitFor(second);
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().message));
        QCOMPARE(result.value().token, QStringLiteral("tok-1"));
    }

    // A sign-in's task may outlive its service: it still has to end with an error and not hang or
    // touch the service. The second half calls init() by hand for a new server and service.
    void serviceGoneEndsEverything()
    {
        // While waiting for the browser: cancelled.
        auto waiting = m_service->signIn();
        m_service.reset();
        auto result = QCoro::waitFor(waiting);
        QVERIFY(!result.ok());
        QVERIFY(result.error().isCancelled());

        // While the token exchange is in flight: the request is abandoned.
        init();
        // Status 0 keeps the connection open without an answer, so the exchange stays under way
        // until the service goes.
        m_server->on("/api/app/token", [](const FakeRequest &) { return FakeReply{0, QByteArray(), {}}; });
        auto exchanging = m_service->signIn();
        const QString state = queryValue(m_opened.last(), QStringLiteral("state"));
        m_service->received(callback(QStringLiteral("state=%1&code=abc").arg(state)));
        // Waits until the server holds the request; destroying the service earlier would test a
        // request not yet sent.
        QTRY_COMPARE(m_server->requests.size(), 1);
        m_service.reset();
        result = QCoro::waitFor(exchanging);
        QVERIFY(!result.ok());
        // Once the callback has been taken, an end is a failure and no longer a cancelling.
        QCOMPARE(result.error().kind, AccountError::Kind::Failure);
    }

    void tokenExchangeAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<AccountError::Kind>("kind");
        QTest::addColumn<QString>("message"); // null: only the kind is checked

        // The sentence used when the answer carries no message that can be read as text.
        const QString builtIn =
            QStringLiteral("tavo's server couldn't sign you in right now. Try again in a minute.");
        using K = AccountError::Kind;
        // A 401 has a sentence of its own; the server's "No." is not shown.
        QTest::newRow("401 with a message")
            << 401 << QByteArray(R"({"error":{"message":"No."}})") << K::Unauthorized
            << "tavo's server didn't accept this sign-in. Sign in again.";
        QTest::newRow("message") << 500 << QByteArray(R"({"error":{"message":"The code has expired."}})")
                                 << K::Failure << "The code has expired.";
        // An empty text is still a message: it is passed on as it is and the built-in sentence
        // does not step in.
        QTest::newRow("empty message")
            << 400 << QByteArray(R"({"error":{"message":""}})") << K::Failure << "";
        QTest::newRow("error without message")
            << 500 << QByteArray(R"({"error":{}})") << K::Failure << builtIn;
        QTest::newRow("message null")
            << 500 << QByteArray(R"({"error":{"message":null}})") << K::Failure << builtIn;
        QTest::newRow("message a number")
            << 500 << QByteArray(R"({"error":{"message":5}})") << K::Failure << builtIn;
        QTest::newRow("error is text") << 500 << QByteArray(R"({"error":"broken"})") << K::Failure << builtIn;
        QTest::newRow("no error") << 502 << QByteArray(R"({"detail":"x"})") << K::Failure << builtIn;
        QTest::newRow("empty body") << 503 << QByteArray() << K::Failure << builtIn;
        QTest::newRow("not JSON") << 500 << QByteArray("<html>oops</html>") << K::Failure << builtIn;
        // A redirect that names no target is treated like any other status that is not a success.
        QTest::newRow("redirect without target") << 302 << QByteArray() << K::Failure << builtIn;
        // From here on the status says success but the body cannot be used, which is a kind of its
        // own. The exact words are left open by the null message.
        QTest::newRow("no token") << 200 << QByteArray(R"({"account":)" + kStanding + "}") << K::Unreadable
                                  << QString();
        QTest::newRow("no account") << 200 << QByteArray(R"({"token":"t"})") << K::Unreadable << QString();
        QTest::newRow("bad account") << 200
                                     << QByteArray(R"({"token":"t","account":{"allowance_cents":"1"}})")
                                     << K::Unreadable << QString();
        QTest::newRow("2xx not JSON") << 200 << QByteArray("token=t") << K::Unreadable << QString();
    }
    void tokenExchangeAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(AccountError::Kind, kind);
        QFETCH(QString, message);
        m_server->on("/api/app/token", status, body);
        const auto result = signInWith(QStringLiteral("abc"));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind, kind);
        // Null and empty differ here: the row with the empty message is not null, so its
        // description is compared and must be empty.
        if (!message.isNull())
            QCOMPARE(result.error().description(), message);
        else
            QVERIFY(result.error().description().startsWith(
                QStringLiteral("tavo couldn't read its server's answer")));
        // The status travels with the error, for callers that need more than the kind.
        if (kind == AccountError::Kind::Unauthorized)
            QCOMPARE(result.error().status, 401);
    }

    // The result has two layers: `ok` says whether the server gave a usable answer, and `present`
    // whether that answer holds an account.
    void standing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("message");

        QTest::newRow("standing") << 200
                                  << QByteArray(R"({"account":)" + kStanding +
                                                R"(,"youtube_client":{"id":"y","secret":"s"}})")
                                  << true << true << "";
        // A JSON null is a good answer that says there is no account for this token.
        QTest::newRow("null") << 200 << QByteArray("null") << true << false << "";
        // For this request a 401 is no error: it means the same as null, and the server's message
        // is dropped. Sign-in and sign-out report a 401 as an error instead.
        QTest::newRow("401") << 401 << QByteArray(R"({"error":{"message":"Token revoked."}})") << true
                             << false << "";
        QTest::newRow("error message")
            << 500 << QByteArray(R"({"error":{"message":"Down for maintenance."}})") << false << false
            << "Down for maintenance.";
        // Two things are wrong in this body, no allowance and a text for used_cents; the error
        // names the allowance because it is read first, with "account." put before it.
        QTest::newRow("bad standing")
            << 200 << QByteArray(R"({"account":{"used_cents":"1"}})") << false << false
            << "tavo couldn't read its server's answer: account.allowance_cents is missing.";
        // An empty body is not taken for null, although both hold nothing.
        QTest::newRow("empty 2xx") << 200 << QByteArray() << false << false
                                   << "tavo couldn't read its server's answer: it is empty.";
    }
    void standing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(bool, present);
        QFETCH(QString, message);
        m_server->on("/api/app/me", status, body);
        // The fake server answers from within waitFor, so the request can be looked at as soon as
        // this returns.
        const auto result = QCoro::waitFor(m_service->me(QStringLiteral("tok-9")));

        // One request, with no second try after a failed answer.
        QCOMPARE(m_server->requests.size(), 1);
        const FakeRequest &request = m_server->requests.first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/api/app/me"));
        QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer tok-9"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(object(request.body), Device::current().json()); // the five keys at the top level

        QCOMPARE(result.ok(), ok);
        if (!ok) {
            QCOMPARE(result.error().description(), message);
            return;
        }
        QCOMPARE(result.value().has_value(), present);
        // Only the first row gets here; it carries one client and not the other.
        if (present) {
            QCOMPARE(result.value()->account.devices, 2);
            QCOMPARE(result.value()->youtubeClient->id, QStringLiteral("y"));
            QVERIFY(!result.value()->instagramClient);
        }
    }

    // Any valid JSON counts as signed out, even a bare number, because nothing in the answer is
    // used; text that is not JSON does not.
    void signOut_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::newRow("null") << 200 << QByteArray("null") << true;
        QTest::newRow("object") << 200 << QByteArray(R"({"ok":true})") << true;
        QTest::newRow("number") << 200 << QByteArray("1") << true;
        QTest::newRow("not JSON") << 200 << QByteArray("bye") << false;
        // Here a 401 is an error, unlike in the standing request.
        QTest::newRow("401") << 401 << QByteArray() << false;
    }
    void signOut()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        m_server->on("/api/app/sign-out", status, body);
        const auto result = QCoro::waitFor(m_service->signOut(QStringLiteral("tok-3")));
        QCOMPARE(result.ok(), ok);
        if (status == 401) {
            QCOMPARE(result.error().kind, AccountError::Kind::Unauthorized);
            QCOMPARE(result.error().description(),
                     QStringLiteral("tavo's server didn't accept this sign-in. Sign in again."));
        }
        const FakeRequest &request = m_server->requests.first();
        QCOMPARE(request.path, QByteArray("/api/app/sign-out"));
        QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer tok-3"));
        // There is nothing to say beyond the token in the header, so the body is an empty object.
        QCOMPARE(request.body, QByteArray("{}"));
    }

    void unreachableServer()
    {
        quint16 port = 0;
        {
            QTcpServer probe;
            // Listening for a moment obtains a free port from the system. The probe closes at the
            // end of this block, which leaves a port that refuses connections.
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        // Replaces the address that init() set; the fake server of this test is not used.
        qputenv("TAVO_SERVER", QStringLiteral("http://127.0.0.1:%1").arg(port).toUtf8());
        const auto result = QCoro::waitFor(m_service->me(QStringLiteral("t")));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind, AccountError::Kind::Failure);
        QCOMPARE(result.error().description(),
                 QStringLiteral(
                     "tavo couldn't reach its server. Check your internet connection, then try again."));
    }

    // A server that takes longer than the time-out to answer the exchange ends the sign-in with a sentence
    // that says so, not one that blames the connection.
    void slowTokenExchange()
    {
        // The request is accepted and never answered, so only the service's own time-out can end
        // it.
        m_server->on("/api/app/token", [](const FakeRequest &) { return FakeReply{0, {}, {}}; });
        QElapsedTimer clock;
        clock.start();
        const auto result = signInWith(QStringLiteral("c-slow"));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind, AccountError::Kind::Failure);
        QCOMPARE(result.error().description(),
                 QStringLiteral("tavo's server didn't answer in time. Try again in a minute."));
        // An end after less than 14 seconds would mean that something other than the time-out
        // caused it.
        QVERIFY2(clock.elapsed() >= 14000, qPrintable(QString::number(clock.elapsed())));
    }

    void endlessAnswerIsCutOff()
    {
        // A server gone wrong that never stops sending: read whole, this would hold a gigabyte.
        testsupport::EndlessAnswerServer endless(qint64(1) << 30);
        // Checked first, since a server that is not there would also make the request fail, but
        // for another reason.
        QVERIFY(endless.isListening());
        qputenv("TAVO_SERVER", endless.address().toUtf8());
        // The peak starts again here: an earlier test's answers may have raised it.
        QVERIFY(testsupport::resetPeakResident());
        const auto result = QCoro::waitFor(m_service->me(QStringLiteral("t")));
        QVERIFY(!result.ok());
        // The error has to name the size, not a lost connection, though the client itself breaks
        // it off.
        QCOMPARE(result.error().description(), AccountService::kTooLarge);
        // Cut off at the cap; what loopback's socket buffers held beyond it is a few megabytes.
        constexpr qint64 mebibyte = 1024 * 1024;
        // What the server managed to send is the measure, because it also counts bytes that the
        // client took in and threw away.
        QVERIFY2(endless.sent() < AccountService::kMostAnswerBytes + 64 * mebibyte,
                 qPrintable(QString::number(endless.sent())));
        const qint64 peak = testsupport::peakResidentBytes();
        // 256 MiB is a quarter of the gigabyte on offer, so holding the whole answer in memory
        // could not pass.
        QVERIFY2(peak > 0 && peak < 256 * mebibyte, qPrintable(QString::number(peak)));
    }

    // The same in chunks, sent as fast as the client lets it in while the thread that reads answers is
    // busy for seconds at a time: every request to the server carries a body, which once let such an answer
    // in unbounded. It is said as the answer too large that it is, not as a server out of reach. Behind a
    // redirect Qt would read it on a transfer of its own, which no bound reaches: the redirect is refused,
    // and one whose own body never ends is bounded like any answer.
    void endlessAnswerWhileTheThreadIsBusy_data()
    {
        QTest::addColumn<testsupport::FloodServer::Route>("route");
        QTest::addColumn<QString>("said");
        using Route = testsupport::FloodServer::Route;
        QTest::newRow("as it is") << Route::Direct << AccountService::kTooLarge;
        // The redirect itself is the failure that is reported, so the endless answer behind it is
        // not asked for.
        QTest::newRow("behind a redirect") << Route::BehindRedirect << AccountService::kServerProblem;
        // Here the redirect's own body is what never ends, so the size is reported and not the
        // redirect.
        QTest::newRow("a redirect that floods") << Route::RedirectThatFloods << AccountService::kTooLarge;
    }
    void endlessAnswerWhileTheThreadIsBusy()
    {
        QFETCH(testsupport::FloodServer::Route, route);
        QFETCH(QString, said);
        constexpr qint64 mebibyte = 1024 * 1024;
        testsupport::FloodServer flood(512 * mebibyte, 0, {}, route);
        QVERIFY(flood.isListening());
        qputenv("TAVO_SERVER", flood.address().toUtf8());
        // Made after the server and before the request, so that the whole answer comes in under
        // the load.
        testsupport::BusyThread busy;
        const auto result = QCoro::waitFor(m_service->me(QStringLiteral("t")));
        busy.stop();
        QVERIFY(!result.ok());
        QCOMPARE(result.error().description(), said);
        // The cap plus 32 MiB for what is under way in the socket buffers; the failure message
        // gives the amount in MiB.
        QVERIFY2(flood.sent() < AccountService::kMostAnswerBytes + 32 * mebibyte,
                 qPrintable(QString::number(flood.sent() / mebibyte)));
        // Neither a followed redirect nor a second try after the cut-off may reach the server.
        QCOMPARE(flood.requests(), 1);
    }

    // Over HTTPS Qt would speak HTTP/2 when the server offers it, and its HTTP/2 opens the flow window as
    // bytes arrive, whatever the reply's read buffer: the bound would be whatever the server sends while the
    // window is busy. The account check speaks HTTP/1.1 only, and its answer is held to the cap.
    void endlessAnswerOverHttpsWhileTheThreadIsBusy()
    {
        constexpr qint64 mebibyte = 1024 * 1024;
        // This server is a Python script, found by its path from the tests' source directory.
        testsupport::Http2FloodServer flood(
            testsupport::testPath(testsupport::sourceDir, "/../support/http2_flood_server.py"),
            512 * mebibyte);
        // The script's own account of what went wrong is shown when it did not start.
        QVERIFY2(flood.isListening(), flood.problem().constData());
        qputenv("TAVO_SERVER", flood.address().toUtf8());
        testsupport::BusyThread busy;
        const auto result = QCoro::waitFor(m_service->me(QStringLiteral("t")));
        busy.stop();
        QVERIFY(!result.ok());
        // The same words as over plain HTTP: the scheme makes no difference to how the cut-off is
        // reported.
        QCOMPARE(result.error().description(), AccountService::kTooLarge);
        QVERIFY2(flood.sent() < AccountService::kMostAnswerBytes + 32 * mebibyte,
                 qPrintable(QString::number(flood.sent() / mebibyte)));
    }

    // A trickle holds nothing: an answer slower than any real link is given up as one that did not come in
    // time, however long it would go on.
    void trickleIsGivenUp()
    {
        testsupport::FloodServer trickle(4000, 20, "null");
        QVERIFY(trickle.isListening());
        qputenv("TAVO_SERVER", trickle.address().toUtf8());
        const auto result = QCoro::waitFor(m_service->me(QStringLiteral("t")));
        QVERIFY(!result.ok());
        // Bytes did arrive, but the sentence is the one for an answer that did not come in time.
        QCOMPARE(result.error().description(), AccountService::kNoAnswer);
        // Giving up has to close the connection too. The server learns of that through the event
        // loop, so the check is repeated for up to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(trickle.closedByClient(), 20000);
    }

    // The account server has no reason to send tavo elsewhere, on its own address or another: a redirect
    // is said as the failure it is, and the token goes nowhere else.
    void redirectsAreNotFollowed_data()
    {
        QTest::addColumn<bool>("sameOrigin");
        QTest::newRow("on the server") << true;
        QTest::newRow("elsewhere") << false;
    }
    void redirectsAreNotFollowed()
    {
        QFETCH(bool, sameOrigin);
        // A second fake server on a port of its own, which makes it another origin although the
        // host is the same.
        FakeAccountServer elsewhere;
        // Both possible targets would answer with null, a success for this request, so a redirect
        // that was followed would show as a good result.
        elsewhere.on("/api/app/me", 200, "null");
        m_server->on("/moved/me", 200, "null");
        const QByteArray target =
            sameOrigin ? QByteArray("/moved/me") : elsewhere.base().toUtf8() + "/api/app/me";
        m_server->on("/api/app/me", [target](const FakeRequest &) {
            // A 307 asks for the same method and body again, so following it would repeat the POST
            // at the target.
            return FakeReply{307, QByteArray(), {{"Location", target}}};
        });
        const auto result = QCoro::waitFor(m_service->me(QStringLiteral("t")));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().description(), AccountService::kServerProblem);
        QCOMPARE(result.error().status, 307);
        // Only the redirecting request itself: a second one here would be the target on the same
        // server.
        QCOMPARE(m_server->requests.size(), 1);
        QVERIFY(elsewhere.requests.isEmpty());
    }

    // Plain HTTP is accepted for loopback hosts only, and HTTPS for any host. Whatever else the
    // variable holds is passed over for the default server.
    void serverAddress_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("used");
        QTest::newRow("https") << "https://accounts.example.com/base" << true;
        QTest::newRow("http loopback") << "http://127.0.0.1:8123" << true;
        QTest::newRow("http loopback net") << "http://127.20.0.9:8123" << true;
        QTest::newRow("http ipv6 loopback") << "http://[::1]:8123/" << true;
        QTest::newRow("http localhost") << "http://localhost:8123" << true;
        QTest::newRow("http elsewhere") << "http://accounts.example.com" << false;
        // Begins like a loopback address but is an ordinary host name, so comparing only the start
        // of the host would let it in. The next row does the same with localhost.
        QTest::newRow("http lookalike") << "http://127.0.0.1.example.com" << false;
        QTest::newRow("http localhost lookalike") << "http://localhost.example.com" << false;
        // The right scheme is not enough without a host to connect to.
        QTest::newRow("https without host") << "https:///path" << false;
        // A loopback host does not make up for a scheme that is neither HTTP nor HTTPS.
        QTest::newRow("other scheme") << "ftp://127.0.0.1" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("not an address") << "accounts example" << false;
        QTest::newRow("relative") << "/api" << false;
    }
    void serverAddress()
    {
        QFETCH(QString, value);
        QFETCH(bool, used);
        qputenv("TAVO_SERVER", value.toUtf8());
        messages.clear();
        // In place for just the two calls and taken out before the checks, so that it cannot
        // swallow later messages even when a check leaves the test early.
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        const QUrl first = m_service->server();
        // Asked twice to show that the answer stays the same and that a refused value is reported
        // a single time.
        const QUrl second = m_service->server();
        qInstallMessageHandler(previous);

        QCOMPARE(first, second);
        if (used) {
            QCOMPARE(first, QUrl(value));
            // An accepted value is used without a word in the log.
            QVERIFY(messages.isEmpty());
            return;
        }
        QCOMPARE(first, QUrl(AccountService::kDefaultServer));
        // One line, once, naming the value and why it was refused.
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().contains(value), qPrintable(messages.first()));
        QVERIFY(messages.first().contains(QStringLiteral("TAVO_SERVER")));
    }

    void serverAddressDefaults()
    {
        // With the variable absent, not merely empty, the default applies, and that is HTTPS.
        qunsetenv("TAVO_SERVER");
        QCOMPARE(m_service->server(), QUrl(AccountService::kDefaultServer));
        QCOMPARE(m_service->server().scheme(), QStringLiteral("https"));
    }

    // With or without a final slash the request has to go to the same place: /acct and /acct/ both
    // lead to /acct/api/app/me, with the base path kept and no doubled slash.
    void requestsGoBelowTheBasePath_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("no slash") << "/acct";
        QTest::newRow("slash") << "/acct/";
    }
    void requestsGoBelowTheBasePath()
    {
        QFETCH(QString, suffix);
        qputenv("TAVO_SERVER", (m_server->base() + suffix).toUtf8());
        // Only this exact path has an answer; a request to any other would get 404 and fail.
        m_server->on("/acct/api/app/me", 200, "null");
        QVERIFY(QCoro::waitFor(m_service->me(QStringLiteral("t"))).ok());
        QCOMPARE(m_server->requests.first().path, QByteArray("/acct/api/app/me"));
        auto task = m_service->signIn();
        // The page for the browser is built below the same base path as the requests.
        QCOMPARE(m_opened.last().path(), QStringLiteral("/acct/account/connect"));
        // No callback will come for this sign-in, so it is cancelled; otherwise waiting for its
        // task would not end.
        m_service->cancel();
        QVERIFY(!QCoro::waitFor(task).ok());
    }
};

TAVO_TEST_GUILESS_MAIN(AccountServiceTest)
#include "test_account_service.moc"
