// Two connections of one native half, joined through the seam the way the program side joins
// them (offer, answer and candidates passed across), carry a tone, a camera and data.
#include <QtTest>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/media/plugin/mic_gate.h"
#include "core/media/plugin/voice_levels.h"
#include "media_fixture.h"
#include "test_registry.h"

using namespace mediatest;

namespace {

const QString kPcPrefix = QString::fromLatin1(media::channels::kPeerConnectionPrefix);
const QString kDcPrefix = QString::fromLatin1(media::channels::kDataChannelPrefix);

struct AudioStats
{
    qint64 samples = -1;
    qint64 packets = -1;
};

// Ends the program when a step that waits on the media threads has not come back in time: a hang
// is a failure with its reason, never a test that runs until the harness kills it.
class HangWatch
{
public:
    HangWatch(int ms, const char *what)
        : m_thread([this, ms, what] {
              std::unique_lock lock(m_mutex);
              if (!m_woken.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_done; })) {
                  std::fprintf(stderr, "FAIL: %s did not come back within %d ms\n", what, ms);
                  std::fflush(stderr);
                  std::_Exit(3);
              }
          })
    {}
    ~HangWatch()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_woken.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_done = false;
    std::thread m_thread;
};

} // namespace

class TestMediaNativePair : public QObject
{
    Q_OBJECT

    PrivateSound m_sound;
    std::unique_ptr<Driver> m_driver;
    QString m_sender, m_receiver; // connection ids
    QString m_senderChannel;      // the plug-in id of the sender's data channel
    QString m_remoteAudio, m_remoteStream, m_localAudio, m_remoteVideo;

    media::NativeReply call(const QString &method, Json args = Json::object())
    {
        return m_driver->call(method, std::move(args));
    }

    AudioStats audioStats()
    {
        AudioStats out;
        const media::NativeReply r =
            call(QStringLiteral("getStats"), Json{{"peerConnectionId", m_receiver}, {"trackId", nullptr}});
        if (r.error)
            return out;
        for (const Json &report : r.value["stats"]) {
            const Json &v = report["values"];
            if (report["type"] == "inbound-rtp" && v.value("kind", std::string()) == "audio") {
                out.samples = v.value("totalSamplesReceived", qint64(-1));
                out.packets = v.value("packetsReceived", qint64(-1));
            }
        }
        return out;
    }

    // The level the sender reports it sends of its microphone (0..1), -1 when none.
    double sentLevel()
    {
        double out = -1;
        const media::NativeReply r =
            call(QStringLiteral("getStats"), Json{{"peerConnectionId", m_sender}, {"trackId", nullptr}});
        for (const Json &report : r.value.value("stats", Json::array()))
            if (report["type"] == "media-source" && report["values"].value("kind", std::string()) == "audio")
                out = report["values"].value("audioLevel", -1.0);
        return out;
    }

private slots:
    void initTestCase()
    {
        if (const QString why = m_sound.start(); !why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no private sound server: ") + why));
        m_driver = std::make_unique<Driver>(media::GstNativeHalf::Options{true, true});
        QVERIFY(!call(QStringLiteral("initialize"), Json{{"options", Json{{"logSeverity", "none"}}}}).error);

        const media::NativeReply media =
            call(QStringLiteral("getUserMedia"),
                 Json{{"constraints",
                       Json{{"audio", Json{{"deviceId", "test:tone:440"}}},
                            {"video",
                             Json{{"deviceId", "test:camera"}, {"width", 320}, {"height", 240}, {"frameRate", 15}}}}}});
        QVERIFY2(!media.error, qPrintable(media.error ? media.error->message : QString()));
        const QString streamId = str(media.value, "streamId");
        const QString audioTrack = str(media.value["audioTracks"][0], "id");
        m_localAudio = audioTrack;
        const QString videoTrack = str(media.value["videoTracks"][0], "id");
        QVERIFY(!audioTrack.isEmpty() && !videoTrack.isEmpty());

        const Json config{{"configuration", Json{{"iceServers", Json::array()}}},
                          {"constraints", Json{{"mandatory", Json::object()},
                                               {"optional", Json::array({Json{{"DtlsSrtpKeyAgreement", true}}})}}}};
        m_sender = str(call(QStringLiteral("createPeerConnection"), config).value, "peerConnectionId");
        m_receiver = str(call(QStringLiteral("createPeerConnection"), config).value, "peerConnectionId");
        QVERIFY(!m_sender.isEmpty() && !m_receiver.isEmpty() && m_sender != m_receiver);

        // Candidates cross as the program side passes them: held until the other side has the
        // remote description.
        std::map<QString, std::vector<Json>> held;
        std::map<QString, bool> described;
        auto forward = [this](const QString &to, const Json &candidate) {
            m_driver->half.invoke(QStringLiteral("addCandidate"),
                                  Json{{"peerConnectionId", to}, {"candidate", candidate}}, [](media::NativeReply) {});
        };
        m_driver->onEvent = [&, forward](const QString &channel, const Json &event) {
            if (event.value("event", std::string()) != "onCandidate")
                return;
            const QString to = channel == kPcPrefix + m_sender ? m_receiver : m_sender;
            if (described[to])
                forward(to, event["candidate"]);
            else
                held[to].push_back(event["candidate"]);
        };
        auto describe = [&, forward](const QString &pc) {
            described[pc] = true;
            for (const Json &c : held[pc])
                forward(pc, c);
            held[pc].clear();
        };

        QVERIFY(
            !call(QStringLiteral("addTrack"),
                  Json{{"peerConnectionId", m_sender}, {"trackId", audioTrack}, {"streamIds", Json::array({streamId})}})
                 .error);
        QVERIFY(
            !call(QStringLiteral("addTrack"),
                  Json{{"peerConnectionId", m_sender}, {"trackId", videoTrack}, {"streamIds", Json::array({streamId})}})
                 .error);
        const media::NativeReply channel = call(
            QStringLiteral("createDataChannel"),
            Json{{"peerConnectionId", m_sender},
                 {"label", "_reliable"},
                 {"dataChannelDict", Json{{"ordered", true}, {"protocol", "sctp"}, {"negotiated", false}, {"id", 0}}}});
        QVERIFY(!channel.error);
        m_senderChannel = str(channel.value, "dataChannelId");

        const Json defaults{{"mandatory", Json{{"OfferToReceiveAudio", true}, {"OfferToReceiveVideo", true}}},
                            {"optional", Json::array()}};
        const media::NativeReply offer =
            call(QStringLiteral("createOffer"), Json{{"peerConnectionId", m_sender}, {"constraints", defaults}});
        QVERIFY2(!offer.error, qPrintable(offer.error ? offer.error->message : QString()));
        QCOMPARE(str(offer.value, "type"), QStringLiteral("offer"));
        QVERIFY(str(offer.value, "sdp").contains(QLatin1String("OPUS/48000/2"), Qt::CaseInsensitive));
        QVERIFY(str(offer.value, "sdp").contains(QLatin1String("ssrc-audio-level")));
        QVERIFY(!call(QStringLiteral("setLocalDescription"),
                      Json{{"peerConnectionId", m_sender}, {"description", offer.value}})
                     .error);
        const media::NativeReply remote = call(QStringLiteral("setRemoteDescription"),
                                               Json{{"peerConnectionId", m_receiver}, {"description", offer.value}});
        QVERIFY2(!remote.error, qPrintable(remote.error ? remote.error->message : QString()));
        describe(m_receiver);
        const media::NativeReply answer =
            call(QStringLiteral("createAnswer"), Json{{"peerConnectionId", m_receiver}, {"constraints", defaults}});
        QVERIFY2(!answer.error, qPrintable(answer.error ? answer.error->message : QString()));
        QVERIFY(!call(QStringLiteral("setLocalDescription"),
                      Json{{"peerConnectionId", m_receiver}, {"description", answer.value}})
                     .error);
        QVERIFY(!call(QStringLiteral("setRemoteDescription"),
                      Json{{"peerConnectionId", m_sender}, {"description", answer.value}})
                     .error);
        describe(m_sender);

        QVERIFY(spinUntil(
            [&] {
                int tracks = 0;
                for (const auto &e : m_driver->events)
                    if (e.channel == kPcPrefix + m_receiver && e.event.value("event", std::string()) == "onTrack") {
                        ++tracks;
                        if (e.event["track"]["kind"] == "audio") {
                            m_remoteAudio = str(e.event["track"], "id");
                            m_remoteStream = str(e.event["streams"][0], "streamId");
                        } else {
                            m_remoteVideo = str(e.event["track"], "id");
                        }
                    }
                return tracks == 2;
            },
            15000));
        QVERIFY(!m_remoteAudio.isEmpty() && !m_remoteStream.isEmpty());
        QVERIFY(!m_driver->waitEvent(kPcPrefix + m_receiver, "peerConnectionState", 10000).is_null());
        m_driver->onEvent = {};
    }

    void toneArrivesAt440Hz()
    {
        // A second of the remote track, once the tone has filled it.
        std::vector<float> samples;
        double hz = 0;
        QVERIFY2(spinUntil(
                     [&] {
                         samples = m_driver->half.remoteAudioSamples(m_remoteAudio, 48000);
                         hz = samples.size() == 48000 ? frequency(samples, 48000) : 0.0;
                         return std::abs(hz - 440.0) <= 2.0 && rms(samples) > 0.05;
                     },
                     10000),
                 qPrintable(QStringLiteral("%1 samples at %2 Hz").arg(samples.size()).arg(hz)));
    }

    // The level taps keep the newest 2048 mono samples of a local and a remote track while
    // started: the tone at 440 Hz and its level (a 0.3 sine), a counter that moves, nothing for a
    // track not started or unknown.
    void levelTapsHoldTheNewestSamples()
    {
        QCOMPARE(call(QStringLiteral("voiceLevels/start"), Json{{"trackId", "no-such-track"}}).value, Json(false));
        const Json ids = Json::array({m_localAudio, m_remoteAudio});
        QVERIFY(call(QStringLiteral("voiceLevels/read"), Json{{"trackIds", ids}, {"samples", 2048}}).value.empty());
        for (const QString &id : {m_localAudio, m_remoteAudio})
            QCOMPARE(call(QStringLiteral("voiceLevels/start"), Json{{"trackId", id}}).value, Json(true));
        // Both taps have heard audio (their counters started).
        Json first;
        QVERIFY(spinUntil(
            [&] {
                first = call(QStringLiteral("voiceLevels/read"), Json{{"trackIds", ids}, {"samples", 4096}}).value;
                for (const QString &id : {m_localAudio, m_remoteAudio}) {
                    const Json *entry = json::member(first, id.toStdString());
                    if (!entry || !entry->is_array() || entry->empty() || !(*entry)[0].is_number_integer())
                        return false;
                }
                return true;
            },
            5000));
        // New audio moves each counter (a loaded machine hands a chain its buffers in bursts).
        Json second;
        const auto moved = [&] {
            second = call(QStringLiteral("voiceLevels/read"), Json{{"trackIds", ids}, {"samples", 2048}}).value;
            for (const QString &id : {m_localAudio, m_remoteAudio}) {
                const Json *now = json::member(second, id.toStdString());
                if (!now || !now->is_array() || now->empty() ||
                    (*now)[0].get<qint64>() <= first[id.toStdString()][0].get<qint64>())
                    return false;
                // and the tap holds its whole window (a loaded machine may not have filled it yet)
                if (now->size() != 3 || media::float32Count((*now)[2]).value_or(0) < 2048)
                    return false;
            }
            return true;
        };
        QVERIFY(spinUntil(moved, 5000));
        for (const QString &id : {m_localAudio, m_remoteAudio}) {
            const Json &entry = second[id.toStdString()];
            QVERIFY2(entry.is_array() && entry.size() == 3, qPrintable(id));
            QCOMPARE(entry[1].get<double>(), 48000.0);
            const std::optional<std::size_t> count = media::float32Count(entry[2]);
            QCOMPARE(count.value_or(0), std::size_t(2048)); // at most 2048, however many were asked for
            std::vector<float> samples(*count);
            media::readFloat32List(entry[2], samples.data(), samples.size());
            const double hz = frequency(samples, 48000);
            QVERIFY2(std::abs(hz - 440.0) <= 3.0, qPrintable(id + u' ' + QString::number(hz)));
            QVERIFY2(std::abs(rms(samples) - 0.3 / std::sqrt(2.0)) < 0.05, qPrintable(QString::number(rms(samples))));
        }
        for (const QString &id : {m_localAudio, m_remoteAudio})
            QVERIFY(!call(QStringLiteral("voiceLevels/stop"), Json{{"trackId", id}}).error);
        QVERIFY(call(QStringLiteral("voiceLevels/read"), Json{{"trackIds", ids}, {"samples", 2048}}).value.empty());
    }

    // The sender reports the level it sends of its microphone: the tone's (a 0.3 sine, -13.5 dBov),
    // nothing while the track is off.
    void sentLevelFollowsTheMicrophone()
    {
        const auto level = [this] { return sentLevel(); };
        QVERIFY2(std::abs(level() - 0.21) < 0.03, qPrintable(QString::number(level())));
        const auto enable = [this](bool on) {
            return !call(QStringLiteral("mediaStreamTrackSetEnable"), Json{{"trackId", m_localAudio}, {"enabled", on}})
                        .error;
        };
        QVERIFY(enable(false));
        QVERIFY(spinUntil([&] { return level() == 0.0; }, 3000));
        QVERIFY(enable(true));
        QVERIFY(spinUntil([&] { return level() > 0.15; }, 3000));
    }

    // The voice isolator cleans every frame of the microphone's pieces: a steady tone is noise to
    // it, and what is sent of it falls far below the tone; turned off, the tone is sent again.
    void theIsolatorCleansTheMicrophone_data()
    {
        QTest::addColumn<int>("backend");
        QTest::newRow("denoise") << 1;
        QTest::newRow("denoise and voice gate") << 2;
    }
    void theIsolatorCleansTheMicrophone()
    {
        QFETCH(int, backend);
        const auto isolate = [this, backend](bool on) {
            return !call(QStringLiteral("audioProcessing/setEnabled"), Json{{"enabled", on}, {"backendId", backend}})
                        .error;
        };
        QVERIFY(spinUntil([&] { return sentLevel() > 0.15; }, 3000));
        QVERIFY(isolate(true));
        QVERIFY2(spinUntil([&] { return sentLevel() >= 0 && sentLevel() < 0.02; }, 5000),
                 qPrintable(QString::number(sentLevel()))); // 20 dB down
        QVERIFY(isolate(false));
        QVERIFY(spinUntil([&] { return sentLevel() > 0.15; }, 3000));
    }

    // A shut microphone is still sent in full for a while (the media server's talking windows see
    // its silence), then only as comfort noise updates; opened again, its tone plays at once.
    void aQuietMicrophoneStopsSendingAfterItsHold()
    {
        const auto enable = [this](bool on) {
            return !call(QStringLiteral("mediaStreamTrackSetEnable"), Json{{"trackId", m_localAudio}, {"enabled", on}})
                        .error;
        };
        const auto packetsOverASecond = [this] {
            const qint64 from = audioStats().packets;
            spinFor(1000); // the count is of one measured second
            return audioStats().packets - from;
        };
        QVERIFY(enable(false));
        auto reopen = qScopeGuard([&] { enable(true); }); // the rows after it hear the tone
        const qint64 held = packetsOverASecond();
        QVERIFY2(held >= 40, qPrintable(QString::number(held))); // 50 a second of 20 ms frames
        qint64 quiet = -1;
        QVERIFY2(spinUntil([&] { return (quiet = packetsOverASecond()) <= 4; }, 8000),
                 qPrintable(QString::number(quiet)));
        const qint64 stopped = audioStats().samples;
        QVERIFY(enable(true));
        QVERIFY(spinUntil([&] { return audioStats().samples > stopped + 4800; }, 3000));
        QVERIFY(spinUntil([&] { return rms(m_driver->half.remoteAudioSamples(m_remoteAudio, 4800)) > 0.05; }, 3000));
    }

    void cameraArrivesAt15Fps()
    {
        const qint64 texture = call(QStringLiteral("createVideoRenderer")).value.value("textureId", qint64(0));
        QVERIFY(texture > 0);
        int frames = 0;
        QSize size;
        QElapsedTimer since;
        m_driver->onFrame = [&](qint64 id, const QImage &frame) {
            if (id != texture)
                return;
            if (frames++ == 0)
                since.start();
            size = frame.size();
        };
        QVERIFY(!call(QStringLiteral("videoRendererSetSrcObject"),
                      Json{{"textureId", texture}, {"streamId", m_remoteStream}, {"ownerTag", m_receiver}})
                     .error);
        QVERIFY(spinUntil([&] { return frames > 0; }, 10000));
        spinFor(1000); // past the key-frame start
        const int before = frames;
        const qint64 from = since.elapsed();
        spinFor(4000); // the rate is measured over these four seconds
        const double fps = (frames - before) * 1000.0 / double(since.elapsed() - from);
        QVERIFY2(std::abs(fps - 15.0) <= 1.0, qPrintable(QString::number(fps)));
        QCOMPARE(size, QSize(320, 240));
        const QString textureChannel = QString::fromLatin1(media::channels::kTexturePrefix) + QString::number(texture);
        const Json sized = m_driver->waitEvent(textureChannel, "didTextureChangeVideoSize");
        QCOMPARE(sized.value("width", 0), 320);
        QVERIFY(!m_driver->waitEvent(textureChannel, "didFirstFrameRendered").is_null());
        m_driver->onFrame = {};
        QVERIFY(!call(QStringLiteral("videoRendererDispose"), Json{{"textureId", texture}}).error);
    }

    // The video sender's statistics carry its encoder's figures, timed around the encoder: the
    // frames and their total time, the last second's rate, the size, and "cpu" as the limitation
    // while the test half's slow encoder makes every frame take longer than the frame period (15
    // fps: 67 ms); what the connection can send is what its encoders are set to.
    void theVideoEncoderIsTimed()
    {
        struct Sent
        {
            double frames = -1, seconds = -1, fps = -1, width = -1, available = -1;
            std::string implementation, limitation;
        };
        const auto sent = [this] {
            Sent out;
            const media::NativeReply r =
                call(QStringLiteral("getStats"), Json{{"peerConnectionId", m_sender}, {"trackId", nullptr}});
            for (const Json &report : r.value.value("stats", Json::array())) {
                const Json &v = report["values"];
                if (report["type"] == "outbound-rtp" && v.value("kind", std::string()) == "video") {
                    out.frames = v.value("framesEncoded", -1.0);
                    out.seconds = v.value("totalEncodeTime", -1.0);
                    out.fps = v.value("framesPerSecond", -1.0);
                    out.width = v.value("frameWidth", -1.0);
                    out.implementation = v.value("encoderImplementation", std::string());
                    out.limitation = v.value("qualityLimitationReason", std::string());
                }
                if (report["type"] == "candidate-pair" && v.contains("availableOutgoingBitrate"))
                    out.available = v.value("availableOutgoingBitrate", -1.0);
            }
            return out;
        };
        const auto text = [](const Sent &s) {
            return QStringLiteral("%1 frames in %2 s, %3 fps, %4 wide, %5, %6, %7 bit/s")
                .arg(s.frames)
                .arg(s.seconds)
                .arg(s.fps)
                .arg(s.width)
                .arg(QString::fromStdString(s.implementation), QString::fromStdString(s.limitation))
                .arg(s.available);
        };
        QVERIFY(spinUntil([&] { return sent().frames > 30; }, 10000));
        const Sent quick = sent();
        QVERIFY2(quick.implementation == "libvpx" && quick.limitation == "none" && quick.width == 320,
                 qPrintable(text(quick)));
        QVERIFY2(std::abs(quick.fps - 15.0) <= 2.0, qPrintable(text(quick)));
        QVERIFY2(quick.seconds > 0 && quick.seconds / quick.frames < 0.03, qPrintable(text(quick)));
        // The camera's 800 kbit/s and the microphone's 64 kbit/s.
        QCOMPARE(quick.available, 864000.0);

        m_driver->half.setSlowEncoder(90);
        QVERIFY2(spinUntil([&] { return sent().limitation == "cpu"; }, 5000), qPrintable(text(sent())));
        spinFor(1500); // the slow encoder's frames are measured over this window
        const Sent slow = sent();
        const double ms = (slow.seconds - quick.seconds) * 1000.0 / (slow.frames - quick.frames);
        QVERIFY2(ms >= 45, qPrintable(QString::number(ms) + QStringLiteral(" ms: ") + text(slow)));
        QVERIFY2(slow.fps <= 12.0, qPrintable(text(slow)));
        m_driver->half.setSlowEncoder(0);
        QVERIFY2(spinUntil([&] { return sent().limitation == "none" && sent().fps >= 13.0; }, 8000),
                 qPrintable(text(sent())));
    }

    // Every second a renderer says what it did: the frames it was handed and showed (all of the
    // 15 a second, or as many as its cap lets through, the rest skipped), their size, the time
    // between the UI thread's takes and the time a frame took to convert.
    void rendererReportsWhatItShowed_data()
    {
        QTest::addColumn<int>("maxFps");
        QTest::addColumn<int>("shownPerSecond");
        QTest::newRow("uncapped") << 0 << 15;
        QTest::newRow("capped at 5") << 5 << 5;
    }

    void rendererReportsWhatItShowed()
    {
        QFETCH(int, maxFps);
        QFETCH(int, shownPerSecond);
        const qint64 texture = call(QStringLiteral("createVideoRenderer")).value.value("textureId", qint64(0));
        QVERIFY(texture > 0);
        if (maxFps > 0)
            QVERIFY(!call(QStringLiteral("videoRendererSetMaxFps"), Json{{"textureId", texture}, {"maxFps", maxFps}})
                         .error);
        QVERIFY(!call(QStringLiteral("videoRendererSetSrcObject"),
                      Json{{"textureId", texture}, {"streamId", m_remoteStream}, {"ownerTag", m_receiver}})
                     .error);
        const QString channel = QString::fromLatin1(media::channels::kTexturePrefix) + QString::number(texture);
        const std::size_t from = m_driver->events.size();
        // The first period runs from the first frame, past the key-frame start: the second one is read.
        const Json first = m_driver->waitEvent(channel, "renderStats", 10000, from);
        QVERIFY(!first.is_null());
        std::size_t after = from;
        while (m_driver->events[after].event != first)
            ++after;
        const Json stats = m_driver->waitEvent(channel, "renderStats", 5000, after + 1);
        QVERIFY(!stats.is_null());
        QVERIFY(!call(QStringLiteral("videoRendererDispose"), Json{{"textureId", texture}}).error);

        QCOMPARE(str(stats, "trackId"), m_remoteVideo);
        QCOMPARE(str(stats, "id"), QString::number(texture));
        QCOMPARE(stats.value("width", 0), 320);
        QCOMPARE(stats.value("height", 0), 240);
        const double seconds = stats.value("periodMs", 0.0) / 1000.0;
        QVERIFY2(seconds >= 1.0 && seconds < 1.5, qPrintable(QString::number(seconds)));
        const int in = stats.value("in", -1), shown = stats.value("shown", -1), skipped = stats.value("skipped", -1);
        const QString numbers = QString::fromStdString(stats.dump());
        QVERIFY2(std::abs(in / seconds - 15.0) <= 2.0, qPrintable(numbers));
        QVERIFY2(std::abs(shown / seconds - shownPerSecond) <= 1.5, qPrintable(numbers));
        QVERIFY2(std::abs(in - shown - skipped) <= 1, qPrintable(numbers)); // one may wait for the UI thread
        QCOMPARE(stats.value("pulls", -1), shown);
        QVERIFY2(std::abs(stats.value("pullGapMs", 0.0) - 1000.0 / shownPerSecond) < 1000.0 / shownPerSecond / 4,
                 qPrintable(numbers));
        QVERIFY2(stats.value("pullSpreadMs", -1.0) >= 0 && stats.value("pullSpreadMs", -1.0) < 1000.0 / shownPerSecond,
                 qPrintable(numbers));
        QVERIFY2(stats.value("convertMs", -1.0) > 0 && stats.value("convertMs", -1.0) < 20, qPrintable(numbers));
        QCOMPARE(stats.value("repeated", -1), 0);
    }

    void dataCrossesBothWays()
    {
        const Json opened = m_driver->waitEvent(kPcPrefix + m_receiver, "didOpenDataChannel");
        QCOMPARE(str(opened, "label"), QStringLiteral("_reliable"));
        const QString receiverChannel = str(opened, "dataChannelId");
        QVERIFY(spinUntil(
            [&] {
                for (const auto &e : m_driver->events)
                    if (e.channel == kDcPrefix + m_sender + m_senderChannel && e.event.value("state", "") == "open")
                        return true;
                return false;
            },
            10000));
        const std::size_t from = m_driver->events.size();
        QVERIFY(!call(QStringLiteral("dataChannelSend"), Json{{"peerConnectionId", m_sender},
                                                              {"dataChannelId", m_senderChannel},
                                                              {"type", "text"},
                                                              {"data", R"({"topic":"t","payload":"hello"})"}})
                     .error);
        const Json text =
            m_driver->waitEvent(kDcPrefix + m_receiver + receiverChannel, "dataChannelReceiveMessage", 10000, from);
        QCOMPARE(str(text, "type"), QStringLiteral("text"));
        QCOMPARE(str(text, "data"), QStringLiteral(R"({"topic":"t","payload":"hello"})"));
        QVERIFY(!call(QStringLiteral("dataChannelSend"), Json{{"peerConnectionId", m_receiver},
                                                              {"dataChannelId", receiverChannel},
                                                              {"type", "binary"},
                                                              {"data", Json::binary({0, 1, 254, 255})}})
                     .error);
        const Json bytes =
            m_driver->waitEvent(kDcPrefix + m_sender + m_senderChannel, "dataChannelReceiveMessage", 10000, from);
        QCOMPARE(str(bytes, "type"), QStringLiteral("binary"));
        QVERIFY(bytes["data"].is_binary());
        QCOMPARE(bytes["data"].get_binary(), (std::vector<std::uint8_t>{0, 1, 254, 255}));
    }

    void halfVolumeIsSixDecibelsDown()
    {
        double full = 0;
        QVERIFY(spinUntil([&] { return (full = rms(m_driver->half.remoteAudioSamples(m_remoteAudio, 24000))) > 0.05; },
                          5000));
        QVERIFY(!call(QStringLiteral("setVolume"),
                      Json{{"trackId", m_remoteAudio}, {"volume", 0.5}, {"peerConnectionId", m_receiver}})
                     .error);
        // Half a second of the remote track heard after the change lies 6 dB below the full one.
        double db = 0;
        const bool halved = spinUntil(
            [&] {
                db = 20.0 * std::log10(rms(m_driver->half.remoteAudioSamples(m_remoteAudio, 24000)) / full);
                return std::abs(db + 6.0) <= 1.0;
            },
            5000);
        QVERIFY(!call(QStringLiteral("setVolume"),
                      Json{{"trackId", m_remoteAudio}, {"volume", 1.0}, {"peerConnectionId", m_receiver}})
                     .error);
        QVERIFY2(halved, qPrintable(QString::number(db)));
    }

    // The clip keeps the voices included and the microphone while included and not muted, and
    // nothing else; a present voice withdrawn takes the ring with it; "stop" drops it.
    void clipKeepsOnlyTheIncluded_data()
    {
        QTest::addColumn<bool>("remote");
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("heard");
        QTest::newRow("an included voice") << true << false << true << true;
        QTest::newRow("the microphone, included and live") << false << true << false << true;
        QTest::newRow("the microphone, muted") << false << true << true << false;
        QTest::newRow("the microphone, not included") << false << false << false << false;
        QTest::newRow("nobody") << false << false << true << false;
    }
    void clipKeepsOnlyTheIncluded()
    {
        QFETCH(bool, remote);
        QFETCH(bool, local);
        QFETCH(bool, muted);
        QFETCH(bool, heard);
        const auto clip = [this](const char *method, Json args = nullptr) {
            const media::NativeReply r = call(QStringLiteral("clipBuffer/") + QLatin1String(method), std::move(args));
            if (r.error)
                qWarning() << method << r.error->message;
            return r.value;
        };
        const auto snapshot = [&] {
            const Json reply = clip("snapshot");
            std::vector<float> s(media::float32Count(reply).value_or(0));
            media::readFloat32List(reply, s.data(), s.size());
            return s;
        };
        QCOMPARE(clip("isSupported"), Json(true));
        clip("setIncluded", Json{{"participantSids", remote ? Json::array({m_remoteAudio}) : Json::array()}});
        clip("setIncludeLocal", Json{{"include", local}});
        clip("setLocalMuted", Json{{"muted", muted}});
        clip("start", Json{{"seconds", 30}, {"sampleRate", 48000}});
        // The newest half second once the ring holds more than a second.
        std::vector<float> s;
        QVERIFY(spinUntil([&] { return (s = snapshot()).size() >= 48000 + 24000; }, 10000));
        const std::vector<float> newest(s.end() - 24000, s.end());
        if (heard) {
            QVERIFY2(rms(newest) > 0.1, qPrintable(QString::number(rms(newest))));
            QVERIFY2(std::abs(frequency(newest, 48000) - 440.0) <= 3.0,
                     qPrintable(QString::number(frequency(newest, 48000))));
        } else {
            QVERIFY2(rms(s) < 0.001, qPrintable(QString::number(rms(s))));
        }
        if (remote) {
            clip("setIncluded", Json{{"participantSids", Json::array()}});
            QVERIFY2(rms(snapshot()) < 0.001, "a withdrawn voice stays in the clip");
        }
        if (local && !muted) {
            clip("setIncludeLocal", Json{{"include", false}});
            QVERIFY2(rms(snapshot()) < 0.001, "the member's withdrawn voice stays in the clip");
        }
        clip("stop");
        QVERIFY(snapshot().empty());
        QVERIFY(call(QStringLiteral("clipBuffer/start"), Json{{"seconds", 0}, {"sampleRate", 48000}}).error);
        QVERIFY(snapshot().empty());
    }

    // The push-to-talk gate shuts the microphone at its source and opens it again at its gain.
    void theGateShutsAndOpensTheMicrophone()
    {
        media::MicGate *gate = m_driver->half.micGate();
        QVERIFY(gate);
        gate->setMicGateOpen(m_localAudio, false, 0.0);
        double shut = 1;
        QVERIFY2(
            spinUntil([&] { return (shut = rms(m_driver->half.remoteAudioSamples(m_remoteAudio, 12000))) < 0.001; },
                      5000),
            qPrintable(QString::number(shut))); // below -60 dBFS
        gate->setMicGateOpen(m_localAudio, true, 1.0);
        double open = 0;
        QVERIFY2(spinUntil([&] { return (open = rms(m_driver->half.remoteAudioSamples(m_remoteAudio, 12000))) > 0.05; },
                           5000),
                 qPrintable(QString::number(open)));
        gate->setMicGateOpen(QStringLiteral("no-such-track"), false, 0.0); // ignored
    }

    // The played-sample count is where the sound output takes samples: a stalled output freezes
    // it while the packets keep arriving.
    void stalledOutputFreezesPlayedSamples()
    {
        const AudioStats running = audioStats();
        QVERIFY(running.samples > 0 && running.packets > 0);
        m_driver->half.holdOutput(true);
        spinFor(500); // the buffer the output took before the hold plays out
        const AudioStats held = audioStats();
        spinFor(1000); // a second held: packets arrive, none is played
        const AudioStats later = audioStats();
        m_driver->half.holdOutput(false);
        QCOMPARE(later.samples, held.samples);
        QVERIFY2(later.packets >= held.packets + 30,
                 qPrintable(QStringLiteral("%1 -> %2").arg(held.packets).arg(later.packets)));
        QVERIFY(spinUntil([&] { return audioStats().samples > held.samples; }, 5000));
    }

    // A sender given its track again over a running connection: the new chain takes the old
    // one's place on the connection at once, and the tone plays on.
    void replacedTrackPlaysOn()
    {
        QString audioSender;
        for (const Json &s : call(QStringLiteral("getSenders"), Json{{"peerConnectionId", m_sender}})
                                 .value.value("senders", Json::array()))
            if (s["track"].value("kind", std::string()) == "audio")
                audioSender = str(s, "senderId");
        QVERIFY(!audioSender.isEmpty());
        QVERIFY(!call(QStringLiteral("rtpSenderReplaceTrack"),
                      Json{{"peerConnectionId", m_sender}, {"rtpSenderId", audioSender}, {"trackId", m_localAudio}})
                     .error);
        // A second of sound after the change, and the newest half second is the tone again.
        const qint64 from = m_driver->half.remoteAudioSampleCount(m_remoteAudio);
        double hz = 0;
        QVERIFY2(spinUntil(
                     [&] {
                         if (m_driver->half.remoteAudioSampleCount(m_remoteAudio) <= from + 48000)
                             return false;
                         const std::vector<float> samples = m_driver->half.remoteAudioSamples(m_remoteAudio, 24000);
                         hz = frequency(samples, 48000);
                         return std::abs(hz - 440.0) <= 2.0 && rms(samples) > 0.05;
                     },
                     10000),
                 qPrintable(QString::number(hz)));
    }

    // A connection negotiated with the first one's tone but whose candidates never cross: its
    // transport never comes up, and webrtcbin holds the buffers its sender chain pushes.
    QString unconnectedConnection(QString &other)
    {
        const Json config{{"configuration", Json{{"iceServers", Json::array()}}}};
        const QString a = str(call(QStringLiteral("createPeerConnection"), config).value, "peerConnectionId");
        other = str(call(QStringLiteral("createPeerConnection"), config).value, "peerConnectionId");
        if (call(QStringLiteral("addTrack"),
                 Json{{"peerConnectionId", a}, {"trackId", m_localAudio}, {"streamIds", Json::array({"s"})}})
                .error)
            return {};
        const Json offer =
            call(QStringLiteral("createOffer"), Json{{"peerConnectionId", a}, {"constraints", Json::object()}}).value;
        const bool negotiated =
            !call(QStringLiteral("setLocalDescription"), Json{{"peerConnectionId", a}, {"description", offer}}).error &&
            !call(QStringLiteral("setRemoteDescription"), Json{{"peerConnectionId", other}, {"description", offer}})
                 .error;
        const Json answer =
            call(QStringLiteral("createAnswer"), Json{{"peerConnectionId", other}, {"constraints", Json::object()}})
                .value;
        if (!negotiated ||
            call(QStringLiteral("setLocalDescription"), Json{{"peerConnectionId", other}, {"description", answer}})
                .error ||
            call(QStringLiteral("setRemoteDescription"), Json{{"peerConnectionId", a}, {"description", answer}}).error)
            return {};
        spinFor(500); // the tone reaches the waiting transport
        return a;
    }

    // Closing, removing or replacing on an unconnected connection must not wait on the buffers
    // webrtcbin holds: the UI thread goes on at once. The tone it shared keeps reaching the other
    // connection.
    void unconnectedConnectionLetsGo_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("withTrack"); // replacing: by the tone again, else by none
        QTest::newRow("close") << QStringLiteral("peerConnectionClose") << false;
        QTest::newRow("remove") << QStringLiteral("removeTrack") << false;
        QTest::newRow("replace by none") << QStringLiteral("rtpSenderReplaceTrack") << false;
        QTest::newRow("replace by a track") << QStringLiteral("rtpSenderReplaceTrack") << true;
    }

    void unconnectedConnectionLetsGo()
    {
        QFETCH(QString, method);
        QFETCH(bool, withTrack);
        QString b;
        const QString a = unconnectedConnection(b);
        QVERIFY(!a.isEmpty());
        const Json senders =
            call(QStringLiteral("getSenders"), Json{{"peerConnectionId", a}}).value.value("senders", Json::array());
        QCOMPARE(senders.size(), std::size_t(1));
        const QString sender = str(senders[0], "senderId");
        Json args{{"peerConnectionId", a}};
        if (method == u"removeTrack")
            args["senderId"] = sender.toStdString();
        if (method == u"rtpSenderReplaceTrack") {
            args["rtpSenderId"] = sender.toStdString();
            args["trackId"] = withTrack ? Json(m_localAudio.toStdString()) : Json(nullptr);
        }
        const media::NativeReply done = call(method, args);
        QVERIFY2(!done.error, qPrintable(done.error ? done.error->message : QString()));

        // The old chain goes after the reply; a UI thread caught in its stop answers nothing more.
        QElapsedTimer answered;
        answered.start();
        spinFor(300); // the old chain's stop has begun on its own thread: the call below must not wait on it
        QVERIFY(!call(QStringLiteral("getSenders"), Json{{"peerConnectionId", b}}).error);
        QVERIFY2(answered.elapsed() < 2000, qPrintable(QString::number(answered.elapsed())));
        if (method != u"peerConnectionClose")
            QVERIFY(!call(QStringLiteral("peerConnectionClose"), Json{{"peerConnectionId", a}}).error);
        QVERIFY(spinUntil(
            [&] {
                for (const auto &e : m_driver->events)
                    if (e.channel == kPcPrefix + a && e.event.value("event", std::string()) == "peerConnectionState" &&
                        e.event.value("state", std::string()) == "closed")
                        return true;
                return false;
            },
            5000));
        for (const QString &pc : {a, b})
            QVERIFY(!call(QStringLiteral("peerConnectionDispose"), Json{{"peerConnectionId", pc}}).error);
        QVERIFY(spinUntil([&] { return rms(m_driver->half.remoteAudioSamples(m_remoteAudio, 4800)) > 0.05; }, 5000));
    }

    // A connection closed while the sound output is stalled: its decode chains wait in the mixer
    // for room, and stopping them must not wait for the output. Held past the chains' queues (a
    // second each), so the connection's receiving thread waits in them too. The program goes on
    // at once, and the connection ends while the output still stalls.
    // (Last: it closes the receiver.)
    void closesWhileTheOutputStalls()
    {
        QVERIFY(spinUntil([&] { return audioStats().samples > 0; }, 10000));
        m_driver->half.holdOutput(true);
        spinFor(2000); // the mixer, the queues behind it and the connection's thread fill up
        QElapsedTimer closing;
        closing.start();
        bool ended = false;
        qint64 took = 0;
        {
            const HangWatch watch(20000, "closing a connection while the output stalls");
            const media::NativeReply closed =
                call(QStringLiteral("peerConnectionClose"), Json{{"peerConnectionId", m_receiver}});
            took = closing.elapsed();
            QVERIFY(!closed.error);
            ended = spinUntil(
                [&] {
                    return std::any_of(m_driver->events.begin(), m_driver->events.end(), [&](const Event &e) {
                        return e.channel == kPcPrefix + m_receiver &&
                               e.event.value("event", std::string()) == "peerConnectionState" &&
                               e.event.value("state", std::string()) == "closed";
                    });
                },
                5000);
        }
        const qint64 endedAfter = closing.elapsed();
        m_driver->half.holdOutput(false);
        QVERIFY2(took < 1000, qPrintable(QString::number(took)));
        QVERIFY(ended);
        QVERIFY2(endedAfter < 3000, qPrintable(QString::number(endedAfter)));
        QCOMPARE(m_driver->half.remoteAudioSampleCount(m_remoteAudio), qint64(0)); // its tracks are gone
    }

    void cleanupTestCase()
    {
        if (!m_driver)
            return;
        for (const QString &pc : {m_sender, m_receiver}) {
            QVERIFY(!call(QStringLiteral("peerConnectionClose"), Json{{"peerConnectionId", pc}}).error);
            QVERIFY(!call(QStringLiteral("peerConnectionDispose"), Json{{"peerConnectionId", pc}}).error);
        }
        spinFor(200); // the closed connections' last events reach the driver before it goes
        m_driver.reset();
    }
};

VEBRIN_TEST(TestMediaNativePair)
#include "pair_test.moc"
