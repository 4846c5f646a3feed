/*
 * Builds the voice presence frames a client sends and reads the presence a server reports. The
 * outgoing methods all pass through send, which picks a socket for each frame. Incoming data comes
 * either from a REST request, parsed by parsePresence, or from socket frames, parsed by
 * parseUpdate and passed to a listener. Both parsers skip unusable entries rather than fail, and a
 * failed request becomes none. Neither applies the limits of boundedUsers, which is a separate
 * step.
 */
#include "core/services/voice_presence_service.h"

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/ws_client.h"
#include "core/media/room/janus_frames.h"
#include "core/models/record_rules.h"

// The header states the limit as its own number; this stops the build if one of the two is changed
// without the other.
static_assert(VoicePresenceService::kMaxMembersPerChannel == media::room::kMaxPublishers);

namespace {

// The number 42 and the string "42" both give 42. A string is not dumped, because dump would keep
// its quotation marks.
QString voicePresenceIdText(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

// Anything but an array counts as no users, and entries that are not objects are dropped:
// [{"user_id": 1}, 5, null] keeps the first entry.
QList<Json> usersOf(const Json &list)
{
    QList<Json> users;
    if (!list.is_array())
        return users;
    for (const Json &item : list)
        if (item.is_object())
            users.append(item);
    return users;
}

// Taking the pointer by value keeps the client alive in the coroutine's frame until the reply
// arrives.
QCoro::Task<Json> getPresence(std::shared_ptr<ApiClient> client)
{
    auto request = client->get(QStringLiteral("/voice/presence"));
    co_return co_await std::move(request);
}

} // namespace

// Only a reference is kept, so the ApiClients object must outlive this service.
VoicePresenceService::VoicePresenceService(ApiClients &api) : m_api(api) {}

void VoicePresenceService::send(const Json &frame)
{
    // Looked up for every frame, so a change of socket takes effect with the next one. The local
    // copy keeps the socket alive during the call.
    std::shared_ptr<WsClient> ws = m_defaultWs.value();
    if (!ws)
        ws = m_api.communityWs;
    if (!ws)
        return;
    try {
        ws->send(frame);
    } catch (const std::exception &) {
        // Presence frames are best effort; the next ping or state update repeats the state.
    }
}

void VoicePresenceService::sendVoiceJoin(const std::optional<QString> &avatarUrl, const QString &channelId,
                                         bool deafened, bool micEnabled, const QString &username)
{
    // The name and picture travel in this frame alone; state updates do not repeat them. Sharing,
    // camera and push-to-talk start as false and change through sendVoiceStateUpdate. A missing
    // picture is sent as an empty string.
    send(Json{{"type", "voice_join"},
              {"channel_id", channelId},
              {"username", username},
              {"avatar_url", avatarUrl.value_or(QString())},
              {"mic_enabled", micEnabled},
              {"deafened", deafened},
              {"screen_sharing", false},
              {"camera_enabled", false},
              {"ptt_active", false}});
}

// Every flag is sent each time, not just the changed one, so the caller must pass the full current
// state. The parameters are in a different order from the frame's fields, and swapped bools still
// compile.
void VoicePresenceService::sendVoiceStateUpdate(bool cameraEnabled, const QString &channelId, bool deafened,
                                                bool micEnabled, bool pttActive, bool screenSharing)
{
    send(Json{{"type", "voice_state_update"},
              {"channel_id", channelId},
              {"mic_enabled", micEnabled},
              {"deafened", deafened},
              {"screen_sharing", screenSharing},
              {"camera_enabled", cameraEnabled},
              {"ptt_active", pttActive}});
}

void VoicePresenceService::sendVoicePing(const QString &channelId)
{
    send(Json{{"type", "voice_ping"}, {"channel_id", channelId}});
}

void VoicePresenceService::sendVoiceLeave(const QString &channelId)
{
    send(Json{{"type", "voice_leave"}, {"channel_id", channelId}});
}

QList<Json> VoicePresenceService::boundedUsers(const QList<Json> &users, const QSet<QString> *members)
{
    QList<Json> kept;
    QSet<QString> seen;
    for (const Json &user : users) {
        // Tested before adding, so the list stops at exactly the limit; skipped entries do not
        // count towards it.
        if (kept.size() >= kMaxMembersPerChannel)
            break;
        // An id as the rest of the program reads it: a number stands for its digits.
        const QString userId = user.is_object() ? rules::anyAsText(user, "user_id").value_or(QString()) : QString();
        // A null members pointer means no filter, whereas an empty set rejects everyone. The first
        // entry of a user wins: ids 7, "7" and 8 with members {"7"} keep just the first object.
        if (userId.isEmpty() || seen.contains(userId) || (members && !members->contains(userId)))
            continue;
        seen.insert(userId);
        kept.append(user);
    }
    return kept;
}

VoicePresence VoicePresenceService::parsePresence(const Json &reply)
{
    VoicePresence presence;
    if (!reply.is_object())
        return presence;
    if (const Json *channels = json::member(reply, "channels"); channels && channels->is_object()) {
        for (auto it = channels->begin(); it != channels->end(); ++it) {
            QList<Json> users = usersOf(it.value());
            // A channel without usable users gets no entry, so a missing key means nobody is
            // there.
            if (!users.isEmpty())
                presence.channels.insert(QString::fromStdString(it.key()), std::move(users));
        }
    }
    // Names are read independently of the users, so an empty channel can still have a name here.
    if (const Json *names = json::member(reply, "channel_names"); names && names->is_object()) {
        for (auto it = names->begin(); it != names->end(); ++it)
            if (it.value().is_string() && !it.value().get<std::string>().empty())
                presence.channelNames.insert(QString::fromStdString(it.key()),
                                             QString::fromStdString(it.value().get<std::string>()));
    }
    return presence;
}

std::optional<std::pair<QString, QList<Json>>> VoicePresenceService::parseUpdate(const Json &frame)
{
    const Json *channel = json::member(frame, "channel_id");
    if (!channel || channel->is_null())
        return std::nullopt;
    const Json *users = json::member(frame, "users");
    // A missing user list still makes an update, with no users, which differs from the none
    // returned for a missing channel id.
    return std::make_pair(voicePresenceIdText(*channel), users ? usersOf(*users) : QList<Json>());
}

QCoro::Task<std::optional<VoicePresence>>
VoicePresenceService::fetchPresenceDetailWith(std::shared_ptr<ApiClient> client)
{
    std::optional<VoicePresence> result;
    try {
        auto request = getPresence(client);
        const Json reply = co_await std::move(request);
        result.emplace(parsePresence(reply));
    } catch (...) {
        // An exception from the request or the parsing ends as none. A reply without channels
        // gives an empty VoicePresence instead, so callers can tell a failure from empty channels.
        result.reset();
    }
    co_return result;
}

QCoro::Task<std::optional<QHash<QString, QList<Json>>>> VoicePresenceService::fetchPresence(CommunityTarget server)
{
    auto fetch = fetchPresenceDetailWith(m_api.clientFor(server));
    const std::optional<VoicePresence> detail = co_await std::move(fetch);
    // The failure is passed on as none rather than as an empty map; on success the channel names
    // are dropped.
    if (!detail)
        co_return std::nullopt;
    co_return std::optional<QHash<QString, QList<Json>>>(detail->channels);
}

QCoro::Task<std::optional<VoicePresence>> VoicePresenceService::fetchPresenceDetailFor(QString baseUrl)
{
    return fetchPresenceDetailWith(m_api.clientFor(baseUrl));
}

reactive::Subscription VoicePresenceService::subscribe(QObject *owner, Listener listener)
{
    const std::shared_ptr<WsClient> ws = m_api.communityWs;
    // Without a socket the returned subscription is empty, and a socket that appears later is not
    // picked up.
    if (!ws)
        return {};
    // The lambda holds a copy of the listener and does not capture the service, since parseUpdate
    // is static.
    return ws->on(QStringLiteral("voice_presence_update")).listen(owner, [listener](const Json &frame) {
        if (const auto update = parseUpdate(frame))
            listener(update->first, update->second);
    });
}
