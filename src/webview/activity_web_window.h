#pragma once
// The in-voice games' pages in desktop web view windows: the only code that uses QtWebEngine,
// built into a module of its own that the program opens when a game's window first opens
// (core/activities/activity_window_module.h).
// Each window has its own off-the-record profile; its page is served from the program's own
// activity assets under the "vebrin-activity" scheme (host: the game's folder), may not navigate
// away from its index, open windows, download or ask for permissions, and reaches nothing but its
// own origin, data: and blob: URLs.
#include <QString>

#include <memory>

namespace activities {
class ActivityWindowHost;
}

namespace webview {

inline constexpr const char *kActivityScheme = "vebrin-activity";

// Registers the scheme; must run before the process's first web engine profile.
void registerActivityScheme();

// Windows whose pages come from `assetsRoot` + "/" + folder (a resource path such as
// ":/activities" or a directory).
std::unique_ptr<activities::ActivityWindowHost> makeActivityWindowHost(QString assetsRoot);

} // namespace webview
