#pragma once
// What the voice engine needs of its session: targets, the own profile and voice settings, the
// presence frames of the community, the voice socket and its moderation frames, the call
// service's leave, the leave beacon and the snack bars. SessionVoiceServices stands on a
// SessionContext; tests record what the engine asked for.
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/json.h"
#include "core/base/reactive.h"
#include "core/home/home_view.h"
#include "core/models/user.h"
#include "core/services/screen_share_options.h"
#include "core/sound/sound_types.h"
#include "core/voice/voice_moderation.h"
#include "core/voice/voice_targets.h"

class SessionContext;
namespace soundboard {
class ClipController;
class ClipOptOut;
class SoundboardService;
}

namespace voice {

// The saved voice settings a join starts from.
struct VoiceSettings
{
    bool micEnabled = true;
    bool deafened = false;
    bool pushToTalk = false;
    double inputVolume = 1.0;
    double outputVolume = 1.0;
    double screenShareVolume = 1.0;
    QString inputProfile;
    std::optional<QString> inputDeviceId;
    std::optional<QString> outputDeviceId;
    bool muteSoundsEnabled = true;
};

// A join's announcement ("voice_join") of a channel.
struct VoiceJoinFrame
{
    QString channelId;
    QString displayName;
    std::optional<QString> avatarUrl;
    bool micEnabled = false;
    bool deafened = false;
};

// A "voice_state_update" of a channel.
struct VoiceStateFrame
{
    QString channelId;
    bool micEnabled = false;
    bool deafened = false;
    bool screenSharing = false;
    bool cameraEnabled = false;
    bool pttActive = false;
};

class VoiceServices
{
public:
    virtual ~VoiceServices() = default;

    // A voice channel of `server`: its permissions and tokens come from that server.
    virtual std::unique_ptr<ChannelVoiceTarget> channelTarget(Json channel, CommunityTarget server) = 0;
    virtual std::unique_ptr<DmCallTarget> callTarget(QString conversationId, QString title) = 0;
    // Forgets the kept grants of a room of `server`.
    virtual void invalidateToken(const CommunityTarget &server, const QString &roomName) = 0;

    virtual std::optional<QString> currentUserId() = 0;
    virtual QCoro::Task<std::optional<User>> myProfile() = 0;
    // The user's profile on `server` (display_name, avatar_url).
    virtual std::optional<Json> communityProfile(const User &user, const CommunityTarget &server) = 0;
    virtual QCoro::Task<VoiceSettings> settings() = 0;
    // `server`'s API base (a server listed without one: the configured community server's).
    virtual QString baseUrlOf(const CommunityTarget &server) = 0;

    // Opens the channel's own socket on `server` (at most 5 s; none when it did not connect);
    // `close` drops it. Presence frames go on it, else on the community socket while that follows
    // `server` (none while it follows another).
    virtual QCoro::Task<bool> openVoiceSocket(CommunityTarget server) = 0;
    virtual void closeVoiceSocket() = 0;
    // Frames of the voice socket (else the community socket, while it follows the call's server)
    // by type, and its connects.
    virtual reactive::Subscription onVoiceFrame(QObject *owner, const QString &type,
                                                std::function<void(const Json &frame)> listener) = 0;
    virtual reactive::Subscription onVoiceSocketConnected(QObject *owner, std::function<void()> listener) = 0;
    // Every sign-in state other than signed in.
    virtual reactive::Subscription onSignedOut(QObject *owner, std::function<void()> listener) = 0;

    virtual void sendVoiceJoin(const VoiceJoinFrame &frame) = 0;
    virtual void sendVoiceStateUpdate(const VoiceStateFrame &frame) = 0;
    virtual void sendVoicePing(const QString &channelId) = 0;
    virtual void sendVoiceLeave(const QString &channelId) = 0;
    virtual void leaveCall(const QString &conversationId) = 0;

    // A valid access token, none when it cannot be had.
    virtual QCoro::Task<std::optional<QString>> accessToken() = 0;
    // POST "<baseUrl>/voice/leave-beacon" {"token"}; fire and forget.
    virtual void postLeaveBeacon(const QString &baseUrl, const QString &token) = 0;

    virtual void showSnack(const home::Snack &snack) = 0;
    virtual void playSound(SoundType type) = 0;

    // The saved voice switches the controls write.
    virtual void saveMicEnabled(bool on) = 0;
    virtual void saveDeafened(bool on) = 0;
    virtual QCoro::Task<> savePushToTalk(bool on) = 0;
    virtual QCoro::Task<> saveMuteSounds(bool on) = 0;
    virtual QCoro::Task<> saveInputVolume(double volume) = 0;
    virtual QCoro::Task<bool> savedMicEnabled() = 0;
    // The per-user volumes and the output volume.
    virtual QCoro::Task<QHash<QString, double>> loadUserVolumes() = 0;
    virtual void saveUserVolume(const QString &userId, double volume) = 0;
    virtual QCoro::Task<> saveOutputVolume(double volume) = 0;
    // The saved camera and background effect.
    virtual QCoro::Task<std::optional<QString>> savedCameraDeviceId() = 0;
    virtual QCoro::Task<> saveCameraDeviceId(QString deviceId) = 0;
    virtual QCoro::Task<QString> savedBackgroundEffect() = 0;
    virtual QCoro::Task<std::optional<QString>> savedBackgroundImage() = 0;
    // The device used before `missingId` of `kind` that is among `availableIds`, or none (the
    // system default).
    virtual QCoro::Task<std::optional<QString>> deviceFallback(QString kind, QString missingId,
                                                               QStringList availableIds) = 0;
    // An analytics event.
    virtual void capture(const QString &event, const Json &properties) = 0;
    // A moderator's act on a member of `server` (moderateMember over the session's service).
    virtual QCoro::Task<bool> moderate(CommunityTarget server, MemberAction action) = 0;
    // The stored screen-share options (all defaults when they cannot be read) and their save
    // (false when it failed).
    virtual QCoro::Task<ScreenShareOptions> screenShareOptions();
    virtual QCoro::Task<bool> saveScreenShareOptions(ScreenShareOptions options);
    // The session's soundboard, which the engine tells about each call; none: no soundboard.
    virtual soundboard::SoundboardService *soundboard() { return nullptr; }
    // The member's consent to being clipped and the call's clip buffer; none: no clip.
    virtual soundboard::ClipOptOut *clipConsent() { return nullptr; }
    virtual soundboard::ClipController *clipController() { return nullptr; }
};

// The services of a session context. `snacks` shows a snack bar (the home window's).
std::unique_ptr<VoiceServices> makeSessionVoiceServices(SessionContext &session,
                                                        std::function<void(const home::Snack &)> snacks);

} // namespace voice
