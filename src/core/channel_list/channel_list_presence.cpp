// The channel list's voice presence: the first read and the 30 s tick, the socket's updates, the
// user's own leave and the maps handed to the voice engine.
#include "core/channel_list/channel_list_state.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/services/voice_presence_service.h"

QCoro::Task<> ChannelListState::loadInitialVoicePresence()
{
    // Nothing is fetched before the list has started or without an owner.
    if (!m_owner || !m_started)
        co_return;
    async::OwnerGuard guard(this);
    // Noted before the await: if m_generation moves while the request runs, the reply belongs to
    // an earlier state and is dropped.
    const quint64 gen = m_generation;
    auto fetching = m_services.voicePresence.fetchPresence(m_params.target);
    std::optional<QHash<QString, QList<Json>>> result = co_await std::move(fetching);
    // The guard has to be tested first, because the other checks read members of an object that
    // may be gone after the await.
    if (!guard || gen != m_generation || !result || !m_started)
        co_return;
    // The book is filled before the callbacks run, as notifyIdentityMaps and presence() both read
    // from it.
    m_voice.replace(std::move(*result), userId(), m_owner ? m_services.clock.nowMs() : 0);
    if (m_params.connectedVoiceChannelId)
        notifyIdentityMaps(*m_params.connectedVoiceChannelId);
    if (m_callbacks.onVoicePresenceChanged)
        m_callbacks.onVoicePresenceChanged(m_channels, m_voice.presence());
    changed();
}

void ChannelListState::knowVoiceChannels()
{
    QSet<QString> voice;
    for (const Channel &c : std::as_const(m_channels))
        if (c.isVoice())
            voice.insert(c.id());
    m_voice.setVoiceChannels(std::move(voice));
}

void ChannelListState::onPresenceUpdate(const QString &channelId, QList<Json> members)
{
    if (!m_started || channelId.isEmpty())
        return;
    m_voice.update(channelId, std::move(members), userId(), m_owner ? m_services.clock.nowMs() : 0);
    notifyIdentityMaps(channelId);
    if (m_callbacks.onVoicePresenceChanged)
        m_callbacks.onVoicePresenceChanged(m_channels, m_voice.presence());
    changed();
}

// Each tick arms the next one through here. Cancelling the earlier timer first keeps a restart
// from leaving two chains running.
void ChannelListState::startPresenceTimer()
{
    if (m_presenceTimer)
        m_presenceTimer->cancel();
    if (!m_owner)
        return;
    m_presenceTimer = m_services.timers.start(this, channel_list::kPresenceRefresh, [this] { presenceTick(); });
}

// Returning early also skips the re-arm, so the chain of ticks ends once the list is no longer
// started.
void ChannelListState::presenceTick()
{
    if (!m_started)
        return;
    ensureWsSubscriptions();
    // Detached, so the next tick is armed without waiting for the reply.
    async::detach(this, loadInitialVoicePresence(), "channel list presence");
    startPresenceTimer();
}

// The book changes at once, but listeners hear of it from the event loop, after the caller has
// returned. The generation is compared then, so a queued call from an earlier state does nothing.
void ChannelListState::selfLeft(const QString &channelId, const QList<VoiceParticipant> &previous)
{
    if (!m_owner)
        return;
    m_voice.selfLeft(channelId, previous, m_params.voiceDisplayNames, m_services.clock.nowMs());
    const quint64 gen = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, gen] {
            if (gen != m_generation || !m_started)
                return;
            changed();
            if (m_callbacks.onVoicePresenceChanged)
                m_callbacks.onVoicePresenceChanged(m_channels, m_voice.presence());
        },
        Qt::QueuedConnection);
}

// Only the connected channel's maps are passed on; with no connected channel the comparison fails
// for every id. A map that changedMaps leaves unset is not sent.
void ChannelListState::notifyIdentityMaps(const QString &channelId)
{
    if (m_params.connectedVoiceChannelId != channelId)
        return;
    const channel_list::VoicePresenceBook::Maps maps = m_voice.changedMaps(channelId);
    if (maps.identities && m_callbacks.onVoiceIdentityMap)
        m_callbacks.onVoiceIdentityMap(*maps.identities);
    if (maps.avatars && m_callbacks.onVoiceAvatars)
        m_callbacks.onVoiceAvatars(*maps.avatars);
}
