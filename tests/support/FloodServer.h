// A loopback HTTP server on a thread of its own whose answers never end: after the request (and its body)
// it sends a 200 in chunks of 64 KiB, as fast as the client's socket takes them, until the client hangs up
// or `mostBytes` have gone. Given a pace, it sends that many bytes a second instead, in tenths, and once
// `mostBytes` have gone ends the answer with `last`. It does not wait for the test's event loop, so what it
// sent tells how much a client let in while its own thread was busy: a client that stops reading makes the
// kernel's buffers fill and the server wait. Behind a redirect, it first answers a 307 to "/flooded" on the
// same server, with no body or with the endless one, and floods the request that follows it.
#pragma once

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace testsupport {

class FloodServer {
public:
    enum class Route {
        Direct,             // every request flooded
        BehindRedirect,     // a 307 without a body first
        RedirectThatFloods, // a 307 whose own body never ends
    };

    explicit FloodServer(qint64 mostBytes, int bytesPerSecond = 0, QByteArray last = {},
                         Route route = Route::Direct)
        : m_mostBytes(mostBytes), m_bytesPerSecond(bytesPerSecond), m_last(std::move(last)), m_route(route)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(m_listener, 8) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~FloodServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    FloodServer(const FloodServer &) = delete;
    FloodServer &operator=(const FloodServer &) = delete;

    bool isListening() const { return m_port != 0; }
    quint16 serverPort() const { return m_port; }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // What the answers so far handed to the kernel, headers and chunk frames included.
    qint64 sent() const { return m_sent; }
    int requests() const { return m_requests; }
    // Whether a client closed its connection while an answer was being sent (the server saw the reset or
    // the end of the stream), rather than leaving it open unread.
    bool closedByClient() const { return m_closedByClient; }

private:
    // Waits up to a tenth of a second for `fd` to be ready for `events`; false when it was not, or the
    // server is ending.
    bool ready(int fd, short events) const
    {
        pollfd one{fd, events, 0};
        return !m_stop && ::poll(&one, 1, 100) > 0;
    }

    void serve()
    {
        while (!m_stop) {
            if (!ready(m_listener, POLLIN))
                continue;
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            answer(client);
            ::close(client);
        }
    }

    void answer(int client)
    {
        // The request's head, then as much body as it announced.
        QByteArray request;
        qsizetype headEnd = -1;
        qint64 bodyLength = 0;
        char buffer[16384];
        while (!m_stop) {
            if (headEnd < 0) {
                headEnd = request.indexOf("\r\n\r\n");
                if (headEnd >= 0) {
                    const QByteArray head = request.left(headEnd).toLower();
                    const qsizetype at = head.indexOf("content-length:");
                    if (at >= 0)
                        bodyLength =
                            head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                }
            }
            if (headEnd >= 0 && request.size() >= headEnd + 4 + bodyLength)
                break;
            if (!ready(client, POLLIN))
                continue;
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            request.append(buffer, got);
        }
        const bool redirect = m_route != Route::Direct && m_requests == 0;
        ++m_requests;
        if (redirect && m_route == Route::BehindRedirect) {
            sendAll(client,
                    "HTTP/1.1 307 Temporary Redirect\r\nLocation: /flooded\r\nContent-Length: 0\r\n\r\n");
            // The same connection serves the request that follows.
            answer(client);
            return;
        }
        const QByteArray head = redirect ? "HTTP/1.1 307 Temporary Redirect\r\nLocation: /flooded\r\n"
                                           "Content-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n"
                                         : "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                           "Transfer-Encoding: chunked\r\n\r\n";
        if (!sendAll(client, head))
            return;
        if (m_bytesPerSecond > 0) {
            const int size = std::max(1, m_bytesPerSecond / 10);
            const QByteArray chunk = QByteArray::number(size, 16) + "\r\n" + QByteArray(size, ' ') + "\r\n";
            while (m_sent < m_mostBytes && sendAll(client, chunk))
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (m_sent >= m_mostBytes)
                sendAll(client, QByteArray::number(m_last.size(), 16) + "\r\n" + m_last + "\r\n0\r\n\r\n");
            return;
        }
        const QByteArray chunk = QByteArray::number(kChunk, 16) + "\r\n" + QByteArray(kChunk, ' ') + "\r\n";
        while (m_sent < m_mostBytes && sendAll(client, chunk)) {
        }
    }

    bool sendAll(int client, const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size() && !m_stop) {
            if (!ready(client, POLLOUT))
                continue;
            const ssize_t wrote = ::send(client, bytes.constData() + done, size_t(bytes.size() - done),
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
            if (wrote < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (wrote <= 0) {
                m_closedByClient = true;
                return false;
            }
            done += wrote;
            m_sent += wrote;
        }
        return !m_stop;
    }

    static constexpr int kChunk = 64 * 1024;
    const qint64 m_mostBytes;
    const int m_bytesPerSecond;
    const QByteArray m_last;
    const Route m_route;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<qint64> m_sent = 0;
    std::atomic<int> m_requests = 0;
    std::atomic<bool> m_closedByClient = false;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

} // namespace testsupport
