#pragma once
// The texts of call lines and the room a call panel may take above a conversation.
#include <QString>

#include <chrono>
#include <optional>

#include "core/models/dm_message.h"

namespace dm {

// "45 s", "3 min", "1 h 2 min" by whole seconds, minutes and hours.
QString formatCallDuration(std::chrono::seconds duration);
// How long an answered call lasted, that nobody answered the user's call, or that the user
// missed a call of `name`.
QString callLineText(const DmMessage &message, bool mine, const QString &name);

// The call panel's height for a window `windowHeight` high: 45 % of it within 220..520 px, and
// only when `availableHeight` keeps at least 300 px for the conversation below.
std::optional<int> callPanelHeight(int windowHeight, int availableHeight);

} // namespace dm
