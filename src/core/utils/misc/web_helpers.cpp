#include "core/utils/misc/web_helpers.h"

namespace web_helpers {
namespace {

struct State
{
    QString beaconUrl;
    std::function<std::optional<QString>()> accessToken;
    bool installed = false;
};

State &state()
{
    static State s;
    return s;
}

} // namespace

void setOfflineBeacon(const QString &url, std::function<std::optional<QString>()> accessToken)
{
    state().beaconUrl = url;
    state().accessToken = std::move(accessToken);
}

void initBeforeUnloadListener()
{
    // The desktop has no page-unload event source: the hook is an empty stream.
    state().installed = true;
}

bool beforeUnloadListenerInstalled()
{
    return state().installed;
}

void resetForTesting()
{
    state() = State{};
}

} // namespace web_helpers
