// A tiny HTTP/1.1 server on 127.0.0.1 that answers each path the way a test says and records what it got.
#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

struct FakeRequest {
    QByteArray method;
    QByteArray path;                      // without the query
    QByteArray query;                     // as sent, without "?"
    // A header sent twice keeps its last value, since insert replaces.
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

struct FakeReply {
    int status = 200; // 0: no answer at all
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// Lives on the test's own thread, so it accepts and answers only while an event loop runs there,
// as inside QCoro::waitFor or QTRY_COMPARE. Each answer closes its connection.
class FakeAccountServer {
public:
    using Handler = std::function<FakeReply(const FakeRequest &)>;

    FakeAccountServer()
    {
        // No port is given, so the system picks a free one; port() tells which.
        if (!m_server.listen(QHostAddress::LocalHost))
            qFatal("the fake account server cannot listen");
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, hence the loop.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    // A second call for the same path replaces the first handler.
    void on(const QByteArray &path, Handler handler) { m_handlers.insert(path, std::move(handler)); }
    void on(const QByteArray &path, int status, const QByteArray &body)
    {
        on(path, [status, body](const FakeRequest &) { return FakeReply{status, body, {}}; });
    }

    // Holds complete requests in order of arrival, also those that get 404 or no answer.
    QList<FakeRequest> requests;

private:
    void read(QTcpSocket *socket)
    {
        // A request may come in pieces: they gather here per socket, and the head is parsed afresh
        // at each arrival until the whole is in.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        FakeRequest request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        // Splitting at the line feed leaves a carriage return at the end; trimmed drops it.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        const QByteArray target = first.value(1);
        const qsizetype question = target.indexOf('?');
        request.path = question < 0 ? target : target.left(question);
        request.query = question < 0 ? QByteArray() : target.mid(question + 1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        // The 4 is the blank line's CR LF CR LF: a head ending at 100 with a body of 2 bytes needs
        // 106 bytes in the buffer.
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        // This ends the life of what `buffer` refers to, so the body is copied out first.
        m_buffers.remove(socket);
        requests.append(request);

        const Handler handler = m_handlers.value(request.path);
        const FakeReply reply = handler ? handler(request) : FakeReply{404, QByteArray(), {}};
        // The socket stays open, so the client sees a server that is silent rather than one that
        // hung up.
        if (reply.status == 0)
            return; // never answers
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Answer\r\n";
        out += "Content-Type: application/json\r\nConnection: close\r\n";
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        for (const auto &[name, value] : reply.headers)
            out += name + ": " + value + "\r\n";
        out += "\r\n" + reply.body;
        socket->write(out);
        // Closes only after the bytes just written have gone out.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, Handler> m_handlers;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
