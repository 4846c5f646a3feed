#pragma once
// The hooks through which other features open the user settings on one of their pages: the emoji
// picker's "Add emoji" button (the emoji page), the clip controls (the voice page) and the Sparks
// features (the Sparks page). The home window puts its opener in each slot when it starts and takes
// it out when it closes. Process-wide, UI thread only.
#include <functional>
#include <memory>

#include "core/services/app_mode.h"

template <typename Kind> class SettingsLauncher
{
public:
    using Opener = std::shared_ptr<const std::function<void()>>;

    static void setOpener(Opener opener) { slot() = std::move(opener); }
    // Empties the slot only when it still holds `opener`.
    static void unregister(const Opener &opener)
    {
        if (slot() == opener)
            slot().reset();
    }
    static Opener opener() { return slot(); }
    // A filled slot (outside offgrid `mode`, for the kinds that do not open there).
    static bool canOpen(const AppModeState &mode)
    {
        return slot() && *slot() && (Kind::kOpensOffgrid || !mode.offgrid());
    }
    // Calls the opener when canOpen(mode) holds; does nothing otherwise.
    static void open(const AppModeState &mode)
    {
        if (!canOpen(mode))
            return;
        // A copy: the opener may unregister itself while it runs.
        const Opener opener = slot();
        (*opener)();
    }

private:
    static Opener &slot()
    {
        static Opener opener;
        return opener;
    }
};

namespace settings_launch {
struct Emoji
{
    static constexpr bool kOpensOffgrid = false;
};
struct Clip
{
    static constexpr bool kOpensOffgrid = true;
};
struct Sparks
{
    static constexpr bool kOpensOffgrid = false;
};
} // namespace settings_launch

using EmojiSettingsLauncher = SettingsLauncher<settings_launch::Emoji>;
using ClipSettingsLauncher = SettingsLauncher<settings_launch::Clip>;
using SparksSettingsLauncher = SettingsLauncher<settings_launch::Sparks>;
