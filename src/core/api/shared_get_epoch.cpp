/*
 * A plain counter without locking; it starts at zero and only grows.
 */
#include "core/api/shared_get_epoch.h"

namespace api {
namespace {
qint64 g_epoch = 0;
}
qint64 sharedGetEpoch() { return g_epoch; }
void raiseSharedGetEpoch() { ++g_epoch; }
} // namespace api
