#pragma once
// An application context over a temporary folder, with held timers (HeldTimers), installed as the
// benchmark's (testsupport::app()): services it times run without a server and without real timers.
#include <QTemporaryDir>

#include <memory>

#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "held_timers.h"
#include "../../tests/support/test_context.h"

namespace benchsupport {

struct HeldContext
{
    QTemporaryDir dir;
    HeldTimers timers;
    std::unique_ptr<AppContext> context;

    HeldContext()
    {
        AppContext::Options options;
        options.preferences = std::make_shared<Preferences>(dir.filePath(QStringLiteral("preferences.json")), &timers);
        options.blobDirectory = dir.filePath(QStringLiteral("device_settings"));
        options.timers = &timers;
        context = std::make_unique<AppContext>(options);
        testsupport::setApp(context.get());
    }
};

} // namespace benchsupport
