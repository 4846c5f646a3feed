#include "kit/desktop/compositing.h"

#include <QByteArray>
#include <QGuiApplication>

#include <X11/Xlib.h>

namespace desktop {

namespace {
// Process-wide: whether the desktop composites is a fact of the display the process runs on.
std::optional<bool> &forced()
{
    static std::optional<bool> value;
    return value;
}

// Wayland compositors always blend; an unknown display is taken to blend as before.
bool x11CompositorRuns()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        return true;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.constData(), False);
    return XGetSelectionOwner(display, selection) != None;
}
} // namespace

bool compositingActive()
{
    if (forced())
        return *forced();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    return x11CompositorRuns();
}

void setCompositingForTesting(std::optional<bool> active)
{
    forced() = active;
}

} // namespace desktop
