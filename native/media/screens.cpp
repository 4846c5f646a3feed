// Xlib's macros (None, Status, Bool) stay in this file: it is kept out of the unity batches.
#include "screens.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

namespace media::gst {

namespace {

// The display and the monitor list are given back on every way out of the listing.
struct CloseDisplay
{
    // unique_ptr calls this only for a non-null pointer, so a display that failed to open is not
    // closed.
    void operator()(Display *display) const { XCloseDisplay(display); }
};
struct FreeMonitors
{
    void operator()(XRRMonitorInfo *monitors) const { XRRFreeMonitors(monitors); }
};

} // namespace

// Opens its own connection to the display named by DISPLAY and closes it before returning, so each
// call sees the current layout.
std::vector<ScreenArea> desktopScreens()
{
    std::vector<ScreenArea> out;
    const std::unique_ptr<Display, CloseDisplay> display(XOpenDisplay(nullptr));
    if (!display)
        return out;
    const Window root = DefaultRootWindow(display.get());
    int eventBase = 0, errorBase = 0;
    if (XRRQueryExtension(display.get(), &eventBase, &errorBase)) {
        int count = 0;
        // True asks for active monitors only.
        const std::unique_ptr<XRRMonitorInfo, FreeMonitors> monitors(XRRGetMonitors(display.get(), root, True, &count));
        for (int i = 0; monitors && i < count; ++i) {
            const XRRMonitorInfo &m = monitors.get()[i];
            if (m.width <= 0 || m.height <= 0)
                continue;
            ScreenArea area;
            // Numbered by the entries kept so far, so a skipped monitor leaves no hole: if the
            // first of three has no area, the others become screen:0 and screen:1.
            area.id = QStringLiteral("screen:%1").arg(out.size());
            // XGetAtomName allocates the string, which must go back through XFree.
            if (char *name = m.name ? XGetAtomName(display.get(), m.name) : nullptr) {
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
    }
    // Reached without XRandR, without a monitor list or when every monitor was skipped: one entry
    // then covers the whole X screen.
    if (out.empty()) {
        const int screen = DefaultScreen(display.get());
        out.push_back(ScreenArea{QStringLiteral("screen:0"), QStringLiteral("Screen 1"), 0, 0,
                                 DisplayWidth(display.get(), screen), DisplayHeight(display.get(), screen)});
    }
    return out;
}

// Lists the screens afresh, so an id means a position in the current layout, not a lasting
// monitor. None when no entry has it.
std::optional<ScreenArea> desktopScreen(const QString &id)
{
    for (const ScreenArea &area : desktopScreens())
        if (area.id == id)
            return area;
    return std::nullopt;
}

} // namespace media::gst
