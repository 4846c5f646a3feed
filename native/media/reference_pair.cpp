// Two bare webrtcbin elements joined directly: the offer, the answer and the candidates go from
// one to the other on GStreamer's own threads, as in GStreamer's examples. And a listener on the
// sound server's monitor of a sink.
#include "reference_pair.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include "gst_ref.h"

namespace media::reference {

namespace {

// Measures audio delays on bare GStreamer pipelines: from building two joined webrtcbin elements
// to the first decoded buffer, and from unmuting a tone to hearing it on a sound server monitor.
// Pad probes on streaming threads record times and levels under a mutex and signal a condition
// variable, on which the measuring thread waits. The probes and signal handlers hold plain
// pointers to that shared state, so a pipeline has to reach the NULL state before its state object
// goes. A listener must be started before it is armed, and armed before the sound it should time.
struct Pair
{
    gst::Ref<GstElement> pipeline;
    gst::Ref<GstElement> sender;
    gst::Ref<GstElement> receiver;
    std::mutex mutex;
    std::condition_variable heard;
    // Meaningful once `sampled` is true; both are written together under the mutex.
    std::chrono::steady_clock::time_point firstSample;
    bool sampled = false;
};

// Takes over the promise and releases it on every path. The result is a copy owned by the caller,
// or null when the promise was not answered or its reply lacks the field.
GstWebRTCSessionDescription *descriptionOf(GstPromise *promise, const char *field)
{
    GstWebRTCSessionDescription *d = nullptr;
    if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED)
        if (const GstStructure *reply = gst_promise_get_reply(promise))
            gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &d, nullptr);
    gst_promise_unref(promise);
    return d;
}

// Does not wait for the outcome: the promise is released right away and webrtcbin works through
// its requests in the order given. The description stays with the caller.
void setDescription(GstElement *webrtc, const char *signal, GstWebRTCSessionDescription *d)
{
    GstPromise *promise = gst_promise_new();
    g_signal_emit_by_name(webrtc, signal, d, promise);
    gst_promise_unref(promise);
}

// Last step of the exchange: the answer is local to the receiver and remote to the sender, the
// mirror image of the offer. Without an answer the chain just stops, and the measuring thread runs
// into its timeout.
void answered(GstPromise *promise, gpointer data)
{
    auto *pair = static_cast<Pair *>(data);
    GstWebRTCSessionDescription *answer = descriptionOf(promise, "answer");
    if (!answer)
        return;
    setDescription(pair->receiver.get(), "set-local-description", answer);
    setDescription(pair->sender.get(), "set-remote-description", answer);
    gst_webrtc_session_description_free(answer);
}

void offered(GstPromise *promise, gpointer data)
{
    auto *pair = static_cast<Pair *>(data);
    GstWebRTCSessionDescription *offer = descriptionOf(promise, "offer");
    if (!offer)
        return;
    setDescription(pair->sender.get(), "set-local-description", offer);
    setDescription(pair->receiver.get(), "set-remote-description", offer);
    gst_webrtc_session_description_free(offer);
    // Requested after the receiver was given the offer, because an answer can be made only against
    // a remote description.
    g_signal_emit_by_name(pair->receiver.get(), "create-answer", nullptr,
                          gst_promise_new_with_change_func(answered, pair, nullptr));
}

// Starts the chain that runs through `offered` and `answered`. The sender raises this signal once
// its audio input is linked and it is playing.
void negotiate(GstElement *, gpointer data)
{
    auto *pair = static_cast<Pair *>(data);
    g_signal_emit_by_name(pair->sender.get(), "create-offer", nullptr,
                          gst_promise_new_with_change_func(offered, pair, nullptr));
}

// Candidates go straight to the other side; webrtcbin keeps those that come before the remote
// description.
void candidate(GstElement *from, guint mline, gchar *text, gpointer data)
{
    auto *pair = static_cast<Pair *>(data);
    // Both elements share this handler, so the origin decides the target: a candidate from the
    // sender goes to the receiver, any other to the sender.
    g_signal_emit_by_name(from == pair->sender.get() ? pair->receiver.get() : pair->sender.get(), "add-ice-candidate",
                          mline, text);
}

GstPadProbeReturn firstBuffer(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *pair = static_cast<Pair *>(data);
    // The probe stays in place until a real buffer passes; after that it removes itself, so it
    // records one time.
    if (!GST_PAD_PROBE_INFO_BUFFER(info))
        return GST_PAD_PROBE_OK;
    {
        std::lock_guard lock(pair->mutex);
        pair->firstSample = std::chrono::steady_clock::now();
        pair->sampled = true;
    }
    // Notified after the lock is released, so the woken thread can take the mutex at once.
    pair->heard.notify_all();
    return GST_PAD_PROBE_REMOVE;
}

// Builds the decoding branch when the receiver exposes a pad for the incoming stream. The probe
// sits behind opusdec, so the measured time includes the jitter buffer and decoding, not just the
// arrival of packets.
void decode(GstElement *, GstPad *pad, gpointer data)
{
    auto *pair = static_cast<Pair *>(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    // TRUE exposes the queue's open input as a ghost pad named "sink", which is linked below.
    // async=false keeps the late-added fakesink from holding up the state change while it waits
    // for data, and sync=false from delaying buffers to the clock.
    GstElement *bin = gst_parse_bin_from_description(
        "queue ! rtpopusdepay ! opusdec ! audioconvert ! fakesink name=out sync=false async=false", TRUE, nullptr);
    if (!bin)
        return;
    {
        gst::Ref<GstElement> out(gst_bin_get_by_name(GST_BIN(bin), "out"));
        gst::Ref<GstPad> outPad(gst_element_get_static_pad(out.get(), "sink"));
        gst_pad_add_probe(outPad.get(), GST_PAD_PROBE_TYPE_BUFFER, firstBuffer, pair, nullptr);
    }
    gst_bin_add(GST_BIN(pair->pipeline.get()), bin);
    gst::Ref<GstPad> sink(gst_element_get_static_pad(bin, "sink"));
    gst_pad_link(pad, sink.get());
    // An element added to a running pipeline does not take on its state by itself; without this
    // call the branch would stay stopped and no buffer would flow.
    gst_element_sync_state_with_parent(bin);
}

// UPnP port mapping and TCP candidates off on the agent of each transport element.
void transportAdded(GstBin *, GstBin *, GstElement *element, gpointer)
{
    // Called for every element added at any depth inside a webrtcbin. Those without an agent are
    // skipped by this lookup, as reading an unknown property would log a warning.
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(element), "agent"))
        return;
    GObject *agent = nullptr;
    g_object_get(element, "agent", &agent, nullptr);
    if (!agent)
        return;
    for (const char *property : {"upnp", "ice-tcp"})
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), property))
            g_object_set(agent, property, FALSE, nullptr);
    g_object_unref(agent);
}

void loopbackOnly(GstElement *webrtc)
{
    GstWebRTCICE *agent = nullptr;
    g_object_get(webrtc, "ice-agent", &agent, nullptr);
    gst::Ref<GstWebRTCICE> ice(agent);
    if (!ice)
        return;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice.get()), "ice-tcp"))
        g_object_set(ice.get(), "ice-tcp", FALSE, nullptr);
    gboolean added = FALSE;
    g_signal_emit_by_name(ice.get(), "add-local-ip-address", "127.0.0.1", &added);
}

} // namespace

// Returns the milliseconds from before the pipeline is built to the first decoded buffer, so
// construction, negotiation and connection setup all count. Gives -1 when the pipeline cannot be
// built or started, or when nothing is heard within timeoutMs.
double bareJoinToFirstAudioMs(int jitterBufferMs, int timeoutMs)
{
    gst_init(nullptr, nullptr);
    Pair pair;
    const auto start = std::chrono::steady_clock::now();
    // Negative values are raised to 0: -20 gives "latency=0", and 100 gives "latency=100" on both
    // ends.
    const std::string latency = std::to_string(std::max(0, jitterBufferMs));
    // Payload number 111 must be the same in the payloader and in the caps after it, or the link
    // would not negotiate. At 48000 Hz each 20 ms Opus frame carries 960 samples. The closing
    // "send." links the audio into the sender.
    const std::string description =
        "webrtcbin name=send bundle-policy=max-bundle latency=" + latency +
        " webrtcbin name=receive bundle-policy=max-bundle latency=" + latency +
        " audiotestsrc is-live=true wave=sine volume=0.3 samplesperbuffer=480 freq=440 ! audioconvert ! audioresample"
        " ! audio/x-raw,rate=48000,channels=1 ! opusenc frame-size=20 bitrate=64000 audio-type=voice"
        " ! rtpopuspay pt=111 ! application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=111 ! send.";
    pair.pipeline.reset(gst_parse_launch(description.c_str(), nullptr));
    if (!pair.pipeline)
        return -1;
    pair.sender.reset(gst_bin_get_by_name(GST_BIN(pair.pipeline.get()), "send"));
    pair.receiver.reset(gst_bin_get_by_name(GST_BIN(pair.pipeline.get()), "receive"));
    double out = -1;
    if (pair.sender && pair.receiver) {
        // All handlers are connected before the pipeline plays, because negotiation, candidates
        // and pads can come up on other threads as soon as it does.
        for (GstElement *webrtc : {pair.sender.get(), pair.receiver.get()}) {
            loopbackOnly(webrtc);
            g_signal_connect(webrtc, "deep-element-added", G_CALLBACK(transportAdded), nullptr);
            g_signal_connect(webrtc, "on-ice-candidate", G_CALLBACK(candidate), &pair);
        }
        g_signal_connect(pair.sender.get(), "on-negotiation-needed", G_CALLBACK(negotiate), &pair);
        g_signal_connect(pair.receiver.get(), "pad-added", G_CALLBACK(decode), &pair);
        if (gst_element_set_state(pair.pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
            std::unique_lock lock(pair.mutex);
            // The predicate also covers a buffer that came before the wait began, and it ignores
            // spurious wakeups.
            if (pair.heard.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pair.sampled; }))
                out = std::chrono::duration<double, std::milli>(pair.firstSample - start).count();
        }
    }
    // Runs on every path past construction: `pair` is a local object that the callbacks point to,
    // so the streaming threads must stop before it is destroyed.
    gst_element_set_state(pair.pipeline.get(), GST_STATE_NULL); // the pair's references go with it
    return out;
}

// Shared between the probe on the streaming thread and the callers of the public methods; the
// levels, counts and times are guarded by `mutex`. `fragment` is notified for each measured
// buffer, whether loud or not.
struct SoundListener::State
{
    using Clock = std::chrono::steady_clock;
    gst::Ref<GstElement> pipeline;
    std::mutex mutex;
    std::condition_variable fragment;
    Clock::time_point armed;
    Clock::time_point loudAt;
    bool waiting = false;
    bool loud = false;
    double threshold = 1;
    Clock::time_point lastLoud; // of any fragment over `quietBelow`
    // At 0 every fragment counts as loud, because an RMS is never negative; waitQuiet sets the
    // real limit.
    double quietBelow = 0;
    bool started = false;
    double countBelow = 0; // quietShare: fragments counted under it
    long long counted = 0;
    long long under = 0;
};

namespace {

// Works out the RMS level of one fragment and updates all three measurements at once: the last
// loud moment, the quiet count and the armed trigger. A buffer that cannot be mapped is passed on
// uncounted.
GstPadProbeReturn heardFragment(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *state = static_cast<SoundListener::State *>(data);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ))
        return GST_PAD_PROBE_OK;
    // Valid because the caps set in start() force interleaved mono 32-bit floats, so every four
    // bytes are one sample.
    const auto *s = reinterpret_cast<const float *>(map.data);
    const std::size_t n = map.size / sizeof(float);
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += double(s[i]) * double(s[i]);
    gst_buffer_unmap(buffer, &map);
    // A steady sine of amplitude 0.3 gives 0.3 / sqrt(2), about 0.212. An empty buffer counts as
    // silence instead of dividing by zero.
    const double rms = n ? std::sqrt(sum / double(n)) : 0.0;
    const auto now = SoundListener::State::Clock::now();
    {
        std::lock_guard lock(state->mutex);
        state->started = true;
        if (rms >= state->quietBelow)
            state->lastLoud = now;
        ++state->counted;
        if (rms < state->countBelow)
            ++state->under;
        // Latches the first fragment over the threshold after arm(); later ones leave `loudAt`
        // alone, so the time stays that of the onset.
        if (state->waiting && !state->loud && rms > state->threshold) {
            state->loud = true;
            state->loudAt = now;
        }
    }
    state->fragment.notify_all();
    return GST_PAD_PROBE_OK;
}

} // namespace

SoundListener::SoundListener() : m_state(std::make_unique<State>()) {}

// Stops the streaming thread before the state is freed, since the probe holds a bare pointer to
// it.
SoundListener::~SoundListener()
{
    if (m_state->pipeline)
        gst_element_set_state(m_state->pipeline.get(), GST_STATE_NULL);
}

// Returns true once a first fragment has really arrived, waiting up to five seconds, so later
// measurements do not include the time the capture needs to get going.
bool SoundListener::start(const char *monitor)
{
    gst_init(nullptr, nullptr);
    // latency-time and buffer-time are in microseconds: fragments of about 5 ms from a 50 ms
    // buffer. The fragment length limits how finely an onset can be timed.
    const std::string description = std::string("pulsesrc name=in latency-time=5000 buffer-time=50000 device=") +
                                    monitor +
                                    " ! audioconvert ! audio/x-raw,format=F32LE,channels=1,layout=interleaved"
                                    " ! fakesink name=out sync=false";
    m_state->pipeline.reset(gst_parse_launch(description.c_str(), nullptr));
    if (!m_state->pipeline)
        return false;
    {
        gst::Ref<GstElement> out(gst_bin_get_by_name(GST_BIN(m_state->pipeline.get()), "out"));
        gst::Ref<GstPad> pad(gst_element_get_static_pad(out.get(), "sink"));
        gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, heardFragment, m_state.get(), nullptr);
    }
    if (gst_element_set_state(m_state->pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return false;
    std::unique_lock lock(m_state->mutex);
    return m_state->fragment.wait_for(lock, std::chrono::seconds(5), [&] { return m_state->started; });
}

bool SoundListener::waitQuiet(double rms, int ms, int timeoutMs)
{
    std::unique_lock lock(m_state->mutex);
    m_state->quietBelow = rms;
    // Silence is counted from this call, not from earlier quiet, so success takes at least `ms`.
    // With ms = 300, a loud fragment 100 ms in moves the earliest success to 400 ms. A timeout
    // shorter than `ms` cannot succeed.
    m_state->lastLoud = State::Clock::now();
    return m_state->fragment.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return State::Clock::now() - m_state->lastLoud >= std::chrono::milliseconds(ms);
    });
}

// Sets the start of the measured time and clears an earlier hit. Call it just before the sound is
// switched on; a fragment that comes before this call cannot trigger.
void SoundListener::arm(double rms)
{
    std::lock_guard lock(m_state->mutex);
    m_state->threshold = rms;
    m_state->armed = State::Clock::now();
    m_state->waiting = true;
    m_state->loud = false;
}

// Returns the percentage of fragments below `rms` during the next `ms` milliseconds: 50 of 200
// gives 25. Gives -1 if no fragment came, which keeps a dead capture apart from 0 percent quiet.
double SoundListener::quietShare(double rms, int ms)
{
    std::unique_lock lock(m_state->mutex);
    m_state->countBelow = rms;
    m_state->counted = 0;
    m_state->under = 0;
    // The predicate is never true, so this waits out the full time. Unlike a plain sleep it
    // releases the mutex, which the probe needs in order to count.
    m_state->fragment.wait_for(lock, std::chrono::milliseconds(ms), [] { return false; });
    return m_state->counted ? 100.0 * double(m_state->under) / double(m_state->counted) : -1;
}

void SoundListener::stop()
{
    if (m_state->pipeline)
        gst_element_set_state(m_state->pipeline.get(), GST_STATE_NULL);
    m_state->pipeline.reset(nullptr);
}

// Returns the time from arm() to the first loud fragment, not from this call; a hit that is
// already latched returns at once. Gives -1 on timeout. Either way the trigger is disarmed, so
// another measurement needs a new arm().
double SoundListener::waitLoud(int timeoutMs)
{
    std::unique_lock lock(m_state->mutex);
    const bool heard =
        m_state->fragment.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_state->loud; });
    m_state->waiting = false;
    return heard ? std::chrono::duration<double, std::milli>(m_state->loudAt - m_state->armed).count() : -1;
}

struct ToneFeed::State
{
    gst::Ref<GstElement> pipeline;
    gst::Ref<GstElement> gain;
};

ToneFeed::ToneFeed() : m_state(std::make_unique<State>()) {}

ToneFeed::~ToneFeed()
{
    if (m_state->pipeline)
        gst_element_set_state(m_state->pipeline.get(), GST_STATE_NULL);
}

// Plays the tone muted from the start, so that setOn() later switches a stream that is already
// running and no start-up time is added. On failure the pipeline is stopped and dropped.
bool ToneFeed::start(const char *sink)
{
    gst_init(nullptr, nullptr);
    const std::string description =
        std::string(
            "audiotestsrc is-live=true wave=sine volume=0.3 samplesperbuffer=480 freq=440 ! volume name=gain "
            "mute=true ! audioconvert ! audioresample ! pulsesink buffer-time=30000 latency-time=10000 device=") +
        sink;
    m_state->pipeline.reset(gst_parse_launch(description.c_str(), nullptr));
    if (!m_state->pipeline)
        return false;
    m_state->gain.reset(gst_bin_get_by_name(GST_BIN(m_state->pipeline.get()), "gain"));
    if (!m_state->gain ||
        gst_element_set_state(m_state->pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(m_state->pipeline.get(), GST_STATE_NULL);
        m_state->pipeline.reset(nullptr);
        return false;
    }
    return true;
}

// Flips the mute property on the running volume element, the inverse of `on`. Does nothing before
// start() has found that element.
void ToneFeed::setOn(bool on)
{
    if (m_state->gain)
        g_object_set(m_state->gain.get(), "mute", on ? FALSE : TRUE, nullptr);
}

// Times a tone from unmuting to its appearance on the listener's monitor, which includes the
// sink's 30 ms buffer. The listener must already be started on the monitor of the same sink. Gives
// -1 when the pipeline fails, the output does not fall quiet within three seconds, or the tone is
// not heard.
double bareToneToOutputMs(SoundListener &listener, const char *sink)
{
    gst_init(nullptr, nullptr);
    const std::string description =
        std::string("audiotestsrc is-live=true wave=sine volume=0.3 samplesperbuffer=480 freq=440 ! volume name=gain "
                    "mute=true") +
        " ! audioconvert ! audioresample ! pulsesink buffer-time=30000 latency-time=10000 device=" + sink;
    gst::Ref<GstElement> held(gst_parse_launch(description.c_str(), nullptr));
    GstElement *pipeline = held.get();
    if (!pipeline)
        return -1;
    gst::Ref<GstElement> element(gst_bin_get_by_name(GST_BIN(pipeline), "gain"));
    GstElement *gain = element.get();
    double out = -1;
    // Waits for 300 ms below 0.005 with the muted pipeline already playing, so that leftover sound
    // cannot be taken for the tone.
    if (gain && gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE &&
        listener.waitQuiet(0.005, 300, 3000)) {
        // Playing now, the sink can tell its latency: handed out before the tone starts.
        gst_bin_recalculate_latency(GST_BIN(pipeline));
        // Armed before unmuting, so the clock cannot start after the tone. The threshold of 0.05
        // lies well under the tone's RMS of about 0.212 and above the quiet limit of 0.005.
        listener.arm(0.05);
        g_object_set(gain, "mute", FALSE, nullptr);
        out = listener.waitLoud(3000);
    }
    // GStreamer requires elements to be in the NULL state before their last reference goes, which
    // happens when `held` leaves scope.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    return out;
}

} // namespace media::reference
