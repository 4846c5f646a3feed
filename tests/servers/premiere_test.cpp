// The premiere's stages offscreen: the curtains close first and the marquee follows, the stage
// line moves from making to opening to waiting as the server is made and handed on, the show holds
// until its least time and the view's ready signal, then the marquee goes before the curtains part;
// with reduced motion the curtains stand closed at once and the marquee takes its 400 ms steps.
// The bulbs breathe between 0.35 and 1.0. PNGs of the show at 1920 by 1080 in both themes.
#include <QtTest>

#include <memory>

#include "core/base/async.h"
#include "features/servers/server_premiere.h"
#include "kit/desktop/reduced_motion.h"
#include "manual_timers.h"
#include "screens.h"
#include "session_fixture.h"
#include "test_registry.h"

using Phase = ServerPremiere::Phase;

class TestPremiereStages : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::SessionFixture> fx;
    std::unique_ptr<QWidget> window;

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>(testsupport::SessionFixtureOptions{.manualTimers = true});
        window = std::make_unique<QWidget>();
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(900, 600);
        window->show();
    }
    void cleanup()
    {
        window.reset();
        fx.reset();
        desktop::setReducedMotionForTesting(std::nullopt);
    }

    void stages_data()
    {
        QTest::addColumn<bool>("reduced");
        QTest::newRow("with motion") << false;
        QTest::newRow("reduced motion") << true;
    }
    void stages()
    {
        QFETCH(bool, reduced);
        desktop::setReducedMotionForTesting(reduced);
        auto made = std::make_shared<async::CompletionSignal>();
        auto readyFn = std::make_shared<std::function<void()>>();
        auto result = std::make_shared<std::optional<std::optional<QString>>>();
        auto playing = ServerPremiere::play(
            window.get(), QStringLiteral("Tea Room"), fx->app().timers(),
            [made]() -> QCoro::Task<std::optional<QString>> {
                auto waiting = made->wait();
                co_await std::move(waiting);
                co_return QStringLiteral("s9");
            },
            {}, [readyFn](const QString &, std::function<void()> ready) { *readyFn = std::move(ready); });
        auto watching = [](QCoro::Task<std::optional<QString>> task,
                           std::shared_ptr<std::optional<std::optional<QString>>> out) -> QCoro::Task<> {
            *out = co_await std::move(task);
        };
        auto watcher = watching(std::move(playing), result);
        auto *show = window->findChild<ServerPremiere *>();
        QVERIFY(show);
        QCOMPARE(show->phase(), Phase::entering);
        QCOMPARE(show->stage(), 0);
        if (reduced) {
            QCOMPARE(show->curtain(), 1.0); // closed at once, faded in
        } else {
            QVERIFY(show->curtain() < 1.0);
            QTRY_COMPARE(show->curtain(), 1.0);
            QVERIFY(show->marquee() < 1.0); // the marquee follows the curtains
        }
        QElapsedTimer marqueeTime;
        marqueeTime.start();
        QTRY_COMPARE(show->phase(), Phase::showing);
        if (reduced)
            QVERIFY(marqueeTime.elapsed() >= ServerPremiere::kReducedStepMs - 50);
        QCOMPARE(show->marquee(), 1.0);
        QCOMPARE(ServerPremiere::stageKey(show->stage()), QStringLiteral("premiere_stage_reserving"));

        made->complete();
        QTRY_COMPARE(show->stage(), 2);
        QCOMPARE(ServerPremiere::stageKey(show->stage()), QStringLiteral("premiere_stage_doors"));
        QVERIFY(*readyFn);
        (*readyFn)();
        QCoreApplication::processEvents();
        // Ready, but the least time has not passed: the show holds.
        QCOMPARE(show->phase(), Phase::showing);
        QVERIFY(!result->has_value());
        QVERIFY(fx->timers->fire(ServerPremiere::kLeastShown));
        QTRY_COMPARE(show->phase(), Phase::leaving);
        QCOMPARE(show->curtain(), 1.0); // the marquee goes first
        QTRY_VERIFY(show->marquee() == 0.0);
        QTRY_VERIFY(result->has_value());
        QCOMPARE(**result, std::optional<QString>(QStringLiteral("s9")));
        QTRY_VERIFY(!window->findChild<ServerPremiere *>());
    }

    void bulbsBreathe()
    {
        QCOMPARE(ServerPremiere::bulbOpacity(0, 0.25), 1.0);
        QCOMPARE(ServerPremiere::bulbOpacity(0, 0.75), 0.35);
        QCOMPARE(ServerPremiere::bulbOpacity(0, 0.0), 0.675);
        // The light runs along the row: bulb i at t is bulb 0 at t + i/7.
        QCOMPARE(ServerPremiere::bulbOpacity(3, 0.1), ServerPremiere::bulbOpacity(0, 0.1 + 3.0 / 7));
        QCOMPARE(ServerPremiere::stageKey(7), QStringLiteral("premiere_stage_doors"));
        QCOMPARE(ServerPremiere::stageKey(1), QStringLiteral("premiere_stage_seating"));
    }

    void screens()
    {
        desktop::setReducedMotionForTesting(true);
        testsupport::saveScreens(
            QStringLiteral("server-premiere-marquee"),
            [] {
                auto *host = new QWidget;
                host->resize(1920, 1080);
                auto *show = new ServerPremiere(QStringLiteral("The Midnight Tea Room"), host);
                show->enter();
                QTest::qWait(ServerPremiere::kReducedStepMs + 100); // for the screenshot only: the marquee's first step
                show->setStage(1);
                return host;
            },
            QSize(1920, 1080));
    }
};

VEBRIN_TEST(TestPremiereStages)
#include "premiere_test.moc"
