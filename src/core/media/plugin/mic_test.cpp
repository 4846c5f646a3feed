/*
 * Runs a microphone test by wiring two peer connections of the same process to each other and
 * reading the audio level from their statistics. startMicTest has connectLoopback open the
 * microphone and exchange offer, answer and candidates, then starts a timer chain whose ticks call
 * pollLevel. The session owns the streams, the connections and the poll context, while the
 * handlers and polls that outlive a step hold weak references and check them when they resume.
 * stopMicTest undoes it all in an order that silences callbacks before anything is closed, and it
 * also serves the failed start and the destructor.
 */
#include "core/media/plugin/mic_test.h"

#include <QObject>

#include <algorithm>

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/media/plugin/media_plugin.h"

namespace media {

namespace {

using namespace std::chrono_literals;

constexpr auto kPollInterval = 50ms;

// With no ICE servers listed, the connections gather local candidates alone, which is enough for
// two peers inside one process.
Json peerConfiguration()
{
    return Json{{"iceServers", Json::array()}, {"sdpSemantics", "unified-plan"}};
}

// Runs a plug-in call nobody waits for; its failure is dropped (logged under `what` when given).
QCoro::Task<> quietly(QCoro::Task<> task, const char *label)
{
    // caught turns a throw into a value, so nothing escapes from a coroutine that has no awaiter
    // to receive it. `label` is kept as a bare pointer across the await, so it has to be a string
    // literal or live as long.
    auto running = caught(std::move(task));
    const Caught<void> ran = co_await std::move(running);
    if (ran.error && label)
        qCDebug(lcMedia).noquote() << "[MicTest]" << label << async::describe(ran.error);
}

void fireAndForget(QCoro::Task<> task, const char *what = nullptr)
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on to its end
    // without its Task object.
    quietly(std::move(task), what);
}

// Gives no level when the member is missing or is not a number, so a caller can tell that from
// silence, which is 0.0. A reading of 1.3 comes back as 1.0.
std::optional<double> levelOf(const StatsReport &report)
{
    const Json *level = json::member(report.values, "audioLevel");
    if (!level || !level->is_number())
        return std::nullopt;
    return std::clamp(level->get<double>(), 0.0, 1.0);
}

// The level of the first report of `type` that has one (for "media-source", an audio one).
std::optional<double> firstLevel(const QList<StatsReport> &reports, const char *type)
{
    for (const StatsReport &r : reports) {
        if (r.type != QLatin1String(type))
            continue;
        // Video sources share this report type, so one whose kind is missing or is not "audio" is
        // passed over.
        if (r.type == QLatin1String("media-source")) {
            const Json *kind = json::member(r.values, "kind");
            if (!kind || *kind != "audio")
                continue;
        }
        if (auto level = levelOf(r))
            return level;
    }
    return std::nullopt;
}

// One reading of the level: what the receiver gets counts first, and the sender's own source is
// asked only when the receiver's reports hold no level. A failed read ends this reading without
// calling onLevel. The arguments are held by value, so the connections and the callback last until
// the coroutine ends, even when the test is stopped during an await.
QCoro::Task<> pollLevel(PeerConnectionPtr receiver, PeerConnectionPtr sender,
                        std::function<void(double)> onLevel, std::weak_ptr<bool> alive)
{
    auto readingInbound = caught(receiver->getStats());
    const Caught<QList<StatsReport>> inbound = co_await std::move(readingInbound);
    // A test stopped meanwhile may have taken its plug-in along: nothing more is asked of it.
    if (alive.expired())
        co_return;
    if (inbound.error) {
        qCDebug(lcMedia).noquote() << "[MicTest] Stats polling error:" << async::describe(inbound.error);
        co_return;
    }
    if (auto level = firstLevel(*inbound.value, "inbound-rtp")) {
        onLevel(*level);
        co_return;
    }
    if (!sender)
        co_return;
    auto readingOutbound = caught(sender->getStats());
    const Caught<QList<StatsReport>> outbound = co_await std::move(readingOutbound);
    // Checked again because the stop can also come during this second await.
    if (alive.expired())
        co_return;
    if (outbound.error) {
        qCDebug(lcMedia).noquote() << "[MicTest] Stats polling error:" << async::describe(outbound.error);
        co_return;
    }
    if (auto level = firstLevel(*outbound.value, "media-source"))
        onLevel(*level);
}

} // namespace

// Owns the poll of one running test. It dies with the stop, which drops the pending tick, and
// takes its liveness token along, so a poll that resumes after the stop reports nothing.
class MicTestContext : public QObject
{
public:
    std::function<void(double)> onLevel;
    // Polls take this as a weak_ptr; the context holds the one strong reference, so destroying the
    // context expires it for each poll under way.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

MicTestSession::~MicTestSession()
{
    // A test dropped without a stop still lets go of the microphone and the connections.
    stopMicTest(*this);
}

Json micTestConstraints(const std::optional<QString> &deviceId)
{
    Json constraints = Json::object();
    if (!deviceId || deviceId->isEmpty())
        constraints["audio"] = true;
    else
        constraints["audio"] = Json{{"optional", Json::array({Json{{"sourceId", *deviceId}}})}};
    constraints["video"] = false;
    return constraints;
}

namespace {

// Arms one tick, and the tick arms the next before it reads the level. Ticks therefore keep their
// 50 ms pace without waiting for statistics, and a slow reply can overlap the following poll.
void schedulePoll(TimerSource &timers, MicTestSession *test, MicTestContext *context)
{
    test->pollTimer = timers.start(context, kPollInterval, [&timers, test, context] {
        // The context dies with the stop, so `test` is still running here.
        schedulePoll(timers, test, context);
        if (test->receiver)
            pollLevel(test->receiver, test->sender, context->onLevel, context->alive);
    });
}

// Opens the microphone and connects the test's two peers to each other; what it opened stays on
// `test` when a step fails.
QCoro::Task<> connectLoopback(std::shared_ptr<MicTestSession> test, std::optional<QString> deviceId)
{
    auto capture = test->plugin->mediaDevices().getUserMedia(micTestConstraints(deviceId));
    test->localStream = co_await std::move(capture);
    auto makeSender = test->plugin->factory().createPeerConnection(peerConfiguration());
    test->sender = co_await std::move(makeSender);
    auto makeReceiver = test->plugin->factory().createPeerConnection(peerConfiguration());
    test->receiver = co_await std::move(makeReceiver);
    // Tracks go in before the offer is made, so that the offer describes the audio to be sent.
    for (const auto &track : test->localStream->audioTracks()) {
        auto add = test->sender->addTrack(track, test->localStream);
        co_await std::move(add);
    }

    // The handlers are set before any description is applied, since that is what starts candidates
    // and track events. They hold weak references because the session owns the connections and
    // these own their handlers: strong ones would form a cycle that keeps the microphone open.
    std::weak_ptr<MicTestSession> weak = test;
    test->receiver->onTrack = [weak](const RTCTrackEvent &event) {
        if (auto t = weak.lock(); t && !event.streams.isEmpty())
            t->remoteStream = event.streams.first();
    };
    std::weak_ptr<RTCPeerConnectionNative> weakReceiver = test->receiver;
    std::weak_ptr<RTCPeerConnectionNative> weakSender = test->sender;
    test->sender->onIceCandidate = [weakReceiver](const RTCIceCandidate &c) {
        if (auto r = weakReceiver.lock())
            fireAndForget(r->addCandidate(c), "addCandidate:");
    };
    test->receiver->onIceCandidate = [weakSender](const RTCIceCandidate &c) {
        if (auto s = weakSender.lock())
            fireAndForget(s->addCandidate(c), "addCandidate:");
    };

    // The usual order of a negotiation: the offer is applied at the sender and then at the
    // receiver, and the answer made from it at the receiver and then at the sender.
    auto offering = test->sender->createOffer();
    const RTCSessionDescription offer = co_await std::move(offering);
    auto senderLocal = test->sender->setLocalDescription(offer);
    co_await std::move(senderLocal);
    auto receiverRemote = test->receiver->setRemoteDescription(offer);
    co_await std::move(receiverRemote);
    auto answering = test->receiver->createAnswer();
    const RTCSessionDescription answer = co_await std::move(answering);
    auto receiverLocal = test->receiver->setLocalDescription(answer);
    co_await std::move(receiverLocal);
    auto senderRemote = test->sender->setRemoteDescription(answer);
    co_await std::move(senderRemote);
}

} // namespace

QCoro::Task<std::shared_ptr<MicTestSession>> startMicTest(MediaPlugin &plugin, std::optional<QString> deviceId,
                                                          std::function<void(double)> onLevel)
{
    auto test = std::make_shared<MicTestSession>();
    test->plugin = &plugin;
    // The failure is caught as a value so that the cleanup runs before it is thrown on to the
    // caller.
    auto connecting = caught(connectLoopback(test, deviceId));
    const Caught<void> connected = co_await std::move(connecting);
    if (connected.error) {
        // Nothing reaches the caller, so nothing else could release what was opened.
        stopMicTest(*test);
        std::rethrow_exception(connected.error);
    }

    auto context = std::make_unique<MicTestContext>();
    context->onLevel = std::move(onLevel);
    schedulePoll(plugin.timers(), test.get(), context.get());
    // Moving the unique_ptr leaves the context where it is, so the raw pointer given to
    // schedulePoll stays good.
    test->m_context = std::move(context);
    co_return test;
}

void stopMicTest(MicTestSession &test)
{
    // The timer and the context go first, so no tick or resumed poll reports a level while the
    // connections are taken down. Each field is emptied as it is released, which makes a second
    // call find nothing to do.
    if (test.pollTimer)
        test.pollTimer->cancel();
    test.pollTimer.reset();
    test.m_context.reset();
    for (auto *pc : {&test.sender, &test.receiver}) {
        if (*pc) {
            (*pc)->onIceCandidate = nullptr;
            (*pc)->onTrack = nullptr;
            fireAndForget((*pc)->close());
            pc->reset();
        }
    }
    test.remoteStream.reset();
    if (test.localStream) {
        for (const auto &track : test.localStream->getTracks())
            fireAndForget(track->stop());
        fireAndForget(test.localStream->dispose());
        test.localStream.reset();
    }
}

// Switches the received audio in two ways: the enabled flag of the remote stream's tracks, at
// once, and the playback volume of each audio receiver, later. Before a remote stream has arrived
// only the second applies.
void setMicMonitoring(MicTestSession &test, bool on)
{
    if (test.remoteStream)
        for (const auto &track : test.remoteStream->audioTracks())
            track->setEnabled(on);
    if (!test.receiver)
        return;
    // The lambda captures nothing: its values are parameters, which are copied into the
    // coroutine's frame and outlast the temporary lambda object. The shared receiver stays alive
    // until the loop ends.
    fireAndForget([](MediaPlugin *plugin, PeerConnectionPtr receiver, bool enable) -> QCoro::Task<> {
        auto reading = receiver->getReceivers();
        const auto receivers = co_await std::move(reading);
        for (const auto &r : receivers) {
            auto track = r ? r->track() : nullptr;
            if (!track || track->kind() != QLatin1String("audio"))
                continue;
            auto call = caught(plugin->audio().setVolume(track, enable ? 1.0 : 0.0));
            const auto set = co_await std::move(call);
            if (set.error)
                qCDebug(lcMedia).noquote() << "[MicTest] monitor volume not set:" << async::describe(set.error);
        }
    }(test.plugin, test.receiver, on));
}

} // namespace media
