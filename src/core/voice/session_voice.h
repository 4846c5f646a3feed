#pragma once
// The voice session of a signed-in session, made and owned by its SessionContext: the engine over
// the media stack (its session services and media-room client with it), else the presence-only
// session. A call therefore lasts as long as the session, whatever happens to the windows that
// show it; the session's shutdown ends it (the leave, the room, the beacon).
//
// What the call asks of a window (snack bars, the push-to-talk key, the camera question, the
// share's screens, a moderator's move) comes through hooks the home window attaches when it is
// made and detaches when it goes. Without a window the call goes on quietly: nothing is shown,
// nothing is asked, a move is not followed.
//
//     session.voice().attachWindow(*this, std::move(hooks));   // HomeScreen's constructor
//     session.voice().detachWindow(*this);                     // its destructor
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/api/community_target.h"
#include "core/home/home_view.h"
#include "core/voice/voice_screen_share.h"

class Clock;
class TimerSource;
class VoiceSession;

namespace voice {

class VoiceEngine;
class VoiceMediaClient;
class VoiceServices;

// What the call asks of the window that shows it; any of them may be empty.
struct VoiceWindowHooks
{
    std::function<void(const home::Snack &)> showSnack;
    // Registers the global voice keys again (after a join and a teardown).
    std::function<void()> pttHotkeySync;
    // Tells the push-to-talk key which microphone track it opens ("" for none).
    std::function<void(const QString &trackId, double gain, bool cue)> pttTrack;
    std::function<QCoro::Task<bool>(QString reasonKey)> cameraConfirm;
    ScreenShareScreens shareScreens;
    // A moderator moved the user to another channel of the call's server (`server`, whichever
    // server is open).
    std::function<void(const QString &channelId, const CommunityTarget &server)> moveRequested;
};

class SessionVoice
{
public:
    // Makes the engine's session services around the snack bars handed in.
    using ServicesMaker =
        std::function<std::unique_ptr<VoiceServices>(std::function<void(const home::Snack &)> snacks)>;

    // The engine over a media stack; `timers` and `clock` outlive this.
    SessionVoice(const ServicesMaker &makeServices, std::unique_ptr<VoiceMediaClient> media, TimerSource &timers,
                 const Clock &clock);
    // A session without media: the presence-only session.
    explicit SessionVoice(std::unique_ptr<VoiceSession> presence);
    ~SessionVoice();
    SessionVoice(const SessionVoice &) = delete;
    SessionVoice &operator=(const SessionVoice &) = delete;

    VoiceSession &session() const { return *m_session; }
    // The engine, none without a media stack.
    VoiceEngine *engine() const { return m_engine.get(); }

    // `window` shows the call from now on, in place of any window before it; its hooks go when it
    // detaches or is destroyed. A window made before the last one went keeps its hooks when the
    // older one detaches.
    void attachWindow(QObject &window, VoiceWindowHooks hooks);
    void detachWindow(const QObject &window);
    bool hasWindow() const { return m_window != nullptr; }

    // Ends the call as the program's own disconnect: the server is told, the room left, the leave
    // beacon sent. The session's shutdown calls it while its clients are still open.
    void end();

private:
    void applyHooks();

    std::unique_ptr<VoiceServices> m_services;
    std::unique_ptr<VoiceMediaClient> m_media;
    std::unique_ptr<VoiceEngine> m_engine;
    std::unique_ptr<VoiceSession> m_presence;
    VoiceSession *m_session = nullptr;

    // The attached window (compared, never followed) and its hooks.
    const QObject *m_window = nullptr;
    QMetaObject::Connection m_windowGone;
    VoiceWindowHooks m_hooks;
    // The push-to-talk key's track as the engine last named it, for a window attached later.
    struct PttTrack
    {
        QString trackId;
        double gain = 1.0;
        bool cue = false;
    };
    std::optional<PttTrack> m_pttTrack;
};

} // namespace voice
