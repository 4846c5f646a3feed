#pragma once
// The engine behind GstNativeHalf. One GStreamer pipeline holds everything: the capture chains of
// local tracks (each ending in a tee), the webrtcbin of every peer connection with the sender
// branches fed from those tees, the decode chains of remote tracks, the one audio mixer and
// sound output, and the renderer branches.
//
// Threads: the engine's state is touched on the UI thread only. GStreamer calls back on its
// streaming threads; those callbacks read nothing but what they were given and hand their work to
// the UI thread through the Poster, which drops it once the engine is gone.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include "core/base/json.h"
#include "gst_native_half.h"
#include "gst_ref.h"
#include "loopback_canceller.h"
#include "portal.h"

struct silq_isolator;

namespace media::gst {

// The sound output: the sound server holds kOutputBufferUs of sound, written in kOutputPieceUs
// pieces (the sink's default, 200 ms, would be heard as delay; 20 ms in the same pieces wakes
// the output half as often again); the mixer hands it kMixerPieceMs pieces.
inline constexpr gint64 kOutputBufferUs = 30000;
inline constexpr gint64 kOutputPieceUs = 10000;
inline constexpr int kMixerPieceMs = 10;
// The silence that keeps the mixer fed comes in pieces of 20 ms at 48 kHz, as decoded voices
// do: it wakes its thread half as often as 10 ms would, and a piece still comes well before the
// jitter buffer lets a voice's go.
inline constexpr int kSilencePieceSamples = 960;
// A microphone's pieces: one Opus frame (20 ms) each, so that its encoder thread wakes once a
// frame, and the voice isolator's 480-sample frames two to a piece. The system sound keeps 10 ms
// pieces (the loopback canceller's).
inline constexpr const char *kMicPieceDuration = "1/50";
inline constexpr const char *kSystemSoundPieceDuration = "1/100";
// How long a remote track's chain waits for the sound output to run before it links to it.
inline constexpr std::chrono::milliseconds kOutputStartWait{5000};

struct Engine;
class FaceMaskEffect;

// Runs work on the UI thread, in the order it was posted; nothing once closed.
class Poster
{
public:
    explicit Poster(QObject *target) : m_target(target) {}
    void post(std::function<void()> work);
    void close();

private:
    std::mutex m_mutex;
    QPointer<QObject> m_target;
};

// Runs pipeline state changes in the order given, on a thread of the engine's own: a state
// change may wait on a streaming thread (a sink that prerolls, a connection that holds its
// buffers, a sound server that answers late), and the UI thread never waits on one.
class StateThread
{
public:
    StateThread();
    ~StateThread(); // runs what was queued, then ends
    StateThread(const StateThread &) = delete;
    StateThread &operator=(const StateThread &) = delete;
    void run(std::function<void()> work);

private:
    void loop();
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_work;
    bool m_ending = false;
    std::thread m_thread;
};

// Opened once; waited for on streaming threads.
class Gate
{
public:
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_wake.notify_all();
    }
    bool wait(std::chrono::milliseconds most)
    {
        std::unique_lock lock(m_mutex);
        return m_wake.wait_for(lock, most, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_open = false;
};

// The device monitor, made on the start's thread: stopped and released with its last holder.
struct DeviceWatch
{
    Ref<GstDeviceMonitor> monitor;
    DeviceWatch() = default;
    DeviceWatch(const DeviceWatch &) = delete;
    DeviceWatch &operator=(const DeviceWatch &) = delete;
    ~DeviceWatch();
};

// A branch taken off its tee: waits for the tee pad's idle probe (detach, capture.cpp). Freed
// when the probe has run, or with the probe when it never does.
struct Detaching
{
    std::shared_ptr<Poster> poster;
    Engine *engine = nullptr;
    Ref<GstElement> tee;
    Ref<GstPad> teePad;
    GstElement *bin = nullptr; // the pipeline's child
    bool keepBin = false;
    std::function<void()> then;
    gulong probe = 0;
    std::atomic<bool> fired{false};
};

// The isolator stage of a microphone: its pieces' 480-sample frames, rewritten in place on the
// capture thread.
struct Isolation
{
    std::mutex mutex;
    silq_isolator *isolator = nullptr; // none: off
    ~Isolation();
    void setMode(int mode); // -1: off
    // Cleans a piece of whole frames; a piece of another size passes as it came.
    void process(float *samples, std::size_t count);
};

// Counters of a capture, written on its streaming thread.
struct CaptureCounters
{
    std::atomic<qint64> frames{0};
    std::atomic<int> firstWidth{0};
    std::atomic<int> firstHeight{0};
    std::atomic<qint64> lastFrameNs{0};
    std::atomic<qint64> gapCount{0};
    std::atomic<qint64> gapTotalMs{0};
    std::atomic<qint64> gapMaxMs{0};
};

// The newest mono samples of an audio track for the level taps ("voiceLevels/*", levels.cpp):
// written on the track's streaming thread while any tap is started, read on the UI thread.
struct SampleRing
{
    static constexpr std::size_t kSize = 2048;
    std::atomic<int> taps{0}; // started taps; nothing is kept while there is none
    mutable std::mutex mutex;
    std::array<float, kSize> samples{};
    std::size_t next = 0;   // where the next sample goes
    std::size_t filled = 0; // samples kept, at most kSize
    qint64 counter = 0;     // buffers taken in
    int rate = 48000;       // both audio chains run at 48 kHz mono
    void write(const float *s, std::size_t n);
    // The newest `most` samples (at most those kept), oldest first; how many.
    std::size_t read(float *out, std::size_t most) const;
};

// What a remote audio track played: the samples it handed the mixer, counted, and (test half) kept.
struct PlayoutTap
{
    std::atomic<qint64> samples{0};
    bool keep = false;
    mutable std::mutex mutex;
    std::deque<float> kept;
    // Its samples ahead of its volume, for the level taps.
    std::shared_ptr<SampleRing> ring = std::make_shared<SampleRing>();
};

// The call's rolling clip ("clipBuffer/*", clip_buffer.cpp): the voices included, mixed to one
// 48 kHz mono ring in memory, written on the tracks' streaming threads.
struct ClipRing;
// One voice's way into the clip: its flag says whether it is kept now; its cursor (under the
// ring's lock) keeps its pieces in line with each other.
struct ClipFeed
{
    std::shared_ptr<ClipRing> ring;
    std::atomic<bool> included{false};
    qint64 cursor = -1;
};
// Feeds `element`'s pad `padName` (48 kHz mono floats) into the clip while its feed is included.
void feedClip(GstElement *element, const char *padName, const std::shared_ptr<ClipFeed> &feed);

// The level of a microphone's newest frame as it is sent (-dBov, 127: silence), written on its
// streaming thread (levels.cpp).
struct LevelTap
{
    std::atomic<int> dbov{127};
};

struct LocalTrack
{
    QString id;
    QString kind; // "audio" or "video"
    QString label;
    QString deviceId;
    bool enabled = true;
    bool desktop = false;
    Json settings = Json::object();
    GstElement *bin = nullptr; // owned by the pipeline
    GstElement *tee = nullptr;
    GstElement *gain = nullptr;  // audio: volume
    GstElement *valve = nullptr; // video: drops frames while disabled
    std::shared_ptr<Isolation> isolation;
    std::shared_ptr<CaptureCounters> counters;
    std::shared_ptr<LevelTap> level;        // audio
    std::shared_ptr<SampleRing> samples;    // audio: for the level taps
    std::shared_ptr<ClipFeed> clip;         // microphone: into the clip
    std::shared_ptr<FaceMaskEffect> effect; // camera: made by the first background effect
    std::shared_ptr<PortalScreen> portal;   // a screen the portal granted (Wayland): held while captured
    bool faulted = false;                   // its fault was reported (once a track)
};

struct Stream
{
    QString id;
    QString ownerTag; // "local" or the peer connection's id
    std::vector<QString> audio;
    std::vector<QString> video;
};

struct RemoteTrack
{
    QString id;
    QString kind;
    QString pcId;
    QString streamId;
    QString mid;
    guint ssrc = 0;
    GstElement *bin = nullptr;    // the decode chain, a child of the pipeline
    GstElement *volume = nullptr; // audio
    GstElement *tee = nullptr;    // video
    std::shared_ptr<PlayoutTap> tap;
    std::shared_ptr<ClipFeed> clip; // audio: into the clip
};

// A tee's request pad feeding a bin in the pipeline.
struct Branch
{
    GstElement *tee = nullptr;
    GstPad *teePad = nullptr;
    GstElement *bin = nullptr;
};

// How long a video sender's encoder takes per frame, timed by pad probes around it (the time a
// frame enters its sink pad to the time its encoded frame leaves the source pad), written on the
// chain's streaming thread and read on the UI thread for the sender's statistics (encode.cpp).
struct EncodeTiming
{
    // Test half only: a sleep per frame ahead of the encoder, within the timed span (a slow
    // encoder); shared by every sender of the engine.
    std::shared_ptr<std::atomic<int>> slowMs;
    mutable std::mutex mutex;
    std::deque<std::pair<GstClockTime, gint64>> pending; // frames in the encoder: pts, entry (µs)
    std::deque<gint64> recent;                           // when the last second's frames came out (µs)
    qint64 framesEncoded = 0;
    qint64 keyFramesEncoded = 0;
    double totalEncodeSeconds = 0;
    double meanEncodeMs = 0;  // a moving mean over the last frames
    double framePeriodMs = 0; // the frame rate the encoder is given; 0: unknown
    int width = 0;
    int height = 0;

    struct Reading
    {
        qint64 framesEncoded = 0;
        qint64 keyFramesEncoded = 0;
        double totalEncodeSeconds = 0;
        double framesPerSecond = 0;
        int width = 0;
        int height = 0;
        bool behind = false; // encoding takes longer than the frame period
    };
    Reading read(gint64 nowUs) const;
};

// Times `encoder` (any thread): probes on its sink and source pads.
void watchEncoder(GstElement *encoder, const std::shared_ptr<EncodeTiming> &timing);

struct SendEstimate;

// One layer of a simulcast video sender: its own branch of the sender's chain (scaled, its rate
// capped, let through or held back, encoded and payloaded with its own SSRC), lowest layer first.
struct SendLayer
{
    QString rid;
    guint ssrc = 0;
    int nextSeqnum = -1; // -1: the payloader picks the first
    double scale = 1;    // the capture's sides divided by it, made even
    bool active = true;
    GstElement *encoder = nullptr; // within the sender's chain
    GstElement *payloader = nullptr;
    GstElement *valve = nullptr;
    GstElement *size = nullptr; // the capsfilter behind videoscale
    GstElement *rate = nullptr; // videorate
    std::shared_ptr<EncodeTiming> timing;
};

// The size each layer of a simulcast chain encodes at, from the size the capture delivers (read on
// the chain's streaming thread as its caps come, changed on the UI thread by the parameters).
struct LayerShape
{
    std::mutex mutex;
    int width = 0; // of the capture; 0: not known yet
    int height = 0;
    std::vector<double> scales;
    std::vector<GstElement *> filters; // each layer's size capsfilter, owned by the chain
    // Sets every filter from the capture's size and the scales (any thread).
    void apply();
};

struct Sender
{
    QString id;
    QString kind;
    QString trackId; // empty: no track
    Ref<GstWebRTCRTPTransceiver> transceiver;
    Ref<GstPad> webrtcPad;         // request pad of webrtcbin
    GstElement *encoder = nullptr; // within the branch, for bitrate caps
    guint ssrc = 0;                // chosen when the track is added: the offer announces it, the payloader sends it
    // A chain that takes another's place goes on from its RTP sequence numbers and timestamps: the
    // connection's SRTP refuses numbers it has seen.
    GstElement *payloader = nullptr; // within the branch
    guint timestampOffset = 0;
    int nextSeqnum = -1; // -1: the payloader picks the first
    Branch branch;
    Json parameters;
    std::shared_ptr<EncodeTiming> timing; // video
    // A simulcast video sender: one encoder per layer (the fields above for a single encoder stay
    // empty), joined by an rtpfunnel into the one transceiver.
    std::vector<SendLayer> layers;
    std::shared_ptr<LayerShape> shape;
    std::shared_ptr<SendEstimate> feedback; // the connection's: where its layers' key frame requests go
    GstElement *faultedChain = nullptr;     // the chain whose fault was reported (once a chain)
};

struct DataChannel
{
    QString key; // the plug-in channel id
    QString pcId;
    Ref<GstWebRTCDataChannel> channel;
};

// What the far end last said the connection may send (REMB, bit/s; below 0: nothing yet), written
// on the connection's RTCP thread.
struct SendEstimate
{
    std::atomic<double> bitsPerSecond{-1};
    std::atomic<std::uint32_t> watchedSessions{0}; // a bit per RTP session whose feedback is read
    // Where the far end's key frame requests (PLI, FIR) for a simulcast layer's SSRC go: the rtpfunnel
    // of its sender chain, which hands them to the layer's encoder (webrtcbin's own funnel knows only
    // the chain's first SSRC). A reference to the funnel per SSRC; written on the UI thread.
    std::mutex mutex;
    std::map<guint, Ref<GstElement>> keyFrameRoutes;
    ~SendEstimate();
    void route(guint ssrc, GstElement *funnel); // none: the route goes
    void requestKeyFrame(guint ssrc);           // any thread
};

// Makes "vebrindownscale", the simulcast layers' scaler, known to the element factory (downscale.cpp;
// once a process).
void registerDownscale();

// Reads the REMB feedback of `webrtc`'s RTP sessions into `estimate` (encode.cpp; any thread).
void watchSendEstimate(GstElement *webrtc, const std::shared_ptr<SendEstimate> &estimate);

struct Peer
{
    QString id;
    GstElement *webrtc = nullptr; // owned by the pipeline
    std::shared_ptr<SendEstimate> estimate = std::make_shared<SendEstimate>();
    Json configuration;
    std::vector<Sender> senders;
    std::map<QString, DataChannel> channels;
    std::vector<QString> remoteTracks;
    bool closed = false;
};

// What a renderer did over one reporting period ("renderStats"): frames handed to it, shown,
// skipped (over the frame-rate cap, or replaced before the UI thread took them), the UI thread's
// takes and the time between them, and the time frames took to convert.
struct RenderPeriod
{
    qint64 startUs = 0; // monotonic; 0: not started
    int in = 0;
    int shown = 0;
    int skipped = 0;
    int pulls = 0;
    qint64 lastPullUs = 0;
    double gapSumMs = 0;
    double gapSquaresMs = 0;
    int gaps = 0;
    double convertSumMs = 0;
    int converted = 0;
};

// The newest frame of a renderer, handed from its streaming thread to the UI thread.
struct FrameSlot
{
    std::mutex mutex;
    QImage frame;
    bool posted = false;
    int maxFps = 0;
    qint64 lastPts = -1;
    RenderPeriod period;
};

struct Renderer
{
    qint64 id = 0;
    QString trackId;
    Branch branch;
    std::shared_ptr<FrameSlot> slot;
    int width = 0;
    int height = 0;
    bool firstFrame = false;
};

struct Engine
{
    using Done = NativeHalf::Done;

    explicit Engine(GstNativeHalf::Options options);
    ~Engine();

    void invoke(const QString &method, const Json &args, Done done);

    // Delivery, always later on the UI thread.
    void reply(Done &done, NativeReply reply);
    void emitEvent(const QString &channel, Json event);

    // engine.cpp
    void initialize(const Json &args, Done done);
    void runInitialized(const QString &method, const Json &args, Done done);
    NativeReply getSources();
    void startDeviceMonitor();
    void getUserMedia(const Json &args, Done done);
    void getDisplayMedia(const Json &args, Done done);
    // The screen through the desktop's portal (Wayland): the user chooses in the portal's own
    // dialog, so the answer comes later (capture.cpp).
    void getPortalDisplayMedia(const Json &args, Done done);
    // A local stream of a desktop track, with the system's sound when the constraints ask for it.
    void displayStream(const QString &videoTrackId, const Json *constraints, Done done);
    NativeReply setVolume(const Json &args);
    NativeReply setTrackEnabled(const Json &args);
    NativeReply disposeTrack(const QString &trackId);
    NativeReply disposeStream(const QString &streamId);
    NativeReply selectAudioOutput(const Json &args);
    NativeReply setAudioProcessing(const Json &args);
    // sound_output.cpp: sound files played into the output ("soundOutput/play", "stop",
    // "duration"); each ends with an "ended" event on "media/soundOutput".
    NativeReply playSound(const Json &args);
    NativeReply stopSound(const Json &args);
    void soundDuration(const Json &args, Done done);
    // "soundOutput/decode" {"bytes", "startMs", "endMs"} -> {"lengthMs", "peaks" (the largest
    // magnitude of each 10 ms), "samples" (the window's, 48 kHz mono)}.
    void decodeSound(const Json &args, Done done);
    void endSound(qint64 id, bool tellEnded);
    std::map<qint64, std::shared_ptr<struct SoundPlay>> sounds;
    // clip_buffer.cpp: the clip ("clipBuffer/start", "stop", "setIncluded", "setIncludeLocal",
    // "setLocalMuted", "snapshot").
    NativeReply clipCall(const QString &method, const Json &args);
    std::shared_ptr<ClipFeed> newClipFeed();
    // Sets each voice's feed from what was asked: the included remote tracks, the microphones.
    void applyClip();
    std::shared_ptr<ClipRing> clipRing;
    QSet<QString> clipIncluded;
    bool clipIncludeLocal = false;
    bool clipLocalMuted = true;
    // levels.cpp: the level taps ("voiceLevels/start", "stop", "read").
    SampleRing *sampleRing(const QString &trackId) const;
    NativeReply startLevelTap(const Json &args);
    NativeReply stopLevelTap(const Json &args);
    NativeReply readLevelTaps(const Json &args);
    Json trackMap(const QString &trackId) const;
    Json streamMap(const Stream &stream) const;

    // capture.cpp
    // `systemSound`: the default output's monitor in place of a microphone.
    std::optional<QString> makeAudioTrack(const QString &deviceId, QString &error, bool systemSound = false);
    // `desktopSource` replaces the X grab of a desktop track (the portal's PipeWire stream).
    std::optional<QString> makeVideoTrack(const QString &deviceId, const Json &constraints, bool desktop,
                                          QString &error, const QByteArray &desktopSource = {});
    // Adds the capture chain and its tee (started by replyWhenStarted); the tee, or none.
    GstElement *startTrack(GstElement *bin);
    void removeBin(GstElement *bin);
    Branch attach(GstElement *tee, GstElement *bin);
    // Unlinks the branch once its tee pad is idle and removes it (unless `keepBin`: then the
    // caller removes it); `then` runs after the removal.
    void detach(Branch &branch, std::function<void()> then = {}, bool keepBin = false);
    // A detach's probe ran: the pad goes back to its tee, the branch goes (on the UI thread).
    void finishDetach(const std::shared_ptr<Detaching> &request);
    // The detaches still waiting on `tee`'s pads end now: the tee goes.
    void endDetaches(GstElement *tee);
    GstElement *ensureMixer();
    // Replaces the sound output after it failed: a new chain, fed by the remote tracks' chains.
    void restartOutput();
    void startOutput();
    // The reply to a capture request once the chains of its tracks started (or failed: then the
    // tracks go and the reply says why).
    void replyWhenStarted(const std::vector<QString> &trackIds, std::function<NativeReply()> made, Done done);

    // A streaming error or end of stream of the pipeline's child `top` (engine.cpp): reported
    // once as "onMediaFault" on the global channel, naming the track it carries.
    void elementFault(GstElement *top, bool ended, const QString &message);

    // peer.cpp
    NativeReply createPeer(const Json &args);
    void createDescription(Peer &peer, bool offer, const Json &constraints, Done done);
    void setDescription(Peer &peer, bool local, const Json &description, Done done);
    NativeReply getDescription(Peer &peer, bool local);
    NativeReply addCandidate(Peer &peer, const Json &args);
    NativeReply addTrack(Peer &peer, const Json &args);
    NativeReply removeTrack(Peer &peer, const Json &args);
    NativeReply addTransceiver(Peer &peer, const Json &args);
    NativeReply replaceTrack(Peer &peer, const Json &args);
    NativeReply setSenderParameters(Peer &peer, const Json &args);
    NativeReply setCodecPreferences(Peer &peer, const Json &args);
    void getStats(Peer &peer, const Json &args, Done done);
    NativeReply closePeer(Peer &peer);
    void disposePeer(const QString &pcId);
    Json senderMap(const Sender &sender) const;
    Json transceiverMap(Peer &peer, GstWebRTCRTPTransceiver *transceiver) const;
    Json receiverMapFor(Peer &peer, GstWebRTCRTPTransceiver *transceiver) const;
    void connectPeerSignals(Peer &peer);
    void onRemotePad(const QString &pcId, const QString &kind, guint ssrc, const QString &mid, GstElement *bin,
                     GstElement *volume, GstElement *tee, std::shared_ptr<PlayoutTap> tap,
                     std::shared_ptr<ClipFeed> clip);
    Sender *findSender(Peer &peer, const QString &senderId);
    // Takes a sender's chain off its connection and its track; the chain stops later, aside.
    void retireSender(Sender &sender);
    // Removes a bin from the pipeline and stops it on another thread.
    void stopAside(GstElement *bin);
    bool linkSender(Sender &sender, const QString &trackId);
    // Adds a sender's chain to the pipeline, feeds it from the track's tee and links it to the
    // connection.
    bool startSenderChain(Sender &sender, GstElement *bin, GstElement *tee, const QString &trackId);
    // simulcast.cpp: the layers of a video sender asked for with several encodings (lowest first),
    // their chain, and their parameters.
    void planLayers(Sender &sender, const Json &encodings);
    GstElement *makeSimulcastChain(Sender &sender);
    void applyLayerParameters(Sender &sender, const Json &encodings);
    Json layerEncodings(const Sender &sender) const;

    // channels.cpp
    NativeReply createDataChannel(Peer &peer, const Json &args);
    void adoptDataChannel(Peer &peer, GstWebRTCDataChannel *channel, const QString &key);
    NativeReply sendData(Peer &peer, const Json &args);
    NativeReply bufferedAmount(Peer &peer, const Json &args);

    // render.cpp
    NativeReply createRenderer();
    NativeReply setRendererSource(const Json &args);
    NativeReply setRendererMaxFps(const Json &args);
    NativeReply disposeRenderer(const Json &args);
    void deliverFrame(qint64 textureId);
    // Posts the renderer's "renderStats" once a reporting period has passed (render.cpp).
    void reportRender(Renderer &renderer, qint64 nowUs);
    NativeReply desktopSources();
    NativeReply desktopCaptureSize(const Json &args);
    NativeReply desktopCaptureGaps(const Json &args);

    // effects_track.cpp
    NativeReply setBackgroundEffect(const Json &args);
    NativeReply backgroundEffectSupported();

    Peer *peer(const Json &args);
    QString newId(const char *prefix);
    // The latency every sink of the pipeline plays at: the jitter buffer, the mixer and the
    // sound output (engine.cpp).
    GstClockTime playoutLatency() const;

    GstNativeHalf::Options options;
    std::uint32_t portalTypes = 0; // the kinds the screen portal offers, asked at start (Wayland)
    QObject ui;                    // lives on the UI thread; the Poster's target
    std::shared_ptr<Poster> poster;
    NativeHalf::EventSink eventSink;
    NativeHalf::FrameSink frameSink;

    enum class Init { None, Running, Done } init = Init::None;
    std::vector<Done> initWaiters;
    struct Queued
    {
        QString method;
        Json args;
        Done done;
    };
    std::vector<Queued> queued;

    GstElement *pipeline = nullptr;
    // Made on the start's thread; stopped and released with the engine (or with the start's
    // delivery when the engine went first).
    std::shared_ptr<DeviceWatch> monitor;
    GstElement *mixer = nullptr;
    GstElement *output = nullptr;          // pulsesink
    std::vector<GstElement *> outputChain; // its silence, the mixer to the sink, children of the pipeline
    bool outputFailed = false;
    // Opened once the output runs; a remote track's chain links to the mixer after that.
    std::shared_ptr<Gate> outputReady = std::make_shared<Gate>();
    // Detaches whose probe has not run yet.
    std::vector<std::shared_ptr<Detaching>> detaching;
    std::unique_ptr<StateThread> states = std::make_unique<StateThread>();
    // What the output plays, for taking it out of a shared system sound (capture.cpp).
    std::shared_ptr<LoopbackCanceller> loopback = std::make_shared<LoopbackCanceller>();
    GstPad *outputPad = nullptr;
    gulong holdProbe = 0;
    QString outputDevice;
    QString inputDevice;
    int isolationMode = -1;

    std::map<QString, LocalTrack> localTracks;
    std::map<QString, RemoteTrack> remoteTracks;
    std::map<QString, Stream> streams;
    std::map<QString, std::unique_ptr<Peer>> peers;
    std::map<qint64, Renderer> renderers;
    // Test half only: the slow encoder's sleep per frame (ms; 0: off), read by every sender.
    std::shared_ptr<std::atomic<int>> slowEncodeMs = std::make_shared<std::atomic<int>>(0);
    qint64 nextTexture = 1;
    qint64 nextId = 1;
};

// Connects a data channel's signals to its event channel and names it (channels.cpp); any thread.
QString watchDataChannel(Engine *engine, GstWebRTCDataChannel *channel, const QString &pcId);
// The same with a key taken before (newDataChannelKey), for a channel whose opening is posted first.
void watchDataChannel(Engine *engine, GstWebRTCDataChannel *channel, const QString &pcId, const QString &key);
QString newDataChannelKey();

// The level of a local microphone (levels.cpp): read off its capture bin's buffers; reported as
// the "media-source" of each audio sender of `peer` (of `trackId` alone when given).
void watchLevel(GstElement *captureBin, const std::shared_ptr<LevelTap> &tap);
Json localAudioSources(const Engine &engine, const Peer &peer, const QString &trackId);
// What the senders of a connection add to its statistics (encode.cpp): read on the UI thread when
// the statistics are asked for, added to webrtcbin's report when it comes (any thread): the
// encoder's figures on each sender's "outbound-rtp" (matched by SSRC) and what the connection can
// send as its candidate pair's "availableOutgoingBitrate".
struct SenderFigures
{
    guint ssrc = 0;
    std::string kind;
    std::string trackId;
    double targetBitrate = 0;                     // bit/s
    std::optional<EncodeTiming::Reading> encoder; // video
    std::string rid;                              // a simulcast layer's; empty for a single encoder
    bool active = true;                           // a simulcast layer let through
};
std::vector<SenderFigures> senderFigures(const Peer &peer);
// `estimateBits`: the far end's estimate (below 0: none), else what the encoders are set to send.
void addSenderStats(const std::vector<SenderFigures> &senders, double estimateBits, const QString &peerId, Json &stats);
// Keeps the buffers through `element`'s pad `padName` in `ring` while it has taps (any thread).
void watchSamples(GstElement *element, const char *padName, const std::shared_ptr<SampleRing> &ring);

// Logs (debug) the first buffer through `pad`: its time against the clock's running time, so a
// chain that stalls can be told from one whose buffers are late or early (any thread).
void logFirstBuffer(GstPad *pad, const char *what);

// A name no other element of the pipeline has (any thread).
void nameUniquely(GstElement *element, const char *prefix);

// Conversions between GStreamer values and the channel's maps (convert.cpp).
Json fromGValue(const GValue *value);
Json fromStructure(const GstStructure *structure);
QString sdpText(GstWebRTCSessionDescription *description);
std::optional<QString> text(const Json &map, const char *key);
std::optional<double> number(const Json &map, const char *key);
const char *signalingName(GstWebRTCSignalingState state);
const char *connectionName(GstWebRTCPeerConnectionState state);
const char *iceConnectionName(GstWebRTCICEConnectionState state);
const char *iceGatheringName(GstWebRTCICEGatheringState state);
const char *directionName(GstWebRTCRTPTransceiverDirection direction);
std::optional<GstWebRTCRTPTransceiverDirection> directionFrom(const QString &name);
// Caps of the one codec a kind is sent with: Opus 48 kHz stereo-capable, VP8.
GstCaps *rtpCaps(const QString &kind);

} // namespace media::gst
