// A loopback HTTP server with one picture, for the views that fetch thumbnails and frames from an address.
#pragma once

#include "HttpRequests.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace testsupport {

// Serves a PNG of `size` filled with `colour` on 127.0.0.1: to a GET of `path` ("/thumb.png"), or of any
// path when `path` is empty; anything else gets a 404. Counts the requests it answered. "/hop0" reaches the
// picture through `redirects` redirects.
class PictureServer : public QTcpServer {
public:
    PictureServer(QSize size, const QColor &colour, const QByteArray &path = {}) : m_path(path)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QBuffer buffer(&picture);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                auto received = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                    *received += socket->readAll();
                    const std::optional<HttpRequest> request = takeRequest(*received);
                    if (!request)
                        return;
                    ++requests;
                    // "/hop<n>" leads on to "/hop<n+1>" until `redirects`, where the picture is.
                    if (request->target.startsWith("/hop") && request->target.mid(4).toInt() < redirects) {
                        socket->write("HTTP/1.1 302 Found\r\nLocation: /hop" +
                                      QByteArray::number(request->target.mid(4).toInt() + 1) +
                                      "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                        socket->disconnectFromHost();
                        return;
                    }
                    const bool found =
                        request->method == "GET" &&
                        (m_path.isEmpty() || request->target == m_path || request->target.startsWith("/hop"));
                    const QByteArray body = found ? picture : QByteArrayLiteral("missing");
                    socket->write((found ? QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n")
                                         : QByteArrayLiteral("HTTP/1.1 404 Not Found\r\n")) +
                                  "Content-Length: " + QByteArray::number(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost);
    }

    // The address of `name` on this server: "http://127.0.0.1:<port>/<name>".
    QString address(const QString &name) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(serverPort()).arg(name);
    }

    QByteArray picture;
    int requests = 0;
    int redirects = 0; // how many times "/hop0" is sent on before the picture

private:
    QByteArray m_path;
};

} // namespace testsupport
