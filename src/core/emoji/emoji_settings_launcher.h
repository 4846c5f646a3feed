#pragma once
// The hook through which the emoji picker's "Add emoji" button opens the emoji settings: the home
// shell puts its opener in the slot when it starts and takes it out when it closes. Process-wide,
// UI thread only.
#include <functional>
#include <memory>

class EmojiSettingsLauncher
{
public:
    using Opener = std::shared_ptr<const std::function<void()>>;

    static void setOpener(Opener opener);
    // Empties the slot only when it still holds `opener`.
    static void unregister(const Opener &opener);
    static Opener opener();
    // A filled slot, outside offgrid mode.
    static bool canOpen();
    // Calls the opener when canOpen() holds; does nothing otherwise.
    static void open();
};
