#include "kit/desktop/x11_activity_native.h"

#include <QGuiApplication>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace desktop {

namespace {

constexpr long kMaxClientWindows = 4096; // longs read of _NET_CLIENT_LIST
constexpr long kMaxTitleLongs = 1024;    // 4 KiB of a window title

// Windows can vanish between the list and the next question; such an error is expected and must
// not end the process (Xlib's default handler would). Qt speaks to the server through xcb, so
// replacing Xlib's handler while we ask touches nobody else.
class IgnoreXErrors
{
public:
    explicit IgnoreXErrors(Display *display) : m_display(display)
    {
        XSync(m_display, False);
        m_previous = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    }
    ~IgnoreXErrors()
    {
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }
    IgnoreXErrors(const IgnoreXErrors &) = delete;
    IgnoreXErrors &operator=(const IgnoreXErrors &) = delete;

private:
    Display *m_display;
    XErrorHandler m_previous;
};

// One property as bytes (format 8) or longs (format 32); empty when absent or of another type.
std::vector<unsigned char> property(Display *display, Window window, Atom name, Atom type, long maxLongs, int *format)
{
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    std::vector<unsigned char> out;
    if (XGetWindowProperty(display, window, name, 0, maxLongs, False, type, &actualType, &actualFormat, &count, &after,
                           &data) == Success &&
        data && actualType == type) {
        const std::size_t unit = actualFormat == 32 ? sizeof(long) : actualFormat == 16 ? sizeof(short) : 1;
        out.assign(data, data + count * unit);
        *format = actualFormat;
    }
    if (data)
        XFree(data);
    return out;
}

} // namespace

struct X11ActivityNative::Connection
{
    Display *display = nullptr;
    Atom clientList = None;
    Atom wmPid = None;
    Atom wmName = None;
    Atom utf8 = None;

    ~Connection()
    {
        if (display)
            XCloseDisplay(display);
    }

    std::vector<Window> clients() const
    {
        int format = 0;
        const auto bytes =
            property(display, DefaultRootWindow(display), clientList, XA_WINDOW, kMaxClientWindows, &format);
        std::vector<Window> out;
        if (format != 32)
            return out;
        const auto *ids = reinterpret_cast<const long *>(bytes.data());
        for (std::size_t i = 0; i < bytes.size() / sizeof(long); ++i)
            out.push_back(Window(ids[i]));
        return out;
    }

    std::optional<qint64> pidOf(Window window) const
    {
        int format = 0;
        const auto bytes = property(display, window, wmPid, XA_CARDINAL, 1, &format);
        if (format != 32 || bytes.size() < sizeof(long))
            return std::nullopt;
        const qint64 pid = qint64(*reinterpret_cast<const unsigned long *>(bytes.data()) & 0xffffffffUL);
        return pid > 0 ? std::optional(pid) : std::nullopt;
    }

    QString titleOf(Window window) const
    {
        int format = 0;
        auto bytes = property(display, window, wmName, utf8, kMaxTitleLongs, &format);
        if (format == 8 && !bytes.empty())
            return QString::fromUtf8(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
        bytes = property(display, window, XA_WM_NAME, XA_STRING, kMaxTitleLongs, &format);
        if (format == 8)
            return QString::fromLatin1(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
        return {};
    }
};

std::shared_ptr<X11ActivityNative> X11ActivityNative::open(const QByteArray &displayName)
{
    auto x = std::make_unique<Connection>();
    x->display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!x->display)
        return nullptr;
    x->clientList = XInternAtom(x->display, "_NET_CLIENT_LIST", False);
    x->wmPid = XInternAtom(x->display, "_NET_WM_PID", False);
    x->wmName = XInternAtom(x->display, "_NET_WM_NAME", False);
    x->utf8 = XInternAtom(x->display, "UTF8_STRING", False);
    return std::shared_ptr<X11ActivityNative>(new X11ActivityNative(std::move(x)));
}

std::shared_ptr<activity::ActivityNative> X11ActivityNative::createForPlatform()
{
    if (QGuiApplication::platformName() != QLatin1String("wayland") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        if (auto x11 = open())
            return x11;
    return std::make_shared<activity::ProcActivityNative>();
}

X11ActivityNative::X11ActivityNative(std::unique_ptr<Connection> connection) : m_x(std::move(connection)) {}

X11ActivityNative::~X11ActivityNative() = default;

Json X11ActivityNative::windowedProcesses()
{
    IgnoreXErrors quiet(m_x->display);
    Json out = Json::array();
    for (const Window window : m_x->clients()) {
        const auto pid = m_x->pidOf(window);
        if (!pid)
            continue;
        const auto name = activity::proc::processName(procRoot(), *pid);
        if (!name)
            continue;
        out.push_back(Json{{"process", *name}, {"title", m_x->titleOf(window)}});
    }
    return out;
}

Json X11ActivityNative::windowProcessNames(const Json &windowIds)
{
    IgnoreXErrors quiet(m_x->display);
    Json out = Json::object();
    if (!windowIds.is_array())
        return out;
    for (const Json &id : windowIds) {
        QString key;
        quint64 window = 0;
        bool ok = false;
        if (id.is_number_unsigned() || id.is_number_integer()) {
            window = id.get<quint64>();
            key = QString::number(window);
            ok = window != 0;
        } else if (const auto text = json::text(id)) {
            key = *text;
            window = text->toULongLong(&ok, 0); // decimal, or hexadecimal with "0x"
        }
        if (!ok || window == 0)
            continue;
        const auto pid = m_x->pidOf(Window(window));
        if (!pid)
            continue;
        if (const auto name = activity::proc::processName(procRoot(), *pid))
            out[key.toStdString()] = *name;
    }
    return out;
}

} // namespace desktop
