/*
 * Each join or user leave raises the generation, so a chain that kept its number can tell it was
 * overtaken.
 */
#include "core/voice/voice_session_guard.h"

#include "core/base/caught.h"
#include "core/base/log.h"

namespace voice {

int VoiceSessionGuard::beginJoin(const QString &key, bool fromAutoRejoin)
{
    m_joiningKey = key;
    if (!fromAutoRejoin)
        m_userLeaving = false;
    return ++m_generation;
}

void VoiceSessionGuard::endJoin(int generation)
{
    // Joins 4 then 5: endJoin(4) finds 5 and leaves the newer key alone.
    if (generation == m_generation)
        m_joiningKey.reset();
}

void VoiceSessionGuard::beginUserLeave()
{
    ++m_generation;
    m_userLeaving = true;
    m_joiningKey.reset();
}

void VoiceSessionGuard::endSession()
{
    if (!m_joiningKey)
        m_permissions = 0;
}

QCoro::Task<> VoicePrewarm::warm()
{
    // The local copy keeps the state alive if the VoicePrewarm is destroyed while this coroutine
    // waits.
    const std::shared_ptr<State> state = m_state;
    if (state->warmed)
        co_return;
    if (!state->running.isValid())
        state->running = async::SharedTask<void>::start(run(state));
    // A copy of the handle is awaited, because run() empties state->running when it finishes.
    const async::SharedTask<void> running = state->running;
    auto waiting = running.result();
    co_await std::move(waiting);
}

QCoro::Task<> VoicePrewarm::run(std::shared_ptr<State> state)
{
    auto listing = caught([&] { return state->list(); });
    const Caught<void> listed = co_await std::move(listing);
    if (listed.error)
        qCWarning(lcVoice).noquote() << "[VoicePrewarm] warm failed (ignored): " + async::describe(listed.error);
    state->warmed = true;
    state->running = {};
}

} // namespace voice
