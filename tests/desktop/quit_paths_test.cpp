// Every way the program ends, each run many times in a process of its own that is built and torn
// down as main does: the tray's Exit, the window's close button, the session's quit
// without the ordered quit, and a second start handed over before the window is closed. Activity
// detection stops at once, within its limit, or not at all before the exit. Under the sanitizer
// build a use after free, a double free or work left behind at the exit ends the child with an
// error, which the test reports.
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "kit/desktop/desktop_services.h"
#include "kit/desktop/desktop_window_listener.h"
#include "kit/desktop/single_instance.h"
#include "kit/desktop/tray_service.h"
#include "kit/desktop/window_manager.h"
#include "core/base/async.h"
#include "core/context/app_wiring.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_registry.h"

namespace {

constexpr int kRunsPerPath = 3;
constexpr std::chrono::milliseconds kSlowStop{300}; // stops, but only after the quit has waited

// Activity detection whose stop takes the given time; a negative time never ends before the exit.
class TimedActivity final : public ActivityService
{
public:
    TimedActivity(AppContext &app, std::chrono::milliseconds stopTime) : ActivityService(app_wiring::activityServices(app)), m_stopTime(stopTime) {}
    // A stop still waiting when the service goes ends then, as a request does when its client goes.
    ~TimedActivity() override { m_never->complete(); }
    QCoro::Task<> stop() override
    {
        if (m_stopTime.count() < 0) {
            const std::shared_ptr<async::CompletionSignal> never = m_never;
            co_await never->wait();
            co_return;
        }
        if (m_stopTime.count() > 0)
            co_await async::sleep(m_stopTime); // the slow stop itself: the quit must wait it out
    }

private:
    std::chrono::milliseconds m_stopTime;
    std::shared_ptr<async::CompletionSignal> m_never = std::make_shared<async::CompletionSignal>();
};

void clickExitInTrayMenu(QtTrayService &tray)
{
    QMenu *menu = tray.menu();
    if (!menu) {
        fprintf(stderr, "the tray has no menu\n");
        QCoreApplication::exit(3);
        return;
    }
    async::detach(tray.popUpContextMenu(), "tray menu");
    for (QAction *action : menu->actions())
        if (action->text() == QLatin1String("Exit")) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
    fprintf(stderr, "the tray menu has no Exit\n");
    QCoreApplication::exit(3);
}

// One program run: arguments are the quit path and the activity's stop time in milliseconds.
// Ends with the event loop's code, as main does.
int quitChild(const QStringList &arguments)
{
    const QString path = arguments.value(0);
    const std::chrono::milliseconds stopTime{arguments.value(1).toInt()};

    // As main: the application context, single instance, the window with the root view in the
    // wrapper, which runs on the window manager, the tray, the theme and the single instance.
    auto fx = std::make_unique<testsupport::SessionFixture>();
    fx->app().setActivity(std::make_shared<TimedActivity>(fx->app(), stopTime));
    SingleInstance::Claim claim;
    if (path == QLatin1String("handoff")) {
        claim = SingleInstance::claimOrHandOff(fx->app().timers(), QStringList{});
        if (!claim.keepRunning || !claim.listener)
            return 4;
    }
    auto window = std::make_unique<QMainWindow>();
    window->resize(400, 300);
    auto tray = std::make_shared<QtTrayService>([] { return true; });
    auto *wrapper = new MinimizeOnCloseWrapper(fx->app(), new QWidget, window.get(),
                                               std::make_shared<QtWindowManager>(window.get()), tray,
                                               &fx->app().ui().theme(), claim.listener);
    window->setCentralWidget(wrapper);
    window->show();
    QTimer::singleShot(0, window.get(), [&] {
        if (path == QLatin1String("tray")) {
            clickExitInTrayMenu(*tray);
        } else if (path == QLatin1String("close")) {
            window->close();
        } else if (path == QLatin1String("session-quit")) {
            QCoreApplication::quit();
        } else if (path == QLatin1String("handoff")) {
            // The parent starts a second instance; the window is closed once it has handed over.
            QObject::connect(claim.listener, &SingleInstance::secondStart, window.get(),
                             [&] { QTimer::singleShot(0, window.get(), [&] { window->close(); }); });
            printf("listening\n");
            fflush(stdout);
        }
    });
    const int code = QApplication::exec();

    // Torn down in main's order: the window with its listener, then the context.
    window.reset();
    SingleInstance::resetForTesting();
    fx.reset();
    app_exit::endLeftoverWork();
    return code;
}
VEBRIN_TEST_CHILD(quit_path, quitChild)

// A second start: hands its arguments to the running instance and ends.
int secondStartChild(const QStringList &)
{
    return SingleInstance::claimOrHandOff(testsupport::app().timers(), QStringList{}).keepRunning ? 5 : 0;
}
VEBRIN_TEST_CHILD(second_start, secondStartChild)

} // namespace

class TestQuitPaths : public QObject
{
    Q_OBJECT

    static QProcess *startChild(QProcess &process, const QStringList &arguments, const QString &runtimeDir)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationFilePath(), arguments);
        return &process;
    }

private Q_SLOTS:
    void everyPathEndsCleanly_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("stopMs");
        for (const char *path : {"tray", "close", "handoff"}) {
            QTest::addRow("%s, activity stops at once", path) << path << 0;
            QTest::addRow("%s, activity stops late", path) << path << int(kSlowStop.count());
            QTest::addRow("%s, activity never stops", path) << path << -1;
        }
        QTest::newRow("session quit, activity never stops") << "session-quit" << -1;
    }
    void everyPathEndsCleanly()
    {
        QFETCH(QString, path);
        QFETCH(int, stopMs);
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        for (int run = 0; run < kRunsPerPath; ++run) {
            QProcess child;
            startChild(child, {QStringLiteral("-child"), QStringLiteral("quit_path"), path, QString::number(stopMs)},
                       runtime.path());
            QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
            if (path == QLatin1String("handoff")) {
                QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine() || child.state() != QProcess::Running, 60000);
                QCOMPARE(child.readLine().trimmed(), QByteArray("listening"));
                QProcess second;
                startChild(second, {QStringLiteral("-child"), QStringLiteral("second_start")}, runtime.path());
                QVERIFY(second.waitForFinished(60000));
                QCOMPARE(second.exitCode(), 0);
            }
            QVERIFY(child.waitForFinished(60000));
            const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
            const QString report = QStringLiteral("run %1:\n").arg(run) + QString::fromLocal8Bit(out);
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(report));
            if (stopMs < 0 && path != QLatin1String("session-quit"))
                QVERIFY2(out.contains("[tray] activity detection did not stop in time, quitting anyway"),
                         qPrintable(report));
        }
    }
};

VEBRIN_TEST(TestQuitPaths)

#include "quit_paths_test.moc"
