#pragma once
// What a voice session joins: a server voice channel or the call of a direct-message conversation.
// The join asks its target for the key that tells sessions apart, how the user is shown in the
// room, the permission bits and the room's credentials; it does not care which kind it has.
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

#include "core/api/community_target.h"
#include "core/base/json.h"
#include "core/voice/voice_state.h"

class User;
struct ChannelPermissionsResult;

namespace dm {
struct DmCallJoin;
} // namespace dm

namespace voice {

class VoiceTokenCache;

// The credentials of a media room.
struct MediaGrant
{
    QString token;
    QString url;
    // Kept from an earlier join rather than fetched for this one: the media server it names may
    // have moved or forgotten it since.
    bool kept = false;
};

// How the user appears in the room.
struct VoiceIdentity
{
    std::optional<QString> avatarUrl;
    QString displayName;
};

// A join the other side refused; `key` is the translation key of the text shown for it.
class VoiceJoinRefused : public std::runtime_error
{
public:
    explicit VoiceJoinRefused(QString translationKey)
        : std::runtime_error(translationKey.toStdString()), key(std::move(translationKey))
    {}
    QString key;
};

// The community refused a channel's credentials for good (401, 403 or 404).
class MediaTokenRefused : public std::runtime_error
{
public:
    explicit MediaTokenRefused(qint64 httpStatus) : std::runtime_error("Failed to get token"), status(httpStatus) {}
    qint64 status;
};

class VoiceTarget
{
public:
    virtual ~VoiceTarget() = default;
    virtual VoiceTargetInfo info() const = 0;
    QString joinKey() const { return info().joinKey(); }
    // The community server of a channel; none for a call.
    virtual const CommunityTarget *community() const { return nullptr; }
    // `profileMap` is the user's profile on the open community (display_name, avatar_url), when
    // the target uses one.
    virtual VoiceIdentity identity(const std::optional<User> &user, const std::optional<QString> &fallbackAvatarUrl,
                                   const std::optional<Json> &profileMap) const = 0;
    virtual QCoro::Task<ChannelPermissionsResult> loadPermissions() = 0;
    // None when the room has no credentials for us; throws VoiceJoinRefused for a refused call and
    // passes transport failures on (the join retries those).
    virtual QCoro::Task<std::optional<MediaGrant>> fetchToken(QString displayName) = 0;
};

// A voice channel of one community server. The server is the one the user acted on; the call's
// token, socket, presence, moderation, rejoins and leave all go to it, whichever server is open.
class ChannelVoiceTarget final : public VoiceTarget
{
public:
    using LoadPermissions = std::function<QCoro::Task<ChannelPermissionsResult>(QString channelId)>;
    ChannelVoiceTarget(Json channel, CommunityTarget server, LoadPermissions permissions, VoiceTokenCache &tokens);

    const QString &id() const { return m_id; }
    const Json &channel() const { return m_channel; }
    const CommunityTarget &server() const { return m_server; }
    QString roomName() const { return QStringLiteral("channel_") + m_id; }

    VoiceTargetInfo info() const override;
    const CommunityTarget *community() const override { return &m_server; }
    VoiceIdentity identity(const std::optional<User> &user, const std::optional<QString> &fallbackAvatarUrl,
                           const std::optional<Json> &profileMap) const override;
    QCoro::Task<ChannelPermissionsResult> loadPermissions() override;
    QCoro::Task<std::optional<MediaGrant>> fetchToken(QString displayName) override;

private:
    Json m_channel;
    QString m_id;
    CommunityTarget m_server;
    LoadPermissions m_permissions;
    VoiceTokenCache &m_tokens;
};

// What a call target needs of the calls service.
struct DmCallPort
{
    std::function<QCoro::Task<std::optional<dm::DmCallJoin>>(QString conversationId)> join;
    // Whether the conversation still has a call.
    std::function<bool(const QString &conversationId)> exists;
};

class DmCallTarget final : public VoiceTarget
{
public:
    DmCallTarget(QString conversationId, QString title, DmCallPort calls);

    const QString &conversationId() const { return m_conversationId; }
    const QString &title() const { return m_title; }
    bool joined() const { return m_joined; }
    // The call was joined once and is over now.
    bool ended() const { return m_joined && !m_calls.exists(m_conversationId); }

    VoiceTargetInfo info() const override;
    VoiceIdentity identity(const std::optional<User> &user, const std::optional<QString> &fallbackAvatarUrl,
                           const std::optional<Json> &profileMap) const override;
    // Always connect, speak, stream and camera: a call has no moderators.
    QCoro::Task<ChannelPermissionsResult> loadPermissions() override;
    // Once a token was had, a call that has ended answers none instead of ringing again.
    QCoro::Task<std::optional<MediaGrant>> fetchToken(QString displayName) override;

    // The translation key of a refused call join.
    static QString refusalKey(qint64 status, const std::optional<QString> &code);

private:
    QString m_conversationId;
    QString m_title;
    DmCallPort m_calls;
    bool m_joined = false;
};

} // namespace voice
