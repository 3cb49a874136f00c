/*
 * Listens on a loopback port the system picks and plays the other side of an HTTP exchange for a
 * test. Bytes gather in a buffer kept per socket until takeRequest() yields a request, which is
 * recorded, given to the handler, announced with received() and then answered at once, after a
 * delay or not at all. It all happens in slots, so the thread's event loop has to run before a
 * request is seen or an answer leaves.
 */
#include "LoopbackServer.h"

#include "../support/HttpRequests.h"

#include <QHostAddress>
#include <QTimer>

// Only the name asked for is lower-cased: the comparison relies on the recorded names being
// lower-case already.
bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first == name.toLower())
            return true;
    }
    return false;
}

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first == name.toLower())
            return h.second;
    }
    return {};
}

LoopbackServer::LoopbackServer(QObject *parent) : QObject(parent)
{
    m_handler = [](const RecordedRequest &) { return CannedAnswer::json(200, "{}"); };
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackServer::onConnection);
    // If listening fails, port() returns 0, which a test can check.
    m_server.listen(QHostAddress::LocalHost, 0);
}

void LoopbackServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // value() gives false for a socket that was never held, without adding an entry.
            if (m_holding.value(socket))
                ++m_closedWhileHeld;
            m_buffers.remove(socket);
            m_holding.remove(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackServer::onReadable(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer.append(socket->readAll());
    // One read may bring part of a request or several, so requests are taken until none is left.
    while (const std::optional<testsupport::HttpRequest> taken = testsupport::takeRequest(buffer)) {
        const RecordedRequest request{taken->method, taken->target, taken->headers, taken->body};
        m_requests.append(request);
        const CannedAnswer canned = m_handler(request);
        Q_EMIT received();
        if (canned.hold) {
            m_holding[socket] = true;
        } else if (canned.delayMs > 0) {
            // The client may hang up during the delay; the pointer is then null and the answer is
            // dropped.
            QPointer<QTcpSocket> guarded(socket);
            QTimer::singleShot(canned.delayMs, this, [this, guarded, canned] {
                if (guarded)
                    answer(guarded, canned);
            });
        } else {
            answer(socket, canned);
        }
    }
}

static QByteArray reasonFor(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

void LoopbackServer::answer(QTcpSocket *socket, const CannedAnswer &canned)
{
    if (!canned.raw.isEmpty()) {
        socket->write(canned.raw);
        socket->disconnectFromHost();
        return;
    }
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(canned.status) + ' ' + reasonFor(canned.status) + "\r\n";
    for (const auto &h : canned.headers)
        out += h.first + ": " + h.second + "\r\n";
    // HTTP allows no body with 204 or 304, so neither length nor body is written.
    if (canned.status != 204 && canned.status != 304)
        out += "Content-Length: " + QByteArray::number(canned.body.size()) + "\r\n";
    if (!canned.body.isEmpty())
        out += "Content-Type: application/json\r\n";
    out += "\r\n";
    if (canned.status != 204 && canned.status != 304)
        out += canned.body;
    socket->write(out);
}
