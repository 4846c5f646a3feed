#pragma once
// Messages imported from another chat service carry a persona with the original send time; new
// arrivals of such messages are not announced (no sound, no unread mark).
#include "core/base/json_fwd.h"

namespace messages {

// True only for an object whose "persona" is an object whose "sent_at" is a non-empty string.
bool isImportedHistory(const Json &value);

} // namespace messages
