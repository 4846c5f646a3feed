#include "core/voice/session_voice.h"

#include "core/base/async.h"
#include "core/home/voice_session.h"
#include "core/voice/voice_engine.h"
#include "core/voice/voice_room.h"
#include "core/voice/voice_services.h"

namespace voice {

SessionVoice::SessionVoice(const ServicesMaker &makeServices, std::unique_ptr<VoiceMediaClient> media,
                           TimerSource &timers, const Clock &clock)
    : m_services(makeServices([this](const home::Snack &snack) {
          if (m_hooks.showSnack)
              m_hooks.showSnack(snack);
      })),
      m_media(std::move(media)), m_engine(std::make_unique<VoiceEngine>(*m_services, *m_media, timers, clock)),
      m_session(m_engine.get())
{
    // Set once: the track is remembered for whichever window shows the call later.
    m_engine->setPttTrackHook([this](const QString &trackId, double gain, bool cue) {
        m_pttTrack = PttTrack{trackId, gain, cue};
        if (m_hooks.pttTrack)
            m_hooks.pttTrack(trackId, gain, cue);
    });
    // Listing the audio inputs once opens the media stack now, so that the first join does not
    // pay for it. The sign-in window never gets here and maps none of it.
    async::detach(m_engine.get(), m_engine->warm(), "voice warm-up");
}

SessionVoice::SessionVoice(std::unique_ptr<VoiceSession> presence)
    : m_presence(std::move(presence)), m_session(m_presence.get())
{}

SessionVoice::~SessionVoice()
{
    QObject::disconnect(m_windowGone);
    // The engine goes before its media client and services (it ends a live room as it goes).
    m_engine.reset();
    m_media.reset();
    m_services.reset();
}

void SessionVoice::attachWindow(QObject &window, VoiceWindowHooks hooks)
{
    QObject::disconnect(m_windowGone);
    m_window = &window;
    m_hooks = std::move(hooks);
    // The net under a window that forgets to detach: its hooks never outlive it.
    m_windowGone = QObject::connect(&window, &QObject::destroyed, [this, gone = &window] {
        if (m_window == gone)
            detachWindow(*gone);
    });
    applyHooks();
    if (m_pttTrack && !m_pttTrack->trackId.isEmpty() && m_hooks.pttTrack)
        m_hooks.pttTrack(m_pttTrack->trackId, m_pttTrack->gain, m_pttTrack->cue);
}

void SessionVoice::detachWindow(const QObject &window)
{
    if (m_window != &window)
        return; // a newer window shows the call already
    QObject::disconnect(m_windowGone);
    m_window = nullptr;
    m_hooks = VoiceWindowHooks();
    applyHooks();
}

void SessionVoice::applyHooks()
{
    if (!m_engine)
        return;
    m_engine->setPttHotkeySync(m_hooks.pttHotkeySync);
    m_engine->setCameraConfirm(m_hooks.cameraConfirm);
    m_engine->setMoveRequested(m_hooks.moveRequested);
    m_engine->screenShare().setScreens(m_hooks.shareScreens);
}

void SessionVoice::end()
{
    m_session->disconnectVoice();
}

} // namespace voice
