// The journal of requests a stand-in received, kept so that tests can check the exact wire form the app
// sends: method, raw path, raw query, header names (never their values: one of them carries the token) and
// the body bytes as sent. Kept in memory (the newest entries) and, when TAVO_STANDIN_JOURNAL names a file,
// appended to it as one JSON object per line.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>

#include <httplib.h>

#include <deque>
#include <mutex>
#include <optional>

namespace tavo::standin {

class Journal {
public:
    explicit Journal(QString filePath);

    // `body` replaces the request's body in the entry (for bodies with one-time values to blank out).
    void record(const httplib::Request &req, const std::optional<QByteArray> &body = std::nullopt);
    // Every entry still held, oldest first.
    QJsonArray entries() const;
    void clear();

private:
    QString m_filePath;
    mutable std::mutex m_mutex;
    std::deque<QByteArray> m_lines;
};

} // namespace tavo::standin
