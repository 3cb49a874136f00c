// A loopback HTTPS server whose answers never end, offering HTTP/2 as servers on the web do, with a
// certificate made for it at the start of the test and trusted by this process alone. It runs as a program
// of its own (http2_flood_server.py, on Debian's python3-h2), so what it sent tells how much a client let
// in while its own thread was busy, over whichever protocol the client chose.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class Http2FloodServer {
public:
    // `script` is the server's path; it stops every answer at `mostBytes`.
    Http2FloodServer(const QString &script, qint64 mostBytes)
    {
        if (!m_dir.isValid())
            return;
        const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
        const QString key = m_dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), key,
                       QStringLiteral("-out"), cert});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
            m_problem = "openssl could not make a certificate: " + openssl.readAllStandardError();
            return;
        }
        // Trusted by the requests this process makes from now on, and by nothing else.
        QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        trusting.addCaCertificates(QSslCertificate::fromPath(cert));
        QSslConfiguration::setDefaultConfiguration(trusting);

        // Debian's own interpreter, which has python3-h2, ahead of any other on the path.
        const QString python = QFile::exists(QStringLiteral("/usr/bin/python3"))
                                   ? QStringLiteral("/usr/bin/python3")
                                   : QStandardPaths::findExecutable(QStringLiteral("python3"));
        m_process.start(python, {script, cert, key, QString::number(mostBytes)});
        while (m_port == 0 && m_process.waitForReadyRead(30000)) {
            read();
        }
        if (m_port == 0)
            m_problem = "the server did not start: " + m_process.readAllStandardError();
    }
    ~Http2FloodServer()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    Http2FloodServer(const Http2FloodServer &) = delete;
    Http2FloodServer &operator=(const Http2FloodServer &) = delete;

    bool isListening() const { return m_port != 0; }
    // Why it is not listening.
    const QByteArray &problem() const { return m_problem; }
    QString address() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }
    // What the answers so far handed to the kernel, as the server last said.
    qint64 sent()
    {
        while (m_process.waitForReadyRead(200)) {
            read();
        }
        read();
        return m_sent;
    }
    // The protocols the connections so far spoke ("h2", "http/1.1").
    QList<QByteArray> protocols()
    {
        sent();
        return m_protocols;
    }

private:
    void read()
    {
        m_pending += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 1);
            if (line.startsWith("port "))
                m_port = line.mid(5).toUShort();
            else if (line.startsWith("sent "))
                m_sent = std::max(m_sent, line.mid(5).toLongLong());
            else if (line.startsWith("protocol "))
                m_protocols.append(line.mid(9));
        }
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_pending;
    QByteArray m_problem;
    quint16 m_port = 0;
    qint64 m_sent = 0;
    QList<QByteArray> m_protocols;
};

} // namespace testsupport
