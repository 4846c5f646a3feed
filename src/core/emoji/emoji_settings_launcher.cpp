/*
 * Keeps one opener for the whole process in a function-local static, which the methods set, clear,
 * hand out and run.
 */
#include "core/emoji/emoji_settings_launcher.h"

#include "core/services/app_mode.h"

namespace {
EmojiSettingsLauncher::Opener &slot()
{
    static EmojiSettingsLauncher::Opener opener;
    return opener;
}
} // namespace

void EmojiSettingsLauncher::setOpener(Opener opener)
{
    slot() = std::move(opener);
}

void EmojiSettingsLauncher::unregister(const Opener &opener)
{
    // Clears the slot only while it still holds this opener, so a late call does not remove a
    // successor.
    if (slot() == opener)
        slot().reset();
}

EmojiSettingsLauncher::Opener EmojiSettingsLauncher::opener()
{
    return slot();
}

bool EmojiSettingsLauncher::canOpen()
{
    return slot() && *slot() && AppModeController::current() != AppMode::offgrid;
}

void EmojiSettingsLauncher::open()
{
    if (!canOpen())
        return;
    // A copy: the opener may unregister itself while it runs.
    const Opener opener = slot();
    (*opener)();
}
