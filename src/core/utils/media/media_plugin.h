#pragma once
// The calls of the media plug-in that the microphone test and the volume helper use: capture,
// peer connections, statistics and track volume. The plug-in's native half does the work; this
// interface is what the program side relies on. Its user is handed the plug-in; missingPlugin()
// stands in where there is none: every call fails with the plug-in's "Unable to ..." texts, so
// callers degrade as they would on a plug-in error.
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

#include "core/base/json.h"

namespace mediaplugin {

class MediaStreamTrack
{
public:
    virtual ~MediaStreamTrack() = default;
    virtual QString id() const = 0;
    virtual QString kind() const = 0; // "audio" or "video"
    virtual bool enabled() const = 0;
    // Records the flag and tells the plug-in without waiting.
    virtual void setEnabled(bool enabled) = 0;
    // Releases the track in the plug-in.
    virtual QCoro::Task<> stop() = 0;
};

class MediaStream
{
public:
    virtual ~MediaStream() = default;
    virtual QString id() const = 0;
    virtual QList<std::shared_ptr<MediaStreamTrack>> audioTracks() const = 0;
    virtual QList<std::shared_ptr<MediaStreamTrack>> videoTracks() const = 0;
    // Audio tracks, then video tracks.
    QList<std::shared_ptr<MediaStreamTrack>> getTracks() const { return audioTracks() + videoTracks(); }
    virtual QCoro::Task<> dispose() = 0;
};

struct SessionDescription
{
    QString sdp;
    QString type; // "offer" or "answer"
};

struct IceCandidate
{
    QString candidate;
    QString sdpMid;
    int sdpMLineIndex = 0;
};

struct TrackEvent
{
    std::shared_ptr<MediaStreamTrack> track;
    QList<std::shared_ptr<MediaStream>> streams; // may be empty
};

struct StatsReport
{
    QString id;
    QString type; // "inbound-rtp", "media-source", "outbound-rtp", "candidate-pair", ...
    double timestamp = 0;
    Json values = Json::object();
};

class RtpSender
{
public:
    virtual ~RtpSender() = default;
};

class RtpReceiver
{
public:
    virtual ~RtpReceiver() = default;
    virtual std::shared_ptr<MediaStreamTrack> track() const = 0;
};

class PeerConnection
{
public:
    virtual ~PeerConnection() = default;
    virtual QCoro::Task<std::shared_ptr<RtpSender>> addTrack(std::shared_ptr<MediaStreamTrack> track,
                                                             std::shared_ptr<MediaStream> stream) = 0;
    virtual QCoro::Task<SessionDescription> createOffer() = 0;
    virtual QCoro::Task<SessionDescription> createAnswer() = 0;
    virtual QCoro::Task<> setLocalDescription(SessionDescription description) = 0;
    virtual QCoro::Task<> setRemoteDescription(SessionDescription description) = 0;
    virtual QCoro::Task<> addCandidate(IceCandidate candidate) = 0;
    virtual QCoro::Task<QList<StatsReport>> getStats() = 0;
    virtual QCoro::Task<QList<std::shared_ptr<RtpReceiver>>> getReceivers() = 0;
    // Stops listening to the connection's events and closes it.
    virtual QCoro::Task<> close() = 0;

    // Called for each local ICE candidate and each received track.
    std::function<void(const IceCandidate &)> onIceCandidate;
    std::function<void(const TrackEvent &)> onTrack;
};

class MediaPlugin
{
public:
    virtual ~MediaPlugin() = default;
    // Captures with the constraint map; fails with "Unable to getUserMedia: " and the reason.
    virtual QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(Json constraints) = 0;
    virtual QCoro::Task<std::shared_ptr<PeerConnection>> createPeerConnection(Json configuration) = 0;
    // Playback volume of a received audio track (NativeAudioManagement.setVolume).
    virtual QCoro::Task<> setVolume(std::shared_ptr<MediaStreamTrack> track, double volume) = 0;
};

// The stand-in of a build without a plug-in: every call fails.
std::shared_ptr<MediaPlugin> missingPlugin();

// Sets the playback volume of an audio track through `plugin`; any other track is left alone.
QCoro::Task<> setVolume(std::shared_ptr<MediaPlugin> plugin, std::shared_ptr<MediaStreamTrack> track, double volume);

} // namespace mediaplugin
