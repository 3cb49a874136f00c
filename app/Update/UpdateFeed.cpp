/*
 * Turns the feed's JSON into a list of usable entries, picks the one to offer, and answers whether
 * an address may be contacted. A malformed entry costs only itself, while a document of the wrong
 * shape yields no list at all. Parsing only resolves package addresses; whether one may be used is
 * a separate question for refusal.
 */
#include "UpdateFeed.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace tavo::update {

namespace {

// Packages larger than this are not believed.
constexpr double kLargestPackage = 8.0 * 1024 * 1024 * 1024;

std::optional<FeedEntry> entryOf(const QJsonValue &value, const QUrl &feedAddress)
{
    static const QRegularExpression hex(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F]{64}")));
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    FeedEntry e;
    e.version = o.value(QLatin1String("version")).toString();
    e.notes = o.value(QLatin1String("notes")).toString();
    const QString url = o.value(QLatin1String("url")).toString();
    const double length = o.value(QLatin1String("length")).toDouble(-1);
    const QString sha = o.value(QLatin1String("sha256")).toString();
    e.architecture = o.value(QLatin1String("architecture")).toString();
    if (!Version::parse(e.version) || url.isEmpty() || e.architecture.isEmpty() || !hex.match(sha).hasMatch())
        return std::nullopt;
    // The range test comes first because casting a negative or huge double to quint64 is
    // undefined. The cast drops a fraction, so 1234.5 becomes 1234, differs and is refused; a
    // missing length reads as -1 and fails the range.
    if (!(length >= 1 && length <= kLargestPackage) || length != double(quint64(length)))
        return std::nullopt;
    e.length = quint64(length);
    e.sha256 = sha.toLower().toLatin1();
    e.url = feedAddress.resolved(QUrl(url, QUrl::StrictMode));
    if (!e.url.isValid())
        return std::nullopt;
    return e;
}

bool isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

} // namespace

std::optional<QList<FeedEntry>> UpdateFeed::parse(const QByteArray &json, const QUrl &feedAddress)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue entries = doc.object().value(QLatin1String("entries"));
    if (!entries.isArray())
        return std::nullopt;
    QList<FeedEntry> list;
    for (const QJsonValue &value : entries.toArray()) {
        if (auto entry = entryOf(value, feedAddress))
            list.append(*entry);
    }
    return list;
}

// Keeps the highest version met so far. With 1.9 running and 1.4, 1.10 and 1.11 listed for this
// architecture, 1.4 is not newer, 1.10 becomes the best and 1.11 replaces it.
std::optional<FeedEntry> UpdateFeed::offered(const QList<FeedEntry> &entries, const QString &current,
                                             const QString &architecture, const QString &skipped)
{
    const auto running = Version::parse(current);
    // An empty or unreadable text parses to none, and then nothing is passed over.
    const auto passedOver = Version::parse(skipped);
    std::optional<FeedEntry> best;
    std::optional<Version> bestVersion;
    for (const FeedEntry &e : entries) {
        const auto v = Version::parse(e.version);
        if (!v || e.architecture != architecture)
            continue;
        // A build whose own version can't be read is offered nothing rather than everything.
        if (!running || !(*running < *v))
            continue;
        if (passedOver && *passedOver == *v)
            continue;
        // Strictly newer, so of the equal versions 1.4 and 1.4.0 the one listed first stays.
        if (!bestVersion || *bestVersion < *v) {
            best = e;
            bestVersion = v;
        }
    }
    return best;
}

QString UpdateFeed::refusal(const QUrl &url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return QStringLiteral("it is not an absolute web address");
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("https"))
        return {};
    if (scheme == QLatin1String("http") && isLoopback(url.host()))
        return {};
    return QStringLiteral("only https addresses, or http to this computer's loopback, are allowed");
}

} // namespace tavo::update
