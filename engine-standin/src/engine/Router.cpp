/*
 * Finds the handler for a request by comparing its method and path segments with a table of
 * patterns, and gives handlers their query values and shared JSON answers. Each pattern is split
 * once, when its route is added. A match hands back a pointer to the handler inside the table, so
 * adding routes afterwards can leave that pointer dangling: registration has to end before
 * matching begins.
 */
#include "Router.h"

#include <QUrlQuery>

namespace tavo::standin {

void Call::replyShared(std::shared_ptr<const QByteArray> json)
{
    res.status = 200;
    const auto size = std::size_t(json->size());
    // The provider runs after the handler has returned, so the lambda's own share of the pointer
    // keeps the buffer alive until then.
    res.set_content_provider(
        size, "application/json",
        [json = std::move(json)](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
            const std::size_t left = std::size_t(json->size()) - offset;
            return sink.write(json->constData() + offset, std::min(length, left));
        });
}

void Call::replyCutShort(std::shared_ptr<const QByteArray> json)
{
    res.status = 200;
    const auto size = std::size_t(json->size());
    res.set_content_provider(
        size, "application/json",
        [json = std::move(json)](std::size_t offset, std::size_t, httplib::DataSink &sink) {
            // Of 101 bytes announced, 50 go out; the next call, at offset 50, returns false.
            const std::size_t half = std::size_t(json->size()) / 2;
            // Refusing to go on ends the connection where it stands.
            return offset < half && sink.write(json->constData() + offset, half - offset);
        });
}

std::optional<QString> Call::query(const char *name) const
{
    // The raw query is read item by item so that the order and the exact values the app sent count.
    const QUrlQuery query(QString::fromStdString(rawQuery(req)));
    const QString key = QString::fromLatin1(name);
    // An item without a value gives an empty string, not none; of repeated items the first counts.
    if (!query.hasQueryItem(key))
        return std::nullopt;
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

void Router::add(std::string method, const std::string &pattern, Handler handler)
{
    Route route;
    route.method = std::move(method);
    for (const QString &piece : QString::fromStdString(pattern).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("{}")) {
            route.segments.emplace_back(std::nullopt);
        } else {
            route.segments.emplace_back(piece);
            ++route.literals;
        }
    }
    route.handler = std::move(handler);
    m_routes.push_back(std::move(route));
}

void Router::addOpen(std::string method, const std::string &pattern, Handler handler)
{
    add(std::move(method), pattern, std::move(handler));
    m_routes.back().open = true;
}

Router::Match Router::match(const std::string &method, const std::vector<QString> &segments) const
{
    Match best;
    int bestLiterals = -1;
    bool pathKnown = false;
    for (const Route &route : m_routes) {
        if (route.segments.size() != segments.size())
            continue;
        bool fits = true;
        for (std::size_t i = 0; i < segments.size() && fits; ++i)
            fits = !route.segments[i] || *route.segments[i] == segments[i];
        if (!fits)
            continue;
        // Noted before the method is compared, so a known path asked with another method ends as
        // WrongMethod, not NoPath.
        pathKnown = true;
        // On equal counts the route added first stays; starting from -1 lets a route with no
        // literals win.
        if (route.method != method || route.literals <= bestLiterals)
            continue;
        bestLiterals = route.literals;
        best.outcome = Outcome::Found;
        best.handler = &route.handler;
        best.open = route.open;
        // A less literal match may have left its segments here.
        best.params.clear();
        for (std::size_t i = 0; i < segments.size(); ++i) {
            if (!route.segments[i])
                best.params.push_back(segments[i]);
        }
    }
    if (best.outcome != Outcome::Found)
        best.outcome = pathKnown ? Outcome::WrongMethod : Outcome::NoPath;
    return best;
}

} // namespace tavo::standin
