#pragma once
// Global keys of their own on a fake native side, with preferences in a temporary folder.
#include <QTemporaryDir>

#include <memory>

#include "kit/hotkeys/fake_ptt_hook.h"
#include "kit/hotkeys/ptt_hotkeys.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "test_context.h"

namespace testsupport {

struct HotkeysFixture
{
    HotkeysFixture()
    {
        testsupport::app().setPreferences(std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
    }

    QTemporaryDir dir;
    std::shared_ptr<hotkeys::FakePttHook> fake = std::make_shared<hotkeys::FakePttHook>();
    hotkeys::PttHotkeys keys{fake};
};

// Counts the calls of each hot-key callback.
struct KeyCounts
{
    int pttDown = 0;
    int pttUp = 0;
    int mute = 0;
    int deafen = 0;
};

} // namespace testsupport
