// The level of each local microphone as it is sent: the level element of the capture chain puts
// the frame's level (-dBov) on every buffer as meta, which the audio-level header extension
// carries; the same meta is read here into the track's tap, and the statistics of a connection
// report it as the "media-source" of each audio sender ("audioLevel", 0..1 as in WebRTC).
#include <gst/audio/audio.h>

#include <cmath>

#include "engine.h"

namespace media::gst {

namespace {

GstPadProbeReturn readLevel(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer)
        return GST_PAD_PROBE_OK;
    if (GstAudioLevelMeta *meta = gst_buffer_get_audio_level_meta(buffer))
        static_cast<LevelTap *>(data)->dbov.store(int(meta->level));
    return GST_PAD_PROBE_OK;
}

} // namespace

void watchLevel(GstElement *captureBin, const std::shared_ptr<LevelTap> &tap)
{
    GstPad *out = gst_element_get_static_pad(captureBin, "src");
    if (!out)
        return;
    gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BUFFER, readLevel, tap.get(), nullptr);
    gst_object_unref(out);
}

Json localAudioSources(const Engine &engine, const Peer &peer, const QString &trackId)
{
    Json out = Json::array();
    for (const Sender &sender : peer.senders) {
        if (sender.kind != u"audio" || sender.trackId.isEmpty() || (!trackId.isEmpty() && trackId != sender.trackId))
            continue;
        const auto it = engine.localTracks.find(sender.trackId);
        if (it == engine.localTracks.end() || !it->second.level)
            continue;
        const int dbov = it->second.level->dbov.load();
        const double level = dbov >= 127 ? 0.0 : std::pow(10.0, -double(dbov) / 20.0);
        out.push_back(Json{{"id", "media-source-" + sender.trackId.toStdString()},
                           {"type", "media-source"},
                           {"timestamp", double(g_get_real_time()) / 1000.0},
                           {"values", Json{{"kind", "audio"}, {"trackIdentifier", sender.trackId}, {"audioLevel", level}}}});
    }
    return out;
}

} // namespace media::gst
