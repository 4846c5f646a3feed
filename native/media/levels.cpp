// The level of each local microphone as it is sent: the level element of the capture chain puts
// the frame's level (-dBov) on every buffer as meta, which the audio-level header extension
// carries; the same meta is read here into the track's tap, and the statistics of a connection
// report it as the "media-source" of each audio sender ("audioLevel", 0..1 as in WebRTC).
// Also the level taps of the wave view: the newest 2048 samples of any audio track, kept in a ring
// by a pad probe while a tap is started (the local microphone after its gain, a remote track
// ahead of its volume), handed out by "voiceLevels/read".
#include <gst/audio/audio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/media/plugin/voice_levels.h"
#include "engine.h"

namespace media::gst {

namespace {

GstPadProbeReturn readLevel(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer)
        return GST_PAD_PROBE_OK;
    if (GstAudioLevelMeta *meta = gst_buffer_get_audio_level_meta(buffer))
        probeShare<LevelTap>(data)->dbov.store(int(meta->level));
    return GST_PAD_PROBE_OK;
}

} // namespace

void watchLevel(GstElement *captureBin, const std::shared_ptr<LevelTap> &tap)
{
    Ref<GstPad> out(gst_element_get_static_pad(captureBin, "src"));
    if (!out)
        return;
    addSharedProbe(out.get(), GST_PAD_PROBE_TYPE_BUFFER, readLevel, tap);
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
        out.push_back(
            Json{{"id", "media-source-" + sender.trackId.toStdString()},
                 {"type", "media-source"},
                 {"timestamp", double(g_get_real_time()) / 1000.0},
                 {"values", Json{{"kind", "audio"}, {"trackIdentifier", sender.trackId}, {"audioLevel", level}}}});
    }
    return out;
}

// ---- the level taps' samples ("voiceLevels/*")

void SampleRing::write(const float *s, std::size_t n)
{
    if (n > kSize) {
        s += n - kSize;
        n = kSize;
    }
    const std::size_t first = std::min(n, kSize - next);
    std::memcpy(samples.data() + next, s, first * sizeof(float));
    std::memcpy(samples.data(), s + first, (n - first) * sizeof(float));
    next = (next + n) % kSize;
    filled = std::min(kSize, filled + n);
    ++counter;
}

std::size_t SampleRing::read(float *out, std::size_t most) const
{
    const std::size_t n = std::min(most, filled);
    const std::size_t start = (next + kSize - n) % kSize;
    const std::size_t first = std::min(n, kSize - start);
    std::memcpy(out, samples.data() + start, first * sizeof(float));
    std::memcpy(out + first, samples.data(), (n - first) * sizeof(float));
    return n;
}

namespace {

GstPadProbeReturn keepSamples(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    SampleRing &ring = **static_cast<std::shared_ptr<SampleRing> *>(data);
    if (ring.taps.load(std::memory_order_relaxed) == 0)
        return GST_PAD_PROBE_OK;
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ))
        return GST_PAD_PROBE_OK;
    {
        std::lock_guard lock(ring.mutex);
        ring.write(reinterpret_cast<const float *>(map.data), map.size / sizeof(float));
    }
    gst_buffer_unmap(buffer, &map);
    return GST_PAD_PROBE_OK;
}

} // namespace

void watchSamples(GstElement *element, const char *padName, const std::shared_ptr<SampleRing> &ring)
{
    Ref<GstPad> pad(gst_element_get_static_pad(element, padName));
    if (!pad)
        return;
    // The probe holds the ring for as long as it exists (the pad may outlive the track's record).
    gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, keepSamples, new std::shared_ptr<SampleRing>(ring),
                      [](gpointer p) { delete static_cast<std::shared_ptr<SampleRing> *>(p); });
}

SampleRing *Engine::sampleRing(const QString &trackId) const
{
    if (const auto it = localTracks.find(trackId); it != localTracks.end())
        return it->second.samples.get();
    if (const auto it = remoteTracks.find(trackId); it != remoteTracks.end() && it->second.tap)
        return it->second.tap->ring.get();
    return nullptr;
}

NativeReply Engine::startLevelTap(const Json &args)
{
    SampleRing *ring = sampleRing(text(args, "trackId").value_or(QString()));
    if (!ring)
        return NativeReply::ok(false);
    ring->taps.fetch_add(1);
    return NativeReply::ok(true);
}

NativeReply Engine::stopLevelTap(const Json &args)
{
    if (SampleRing *ring = sampleRing(text(args, "trackId").value_or(QString()))) {
        int taps = ring->taps.load();
        while (taps > 0 && !ring->taps.compare_exchange_weak(taps, taps - 1)) {
        }
    }
    return NativeReply::ok();
}

NativeReply Engine::readLevelTaps(const Json &args)
{
    const double asked = number(args, "samples").value_or(double(kVoiceLevelSamples));
    const std::size_t most = asked >= double(kVoiceLevelSamples) ? kVoiceLevelSamples
                             : asked > 0                         ? std::size_t(asked)
                                                                 : 0;
    std::array<float, SampleRing::kSize> block;
    Json out = Json::object();
    for (const Json &id : json::leading(args, "trackIds", 1024)) {
        if (!id.is_string())
            continue;
        const SampleRing *ring = sampleRing(QString::fromStdString(id.get<std::string>()));
        if (!ring || ring->taps.load() == 0)
            continue;
        std::size_t n = 0;
        qint64 counter = 0;
        {
            std::lock_guard lock(ring->mutex);
            n = ring->read(block.data(), most);
            counter = ring->counter;
        }
        out[id.get<std::string>()] = Json::array({counter, ring->rate, float32List(block.data(), n)});
    }
    return NativeReply::ok(std::move(out));
}

} // namespace media::gst
