#pragma once
// A broadcast stream that delivers synchronously, in the same task as the event, to every listener
// present when the value is added; a listener is bound to an owner and dropped with it.
#include "core/base/reactive.h"

namespace media {

template <typename T> using SyncStream = reactive::SyncBroadcast<T>;

} // namespace media
