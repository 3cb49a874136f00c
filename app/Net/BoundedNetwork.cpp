/*
 * Sends the app's requests through one private QNetworkAccessManager and puts a limit on each
 * reply before handing it out. Both ways of sending pass the request through bounded(); then
 * send() caps the answer with the caller's bound, while stream() limits the read buffer for an
 * answer read piece by piece. Redirects are not followed here: they come back as ordinary answers,
 * which isRedirect() recognises.
 */
#include "Net/BoundedNetwork.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QVariant>

namespace tavo {

BoundedNetwork::BoundedNetwork(QObject *parent) : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

BoundedNetwork::~BoundedNetwork() = default;

void BoundedNetwork::setProxy(const QNetworkProxy &proxy)
{
    m_manager->setProxy(proxy);
}

void BoundedNetwork::setTransferTimeout(std::chrono::milliseconds timeout)
{
    m_manager->setTransferTimeout(int(timeout.count()));
}

// Works on its own copy, so the caller's request is unchanged. The redirect policy is repeated
// here because a request's own attribute outranks the one set on the manager.
QNetworkRequest BoundedNetwork::bounded(QNetworkRequest request) const
{
    // Whatever the caller set: these are the routes on which Qt reads an answer past the reply's bound.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::Http2DirectAttribute, false);
    request.setAttribute(QNetworkRequest::Http2CleartextAllowedAttribute, false);
    // Qt's own ways of reading an answer whole, ahead of the reply.
    request.setAttribute(QNetworkRequest::SynchronousRequestAttribute, QVariant());
    // An invalid QVariant removes the attribute, so a value set by the caller is dropped.
    request.setAttribute(QNetworkRequest::MaximumDownloadBufferSizeAttribute, QVariant());
    return request;
}

QNetworkReply *BoundedNetwork::send(QNetworkRequest request, const QByteArray &method,
                                    const std::optional<QByteArray> &body, const BoundedReply::Bound &bound)
{
    const QNetworkRequest made = bounded(std::move(request));
    QNetworkReply *reply =
        body ? m_manager->sendCustomRequest(made, method, *body)
             : m_manager->sendCustomRequest(made, method, static_cast<QIODevice *>(nullptr));
    BoundedReply::limit(reply, bound);
    return reply;
}

// No total is set on this path, so a caller that needs a cap on the whole answer uses send().
QNetworkReply *BoundedNetwork::stream(QNetworkRequest request, qint64 readBuffer)
{
    QNetworkReply *reply = m_manager->get(bounded(std::move(request)));
    BoundedReply::holdReadBuffer(reply, readBuffer);
    return reply;
}

void BoundedNetwork::giveUpAll()
{
    // Replies are children of the manager, which is how they are found. The list is taken once, so
    // a request sent while the loop runs is not given up.
    const QList<QNetworkReply *> replies = m_manager->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
        BoundedReply::giveUp(reply);
}

// Covers the whole 3xx range, including 304, which carries no address to go to. A reply without an
// HTTP status is no redirect.
bool BoundedNetwork::isRedirect(const QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() && status.toInt() >= 300 && status.toInt() <= 399;
}

} // namespace tavo
