#pragma once
// The voice session as the home window sees it: whether a session is connected or joining, its
// channel, and join, leave, disconnect and re-sync. The media room itself comes with the voice
// engine; until then PresenceVoiceSession announces joins and leaves to the community through
// VoicePresenceService (so the others see the user in the channel) and carries no audio.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/json.h"

class SessionContext;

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

    // Joins the voice channel given as its JSON map (needs "id") with the given avatar; throws the
    // join's error.
    virtual QCoro::Task<> connectToVoice(Json channel, std::optional<QString> avatarUrl) = 0;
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

    // Called after a successful join and after a teardown.
    void setSessionChangedHook(std::function<void()> hook) { m_sessionChanged = std::move(hook); }

    // Which user each participant identity of the session's room stands for, as the presence of
    // its channel lists them.
    void setIdentityToUserId(QHash<QString, QString> identities) { m_identityToUserId = std::move(identities); }
    const QHash<QString, QString> &identityToUserId() const { return m_identityToUserId; }

protected:
    void notifySessionChanged()
    {
        if (m_sessionChanged)
            m_sessionChanged();
    }

private:
    std::function<void()> m_sessionChanged;
    QHash<QString, QString> m_identityToUserId;
};

// The least voice session: join and leave frames on the community socket, no media.
class PresenceVoiceSession final : public QObject, public VoiceSession
{
    Q_OBJECT
public:
    explicit PresenceVoiceSession(SessionContext &session, QObject *parent = nullptr);

    bool isConnected() const override { return m_connected; }
    bool isJoining() const override { return m_joining; }
    std::optional<QString> channelId() const override { return m_channelId; }
    std::optional<Json> channel() const override { return m_channel; }
    QCoro::Task<> connectToVoice(Json channel, std::optional<QString> avatarUrl) override;
    QCoro::Task<> leaveVoice() override;
    void disconnectVoice() override;
    void resync(const QString &reason) override;

private:
    QPointer<SessionContext> m_session;
    bool m_connected = false;
    bool m_joining = false;
    std::optional<QString> m_channelId;
    std::optional<Json> m_channel;
    std::optional<QString> m_avatarUrl;
};
