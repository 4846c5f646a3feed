// Leaving a voice session: one teardown for every way a session ends. It tells the server first,
// clears the whole record without waiting for the media, and only then releases the room and
// sends the leave beacon in the background.
#include "core/voice/voice_engine.h"

#include "core/base/caught.h"
#include "core/base/clock.h"
#include "core/base/log.h"

namespace voice {

QCoro::Task<> VoiceEngine::teardown(bool skipBeacon)
{
    const VoiceSessionState before = state();
    // One teardown a session: a second cause (a kick followed by the room's end) finds nothing.
    if (!before.connected && !before.connecting && !before.target && !m_room && !m_target)
        co_return;
    if (!skipBeacon && before.target) {
        if (before.target->isCall())
            m_services.leaveCall(before.target->id);
        else
            m_services.sendVoiceLeave(before.target->id);
    }
    const std::shared_ptr<VoiceRoom> room = std::exchange(m_room, nullptr);
    std::optional<QString> beaconBaseUrl = std::exchange(m_beaconBaseUrl, std::nullopt);
    std::optional<QString> beaconToken = std::exchange(m_beaconToken, std::nullopt);
    const std::optional<QString> channelId = before.channelId();
    m_joinSentAtMs.reset();
    m_watchdog.cancel();
    if (m_pingTimer)
        m_pingTimer->cancel();
    m_pingTimer.reset();
    m_socketStateSub.cancel();
    m_forceDisconnectSub.cancel();
    m_authSub.cancel();
    // Noise isolation off, not awaited: a slow native answer must not hold the views.
    if (std::exchange(m_isolationOn, false))
        async::detach(this, m_media.setIsolation(QString()), "voice isolation off");
    m_kickSub.cancel();
    m_removedSub.cancel();
    m_serverMuteSub.cancel();
    m_serverDeafenSub.cancel();
    m_moveSub.cancel();
    m_volumes->flush();
    m_share->teardown();
    m_remote->attach(nullptr);
    m_stats->stop();
    (void)m_stats->take(std::nullopt, {}); // a torn-down share asks no survey
    stopMediaWatch();
    m_services.closeVoiceSocket();
    m_guard.endSession();
    m_mic->sessionLeft();
    if (room)
        QObject::disconnect(room.get(), nullptr, this, nullptr);
    m_target.reset();
    m_participantsSeen.clear();
    m_republishGeneration.reset();
    apply([&](VoiceSessionState &s) {
        s.connected = false;
        s.connecting = false;
        s.rejoining = false;
        s.connectAttempt = 0;
        s.connectionQualities.clear();
        s.participants.clear();
        s.target.reset();
        s.cameraEnabled = false;
        s.screenSharing = false;
        s.deafened = false;
        s.pttActive = false;
        s.audioPlaybackBlocked = false;
        s.serverMuted = false;
        s.serverDeafened = false;
        s.userVolumes.clear();
        s.permissions = m_guard.permissions();
    });
    setIdentityToUserId({});
    if (m_pttHotkeySync)
        m_pttHotkeySync();
    m_services.playSound(SoundType::voiceChannelLeft);
    if (skipBeacon) {
        beaconBaseUrl.reset();
        beaconToken.reset();
    }
    notifySessionChanged();
    if (room)
        async::detach(
            cleanupRoom(room, channelId, beaconBaseUrl, beaconToken, &m_services, QPointer<VoiceEngine>(this)),
            "voice cleanup");
    co_return;
}

void VoiceEngine::disposeRoom(VoiceRoom &room)
{
    try {
        room.leave();
    } catch (const std::exception &e) {
        qCWarning(lcVoice).noquote() << "[VOICE] room disconnect failed: " + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> VoiceEngine::cleanupRoom(std::shared_ptr<VoiceRoom> room, std::optional<QString> channelId,
                                       std::optional<QString> beaconBaseUrl, std::optional<QString> beaconToken,
                                       VoiceServices *services, QPointer<VoiceEngine> engine)
{
    disposeRoom(*room);
    room.reset();
    if (!channelId || !beaconBaseUrl || !engine)
        co_return;
    auto refreshing = caught(services->accessToken());
    const Caught<std::optional<QString>> refreshed = co_await std::move(refreshing);
    if (!engine)
        co_return;
    std::optional<QString> token = beaconToken;
    if (refreshed.value && *refreshed.value)
        token = **refreshed.value;
    if (token)
        services->postLeaveBeacon(*beaconBaseUrl, *token);
}

} // namespace voice
