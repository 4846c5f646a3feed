/*
 * Looks up the current session's caches anew on each call.
 */
#include "core/cache/cache_manager.h"

#include "core/context/session_context.h"

CacheManager &CacheManager::instance() { return SessionContext::current().caches(); }
