#include "core/cache/cache_manager.h"

namespace {
std::unique_ptr<CacheManager> &slot()
{
    static std::unique_ptr<CacheManager> caches;
    return caches;
}
} // namespace

CacheManager &CacheManager::instance()
{
    auto &s = slot();
    if (!s)
        s.reset(new CacheManager);
    return *s;
}

void CacheManager::resetForTesting() { slot().reset(new CacheManager); }
