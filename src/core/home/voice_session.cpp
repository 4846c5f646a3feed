/*
 * Keeps a voice session that carries no media. A channel is joined and left through presence
 * frames, a call through the call service, and both end in the same members and the same record.
 * Each change is written to the members and the record first and announced with
 * notifySessionChanged() last, so a listener reads the finished state. The base class defaults at
 * the top do nothing.
 */
#include "core/home/voice_session.h"

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/log.h"
#include "core/dm/dm_call_service.h"
#include "core/services/profile_service.h"
#include "core/services/voice_presence_service.h"
#include "core/voice/voice_moderation.h"

QCoro::Task<> VoiceSession::connectToCall(QString conversationId, QString title, std::optional<QString> avatarUrl)
{
    Q_UNUSED(conversationId);
    Q_UNUSED(title);
    Q_UNUSED(avatarUrl);
    co_return;
}

QCoro::Task<bool> VoiceSession::moderateMember(voice::MemberAction action)
{
    Q_UNUSED(action);
    co_return false;
}

PresenceVoiceSession::PresenceVoiceSession(Services services, QObject *parent)
    : QObject(parent), m_presence(services.presence), m_profiles(services.profiles), m_moderation(services.moderation),
      m_calls(&services.calls)
{}

QCoro::Task<bool> PresenceVoiceSession::moderateMember(voice::MemberAction action)
{
    // A call has no channel, so moderation is refused there. A null m_calls means the services are
    // gone and m_moderation must not be touched.
    if (!m_connected || !m_channelId || !m_calls)
        co_return false;
    auto sending = voice::moderateMember(m_moderation, m_server, std::move(action));
    co_return co_await std::move(sending);
}

QCoro::Task<> PresenceVoiceSession::connectToVoice(Json channel, CommunityTarget server,
                                                   std::optional<QString> avatarUrl)
{
    const QString id = channel.is_object() && channel.contains("id") && channel["id"].is_string()
                           ? QString::fromStdString(channel["id"].get<std::string>())
                           : QString();
    // A channel without a text id is ignored without an error.
    if (id.isEmpty() || !m_calls)
        co_return;
    // Joining the current channel again sends no second join frame and does not notify.
    if (m_connected && m_channelId == id)
        co_return;
    // On a move the old channel is left before the new one is announced.
    if (m_connected && m_channelId)
        m_presence.sendVoiceLeave(*m_channelId);
    const QString name = m_profiles.cachedMyName().value_or(QString());
    m_presence.sendVoiceJoin(avatarUrl, id, false, true, name);
    m_connected = true;
    m_joining = false;
    m_channelId = id;
    // From here on the parameter is moved from, so the record below reads the name from m_channel.
    m_channel = std::move(channel);
    m_server = std::move(server);
    // Moved only after the join frame has used it, and kept because resync() sends it again.
    m_avatarUrl = std::move(avatarUrl);
    record().apply([&](voice::VoiceSessionState &state) {
        state.connected = true;
        state.target =
            voice::VoiceTargetInfo{voice::VoiceTargetInfo::Kind::Channel, id,
                                   json::text(m_channel->value("name", Json())).value_or(QString()), *m_channel};
    });
    notifySessionChanged();
}

QCoro::Task<> PresenceVoiceSession::connectToCall(QString conversationId, QString title,
                                                  std::optional<QString> avatarUrl)
{
    if (conversationId.isEmpty() || !m_calls)
        co_return;
    if (m_connected && m_callConversationId == conversationId)
        co_return;
    // Ends the current session before the call is tried, so a failed join does not bring the old
    // one back.
    disconnectVoice();
    async::OwnerGuard guard(this);
    QPointer<dm::DmCallService> calls = m_calls;
    m_joining = true;
    // The error is caught as a value, so the state can be put right after the wait before it is
    // thrown on.
    auto joining = caught(calls->join(conversationId));
    const Caught<std::optional<dm::DmCallJoin>> joined = co_await std::move(joining);
    // This object or the call service may be destroyed during the wait; no member may be touched
    // before this check.
    if (!guard || !calls)
        co_return;
    // Cleared ahead of both throws below, or a failed join would leave the session joining for
    // good.
    m_joining = false;
    if (joined.error)
        std::rethrow_exception(joined.error);
    if (!joined.value || !*joined.value)
        throw std::runtime_error("the call gave no room");
    m_connected = true;
    m_callConversationId = conversationId;
    m_avatarUrl = std::move(avatarUrl);
    record().apply([&](voice::VoiceSessionState &state) {
        state.connected = true;
        state.permissions = voice::kCallPermissions;
        state.target = voice::VoiceTargetInfo{voice::VoiceTargetInfo::Kind::Call, conversationId, title, Json()};
    });
    notifySessionChanged();
}

QCoro::Task<> PresenceVoiceSession::leaveVoice()
{
    disconnectVoice();
    co_return;
}

void PresenceVoiceSession::disconnectVoice()
{
    // With nothing to end there is no leave and no notification, so repeated calls do no harm.
    if (!m_connected && !m_joining)
        return;
    // Both leaves read ids that are reset further down, so they have to come first.
    if (m_calls && m_channelId)
        m_presence.sendVoiceLeave(*m_channelId);
    // Not waited for: the local state is cleared at once, whether or not the service has finished
    // leaving.
    if (m_calls && m_callConversationId)
        async::detach(m_calls.data(), m_calls->leave(*m_callConversationId), "leaving a call");
    m_callConversationId.reset();
    m_connected = false;
    m_joining = false;
    m_channelId.reset();
    m_channel.reset();
    record().apply([](voice::VoiceSessionState &state) { state = voice::VoiceSessionState(); });
    notifySessionChanged();
}

void PresenceVoiceSession::resync(const QString &reason)
{
    // Without a media room there is nothing to lose but the presence: announce it again.
    if (!m_connected || !m_channelId || !m_calls)
        return;
    qCInfo(lcVoice).noquote() << "[VOICE] presence resent after" << reason;
    const QString name = m_profiles.cachedMyName().value_or(QString());
    // The picture is the one from the join, while the name is read afresh and may have changed
    // since.
    m_presence.sendVoiceJoin(m_avatarUrl, *m_channelId, false, true, name);
}
