// Xlib's macros (None, Status, Bool) stay in this file: it is kept out of the unity batches.
#include "screens.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace media::gst {

std::vector<ScreenArea> desktopScreens()
{
    std::vector<ScreenArea> out;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return out;
    const Window root = DefaultRootWindow(display);
    int eventBase = 0, errorBase = 0;
    if (XRRQueryExtension(display, &eventBase, &errorBase)) {
        int count = 0;
        if (XRRMonitorInfo *monitors = XRRGetMonitors(display, root, True, &count)) {
            for (int i = 0; i < count; ++i) {
                const XRRMonitorInfo &m = monitors[i];
                if (m.width <= 0 || m.height <= 0)
                    continue;
                ScreenArea area;
                area.id = QStringLiteral("screen:%1").arg(out.size());
                if (char *name = m.name ? XGetAtomName(display, m.name) : nullptr) {
                    area.name = QString::fromUtf8(name);
                    XFree(name);
                }
                if (area.name.isEmpty())
                    area.name = QStringLiteral("Screen %1").arg(out.size() + 1);
                area.x = m.x;
                area.y = m.y;
                area.width = m.width;
                area.height = m.height;
                out.push_back(area);
            }
            XRRFreeMonitors(monitors);
        }
    }
    if (out.empty()) {
        const int screen = DefaultScreen(display);
        out.push_back(ScreenArea{QStringLiteral("screen:0"), QStringLiteral("Screen 1"), 0, 0,
                                 DisplayWidth(display, screen), DisplayHeight(display, screen)});
    }
    XCloseDisplay(display);
    return out;
}

std::optional<ScreenArea> desktopScreen(const QString &id)
{
    for (const ScreenArea &area : desktopScreens())
        if (area.id == id)
            return area;
    return std::nullopt;
}

} // namespace media::gst
