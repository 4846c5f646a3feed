#include "core/media/plugin/media_stream.h"

#include "core/base/log.h"
#include "core/media/plugin/media_failure.h"
#include "core/media/plugin/media_plugin.h"
#include "core/media/plugin/wire.h"

namespace media {

MediaStreamTrackNative::MediaStreamTrackNative(MediaPlugin &plugin, QString id, QString label, QString kind,
                                               bool enabled, QString peerConnectionId, Json settings)
    : m_plugin(plugin), m_id(std::move(id)), m_label(std::move(label)), m_kind(std::move(kind)), m_enabled(enabled),
      m_peerConnectionId(std::move(peerConnectionId)), m_settings(std::move(settings))
{}

TrackPtr MediaStreamTrackNative::fromMap(MediaPlugin &plugin, const Json &map, const QString &peerConnectionId)
{
    wire::map(map, "track");
    // Absent settings become an empty object, while settings of another kind make the whole track
    // map malformed.
    const Json *settings = json::member(map, "settings");
    if (settings && !settings->is_object())
        wire::malformed("settings");
    return std::make_shared<MediaStreamTrackNative>(plugin, wire::text(map, "id"), wire::text(map, "label"),
                                                    wire::text(map, "kind"), wire::boolean(map, "enabled"),
                                                    peerConnectionId, settings ? *settings : Json::object());
}

namespace {
QCoro::Task<> unawaited(MediaPlugin *plugin, QString method, Json arguments)
{
    // Nobody awaits this call, so its failure is caught and logged here.
    auto call = caught(plugin->invokeMethod(method, std::move(arguments)));
    const Caught<Json> sent = co_await std::move(call);
    if (sent.error)
        qCDebug(lcMedia).noquote() << QStringLiteral("[media] %1 failed:").arg(method) << async::describe(sent.error);
}
} // namespace

void MediaStreamTrackNative::setEnabled(bool enabled)
{
    async::detach(&m_plugin,
                  unawaited(&m_plugin, QStringLiteral("mediaStreamTrackSetEnable"),
                            Json{{"trackId", m_id}, {"enabled", enabled}, {"peerConnectionId", m_peerConnectionId}}),
                  "enabling a track");
    // Set without knowing the native outcome; if the call fails later, the new value stays.
    // Disabling an audio track gives enabled false and muted true, whereas a video track's muted
    // flag does not change.
    m_enabled = enabled;
    if (m_kind == QLatin1String("audio"))
        m_muted = !enabled;
}

QCoro::Task<> MediaStreamTrackNative::stop()
{
    // Only the id is sent. The local object keeps its fields and stays in any stream that lists
    // it.
    auto call = m_plugin.invokeMethod(QStringLiteral("trackDispose"), Json{{"trackId", m_id}});
    co_await std::move(call);
}

MediaStreamNative::MediaStreamNative(MediaPlugin &plugin, QString streamId, QString ownerTag)
    : m_plugin(plugin), m_streamId(std::move(streamId)), m_ownerTag(std::move(ownerTag))
{}

StreamPtr MediaStreamNative::fromMap(MediaPlugin &plugin, const Json &map)
{
    auto stream = std::make_shared<MediaStreamNative>(plugin, wire::text(map, "streamId"), wire::text(map, "ownerTag"));
    // The owner tag has to be set by now, because setMediaTracks copies it into each track it
    // creates.
    stream->setMediaTracks(wire::list(map, "audioTracks"), wire::list(map, "videoTracks"));
    return stream;
}

void MediaStreamNative::addTrack(TrackPtr track)
{
    // A null track is ignored. Any kind other than "audio" goes to the video list, and a track
    // that is already listed is added a second time.
    if (!track)
        return;
    (track->kind() == QLatin1String("audio") ? m_audio : m_video).append(std::move(track));
}

void MediaStreamNative::removeTrack(const TrackPtr &track)
{
    if (!track)
        return;
    // Copied because `track` may refer to an element of the list being edited. Matching is by id,
    // so a different object for the same native track is removed too, along with duplicates.
    const QString id = track->id();
    (track->kind() == QLatin1String("audio") ? m_audio : m_video).removeIf([&id](const TrackPtr &t) {
        return t->id() == id;
    });
}

void MediaStreamNative::setMediaTracks(const Json &audioMaps, const Json &videoMaps)
{
    // Both lists are built aside first. If one map is malformed, fromMap throws and the stream
    // keeps the tracks it had.
    QList<TrackPtr> audio, video;
    for (const Json &map : audioMaps)
        audio << MediaStreamTrackNative::fromMap(m_plugin, map, m_ownerTag);
    for (const Json &map : videoMaps)
        video << MediaStreamTrackNative::fromMap(m_plugin, map, m_ownerTag);
    m_audio = std::move(audio);
    m_video = std::move(video);
}

QCoro::Task<> MediaStreamNative::dispose()
{
    // Sends the stream id only; the local track lists are not emptied.
    auto call = m_plugin.invokeMethod(QStringLiteral("streamDispose"), Json{{"streamId", m_streamId}});
    co_await std::move(call);
}

MediaDeviceNative::MediaDeviceNative(MediaPlugin &plugin) : m_plugin(plugin)
{
    // Runs for the events of the whole global stream and picks out two by their wrapping key. The
    // callbacks are looked up at each event, so they can be set or replaced after construction,
    // and an unset one is skipped.
    plugin.eventChannel().stream().listen(&plugin, [this](const Json &wrapped) {
        if (wrapped.contains("onDeviceChange") && ondevicechange)
            ondevicechange();
        if (const Json *fault = json::member(wrapped, "onMediaFault"); fault && onmediafault)
            onmediafault(*fault);
    });
}

namespace {
StreamPtr localStream(MediaPlugin &plugin, const Json &reply, bool bothLists)
{
    // Captured tracks take "local" as their connection id, so setEnabled and setVolume later send
    // "local" as the peerConnectionId.
    auto stream = std::make_shared<MediaStreamNative>(plugin, wire::text(reply, "streamId"), QStringLiteral("local"));
    if (bothLists)
        stream->setMediaTracks(wire::list(reply, "audioTracks"), wire::list(reply, "videoTracks"));
    else
        stream->setMediaTracks(wire::optList(reply, "audioTracks"), wire::optList(reply, "videoTracks"));
    return stream;
}
} // namespace

QCoro::Task<StreamPtr> MediaDeviceNative::getUserMedia(Json constraints)
{
    // A refusal with an empty native message reads "Unable to getUserMedia: null". A missing
    // method or an unavailable half still arrives as a ChannelError.
    auto call = labelled(QStringLiteral("Unable to getUserMedia: "),
                         m_plugin.invokeMethod(QStringLiteral("getUserMedia"), Json{{"constraints", constraints}}));
    const Json reply = co_await std::move(call);
    if (reply.is_null())
        throw MediaFailure(QStringLiteral("getUserMedia return null, something wrong"));
    co_return localStream(m_plugin, reply, false);
}

QCoro::Task<StreamPtr> MediaDeviceNative::getDisplayMedia(Json constraints)
{
    // The hints are added only when "video" is an object; a plain true is sent on unchanged.
    // `constraints` is this call's own copy, so the caller's value is not altered.
    if (constraints.is_object() && constraints.contains("video") && constraints["video"].is_object()) {
        Json &video = constraints["video"];
        video["cursor"] = displayCursor;
        video["contentHint"] = displayContentHint;
        // The target size is sent only as a pair: 1280 by 0 adds neither key.
        if (displayTargetWidth > 0 && displayTargetHeight > 0) {
            video["targetWidth"] = displayTargetWidth;
            video["targetHeight"] = displayTargetHeight;
        }
    }
    auto call = labelled(QStringLiteral("Unable to getDisplayMedia: "),
                         m_plugin.invokeMethod(QStringLiteral("getDisplayMedia"), Json{{"constraints", constraints}}));
    const Json reply = co_await std::move(call);
    if (reply.is_null())
        throw MediaFailure(QStringLiteral("getDisplayMedia return null, something wrong"));
    co_return localStream(m_plugin, reply, true);
}

QCoro::Task<Json> MediaDeviceNative::getSources()
{
    auto call = labelled(QStringLiteral("Unable to getSources: "),
                         m_plugin.invokeMethod(QStringLiteral("getSources"), Json::object()));
    const Json reply = co_await std::move(call);
    // Returns just the list under "sources", not the reply around it.
    co_return Json(wire::list(reply, "sources"));
}

QCoro::Task<QList<MediaDeviceInfo>> MediaDeviceNative::enumerateDevices()
{
    auto call = getSources();
    const Json sources = co_await std::move(call);
    QList<MediaDeviceInfo> out;
    // One malformed entry fails the whole enumeration, since wire::text throws and the devices
    // collected so far are discarded.
    for (const Json &entry : sources)
        out << MediaDeviceInfo{wire::text(entry, "deviceId"), wire::optText(entry, "groupId"),
                               wire::optText(entry, "kind"), wire::text(entry, "label")};
    co_return out;
}

QCoro::Task<MediaDeviceInfo> MediaDeviceNative::selectAudioOutput(QString deviceId)
{
    auto call = m_plugin.invokeMethod(QStringLiteral("selectAudioOutput"), Json{{"deviceId", deviceId}});
    co_await std::move(call);
    // Built from the requested id and a fixed label, not from the reply, so it holds no real
    // device name.
    co_return MediaDeviceInfo{deviceId, std::nullopt, std::nullopt, QStringLiteral("label")};
}

QCoro::Task<> NativeAudioManagement::selectAudioInput(QString deviceId)
{
    auto call = m_plugin.invokeMethod(QStringLiteral("selectAudioInput"), Json{{"deviceId", deviceId}});
    co_await std::move(call);
}

QCoro::Task<> NativeAudioManagement::setVolume(TrackPtr track, double volume)
{
    // A null track is treated like one that is not audio: the task completes normally.
    if (!track || track->kind() != QLatin1String("audio"))
        co_return;
    auto call = m_plugin.invokeMethod(
        QStringLiteral("setVolume"),
        Json{{"trackId", track->id()}, {"volume", volume}, {"peerConnectionId", track->peerConnectionId()}});
    co_await std::move(call);
}

} // namespace media
