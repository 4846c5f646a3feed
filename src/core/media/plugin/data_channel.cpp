/*
 * Carries one data channel between the program and the native half: outgoing calls go through the
 * plugin's invokeMethod, identified by peer connection id and handle, and incoming events arrive
 * through the subscription made in create. onEvent dispatches on the event name, stores the new
 * value in the members and then tells listeners, so a listener reading the channel sees the state
 * that belongs to its event. The buffered amount is written both by events and by the reply in
 * getBufferedAmount, and the last to arrive wins.
 */
#include "core/media/plugin/data_channel.h"

#include "core/media/plugin/media_plugin.h"
#include "core/media/plugin/native_half.h"
#include "core/media/plugin/wire.h"

namespace media {

Json RTCDataChannelInit::toMap() const
{
    Json map{{"ordered", ordered}};
    if (maxPacketLifeTime > 0)
        map["maxPacketLifeTime"] = maxPacketLifeTime;
    if (maxRetransmits > 0)
        map["maxRetransmits"] = maxRetransmits;
    map["protocol"] = "sctp";
    map["negotiated"] = false;
    map["id"] = 0;
    return map;
}

RTCDataChannelNative::RTCDataChannelNative(MediaPlugin &plugin, QString peerConnectionId, QString label,
                                           std::optional<qint64> id, QString handle,
                                           std::optional<RTCDataChannelState> state)
    : m_plugin(plugin), m_peerConnectionId(std::move(peerConnectionId)), m_label(std::move(label)), m_id(id),
      m_handle(std::move(handle)), m_state(state)
{}

RTCDataChannelNative::~RTCDataChannelNative()
{
    m_subscription.cancel();
}

DataChannelPtr RTCDataChannelNative::create(MediaPlugin &plugin, QString peerConnectionId, QString label,
                                            std::optional<qint64> id, QString handle,
                                            std::optional<RTCDataChannelState> state)
{
    // The constructor is private, which rules out std::make_shared, and a shared_ptr must own the
    // channel before a weak_ptr can be taken from it.
    DataChannelPtr channel(
        new RTCDataChannelNative(plugin, std::move(peerConnectionId), std::move(label), id, std::move(handle), state));
    std::weak_ptr<RTCDataChannelNative> weak = channel;
    // The parameters were moved from above, so the name is built from the members: peer connection
    // "pc1" and handle "h7" give the prefix followed by "pc1h7". The callback holds a weak_ptr
    // because the channel owns the subscription; a strong one would keep the channel alive through
    // its own member.
    channel->m_subscription = plugin.openEventChannel(
        QLatin1String(channels::kDataChannelPrefix) + channel->m_peerConnectionId + channel->m_handle,
        [weak](const Json &event) {
            if (auto c = weak.lock())
                c->onEvent(event);
        });
    return channel;
}

void RTCDataChannelNative::onEvent(const Json &event)
{
    const QString name = wire::text(event, "event");
    if (name == QLatin1String("dataChannelStateChanged")) {
        m_id = wire::optInteger(event, "id");
        const Json *s = json::member(event, "state");
        const QString state = s && s->is_string() ? s->get<QString>() : QString();
        // Any other text, and a missing or non-text state, counts as closed.
        m_state = state == QLatin1String("connecting") ? RTCDataChannelState::connecting
                  : state == QLatin1String("open")     ? RTCDataChannelState::open
                  : state == QLatin1String("closing")  ? RTCDataChannelState::closing
                                                       : RTCDataChannelState::closed;
        m_stateChanges.add(*m_state);
    } else if (name == QLatin1String("dataChannelReceiveMessage")) {
        const std::optional<qint64> id = wire::optInteger(event, "id");
        const Json *type = json::member(event, "type");
        const bool binary = type && type->is_string() && type->get<std::string>() == "binary";
        const Json &data = wire::member(event, "data");
        RTCDataChannelMessage message;
        // The payload must match the announced type, and this is checked before m_id changes or a
        // listener runs. An absent type is read as text.
        if (binary) {
            if (!data.is_binary())
                wire::malformed("data");
            const auto &bytes = data.get_binary();
            message = RTCDataChannelMessage::ofBinary(
                QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
        } else {
            if (!data.is_string())
                wire::malformed("data");
            message = RTCDataChannelMessage::ofText(data.get<QString>());
        }
        m_id = id;
        if (onMessage)
            onMessage(message);
        m_messages.add(message);
    } else if (name == QLatin1String("dataChannelBufferedAmountChange")) {
        m_bufferedAmount = wire::integer(event, "bufferedAmount");
        // Fires on each report below the threshold, not just on crossing it: with a threshold of
        // 1000, a report of 1000 stays quiet while 999 and then 500 both call back. Without a
        // threshold nothing is called.
        if (bufferedAmountLowThreshold && m_bufferedAmount < *bufferedAmountLowThreshold && onBufferedAmountLow)
            onBufferedAmountLow(m_bufferedAmount);
    }
}

QCoro::Task<> RTCDataChannelNative::send(RTCDataChannelMessage message)
{
    // The JSON kind chosen here and the "type" entry below follow the same flag, the pairing
    // onEvent also expects of received messages.
    Json data = message.isBinary ? Json::binary(std::vector<std::uint8_t>(message.binary.cbegin(), message.binary.cend()))
                                 : Json(message.text);
    auto call = m_plugin.invokeMethod(QStringLiteral("dataChannelSend"),
                                      Json{{"peerConnectionId", m_peerConnectionId},
                                           {"dataChannelId", m_handle},
                                           {"type", message.isBinary ? "binary" : "text"},
                                           {"data", std::move(data)}});
    co_await std::move(call);
}

QCoro::Task<qint64> RTCDataChannelNative::getBufferedAmount()
{
    const auto self = shared_from_this(); // the reply is stored on this channel
    auto call = m_plugin.invokeMethod(QStringLiteral("dataChannelGetBufferedAmount"),
                                      Json{{"peerConnectionId", m_peerConnectionId}, {"dataChannelId", m_handle}});
    const Json reply = co_await std::move(call);
    const qint64 amount = wire::integer(wire::map(reply, "bufferedAmount"), "bufferedAmount");
    m_bufferedAmount = amount;
    co_return qint64(amount);
}

} // namespace media
