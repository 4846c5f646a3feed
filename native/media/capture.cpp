// Capture chains of local tracks, branches off their tees, and the sound output.
#include <QLoggingCategory>

#include <chrono>
#include <thread>

#include <silq.h>

#include "engine.h"
#include "screens.h"

Q_DECLARE_LOGGING_CATEGORY(lcMediaNative)

namespace media::gst {

namespace {

// The isolator works on the microphone's pieces before the gain.
GstPadProbeReturn isolate(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    Isolation *isolation = probeShare<Isolation>(data);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer)
        return GST_PAD_PROBE_OK;
    {
        std::lock_guard lock(isolation->mutex);
        if (!isolation->isolator)
            return GST_PAD_PROBE_OK;
    }
    buffer = gst_buffer_make_writable(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READWRITE)) {
        isolation->process(reinterpret_cast<float *>(map.data), map.size / sizeof(float));
        gst_buffer_unmap(buffer, &map);
    }
    return GST_PAD_PROBE_OK;
}

// A buffer's start in samples at 48 kHz of the pipeline's running time, from its pad's segment.
std::optional<std::int64_t> runningSample(GstPad *pad, GstBuffer *buffer)
{
    if (!GST_BUFFER_PTS_IS_VALID(buffer))
        return std::nullopt;
    GstEvent *event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
    if (!event)
        return std::nullopt;
    const GstSegment *segment = nullptr;
    gst_event_parse_segment(event, &segment);
    const guint64 running = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    gst_event_unref(event);
    if (running == GST_CLOCK_TIME_NONE)
        return std::nullopt;
    return std::int64_t(gst_util_uint64_scale_round(running, LoopbackCanceller::kRate, GST_SECOND));
}

// What the output plays (F32, 48 kHz, any number of channels), mixed down as the sound server
// mixes a monitor down to one channel.
GstPadProbeReturn notePlayed(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    auto *loopback = static_cast<std::shared_ptr<LoopbackCanceller> *>(data)->get();
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const std::optional<std::int64_t> at = buffer ? runningSample(pad, buffer) : std::nullopt;
    if (!at)
        return GST_PAD_PROBE_OK;
    int channels = 1;
    if (GstCaps *caps = gst_pad_get_current_caps(pad)) {
        gst_structure_get_int(gst_caps_get_structure(caps, 0), "channels", &channels);
        gst_caps_unref(caps);
    }
    GstMapInfo map;
    if (channels < 1 || !gst_buffer_map(buffer, &map, GST_MAP_READ))
        return GST_PAD_PROBE_OK;
    const auto *in = reinterpret_cast<const float *>(map.data);
    const std::size_t frames = map.size / sizeof(float) / std::size_t(channels);
    thread_local std::vector<float> mono;
    mono.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += in[i * std::size_t(channels) + std::size_t(c)];
        mono[i] = sum / float(channels);
    }
    gst_buffer_unmap(buffer, &map);
    loopback->played(mono.data(), frames, *at);
    return GST_PAD_PROBE_OK;
}

// The shared system sound's 10 ms pieces (F32 mono, 48 kHz), before the gain.
GstPadProbeReturn takeOutPlayed(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    auto *loopback = static_cast<std::shared_ptr<LoopbackCanceller> *>(data)->get();
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const std::optional<std::int64_t> at = buffer ? runningSample(pad, buffer) : std::nullopt;
    if (!at)
        return GST_PAD_PROBE_OK;
    buffer = gst_buffer_make_writable(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READWRITE)) {
        loopback->cancel(reinterpret_cast<float *>(map.data), map.size / sizeof(float), *at);
        gst_buffer_unmap(buffer, &map);
    }
    return GST_PAD_PROBE_OK;
}

void dropLoopback(gpointer data)
{
    delete static_cast<std::shared_ptr<LoopbackCanceller> *>(data);
}

GstPadProbeReturn countFrame(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    auto *c = probeShare<CaptureCounters>(data);
    if (!GST_PAD_PROBE_INFO_BUFFER(info))
        return GST_PAD_PROBE_OK;
    if (c->frames.fetch_add(1) == 0) {
        if (GstCaps *caps = gst_pad_get_current_caps(pad)) {
            const GstStructure *s = gst_caps_get_structure(caps, 0);
            int w = 0, h = 0;
            gst_structure_get_int(s, "width", &w);
            gst_structure_get_int(s, "height", &h);
            c->firstWidth = w;
            c->firstHeight = h;
            gst_caps_unref(caps);
        }
    }
    const qint64 now = qint64(g_get_monotonic_time()) * 1000;
    const qint64 last = c->lastFrameNs.exchange(now);
    if (last > 0) {
        const qint64 gapMs = (now - last) / 1000000;
        if (gapMs >= 250) { // a stall: several frames missing at any usual rate
            c->gapCount += 1;
            c->gapTotalMs += gapMs;
            qint64 seen = c->gapMaxMs;
            while (gapMs > seen && !c->gapMaxMs.compare_exchange_weak(seen, gapMs)) {
            }
        }
    }
    return GST_PAD_PROBE_OK;
}

// A constraint's number: n, {"exact": n}, {"ideal": n}, {"max": n}, or the older mandatory keys.
std::optional<int> sizeConstraint(const Json &video, const char *key, const char *mandatoryKey)
{
    if (const Json *v = json::member(video, key)) {
        if (v->is_number())
            return int(v->get<double>());
        for (const char *k : {"exact", "ideal", "max", "min"})
            if (auto n = number(*v, k))
                return int(*n);
    }
    if (const Json *m = json::member(video, "mandatory"))
        if (auto n = number(*m, mandatoryKey))
            return int(*n);
    return std::nullopt;
}

QByteArray quoted(const QString &s)
{
    QByteArray out = s.toUtf8();
    out.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + out + '"';
}

GstPadProbeReturn unlinkIdle(GstPad *pad, GstPadProbeInfo *, gpointer data)
{
    const std::shared_ptr<Detaching> &request = *static_cast<std::shared_ptr<Detaching> *>(data);
    if (request->fired.exchange(true))
        return GST_PAD_PROBE_REMOVE;
    if (Ref<GstPad> peer(gst_pad_get_peer(pad)); peer)
        gst_pad_unlink(pad, peer.get());
    request->poster->post([request] { request->engine->finishDetach(request); });
    return GST_PAD_PROBE_REMOVE;
}

// Where a capture's end is told: the engine is reached only by work the poster runs.
struct EndWatch
{
    std::shared_ptr<Poster> poster;
    Engine *engine = nullptr;
};

void dropEndWatch(gpointer data)
{
    delete static_cast<EndWatch *>(data);
}

// A capture that ends (a device gone, a portal stream closed) sends its end down its chain.
GstPadProbeReturn noteEnd(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_EOS)
        return GST_PAD_PROBE_OK;
    const auto *watch = static_cast<const EndWatch *>(data);
    auto bin = std::make_shared<Ref<GstElement>>(gst_pad_get_parent_element(pad));
    if (bin->get())
        watch->poster->post([engine = watch->engine, bin] { engine->elementFault(bin->get(), true, QString()); });
    return GST_PAD_PROBE_OK;
}

void dropDetaching(gpointer data)
{
    delete static_cast<std::shared_ptr<Detaching> *>(data);
}

// A capture chain from its description, named uniquely; null with `error` set when it does not
// parse.
GstElement *parseCaptureBin(const QByteArray &description, const char *prefix, QString &error)
{
    GError *err = nullptr;
    GstElement *bin = gst_parse_bin_from_description(description.constData(), TRUE, &err);
    if (!bin) {
        error = QString::fromUtf8(err ? err->message : "no capture chain");
        g_clear_error(&err);
        return nullptr;
    }
    nameUniquely(bin, prefix);
    return bin;
}

} // namespace

GstElement *Engine::startTrack(GstElement *bin)
{
    // The tee is the pipeline's child, beside the capture bin, so that branches (children of the
    // pipeline as well) link to it directly.
    GstElement *tee = gst_element_factory_make("tee", nullptr);
    g_object_set(tee, "allow-not-linked", TRUE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), bin, tee, nullptr);
    if (Ref<GstPad> out(gst_element_get_static_pad(bin, "src")); out)
        gst_pad_add_probe(out.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, noteEnd, new EndWatch{poster, this},
                          dropEndWatch);
    if (!gst_element_link(bin, tee)) {
        removeBin(bin);
        removeBin(tee);
        return nullptr;
    }
    return tee;
}

void Engine::replyWhenStarted(const std::vector<QString> &trackIds, std::function<NativeReply()> made, Done done)
{
    // Each track's chain starts on the state thread, the tee first; the reply waits for all.
    struct Start
    {
        QString trackId;
        QString error;
        std::shared_ptr<Ref<GstElement>> bin;
        std::shared_ptr<Ref<GstElement>> tee;
    };
    std::vector<Start> starts;
    for (const QString &id : trackIds) {
        const LocalTrack &t = localTracks.at(id);
        const QString error = t.kind == u"audio" ? QStringLiteral("NotReadableError: the microphone did not start")
                              : t.desktop        ? QStringLiteral("NotReadableError: the screen capture did not start")
                                                 : QStringLiteral("NotReadableError: the camera did not start");
        starts.push_back({id, error, std::make_shared<Ref<GstElement>>(Ref<GstElement>::share(t.bin)),
                          std::make_shared<Ref<GstElement>>(Ref<GstElement>::share(t.tee))});
    }
    auto pending = std::make_shared<Done>(std::move(done));
    states->run([this, post = poster, starts = std::move(starts), made = std::move(made), pending]() mutable {
        std::optional<QString> failed;
        for (const Start &s : starts)
            if (!failed && (!gst_element_sync_state_with_parent(s.tee->get()) ||
                            !gst_element_sync_state_with_parent(s.bin->get())))
                failed = s.error;
        post->post([this, ids = std::move(starts), failed, made = std::move(made), pending]() mutable {
            if (failed) {
                for (const Start &s : ids)
                    disposeTrack(s.trackId);
                reply(*pending, NativeReply::failed(*failed));
                return;
            }
            reply(*pending, made());
        });
    });
}

void Engine::removeBin(GstElement *bin)
{
    if (!bin)
        return;
    endDetaches(bin);
    Ref<GstElement> held = Ref<GstElement>::share(bin);
    // Out of the pipeline at once (its pads unlinked); it stops on a thread of its own, never the
    // UI thread nor the state thread: a chain's thread may wait inside a connection (until its
    // transport is up) that stops only after it, so stops must not wait on one another.
    if (pipeline && GST_OBJECT_PARENT(bin) == GST_OBJECT(pipeline))
        gst_bin_remove(GST_BIN(pipeline), bin);
    // The call holds the bin until it ran.
    gst_element_call_async(
        held.get(), [](GstElement *element, gpointer) { gst_element_set_state(element, GST_STATE_NULL); }, nullptr,
        nullptr);
}

Branch Engine::attach(GstElement *tee, GstElement *bin)
{
    Branch b{tee, nullptr, bin};
    if (!GST_OBJECT_PARENT(bin))
        gst_bin_add(GST_BIN(pipeline), bin);
    b.teePad = gst_element_request_pad_simple(tee, "src_%u");
    // The branch runs before the tee feeds it. The tee's source keeps pushing from its own thread,
    // and a buffer that reaches a branch still stopped is answered "flushing", which the tee hands
    // back upstream: the source then stops for good, for every branch. Both on the state thread,
    // after the start of the tee's track.
    auto branch = std::make_shared<Ref<GstElement>>(Ref<GstElement>::share(bin));
    auto pad = std::make_shared<Ref<GstPad>>(Ref<GstPad>::share(b.teePad));
    states->run([branch, pad] {
        gst_element_sync_state_with_parent(branch->get());
        Ref<GstPad> sink(gst_element_get_static_pad(branch->get(), "sink"));
        if (!sink || gst_pad_link(pad->get(), sink.get()) != GST_PAD_LINK_OK)
            qCWarning(lcMediaNative) << "a branch did not link to its source";
    });
    return b;
}

void Engine::detach(Branch &b, std::function<void()> then, bool keepBin)
{
    if (!b.teePad) {
        if (!keepBin)
            removeBin(b.bin);
        b = {};
        if (then)
            then();
        return;
    }
    auto request = std::make_shared<Detaching>();
    request->poster = poster;
    request->engine = this;
    request->tee = Ref<GstElement>::share(b.tee);
    request->teePad = Ref<GstPad>(b.teePad); // the branch's reference
    request->bin = b.bin;
    request->keepBin = keepBin;
    request->then = std::move(then);
    detaching.push_back(request);
    // After the branch's link (the state thread's order); the probe's data goes with the probe.
    states->run([request] {
        if (request->fired)
            return;
        request->probe = gst_pad_add_probe(request->teePad.get(), GST_PAD_PROBE_TYPE_IDLE, unlinkIdle,
                                           new std::shared_ptr<Detaching>(request), dropDetaching);
    });
    b = {};
}

void Engine::finishDetach(const std::shared_ptr<Detaching> &request)
{
    std::erase(detaching, request);
    gst_element_release_request_pad(request->tee.get(), request->teePad.get());
    if (!request->keepBin)
        removeBin(request->bin);
    if (auto then = std::move(request->then))
        then();
}

void Engine::endDetaches(GstElement *tee)
{
    std::vector<std::shared_ptr<Detaching>> ending;
    for (const auto &request : detaching)
        if (request->tee.get() == tee)
            ending.push_back(request);
    if (ending.empty())
        return;
    // The tee stops: an idle probe still waiting on its pads would never run. Ends on the state
    // thread (where the probes were put), then here.
    states->run([ending] {
        for (const auto &request : ending) {
            if (request->fired.exchange(true))
                continue;
            if (request->probe)
                gst_pad_remove_probe(request->teePad.get(), request->probe);
            if (Ref<GstPad> peer(gst_pad_get_peer(request->teePad.get())); peer)
                gst_pad_unlink(request->teePad.get(), peer.get());
            request->poster->post([request] { request->engine->finishDetach(request); });
        }
    });
}

GstElement *Engine::ensureMixer()
{
    if (mixer || !pipeline)
        return mixer;
    mixer = gst_element_factory_make("audiomixer", "mixer");
    if (!mixer)
        return nullptr;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(mixer), "ignore-inactive-pads"))
        g_object_set(mixer, "ignore-inactive-pads", TRUE, nullptr);
    gst_util_set_object_arg(G_OBJECT(mixer), "start-time-selection", "first");
    g_object_set(mixer, "output-buffer-duration", guint64(kMixerPieceMs) * GST_MSECOND, nullptr);
    GstElement *convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement *resample = gst_element_factory_make("audioresample", nullptr);
    // One format on the way out, so that what it plays can be noted for a shared system sound.
    GstElement *format = gst_element_factory_make("capsfilter", nullptr);
    GstCaps *caps = gst_caps_from_string("audio/x-raw,format=F32LE,rate=48000,layout=interleaved");
    g_object_set(format, "caps", caps, nullptr);
    gst_caps_unref(caps);
    output = gst_element_factory_make("pulsesink", "output");
    if (!outputDevice.isEmpty())
        g_object_set(output, "device", outputDevice.toUtf8().constData(), nullptr);
    // Not asynchronous: a sink that waits to preroll would take the whole running pipeline back
    // to paused. The same holds for every sink added later.
    g_object_set(output, "client-name", "Vebrin", "async", FALSE, "buffer-time", kOutputBufferUs, "latency-time",
                 kOutputPieceUs, nullptr);
    // The mixer is never left without an input: once its last input went, the next one to link
    // could find it ended for good (it ends its stream when the pad it waited on came while it
    // had none), and no remote track played again. A live silence holds one pad while the
    // output lives.
    GstElement *silence = gst_element_factory_make("audiotestsrc", nullptr);
    g_object_set(silence, "is-live", TRUE, "samplesperbuffer", kSilencePieceSamples, nullptr);
    gst_util_set_object_arg(G_OBJECT(silence), "wave", "silence");
    GstElement *silenceFormat = gst_element_factory_make("capsfilter", nullptr);
    GstCaps *silenceCaps = gst_caps_from_string("audio/x-raw,format=F32LE,rate=48000,channels=1,layout=interleaved");
    g_object_set(silenceFormat, "caps", silenceCaps, nullptr);
    gst_caps_unref(silenceCaps);
    gst_bin_add_many(GST_BIN(pipeline), silence, silenceFormat, mixer, convert, resample, format, output, nullptr);
    gst_element_link_many(mixer, convert, resample, format, output, nullptr);
    gst_element_link_many(silence, silenceFormat, mixer, nullptr);
    outputPad = gst_element_get_static_pad(output, "sink");
    logFirstBuffer(outputPad, "the sound output");
    gst_pad_add_probe(outputPad, GST_PAD_PROBE_TYPE_BUFFER, notePlayed,
                      new std::shared_ptr<LoopbackCanceller>(loopback), dropLoopback);
    // Started from the sink back (startOutput): the silence last, once the mixer runs.
    outputChain = {silence, silenceFormat, mixer, convert, resample, format, output};
    startOutput();
    return mixer;
}

void Engine::startOutput()
{
    // The sink first, so that nothing reaches an element that is not running yet; remote tracks
    // link to the mixer only once it runs (outputReady).
    std::vector<std::shared_ptr<Ref<GstElement>>> chain;
    for (auto it = outputChain.rbegin(); it != outputChain.rend(); ++it)
        chain.push_back(std::make_shared<Ref<GstElement>>(Ref<GstElement>::share(*it)));
    states->run(
        [chain, ready = outputReady, pipe = std::make_shared<Ref<GstElement>>(Ref<GstElement>::share(pipeline))] {
            for (const auto &e : chain)
                if (!gst_element_sync_state_with_parent(e->get()))
                    qCWarning(lcMediaNative) << "the sound output did not start";
            // The pipeline's latency (fixed, see initialize) reaches sinks only when it is handed out.
            gst_bin_recalculate_latency(GST_BIN(pipe->get()));
            ready->open();
        });
}

void Engine::restartOutput()
{
    outputFailed = false;
    // The failed chain (its state cannot be trusted: its sink's connection is gone) leaves the
    // pipeline and stops aside; a new one takes its place, and the remote tracks' chains feed it
    // once it runs. A chain whose thread stopped on the failure plays again only when made anew
    // (the playout watch rebuilds the room then).
    std::vector<std::shared_ptr<Ref<GstPad>>> feeds;
    for (auto &[id, t] : remoteTracks) {
        if (!t.bin || !t.volume)
            continue;
        auto out = std::make_shared<Ref<GstPad>>(gst_element_get_static_pad(t.bin, "src"));
        if (!out->get())
            continue;
        if (Ref<GstPad> fed(gst_pad_get_peer(out->get())); fed) {
            gst_pad_unlink(out->get(), fed.get());
            gst_element_release_request_pad(mixer, fed.get());
        }
        feeds.push_back(std::move(out));
    }
    Ref<GstPad> oldPad(std::exchange(outputPad, nullptr));
    holdProbe = 0;
    const std::vector<GstElement *> failed = std::exchange(outputChain, {});
    for (GstElement *e : failed)
        removeBin(e);
    mixer = output = nullptr;
    if (!ensureMixer())
        return;
    auto to = std::make_shared<Ref<GstElement>>(Ref<GstElement>::share(mixer));
    // After the new output's start on the state thread.
    states->run([feeds, to] {
        for (const auto &out : feeds) {
            Ref<GstPad> pad(gst_element_request_pad_simple(to->get(), "sink_%u")); // the mixer keeps it
            if (gst_pad_link(out->get(), pad.get()) != GST_PAD_LINK_OK)
                qCWarning(lcMediaNative) << "a remote track did not link to the new sound output";
        }
    });
}

std::optional<QString> Engine::makeAudioTrack(const QString &deviceId, QString &error, bool systemSound)
{
    QByteArray source;
    QString label = QStringLiteral("Default");
    if (systemSound) {
        // What the default output plays, from the sound server's monitor of it.
        source = "pulsesrc device=@DEFAULT_MONITOR@ buffer-time=200000 latency-time=10000";
        label = QStringLiteral("System sound");
    } else if (deviceId.startsWith(u"test:tone:")) {
        bool ok = false;
        const double hz = deviceId.mid(10).toDouble(&ok);
        if (!options.testDevices || !ok || hz <= 0) {
            error = QStringLiteral("Overconstrained");
            return std::nullopt;
        }
        source = "audiotestsrc is-live=true wave=sine volume=0.3 samplesperbuffer=480 freq=" + QByteArray::number(hz);
        label = QStringLiteral("Test tone");
    } else if (!deviceId.isEmpty() && deviceId != u"default") {
        bool found = false;
        const Json sources = getSources().value["sources"];
        for (const auto &d : sources)
            if (d["kind"] == "audioinput" && QString::fromStdString(d["deviceId"].get<std::string>()) == deviceId) {
                found = true;
                label = QString::fromStdString(d["label"].get<std::string>());
            }
        if (!found) {
            error = QStringLiteral("Overconstrained");
            return std::nullopt;
        }
        source = "pulsesrc device=" + quoted(deviceId);
    } else {
        source = "pulsesrc";
    }
    const QByteArray description = source +
                                   " ! audioconvert ! audioresample"
                                   " ! audio/x-raw,format=F32LE,rate=48000,channels=1,layout=interleaved"
                                   " ! audiobuffersplit output-buffer-duration=" +
                                   (systemSound ? kSystemSoundPieceDuration : kMicPieceDuration) +
                                   " ! volume name=gain ! level audio-level-meta=true post-messages=false";
    GstElement *bin = parseCaptureBin(description, "capture-audio-", error);
    if (!bin)
        return std::nullopt;
    LocalTrack t;
    t.id = newId("audio-");
    t.kind = QStringLiteral("audio");
    t.label = label;
    t.deviceId = deviceId;
    t.bin = bin;
    t.gain = Ref<GstElement>(gst_bin_get_by_name(GST_BIN(bin), "gain")).get(); // the bin keeps it
    // The system's sound carries what this program plays of the room: that is taken out against
    // what the sound output noted (the output is made first). The voice isolator is for
    // microphones: the rest of the system's sound is sent as it plays.
    if (systemSound && ensureMixer()) {
        Ref<GstPad> gainSink(gst_element_get_static_pad(t.gain, "sink"));
        gst_pad_add_probe(gainSink.get(), GST_PAD_PROBE_TYPE_BUFFER, takeOutPlayed,
                          new std::shared_ptr<LoopbackCanceller>(loopback), dropLoopback);
    } else if (!systemSound) {
        t.isolation = std::make_shared<Isolation>();
        t.isolation->setMode(isolationMode);
        Ref<GstPad> gainSink(gst_element_get_static_pad(t.gain, "sink"));
        addSharedProbe(gainSink.get(), GST_PAD_PROBE_TYPE_BUFFER, isolate, t.isolation);
    }
    t.level = std::make_shared<LevelTap>();
    watchLevel(bin, t.level);
    t.samples = std::make_shared<SampleRing>();
    watchSamples(bin, "src", t.samples);
    if (!systemSound) {
        t.clip = newClipFeed();
        feedClip(bin, "src", t.clip);
    }
    t.settings = Json{{"deviceId", deviceId.isEmpty() ? QStringLiteral("default") : deviceId},
                      {"sampleRate", 48000},
                      {"channelCount", 1}};
    t.tee = startTrack(bin);
    if (!t.tee) {
        error = QStringLiteral("NotReadableError: the microphone did not start");
        return std::nullopt;
    }
    const QString id = t.id;
    localTracks.emplace(id, std::move(t));
    applyClip();
    return id;
}

std::optional<QString> Engine::makeVideoTrack(const QString &deviceId, const Json &constraints, bool desktop,
                                              QString &error, const QByteArray &desktopSource)
{
    QByteArray source;
    QString label;
    std::optional<int> width = sizeConstraint(constraints, "width", "minWidth");
    std::optional<int> height = sizeConstraint(constraints, "height", "minHeight");
    int fps = sizeConstraint(constraints, "frameRate", "minFrameRate").value_or(desktop ? 15 : 30);
    if (desktop && !desktopSource.isEmpty()) {
        if (auto w = number(constraints, "targetWidth"))
            width = int(*w);
        if (auto h = number(constraints, "targetHeight"))
            height = int(*h);
        source = desktopSource;
        label = QStringLiteral("Screen");
    } else if (desktop) {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            error = QStringLiteral("NotSupportedError: no X display to capture");
            return std::nullopt;
        }
        // The chosen screen's area of the display, else the display's first screen.
        const QString sourceId = text(constraints, "sourceId").value_or(QString());
        std::optional<ScreenArea> area = sourceId.isEmpty() ? std::nullopt : desktopScreen(sourceId);
        if (!sourceId.isEmpty() && !area) {
            error = QStringLiteral("NotFoundError: the screen is gone");
            return std::nullopt;
        }
        if (!area) {
            const std::vector<ScreenArea> screens = desktopScreens();
            if (!screens.empty())
                area = screens.front();
        }
        if (auto w = number(constraints, "targetWidth"))
            width = int(*w);
        if (auto h = number(constraints, "targetHeight"))
            height = int(*h);
        // The picture is never made larger than the screen, and keeps the screen's shape.
        if (area && width && height && *width > 0 && *height > 0) {
            const double scale = std::min({1.0, double(*width) / area->width, double(*height) / area->height});
            width = std::max(16, int(area->width * scale) & ~1);
            height = std::max(16, int(area->height * scale) & ~1);
        } else if (area) {
            width = area->width & ~1;
            height = area->height & ~1;
        }
        const Json *cursor = json::member(constraints, "cursor");
        const bool pointer = !cursor || !cursor->is_boolean() || cursor->get<bool>();
        source = QByteArray("ximagesrc use-damage=false show-pointer=") + (pointer ? "true" : "false");
        if (area)
            source += " startx=" + QByteArray::number(area->x) + " starty=" + QByteArray::number(area->y) +
                      " endx=" + QByteArray::number(area->x + area->width - 1) +
                      " endy=" + QByteArray::number(area->y + area->height - 1);
        label = area ? area->name : QStringLiteral("Screen");
    } else {
        width = width.value_or(640);
        height = height.value_or(480);
        QString device = deviceId;
        if (device == u"test:camera") {
            if (!options.testDevices) {
                error = QStringLiteral("Overconstrained");
                return std::nullopt;
            }
            source = "videotestsrc is-live=true pattern=ball";
            label = QStringLiteral("Test camera");
        } else {
            bool found = false;
            const Json sources = getSources().value["sources"];
            for (const auto &d : sources) {
                const QString id = QString::fromStdString(d["deviceId"].get<std::string>());
                if (d["kind"] == "videoinput" && !id.startsWith(u"test:") && (device.isEmpty() || id == device)) {
                    found = true;
                    device = id;
                    label = QString::fromStdString(d["label"].get<std::string>());
                    break;
                }
            }
            if (!found) {
                error = QStringLiteral("Overconstrained");
                return std::nullopt;
            }
            source = "v4l2src device=" + quoted(device);
        }
    }
    fps = std::clamp(fps, 1, 60);
    QByteArray caps = "video/x-raw,format=I420,framerate=" + QByteArray::number(fps) + "/1";
    if (width && height && *width > 0 && *height > 0)
        caps += ",width=" + QByteArray::number(*width) + ",height=" + QByteArray::number(*height) +
                ",pixel-aspect-ratio=1/1";
    const QByteArray description =
        source + " ! videoconvert ! videoscale ! videorate ! " + caps + " ! valve name=valve";
    GstElement *bin = parseCaptureBin(description, "capture-video-", error);
    if (!bin)
        return std::nullopt;
    LocalTrack t;
    t.id = newId(desktop ? "screen-" : "video-");
    t.kind = QStringLiteral("video");
    t.label = label;
    t.deviceId = deviceId;
    t.desktop = desktop;
    t.bin = bin;
    t.valve = Ref<GstElement>(gst_bin_get_by_name(GST_BIN(bin), "valve")).get(); // the bin keeps it
    t.counters = std::make_shared<CaptureCounters>();
    Ref<GstPad> valveSink(gst_element_get_static_pad(t.valve, "sink"));
    addSharedProbe(valveSink.get(), GST_PAD_PROBE_TYPE_BUFFER, countFrame, t.counters);
    t.settings = Json{{"deviceId", deviceId}, {"frameRate", fps}};
    if (width && height) {
        t.settings["width"] = *width;
        t.settings["height"] = *height;
    }
    t.tee = startTrack(bin);
    if (!t.tee) {
        error = desktop ? QStringLiteral("NotReadableError: the screen capture did not start")
                        : QStringLiteral("NotReadableError: the camera did not start");
        return std::nullopt;
    }
    const QString id = t.id;
    localTracks.emplace(id, std::move(t));
    return id;
}

namespace {

// The source a display request names: "sourceId", else "deviceId" as a text or as {"exact": text}.
QString displaySourceId(const Json &video)
{
    if (const Json *source = json::member(video, "sourceId"); source && source->is_string())
        return QString::fromStdString(source->get<std::string>());
    const Json *id = json::member(video, "deviceId");
    if (id && id->is_string())
        return QString::fromStdString(id->get<std::string>());
    if (id && id->is_object())
        if (const Json *exact = json::member(*id, "exact"); exact && exact->is_string())
            return QString::fromStdString(exact->get<std::string>());
    return {};
}

} // namespace

void Engine::getPortalDisplayMedia(const Json &args, Done done)
{
    const Json *c = json::member(args, "constraints");
    const Json video =
        c && c->is_object() && c->contains("video") && (*c)["video"].is_object() ? (*c)["video"] : Json::object();
    const bool window = displaySourceId(video) == u"portal:window";
    const Json *cursor = json::member(video, "cursor");
    const bool pointer = !cursor || !cursor->is_boolean() || cursor->get<bool>();
    // The user picks in the portal's dialog: a person's time, not a call's.
    static constexpr std::chrono::minutes kChoice{5};
    const Json constraints = c ? *c : Json();
    auto pending = std::make_shared<Done>(std::move(done));
    std::thread([this, post = poster, window, pointer, video, constraints, pending] {
        PortalOutcome outcome = openPortalScreen(window, pointer, kChoice);
        post->post([this, outcome = std::move(outcome), video, constraints, pending]() mutable {
            if (!outcome.screen) {
                reply(*pending, NativeReply::failed(outcome.error));
                return;
            }
            const QByteArray source = "pipewiresrc do-timestamp=true always-copy=true fd=" +
                                      QByteArray::number(outcome.screen->pipewireFd()) +
                                      " path=" + QByteArray::number(outcome.screen->node());
            QString error;
            auto id = makeVideoTrack(QString(), video, true, error, source);
            if (!id) {
                std::thread([grant = std::move(outcome.screen)]() mutable { grant.reset(); }).detach();
                reply(*pending, NativeReply::failed(error));
                return;
            }
            localTracks[*id].portal = std::move(outcome.screen);
            displayStream(*id, &constraints, std::move(*pending));
        });
    }).detach();
}

} // namespace media::gst
