#pragma once
// The "vebrin/activity" channel on X11: process names from /proc, and the window list from the
// window manager's EWMH properties (_NET_CLIENT_LIST on the root window, _NET_WM_PID and
// _NET_WM_NAME on each window), read on a connection of its own. Without an X display the
// process names alone are given (ProcActivityNative).
#include <QByteArray>

#include <memory>

#include "core/services/activity/activity_native.h"

namespace desktop {

class X11ActivityNative final : public activity::ProcActivityNative
{
public:
    // Connects to `displayName` ($DISPLAY when empty); null when there is no X server.
    static std::shared_ptr<X11ActivityNative> open(const QByteArray &displayName = {});
    ~X11ActivityNative() override;

    // X11 when a display answers, else /proc alone.
    static std::shared_ptr<activity::ActivityNative> createForPlatform();

protected:
    Json windowedProcesses() override;
    Json windowProcessNames(const Json &windowIds) override;

private:
    struct Connection;
    explicit X11ActivityNative(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> m_x;
};

} // namespace desktop
