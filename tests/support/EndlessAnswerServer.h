// A loopback HTTP server whose every answer is a 200 with a body that does not end: it writes block after
// block as the client takes them, up to `mostBytes`, and stops when the client hangs up. What it sent tells
// how much a client read before it gave up.
#pragma once

#include "HttpRequests.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace testsupport {

class EndlessAnswerServer : public QTcpServer {
public:
    explicit EndlessAnswerServer(qint64 mostBytes) : m_mostBytes(mostBytes)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                auto received = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                    *received += socket->readAll();
                    if (!takeRequest(*received))
                        return;
                    // No length and no chunks: the body runs until the connection closes.
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
                    connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { feed(socket); });
                    feed(socket);
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost);
    }

    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
    qint64 sent() const { return m_sent; }

private:
    void feed(QTcpSocket *socket)
    {
        static const QByteArray block(256 * 1024, ' ');
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < block.size() &&
               m_sent < m_mostBytes) {
            socket->write(block);
            m_sent += block.size();
        }
        if (m_sent >= m_mostBytes && socket->bytesToWrite() == 0)
            socket->disconnectFromHost();
    }

    const qint64 m_mostBytes;
    qint64 m_sent = 0;
};

// One count of this process's memory from the kernel's own status ("VmHWM", "VmRSS"), in bytes.
inline qint64 statusBytes(const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = name + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// The most this process has held resident so far, in bytes.
inline qint64 peakResidentBytes()
{
    return statusBytes("VmHWM");
}

// Starts the peak above again from what is resident now, so that it tells what comes after this call.
inline bool resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// What this process holds resident now, in bytes.
inline qint64 residentBytes()
{
    return statusBytes("VmRSS");
}

} // namespace testsupport
