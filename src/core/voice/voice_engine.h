#pragma once
// The voice session engine: the one voice session of a signed-in session, in a server voice channel
// or in a call between users. It joins (permissions, identity, token, voice socket, "voice_join",
// a microphone made ahead of the room, the room with retries, publish or listen only), keeps the
// record in step with the room, survives reconnects (watchdog, microphone republish) and lost
// rooms (the rejoin loop), and tears the session down once, in order. Every chain re-checks the
// session guard's generation and its owner after each await and drops what a stale chain built.
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/async.h"
#include "core/base/reactive.h"
#include "core/home/voice_session.h"
#include "core/voice/camera_controls.h"
#include "core/voice/device_routing.h"
#include "core/voice/mic_controls.h"
#include "core/voice/playout_watch.h"
#include "core/voice/reconnect_rules.h"
#include "core/voice/remote_share_watch.h"
#include "core/voice/share_stats_loop.h"
#include "core/voice/voice_room.h"
#include "core/voice/voice_screen_share.h"
#include "core/voice/voice_services.h"
#include "core/voice/voice_session_guard.h"
#include "core/voice/voice_state.h"
#include "core/voice/voice_targets.h"
#include "core/voice/volume_controls.h"

class Clock;
class TimerHandle;
class TimerSource;
namespace soundboard {
class SoundboardVoiceLink;
}

namespace voice {

// What the session does about a fault of the media stack (voice_engine_faults.cpp).
enum class FaultResponse { None, RestartMic, ReselectOutput, EndShare, CameraOff };
// The session's own local tracks ("" for none).
struct FaultTracks
{
    QString mic;
    QString camera;
    QString shareVideo;
    QString shareAudio;
};
FaultResponse faultResponse(const MediaFault &fault, const FaultTracks &tracks);

class VoiceEngine final : public QObject, public VoiceSession
{
    Q_OBJECT
public:
    static constexpr int kAttempts = VoiceSessionState::kConnectAttempts;
    static constexpr std::chrono::seconds kPreMicWait{2};
    static constexpr int kMicBitrate = 64000;
    static constexpr std::chrono::seconds kPingPeriod{12};
    static constexpr std::chrono::seconds kOwnEchoWindow{3};

    // `services`, `media`, `timers` and `clock` outlive the engine.
    VoiceEngine(VoiceServices &services, VoiceMediaClient &media, TimerSource &timers, const Clock &clock,
                QObject *parent = nullptr);
    ~VoiceEngine() override;

    // VoiceSession.
    bool isConnected() const override { return state().connected; }
    bool isJoining() const override { return state().connecting; }
    std::optional<QString> channelId() const override { return state().channelId(); }
    std::optional<Json> channel() const override;
    QCoro::Task<> connectToVoice(Json channel, CommunityTarget server, std::optional<QString> avatarUrl) override;
    QCoro::Task<> connectToCall(QString conversationId, QString title, std::optional<QString> avatarUrl) override;
    QCoro::Task<> leaveVoice() override;
    void disconnectVoice() override;
    void resync(const QString &reason) override;
    bool isDeafened() const override { return state().deafened; }
    bool isMicEnabled() const override { return state().micEnabled; }
    bool isPushToTalk() const override { return state().pushToTalk; }
    void resumeAudioPlayback() override;
    void toggleMic() override;
    void toggleDeafen() override;
    void toggleCamera() override;
    void setUserVolume(const QString &userId, double volume) override;
    // To the server of the session's channel; false without one (a call has no moderators).
    QCoro::Task<bool> moderateMember(MemberAction action) override;
    media::room::DataTopics *roomTopics() const override { return m_room ? m_room->dataTopics() : nullptr; }
    void toggleScreenShare() override;
    void changeScreenShareQuality() override;
    void changeScreenShareSource() override;
    screen_share::ShareViewerSource viewerSource(const QString &identity) override;

    // Joins `target`; failures are handled (and shown) here, not passed on.
    QCoro::Task<> connectToVoiceTarget(std::shared_ptr<VoiceTarget> target, std::optional<QString> fallbackAvatarUrl,
                                       bool fromAutoRejoin = false);
    // Ends the session as the program's own disconnect; with `skipBeacon` the server is not told.
    QCoro::Task<> disconnectSession(bool skipBeacon = false);
    // Lists the audio inputs once so the first join is quick.
    QCoro::Task<> warm() { return m_prewarm.warm(); }

    // Re-registers the push-to-talk key (the shown home window's); called after a join and a teardown.
    void setPttHotkeySync(std::function<void()> sync) { m_pttHotkeySync = std::move(sync); }
    // Tells the push-to-talk key which microphone track it opens ("" for none).
    void setPttTrackHook(std::function<void(const QString &trackId, double gain, bool cue)> hook)
    {
        m_pttTrack = std::move(hook);
    }
    // The microphone, deafen and push-to-talk switches (also the window's push-to-talk).
    MicControls &mic() { return *m_mic; }
    // The output volume of the session (the settings' speaker slider).
    VolumeControls &volumes() { return *m_volumes; }
    // The playout watch, the device routing and the camera of the session.
    PlayoutWatch &playout() { return *m_playout; }
    DeviceRouting &routing() { return *m_routing; }
    CameraControls &camera() { return *m_camera; }
    // The local screen share; the window hands it its screens.
    ScreenShareControls &screenShare() { return *m_share; }
    // The others' shares: their pictures, readings and what viewers report of the user's share.
    RemoteShareWatch &remoteShares() { return *m_remote; }
    // The running share's statistics loop (samples, metrics, guards).
    ShareStatsLoop &shareStats() { return *m_stats; }
    // Asks the user whether the camera may go out without the saved effect (a translation key
    // says why it cannot be applied); without an answer it stays off.
    void setCameraConfirm(std::function<QCoro::Task<bool>(QString reasonKey)> confirm)
    {
        m_cameraConfirm = std::move(confirm);
    }
    // A moderator moved the user to another channel of the call's server (`server`, whichever
    // server is open).
    void setMoveRequested(std::function<void(const QString &channelId, const CommunityTarget &server)> moved)
    {
        m_moveRequested = std::move(moved);
    }

    const VoiceSessionState &state() const { return voiceState().state(); }
    const VoiceSessionGuard &guard() const { return m_guard; }
    VoiceRoom *room() const { return m_room.get(); }
    VoiceTarget *target() const { return m_target.get(); }
    // The microphone is wanted in the room now.
    bool micPublishWanted() const;

private:
    friend class EngineMicHost;
    friend class EngineVolumeHost;
    friend class EnginePlayoutHost;
    friend class EngineDeviceHost;
    friend class EngineCameraHost;
    friend class EngineShareHost;
    friend class EngineGuardHost;
    struct PreMic
    {
        async::SharedTask<std::shared_ptr<MicTrack>> track;
        bool settled = false;
    };
    using Change = std::function<void(VoiceSessionState &)>;

    void apply(const Change &change) { record().apply(change); }
    bool stale(int generation, const async::OwnerGuard &owner) const;

    // Join (voice_engine_join.cpp).
    struct JoinRun;
    QCoro::Task<> runJoin(std::shared_ptr<JoinRun> run, std::optional<QString> fallbackAvatarUrl);
    // A grant fetched anew for the target (the kept one dropped).
    using RenewGrant = std::function<QCoro::Task<std::optional<MediaGrant>>()>;
    QCoro::Task<std::shared_ptr<VoiceRoom>> connectRoomWithRetries(MediaGrant grant, RenewGrant renew,
                                                                   CaptureOptions capture, int generation);
    QCoro::Task<> waitForPreMic(std::shared_ptr<PreMic> preMic);
    QCoro::Task<> publishAfterConnect(std::shared_ptr<PreMic> preMic, int generation);
    QCoro::Task<> publishPreMicWhenReady(std::shared_ptr<PreMic> preMic, int generation);
    void failJoin(std::exception_ptr error, const JoinRun &run);
    // The saved switches and volumes a join starts from, into the controls and the record.
    void applySaved(const VoiceSettings &saved, qint64 bits);
    void sendVoiceJoin();
    void subscribeModeration();
    void wireRoom(VoiceRoom &room, int generation);
    void updateParticipants(bool force = false);
    void discardPreMic(const std::shared_ptr<PreMic> &preMic) const;
    void listenOnly(const QString &why);
    void startSessionTimers();
    void startPing();
    void makeControls();
    // Tells the session's soundboard about the call after each change (voice_engine_soundboard.cpp).
    void syncSoundboard();
    // Playout, devices and camera (voice_engine_media.cpp).
    void makeMediaControls();
    // The screen share (voice_engine_share.cpp).
    void makeShareControls();
    void watchShare(VoiceRoom &room, int generation);
    void startMediaWatch();
    void stopMediaWatch();
    QCoro::Task<> devicesChanged(bool initial);
    void applyDeafenedToRemote();
    // Faults of the media stack (voice_engine_faults.cpp).
    void mediaFault(const MediaFault &fault);
    FaultTracks faultTracks() const;
    QCoro::Task<> restartMicAfterFault(int generation);
    QCoro::Task<> reselectOutputAfterFault(int generation);
    void applyVolumesToRemote();
    QCoro::Task<> wait(std::chrono::milliseconds delay);

    // Leaving (voice_engine_leave.cpp).
    QCoro::Task<> teardown(bool skipBeacon);
    static QCoro::Task<> cleanupRoom(std::shared_ptr<VoiceRoom> room, std::optional<QString> channelId,
                                     std::optional<QString> beaconBaseUrl, std::optional<QString> beaconToken,
                                     VoiceServices *services, QPointer<VoiceEngine> engine);
    static void disposeRoom(VoiceRoom &room);

    // Reconnect and rejoin (voice_engine_rejoin.cpp).
    bool roomEventCurrent(int generation) const;
    void onRoomReconnecting(int generation);
    void onRoomReconnected(int generation);
    void onRoomDisconnected(DisconnectReason reason, int generation);
    void republishMic(int generation);
    QCoro::Task<> republishMicLoop(int generation);
    void showMicLost(int generation);
    QCoro::Task<> startAutoRejoin(std::shared_ptr<VoiceTarget> target);
    void teardownDeadRoom();

    VoiceServices &m_services;
    VoiceMediaClient &m_media;
    TimerSource &m_timers;
    const Clock &m_clock;
    VoiceSessionGuard m_guard;
    VoicePrewarm m_prewarm;
    ReconnectWatchdog m_watchdog;

    std::shared_ptr<VoiceTarget> m_target;
    std::unique_ptr<soundboard::SoundboardVoiceLink> m_soundboard; // made at the first channel join
    QMetaObject::Connection m_soundboardSync;
    reactive::Subscription m_clipConsent; // a change of consent syncs the clip
    std::shared_ptr<VoiceRoom> m_room;
    std::optional<QString> m_displayName;
    std::optional<QString> m_avatarUrl;
    std::optional<qint64> m_joinSentAtMs;
    std::optional<QString> m_beaconToken;
    std::optional<QString> m_beaconBaseUrl;
    bool m_isolationOn = false;
    // Counts the rooms of this engine: the playout watch tells one room from the next.
    quint64 m_roomSerial = 0;
    std::optional<QString> m_systemDefaultOutput;
    std::optional<int> m_republishGeneration;
    // Set by a rejoin's join that failed for good: the one message the loop ends with.
    std::optional<QString> m_rejoinRefusal;
    QList<VoiceParticipant> m_participantsSeen;

    reactive::Subscription m_forceDisconnectSub;
    reactive::Subscription m_moveSub;
    reactive::Subscription m_kickSub;
    reactive::Subscription m_removedSub; // removed from the call's server
    reactive::Subscription m_serverMuteSub;
    reactive::Subscription m_serverDeafenSub;
    reactive::Subscription m_socketStateSub;
    reactive::Subscription m_authSub;
    std::shared_ptr<TimerHandle> m_pingTimer;

    std::function<void()> m_pttHotkeySync;
    std::function<void(const QString &, double, bool)> m_pttTrack;
    std::unique_ptr<MicHost> m_micHost;
    std::unique_ptr<MicControls> m_mic;
    std::unique_ptr<VolumeHost> m_volumeHost;
    std::unique_ptr<VolumeControls> m_volumes;
    std::unique_ptr<PlayoutHost> m_playoutHost;
    std::unique_ptr<PlayoutWatch> m_playout;
    std::unique_ptr<DeviceHost> m_deviceHost;
    std::unique_ptr<DeviceRouting> m_routing;
    std::unique_ptr<CameraHost> m_cameraHost;
    std::unique_ptr<CameraControls> m_camera;
    std::unique_ptr<ScreenShareHost> m_shareHost;
    std::unique_ptr<ScreenShareControls> m_share;
    std::unique_ptr<RemoteShareWatch> m_remote;
    std::unique_ptr<screen_share::ShareGuardHost> m_guardHost;
    std::unique_ptr<ShareStatsLoop> m_stats;
    std::function<QCoro::Task<bool>(QString)> m_cameraConfirm;
    std::function<void(const QString &, const CommunityTarget &)> m_moveRequested;
};

} // namespace voice
