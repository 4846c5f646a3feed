/*
 * Turns each call state from the voice engine into calls on the soundboard service and the clip
 * controller. The flow runs through sync(), which passes on mute, call and deafen each time but
 * detaches, attaches and reloads only when the server id differs from m_server. Loading finishes
 * later, and the service's loaded() event then runs syncClip() again with the fresh cache. Both
 * targets are held by QPointer, so each use checks that they still exist.
 */
#include "core/soundboard/soundboard_voice_link.h"

#include <utility>

#include "core/base/async.h"
#include "core/soundboard/clip_controller.h"
#include "core/soundboard/soundboard_service.h"

namespace soundboard {

SoundboardVoiceLink::SoundboardVoiceLink(SoundboardService &service, ClipController *clip)
    : m_service(&service), m_clip(clip)
{
    if (clip)
        m_loads = service.loaded().listen(clip, [this](const QString &serverId) {
            if (serverId == m_server)
                syncClip();
        });
}

SoundboardVoiceLink::~SoundboardVoiceLink()
{
    dispose();
}

void SoundboardVoiceLink::sync(const CallState &state)
{
    if (m_disposed || !m_service)
        return;
    SoundboardService &service = *m_service;
    // Stored before reload() below, so that loading can already find the call server's address.
    if (state.serverId && state.apiUrl)
        service.rememberApiUrl(*state.serverId, *state.apiUrl);
    std::optional<SoundboardCall> call;
    if (state.serverId && state.channelId)
        call = SoundboardCall{*state.serverId, *state.channelId, state.room};
    service.setServerMuted(state.serverMuted);
    service.setCallState(call, state.deafened);
    m_call = state.clip;
    if (m_clip)
        m_clip->othersClipping().set(state.serverId && state.clip.othersClipping);
    // A move between channels of one server ends here without a new attach or load, and so does a
    // repeated state with no server.
    if (state.serverId == m_server) {
        syncClip();
        return;
    }
    // Must run before m_server is overwritten, because it detaches the id still held there.
    release();
    if (!state.serverId) {
        syncClip();
        return;
    }
    m_server = state.serverId;
    service.attach(*m_server);
    m_changes = service.changed().listen(&service, [this](const QString &serverId) {
        if (serverId == m_server)
            reload();
    });
    reload();
    async::detach(m_service, m_service->loadTimeout(*m_server), "soundboard timeout");
    syncClip();
}

// The buffer runs while the call's server, as last loaded, lets the member add sounds.
void SoundboardVoiceLink::syncClip()
{
    if (!m_clip || !m_service)
        return;
    std::optional<SoundboardState> state = m_server ? m_service->cached(*m_server) : std::nullopt;
    m_clip->sync(state && state->canAdd, m_call);
}

// Loaded now so the first sound of the call resolves from the cache; a failure is retried by the
// first played event that needs it.
void SoundboardVoiceLink::reload()
{
    if (!m_service || !m_server)
        return;
    // The lambda captures nothing: the pointer and id are parameters, which the coroutine copies
    // into its own frame, so they outlive the temporary closure.
    async::detach(
        m_service,
        [](QPointer<SoundboardService> self, QString id) -> QCoro::Task<> {
            if (!self)
                co_return;
            try {
                co_await self->load(std::move(id));
            } catch (...) {
            }
        }(m_service, *m_server),
        "soundboard load for the call");
}

void SoundboardVoiceLink::release()
{
    m_changes.cancel();
    // Emptying m_server first makes a second release harmless: it finds no id and detaches
    // nothing.
    const std::optional<QString> old = std::exchange(m_server, std::nullopt);
    if (old && m_service)
        m_service->detach(*old);
}

void SoundboardVoiceLink::dispose()
{
    if (m_disposed)
        return;
    release();
    m_loads.cancel();
    if (m_service) {
        m_service->setServerMuted(false);
        m_service->setCallState(std::nullopt, false);
    }
    m_call = ClipCall();
    if (m_clip) {
        m_clip->othersClipping().set(false);
        m_clip->sync(false, m_call);
    }
    m_disposed = true;
}

} // namespace soundboard
