#pragma once
// Core mode (the central service) or offgrid mode (one self-hosted server), for the whole process.
#include <QString>

#include "core/base/reactive.h"

enum class AppMode { core, offgrid };
QString toString(AppMode mode);

class AppModeController
{
public:
    static AppMode current();
    // What observers see; changes only through restore() and notifySwitched().
    static reactive::ValueNotifier<AppMode> &notifier();
    static reactive::ValueNotifier<bool> &hideRailToggle();

    static void restore();
    static void enterOffgrid();
    static void exitToCore();
    static void notifySwitched();
    static void setHideRailToggle(bool hide);
    static bool showsRailToggle();

    // Back to the state of a fresh process (tests).
    static void resetForTesting();
};
