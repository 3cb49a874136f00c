// What an engine request gives back: its answer, or a failure that says in one sentence what went wrong.
//
// Failures are values, never exceptions: every engine operation returns an `EngineResult<T>`, and the caller
// tells the kinds apart where it matters (the poll loop ends quietly on a cancelled request, the strategy
// editor shows the sentence itself, the operation runner shows it in a banner).
#pragma once

#include <QNetworkReply>
#include <QString>

#include <utility>
#include <variant>

namespace tavo {

// The engine answered, but with a failure (a status outside 200-299): its own code and message, or
// "http_<status>" with the envelope's "detail" or a generic sentence when it gave no error object.
struct EngineError {
    QString code;
    QString message; // a user-facing sentence

    QString description() const { return message; }

    // What the app itself reports when something needs the engine while none runs.
    static EngineError engineDown()
    {
        return {QStringLiteral("engine_down"), QStringLiteral("The engine isn't running yet.")};
    }
};

struct EngineFailure {
    enum class Kind {
        Encoding,  // the request could not be written (a body, or an identifier that can't stand in a path);
                   // nothing was sent
        Transport, // no answer: refused, dropped, timed out
        Cancelled, // the caller cancelled the request
        Engine,    // the engine answered with a failure: see `engine`
        Decoding,  // an answer that could not be read: one that does not fit the expected record, or that
                   // came too large, too slowly, or broke off after it began
    };

    Kind kind = Kind::Transport;
    QString message;                                              // the user-facing sentence
    EngineError engine;                                           // code and message, for Kind::Engine
    QNetworkReply::NetworkError network = QNetworkReply::NoError; // for Kind::Transport and Kind::Cancelled

    QString description() const { return message; }
    bool isCancelled() const { return kind == Kind::Cancelled; }
    bool isTimeout() const { return kind == Kind::Transport && network == QNetworkReply::TimeoutError; }

    static EngineFailure fromEngine(EngineError error)
    {
        EngineFailure f;
        f.kind = Kind::Engine;
        f.message = error.message;
        f.engine = std::move(error);
        return f;
    }
    static EngineFailure of(Kind kind, QString message,
                            QNetworkReply::NetworkError network = QNetworkReply::NoError)
    {
        EngineFailure f;
        f.kind = kind;
        f.message = std::move(message);
        f.network = network;
        return f;
    }
};

// The result of an operation that answers with nothing worth reading (the body is never looked at).
struct Empty {
    bool operator==(const Empty &) const = default;
};

// The decoded answer of an engine operation, or why there is none.
template <class T> class EngineResult {
public:
    EngineResult(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    EngineResult(EngineFailure failure) : m_state(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    const T &value() const & { return std::get<0>(m_state); }
    T &value() & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    const T *operator->() const { return &std::get<0>(m_state); }

    // Only when !ok().
    const EngineFailure &failure() const { return std::get<1>(m_state); }

private:
    std::variant<T, EngineFailure> m_state;
};

} // namespace tavo
