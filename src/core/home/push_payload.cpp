/*
 * Reads the ids first and picks the kind last, so `kind` alone tells whether the payload can be
 * acted on. A payload that fails a check keeps what was read up to then while its kind stays
 * `none`.
 */
#include "core/home/push_payload.h"

#include "core/models/record_rules.h"

namespace home {
namespace {

// A value as text (a number too); empty for missing, null or an empty text.
QString idOf(const Json &payload, const char *key)
{
    const Json *value = rules::value(payload, key);
    if (!value || value->is_object() || value->is_array())
        return {};
    return rules::plainText(*value);
}

} // namespace

PushPayload PushPayload::read(const Json &payload)
{
    PushPayload out;
    if (!payload.is_object())
        return out;
    out.raw = payload;
    const Json *typeValue = rules::value(payload, "type");
    if (!typeValue || !typeValue->is_string())
        return out;
    const QString type = rules::plainText(*typeValue);
    out.conversationId = idOf(payload, "conversation_id");
    out.serverId = idOf(payload, "server_id");
    out.channelId = idOf(payload, "channel_id");
    out.gameId = idOf(payload, "game_id");

    // The ids a kind cannot do without are part of its condition: type "channel" with server_id 5
    // and no channel_id matches no branch and stays `none`, with serverId "5" set. The call kinds
    // are chosen even without a conversation id.
    if (type == QLatin1String("dm_call"))
        out.kind = Kind::dmCall;
    else if (type == QLatin1String("dm_call_accept"))
        out.kind = Kind::dmCallAccept;
    else if (type == QLatin1String("dm") && !out.conversationId.isEmpty())
        out.kind = Kind::dm;
    else if (type == QLatin1String("friend_request"))
        out.kind = Kind::friendRequest;
    else if (type == QLatin1String("sparks_gift") && !out.serverId.isEmpty())
        out.kind = Kind::sparksGift;
    else if (type == QLatin1String("quorin_world_result"))
        out.kind = Kind::quorinWorldResult;
    else if (type == QLatin1String("channel") && !out.serverId.isEmpty() && !out.channelId.isEmpty())
        out.kind = Kind::channel;
    else if (type == QLatin1String("voice_waiting") && !out.serverId.isEmpty() && !out.channelId.isEmpty())
        out.kind = Kind::voiceWaiting;
    return out;
}

} // namespace home
