// The home window's voice session: the engine over the media stack when one is installed, else
// the presence-only session, and the re-sync of the window when what it shows of the record
// changes.
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/state_services.h"
#include "core/media/plugin/media_plugin.h"
#include "core/voice/janus_voice_client.h"
#include "core/voice/voice_engine.h"
#include "features/home/global_voice_keys.h"
#include "features/home/home_screen.h"
#include "kit/hotkeys/ptt_hotkeys.h"

void HomeScreen::makeVoiceSession(SessionContext &session)
{
    AppContext &app = session.app();
    // Without a media stack the session announces the user's presence and carries no sound.
    if (!app.media().hasNativeHalf()) {
        m_voice = std::make_unique<PresenceVoiceSession>(presenceVoiceServicesOf(session));
        return;
    }
    m_voiceServices = voice::makeSessionVoiceServices(session, [this](const home::Snack &snack) { showSnack(snack); });
    m_voiceMedia = std::make_unique<voice::JanusVoiceClient>(app.media(), app.timers());
    auto engine = std::make_unique<voice::VoiceEngine>(*m_voiceServices, *m_voiceMedia, app.timers(), app.clock());
    engine->setPttHotkeySync([this] {
        if (m_voiceKeys)
            async::detach(this, m_voiceKeys->update(), "home voice keys");
    });
    engine->setPttTrackHook([&app](const QString &trackId, double gain, bool cue) {
        async::detach(hotkeys::globalHotkeys(app).setPttMicTrack(trackId, !trackId.isEmpty(), cue, gain), "ptt track");
    });
    engine->setMoveRequested([this](const QString &channelId) {
        if (!m_controller)
            return;
        const HomeState &s = m_controller->state();
        Json channel{{"id", channelId.toStdString()}, {"type", "voice"}};
        if (s.voiceServerId)
            if (const QString name = s.voiceChannelNamesByServer.value(*s.voiceServerId).value(channelId);
                !name.isEmpty())
                channel["name"] = name.toStdString();
        async::detach(this, m_controller->connectVoice(std::move(channel)), "voice move");
    });
    async::detach(this, engine->warm(), "voice warm-up");
    m_voice = std::move(engine);
}

void HomeScreen::watchVoiceRecord()
{
    connect(&m_voice->voiceState(), &voice::VoiceStateRecord::changed, this, [this] {
        const voice::VoiceSessionState &v = m_voice->voiceState().state();
        QString shown = QStringLiteral("%1%2%3%4%5%6|")
                            .arg(v.connected)
                            .arg(v.connecting)
                            .arg(v.rejoining)
                            .arg(v.micEnabled)
                            .arg(v.deafened)
                            .arg(v.pushToTalk);
        if (v.target)
            shown += v.target->joinKey();
        if (shown == std::exchange(m_voiceShown, shown) || !m_controller)
            return;
        m_controller->setState([](HomeState &) {});
    });
}
