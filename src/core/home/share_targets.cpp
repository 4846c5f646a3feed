/*
 * Fetches a server's channel list and filters it down to the channels that can be shared to,
 * keeping the reply's order.
 */
#include "core/home/share_targets.h"

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/models/record_rules.h"

namespace home {

QList<Channel> shareableTextChannels(const Json &reply)
{
    QList<Channel> out;
    const Json *items = rules::value(reply, "channels");
    if (!items || !items->is_array())
        return out;
    for (const Json &item : *items) {
        if (!item.is_object())
            continue;
        const Channel channel = Channel::fromJson(item);
        // Only an explicit false for access keeps a channel out.
        if (channel.type() == QLatin1String("text") && !channel.parentChannelId() && channel.hasAccess() != false)
            out.append(channel);
    }
    return out;
}

QCoro::Task<QList<Channel>> fetchTextChannels(std::shared_ptr<ApiClient> server)
{
    // Thrown inside the coroutine, so it reaches the caller on awaiting the task, just as a failed
    // request does.
    if (!server)
        throw NetworkException(QStringLiteral("no client"));
    const Json reply = co_await server->get(QStringLiteral("/channels"));
    co_return shareableTextChannels(reply);
}

} // namespace home
