#pragma once
// The seam between the media plug-in's program side and its native half. The program side sends
// every operation as a named method with an argument map and reads the native half's state
// changes as events; the native half (capture, encoding, peer connections, rendering) sits behind
// this interface. `main`, the chat driver and the tests install the half they use on the app
// context; a build without one installs nothing and every method fails as a missing method.
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

#include "core/base/json.h"

namespace media {

class MicGate;

// A failed method: `message` is the native message (empty when it has none). `missingMethod` marks
// a method the native half does not implement; `unavailable` a half that could not be opened at all
// (its module is missing or broken), so that no method of it can run.
struct NativeError
{
    QString message;
    bool missingMethod = false;
    bool unavailable = false;
};

// A method's reply: a value (a map, usually, or null) or its failure.
struct NativeReply
{
    Json value;
    std::optional<NativeError> error;

    static NativeReply ok(Json v = nullptr) { return {std::move(v), std::nullopt}; }
    static NativeReply failed(QString message) { return {nullptr, NativeError{std::move(message), false}}; }
    static NativeReply unavailable(QString reason) { return {nullptr, NativeError{std::move(reason), false, true}}; }
    static NativeReply missing(const QString &method)
    {
        return {nullptr, NativeError{QStringLiteral("No implementation found for method ") + method, true}};
    }
};

// Names of the event channels. A per-connection channel is the prefix followed by the peer
// connection's id; a data channel's is its prefix, the connection's id and the data channel's id,
// joined with no separator; a renderer's is its prefix and the texture id in decimal.
namespace channels {
inline constexpr char kGlobal[] = "media/events";
inline constexpr char kPeerConnectionPrefix[] = "media/peerConnection";
inline constexpr char kDataChannelPrefix[] = "media/dataChannel";
inline constexpr char kTexturePrefix[] = "media/texture";
} // namespace channels

class NativeHalf
{
public:
    virtual ~NativeHalf() = default;

    // Runs `method` with `arguments` (a map; null when the method takes none). `done` runs once,
    // later, on the thread that called (the UI thread), with the reply or the failure; a method the
    // half does not know answers NativeReply::missing. Replies come back in any order.
    using Done = std::function<void(NativeReply)>;
    virtual void invoke(const QString &method, Json arguments, Done done) = 0;

    // Where events go: `channel` is one of the names above, `event` a map that always holds
    // "event" (the event's name). Delivered on the UI thread, in the order the half made them on
    // that channel. Set once, before the first method; an empty sink drops events.
    using EventSink = std::function<void(const QString &channel, const Json &event)>;
    virtual void setEventSink(EventSink sink) = 0;

    // Where a renderer's frames go: the texture id its "createVideoRenderer" reply named and the
    // newest frame, on the UI thread. Frames are never queued: a frame that arrives before the
    // last one was taken replaces it. Set once, before the first method.
    using FrameSink = std::function<void(qint64 textureId, const QImage &frame)>;
    virtual void setFrameSink(FrameSink sink) = 0;

    // The push-to-talk gate of its microphone tracks (mic_gate.h); none where it has none.
    virtual MicGate *micGate() { return nullptr; }
};

} // namespace media
