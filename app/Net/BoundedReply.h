// Answers read as they arrive, and only up to a cap. A server that sends more than any answer of its kind can
// need (an endless body, a lying length) is cut off once it passes the cap, so what a reply holds in memory
// stays bounded however much arrives: Qt keeps only a small read buffer, and the bytes are taken from it as
// they come, not all at once when the reply ends. What is held grows by the bytes that arrive and no more, so
// an answer cut off at the cap has held about the cap. The bytes counted are those the reply gives, once Qt
// has undone any compression, so the cap bounds what a compressed answer grows to. Every request sent
// through BoundedNetwork is read this way.
#pragma once

#include <QByteArray>
#include <QList>

#include <chrono>
#include <optional>

class QNetworkReply;

namespace tavo::BoundedReply {

// What is done with the bytes that arrive: kept for `body`, or only counted (a reply read for its status).
enum class Keep { Body, Nothing };

// The least pace at which an answer that has begun must go on arriving: at least `leastBytes` in every
// `window` from its head on. An answer slower than that is given up, which finishes the reply. Only time in
// which this thread could take the bytes counts: a window in which it was busy for long starts again.
struct Pace {
    std::chrono::milliseconds window;
    qint64 leastBytes;
};

// What one answer may cost. Every time below counts only what passes while this thread could take the bytes
// (a window that was drawing for seconds does not use them up), and an answer that outruns one is given up
// as stalled, like one slower than its pace.
struct Bound {
    // The most of the answer that is read; one that announces or brings more is given up as too large.
    qint64 mostBytes = 0;
    Keep keep = Keep::Body;
    std::optional<Pace> pace;
    // How long the answer's head may take to begin, from the request on; none leaves that to the request's
    // own time-out, which Qt reports as a time-out rather than a stall.
    std::optional<std::chrono::milliseconds> headWithin;
    // How long the whole answer may take, from its head on.
    std::optional<std::chrono::milliseconds> wholeWithin;
};

// Readies `reply` to be read within `bound`. Called by BoundedNetwork right after it sends the request,
// before control returns to the event loop; nothing else sends.
void limit(QNetworkReply *reply, const Bound &bound);

// Holds what Qt's network thread reads ahead of `reply` to `bytes`, from the start of its transfer on.
void holdReadBuffer(QNetworkReply *reply, qint64 bytes);

// Gives `reply` up: the transfer ends and its connection is closed, and the reply finishes. One whose
// failure is already told (its finish on the way) has ended its transfer already and is left to finish:
// aborting it then would tell a second failure, which Qt refuses with a warning.
void giveUp(QNetworkReply *reply);

// An answer in the blocks it arrived in. The reply's thread takes them from Qt as they are, without copying
// them, so a large answer costs that thread next to nothing; it is made one array where it is read, which for
// the engine's state is a thread of the work pool.
class Pieces {
public:
    void append(QByteArray piece);
    // The answer as one array with room for `spare` bytes more after it (a parser's padding, so that adding
    // it moves nothing). Each piece is let go once it is copied.
    QByteArray joined(qsizetype spare = 0) &&;

private:
    QList<QByteArray> m_pieces;
    qint64 m_size = 0;
};

// The body of the finished `reply`, which `limit` readied (empty when it kept nothing); nothing when it
// brought more than its limit (or was never limited).
std::optional<Pieces> pieces(QNetworkReply *reply);
// The same, made one array here.
std::optional<QByteArray> body(QNetworkReply *reply);

// Whether the reply was cut off for bringing more than its limit.
bool exceeded(const QNetworkReply *reply);

// Whether the reply was given up for arriving slower than its pace, or later than its times.
bool stalled(const QNetworkReply *reply);

} // namespace tavo::BoundedReply
