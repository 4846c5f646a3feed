#pragma once
// A data channel of a peer connection: made by createDataChannel or announced by the native half
// when the remote side opens one. Sends and buffered-amount reads are methods; state changes,
// received messages and buffered-amount changes arrive on the channel's own event channel.
#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/json.h"
#include "core/base/reactive.h"
#include "core/media/plugin/sync_stream.h"

namespace media {

class MediaPlugin;

enum class RTCDataChannelState { connecting, open, closing, closed };

struct RTCDataChannelMessage
{
    bool isBinary = false;
    QString text;
    QByteArray binary;

    static RTCDataChannelMessage ofText(QString t) { return {false, std::move(t), {}}; }
    static RTCDataChannelMessage ofBinary(QByteArray b) { return {true, {}, std::move(b)}; }
};

struct RTCDataChannelInit
{
    bool ordered = true;
    int maxPacketLifeTime = -1; // sent only when above 0
    int maxRetransmits = -1;    // sent only when above 0

    // The "dataChannelDict" of createDataChannel.
    Json toMap() const;
};

// The key of a reply and of "didOpenDataChannel" that carries the native half's handle of a channel.
inline constexpr char kDataChannelHandleKey[] = "dataChannelId";

class RTCDataChannelNative : public std::enable_shared_from_this<RTCDataChannelNative>
{
public:
    // Opens and subscribes to the channel's event channel before it returns.
    static std::shared_ptr<RTCDataChannelNative> create(MediaPlugin &plugin, QString peerConnectionId, QString label,
                                                        std::optional<qint64> id, QString handle,
                                                        std::optional<RTCDataChannelState> state);
    ~RTCDataChannelNative();

    const QString &peerConnectionId() const { return m_peerConnectionId; }
    const QString &label() const { return m_label; }
    std::optional<qint64> id() const { return m_id; }
    const QString &handle() const { return m_handle; }
    std::optional<RTCDataChannelState> state() const { return m_state; }
    qint64 bufferedAmount() const { return m_bufferedAmount; }
    std::optional<qint64> bufferedAmountLowThreshold;

    std::function<void(const RTCDataChannelMessage &)> onMessage;
    std::function<void(qint64)> onBufferedAmountLow;
    // Both deliver synchronously, inside the handling of the event.
    SyncStream<RTCDataChannelState> &stateChangeStream() { return m_stateChanges; }
    SyncStream<RTCDataChannelMessage> &messageStream() { return m_messages; }

    QCoro::Task<> send(RTCDataChannelMessage message);
    // Reads, stores and returns the buffered amount.
    QCoro::Task<qint64> getBufferedAmount();

private:
    RTCDataChannelNative(MediaPlugin &plugin, QString peerConnectionId, QString label, std::optional<qint64> id,
                         QString handle, std::optional<RTCDataChannelState> state);
    void onEvent(const Json &event);

    MediaPlugin &m_plugin;
    QString m_peerConnectionId;
    QString m_label;
    std::optional<qint64> m_id;
    QString m_handle;
    std::optional<RTCDataChannelState> m_state;
    qint64 m_bufferedAmount = 0;
    SyncStream<RTCDataChannelState> m_stateChanges;
    SyncStream<RTCDataChannelMessage> m_messages;
    reactive::Subscription m_subscription;
};

using DataChannelPtr = std::shared_ptr<RTCDataChannelNative>;

} // namespace media
