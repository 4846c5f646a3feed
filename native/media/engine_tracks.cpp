// The engine's devices and the track and stream methods.
#include <thread>

#include "engine.h"

namespace media {
namespace gst {

namespace {

// The id a capture element takes for a device: PulseAudio's name, a video node's path.
QString deviceIdOf(GstDevice *device)
{
    // Asking GObject for a property the class lacks only logs a warning and leaves the pointer
    // null, so the class is checked first. An empty name falls through to the device's properties.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name")) {
        gchar *name = nullptr;
        g_object_get(device, "internal-name", &name, nullptr);
        QString id = QString::fromUtf8(name);
        // g_object_get hands out a copy that the caller frees, and g_free accepts the null left by
        // an unset name.
        g_free(name);
        if (!id.isEmpty())
            return id;
    }
    GstStructure *props = gst_device_get_properties(device);
    QString id;
    if (props) {
        // The first key present wins, so a device that carries both is known by its api.v4l2.path.
        for (const char *key : {"api.v4l2.path", "device.path"}) {
            if (const char *v = gst_structure_get_string(props, key)) {
                id = QString::fromUtf8(v);
                break;
            }
        }
        // The string found above belongs to props, which is why id takes its own copy before the
        // structure is freed.
        gst_structure_free(props);
    }
    return id;
}

// {"deviceId": s | {"exact": s} | {"ideal": s}}, or the older {"optional": [{"sourceId": s}]}.
QString requestedDevice(const Json &constraint)
{
    // A plain true names no device: the empty result leaves the choice to the caller, and
    // getUserMedia then falls back to inputDevice for audio.
    if (!constraint.is_object())
        return {};
    if (const Json *d = json::member(constraint, "deviceId")) {
        if (d->is_string())
            return QString::fromStdString(d->get<std::string>());
        // In an object, exact is tried before ideal. A deviceId that holds neither as text does
        // not end the search; the older forms below are still tried.
        for (const char *k : {"exact", "ideal"})
            if (auto s = text(*d, k))
                return *s;
    }
    if (const Json *m = json::member(constraint, "mandatory"))
        if (auto s = text(*m, "sourceId"))
            return *s;
    if (const Json *o = json::member(constraint, "optional"); o && o->is_array())
        for (const Json &entry : *o)
            if (auto s = text(entry, "sourceId"))
                return *s;
    return {};
}

// An object counts as a request even when empty, so {"audio": {}} asks for sound just as {"audio":
// true} does. False, null, a string or a missing key do not.
bool wanted(const Json &constraints, const char *kind)
{
    const Json *c = json::member(constraints, kind);
    return c && (c->is_object() || (c->is_boolean() && c->get<bool>()));
}

} // namespace

NativeReply Engine::getSources()
{
    Json sources = Json::array();
    // Without a monitor the list is null, which is also GLib's empty list: the loop does not run
    // and the free below does nothing. Otherwise the list and a reference to each device in it
    // belong to this method.
    GList *devices = monitor && monitor->monitor ? gst_device_monitor_get_devices(monitor->monitor.get()) : nullptr;
    for (GList *l = devices; l; l = l->next) {
        auto *device = GST_DEVICE(l->data);
        // The PipeWire provider lists the same devices again where a PipeWire server runs.
        if (QByteArray(G_OBJECT_TYPE_NAME(device)).contains("PipeWire"))
            continue;
        const QString id = deviceIdOf(device);
        // A device without an id could not be asked for later. PulseAudio's ".monitor" sources
        // record what an output plays and are no microphones.
        if (id.isEmpty() || id.endsWith(QLatin1String(".monitor")))
            continue;
        // Whatever is in neither audio class is reported as a camera, so a new device class in the
        // monitor's filter needs its own case here.
        const char *kind = gst_device_has_classes(device, "Audio/Source") ? "audioinput"
                           : gst_device_has_classes(device, "Audio/Sink") ? "audiooutput"
                                                                          : "videoinput";
        gchar *name = gst_device_get_display_name(device);
        // PulseAudio marks its default sink and source; calls on the default output follow it.
        gboolean isDefault = FALSE;
        if (GstStructure *props = gst_device_get_properties(device)) {
            // The lookup fails when the field is missing or not a boolean, and the device then
            // counts as not default.
            if (!gst_structure_get_boolean(props, "is-default", &isDefault))
                isDefault = FALSE;
            gst_structure_free(props);
        }
        sources.push_back(Json{{"deviceId", id},
                               {"groupId", nullptr},
                               {"kind", kind},
                               {"label", name ? name : ""},
                               {"isDefault", bool(isDefault)}});
        g_free(name);
    }
    g_list_free_full(devices, gst_object_unref);
    if (options.testDevices) {
        // Two tones, so two members of one test tell each other apart.
        for (const char *tone : {"test:tone:440", "test:tone:660"})
            sources.push_back(Json{{"deviceId", tone},
                                   {"groupId", nullptr},
                                   {"kind", "audioinput"},
                                   {"label", "Test tone"},
                                   {"isDefault", false}});
        sources.push_back(Json{{"deviceId", "test:camera"},
                               {"groupId", nullptr},
                               {"kind", "videoinput"},
                               {"label", "Test camera"},
                               {"isDefault", false}});
    }
    return NativeReply::ok(Json{{"sources", sources}});
}

// Local tracks are looked up before remote ones, and an unknown id gives an empty object instead
// of an error. A remote track has no label of its own, so its id stands in, and its "enabled" is
// the constant true, as setTrackEnabled stores nothing in a remote record.
Json Engine::trackMap(const QString &trackId) const
{
    if (auto it = localTracks.find(trackId); it != localTracks.end()) {
        const auto &t = it->second;
        return Json{
            {"id", t.id}, {"label", t.label}, {"kind", t.kind}, {"enabled", t.enabled}, {"settings", t.settings}};
    }
    if (auto it = remoteTracks.find(trackId); it != remoteTracks.end()) {
        const auto &t = it->second;
        return Json{{"id", t.id}, {"label", t.id}, {"kind", t.kind}, {"enabled", true}, {"settings", Json::object()}};
    }
    return Json::object();
}

Json Engine::streamMap(const Stream &s) const
{
    Json audio = Json::array(), video = Json::array();
    for (const auto &t : s.audio)
        audio.push_back(trackMap(t));
    for (const auto &t : s.video)
        video.push_back(trackMap(t));
    return Json{{"streamId", s.id}, {"ownerTag", s.ownerTag}, {"audioTracks", audio}, {"videoTracks", video}};
}

// Makes the audio track, then the video track, and hands both ids to replyWhenStarted. The stream
// enters `streams` only in the callback given there, so until it runs disposeStream does not know
// the id.
void Engine::getUserMedia(const Json &args, Done done)
{
    const Json *c = json::member(args, "constraints");
    const Json constraints = c ? *c : Json::object();
    Stream stream{newId("stream-"), QStringLiteral("local"), {}, {}};
    QString error;
    if (wanted(constraints, "audio")) {
        // wanted() has just confirmed the key, which the subscript needs: on a const Json it
        // cannot add a missing one.
        QString device = requestedDevice(constraints["audio"]);
        if (device.isEmpty())
            device = inputDevice;
        auto id = makeAudioTrack(device, error);
        if (!id)
            return reply(done, NativeReply::failed(error));
        stream.audio.push_back(*id);
    }
    if (wanted(constraints, "video")) {
        auto id = makeVideoTrack(requestedDevice(constraints["video"]), constraints["video"], false, error);
        if (!id) {
            // The caller gets either the whole stream or none of it: an audio track already made
            // would otherwise keep capturing with no stream to end it.
            for (const auto &t : stream.audio)
                disposeTrack(t);
            return reply(done, NativeReply::failed(error));
        }
        stream.video.push_back(*id);
    }
    std::vector<QString> ids = stream.audio;
    ids.insert(ids.end(), stream.video.begin(), stream.video.end());
    // The callback may run after this method has returned, so it holds the stream by value.
    replyWhenStarted(
        ids,
        [this, stream] {
            Json map = streamMap(stream);
            streams[stream.id] = stream;
            return NativeReply::ok(Json{{"streamId", map["streamId"]},
                                        {"audioTracks", map["audioTracks"]},
                                        {"videoTracks", map["videoTracks"]}});
        },
        std::move(done));
}

void Engine::getDisplayMedia(const Json &args, Done done)
{
    const Json *c = json::member(args, "constraints");
    const Json video = c && c->is_object() && c->contains("video") ? (*c)["video"] : Json::object();
    QString error;
    auto id = makeVideoTrack(QString(), video, true, error);
    if (!id)
        return reply(done, NativeReply::failed(error));
    displayStream(*id, c, std::move(done));
}

// Takes charge of a video track that exists already: if the sound fails, that track is disposed of
// here. `constraints` is read only before the return and is not kept by the callback, so it need
// only live for the call.
void Engine::displayStream(const QString &videoTrackId, const Json *constraints, Done done)
{
    Stream stream{newId("stream-"), QStringLiteral("local"), {}, {videoTrackId}};
    // The system's sound with the picture, when asked for.
    if (constraints && constraints->is_object() && wanted(*constraints, "audio")) {
        QString error;
        auto sound = makeAudioTrack(QString(), error, true);
        if (!sound) {
            disposeTrack(videoTrackId);
            return reply(done,
                         NativeReply::failed(
                             QStringLiteral("NotReadableError: the system sound could not be captured: ") + error));
        }
        stream.audio.push_back(*sound);
    }
    std::vector<QString> ids = stream.video;
    ids.insert(ids.end(), stream.audio.begin(), stream.audio.end());
    replyWhenStarted(
        ids,
        [this, stream] {
            streams[stream.id] = stream;
            Json map = streamMap(stream);
            return NativeReply::ok(Json{
                {"streamId", stream.id}, {"audioTracks", map["audioTracks"]}, {"videoTracks", map["videoTracks"]}});
        },
        std::move(done));
}

NativeReply Engine::setVolume(const Json &args)
{
    const QString id = text(args, "trackId").value_or(QString());
    // A missing volume means unchanged loudness, 1.0. The rest is held to 0 to 4: 6 becomes 4, and
    // -1 becomes 0.
    const double volume = std::clamp(number(args, "volume").value_or(1.0), 0.0, 4.0);
    GstElement *element = nullptr;
    if (auto it = remoteTracks.find(id); it != remoteTracks.end())
        element = it->second.volume;
    else if (auto lt = localTracks.find(id); lt != localTracks.end())
        element = lt->second.gain;
    // A track that exists but has no volume element gets the same answer as an unknown id.
    if (!element)
        return NativeReply::failed(QStringLiteral("track not found"));
    // The value passes through C varargs without conversion, so it must stay a double; an int or a
    // float variable of another width would not match what the property reads.
    g_object_set(element, "volume", volume, nullptr);
    return NativeReply::ok();
}

NativeReply Engine::setTrackEnabled(const Json &args)
{
    const QString id = text(args, "trackId").value_or(QString());
    const Json *e = json::member(args, "enabled");
    // Only an explicit false disables the track; a missing or non-boolean value enables it.
    const bool enabled = !e || !e->is_boolean() || e->get<bool>();
    if (auto it = localTracks.find(id); it != localTracks.end()) {
        it->second.enabled = enabled;
        // Mute is separate from the volume property, so a level set by setVolume is still there
        // when the track is enabled again.
        if (it->second.gain)
            g_object_set(it->second.gain, "mute", !enabled, nullptr);
        if (it->second.valve)
            g_object_set(it->second.valve, "drop", !enabled, nullptr);
        return NativeReply::ok();
    }
    if (auto it = remoteTracks.find(id); it != remoteTracks.end()) {
        if (it->second.volume)
            g_object_set(it->second.volume, "mute", !enabled, nullptr);
        return NativeReply::ok();
    }
    return NativeReply::failed(QStringLiteral("track not found"));
}

// Takes a local track out of everything that refers to it: branches at senders and renderers
// first, then the capture bin and the tee, then the record and the stream lists. trackId is read
// until the last loop, so it must not refer to a string inside a record that is cleared or erased
// on the way; disposeStream passes ids from its own copy for that reason.
NativeReply Engine::disposeTrack(const QString &trackId)
{
    auto it = localTracks.find(trackId);
    // An unknown id is a success too, so disposing of a track twice does no harm.
    if (it == localTracks.end())
        return NativeReply::ok(); // remote tracks end with their connection
    for (auto &[pcId, p] : peers)
        for (auto &s : p->senders)
            if (s.trackId == trackId) {
                detach(s.branch);
                // The sender itself stays, with an empty trackId; localAudioSources skips such
                // senders.
                s.trackId.clear();
            }
    for (auto &[textureId, r] : renderers)
        if (r.trackId == trackId) {
            detach(r.branch);
            r.trackId.clear();
        }
    removeBin(it->second.bin);
    removeBin(it->second.tee);
    // Ending a portal session is a bus round trip: not on the UI thread.
    if (auto grant = std::move(it->second.portal))
        std::thread([grant = std::move(grant)]() mutable { grant.reset(); }).detach();
    // The portal grant has to be moved out before this, or destroying the record would end the
    // session on this thread. Probes still running hold their own share of the level tap and
    // sample ring, so those outlive the record.
    localTracks.erase(it);
    for (auto &[sid, s] : streams) {
        std::erase(s.audio, trackId);
        std::erase(s.video, trackId);
    }
    return NativeReply::ok();
}

NativeReply Engine::disposeStream(const QString &streamId)
{
    auto it = streams.find(streamId);
    if (it == streams.end())
        return NativeReply::ok();
    // A copy, because the entry is erased next and disposeTrack edits the lists of the streams
    // still registered.
    const Stream s = it->second;
    streams.erase(it);
    // For a stream with another owner only the entry goes; its tracks are left alone.
    if (s.ownerTag == u"local") {
        for (const auto &t : s.audio)
            disposeTrack(t);
        for (const auto &t : s.video)
            disposeTrack(t);
    }
    return NativeReply::ok();
}

NativeReply Engine::selectAudioOutput(const Json &args)
{
    // A missing id and "default" both end as an empty string, which is passed to the output as a
    // null device. The choice is stored even while there is no output element.
    outputDevice = text(args, "deviceId").value_or(QString());
    if (outputDevice == u"default")
        outputDevice.clear();
    if (output)
        g_object_set(output, "device", outputDevice.isEmpty() ? nullptr : outputDevice.toUtf8().constData(), nullptr);
    if (outputFailed)
        restartOutput();
    return NativeReply::ok();
}

NativeReply Engine::setAudioProcessing(const Json &args)
{
    const Json *e = json::member(args, "enabled");
    // Unlike setTrackEnabled, a missing or non-boolean value here means off.
    const bool enabled = e && e->is_boolean() && e->get<bool>();
    const int backend = int(number(args, "backendId").value_or(0));
    // Backend 1 selects denoising and 2 denoising with the voice gate. Disabled, or any other
    // backend, gives -1; so does enabled without a backendId, which reads as 0.
    isolationMode = !enabled ? -1 : backend == 1 ? SILQ_MODE_DENOISE : backend == 2 ? SILQ_MODE_DENOISE_VAD_GATE : -1;
    for (auto &[id, t] : localTracks)
        if (t.isolation)
            t.isolation->setMode(isolationMode);
    return NativeReply::ok();
}

} // namespace gst
} // namespace media
