// Shared main of a test area: runs every registered QtTest class, or only the one named by
// "-class <Name>" (the remaining arguments go to QtTest).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#ifdef VEBRIN_TEST_GUI
#include <QApplication>
#endif

#include <cstdlib>
#include <memory>

#if defined(VEBRIN_SANITIZED)
#include <sanitizer/lsan_interface.h>
#endif

#include "drain.h"
#include "test_registry.h"

namespace testsupport {
std::vector<Registered> &registry()
{
    static std::vector<Registered> r;
    return r;
}
std::vector<Child> &children()
{
    static std::vector<Child> c;
    return c;
}
} // namespace testsupport

namespace {

// Each test program gets a home of its own, so the caches and data folders test mode keeps under
// it are never shared with programs running at the same time or left over from an earlier run
// (an image cached under a reused port was shown in place of the one served). A child process a
// test starts shares its parent's.
std::unique_ptr<QTemporaryDir> ownHome()
{
    static constexpr char kMarker[] = "VEBRIN_TEST_OWN_HOME";
    if (!qEnvironmentVariableIsEmpty(kMarker))
        return nullptr;
    auto home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vebrin-test-home-XXXXXX"));
    if (!home->isValid())
        return nullptr;
    qputenv("HOME", QFile::encodeName(home->path()));
    qputenv(kMarker, "1");
    return home;
}

// And a runtime folder of its own (XDG_RUNTIME_DIR), where sound servers, PipeWire, keyrings and
// the program's single-instance socket keep their sockets: a sound player that looks there for a
// server found one another program on the machine had started (and played into it while the test
// listened to its own). A server address the starting shell gave (PULSE_SERVER, PIPEWIRE_REMOTE)
// is dropped for the same reason; a test that starts a server of its own names it itself.
std::unique_ptr<QTemporaryDir> ownRuntime()
{
    static constexpr char kMarker[] = "VEBRIN_TEST_OWN_RUNTIME";
    if (!qEnvironmentVariableIsEmpty(kMarker))
        return nullptr;
    auto runtime = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vebrin-test-run-XXXXXX"));
    if (!runtime->isValid())
        return nullptr;
    QFile::setPermissions(runtime->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    for (const char *address : {"PULSE_SERVER", "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "PULSE_RUNTIME_PATH"})
        qunsetenv(address);
    qputenv(kMarker, "1");
    return runtime;
}

int runTests(int argc, char **argv)
{
    const std::unique_ptr<QTemporaryDir> home = ownHome();
    const std::unique_ptr<QTemporaryDir> runtime = ownRuntime();
    QStandardPaths::setTestModeEnabled(true);
#ifdef VEBRIN_TEST_GUI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    QStringList args = app.arguments();
    if (args.size() >= 3 && args.at(1) == QLatin1String("-child")) {
        for (const auto &c : testsupport::children())
            if (args.at(2) == QLatin1String(c.name))
                return c.run(args.mid(3));
        fprintf(stderr, "no child named %s\n", qPrintable(args.at(2)));
        return 2;
    }
    QString only;
    const int at = args.indexOf(QStringLiteral("-class"));
    if (at >= 0 && at + 1 < args.size()) {
        only = args.at(at + 1);
        args.remove(at, 2);
    }
    if (args.contains(QStringLiteral("-list-classes"))) {
        for (const auto &r : testsupport::registry())
            printf("%s\n", r.name);
        return 0;
    }
    int failures = 0;
    bool ran = false;
    for (const auto &r : testsupport::registry()) {
        if (!only.isEmpty() && only != QLatin1String(r.name))
            continue;
        ran = true;
        auto test = r.make();
        failures += QTest::qExec(test.get(), args);
    }
    if (!ran) {
        fprintf(stderr, "no test class named %s\n", qPrintable(only));
        return 2;
    }
    testsupport::drainUnderwayWork();
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    const int code = runTests(argc, argv);
    // The application object is gone and every test's work has ended. Qt's network threads can
    // still be winding down a connection the last request left, and tearing down the libraries'
    // statics under them crashed a passed run now and then; the process ends here instead. The
    // leak check that would run at exit runs first.
#if defined(VEBRIN_SANITIZED)
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    std::quick_exit(code);
}
