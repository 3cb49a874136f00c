// A tiny HTTP/1.1 server on 127.0.0.1 for the engine client's tests: it records every request it receives and
// answers each with what the test's handler says (a status and body, a delay, raw bytes, or no answer at
// all).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

struct RecordedRequest {
    QByteArray method;
    QByteArray target;                            // path and query as sent: "/jobs/j1/retry?x=1"
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased, in order
    QByteArray body;

    bool hasHeader(const QByteArray &name) const;
    QByteArray header(const QByteArray &name) const;
};

struct CannedAnswer {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;   // wait before answering
    bool hold = false; // never answer (the connection stays open until the client gives up)
    QByteArray raw;    // when set, these bytes are written instead of an HTTP answer, then the socket closes

    static CannedAnswer json(int status, QByteArray body)
    {
        return {status, std::move(body), {}, 0, false, {}};
    }
    static CannedAnswer held() { return {200, {}, {}, 0, true, {}}; }
};

class LoopbackServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<CannedAnswer(const RecordedRequest &)>;

    explicit LoopbackServer(QObject *parent = nullptr);
    quint16 port() const { return m_server.serverPort(); }

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void answerAll(CannedAnswer answer)
    {
        m_handler = [answer](const RecordedRequest &) { return answer; };
    }

    const QList<RecordedRequest> &requests() const { return m_requests; }
    void clear() { m_requests.clear(); }
    // Connections whose peer has closed while an answer was held.
    int closedWhileHeld() const { return m_closedWhileHeld; }

Q_SIGNALS:
    void received();

private:
    void onConnection();
    void onReadable(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const CannedAnswer &answer);

    QTcpServer m_server;
    Handler m_handler;
    QList<RecordedRequest> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QTcpSocket *, bool> m_holding;
    int m_closedWhileHeld = 0;
};
