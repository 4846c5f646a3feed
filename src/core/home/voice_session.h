#pragma once
// The voice session as the home window sees it: whether a session is connected or joining, its
// channel, its record (voice::VoiceStateRecord: the room's people, the own media, the banners) and
// the actions of the voice views: join a channel or a call, leave, disconnect, re-sync, the
// microphone, deafen and camera buttons, volumes and moderation. The voice engine
// (core/voice/) implements it with a media room; PresenceVoiceSession only announces joins and
// leaves to the community through VoicePresenceService and carries no audio.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/api/community_target.h"
#include "core/base/json.h"
#include "core/screen_share/viewer_sampler.h"
#include "core/voice/member_action.h"
#include "core/voice/voice_state.h"
#include "core/voice_view/room_modes.h"
#include "core/voice_view/share_frames.h"
#include "core/voice_view/stream_watch.h"

class ModerationService;
class ProfileService;
class VoicePresenceService;
namespace dm {
class DmCallService;
}
namespace media::room {
class DataTopics;
}

class VoiceSession
{
public:
    virtual ~VoiceSession() = default;

    virtual bool isConnected() const = 0;
    virtual bool isJoining() const = 0;
    // The channel of the connected (or joining) session.
    virtual std::optional<QString> channelId() const = 0;
    // The JSON map of that channel as it was joined ("id", "name", ...).
    virtual std::optional<Json> channel() const = 0;

    // Joins the voice channel given as its JSON map (needs "id") of `server` with the given avatar;
    // throws the join's error. The call stays with `server` (its token, socket, rejoins, moves and
    // leave) whichever server is opened later.
    virtual QCoro::Task<> connectToVoice(Json channel, CommunityTarget server, std::optional<QString> avatarUrl) = 0;
    // Leaves the session as the user's own leave.
    virtual QCoro::Task<> leaveVoice() = 0;
    // Leaves the room without the user-leave extras (not awaited by anyone).
    virtual void disconnectVoice() = 0;
    // Rejoins when a session should exist but its room is gone (after a wake or resume).
    virtual void resync(const QString &reason) = 0;
    // The microphone as the idle rule reads it; a session without media has none.
    virtual bool isDeafened() const { return false; }
    virtual bool isMicEnabled() const { return false; }
    virtual bool isPushToTalk() const { return false; }

    // Joins the call of a direct-message conversation (shown with `title`); throws the join's
    // error. A session without media has no calls.
    virtual QCoro::Task<> connectToCall(QString conversationId, QString title, std::optional<QString> avatarUrl);
    // The buttons and menus of the voice views; a session without media ignores them.
    virtual void toggleMic() {}
    virtual void toggleDeafen() {}
    virtual void toggleCamera() {}
    // The screen share: start or stop, and the share menu's entries of a live share.
    virtual void toggleScreenShare() {}
    virtual void changeScreenShareQuality() {}
    virtual void changeScreenShareSource() {}
    virtual void resumeAudioPlayback() {}
    // `volume` 0..2 (1 is as sent).
    virtual void setUserVolume(const QString &userId, double volume)
    {
        Q_UNUSED(userId);
        Q_UNUSED(volume);
    }
    // A moderator's act on a member, sent to the server of the session's channel (whichever
    // server is open); answers whether the server took it. False without a channel.
    virtual QCoro::Task<bool> moderateMember(voice::MemberAction action);
    // The data messages of the session's room by topic (the bubble chart's swings ride them);
    // none without a room, and always none for a session without media.
    virtual media::room::DataTopics *roomTopics() const { return nullptr; }

    // The record the voice views show; its changed() signal tells them to refresh.
    const voice::VoiceStateRecord &voiceState() const { return m_record; }

    // Called after a successful join and after a teardown.
    void setSessionChangedHook(std::function<void()> hook) { m_sessionChanged = std::move(hook); }

    // The community server of the session's channel as the home window joined it, so a home
    // window made later shows the call under its server (read while connected or joining).
    void setServerId(std::optional<QString> serverId) { m_serverId = std::move(serverId); }
    const std::optional<QString> &serverId() const { return m_serverId; }

    // Which user each participant identity of the session's room stands for, as the presence of
    // its channel lists them.
    void setIdentityToUserId(QHash<QString, QString> identities) { m_identityToUserId = std::move(identities); }
    const QHash<QString, QString> &identityToUserId() const { return m_identityToUserId; }

    // The voice room's view mode across its screens: the mode chosen in this call, the mode on
    // screen, requests from elsewhere.
    voice_view::VoiceViewModes &viewModes() { return m_viewModes; }

    // The others' shares as the session watches them: which ones are watched (and how loud), and
    // their newest pictures. Both outlive the room screens, so the floating window keeps a share
    // on screen while the user is elsewhere; a session without media never has a picture.
    voice_view::StreamWatch &streamWatch() { return m_streamWatch; }
    voice_view::ShareFrames &shareFrames() { return m_shareFrames; }
    // What the full-screen viewer reads of a watched share's receiver and where it reports to;
    // empty hooks (no badge) without media.
    virtual screen_share::ShareViewerSource viewerSource(const QString &identity)
    {
        Q_UNUSED(identity);
        return {};
    }

protected:
    voice::VoiceStateRecord &record() { return m_record; }
    void notifySessionChanged()
    {
        if (m_sessionChanged)
            m_sessionChanged();
    }

private:
    std::function<void()> m_sessionChanged;
    std::optional<QString> m_serverId;
    QHash<QString, QString> m_identityToUserId;
    voice::VoiceStateRecord m_record;
    voice_view::VoiceViewModes m_viewModes;
    voice_view::StreamWatch m_streamWatch;
    voice_view::ShareFrames m_shareFrames;
};

// The least voice session: join and leave frames on the community socket, no media.
class PresenceVoiceSession final : public QObject, public VoiceSession
{
    Q_OBJECT
public:
    // What it sends through, all of one session.
    struct Services
    {
        VoicePresenceService &presence;
        ProfileService &profiles;
        dm::DmCallService &calls;
        ModerationService &moderation;
    };

    explicit PresenceVoiceSession(Services services, QObject *parent = nullptr);

    bool isConnected() const override { return m_connected; }
    bool isJoining() const override { return m_joining; }
    std::optional<QString> channelId() const override { return m_channelId; }
    std::optional<Json> channel() const override { return m_channel; }
    QCoro::Task<> connectToVoice(Json channel, CommunityTarget server, std::optional<QString> avatarUrl) override;
    QCoro::Task<bool> moderateMember(voice::MemberAction action) override;
    // A call is answered with the call service (the others see the user in it), without media.
    QCoro::Task<> connectToCall(QString conversationId, QString title, std::optional<QString> avatarUrl) override;
    QCoro::Task<> leaveVoice() override;
    void disconnectVoice() override;
    void resync(const QString &reason) override;

private:
    VoicePresenceService &m_presence;
    ProfileService &m_profiles;
    ModerationService &m_moderation;
    // The session's liveness as well: the services above go with it.
    QPointer<dm::DmCallService> m_calls;
    bool m_connected = false;
    bool m_joining = false;
    std::optional<QString> m_channelId;
    std::optional<Json> m_channel;
    CommunityTarget m_server;
    std::optional<QString> m_avatarUrl;
    std::optional<QString> m_callConversationId;
};
