#include "core/utils/misc/web_helpers.h"

namespace web_helpers {
namespace {

struct WebState
{
    QString beaconUrl;
    std::function<std::optional<QString>()> accessToken;
    bool installed = false;
};

WebState &webState()
{
    static WebState s;
    return s;
}

} // namespace

void setOfflineBeacon(const QString &url, std::function<std::optional<QString>()> accessToken)
{
    webState().beaconUrl = url;
    webState().accessToken = std::move(accessToken);
}

void initBeforeUnloadListener()
{
    // The desktop has no page-unload event source: the hook is an empty stream.
    webState().installed = true;
}

bool beforeUnloadListenerInstalled()
{
    return webState().installed;
}

void resetForTesting()
{
    webState() = WebState{};
}

} // namespace web_helpers
