#pragma once
// The X display's screens for desktop capture: each monitor XRandR reports (the display's one
// screen where it reports none), with the area ximagesrc crops to. No X type leaks from here.
#include <QString>

#include <optional>
#include <vector>

namespace media::gst {

struct ScreenArea
{
    QString id;   // "screen:<n>", in the display's order
    QString name; // the monitor's output name, else "Screen <n+1>"
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Empty without a display to open.
std::vector<ScreenArea> desktopScreens();
std::optional<ScreenArea> desktopScreen(const QString &id);

} // namespace media::gst
