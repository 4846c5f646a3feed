#pragma once
// Entry points that a browser build would implement differently. On the desktop: links open
// through openUrl (links/open_link.h), and the page-unload hook never fires, so the offline
// beacon it would send is configured but never sent.
#include <QString>

#include <functional>
#include <optional>

#include "core/utils/links/open_link.h"

namespace web_helpers {

// Where the offline beacon would go (the central API's "/profiles/me/presence") and how to read
// the current access token; set by the home screen in central mode.
void setOfflineBeacon(const QString &url, std::function<std::optional<QString>()> accessToken);
// Registers the page-unload hook once (later calls do nothing). On the desktop nothing ever
// unloads, so registering always succeeds and no beacon is sent.
void initBeforeUnloadListener();
bool beforeUnloadListenerInstalled();

void resetForTesting();

} // namespace web_helpers
