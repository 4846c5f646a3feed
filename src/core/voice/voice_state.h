#pragma once
// The voice session record: everything the voice views show of the one voice session (who is in
// the room, the own microphone and deafen, the moderators' marks, connection qualities, the
// connecting attempt, reconnecting, blocked audio and the target), and the signal that tells them
// it changed. The engine is its only writer; every change goes through VoiceStateRecord::apply.
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>

#include "core/base/json.h"
#include "core/utils/permissions/permissions.h"

namespace voice {

// A call between users always has connect, speak, stream and camera.
inline constexpr qint64 kCallPermissions =
    permissions::kConnect | permissions::kSpeak | permissions::kStream | permissions::kUseCamera;

enum class ConnectionQuality { Unknown, Lost, Poor, Good, Excellent };

// What a session is in: a server voice channel or the call of a direct-message conversation.
struct VoiceTargetInfo
{
    enum class Kind { Channel, Call };
    Kind kind = Kind::Channel;
    QString id;    // the channel id, or the conversation id of a call
    QString title; // the channel's name, or the conversation's title
    Json channel;  // the channel's JSON map as it was joined (null for a call)

    bool isCall() const { return kind == Kind::Call; }
    // Tells two targets apart: the channel id, or "dm:" and the conversation id.
    QString joinKey() const { return isCall() ? QStringLiteral("dm:") + id : id; }
    bool operator==(const VoiceTargetInfo &other) const = default;
};

// One person of the room as a tile shows them. The local participant comes first.
struct VoiceParticipant
{
    QString identity;
    QString name;
    bool local = false;
    bool speaking = false;
    bool micEnabled = false;
    bool cameraEnabled = false;
    bool screenSharing = false;
    // The media stack's id of the microphone track the room sends (own) or plays (others) for the
    // member; empty without one. A resubscription or a new microphone gives a new id.
    QString micTrackId;
    bool operator==(const VoiceParticipant &other) const = default;
};

struct VoiceSessionState
{
    static constexpr int kConnectAttempts = 3;

    // Flow of the session.
    bool connecting = false; // a join runs (connecting banner)
    bool connected = false;  // the session exists: set once "voice_join" went out
    bool rejoining = false;  // the room reconnects or the rejoin loop runs (reconnecting banner)
    int connectAttempt = 0;  // 1..kConnectAttempts while a join runs, else 0
    bool audioPlaybackBlocked = false;
    std::optional<VoiceTargetInfo> target;
    qint64 permissions = 0; // bits of the session's channel

    // The room.
    QList<VoiceParticipant> participants;
    QHash<QString, ConnectionQuality> connectionQualities; // by participant identity

    // The user's own media.
    bool micEnabled = true;
    bool deafened = false;
    bool pushToTalk = false;
    bool pttActive = false; // the push-to-talk key is held
    bool pttMuted = false;  // push-to-talk muted with the microphone button
    bool cameraEnabled = false;
    bool screenSharing = false;
    bool serverMuted = false;
    bool serverDeafened = false;

    // Volumes: per user 0..2, the microphone 0..1, the output and shared-screen sound 0..2.
    QHash<QString, double> userVolumes;
    double inputVolume = 1.0;
    double outputVolume = 1.0;
    double screenShareVolume = 1.0;

    bool has(qint64 bits) const { return (permissions & bits) != 0; }
    bool canSpeak() const { return has(permissions::kAdministrator | permissions::kSpeak); }
    bool canUseCamera() const { return has(permissions::kAdministrator | permissions::kUseCamera); }
    bool canStream() const { return has(permissions::kAdministrator | permissions::kStream); }
    bool canDisconnectMembers() const { return has(permissions::kAdministrator | permissions::kManageMembers); }
    bool canMuteMembers() const { return has(permissions::kAdministrator | permissions::kMuteMembers); }
    bool canDeafenMembers() const { return has(permissions::kAdministrator | permissions::kDeafenMembers); }
    bool canBlockSoundboard() const
    {
        return has(permissions::kAdministrator | permissions::kManageSoundboard | permissions::kMuteMembers);
    }

    // The session's channel id (none for a call or without a session).
    std::optional<QString> channelId() const;
    // The session is in the call of this conversation.
    bool isCallOf(const QString &conversationId) const;

    bool operator==(const VoiceSessionState &other) const = default;
};

// Holds the record and announces its changes.
class VoiceStateRecord : public QObject
{
    Q_OBJECT
public:
    explicit VoiceStateRecord(QObject *parent = nullptr) : QObject(parent) {}

    const VoiceSessionState &state() const { return m_state; }

    // Applies `change` (a callable taking VoiceSessionState &) and emits changed() when anything
    // differs afterwards.
    template <typename Change> void apply(Change &&change)
    {
        VoiceSessionState next = m_state;
        std::forward<Change>(change)(next);
        if (next == m_state)
            return;
        m_state = std::move(next);
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    VoiceSessionState m_state;
};

} // namespace voice
