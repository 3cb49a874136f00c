// Reading HTTP/1.1 requests off a test server's socket buffer, for the loopback servers the tests run in
// place of the engine.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

namespace testsupport {

struct HttpRequest {
    QByteArray method;
    QByteArray target;                            // path and query as sent: "/jobs/j1/retry?x=1"
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased, in order
    QByteArray body;
};

// Takes the first whole request (head and the body its Content-Length announces) off the front of `buffer`;
// none, and the buffer untouched, while it is still incomplete.
inline std::optional<HttpRequest> takeRequest(QByteArray &buffer)
{
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    HttpRequest request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name == "content-length")
            length = value.toLongLong();
    }
    if (buffer.size() < end + 4 + length)
        return std::nullopt;
    request.body = buffer.mid(end + 4, length);
    buffer.remove(0, end + 4 + length);
    return request;
}

} // namespace testsupport
