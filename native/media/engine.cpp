// The engine's start, its method table, its bus and the faults of its elements.
#include <QLoggingCategory>
#include <QMetaObject>

#include <cstring>

#include <thread>

#include <silq.h>

#include "engine.h"

// Fronts the media engine for calls by method name: each call goes through a gate that joins,
// queues or refuses it depending on how far GStreamer's start has come, then through one dispatch
// routine that answers it or hands it to the matching engine method. The slow start runs on its
// own thread. That thread and the bus handlers reach the engine by posting work to the thread of
// the engine's own object, so the start state, the tables and the sinks are used there without a
// lock. Closing the poster comes first at shutdown, because posted work carries a bare engine
// pointer.
Q_LOGGING_CATEGORY(lcMediaNative, "vebrin.media.native")

namespace media {

GstNativeHalf::GstNativeHalf(Options options) : m_engine(std::make_unique<gst::Engine>(options)) {}

// Defined here, where engine.h has made gst::Engine a complete type, which the unique_ptr needs in
// order to delete it.
GstNativeHalf::~GstNativeHalf() = default;

void GstNativeHalf::invoke(const QString &method, Json arguments, Done done)
{
    m_engine->invoke(method, arguments, std::move(done));
}

// Replaced without a lock. Events read the sink inside posted work, so this must be called on the
// thread that runs that work.
void GstNativeHalf::setEventSink(EventSink sink)
{
    m_engine->eventSink = std::move(sink);
}

void GstNativeHalf::setFrameSink(FrameSink sink)
{
    m_engine->frameSink = std::move(sink);
}

// Copies out the last `most` kept samples, or fewer when the tap holds fewer: with 300 kept and
// 480 asked for, n is 300 and the whole store comes back. An unknown track and a track without a
// tap both give an empty vector. The tap's mutex covers both the size and the copy, so the range
// cannot shift between them.
std::vector<float> GstNativeHalf::remoteAudioSamples(const QString &trackId, std::size_t most) const
{
    auto it = m_engine->remoteTracks.find(trackId);
    if (it == m_engine->remoteTracks.end() || !it->second.tap)
        return {};
    const auto &tap = *it->second.tap;
    std::lock_guard lock(tap.mutex);
    const std::size_t n = std::min(most, tap.kept.size());
    return std::vector<float>(tap.kept.end() - std::ptrdiff_t(n), tap.kept.end());
}

// Reads the tap's atomic counter without taking its mutex. Zero can mean an unknown track, a track
// without a tap or a tap that has counted nothing yet.
qint64 GstNativeHalf::remoteAudioSampleCount(const QString &trackId) const
{
    auto it = m_engine->remoteTracks.find(trackId);
    return it == m_engine->remoteTracks.end() || !it->second.tap ? 0 : it->second.tap->samples.load();
}

// Counts the pipeline's elements by factory name, those inside nested bins included. Elements that
// no factory made are counted together under "bin".
std::map<QString, int> GstNativeHalf::pipelineElements() const
{
    std::map<QString, int> out;
    if (!m_engine->pipeline)
        return out;
    GstIterator *it = gst_bin_iterate_recurse(GST_BIN(m_engine->pipeline));
    GValue item = G_VALUE_INIT;
    for (bool more = true; more;) {
        switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK: {
            auto *element = GST_ELEMENT(g_value_get_object(&item));
            GstElementFactory *factory = gst_element_get_factory(element);
            ++out[factory ? QString::fromUtf8(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)))
                          : QStringLiteral("bin")];
            // The value holds a reference on the element; resetting it releases that reference and
            // leaves the value ready for the next step.
            g_value_reset(&item);
            break;
        }
        case GST_ITERATOR_RESYNC:
            // The pipeline changed during the walk and the iterator starts over, so the counts so
            // far are thrown away; kept, they would count the same elements twice.
            out.clear();
            gst_iterator_resync(it);
            break;
        case GST_ITERATOR_ERROR:
        case GST_ITERATOR_DONE:
            more = false;
            break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return out;
}

// Holds the sound output with a blocking probe whose callback returns OK, which keeps the pad
// blocked until the probe is removed. The probe's id doubles as the state: nonzero means held, so
// asking for the same state twice changes nothing. Without test devices, a mixer or an output pad
// the call does nothing.
void GstNativeHalf::holdOutput(bool held)
{
    auto &e = *m_engine;
    if (!e.options.testDevices || !e.ensureMixer() || !e.outputPad)
        return;
    if (held && !e.holdProbe) {
        e.holdProbe = gst_pad_add_probe(
            e.outputPad, GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM,
            [](GstPad *, GstPadProbeInfo *, gpointer) { return GST_PAD_PROBE_OK; }, nullptr, nullptr);
    } else if (!held && e.holdProbe) {
        gst_pad_remove_probe(e.outputPad, e.holdProbe);
        e.holdProbe = 0;
    }
}

// Clamps the delay to 0 to 1000 ms per frame, so -5 becomes 0 and 5000 becomes 1000. It has an
// effect only with test devices.
void GstNativeHalf::setSlowEncoder(int msPerFrame)
{
    if (m_engine->options.testDevices)
        m_engine->slowEncodeMs->store(std::clamp(msPerFrame, 0, 1000));
}

// Gives the minimum latency that the pipeline reports, turned from nanoseconds into milliseconds:
// 130000000 becomes 130. It is -1 when there is no pipeline or the query is not answered.
double GstNativeHalf::playoutLatencyMs() const
{
    if (!m_engine->pipeline)
        return -1;
    GstQuery *query = gst_query_new_latency();
    double out = -1;
    if (gst_element_query(m_engine->pipeline, query)) {
        gboolean live = FALSE;
        GstClockTime min = 0, max = 0;
        gst_query_parse_latency(query, &live, &min, &max);
        out = double(min) / 1e6;
    }
    gst_query_unref(query);
    return out;
}

namespace gst {

// The work is queued even when the caller is already on the target's thread, so it never runs
// inside the caller. The mutex is held across the queuing: once close() has returned, no other
// thread can still be halfway through a post, and later work is dropped silently.
void Poster::post(std::function<void()> work)
{
    std::lock_guard lock(m_mutex);
    if (m_target)
        QMetaObject::invokeMethod(m_target.data(), std::move(work), Qt::QueuedConnection);
}

void Poster::close()
{
    std::lock_guard lock(m_mutex);
    m_target = nullptr;
}

// The thread starts inside the initializer and uses the mutex, the condition, the queue and the
// ending flag at once, so the class must declare those ahead of m_thread.
StateThread::StateThread() : m_thread([this] { loop(); }) {}

// Ending does not cancel: the loop leaves only once the queue is empty, so the join waits for all
// the work already asked for. The flag is set under the mutex so that the loop cannot miss the
// wake between its check and its wait.
StateThread::~StateThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void StateThread::run(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        m_work.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void StateThread::loop()
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_ending || !m_work.empty(); });
            // The wait ends with an empty queue only when the thread is ending. While work remains
            // it is still taken, even after the flag is set.
            if (m_work.empty())
                return;
            work = std::move(m_work.front());
            m_work.pop_front();
        }
        // Run outside the lock, so that slow work does not hold up callers of run() and work may
        // itself ask for more. One thread takes from the front, so work runs in the order asked
        // for.
        work();
    }
}

DeviceWatch::~DeviceWatch()
{
    // Stopped before the member gives up its reference. The monitor is null when GStreamer failed
    // to start, since none is made then.
    if (monitor)
        gst_device_monitor_stop(monitor.get());
}

Isolation::~Isolation()
{
    silq_isolator_destroy(isolator);
}

// A negative mode turns isolation off by leaving no isolator. The new one is built before the lock
// is taken, so process() waits only for the swap; the old one is destroyed under the lock, when no
// process() call can be using it.
void Isolation::setMode(int mode)
{
    silq_isolator *made = mode >= 0 ? silq_isolator_create(mode) : nullptr;
    std::lock_guard lock(mutex);
    silq_isolator_destroy(isolator);
    isolator = made;
}

// Works in place and only on whole frames. Were a frame 480 samples, a count of 960 would make two
// calls, at 0 and 480, while 700 would leave the samples untouched. Holding the lock for the whole
// run keeps one isolator for all its frames.
void Isolation::process(float *samples, std::size_t count)
{
    const std::size_t frame = silq_frame_samples();
    std::lock_guard lock(mutex);
    if (!isolator || count == 0 || count % frame != 0)
        return;
    for (std::size_t at = 0; at < count; at += frame)
        silq_isolator_process_frame_f32(isolator, samples + at, frame);
}

namespace {

// What a bus handler posts through: the engine is reached only by work the poster runs.
struct BusHook
{
    std::shared_ptr<Poster> poster;
    Engine *engine = nullptr;
};

// The bus calls this when it lets go of its handler; each bus has a hook of its own, so nothing
// else frees it.
void dropBusHook(gpointer data)
{
    delete static_cast<BusHook *>(data);
}

// The pipeline's child that holds `object` (itself when it is one); none for the pipeline.
GstElement *topChild(GstObject *object)
{
    // Climbs until the parent is the pipeline. For a fault in an encoder inside a sender's bin,
    // the first step moves from the encoder to the bin, and the second finds the pipeline above it
    // and returns the bin, which is the pointer elementFault compares with. An object that is in
    // no pipeline ends at a null parent and gives none.
    GstObject *at = object;
    while (at) {
        GstObject *parent = GST_OBJECT_PARENT(at);
        if (!parent)
            return nullptr;
        if (GST_IS_PIPELINE(parent))
            return GST_IS_ELEMENT(at) ? GST_ELEMENT(at) : nullptr;
        at = parent;
    }
    return nullptr;
}

// A sync handler runs on whichever thread posted the message, often a streaming thread, so it only
// logs and posts and does not touch the engine's tables. Warnings are logged but go no further;
// errors and ends of stream are passed on.
GstBusSyncReply pipelineBusMessage(GstBus *, GstMessage *message, gpointer data)
{
    const auto *hook = static_cast<const BusHook *>(data);
    const auto type = GST_MESSAGE_TYPE(message);
    // The sound output's state: an output that never reaches playing holds every chain behind it.
    if (type == GST_MESSAGE_STATE_CHANGED && lcMediaNative().isDebugEnabled() &&
        (std::strcmp(GST_OBJECT_NAME(GST_MESSAGE_SRC(message)), "output") == 0 ||
         std::strcmp(GST_OBJECT_NAME(GST_MESSAGE_SRC(message)), "mixer") == 0)) {
        GstState from = GST_STATE_VOID_PENDING, to = GST_STATE_VOID_PENDING, pending = GST_STATE_VOID_PENDING;
        gst_message_parse_state_changed(message, &from, &to, &pending);
        qCDebug(lcMediaNative).noquote() << GST_OBJECT_NAME(GST_MESSAGE_SRC(message))
                                         << gst_element_state_get_name(from) << "->" << gst_element_state_get_name(to)
                                         << "pending" << gst_element_state_get_name(pending);
    }
    // Stays empty for an end of stream, so the fault reported for one carries an empty message.
    QString text;
    if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_WARNING) {
        GError *error = nullptr;
        gchar *debug = nullptr;
        if (type == GST_MESSAGE_ERROR)
            gst_message_parse_error(message, &error, &debug);
        else
            gst_message_parse_warning(message, &error, &debug);
        qCWarning(lcMediaNative).noquote()
            << GST_OBJECT_NAME(GST_MESSAGE_SRC(message)) << (error ? error->message : "") << (debug ? debug : "");
        text = QString::fromUtf8(error ? error->message : "");
        // Parsing hands over both the error and the debug string, so both are freed here, after
        // the text has been copied.
        g_clear_error(&error);
        g_free(debug);
    }
    // An error or the end of a stream of one of the engine's chains: the engine hears which.
    if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_EOS) {
        if (GstElement *top = topChild(GST_MESSAGE_SRC(message))) {
            // The reference keeps the element alive until the posted work has run. elementFault
            // compares addresses, and a freed element's address could by then belong to a new one.
            // The shared pointer lets the closure be copied, as std::function requires, without
            // taking further references.
            auto held = std::make_shared<Ref<GstElement>>(Ref<GstElement>::share(top));
            const bool ended = type == GST_MESSAGE_EOS;
            hook->poster->post(
                [engine = hook->engine, held, ended, text] { engine->elementFault(held->get(), ended, text); });
        }
    }
    // A handler that answers GST_BUS_DROP owns the message and must release it. Dropping also
    // keeps messages from piling up on a bus that nobody reads.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

// Added, removed and changed devices all give the same event, without saying which device it was;
// a listener has to ask for the sources again.
GstBusSyncReply deviceBusMessage(GstBus *, GstMessage *message, gpointer data)
{
    const auto type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_DEVICE_ADDED || type == GST_MESSAGE_DEVICE_REMOVED || type == GST_MESSAGE_DEVICE_CHANGED) {
        const auto *hook = static_cast<const BusHook *>(data);
        hook->poster->post([engine = hook->engine] {
            engine->emitEvent(channels::kGlobal, Json{{"event", "onDeviceChange"}});
        });
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
}

} // namespace

Engine::Engine(GstNativeHalf::Options o) : options(o), poster(std::make_shared<Poster>(&ui)) {}

Engine::~Engine()
{
    // Must come before any teardown: work posted by a bus handler or the start thread carries a
    // bare engine pointer, and after this no more of it can be queued.
    poster->close();
    // Stopped first: no streaming thread holds a state change of the state thread after this.
    if (pipeline)
        gst_element_set_state(pipeline, GST_STATE_NULL);
    // The state changes asked for run out (they post nothing now), then the thread ends.
    states.reset();
    // What still waits for its pad to be idle never hears it now: the probe goes with its data.
    for (const auto &request : detaching)
        if (!request->fired.exchange(true) && request->probe)
            gst_pad_remove_probe(request->teePad.get(), request->probe);
    detaching.clear();
    // Once more: what the state thread started meanwhile stops with the rest.
    if (pipeline)
        gst_element_set_state(pipeline, GST_STATE_NULL);
    peers.clear(); // their transceivers, webrtcbin's pads and data channels
    // The members are cleared at once, but the references go at the end of the scope, in reverse
    // order: the monitor is reset first, then the pipeline is released, then the pad.
    Ref<GstPad> pad(std::exchange(outputPad, nullptr));
    Ref<GstElement> owned(std::exchange(pipeline, nullptr));
    monitor.reset();
}

// Takes the callback out of `done`, leaving it empty, so a call is answered once. The answer is
// posted, so a caller never hears it from inside its own invoke; after the poster closes it is
// dropped. An empty callback is ignored.
void Engine::reply(Done &done, NativeReply r)
{
    if (!done)
        return;
    poster->post([d = std::move(done), r = std::move(r)]() mutable { d(std::move(r)); });
}

// The sink is looked up when the work runs, not when the event is emitted, so an event already
// queued goes to the sink set by then, or nowhere if there is none.
void Engine::emitEvent(const QString &channel, Json event)
{
    poster->post([this, channel, e = std::move(event)] {
        if (eventSink)
            eventSink(channel, e);
    });
}

// Adds milliseconds and microseconds as nanosecond clock times. A negative jitter buffer setting
// counts as 0; cast as it is, it would become a huge unsigned time.
GstClockTime Engine::playoutLatency() const
{
    // The sound server's share is the sound it holds: with less, sound is lost at the output; a
    // piece more on top only delays every voice.
    return GstClockTime(std::max(0, options.jitterBufferMs) + kMixerPieceMs) * GST_MSECOND +
           GstClockTime(kOutputBufferUs) * GST_USECOND;
}

// One counter serves all prefixes: with nextId at 7, the prefix "x" gives "x7" and the next id
// ends in 8, whatever its prefix.
QString Engine::newId(const char *prefix)
{
    return QString::fromLatin1(prefix) + QString::number(nextId++);
}

// Null both when the argument is missing and when no connection has that id; callers cannot tell
// the two apart.
Peer *Engine::peer(const Json &args)
{
    auto id = text(args, "peerConnectionId");
    if (!id)
        return nullptr;
    auto it = peers.find(*id);
    return it == peers.end() ? nullptr : it->second.get();
}

void Engine::initialize(const Json &, Done done)
{
    if (init == Init::Done) {
        reply(done, NativeReply::ok());
        return;
    }
    // Calls that arrive while the start is running only join the waiters, and one start answers
    // them all. A failed start sets the state back to None, so a later call tries again.
    initWaiters.push_back(std::move(done));
    if (init == Init::Running)
        return;
    init = Init::Running;
    // GStreamer's start (the plug-in registry) and the DTLS certificate that every connection
    // shares (made by the first DTLS element, 170-600 ms) are paid here, off the UI thread.
    std::thread([this, post = poster] {
        // The screen portal is asked here too: it is a bus round trip.
        const std::uint32_t types = portalCaptureWanted() ? portalSourceTypes() : 0;
        GError *error = nullptr;
        bool ok = gst_init_check(nullptr, nullptr, &error);
        QString message = error ? QString::fromUtf8(error->message) : QString();
        g_clear_error(&error);
        // Held by the delivery below: should the engine be gone by then, the monitor stops with it.
        auto made = std::make_shared<DeviceWatch>();
        if (ok) {
            if (GstElement *warm = gst_element_factory_make("dtlssrtpdec", nullptr)) {
                Ref<GstElement> sunk(GST_ELEMENT(gst_object_ref_sink(warm)));
            }
            made->monitor.reset(gst_device_monitor_new());
            // Filters have to be added before the monitor starts. The handler is set before the
            // start too, so that no device message lands on the bus without one.
            GstDeviceMonitor *m = made->monitor.get();
            gst_device_monitor_add_filter(m, "Audio/Source", nullptr);
            gst_device_monitor_add_filter(m, "Audio/Sink", nullptr);
            gst_device_monitor_add_filter(m, "Video/Source", nullptr);
            Ref<GstBus> bus(gst_device_monitor_get_bus(m));
            gst_bus_set_sync_handler(bus.get(), deviceBusMessage, new BusHook{post, this}, dropBusHook);
            gst_device_monitor_start(m);
        }
        // From here on the work runs on the engine's thread, where the members may be set.
        post->post([this, ok, message, made, types]() mutable {
            monitor = std::move(made);
            portalTypes = types;
            if (ok) {
                pipeline = gst_pipeline_new("vebrin-media");
                Ref<GstBus> bus(gst_pipeline_get_bus(GST_PIPELINE(pipeline)));
                gst_bus_set_sync_handler(bus.get(), pipelineBusMessage, new BusHook{poster, this}, dropBusHook);
                // Fixed rather than asked of the sinks: the pipeline asks them only when it starts
                // (empty then), and the sound output can tell its own only once it plays; a sink
                // left at none plays every buffer late and drops part of it.
                gst_pipeline_set_latency(GST_PIPELINE(pipeline), playoutLatency());
                // Set playing while still empty.
                ok = gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
            }
            init = ok ? Init::Done : Init::None;
            auto waiters = std::move(initWaiters);
            initWaiters.clear();
            for (auto &w : waiters)
                reply(w, ok ? NativeReply::ok()
                            : NativeReply::failed(message.isEmpty() ? QStringLiteral("GStreamer did not start")
                                                                    : message));
            // The waiters' answers were posted above, ahead of those from the queued calls, which
            // now run in the order they came. After a failed start each of them gets an error
            // instead of staying unanswered.
            auto pending = std::move(queued);
            queued.clear();
            for (auto &q : pending) {
                if (ok)
                    runInitialized(q.method, q.args, std::move(q.done));
                else
                    reply(q.done, NativeReply::failed(QStringLiteral("not initialized")));
            }
        });
    }).detach();
}

// The gate in front of every method: initialize passes in any state, other calls are queued while
// the start runs, refused before it or after it failed, and run directly once it is done.
void Engine::invoke(const QString &method, const Json &args, Done done)
{
    if (method == u"initialize") {
        initialize(args, std::move(done));
        return;
    }
    if (init == Init::Running) {
        queued.push_back({method, args, std::move(done)});
        return;
    }
    if (init == Init::None) {
        reply(done, NativeReply::failed(QStringLiteral("not initialized")));
        return;
    }
    runInitialized(method, args, std::move(done));
}

// Each path uses `done` once: either reply() posts the result, or the callback moves on to a
// method that answers later.
void Engine::runInitialized(const QString &m, const Json &args, Done done)
{
    // Methods of no connection.
    if (m == u"createPeerConnection")
        return reply(done, createPeer(args));
    if (m == u"getUserMedia")
        return getUserMedia(args, std::move(done));
    if (m == u"getDisplayMedia") {
        if (portalCaptureWanted())
            return getPortalDisplayMedia(args, std::move(done));
        return getDisplayMedia(args, std::move(done));
    }
    if (m == u"getSources")
        return reply(done, getSources());
    if (m == u"selectAudioOutput")
        return reply(done, selectAudioOutput(args));
    if (m == u"selectAudioInput") {
        inputDevice = text(args, "deviceId").value_or(QString());
        return reply(done, NativeReply::ok());
    }
    if (m == u"setVolume")
        return reply(done, setVolume(args));
    if (m == u"mediaStreamTrackSetEnable")
        return reply(done, setTrackEnabled(args));
    if (m == u"trackDispose")
        return reply(done, disposeTrack(text(args, "trackId").value_or(QString())));
    if (m == u"streamDispose")
        return reply(done, disposeStream(text(args, "streamId").value_or(QString())));
    if (m == u"getRtpReceiverCapabilities") {
        // Any kind other than "audio", a missing one included, gets the video answer.
        const bool audio = text(args, "kind").value_or(QString()) == u"audio";
        Json codec = audio ? Json{{"mimeType", "audio/opus"},
                                  {"clockRate", 48000},
                                  {"channels", 2},
                                  {"sdpFmtpLine", "minptime=10;useinbandfec=1"}}
                           : Json{{"mimeType", "video/VP8"}, {"clockRate", 90000}};
        Json ext = Json::array();
        if (audio)
            ext.push_back(Json{{"uri", "urn:ietf:params:rtp-hdrext:ssrc-audio-level"}});
        return reply(done, NativeReply::ok(Json{{"codecs", Json::array({codec})},
                                                {"headerExtensions", ext},
                                                {"fecMechanisms", Json::array()}}));
    }
    if (m == u"getDesktopSources")
        return reply(done, desktopSources());
    if (m == u"updateDesktopSources")
        return reply(done, NativeReply::ok(Json{{"result", true}}));
    if (m == u"getDesktopCaptureSize")
        return reply(done, desktopCaptureSize(args));
    if (m == u"getDesktopCaptureCapabilities")
        return reply(done, NativeReply::ok(
                               Json{{"patchedLibwebrtc", false}, {"wgcWindow", false}, {"scalesToConstraints", true}}));
    if (m == u"getDesktopCaptureGaps")
        return reply(done, desktopCaptureGaps(args));
    if (m == u"createVideoRenderer")
        return reply(done, createRenderer());
    if (m == u"videoRendererSetSrcObject")
        return reply(done, setRendererSource(args));
    if (m == u"videoRendererSetMaxFps")
        return reply(done, setRendererMaxFps(args));
    if (m == u"videoRendererDispose")
        return reply(done, disposeRenderer(args));
    if (m == u"audioProcessing/setEnabled")
        return reply(done, setAudioProcessing(args));
    if (m == u"soundOutput/play")
        return reply(done, playSound(args));
    if (m == u"soundOutput/stop")
        return reply(done, stopSound(args));
    if (m == u"soundOutput/duration")
        return soundDuration(args, std::move(done));
    if (m == u"soundOutput/decode")
        return decodeSound(args, std::move(done));
    // Cuts the prefix off, so "clipBuffer/start" reaches clipCall as "start".
    if (m.startsWith(u"clipBuffer/"))
        return reply(done, clipCall(m.mid(int(std::strlen("clipBuffer/"))), args));
    if (m == u"voiceLevels/start")
        return reply(done, startLevelTap(args));
    if (m == u"voiceLevels/stop")
        return reply(done, stopLevelTap(args));
    if (m == u"voiceLevels/read")
        return reply(done, readLevelTaps(args));
    if (m == u"videoTrack/setBackgroundEffect")
        return reply(done, setBackgroundEffect(args));
    if (m == u"videoTrack/backgroundEffectSupported")
        return reply(done, backgroundEffectSupported());

    // Methods of one connection.
    static const QStringList peerMethods = {"createOffer",
                                            "createAnswer",
                                            "setLocalDescription",
                                            "setRemoteDescription",
                                            "getLocalDescription",
                                            "getRemoteDescription",
                                            "addCandidate",
                                            "restartIce",
                                            "setConfiguration",
                                            "getSignalingState",
                                            "getConnectionState",
                                            "addTrack",
                                            "removeTrack",
                                            "addTransceiver",
                                            "getSenders",
                                            "getReceivers",
                                            "getStats",
                                            "createDataChannel",
                                            "peerConnectionClose",
                                            "peerConnectionDispose",
                                            "rtpSenderReplaceTrack",
                                            "rtpSenderSetParameters",
                                            "setCodecPreferences",
                                            "dataChannelSend",
                                            "dataChannelGetBufferedAmount"};
    // Checked before the connection is looked up, so an unknown method is reported as missing
    // whatever id came with it.
    if (!peerMethods.contains(m))
        return reply(done, NativeReply::missing(m));
    // Handled ahead of the lookup, so disposing of a connection that is already gone is answered
    // with success, not "not found".
    if (m == u"peerConnectionDispose") {
        disposePeer(text(args, "peerConnectionId").value_or(QString()));
        return reply(done, NativeReply::ok());
    }
    Peer *p = peer(args);
    if (!p)
        return reply(done, NativeReply::failed(QStringLiteral("peerConnection not found")));
    // A closed connection stays in the table until it is disposed of. State queries answer from
    // the flag without asking webrtcbin, a second close succeeds and statistics are empty.
    // getSenders falls through to the normal branch and still lists the senders; other methods
    // fail.
    if (p->closed) {
        if (m == u"getSignalingState" || m == u"getConnectionState")
            return reply(done, NativeReply::ok(Json{{"state", "closed"}}));
        if (m == u"peerConnectionClose" || m == u"getLocalDescription" || m == u"getRemoteDescription")
            return reply(done, NativeReply::ok());
        if (m == u"getStats")
            return reply(done, NativeReply::ok(Json{{"stats", Json::array()}}));
        if (m != u"getSenders")
            return reply(done, NativeReply::failed(QStringLiteral("the peer connection is closed")));
    }
    // Stands in for a missing constraints or description argument, so the methods below receive an
    // empty object.
    const Json noMap = Json::object();
    if (m == u"createOffer" || m == u"createAnswer") {
        const Json *c = json::member(args, "constraints");
        return createDescription(*p, m == u"createOffer", c ? *c : noMap, std::move(done));
    }
    if (m == u"setLocalDescription" || m == u"setRemoteDescription") {
        const Json *d = json::member(args, "description");
        return setDescription(*p, m == u"setLocalDescription", d ? *d : noMap, std::move(done));
    }
    if (m == u"getLocalDescription" || m == u"getRemoteDescription")
        return reply(done, getDescription(*p, m == u"getLocalDescription"));
    if (m == u"addCandidate")
        return reply(done, addCandidate(*p, args));
    if (m == u"restartIce" || m == u"setConfiguration") {
        if (const Json *c = json::member(args, "configuration"))
            p->configuration = *c;
        return reply(done, NativeReply::ok());
    }
    if (m == u"getSignalingState" || m == u"getConnectionState") {
        const bool signaling = m == u"getSignalingState";
        // Both properties are enums, which g_object_get writes as an int; the cast to the right
        // enum follows once the name is chosen.
        gint state = 0;
        g_object_get(p->webrtc, signaling ? "signaling-state" : "connection-state", &state, nullptr);
        const char *name = signaling ? signalingName(GstWebRTCSignalingState(state))
                                     : connectionName(GstWebRTCPeerConnectionState(state));
        return reply(done, NativeReply::ok(Json{{"state", name}}));
    }
    if (m == u"addTrack")
        return reply(done, addTrack(*p, args));
    if (m == u"removeTrack")
        return reply(done, removeTrack(*p, args));
    if (m == u"addTransceiver")
        return reply(done, addTransceiver(*p, args));
    if (m == u"getSenders") {
        Json list = Json::array();
        for (const auto &s : p->senders)
            list.push_back(senderMap(s));
        return reply(done, NativeReply::ok(Json{{"senders", list}}));
    }
    if (m == u"getReceivers") {
        Json list = Json::array();
        GArray *all = nullptr;
        g_signal_emit_by_name(p->webrtc, "get-transceivers", &all);
        for (guint i = 0; all && i < all->len; ++i) {
            auto *t = g_array_index(all, GstWebRTCRTPTransceiver *, i);
            Json r = receiverMapFor(*p, t);
            // A transceiver for which there is no receiver map is left out of the list.
            if (!r.is_null())
                list.push_back(r);
        }
        // The signal hands the array over to the caller, so it is released here; a null array
        // gives an empty list.
        if (all)
            g_array_unref(all);
        return reply(done, NativeReply::ok(Json{{"receivers", list}}));
    }
    if (m == u"getStats")
        return getStats(*p, args, std::move(done));
    if (m == u"createDataChannel")
        return reply(done, createDataChannel(*p, args));
    if (m == u"peerConnectionClose")
        return reply(done, closePeer(*p));
    if (m == u"rtpSenderReplaceTrack")
        return reply(done, replaceTrack(*p, args));
    if (m == u"rtpSenderSetParameters")
        return reply(done, setSenderParameters(*p, args));
    if (m == u"setCodecPreferences")
        return reply(done, setCodecPreferences(*p, args));
    if (m == u"dataChannelSend")
        return reply(done, sendData(*p, args));
    // The last name on the list has no test of its own. A method added to peerMethods without a
    // branch above would land here and be answered with a buffered amount.
    return reply(done, bufferedAmount(*p, args));
}

// Finds the owner of the failed chain by comparing addresses: local tracks, then senders, then the
// output chain, then remote tracks. The first match is reported and ends the search.
void Engine::elementFault(GstElement *top, bool ended, const QString &message)
{
    Json fault{{"event", "onMediaFault"}, {"reason", ended ? "ended" : "error"}, {"message", message}};
    for (auto &[id, t] : localTracks)
        if (t.bin == top || t.tee == top) {
            // One failure can post several messages, such as an error followed by an end of
            // stream; only the first is reported for a track.
            if (std::exchange(t.faulted, true))
                return;
            fault["part"] = "capture";
            fault["trackId"] = id;
            fault["kind"] = t.kind;
            emitEvent(channels::kGlobal, std::move(fault));
            return;
        }
    for (auto &[pcId, p] : peers)
        for (auto &sender : p->senders)
            if (sender.branch.bin && sender.branch.bin == top) {
                // Remembers which chain failed instead of a plain flag, so repeats from the same
                // bin are silent while a new bin built for the sender can report its own fault.
                if (std::exchange(sender.faultedChain, top) == top)
                    return;
                fault["part"] = "encoder";
                fault["trackId"] = sender.trackId;
                fault["kind"] = sender.kind;
                fault["peerConnectionId"] = pcId;
                fault["senderId"] = sender.id;
                emitEvent(channels::kGlobal, std::move(fault));
                return;
            }
    if (std::find(outputChain.begin(), outputChain.end(), top) != outputChain.end()) {
        if (std::exchange(outputFailed, true))
            return;
        fault["part"] = "output";
        fault["kind"] = "audio";
        emitEvent(channels::kGlobal, std::move(fault));
        return;
    }
    for (auto &[id, t] : remoteTracks)
        if (t.bin == top) {
            fault["part"] = "playout";
            fault["trackId"] = id;
            fault["kind"] = t.kind;
            emitEvent(channels::kGlobal, std::move(fault));
            return;
        }
    // A connection's own elements: its state events say what became of it.
}

// Adds the probe only when debug logging is on, and the probe removes itself after one buffer. The
// text is kept as a pointer, not copied, so it must outlive the probe, as a string literal does.
void logFirstBuffer(GstPad *pad, const char *what)
{
    if (!lcMediaNative().isDebugEnabled())
        return;
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *at, GstPadProbeInfo *info, gpointer data) {
            GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            Ref<GstElement> element(gst_pad_get_parent_element(at));
            // Running time is the clock's time less the element's base time, and -1 when the
            // element has no clock. Compared with the timestamp it shows lateness: pts 40 ms at
            // running time 65 ms means the buffer came 25 ms after its time.
            qint64 runningMs = -1;
            if (element) {
                if (Ref<GstClock> clock(gst_element_get_clock(element.get())); clock)
                    runningMs = qint64(gst_clock_get_time(clock.get()) - gst_element_get_base_time(element.get())) /
                                qint64(GST_MSECOND);
            }
            const qint64 ptsMs =
                buffer && GST_BUFFER_PTS_IS_VALID(buffer) ? qint64(GST_BUFFER_PTS(buffer) / GST_MSECOND) : -1;
            qCDebug(lcMediaNative).noquote()
                << "first buffer of" << static_cast<const char *>(data) << GST_OBJECT_NAME(at) << "pts" << ptsMs
                << "ms, running time" << runningMs << "ms";
            return GST_PAD_PROBE_REMOVE;
        },
        const_cast<char *>(what), nullptr);
}

} // namespace gst
} // namespace media
