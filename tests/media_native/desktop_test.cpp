// Screen capture of the native half on a virtual X display: the capture runs at the rate asked
// and reports its first frame's size; listing the display's screens gives back every monitor
// list it read.
#include <QtTest>

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <set>

#include "../../native/media/screens.h" // by its path: the tests' support has a screens.h too
#include "media_fixture.h"
#include "test_registry.h"
#include "time_scale.h"

using namespace mediatest;

// The monitor lists XRandR handed out and those given back, and the monitor names Xlib handed
// out as text, counted on their way to the libraries (this program's own definitions come first
// for the native half linked into it). No X header here: Xlib's macros stay out of the test
// batches.
namespace desktop_xrandr {
std::atomic<int> listsGot{0};
std::atomic<int> listsFreed{0};
// The monitor names read as text, and how many of them were given back.
std::mutex namesMutex;
std::set<void *> names;
std::atomic<int> namesGot{0};
std::atomic<int> namesFreed{0};
} // namespace desktop_xrandr

extern "C" void *XRRGetMonitors(void *display, unsigned long window, int active, int *count)
{
    using Real = void *(*)(void *, unsigned long, int, int *);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "XRRGetMonitors"));
    void *monitors = real ? real(display, window, active, count) : nullptr;
    if (monitors)
        ++desktop_xrandr::listsGot;
    return monitors;
}

extern "C" void XRRFreeMonitors(void *monitors)
{
    using Real = void (*)(void *);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "XRRFreeMonitors"));
    if (monitors)
        ++desktop_xrandr::listsFreed;
    if (real)
        real(monitors);
}

extern "C" char *XGetAtomName(void *display, unsigned long atom)
{
    using Real = char *(*)(void *, unsigned long);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "XGetAtomName"));
    char *name = real ? real(display, atom) : nullptr;
    if (name) {
        std::lock_guard lock(desktop_xrandr::namesMutex);
        desktop_xrandr::names.insert(name);
        ++desktop_xrandr::namesGot;
    }
    return name;
}

extern "C" int XFree(void *data)
{
    using Real = int (*)(void *);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "XFree"));
    {
        std::lock_guard lock(desktop_xrandr::namesMutex);
        if (desktop_xrandr::names.erase(data))
            ++desktop_xrandr::namesFreed;
    }
    return real ? real(data) : 0;
}

class TestMediaNativeDesktop : public QObject
{
    Q_OBJECT

    QProcess m_xvfb;
    QByteArray m_oldDisplay;
    int m_idleSockets = 0;

    // The X server's open sockets: its listeners and one per client connected.
    int xvfbSockets() const
    {
        int n = 0;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(m_xvfb.processId()));
        for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot))
            n += fd.symLinkTarget().contains(QLatin1String("socket:")) ? 1 : 0;
        return n;
    }

private slots:
    void initTestCase()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            QSKIP("Xvfb is not installed (scripts/install-deps installs it)");
        // Xvfb picks a free display itself and writes its number: a number guessed from the sockets
        // present can be taken by another X server starting at the same moment. It stays as it is
        // when its last client leaves, as a desktop's does: one that starts over then refuses the
        // next listing's connection while it does.
        m_xvfb.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                            QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x720x24"),
                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QVERIFY(m_xvfb.waitForStarted(5000));
        QByteArray line;
        QVERIFY(spinUntil(
            [&] {
                line += m_xvfb.readAllStandardOutput();
                return line.contains('\n') || m_xvfb.state() == QProcess::NotRunning;
            },
            5000 * testsupport::timeScale()));
        bool ok = false;
        const int display = line.trimmed().toInt(&ok);
        QVERIFY2(ok, line.constData());
        m_idleSockets = xvfbSockets();
        m_oldDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", QByteArray(":") + QByteArray::number(display));
    }

    void captureKeepsItsRateAndSize()
    {
        Driver driver(media::GstNativeHalf::Options{true, false});
        QVERIFY(!driver.call(QStringLiteral("initialize")).error);
        const media::NativeReply sources =
            driver.call(QStringLiteral("getDesktopSources"), Json{{"types", Json::array({"screen"})}});
        QCOMPARE(sources.value["sources"].size(), std::size_t(1));
        const media::NativeReply media = driver.call(
            QStringLiteral("getDisplayMedia"),
            Json{{"constraints",
                  Json{{"audio", false},
                       {"video", Json{{"width", 640}, {"height", 360}, {"frameRate", 10}, {"cursor", true}}}}}});
        QVERIFY2(!media.error, qPrintable(media.error ? media.error->message : QString()));
        const QString track = str(media.value["videoTracks"][0], "id");
        QVERIFY(media.value["audioTracks"].empty());

        Json size;
        QVERIFY(spinUntil(
            [&] {
                size = driver.call(QStringLiteral("getDesktopCaptureSize"), Json{{"trackId", track}}).value;
                return size.value("frames", qint64(0)) > 0;
            },
            5000));
        QCOMPARE(size.value("firstWidth", 0), 640);
        QCOMPARE(size.value("firstHeight", 0), 360);

        const qint64 before = size.value("frames", qint64(0));
        QElapsedTimer t;
        t.start();
        spinFor(3000); // the frame rate is measured over these three seconds
        const qint64 after = driver.call(QStringLiteral("getDesktopCaptureSize"), Json{{"trackId", track}})
                                 .value.value("frames", qint64(0));
        const double fps = double(after - before) * 1000.0 / double(t.elapsed());
        QVERIFY2(fps >= 9.0 && fps <= 11.0, qPrintable(QString::number(fps)));
        const Json gaps = driver.call(QStringLiteral("getDesktopCaptureGaps"), Json{{"trackId", track}}).value;
        QCOMPARE(gaps.value("videoCount", qint64(-1)), qint64(0));
        QVERIFY(xvfbSockets() > m_idleSockets); // the capture's own connection
        QVERIFY(!driver.call(QStringLiteral("trackDispose"), Json{{"trackId", track}}).error);
        // The capture lets the display go once its track is disposed (the X server going away
        // under a connection still open would end this process).
        QVERIFY2(spinUntil([&] { return xvfbSockets() == m_idleSockets; }, 5000 * testsupport::timeScale()),
                 qPrintable(QStringLiteral("%1 sockets, %2 idle").arg(xvfbSockets()).arg(m_idleSockets)));
    }

    // The display's monitor is listed by its output's name, and each listing gives back the
    // monitor list and the names it read from the display.
    void theMonitorListIsGivenBack()
    {
        const int got = desktop_xrandr::listsGot;
        const int freed = desktop_xrandr::listsFreed;
        const int namesGot = desktop_xrandr::namesGot;
        const int namesFreed = desktop_xrandr::namesFreed;
        const std::vector<media::gst::ScreenArea> screens = media::gst::desktopScreens();
        QCOMPARE(screens.size(), std::size_t(1));
        QCOMPARE(screens.front().width, 1280);
        QCOMPARE(screens.front().height, 720);
        // The monitor's own name, not the stand-in for a display without monitors.
        QVERIFY2(!screens.front().name.isEmpty() && screens.front().name != QLatin1String("Screen 1"),
                 qPrintable(screens.front().name));
        QVERIFY(media::gst::desktopScreen(QStringLiteral("screen:0")));
        QVERIFY(!media::gst::desktopScreen(QStringLiteral("screen:1")));
        QCOMPARE(desktop_xrandr::listsGot - got, 3);
        QCOMPARE(desktop_xrandr::listsFreed - freed, 3);
        QCOMPARE(desktop_xrandr::namesGot - namesGot, 3);
        QCOMPARE(desktop_xrandr::namesFreed - namesFreed, 3);
    }

    void cleanupTestCase()
    {
        if (m_oldDisplay.isEmpty())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", m_oldDisplay);
        if (m_xvfb.state() != QProcess::NotRunning) {
            m_xvfb.terminate();
            if (!m_xvfb.waitForFinished(3000))
                m_xvfb.kill();
        }
    }
};

VEBRIN_TEST(TestMediaNativeDesktop)
#include "desktop_test.moc"
