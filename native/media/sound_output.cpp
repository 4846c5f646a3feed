// Sound files played into the call's output: each one a chain
// appsrc ! decodebin ! audioconvert ! audioresample ! 48 kHz mono ! 10 ms pieces ! volume
// linked to the engine's one mixer, so that it plays on the call's device beside the call's
// voices and the loopback canceller notes it with the rest of the output. Nothing of it reaches
// a microphone chain or a sender. A probe cuts it to its window; its end (the window's or the
// file's) is told as "ended" {"id"} on "media/soundOutput", and the chain goes. A file is also
// decoded whole to 48 kHz mono for its length, its peak envelope and the samples of a window.
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "core/media/plugin/voice_levels.h"
#include "engine.h"

namespace media::gst {

namespace {

constexpr char kSoundEvents[] = "media/soundOutput";
// How far ahead of the output's clock a new sound is placed: its first piece must reach the
// mixer before the mixer's output passes it.
constexpr GstClockTime kSoundLead = 30 * GST_MSECOND;

} // namespace

struct SoundPlay
{
    qint64 id = 0;
    Engine *engine = nullptr;
    std::shared_ptr<Poster> poster;
    GstClockTime startNs = 0;
    GstClockTime endNs = 0; // 0: to the end of the file
    double volume = 1.0;
    std::atomic<bool> finished{false};
    std::atomic<bool> linked{false};
    GstElement *source = nullptr; // appsrc
    GstElement *decode = nullptr;
    std::vector<GstElement *> tail; // convert .. volume, made when the decoder's pad comes
    GstPad *mixerPad = nullptr;     // the mixer's request pad, once linked
};

namespace {

// The decoder's first audio pad: the tail is made, placed on the output's clock and linked.
void onDecodedPad(GstElement *, GstPad *pad, gpointer data)
{
    auto *play = static_cast<SoundPlay *>(data);
    Engine *e = play->engine;
    if (play->linked.exchange(true) || play->finished)
        return;
    GError *error = nullptr;
    GstElement *bin = gst_parse_bin_from_description(
        "audioconvert ! audioresample ! audio/x-raw,format=F32LE,rate=48000,channels=1,layout=interleaved"
        " ! audiobuffersplit output-buffer-duration=1/100 ! volume name=volume",
        TRUE, &error);
    if (!bin) {
        g_clear_error(&error);
        return;
    }
    nameUniquely(bin, "sound-");
    Ref<GstElement> volume(gst_bin_get_by_name(GST_BIN(bin), "volume"));
    g_object_set(volume.get(), "volume", play->volume, nullptr);
    // The window: pieces before its start are dropped, and its end (or the file's) ends the sound.
    Ref<GstPad> cut(gst_element_get_static_pad(volume.get(), "sink"));
    gst_pad_add_probe(
        cut.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        [](GstPad *, GstPadProbeInfo *info, gpointer d) -> GstPadProbeReturn {
            auto *p = static_cast<SoundPlay *>(d);
            if (p->finished)
                return GST_PAD_PROBE_DROP;
            bool ends = false;
            if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
                GstBuffer *b = GST_PAD_PROBE_INFO_BUFFER(info);
                const GstClockTime pts = GST_BUFFER_PTS(b);
                const GstClockTime duration = GST_BUFFER_DURATION_IS_VALID(b) ? GST_BUFFER_DURATION(b) : 0;
                if (GST_CLOCK_TIME_IS_VALID(pts)) {
                    if (p->endNs > 0 && pts >= p->endNs)
                        ends = true;
                    else if (pts + duration <= p->startNs)
                        return GST_PAD_PROBE_DROP;
                }
            } else if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS) {
                ends = true;
            }
            if (!ends)
                return GST_PAD_PROBE_OK;
            if (!p->finished.exchange(true))
                p->poster->post([e = p->engine, id = p->id] { e->endSound(id, true); });
            return GST_PAD_PROBE_DROP;
        },
        play, nullptr);
    gst_bin_add(GST_BIN(e->pipeline), bin);
    play->tail.push_back(bin);
    Ref<GstPad> in(gst_element_get_static_pad(bin, "sink"));
    gst_pad_link(pad, in.get());
    if (!e->outputReady->wait(kOutputStartWait))
        qCWarning(lcMediaNative) << "the sound output has not started; a sound links to it anyway";
    Ref<GstPad> out(gst_element_get_static_pad(bin, "src"));
    // The window's start plays now: running time = position in the file + offset.
    if (Ref<GstClock> clock(gst_element_get_clock(e->pipeline)); clock) {
        const GstClockTime now = gst_clock_get_time(clock.get()) - gst_element_get_base_time(e->pipeline);
        gst_pad_set_offset(out.get(), gint64(now + kSoundLead) - gint64(play->startNs));
    }
    if (Ref<GstElement> mixer(gst_bin_get_by_name(GST_BIN(e->pipeline), "mixer")); mixer) {
        play->mixerPad = gst_element_request_pad_simple(mixer.get(), "sink_%u");
        gst_pad_link(out.get(), play->mixerPad);
    }
    gst_element_sync_state_with_parent(bin);
}

// Counts the decoded samples and notes their rate (the duration probe's sink, its thread).
void countDecoded(GstElement *, GstBuffer *b, GstPad *pad, gpointer d)
{
    auto *s = static_cast<std::pair<guint64, gint> *>(d);
    if (!s->second) {
        if (Ref<GstCaps> caps(gst_pad_get_current_caps(pad)); caps)
            gst_structure_get_int(gst_caps_get_structure(caps.get(), 0), "rate", &s->second);
    }
    s->first += gst_buffer_get_size(b) / sizeof(float);
}

// What a decode keeps of the samples as they come (the decoder's streaming thread): the peak
// of each 10 ms and the window's samples, never the whole file.
struct Decoded
{
    static constexpr guint64 kPiece = 480;             // 10 ms at 48 kHz
    static constexpr guint64 kMostWindow = 60 * 48000; // a window is at most a minute here
    guint64 count = 0;
    guint64 windowStart = 0;
    guint64 windowEnd = 0; // == windowStart: no window
    std::vector<float> peaks;
    std::vector<float> window;
};

void keepDecoded(GstElement *, GstBuffer *b, GstPad *, gpointer d)
{
    auto *k = static_cast<Decoded *>(d);
    GstMapInfo map;
    if (!gst_buffer_map(b, &map, GST_MAP_READ))
        return;
    const auto *f = reinterpret_cast<const float *>(map.data);
    const std::size_t n = map.size / sizeof(float);
    for (std::size_t i = 0; i < n; ++i, ++k->count) {
        const float v = std::isfinite(f[i]) ? std::min(1.0f, std::abs(f[i])) : 0.0f;
        const std::size_t piece = std::size_t(k->count / Decoded::kPiece);
        if (piece >= k->peaks.size())
            k->peaks.push_back(0.0f);
        k->peaks[piece] = std::max(k->peaks[piece], v);
        if (k->count >= k->windowStart && k->count < k->windowEnd)
            k->window.push_back(std::isfinite(f[i]) ? f[i] : 0.0f);
    }
    gst_buffer_unmap(b, &map);
}

} // namespace

namespace {

// Runs a decoding probe ("src" an appsrc of the file's bytes, "sink" a fakesink giving its
// buffers to `handoff`) until its end: whether it reached the end within `timeout`. The probe is
// taken (stopped and freed); none gives false.
bool decodeToEnd(GstElement *probe, const std::vector<std::uint8_t> &data, GCallback handoff, gpointer user,
                 GstClockTime timeout)
{
    if (!probe)
        return false;
    Ref<GstElement> sink(gst_bin_get_by_name(GST_BIN(probe), "sink"));
    g_signal_connect_data(sink.get(), "handoff", handoff, user, nullptr, GConnectFlags(0));
    Ref<GstElement> src(gst_bin_get_by_name(GST_BIN(probe), "src"));
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, data.size(), nullptr);
    gst_buffer_fill(buffer, 0, data.data(), data.size());
    gst_app_src_push_buffer(GST_APP_SRC(src.get()), buffer);
    gst_app_src_end_of_stream(GST_APP_SRC(src.get()));
    gst_element_set_state(probe, GST_STATE_PLAYING);
    Ref<GstBus> bus(gst_element_get_bus(probe));
    GstMessage *m = gst_bus_timed_pop_filtered(bus.get(), timeout, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ended = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
    if (m)
        gst_message_unref(m);
    gst_element_set_state(probe, GST_STATE_NULL);
    gst_object_unref(probe);
    return ended;
}

} // namespace

void Engine::decodeSound(const Json &args, Done done)
{
    const Json *bytes = json::member(args, "bytes");
    if (!bytes || !bytes->is_binary())
        return reply(done, NativeReply::failed(QStringLiteral("decode needs the file's bytes")));
    const auto ms = [&args](const char *key) {
        const std::optional<double> v = number(args, key);
        return v && std::isfinite(*v) && *v > 0 ? guint64(std::min(*v, 1e9)) : guint64(0);
    };
    auto kept = std::make_shared<Decoded>();
    kept->windowStart = ms("startMs") * 48;
    kept->windowEnd = std::max(kept->windowStart, std::min(ms("endMs") * 48, kept->windowStart + Decoded::kMostWindow));
    // Decoded to the end on a thread of its own, as the length is measured.
    std::thread([data = bytes->get_binary(), kept, done = std::move(done), post = poster]() mutable {
        GstElement *probe = gst_parse_launch("appsrc name=src format=bytes ! decodebin ! audioconvert ! audioresample"
                                             " ! audio/x-raw,format=F32LE,rate=48000,channels=1,layout=interleaved"
                                             " ! fakesink name=sink sync=false signal-handoffs=true",
                                             nullptr);
        const bool ok =
            decodeToEnd(probe, data, G_CALLBACK(keepDecoded), kept.get(), 30 * GST_SECOND) && kept->count > 0;
        post->post([done = std::move(done), kept, ok]() mutable {
            if (!done)
                return;
            if (!ok)
                return done(NativeReply::failed(QStringLiteral("not a sound file")));
            done(NativeReply::ok(Json{{"lengthMs", qint64(kept->count * 1000 / 48000)},
                                      {"peaks", float32List(kept->peaks.data(), kept->peaks.size())},
                                      {"samples", float32List(kept->window.data(), kept->window.size())}}));
        });
    }).detach();
}

NativeReply Engine::playSound(const Json &args)
{
    const Json *id = json::member(args, "id");
    const Json *bytes = json::member(args, "bytes");
    if (!id || !id->is_number_integer() || !bytes || !bytes->is_binary())
        return NativeReply::failed(QStringLiteral("play needs an id and the file's bytes"));
    if (!ensureMixer())
        return NativeReply::failed(QStringLiteral("no sound output"));
    auto play = std::make_shared<SoundPlay>();
    play->id = id->get<qint64>();
    play->engine = this;
    play->poster = poster;
    const auto ms = [&args](const char *key) {
        const std::optional<double> v = number(args, key);
        return v && std::isfinite(*v) && *v > 0 ? GstClockTime(std::llround(*v)) * GST_MSECOND : GstClockTime(0);
    };
    play->startNs = ms("startMs");
    play->endNs = ms("endMs");
    if (play->endNs > 0 && play->endNs <= play->startNs)
        play->endNs = play->startNs + 1;
    play->volume = std::clamp(number(args, "volume").value_or(1.0), 0.0, 1.0);

    const std::vector<std::uint8_t> &data = bytes->get_binary();
    play->source = gst_element_factory_make("appsrc", nullptr);
    play->decode = gst_element_factory_make("decodebin", nullptr);
    if (!play->source || !play->decode) {
        if (play->source)
            gst_object_unref(play->source);
        if (play->decode)
            gst_object_unref(play->decode);
        return NativeReply::failed(QStringLiteral("no decoder"));
    }
    nameUniquely(play->source, "sound-src-");
    nameUniquely(play->decode, "sound-decode-");
    g_object_set(play->source, "format", GST_FORMAT_BYTES, "is-live", FALSE, nullptr);
    g_signal_connect(play->decode, "pad-added", G_CALLBACK(onDecodedPad), play.get());
    gst_bin_add_many(GST_BIN(pipeline), play->source, play->decode, nullptr);
    gst_element_link(play->source, play->decode);
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, data.size(), nullptr);
    gst_buffer_fill(buffer, 0, data.data(), data.size());
    gst_app_src_push_buffer(GST_APP_SRC(play->source), buffer);
    gst_app_src_end_of_stream(GST_APP_SRC(play->source));
    sounds[play->id] = play;
    auto source = std::make_shared<Ref<GstElement>>(Ref<GstElement>::share(play->source));
    auto decode = std::make_shared<Ref<GstElement>>(Ref<GstElement>::share(play->decode));
    states->run([source, decode] {
        gst_element_sync_state_with_parent(decode->get());
        gst_element_sync_state_with_parent(source->get());
    });
    return NativeReply::ok(true);
}

NativeReply Engine::stopSound(const Json &args)
{
    const Json *id = json::member(args, "id");
    if (id && id->is_number_integer())
        endSound(id->get<qint64>(), false);
    return NativeReply::ok();
}

void Engine::endSound(qint64 id, bool tellEnded)
{
    const auto it = sounds.find(id);
    if (it == sounds.end())
        return; // ended before, or never seen: harmless
    std::shared_ptr<SoundPlay> play = it->second;
    sounds.erase(it);
    play->finished = true;
    if (tellEnded)
        emitEvent(QLatin1String(kSoundEvents), Json{{"event", "ended"}, {"id", id}});
    // Nothing passes the cut any more, so the chain can leave the mixer; it stops on the state
    // thread, which keeps the play (and the probe's data) until then.
    auto pipe = std::make_shared<Ref<GstElement>>(Ref<GstElement>::share(pipeline));
    auto mixerRef = std::make_shared<Ref<GstElement>>(Ref<GstElement>::share(mixer));
    states->run([play, pipe, mixerRef] {
        if (play->mixerPad) {
            if (Ref<GstPad> out(gst_pad_get_peer(play->mixerPad)); out)
                gst_pad_unlink(out.get(), play->mixerPad);
            if (mixerRef->get())
                gst_element_release_request_pad(mixerRef->get(), play->mixerPad);
            gst_object_unref(play->mixerPad);
            play->mixerPad = nullptr;
        }
        std::vector<GstElement *> all{play->source, play->decode};
        all.insert(all.end(), play->tail.begin(), play->tail.end());
        for (GstElement *el : all) {
            gst_element_set_state(el, GST_STATE_NULL);
            gst_bin_remove(GST_BIN(pipe->get()), el);
        }
    });
}

void Engine::soundDuration(const Json &args, Done done)
{
    const Json *bytes = json::member(args, "bytes");
    if (!bytes || !bytes->is_binary())
        return reply(done, NativeReply::failed(QStringLiteral("duration needs the file's bytes")));
    // Decoded to the end on a thread of its own, counting samples: exact for every format.
    std::thread([data = bytes->get_binary(), done = std::move(done), post = poster]() mutable {
        GstElement *probe = gst_parse_launch(
            "appsrc name=src format=bytes ! decodebin ! audioconvert ! audio/x-raw,format=F32LE,channels=1"
            " ! fakesink name=sink sync=false signal-handoffs=true",
            nullptr);
        qint64 ms = 0;
        auto samples = std::make_shared<std::pair<guint64, gint>>(0, 0);
        if (decodeToEnd(probe, data, G_CALLBACK(countDecoded), samples.get(), 10 * GST_SECOND) && samples->second > 0)
            ms = qint64(samples->first * 1000 / guint64(samples->second));
        post->post([done = std::move(done), ms]() mutable {
            if (done)
                done(ms > 0 ? NativeReply::ok(ms) : NativeReply::failed(QStringLiteral("not a sound file")));
        });
    }).detach();
}

} // namespace media::gst
