// The page window's link: the port's messages reach the window one evaluation per turn, the page
// is drained every 33 ms, closing lets the port collect again for the next window, and a press
// while a window is being made opens none.
#include <QtTest>

#include "core/activities/activity_controller.h"
#include "core/activities/activity_protocol.h"
#include "core/activities/activity_window.h"
#include "manual_timers.h"
#include "test_registry.h"

using namespace activities;

namespace {

struct WindowLog
{
    QStringList evaluated;
    QStringList drainAnswers; // answered to drains in order; "[]" when empty
    int closes = 0;
};

class FakeWindow final : public ActivityWindow
{
public:
    explicit FakeWindow(WindowLog *log) : m_log(log) {}
    void evaluate(const QString &script, std::function<void(std::optional<QString>)> done) override
    {
        if (script == QLatin1String(kActivityDrainScript)) {
            if (done)
                done(m_log->drainAnswers.isEmpty() ? QStringLiteral("[]") : m_log->drainAnswers.takeFirst());
            return;
        }
        m_log->evaluated << script;
    }
    void close() override
    {
        ++m_log->closes;
        if (m_onClosed)
            m_onClosed();
    }
    void setOnClosed(std::function<void()> onClosed) override { m_onClosed = std::move(onClosed); }

private:
    WindowLog *m_log;
    std::function<void()> m_onClosed;
};

class FakeHost final : public ActivityWindowHost
{
public:
    void open(const ActivityWindowConfig &config, Opened opened) override
    {
        titles << config.title;
        waiting.push_back(std::move(opened));
    }
    // Finishes the oldest open; returns the window's raw pointer (owned by the link).
    FakeWindow *finish(bool ok = true)
    {
        Opened opened = std::move(waiting.front());
        waiting.erase(waiting.begin());
        if (!ok) {
            opened(nullptr);
            return nullptr;
        }
        auto window = std::make_unique<FakeWindow>(&log);
        FakeWindow *raw = window.get();
        opened(std::move(window));
        return raw;
    }
    QStringList titles;
    std::vector<Opened> waiting;
    WindowLog log;
};

} // namespace

class TestActivityWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void feeds_and_drains()
    {
        testsupport::ManualTimers timers;
        FakeHost host;
        ActivityPort port;
        QStringList received;
        port.setOnMessage([&](const Json &m) { received << QString::fromStdString(m["t"].get<std::string>()); });
        port.post(Json{{"t", "x"}, {"name", "waited"}});
        ActivityWindowLink link(&host, timers, port, {QStringLiteral("Chess"), QStringLiteral("chess")});
        link.launch();
        link.launch(); // still being made: no second window
        QCOMPARE(host.waiting.size(), std::size_t(1));
        QVERIFY(!link.launched());
        FakeWindow *window = host.finish();
        QVERIFY(link.launched());

        // What waited leaves with the next turn, together with what is posted now.
        port.post(Json{{"t", "x"}, {"name", "now"}});
        QVERIFY(timers.fire(std::chrono::milliseconds(0)));
        QCOMPARE(host.log.evaluated.size(), 1);
        QVERIFY(host.log.evaluated[0].contains(QStringLiteral("waited")));
        QVERIFY(host.log.evaluated[0].contains(QStringLiteral("now")));

        host.log.drainAnswers << json::dumpText(
            Json(json::dump(Json::array({R"({"t":"ready"})", "junk"})).toStdString()));
        QVERIFY(timers.fire(std::chrono::milliseconds(ActivityWindowLink::kDrainMs)));
        QCOMPARE(received, QStringList{QStringLiteral("ready")});
        QCOMPARE(timers.activeCount(std::chrono::milliseconds(ActivityWindowLink::kDrainMs)), 1);

        // Closing: drains stop, posts wait in the port, the next window gets them.
        window->close();
        QVERIFY(!link.launched());
        QCOMPARE(timers.activeCount(std::chrono::milliseconds(ActivityWindowLink::kDrainMs)), 0);
        port.post(Json{{"t", "x"}, {"name", "meanwhile"}});
        QCOMPARE(port.pendingCount(), 1);
        link.launch();
        host.finish();
        QVERIFY(timers.fire(std::chrono::milliseconds(0)));
        QVERIFY(host.log.evaluated.last().contains(QStringLiteral("meanwhile")));
    }

    void failed_window_keeps_the_button()
    {
        testsupport::ManualTimers timers;
        FakeHost host;
        ActivityPort port;
        ActivityWindowLink link(&host, timers, port, {QStringLiteral("Chess"), QStringLiteral("chess")});
        link.launch();
        host.finish(false);
        QVERIFY(!link.launched());
        QVERIFY(!link.launching());
        link.launch();
        QCOMPARE(host.waiting.size(), std::size_t(1));
    }

    void gone_while_being_made_closes_the_window()
    {
        testsupport::ManualTimers timers;
        FakeHost host;
        ActivityPort port;
        {
            ActivityWindowLink link(&host, timers, port, {QStringLiteral("Chess"), QStringLiteral("chess")});
            link.launch();
        }
        host.finish();
        QCOMPARE(host.log.closes, 1);
    }

    void leaving_closes_the_open_window()
    {
        testsupport::ManualTimers timers;
        FakeHost host;
        ActivityPort port;
        {
            ActivityWindowLink link(&host, timers, port, {QStringLiteral("Chess"), QStringLiteral("chess")});
            link.launch();
            host.finish();
        }
        QCOMPARE(host.log.closes, 1);
        port.post(Json{{"t", "x"}, {"name", "after"}});
        QCOMPARE(port.pendingCount(), 1); // the sink went with the window
    }
};

VEBRIN_TEST(TestActivityWindow)
#include "activity_window_test.moc"
