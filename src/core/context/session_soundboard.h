#pragma once
// The soundboard of one session: its routed sound output on the media plug-in (the call's
// output device), its player and its service, wired to the session's clients, the voice-presence
// socket and the community socket. Made on first use by SessionContext::soundboard(), gone with
// the session. With it the member's consent to being clipped, an account setting.
#include <QObject>

#include <memory>

#include "core/base/reactive.h"
#include "core/media/plugin/sound_output.h"

class SessionContext;

namespace soundboard {

class ClipBuffer;
class ClipChannel;
class ClipController;
class ClipOptOut;
class SoundboardPlayer;
class SoundboardService;

class SessionSoundboard
{
public:
    // `outputDevice` names the device the call plays on ("" for the default).
    SessionSoundboard(SessionContext &session, media::SoundOutput::DeviceId outputDevice);
    ~SessionSoundboard();
    SessionSoundboard(const SessionSoundboard &) = delete;
    SessionSoundboard &operator=(const SessionSoundboard &) = delete;

    SoundboardService &service() { return *m_service; }
    media::SoundOutput &output() { return *m_output; }
    ClipOptOut &clipConsent() { return *m_clipConsent; }
    ClipController &clipController() { return *m_clipController; }

private:
    QObject m_owner; // parent of the download client
    std::unique_ptr<media::PluginSoundOutput> m_channel;
    std::unique_ptr<media::SoundOutput> m_output;
    std::unique_ptr<SoundboardPlayer> m_player;
    std::unique_ptr<SoundboardService> m_service;
    std::unique_ptr<ClipOptOut> m_clipConsent;
    std::unique_ptr<ClipChannel> m_clipChannel;
    std::unique_ptr<ClipBuffer> m_clipBuffer;
    std::unique_ptr<ClipController> m_clipController;
    reactive::Subscription m_voiceSocket;
    reactive::Subscription m_communitySocket;
};

} // namespace soundboard
