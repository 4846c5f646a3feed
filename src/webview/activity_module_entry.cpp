// The web window module's entry (core/activities/activity_window_module.h): the program opens this
// module when a game's window first opens and makes its window host here. The only symbol the
// module exports.
#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <exception>

#include "core/activities/activity_window_module.h"
#include "webview/activity_web_window.h"

// The web engine's start-up, which it runs itself when it is linked into a program and its
// library loads before the application object: it makes the GL context that the engine's
// compositor shares with the windows' contexts. Loaded later, the module runs it once, on the UI
// thread, before the first page.
namespace QtWebEngineCore {
Q_DECL_IMPORT void initialize();
}

namespace {
void writeReason(char *error, std::size_t errorSize, const char *reason)
{
    if (error && errorSize)
        std::snprintf(error, errorSize, "%s", reason);
}

// The process's web engine is started once, with the scheme the pages are served under; both
// must come before the first profile.
void startEngine()
{
    static const bool started = [] {
        webview::registerActivityScheme();
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QtWebEngineCore::initialize();
        return true;
    }();
    (void)started;
}
} // namespace

extern "C" __attribute__((visibility("default"))) activities::ActivityWindowHost *
vebrin_activity_make_host(int abi, const char *assetsRoot, char *error, std::size_t errorSize)
{
    static_assert(sizeof(activities::kActivityModuleEntry) == sizeof("vebrin_activity_make_host"));
    if (abi != activities::kActivityModuleAbi) {
        char reason[128];
        std::snprintf(reason, sizeof reason, "the module is built for version %d, the program for %d",
                      activities::kActivityModuleAbi, abi);
        writeReason(error, errorSize, reason);
        return nullptr;
    }
    if (!QCoreApplication::instance()) {
        writeReason(error, errorSize, "the web engine needs the application object");
        return nullptr;
    }
    try {
        startEngine();
        return webview::makeActivityWindowHost(QString::fromUtf8(assetsRoot ? assetsRoot : "")).release();
    } catch (const std::exception &e) {
        writeReason(error, errorSize, e.what());
    } catch (...) {
        writeReason(error, errorSize, "the window host could not be made");
    }
    return nullptr;
}
