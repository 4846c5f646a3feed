// The X11 window list against a real X server (Xvfb), with this test playing the window manager:
// it makes windows, names them and their process, and lists them in _NET_CLIENT_LIST. Run under
// xvfb-run; skipped without a display.
#include <QtTest>

#include "kit/desktop/x11_activity_native.h"
#include "await.h"
#include "core/context/app_wiring.h"
#include "core/services/activity/activity_service.h"
#include "session_fixture.h"
#include "test_registry.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

namespace {
// Sets up windows and root properties over an X connection of its own, which the code under test
// then reads over another. A test opens it, makes windows with window() and announces them with
// publish(), whose sync makes the state visible to the other connection. The windows and the
// published list are removed again at the end, because the server outlives each test.
class FakeX11WindowManager
{
public:
    Display *d = nullptr;
    // Windows the destructor still has to destroy; a test that destroys one itself must take it
    // out.
    std::vector<Window> windows;

    // The X server is started with -noreset (tests/CMakeLists.txt): one that starts over when its
    // last client leaves refuses the next test's connection while it does.
    bool open()
    {
        // A null name means the display named by DISPLAY.
        d = XOpenDisplay(nullptr);
        return d != nullptr;
    }
    ~FakeX11WindowManager()
    {
        if (!d)
            return;
        for (Window w : windows)
            XDestroyWindow(d, w);
        // Properties of the root window outlive the client that set them, so without this the next
        // test would find the old list.
        XDeleteProperty(d, DefaultRootWindow(d), atom("_NET_CLIENT_LIST"));
        XCloseDisplay(d);
    }
    // False asks the server to create the atom if no client has named it yet.
    Atom atom(const char *name) const { return XInternAtom(d, name, False); }

    // Each property is set only when its value is given, so a window can lack the UTF-8 title, the
    // old-style title or the process id.
    Window window(const QByteArray &utf8Title, std::optional<long> pid, const QByteArray &latin1Title = {})
    {
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
        if (!utf8Title.isEmpty())
            XChangeProperty(d, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(utf8Title.constData()), int(utf8Title.size()));
        if (!latin1Title.isEmpty())
            XStoreName(d, w, latin1Title.constData());
        if (pid) {
            // For 32-bit items Xlib reads an array of long, even where long has 64 bits. Passing
            // an int there would make it read past the value.
            const long value = *pid;
            XChangeProperty(d, w, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(&value), 1);
        }
        windows.push_back(w);
        return w;
    }
    void publish(const std::vector<Window> &list)
    {
        // Copied to long for the same rule. An empty list still sets the property, with no items
        // in it.
        std::vector<long> ids(list.begin(), list.end());
        XChangeProperty(d, DefaultRootWindow(d), atom("_NET_CLIENT_LIST"), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(ids.data()), int(ids.size()));
        // Waits until the server has handled the requests. Those of separate connections have no
        // order among them, so without this a reader could come too early.
        XSync(d, False);
    }
};
} // namespace

class TestX11Activity : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (run under xvfb-run)");
    }

    void listsWindowsWithTheirProcesses()
    {
        FakeX11WindowManager wm;
        QVERIFY(wm.open());
        const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        const Window game = wm.window(QByteArray("Star Miner \xE2\x80\x94 Level 2"), getpid());
        const Window plain = wm.window({}, getpid(), "Old style title");
        const Window noPid = wm.window("No owner", std::nullopt);
        const Window gone = wm.window("Gone", getpid());
        wm.publish({game, plain, noPid, gone});
        XDestroyWindow(wm.d, gone); // still listed: asking about it fails, quietly
        // This removes gone, the last window added. A second destroy would raise an X error, and
        // Xlib's default handler ends the process on one.
        wm.windows.pop_back();
        XSync(wm.d, False);

        auto native = desktop::X11ActivityNative::open();
        QVERIFY(native);
        const Json windows = testsupport::await(native->invokeMethod(QStringLiteral("getWindowedProcesses"), Json()));
        // Two of the four listed windows remain, in the order of the list: noPid names no process
        // and gone no longer exists.
        const Json expected =
            Json::array({Json{{"process", self}, {"title", QString::fromUtf8("Star Miner \xE2\x80\x94 Level 2")}},
                         Json{{"process", self}, {"title", "Old style title"}}});
        QCOMPARE(QString::fromStdString(windows.dump()), QString::fromStdString(expected.dump()));

        // Asks with a decimal text, a hexadecimal text, a plain number and a word that is no id.
        // The answer is keyed by the text as it was sent, and the window without a process and the
        // word get no entry.
        const Json owners = testsupport::await(native->invokeMethod(
            QStringLiteral("getWindowProcessNames"),
            Json::array({QString::number(game), QStringLiteral("0x%1").arg(plain, 0, 16), qulonglong(noPid), "junk"})));
        Json wanted = Json::object();
        wanted[QString::number(game).toStdString()] = self;
        wanted[QStringLiteral("0x%1").arg(plain, 0, 16).toStdString()] = self;
        QCOMPARE(QString::fromStdString(owners.dump()), QString::fromStdString(wanted.dump()));

        // The running processes come from /proc.
        const Json running = testsupport::await(native->invokeMethod(QStringLiteral("getRunningProcessNames"), Json()));
        // Searched rather than compared whole, since other processes run at the same time.
        QVERIFY(std::find(running.begin(), running.end(), Json(self)) != running.end());
    }

    void emptyWindowListFallsBackToProcesses()
    {
        FakeX11WindowManager wm;
        QVERIFY(wm.open());
        wm.publish({});
        testsupport::SessionFixture fx;
        ActivityService service(app_wiring::activityServices(fx.app()));
        service.setNative(desktop::X11ActivityNative::open());
        const QList<ProcessRecord> records = testsupport::await(service.windowedProcesses());
        QVERIFY(!records.isEmpty());
        // These records come from the running processes and not from windows, so there is no title
        // to give.
        for (const ProcessRecord &r : records)
            QVERIFY(r.title.isEmpty());
    }
};

VEBRIN_TEST_INTEGRATION(TestX11Activity)
#include "x11_activity_test.moc"
