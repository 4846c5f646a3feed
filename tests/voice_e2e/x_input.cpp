/*
 * Sends fake key events and takes the input focus over one X connection, which the functions share
 * through two globals. open() has to succeed first; until then key() and dropOwnWindow() do
 * nothing and focusOwnWindow() returns false.
 */
#include "x_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace voicee2e::xinput {
namespace {

Display *g_display = nullptr; // the test's one connection
Window g_window = 0;

} // namespace

bool open(const QByteArray &display)
{
    close();
    g_display = XOpenDisplay(display.constData());
    int event = 0, error = 0, major = 0, minor = 0;
    if (g_display && !XTestQueryExtension(g_display, &event, &error, &major, &minor))
        close();
    return g_display != nullptr;
}

void close()
{
    // The window goes first, since destroying it needs the connection that is closed next.
    dropOwnWindow();
    if (g_display)
        XCloseDisplay(g_display);
    g_display = nullptr;
}

void key(int xKeycode, bool down)
{
    if (!g_display)
        return;
    XTestFakeKeyEvent(g_display, unsigned(xKeycode), down ? True : False, CurrentTime);
    XFlush(g_display);
}

bool focusOwnWindow()
{
    if (!g_display)
        return false;
    dropOwnWindow();
    g_window = XCreateSimpleWindow(g_display, DefaultRootWindow(g_display), 0, 0, 200, 200, 0, 0, 0);
    XMapRaised(g_display, g_window);
    // The server must have handled the map before the focus request, as focusing an unviewable
    // window is a BadMatch error.
    XSync(g_display, False);
    XSetInputFocus(g_display, g_window, RevertToParent, CurrentTime);
    XSync(g_display, False);
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(g_display, &focused, &revert);
    return focused == g_window;
}

void dropOwnWindow()
{
    if (!g_display || !g_window)
        return;
    XDestroyWindow(g_display, g_window);
    XFlush(g_display);
    g_window = 0;
}

} // namespace voicee2e::xinput
