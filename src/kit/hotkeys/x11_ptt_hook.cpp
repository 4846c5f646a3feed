#include "kit/hotkeys/x11_ptt_hook.h"

#include <QDebug>
#include <QSocketNotifier>

#include "kit/hotkeys/hid_usage.h"

// Xlib last: its macros (None, Bool, KeyPress, ...) clash with Qt names.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace hotkeys {

struct X11PttHook::Connection
{
    Display *display = nullptr;
    int xiOpcode = 0;
    ~Connection()
    {
        if (display)
            XCloseDisplay(display);
    }
};

std::shared_ptr<X11PttHook> X11PttHook::open(const QByteArray &displayName)
{
    auto x = std::make_unique<Connection>();
    x->display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!x->display)
        return nullptr;
    int firstEvent = 0;
    int firstError = 0;
    if (!XQueryExtension(x->display, "XInputExtension", &x->xiOpcode, &firstEvent, &firstError))
        return nullptr;
    // 2.1 and later deliver raw events to the root window even while another client holds a grab.
    int major = 2;
    int minor = 2;
    if (XIQueryVersion(x->display, &major, &minor) != Success || major < 2)
        return nullptr;
    return std::shared_ptr<X11PttHook>(new X11PttHook(std::move(x)));
}

X11PttHook::X11PttHook(std::unique_ptr<Connection> connection) : m_x(std::move(connection))
{
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_x->display), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
}

X11PttHook::~X11PttHook()
{
    m_notifier.reset();
    m_x.reset();
}

void X11PttHook::watchingChanged(bool watching)
{
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (watching) {
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
        XISetMask(bits, XI_RawButtonPress);
        XISetMask(bits, XI_RawButtonRelease);
    }
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof(bits);
    mask.mask = bits;
    XISelectEvents(m_x->display, DefaultRootWindow(m_x->display), &mask, 1);
    // A round trip: once it returns the server applies the selection, so a key pressed after
    // registering is never missed. It may queue events inside Xlib, where the socket notifier
    // cannot see them: read them on the next turn of the event loop (not from inside a call).
    XSync(m_x->display, False);
    QMetaObject::invokeMethod(
        m_notifier.get(),
        [weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->readEvents();
        },
        Qt::QueuedConnection);
}

void X11PttHook::readEvents()
{
    // A handler may drop the process-wide hook (this object) while we are still reading.
    const std::shared_ptr<X11PttHook> keepAlive = weak_from_this().lock();
    Display *display = m_x->display;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        XGenericEventCookie *cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != m_x->xiOpcode || !XGetEventData(display, cookie))
            continue;
        const auto *raw = static_cast<const XIRawEvent *>(cookie->data);
        quint32 usage = hid::kNoUsage;
        bool down = false;
        switch (cookie->evtype) {
        case XI_RawKeyPress:
        case XI_RawKeyRelease:
            usage = hid::usageForXKeycode(raw->detail);
            down = cookie->evtype == XI_RawKeyPress;
            break;
        case XI_RawButtonPress:
        case XI_RawButtonRelease:
            usage = hid::usageForXButton(raw->detail);
            down = cookie->evtype == XI_RawButtonPress;
            break;
        default:
            break;
        }
        XFreeEventData(display, cookie);
        if (usage != hid::kNoUsage)
            deliverInput(usage, down);
    }
}

} // namespace hotkeys
