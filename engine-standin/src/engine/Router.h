// Routing of the engine's paths by segments: "jobs/{}/retry" matches three segments whose first and last
// are literal. Of two routes that match, the one with more literal segments wins, so "invoices/refresh"
// never reaches "invoices/{}/{}" or a route for one invoice.
#pragma once

#include "Http.h"

#include <Records/Json.h>

#include <QString>

#include <httplib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavo::standin {

// One request as a handler sees it.
class Call {
public:
    Call(const httplib::Request &req, httplib::Response &res, std::vector<QString> params)
        : req(req), res(res), params(std::move(params))
    {
    }

    const httplib::Request &req;
    httplib::Response &res;
    std::vector<QString> params; // the segments that matched "{}", in order

    const QString &param(std::size_t i) const { return params.at(i); }
    std::optional<QString> query(const char *name) const;
    bool hasBody() const { return !req.body.empty(); }

    // The body decoded as a record; a body that is missing, not JSON or does not fit answers 422.
    template <class T> T body() const
    {
        if (req.body.empty())
            throw HttpError::unprocessable(QStringLiteral("The request needs a JSON body."));
        auto decoded = json::decode<T>(QByteArrayView(req.body.data(), qsizetype(req.body.size())));
        if (!decoded)
            throw HttpError::unprocessable(decoded.error().description());
        return std::move(decoded).value();
    }
    // Like body() but an absent body gives none.
    template <class T> std::optional<T> optionalBody() const
    {
        if (req.body.empty())
            return std::nullopt;
        return body<T>();
    }

    // Answers 200 with the record's JSON.
    template <class T> void reply(const T &value)
    {
        const auto encoded = json::encode(value);
        if (!encoded)
            throw HttpError(500, QStringLiteral("internal"), encoded.error->description());
        sendJson(res, 200, encoded.json.toStdString());
    }
    void replyRaw(const QByteArray &json) { sendJson(res, 200, json.toStdString()); }
    // Answers 200 with JSON that other answers may share: sent from its buffer as it is, without a copy.
    void replyShared(std::shared_ptr<const QByteArray> json);
    // Answers 200 with the length of the whole JSON, sends its first half and closes the connection: an
    // answer that breaks off after it began.
    void replyCutShort(std::shared_ptr<const QByteArray> json);
};

using Handler = std::function<void(Call &)>;

class Router {
public:
    void add(std::string method, const std::string &pattern, Handler handler);
    // A route that answers without the token (pages a browser opens).
    void addOpen(std::string method, const std::string &pattern, Handler handler);

    enum class Outcome { Found, NoPath, WrongMethod };
    struct Match {
        Outcome outcome = Outcome::NoPath;
        const Handler *handler = nullptr;
        std::vector<QString> params;
        bool open = false;
    };
    Match match(const std::string &method, const std::vector<QString> &segments) const;

private:
    struct Route {
        std::string method;
        std::vector<std::optional<QString>> segments; // none = any one segment
        int literals = 0;
        bool open = false;
        Handler handler;
    };
    std::vector<Route> m_routes;
};

} // namespace tavo::standin
