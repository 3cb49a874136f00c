/*
 * Chooses a client's main channel, resolves a schedule's time zone and checks a sign-in address,
 * beside the JSON instantiations of the channel records.
 */
#include "Channel.h"
#include "Json.h"

namespace tavo {

TAVO_JSON_INSTANTIATE(Channel::Share)
TAVO_JSON_INSTANTIATE(Channel::Audience)
TAVO_JSON_INSTANTIATE(Channel::Schedule)
TAVO_JSON_INSTANTIATE(Channel)
TAVO_JSON_INSTANTIATE(YouTubeChannel)
TAVO_JSON_INSTANTIATE(ConnectState)
TAVO_JSON_INSTANTIATE(ChannelHistory)
TAVO_JSON_INSTANTIATE(Publishing)
TAVO_JSON_INSTANTIATE(Performance)
TAVO_JSON_INSTANTIATE(WorkspaceAudience)
TAVO_JSON_INSTANTIATE(ConnectStart)

QTimeZone Channel::Schedule::zone() const
{
    QTimeZone named(timezone.toUtf8());
    return named.isValid() ? named : QTimeZone::systemTimeZone();
}

std::optional<Channel> mainChannel(const QList<Channel> &clientChannels)
{
    for (const Channel &channel : clientChannels) {
        if (channel.role == u"main")
            return channel;
    }
    if (clientChannels.isEmpty())
        return std::nullopt;
    return clientChannels.first();
}

std::optional<Channel> mainChannel(const QList<Channel> &allChannels, const QString &workspaceId)
{
    // Filtering keeps the list's order, so without a "main" role the fallback is this client's
    // first channel, not the first of the whole list.
    QList<Channel> own;
    for (const Channel &channel : allChannels) {
        if (channel.workspaceId == workspaceId)
            own.append(channel);
    }
    return mainChannel(own);
}

std::optional<QUrl> ConnectStart::authAddress() const
{
    const QUrl url(authUrl, QUrl::StrictMode);
    // An absolute address can still lack a host: "mailto:x" has a scheme, so isRelative() is
    // false, but its empty host gives none here.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace tavo
