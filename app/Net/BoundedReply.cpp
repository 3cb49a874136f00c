#include "BoundedReply.h"

#include <QElapsedTimer>
#include <QList>
#include <QNetworkReply>
#include <QTimer>
#include <QVariant>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace tavo {

namespace {

// What Qt's network thread may hand over before ours has taken it: enough to keep a large answer moving,
// small enough to hold no more than that beyond the cap. And about one block of what that thread reads at a
// time, so that what waits is mostly one block, which is taken as it is: with room for several, several wait
// while the GUI thread is busy, and Qt hands those over only by copying them. With a 65 MB state arriving
// every second, that copying took the GUI thread some 40 ms a second with a megabyte here, some 4 with this.
constexpr qint64 kReadChunk = 256 * 1024;

// Two of the system's large pages.
constexpr qint64 kLargePagesFrom = 4 * 1024 * 1024;

const char *const kCollectorProperty = "tavoBoundedReply";

// What has arrived of one reply; a child of the reply, so it goes with it. The bytes are kept in the blocks
// Qt's network thread read them into: taking all that Qt holds, when it holds one block, takes that block
// itself, so the reply's thread neither copies an answer nor fills fresh memory with it (for a state of tens
// of megabytes, a tenth of a second each time). What is held is what arrived, and no more.
class Collector : public QObject {
public:
    Collector(QNetworkReply *reply, const BoundedReply::Bound &bound)
        : QObject(reply), mostBytes(std::max<qint64>(bound.mostBytes, 0)), keep(bound.keep), pace(bound.pace),
          headWithin(bound.headWithin), wholeWithin(bound.wholeWithin)
    {
    }

    // Reads up to `most` bytes that the reply has ready; how many it read, none when it could not.
    qint64 readFrom(QNetworkReply *reply, qint64 most)
    {
        if (keep == BoundedReply::Keep::Nothing)
            return reply->skip(most);
        QByteArray piece = reply->read(most);
        const qint64 got = piece.size();
        if (got > 0)
            pieces.append(std::move(piece));
        return got;
    }

    bool timed() const { return pace || headWithin || wholeWithin; }

    const qint64 mostBytes;
    const BoundedReply::Keep keep;
    qint64 taken = 0; // every byte read, kept or not
    BoundedReply::Pieces pieces;
    bool exceeded = false;
    bool stalled = false;

    // The watch on the answer's times, from the request on when its head has a time, else from the head.
    const std::optional<BoundedReply::Pace> pace;
    const std::optional<std::chrono::milliseconds> headWithin;
    const std::optional<std::chrono::milliseconds> wholeWithin;
    bool headCame = false;
    QTimer *ticker = nullptr;
    QElapsedTimer tickClock;   // since the last look
    qint64 countedMs = 0;      // before the head: waited for it; after: spent on the answer
    QElapsedTimer windowClock; // since the pace's window began
    qint64 takenWhenWindowBegan = 0;
};

Collector *collectorOf(const QNetworkReply *reply)
{
    return static_cast<Collector *>(reply->property(kCollectorProperty).value<QObject *>());
}

void refuse(QNetworkReply *reply, Collector *collector)
{
    collector->exceeded = true;
    collector->pieces = {};
    BoundedReply::giveUp(reply);
}

void stall(QNetworkReply *reply, Collector *collector)
{
    collector->stalled = true;
    collector->pieces = {};
    BoundedReply::giveUp(reply);
}

void take(QNetworkReply *reply, Collector *collector);

// How often the times are looked at; a look that comes far later than this means the thread was busy.
constexpr int kTickMs = 500;

void look(QNetworkReply *reply, Collector *collector)
{
    if (collector->exceeded || collector->stalled || !reply->isRunning())
        return;
    // What has arrived meanwhile counts, even when it waits behind this look.
    take(reply, collector);
    if (collector->exceeded)
        return;
    const qint64 sinceLast = collector->tickClock.restart();
    const bool wasBusy = sinceLast > 4 * kTickMs;
    if (!wasBusy)
        collector->countedMs += sinceLast;
    if (!collector->headCame) {
        if (collector->headWithin && collector->countedMs >= collector->headWithin->count())
            stall(reply, collector);
        return;
    }
    if (collector->wholeWithin && collector->countedMs >= collector->wholeWithin->count()) {
        stall(reply, collector);
        return;
    }
    if (!collector->pace)
        return;
    if (wasBusy || collector->taken - collector->takenWhenWindowBegan >= collector->pace->leastBytes) {
        collector->windowClock.restart();
        collector->takenWhenWindowBegan = collector->taken;
        return;
    }
    if (collector->windowClock.elapsed() >= collector->pace->window.count())
        stall(reply, collector);
}

void startTicking(QNetworkReply *reply, Collector *collector)
{
    if (collector->ticker)
        return;
    collector->ticker = new QTimer(collector);
    collector->tickClock.start();
    QObject::connect(collector->ticker, &QTimer::timeout, collector,
                     [reply, collector] { look(reply, collector); });
    collector->ticker->start(kTickMs);
}

// The answer's head has come: its times run from here.
void headCame(QNetworkReply *reply, Collector *collector)
{
    if (collector->headCame)
        return;
    collector->headCame = true;
    collector->countedMs = 0;
    collector->windowClock.start();
    collector->takenWhenWindowBegan = collector->taken;
    if (collector->timed())
        startTicking(reply, collector);
    if (collector->ticker)
        collector->tickClock.restart();
}

void take(QNetworkReply *reply, Collector *collector)
{
    while (!collector->exceeded && reply->isOpen() && reply->bytesAvailable() > 0) {
        // No more than is there, and no more than one past the cap.
        const qint64 got = collector->readFrom(
            reply, std::min(reply->bytesAvailable(), collector->mostBytes + 1 - collector->taken));
        if (got <= 0)
            break;
        collector->taken += got;
        if (collector->taken > collector->mostBytes)
            refuse(reply, collector);
    }
}

} // namespace

void BoundedReply::holdReadBuffer(QNetworkReply *reply, qint64 bytes)
{
    // Qt passes the size on to its network thread only for a request under way, and a request that carries
    // a body is started from the event loop, after this: the size set now would be lost and such an answer
    // let in as fast as it comes, hundreds of megabytes while the window is busy. So it is set again from the
    // event loop, where it comes right behind that start and ahead of any answer.
    reply->setReadBufferSize(bytes);
    QMetaObject::invokeMethod(
        reply,
        [reply, bytes] {
            if (reply->isRunning())
                reply->setReadBufferSize(bytes);
        },
        Qt::QueuedConnection);
}

void BoundedReply::limit(QNetworkReply *reply, const Bound &bound)
{
    auto *collector = new Collector(reply, bound);
    reply->setProperty(kCollectorProperty, QVariant::fromValue<QObject *>(collector));
    // The read buffer is what holds the answer back in Qt's network thread while ours is busy; the count
    // below only sees what that thread has handed over.
    holdReadBuffer(reply, std::min(kReadChunk, collector->mostBytes + 1));
    if (collector->headWithin)
        startTicking(reply, collector);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, collector, [reply, collector] {
        if (collector->exceeded || collector->stalled)
            return;
        headCame(reply, collector);
        bool known = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (!known)
            return;
        if (announced > collector->mostBytes)
            refuse(reply, collector);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, collector,
                     [reply, collector] { take(reply, collector); });
}

void BoundedReply::giveUp(QNetworkReply *reply)
{
    if (!reply || !reply->isRunning() || reply->error() != QNetworkReply::NoError)
        return;
    reply->abort();
}

void BoundedReply::Pieces::append(QByteArray piece)
{
    m_size += piece.size();
    m_pieces.append(std::move(piece));
}

QByteArray BoundedReply::Pieces::joined(qsizetype spare) &&
{
    QByteArray whole;
    if (m_pieces.size() == 1 && spare == 0) {
        whole = std::move(m_pieces.first());
    } else if (!m_pieces.isEmpty()) {
        whole.reserve(m_size + spare);
        // Filled at once, a large answer's fresh memory is worth backing with large pages: a fault for each
        // 2 MB rather than for each 4 KB, which on a virtual machine halves the time the copy takes.
        if (m_size >= kLargePagesFrom) {
            const auto page = quintptr(sysconf(_SC_PAGESIZE));
            const auto from = (quintptr(whole.data()) + page - 1) & ~(page - 1);
            const auto to = (quintptr(whole.data()) + quintptr(m_size)) & ~(page - 1);
            if (to > from)
                madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
        }
        for (QByteArray &piece : m_pieces)
            whole += std::exchange(piece, QByteArray());
    }
    m_pieces.clear();
    m_size = 0;
    return whole;
}

std::optional<BoundedReply::Pieces> BoundedReply::pieces(QNetworkReply *reply)
{
    Collector *collector = collectorOf(reply);
    if (!collector)
        return std::nullopt;
    take(reply, collector);
    if (collector->exceeded || collector->stalled)
        return std::nullopt;
    return std::exchange(collector->pieces, Pieces());
}

std::optional<QByteArray> BoundedReply::body(QNetworkReply *reply)
{
    std::optional<Pieces> arrived = pieces(reply);
    if (!arrived)
        return std::nullopt;
    return std::move(*arrived).joined();
}

bool BoundedReply::exceeded(const QNetworkReply *reply)
{
    const Collector *collector = collectorOf(reply);
    return collector && collector->exceeded;
}

bool BoundedReply::stalled(const QNetworkReply *reply)
{
    const Collector *collector = collectorOf(reply);
    return collector && collector->stalled;
}

} // namespace tavo
