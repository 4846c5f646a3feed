/*
 * Builds a session's sound playback and call clipping as one bundle on first demand, and hands out
 * its parts through the session's accessors. The constructor stacks channel, output and player,
 * then gives the service callbacks that look up sockets, clients and addresses in the session
 * whenever they are called. The clip consent and clip controller are built beside it. Two
 * listeners make the service rebind when a socket changes, and the destructor ends them before
 * disposing what they call.
 */
#include "core/context/session_soundboard.h"

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/community_target.h"
#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/voice_session.h"
#include "core/pets/pet_service.h"
#include "core/pets/pet_states.h"
#include "core/services/app_mode.h"
#include "core/services/device_settings_store.h"
#include "core/services/voice_presence_service.h"
#include "core/soundboard/clip_controller.h"
#include "core/soundboard/clip_opt_out.h"
#include "core/soundboard/clip_settings_launcher.h"
#include "core/soundboard/soundboard_player.h"
#include "core/soundboard/soundboard_service.h"
#include "core/voice/session_voice.h"
#include "core/voice/voice_engine.h"

namespace soundboard {

SessionSoundboard::SessionSoundboard(SessionContext &session, media::SoundOutput::DeviceId outputDevice)
{
    AppContext &app = session.app();
    m_channel = std::make_unique<media::PluginSoundOutput>(app.media());
    // Built on the channel by reference, so the channel has to exist first; the player below in
    // turn gets a plain pointer to this output, which stays owned here.
    m_output = std::make_unique<media::SoundOutput>(*m_channel, media::SoundOutput::httpFetch(&m_owner),
                                                    std::move(outputDevice));
    m_player = std::make_unique<SoundboardPlayer>(app.timers(), m_output.get(), SoundboardPlayer::FallbackFactory{});

    // The callbacks below can be called after the session is deleted. The guard then reads null,
    // and each one answers with nothing, null or an empty string, or throws where a client is
    // required.
    QPointer<SessionContext> guard(&session);
    SoundboardService::Wiring wiring;
    // The call's server is told by the voice link; the others' addresses come with the server list
    // the home window loads (the pets keep that book for the session).
    wiring.apiUrlOf = [guard](const QString &serverId) -> std::optional<QString> {
        if (!guard)
            return std::nullopt;
        // Asking for the pets creates their state if nothing has used it yet.
        return guard->pets().service().apiUrlOf(serverId);
    };
    wiring.apiClientFor = [guard](const QString &url) -> std::shared_ptr<ApiClient> {
        if (!guard)
            throw std::runtime_error("soundboard: the session is gone");
        return guard->api().clientFor(url);
    };
    wiring.voiceSocket = [guard]() -> std::shared_ptr<WsClient> {
        return guard ? guard->voicePresence().defaultWs().value() : nullptr;
    };
    wiring.communitySocket = [guard]() -> std::shared_ptr<WsClient> {
        return guard ? guard->api().communityWs : nullptr;
    };
    wiring.communitySocketUrl = [guard]() -> QString {
        return guard ? CommunityTarget::atUrl(guard->api().communityWsUrl).baseUrl : QString();
    };
    wiring.currentUserId = [guard]() -> QString {
        return guard ? guard->identity().userId.value_or(QString()) : QString();
    };
    wiring.deviceSettings = &app.deviceSettings();
    m_service = std::make_unique<SoundboardService>(app.timers(), std::move(wiring), *m_player);

    ClipOptOutStore consent;
    DeviceSettingsStore *device = &app.deviceSettings();
    consent.readLocal = [device](QString key) { return device->get(std::move(key)); };
    consent.writeLocal = [device](QString key, QString value) { return device->set(std::move(key), std::move(value)); };
    consent.readCore = [guard]() -> QCoro::Task<std::optional<QString>> {
        // The guard is read before the first suspension, because captures live in the lambda
        // object and not in the coroutine frame. The local shared pointer is in the frame, so the
        // client stays alive while the request runs even if the session goes.
        std::shared_ptr<ApiClient> core = guard ? guard->api().coreApi : nullptr;
        // Thrown inside a coroutine, so the failure reaches whoever awaits the task.
        if (!core)
            throw std::runtime_error("no central service");
        const Json answer = co_await core->get(QStringLiteral("/settings"));
        co_return ClipOptOut::valueFrom(answer);
    };
    consent.writeCore = [guard](QString value) -> QCoro::Task<> {
        std::shared_ptr<ApiClient> core = guard ? guard->api().coreApi : nullptr;
        if (!core)
            throw std::runtime_error("no central service");
        Json body = Json::object(); // built by key: GCC's coroutines miss nested initializer lists
        body["key"] = kClipConsentKey;
        body["value"] = value;
        co_await core->put(QStringLiteral("/settings"), std::move(body));
    };
    AppModeState *mode = &app.mode();
    // Passed as a callback, so the mode is read when asked and not fixed at construction.
    consent.offgrid = [mode] { return mode->offgrid(); };
    m_clipConsent = std::make_unique<ClipOptOut>(app.timers(), std::move(consent));
    m_clipChannel = std::make_unique<PluginClipChannel>(app.media());
    m_clipBuffer = std::make_unique<MethodChannelClipBuffer>(*m_clipChannel);
    m_clipController = std::make_unique<ClipController>(*m_clipBuffer, app.timers(), std::function<void(bool)>{});

    // Played events follow whichever socket serves a server now.
    SoundboardService *service = m_service.get();
    m_voiceSocket = session.voicePresence().defaultWs().listen(
        service, [service](const std::shared_ptr<WsClient> &) { service->rebind(); });
    // The epoch's number is ignored; its change alone triggers the rebind, and the service then
    // gets the current socket through its callbacks.
    m_communitySocket =
        session.api().communityWsEpoch.listen(service, [service](const qint64 &) { service->rebind(); });
}

SessionSoundboard::~SessionSoundboard()
{
    // Both listeners hold a plain pointer to the service, so they are cancelled first; otherwise a
    // socket change could call rebind() on a disposed service.
    m_voiceSocket.cancel();
    m_communitySocket.cancel();
    if (m_service)
        m_service->dispose();
    if (m_clipController)
        m_clipController->dispose();
}

} // namespace soundboard

soundboard::ClipOptOut &SessionContext::clipConsent()
{
    // Called for its side effect: it creates m_soundboard if needed, which makes the dereference
    // below valid.
    soundboard();
    return m_soundboard->clipConsent();
}

soundboard::ClipController &SessionContext::clipController()
{
    soundboard();
    return m_soundboard->clipController();
}

// Apart from the soundboard, so that the home screen's opener does not start it.
soundboard::ClipSettingsLauncher &SessionContext::clipSettings()
{
    if (!m_clipSettings)
        m_clipSettings = std::make_unique<soundboard::ClipSettingsLauncher>();
    return *m_clipSettings;
}

soundboard::SoundboardService &SessionContext::soundboard()
{
    if (!m_soundboard) {
        // Sounds play on the device the call plays on.
        m_soundboard = std::make_unique<soundboard::SessionSoundboard>(*this, [this]() -> QString {
            // Reads m_voice directly, since voice() would create the session's voice just to name
            // a device. With no voice or no engine the answer is an empty string.
            voice::VoiceEngine *engine = m_voice ? m_voice->engine() : nullptr;
            return engine ? engine->routing().outputDeviceId() : QString();
        });
    }
    return m_soundboard->service();
}
