/*
 * Runs a microphone test by sending the captured audio from one peer connection to another in the
 * same process. startMicTest lets connectLoopback fill the session step by step, then starts a
 * repeating poll that reads the level from the connection statistics and passes it to onLevel. The
 * session owns the streams, connections and timer, while its MicTestContext owns the callback and
 * a liveness token. stopMicTest takes all this down in a fixed order and also serves the failure
 * path and the destructor. Calls whose result nobody needs go through fireAndForget.
 */
#include "core/utils/media/mic_test.h"

#include <QObject>

#include <algorithm>

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"

namespace media {

namespace {

using namespace std::chrono_literals;
using namespace mediaplugin;

constexpr auto kPollInterval = 50ms;

Json peerConfiguration()
{
    // With no ICE servers the peers gather only local addresses, which is enough inside one
    // process.
    return Json{{"iceServers", Json::array()}, {"sdpSemantics", "unified-plan"}};
}

// Runs a plug-in call nobody waits for; its failure is dropped (logged under `what` when given).
void fireAndForget(QCoro::Task<> task, const char *what = nullptr)
{
    // The lambda captures nothing and takes the task as a parameter, because parameters are moved
    // into the coroutine frame, while captures would die with the temporary lambda at the first
    // suspension.
    [](QCoro::Task<> t, const char *label) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            if (label)
                qCDebug(lcMedia).noquote() << "[MicTest]" << label << e.what();
        }
    }(std::move(task), what);
}

// Gives no value when audioLevel is absent or not a number, so the caller goes on to the next
// report. Numbers are clamped: 1.3 becomes 1.0.
std::optional<double> levelOf(const StatsReport &report)
{
    const Json *level = json::member(report.values, "audioLevel");
    if (!level || !level->is_number())
        return std::nullopt;
    return std::clamp(level->get<double>(), 0.0, 1.0);
}

// Reports at most one level per call: the first usable one the receiver got, else the one measured
// at the sender's audio source. The pointers and the callback are taken by value, so they outlive
// a stop that happens during an await.
QCoro::Task<> pollLevel(std::shared_ptr<PeerConnection> receiver, std::shared_ptr<PeerConnection> sender,
                        std::function<void(double)> onLevel, std::weak_ptr<bool> alive)
{
    try {
        const QList<StatsReport> inbound = co_await receiver->getStats();
        for (const StatsReport &r : inbound) {
            if (r.type != QLatin1String("inbound-rtp"))
                continue;
            if (auto level = levelOf(r)) {
                // Checked after the await, since the test may have been stopped meanwhile.
                if (!alive.expired())
                    onLevel(*level);
                co_return;
            }
        }
        if (!sender)
            co_return;
        const QList<StatsReport> outbound = co_await sender->getStats();
        for (const StatsReport &r : outbound) {
            // Video sources are media-source reports too, so the kind is needed to tell them
            // apart.
            const Json *kind = json::member(r.values, "kind");
            if (r.type != QLatin1String("media-source") || !kind || *kind != "audio")
                continue;
            if (auto level = levelOf(r)) {
                if (!alive.expired())
                    onLevel(*level);
                co_return;
            }
        }
    } catch (const std::exception &e) {
        qCDebug(lcMedia).noquote() << "[MicTest] Stats polling error:" << e.what();
    }
}

} // namespace

// Owns the poll of one running test. It dies with the stop, which drops the pending tick, and
// takes its liveness token along, so a poll that resumes after the stop reports nothing.
class MicTestContext : public QObject
{
public:
    std::function<void(double)> onLevel;
    // The only strong reference; polls get weak copies, which expire once the context is
    // destroyed.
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
    // An empty id counts as no choice and asks for the default microphone. An id "mic1" gives
    // {"optional": [{"sourceId": "mic1"}]}.
    if (!deviceId || deviceId->isEmpty())
        constraints["audio"] = true;
    else
        constraints["audio"] = Json{{"optional", Json::array({Json{{"sourceId", *deviceId}}})}};
    constraints["video"] = false;
    return constraints;
}

namespace {

void schedulePoll(TimerSource &timers, MicTestSession *test, MicTestContext *context)
{
    // Each tick starts the next timer before it polls, so the pace does not depend on how long the
    // statistics take.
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
    auto capture = test->plugin->getUserMedia(micTestConstraints(deviceId));
    // Stored on the session as soon as it exists, so that stopMicTest can release it if a later
    // step throws.
    test->localStream = co_await std::move(capture);
    auto makeSender = test->plugin->createPeerConnection(peerConfiguration());
    test->sender = co_await std::move(makeSender);
    auto makeReceiver = test->plugin->createPeerConnection(peerConfiguration());
    test->receiver = co_await std::move(makeReceiver);
    for (const auto &track : test->localStream->audioTracks()) {
        auto add = test->sender->addTrack(track, test->localStream);
        co_await std::move(add);
    }

    // The session owns the receiver and the receiver owns this handler, so a strong pointer here
    // would form a cycle and the session would never be destroyed.
    std::weak_ptr<MicTestSession> weak = test;
    test->receiver->onTrack = [weak](const TrackEvent &event) {
        if (auto t = weak.lock(); t && !event.streams.isEmpty())
            t->remoteStream = event.streams.first();
    };
    // Weak for the same reason: each connection's handler refers to the other connection.
    std::weak_ptr<PeerConnection> weakReceiver = test->receiver;
    std::weak_ptr<PeerConnection> weakSender = test->sender;
    test->sender->onIceCandidate = [weakReceiver](const IceCandidate &c) {
        if (auto r = weakReceiver.lock())
            fireAndForget(r->addCandidate(c), "addCandidate:");
    };
    test->receiver->onIceCandidate = [weakSender](const IceCandidate &c) {
        if (auto s = weakSender.lock())
            fireAndForget(s->addCandidate(c), "addCandidate:");
    };

    // The handlers above must be in place by now, because setting a local description starts the
    // search for candidates. The order is that of any offer and answer: each side sets its own
    // description locally and the other's remotely, and the answer can only be created once the
    // receiver has the offer.
    const SessionDescription offer = co_await test->sender->createOffer();
    auto senderLocal = test->sender->setLocalDescription(offer);
    co_await std::move(senderLocal);
    auto receiverRemote = test->receiver->setRemoteDescription(offer);
    co_await std::move(receiverRemote);
    const SessionDescription answer = co_await test->receiver->createAnswer();
    auto receiverLocal = test->receiver->setLocalDescription(answer);
    co_await std::move(receiverLocal);
    auto senderRemote = test->sender->setRemoteDescription(answer);
    co_await std::move(senderRemote);
}

} // namespace

QCoro::Task<std::shared_ptr<MicTestSession>> startMicTest(std::shared_ptr<MediaPlugin> plugin, TimerSource &timers,
                                                          std::optional<QString> deviceId,
                                                          std::function<void(double)> onLevel)
{
    auto test = std::make_shared<MicTestSession>();
    test->plugin = plugin ? std::move(plugin) : missingPlugin();
    // The error is caught as a value so that the cleanup below runs before it is thrown on to the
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
    // The timer keeps the raw context pointer. Moving the unique_ptr on the next line does not
    // move the object, so that pointer stays valid.
    schedulePoll(timers, test.get(), context.get());
    test->m_context = std::move(context);
    co_return test;
}

void stopMicTest(MicTestSession &test)
{
    // Polling ends first, so that no tick can run against connections that are being closed.
    if (test.pollTimer)
        test.pollTimer->cancel();
    test.pollTimer.reset();
    test.m_context.reset();
    for (auto *pc : {&test.sender, &test.receiver}) {
        // Emptied fields are skipped, which makes a second stop harmless and lets a half-connected
        // test be stopped. The handlers are cleared before close() so that late events find
        // nothing to call.
        if (*pc) {
            (*pc)->onIceCandidate = nullptr;
            (*pc)->onTrack = nullptr;
            fireAndForget((*pc)->close());
            pc->reset();
        }
    }
    test.remoteStream.reset();
    if (test.localStream) {
        // The tracks are stopped before the stream that holds them is disposed of.
        for (const auto &track : test.localStream->getTracks())
            fireAndForget(track->stop());
        fireAndForget(test.localStream->dispose());
        test.localStream.reset();
    }
}

void setMicMonitoring(MicTestSession &test, bool on)
{
    // Works on two levels: the enabled flag of the received tracks, if a remote stream has
    // arrived, and then the playback volume, 1.0 or 0.0, of the receiver's audio tracks.
    if (test.remoteStream)
        for (const auto &track : test.remoteStream->audioTracks())
            track->setEnabled(on);
    if (!test.receiver)
        return;
    // The plug-in and receiver are passed by value, so the task keeps them alive if the test is
    // stopped while it runs.
    fireAndForget([](std::shared_ptr<MediaPlugin> plugin, std::shared_ptr<PeerConnection> receiver,
                     bool enable) -> QCoro::Task<> {
        const auto receivers = co_await receiver->getReceivers();
        for (const auto &r : receivers) {
            auto track = r ? r->track() : nullptr;
            if (!track || track->kind() != QLatin1String("audio"))
                continue;
            // Caught for each track, so one failure does not keep the remaining tracks from being
            // set.
            auto call = caught([&] { return mediaplugin::setVolume(plugin, track, enable ? 1.0 : 0.0); });
            const auto set = co_await std::move(call);
            if (set.error)
                qCDebug(lcMedia).noquote() << "[MicTest] monitor volume not set:" << async::describe(set.error);
        }
    }(test.plugin, test.receiver, on));
}

} // namespace media
