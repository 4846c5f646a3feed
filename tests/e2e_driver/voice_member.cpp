/*
 * Drives one voice engine by commands and says what comes of it as JSON events through m_say. The
 * constructor puts the test half in the media plug-in, builds the services, the media client and
 * the engine over them, then subscribes to the voice record and the call list and starts the
 * hearing report. command() awaits the engine's work and then answers, while state, data, ringing
 * and report lines come from callbacks and can fall between a command and its answer. The engine
 * plays into the same half that heard() reads back, which is how a tone sent elsewhere is measured
 * here.
 */
#include "voice_member.h"

#include <cmath>

#include <qcoro/qcorotimer.h>

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/dm/dm_call_service.h"
#include "core/home/open_community.h"
#include "core/media/plugin/media_plugin.h"
#include "core/media/room/data_topics.h"
#include "core/services/settings_service.h"
#include "core/voice/janus_voice_client.h"
#include "core/voice/voice_engine.h"
#include "core/voice/voice_services.h"
#include "gst_native_half.h"

namespace e2e {

namespace {

constexpr int kFrame = 960;          // 20 ms at 48 kHz
constexpr double kSilentRms = 0.001; // -60 dBFS

// Estimates the pitch from rising zero crossings: whole periods between the first and the last,
// divided by the time between them. At 48000, 67 crossings spread over 4800 samples give 66 *
// 48000 / 4800 = 660 Hz. Fewer than two crossings, as in silence, give 0.
double toneFrequency(const std::vector<float> &s, double rate)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) {
            // Places the crossing between the two samples by a straight line: -0.25 followed by
            // 0.75 crosses a quarter of the way on. The divisor is above zero, since the earlier
            // sample is negative and the later one is not.
            const double at = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
}

double frameRms(const float *s, std::size_t n)
{
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += double(s[i]) * double(s[i]);
    return n == 0 ? 0.0 : std::sqrt(sum / double(n));
}

// A missing key and a value that json::text gives nothing for both read as an empty string, so
// callers can't tell either from empty text.
QString textIn(const Json &object, const char *key)
{
    const Json *value = json::member(object, key);
    return value ? json::text(*value).value_or(QString()) : QString();
}

int numberIn(const Json &object, const char *key, int fallback)
{
    const Json *value = json::member(object, key);
    return value && value->is_number() ? value->get<int>() : fallback;
}

media::GstNativeHalf::Options testHalfOptions()
{
    media::GstNativeHalf::Options options;
    options.testDevices = true;
    return options;
}

} // namespace

VoiceMember::VoiceMember(SessionContext &session, std::function<void(const Json &)> say, QObject *parent)
    : QObject(parent), m_session(session), m_say(std::move(say)),
      m_half(std::make_shared<media::GstNativeHalf>(testHalfOptions()))
{
    AppContext &app = session.app();
    // The plug-in and this object share one half, so the samples heard() asks m_half for are those
    // the session's media played.
    app.media().install(m_half);
    m_services = voice::makeSessionVoiceServices(session, [this](const home::Snack &snack) {
        m_say(Json{{"event", "voice_snack"}, {"key", snack.key}});
    });
    m_media = std::make_unique<voice::JanusVoiceClient>(app.media(), app.timers());
    m_engine = std::make_unique<voice::VoiceEngine>(*m_services, *m_media, app.timers(), app.clock());
    // The callback can't await, so the join runs detached with this object as its owner. No tone
    // is set here: the microphone setting saved by the last useTone() stays in force.
    m_engine->setMoveRequested([this](const QString &channelId, const CommunityTarget &server) {
        m_say(Json{{"event", "voice_moved"}, {"channel_id", channelId}});
        async::detach(this, m_engine->connectToVoice(Json{{"id", channelId}, {"type", "voice"}}, server, std::nullopt),
                      "driver voice move");
    });
    // Runs listenToRoom() even when the line turns out unchanged, so a new room gets its listener.
    // The exchange stores the new line and compares the old one with it, so a change that touches
    // none of the reported fields says nothing.
    connect(&m_engine->voiceState(), &voice::VoiceStateRecord::changed, this, [this] {
        listenToRoom();
        const Json line = stateEvent();
        if (std::exchange(m_shown, line) != line)
            m_say(line);
    });
    // m_ringing goes back to empty when no call rings, which lets a second call from the same
    // conversation be said again. Changes while the same call rings on are dropped.
    connect(&session.dmCalls(), &dm::DmCallService::changed, this, [this] {
        const std::optional<dm::DmCall> ringing = m_session.dmCalls().incoming();
        const QString id = ringing ? ringing->conversationId : QString();
        if (std::exchange(m_ringing, id) != id && !id.isEmpty())
            m_say(Json{{"event", "voice_ringing"}, {"conversation_id", id}});
    });
    report();
}

// The arguments are taken by value because the coroutine outlives the caller's expression. This
// object can be destroyed during any wait, so after each co_await the guard is checked before
// m_say or another member is touched; a command cut off that way gives no answer.
QCoro::Task<> VoiceMember::command(QString cmd, Json command)
{
    async::OwnerGuard owner(this);
    voice::VoiceEngine &engine = *m_engine;
    SessionContext &session = m_session;
    // Only an explicit false reads as false. A missing or non-boolean value is true, so a bare
    // voice_mute mutes and a bare voice_deafen deafens.
    const auto flag = [&command](const char *key) {
        const Json *value = json::member(command, key);
        return !value || !value->is_boolean() || value->get<bool>();
    };
    const Json *hz = json::member(command, "tone_hz");
    const int tone = hz && hz->is_number() ? hz->get<int>() : 660;
    if (cmd == QLatin1String("voice_start")) {
        auto following = session.dmCalls().start();
        co_await std::move(following);
        if (!owner)
            co_return;
        m_say(Json{{"event", "voice_started"}});
    } else if (cmd == QLatin1String("voice_connect")) {
        // The tone has to be saved before the join starts, because the join opens the microphone
        // from the settings.
        auto toning = useTone(tone);
        co_await std::move(toning);
        if (!owner)
            co_return;
        // The server the driver joined last (the one its community socket follows), by its id
        // when the command names it (the soundboard knows the call's server by it).
        CommunityTarget server = home::openCommunity(session.api());
        if (const QString id = textIn(command, "server_id"); !id.isEmpty())
            server = CommunityTarget::atUrl(server.baseUrl, id);
        auto joining =
            engine.connectToVoice(Json{{"id", textIn(command, "channel_id")}, {"type", "voice"}}, server, std::nullopt);
        co_await std::move(joining);
        if (!owner)
            co_return;
        // The result is read from the engine after the join has ended, so a join that ends without
        // a connection is still answered, with ok false.
        m_say(Json{{"event", "voice_connected"}, {"ok", engine.isConnected()}});
    } else if (cmd == QLatin1String("voice_call")) {
        auto toning = useTone(tone);
        co_await std::move(toning);
        if (!owner)
            co_return;
        auto joining = engine.connectToCall(textIn(command, "conversation_id"), QStringLiteral("Call"), std::nullopt);
        co_await std::move(joining);
        if (!owner)
            co_return;
        m_say(Json{{"event", "voice_connected"}, {"ok", engine.isConnected()}});
    } else if (cmd == QLatin1String("voice_decline")) {
        auto declining = session.dmCalls().decline(textIn(command, "conversation_id"));
        co_await std::move(declining);
        if (!owner)
            co_return;
        m_say(Json{{"event", "voice_declined"}});
    } else if (cmd == QLatin1String("voice_disconnect")) {
        auto leaving = engine.leaveVoice();
        co_await std::move(leaving);
        if (!owner)
            co_return;
        m_say(Json{{"event", "voice_disconnected"}});
    } else if (cmd == QLatin1String("voice_mute")) {
        const bool muted = flag("muted");
        // The microphone state is the opposite of muted, so equal values mean a toggle is due.
        // Muting with the microphone on compares true with true and toggles; asking again compares
        // false with true and leaves it alone.
        if (engine.isMicEnabled() == muted)
            engine.toggleMic();
        m_say(Json{{"event", "voice_muted"}, {"muted", muted}});
    } else if (cmd == QLatin1String("voice_deafen")) {
        const bool deafened = flag("deafened");
        if (engine.isDeafened() != deafened)
            engine.toggleDeafen();
        m_say(Json{{"event", "voice_deafened"}, {"deafened", deafened}});
    } else if (cmd == QLatin1String("voice_volume")) {
        const Json *volume = json::member(command, "volume");
        engine.setUserVolume(textIn(command, "user_id"), volume && volume->is_number() ? volume->get<double>() : 1.0);
        m_say(Json{{"event", "voice_volume_set"}});
    } else if (cmd == QLatin1String("voice_tone")) {
        // A tone of `hz` from now on (the microphone made again on it), or silence for 0.
        const Json *value = json::member(command, "hz");
        const int to = value && value->is_number() ? value->get<int>() : 0;
        bool ok = false;
        // Silence keeps the microphone and sets its volume to 0. Without a room neither branch
        // runs and ok stays false.
        if (voice::VoiceRoom *room = engine.room(); room && to <= 0) {
            room->setMicVolume(0);
            ok = true;
        } else if (room) {
            // A failed restart is caught and held as a value, so the test gets ok false and not a
            // missing answer. The tone is not written to the settings here, unlike in useTone().
            auto restarting = caught(room->restartMic(QStringLiteral("test:tone:%1").arg(to)));
            const Caught<void> restarted = co_await std::move(restarting);
            if (!owner)
                co_return;
            ok = !restarted.failed();
        }
        m_say(Json{{"event", "voice_tone"}, {"hz", to}, {"ok", ok}});
    } else if (cmd == QLatin1String("voice_data")) {
        const QString topic = textIn(command, "topic");
        const QString payload = textIn(command, "payload");
        // A count of zero or below still sends once.
        const int count = std::max(1, numberIn(command, "count", 1));
        const int every = numberIn(command, "every_ms", 0);
        int sent = 0;
        for (int i = 0; i < count; ++i) {
            // The pause comes between sends, not before the first: three sends at 50 ms wait
            // twice, about 100 ms in all.
            if (i > 0 && every > 0) {
                // The pace the test asked for between two sends.
                auto pausing = QCoro::sleepFor(std::chrono::milliseconds(every));
                co_await std::move(pausing);
                if (!owner)
                    co_return;
            }
            // Looked up again for each send, since the room can end or be replaced during a pause.
            // A send without a room is not counted, so sent can be lower than count.
            media::room::DataTopics *topics = engine.roomTopics();
            if (topics && topics->sendData(topic, payload))
                ++sent;
        }
        m_say(Json{{"event", "voice_data_sent"}, {"sent", sent}});
    } else {
        m_say(Json{{"event", "error"}, {"what", "unknown command"}});
    }
}

// Each firing starts the next timer after its lines are said, so the first report comes a second
// after construction. The window passed to heard() matches the interval; change both together or
// stretches of sound are skipped or measured twice.
void VoiceMember::report()
{
    m_report = m_session.app().timers().start(this, std::chrono::milliseconds(1000), [this] {
        for (const QString &identity : remoteIdentities()) {
            const Heard h = heard(identity, 1000);
            m_say(Json{{"event", "voice_heard"}, {"identity", identity}, {"hz", h.hz}, {"rms", h.rms},
                       {"silent", h.silentFraction}, {"played", h.played}});
        }
        report();
    });
}

// Ends the engine before the other members. Left to the reverse order of declaration, m_listened,
// m_ringing, m_shown and m_report would go before it.
VoiceMember::~VoiceMember()
{
    m_engine.reset();
}

QCoro::Task<> VoiceMember::useTone(int hz)
{
    auto saving = m_session.app().settings().setVoiceInputDeviceId(QStringLiteral("test:tone:%1").arg(hz));
    co_await std::move(saving);
    // Noise isolation would take a steady tone for noise.
    auto plain = m_session.app().settings().setSetting(QStringLiteral("voice_input_profile"), QStringLiteral("standard"));
    co_await std::move(plain);
}

// The record changes many times within one room, and a listener added on each change would repeat
// every message. The QPointer empties itself when the room object dies, so a later room at the
// same address still counts as new. With no room it is set to null, ready for the next join.
void VoiceMember::listenToRoom()
{
    media::room::DataTopics *topics = m_engine->roomTopics();
    QObject *room = topics ? topics->dataOwner() : nullptr;
    if (room == m_listened.data())
        return;
    m_listened = room;
    if (topics)
        topics->listenData(this, [this](const QString &topic, const QString &payload, const QString &sender) {
            m_say(Json{{"event", "voice_data"}, {"topic", topic}, {"payload", payload}, {"sender", sender}});
        });
}

// Absent values become empty strings, so the keys are the same in each line and two lines can be
// compared whole. The call field is filled only when the target is a call.
Json VoiceMember::stateEvent() const
{
    const voice::VoiceSessionState &s = m_engine->state();
    Json members = Json::array();
    for (const voice::VoiceParticipant &p : s.participants)
        members.push_back(p.identity.toStdString());
    return Json{{"event", "voice_state"},
                {"connected", s.connected},
                {"connecting", s.connecting},
                {"rejoining", s.rejoining},
                {"channel_id", s.channelId().value_or(QString())},
                {"call", s.target && s.target->isCall() ? s.target->id : QString()},
                {"mic", s.micEnabled},
                {"deafened", s.deafened},
                {"server_muted", s.serverMuted},
                {"server_deafened", s.serverDeafened},
                {"members", members}};
}

VoiceMember::Heard VoiceMember::heard(const QString &identity, int ms) const
{
    Heard h;
    QString track;
    if (voice::VoiceRoom *room = m_engine->room())
        for (const voice::RemoteAudioTrack &t : room->remoteAudio())
            if (t.identity == identity)
                track = t.trackId; // the newest
    // A member without a track gets the defaults: nothing played and fully silent.
    if (track.isEmpty())
        return h;
    h.played = m_half->remoteAudioSampleCount(track);
    // 48 samples make a millisecond at 48 kHz, so 1000 ms asks for 48000. The played count is set
    // before this and is not limited to the window.
    const std::vector<float> samples = m_half->remoteAudioSamples(track, std::size_t(ms) * 48);
    if (samples.empty())
        return h;
    h.hz = toneFrequency(samples, 48000.0);
    h.rms = frameRms(samples.data(), samples.size());
    int frames = 0, silent = 0;
    // Counts whole frames only and leaves out a tail shorter than 960 samples. A full second has
    // 50 frames, and 10 quiet ones give 0.2; with less than one frame the fraction is 1.0 even
    // though hz and rms were measured.
    for (std::size_t at = 0; at + kFrame <= samples.size(); at += kFrame, ++frames)
        silent += frameRms(samples.data() + at, kFrame) < kSilentRms ? 1 : 0;
    h.silentFraction = frames ? double(silent) / frames : 1.0;
    return h;
}

// A member can have several tracks at once but is listed once, as heard() picks a single track for
// each identity.
QStringList VoiceMember::remoteIdentities() const
{
    QStringList out;
    if (voice::VoiceRoom *room = m_engine->room())
        for (const voice::RemoteAudioTrack &t : room->remoteAudio())
            if (!out.contains(t.identity))
                out << t.identity;
    return out;
}

} // namespace e2e
