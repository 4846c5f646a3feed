/*
 * Tells which channel or call the session record stands for; a call counts only while connecting,
 * connected or rejoining.
 */
#include "core/voice/voice_state.h"

namespace voice {

std::optional<QString> VoiceSessionState::channelId() const
{
    if (!target || target->isCall())
        return std::nullopt;
    return target->id;
}

bool VoiceSessionState::isCallOf(const QString &conversationId) const
{
    return target && target->isCall() && target->id == conversationId && (connecting || connected || rejoining);
}

} // namespace voice
