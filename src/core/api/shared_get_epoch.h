#pragma once
// Process-wide count of writes and socket frames. An identical GET is only shared while it is
// unchanged, so no GET begun before a change answers a caller after it.
#include <QtGlobal>

namespace api {
qint64 sharedGetEpoch();
void raiseSharedGetEpoch();
} // namespace api
