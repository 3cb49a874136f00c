/*
 * Turns each request into one compact JSON line, queues it in memory and, given a file path,
 * appends the same line to that file. entries() parses the queued lines back into objects. One
 * mutex guards both the queue and the file append, so lines from concurrent requests keep the same
 * order in both.
 */
#include "Journal.h"

#include "Http.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace tavo::standin {

namespace {
constexpr std::size_t kMaxEntries = 2000;
}

Journal::Journal(QString filePath) : m_filePath(std::move(filePath)) {}

void Journal::record(const httplib::Request &req, const std::optional<QByteArray> &body)
{
    QJsonArray headerNames;
    for (const auto &[name, value] : req.headers) {
        (void)value;
        headerNames.append(QString::fromStdString(name));
    }
    // The path is cut from the raw target: "/a?x=1" gives "/a", and has_query tells "/a?" from
    // "/a".
    const std::string target = req.target.empty() ? req.path : req.target;
    const auto q = target.find('?');
    QJsonObject entry{
        {QStringLiteral("method"), QString::fromStdString(req.method)},
        {QStringLiteral("path"),
         QString::fromStdString(q == std::string::npos ? target : target.substr(0, q))},
        {QStringLiteral("query"), QString::fromStdString(rawQuery(req))},
        {QStringLiteral("has_query"), q != std::string::npos},
        {QStringLiteral("headers"), headerNames},
        {QStringLiteral("body"),
         body ? QString::fromUtf8(*body) : QString::fromUtf8(req.body.data(), qsizetype(req.body.size()))},
    };
    const QByteArray line = QJsonDocument(entry).toJson(QJsonDocument::Compact);

    std::lock_guard lock(m_mutex);
    m_lines.push_back(line);
    // Beyond 2000 lines the oldest leaves memory; the file is not trimmed.
    if (m_lines.size() > kMaxEntries)
        m_lines.pop_front();
    if (!m_filePath.isEmpty()) {
        QFile file(m_filePath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(line + '\n');
    }
}

QJsonArray Journal::entries() const
{
    std::lock_guard lock(m_mutex);
    QJsonArray all;
    for (const QByteArray &line : m_lines)
        all.append(QJsonDocument::fromJson(line).object());
    return all;
}

// Empties the queue only; the file keeps its lines.
void Journal::clear()
{
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

} // namespace tavo::standin
