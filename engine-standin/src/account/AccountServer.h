// The stand-in account server's state and routes.
#pragma once

#include "Journal.h"

#include <QDate>
#include <QMap>
#include <QSet>
#include <QString>

#include <httplib.h>

#include <mutex>

namespace tavo::standin {

class AccountServer {
public:
    // `updatesFolder`, when given, is served file by file at /updates/<name> without a token.
    explicit AccountServer(QString statePath, QString updatesFolder = {});

    // Binds 127.0.0.1 on `port` (0 picks one); answers the port, or 0 on failure.
    int bind(int port);
    void serve();
    void stop();

private:
    struct PendingCode {
        QString challenge;
        qint64 createdMs = 0;
    };
    struct Session {
        QString email;
    };

    void dispatch(const httplib::Request &req, httplib::Response &res);
    void connectPage(const httplib::Request &req, httplib::Response &res);
    void exchange(const httplib::Request &req, httplib::Response &res);
    void me(const httplib::Request &req, httplib::Response &res);
    void signOut(const httplib::Request &req, httplib::Response &res);
    void updateFile(const QString &name, httplib::Response &res);

    // The session of the request's bearer token; none answers 401 itself.
    bool sessionFor(const httplib::Request &req, httplib::Response &res, QString *tokenDigest);
    QByteArray standing(const QString &email) const; // the AccountStanding object
    void loadState();
    void saveState() const;

    QString m_statePath;
    QString m_updatesFolder;
    QString m_email;
    Journal m_journal;
    httplib::Server m_server;

    mutable std::mutex m_mutex;
    QMap<QString, PendingCode> m_codes; // one-time sign-in codes
    QMap<QString, Session> m_sessions;  // SHA-256 of the token (hex) -> session
    QSet<QString> m_devices;            // device identifiers seen
};

} // namespace tavo::standin
