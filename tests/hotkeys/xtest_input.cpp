/*
 * Sends fake key and button events to the X server over one shared connection; callers must see
 * available() return true before sending.
 */
#include "hotkeys/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace xtest {
namespace {

Display *display()
{
    // Opened on first use and kept; a failed attempt is remembered as null and not retried.
    static Display *d = [] {
        Display *opened = XOpenDisplay(nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        if (opened && !XTestQueryExtension(opened, &event, &error, &major, &minor)) {
            XCloseDisplay(opened);
            opened = nullptr;
        }
        return opened;
    }();
    return d;
}

} // namespace

bool available()
{
    return display() != nullptr;
}

void key(int xKeycode, bool down)
{
    XTestFakeKeyEvent(display(), unsigned(xKeycode), down ? True : False, CurrentTime);
    XFlush(display());
}

void button(int xButton, bool down)
{
    XTestFakeButtonEvent(display(), unsigned(xButton), down ? True : False, CurrentTime);
    XFlush(display());
}

} // namespace xtest
