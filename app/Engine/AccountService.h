// tavo's side of its account server: the browser sign-in, the account's standing and signing out.
//
// Signing in opens the server's connect page in the user's browser with a one-time challenge and a state
// value, then waits, without a time limit, until the browser calls tavo back through its URL scheme
// (tavo://signed-in?state=…&code=…). The store routes that address to received(); the sign-in compares the
// state and exchanges the code, the verifier behind the challenge and this computer's description for an
// account token and the account's standing.
//
// One AccountService serves the process; everything here runs on the thread that owns it (the GUI thread).
// Results are values: nothing throws.
#pragma once

#include "Account.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace tavo {

class BoundedNetwork;

// Why an account operation did not give its result.
struct AccountError {
    enum class Kind {
        Cancelled,    // a newer sign-in replaced the waiting one, or it was stopped; show nothing
        Failure,      // meant for the user: show `message`
        Unauthorized, // the server answered 401 (`status`); `message` is a plain sentence
        Unreadable,   // a 2xx answer that does not fit the record asked for
    };
    Kind kind = Kind::Failure;
    QString message;
    int status = 0; // the HTTP status of an answer; 0 when the server could not be reached

    bool isCancelled() const { return kind == Kind::Cancelled; }
    // The user-facing sentence.
    QString description() const { return message; }
};

// A value or the reason there is none.
template <class T> class AccountResult {
public:
    // Holds no value (an empty failure) until assigned; waiting helpers need it.
    AccountResult() : m_state(AccountError{}) {}
    AccountResult(T value) : m_state(std::move(value)) {}
    AccountResult(AccountError error) : m_state(std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T &value() const & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    const AccountError &error() const { return std::get<1>(m_state); }

private:
    std::variant<T, AccountError> m_state;
};

// The value of an operation that only succeeds or fails. (Not std::monostate: QCoro keeps a task's result in
// a variant whose std::monostate means "no result yet".)
struct AccountOk {};
using AccountDone = AccountResult<AccountOk>;

class AccountService : public QObject {
    Q_OBJECT
public:
    using Me = AccountMe;

    struct SignedIn {
        QString token; // the account token: keep it in the key store, never log it
        AccountStanding standing;
    };

    // Opens an address in the user's default browser; false when that failed at once. A failure known only
    // later (the browser did not start after all) is told by calling `failedLater`, from the event loop, at
    // any time. The application passes a BrowserLauncher, tests pass a stand-in.
    using BrowserOpener = std::function<bool(const QUrl &, std::function<void()> failedLater)>;

    // The user-facing texts.
    static const QString kUnfinished;    // the callback did not carry the right state and a code
    static const QString kNoBrowser;     // the sign-in page could not be opened
    static const QString kUnreachable;   // the server could not be reached
    static const QString kNoAnswer;      // the server was reached and did not answer within the time-out
    static const QString kTooLarge;      // an answer that passed kMostAnswerBytes
    static const QString kServerProblem; // an error answer without a message of its own
    static const QString kNotAccepted;   // a 401 answer
    static const QString kCancelled;     // the description of a stopped sign-in (not shown)
    static const QString kDefaultServer; // the account server when TAVO_SERVER gives none

    // The most of an answer that is read. The largest real answer, the standing with an agency's hosted
    // clients, is a few kilobytes; a server that sends more is cut off there, and that is said.
    static constexpr qint64 kMostAnswerBytes = 4 * 1024 * 1024;
    // The least pace of an answer that has begun, and the longest the whole answer may take. A real answer
    // is a few kilobytes and comes in one piece; 16 KiB in every 10 s is a link slower than any in use, and
    // a minute for the whole answer is far beyond what such a link takes for the largest real one. A
    // trickle (two bytes a second) would otherwise hold the account check, and sign-in's exchange, for as
    // long as it lasted.
    static constexpr qint64 kLeastBytesPerWindow = 16 * 1024;
    static constexpr std::chrono::seconds kPaceWindow{10};
    static constexpr std::chrono::seconds kMostAnswerTime{60};

    explicit AccountService(BrowserOpener openBrowser, QObject *parent = nullptr);
    // Ends a waiting sign-in as cancelled and aborts requests in flight, so every started operation
    // finishes.
    ~AccountService() override;

    // The account server's base address, read anew for every request: TAVO_SERVER when it is an absolute
    // https address with a host, or an http address of this computer's loopback (127.0.0.0/8, ::1,
    // "localhost"); else the built-in address. A refused TAVO_SERVER is logged once, with the reason.
    QUrl server();

    // Opens the sign-in page and completes the sign-in when the browser calls back. A second signIn()
    // while one waits ends the first with a cancellation; a browser that fails to open, at once or later,
    // ends the sign-in it was opened for while that one still waits.
    QCoro::Task<AccountResult<SignedIn>> signIn();
    // Hands the browser's callback to the waiting sign-in; false (and nothing changes) when none waits.
    // The waiting sign-in goes on from the event loop, not inside this call.
    bool received(const QUrl &callback);
    // Ends a waiting sign-in with a cancellation; does nothing when none waits.
    void cancel();
    bool isWaiting() const { return m_pending != nullptr; }
    // Replaces the browser the next sign-ins open (tests play the browser).
    void setBrowserOpener(BrowserOpener openBrowser) { m_openBrowser = std::move(openBrowser); }

    // The account's standing; none when the server no longer accepts the token (401) or answers null.
    QCoro::Task<AccountResult<std::optional<Me>>> me(QString token);
    // Tells the server this computer signs out.
    QCoro::Task<AccountDone> signOut(QString token);

    // How the server's answers are read; each any bytes at all gives a value or an error, never more.
    // The sign-in's token answer: {"token": text, "account": standing}.
    static AccountResult<SignedIn> readTokenAnswer(const QByteArray &body);
    // The standing answer: the account and its hosted clients, or JSON null for none.
    static AccountResult<std::optional<Me>> readMeAnswer(const QByteArray &body);
    // The sign-out answer: any JSON value.
    static AccountDone readSignOutAnswer(const QByteArray &body);
    // The sentence of an error answer (not 401): the server's own message when its body has one.
    static QString errorMessageOf(const QByteArray &body);

private:
    struct Waiting;
    class WaitAwaiter;

    // The answer of one account-server request: its 2xx body, or the error.
    QCoro::Task<AccountResult<QByteArray>> call(QString path, QByteArray method, std::optional<QString> token,
                                                QJsonObject body);
    QUrl address(const QString &path);
    void finish(std::shared_ptr<Waiting> waiting, std::variant<QUrl, AccountError> outcome);

    BrowserOpener m_openBrowser;
    BoundedNetwork *m_network;
    std::shared_ptr<Waiting> m_pending;
    // Sign-ins that have their outcome but are not resumed yet (resumed from the event loop).
    QList<std::shared_ptr<Waiting>> m_resuming;
    QSet<QString> m_refusedServers;
};

} // namespace tavo
