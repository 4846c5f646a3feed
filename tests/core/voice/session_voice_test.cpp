// The session's voice between windows: the engine it owns reaches the window attached last (snack
// bars, a moderator's move, the push-to-talk track), a window that goes takes only its own hooks,
// and with none attached the call goes on without asking anyone.
#include <QtTest>

#include "core/base/clock.h"
#include "core/voice/session_voice.h"
#include "core/voice/voice_engine.h"
#include "engine_fixture.h"
#include "manual_timers.h"
#include "test_registry.h"

using namespace voicetest;

namespace {

void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// A session's voice on the scripted session and media client.
struct Held
{
    testsupport::ManualTimers timers;
    qint64 now = 1'000'000;
    Clock clock{[this] { return now; }};
    QStringList mediaLog;
    FakeServices *services = nullptr;
    std::unique_ptr<voice::SessionVoice> voice;
    // What reached each window: "<window> snack:<key>", "<window> move:<channel>",
    // "<window> ptt:<track>".
    QStringList reached;

    explicit Held(bool pushToTalk = false)
    {
        voice = std::make_unique<voice::SessionVoice>(
            [this, pushToTalk](std::function<void(const home::Snack &)> snacks) {
                auto made = std::make_unique<FakeServices>(clock);
                made->snackSink = std::move(snacks);
                made->saved.pushToTalk = pushToTalk;
                services = made.get();
                return made;
            },
            std::make_unique<FakeMedia>(mediaLog), timers, clock);
        settle();
    }
    voice::VoiceEngine &engine() const { return *voice->engine(); }
    voice::VoiceWindowHooks hooksOf(const QString &name)
    {
        voice::VoiceWindowHooks hooks;
        hooks.showSnack = [this, name](const home::Snack &snack) {
            reached << name + QStringLiteral(" snack:") + snack.key;
        };
        hooks.moveRequested = [this, name](const QString &id, const CommunityTarget &) {
            reached << name + QStringLiteral(" move:") + id;
        };
        hooks.pttTrack = [this, name](const QString &track, double, bool) {
            reached << name + QStringLiteral(" ptt:") + track;
        };
        return hooks;
    }
    void join()
    {
        async::detach(engine().connectToVoice(kLounge, kCommunity, std::nullopt), "test join");
        settle();
    }
    // A moderator's move and a server mute of the session.
    void moderate()
    {
        services->frame(QStringLiteral("voice_move"), Json{{"channel_id", "c2"}});
        services->frame(QStringLiteral("voice_server_mute"), Json{{"server_muted", true}});
        settle();
    }
};

} // namespace

class TestSessionVoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Windows come and go around a call in the order the program makes them (a rebuilt window is
    // made before the old one is deleted); the moderation afterwards reaches only the window shown
    // last, and the call stays.
    void theCallReachesTheWindowShownLast_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("reached");
        // The server mute also shuts the push-to-talk key's track.
        const QStringList toB{QStringLiteral("B move:c2"), QStringLiteral("B ptt:"),
                              QStringLiteral("B snack:voice_server_muted_you")};
        QTest::newRow("one window") << QStringList{"attach A"}
                                    << QStringList{"A move:c2", "A ptt:", "A snack:voice_server_muted_you"};
        QTest::newRow("rebuilt: the new one made before the old one goes")
            << QStringList{"attach A", "attach B", "detach A"} << toB;
        QTest::newRow("closed, then a new one") << QStringList{"attach A", "detach A", "attach B"} << toB;
        QTest::newRow("destroyed without detaching") << QStringList{"attach A", "destroy A"} << QStringList();
        QTest::newRow("no window: quiet") << QStringList{"attach A", "detach A"} << QStringList();
        QTest::newRow("an old window's late detach")
            << QStringList{"attach A", "attach B", "detach A", "detach A"} << toB;
    }
    void theCallReachesTheWindowShownLast()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, reached);
        Held held;
        held.join();
        QVERIFY(held.engine().isConnected());
        std::map<QString, std::unique_ptr<QObject>> windows;
        for (const QString &step : std::as_const(steps)) {
            const QStringList parts = step.split(u' ');
            std::unique_ptr<QObject> &window = windows[parts[1]];
            if (!window)
                window = std::make_unique<QObject>();
            if (parts[0] == QLatin1String("attach"))
                held.voice->attachWindow(*window, held.hooksOf(parts[1]));
            else if (parts[0] == QLatin1String("detach"))
                held.voice->detachWindow(*window);
            else
                window.reset();
        }
        held.reached.clear();
        held.moderate();
        QVERIFY2(held.reached == reached, qPrintable(held.reached.join(u',')));
        QCOMPARE(held.voice->hasWindow(), !reached.isEmpty());
        QVERIFY(held.engine().isConnected());
        QCOMPARE(held.engine().state().serverMuted, true);
    }

    // A window made during a push-to-talk call is told at once which track the key opens.
    void aLaterWindowLearnsThePushToTalkTrack()
    {
        Held held(true);
        held.join();
        QVERIFY(held.engine().isConnected());
        QVERIFY(held.engine().isPushToTalk());
        QObject window;
        held.voice->attachWindow(window, held.hooksOf(QStringLiteral("A")));
        QCOMPARE(held.reached.size(), 1);
        QVERIFY2(held.reached.first().startsWith(QStringLiteral("A ptt:")) &&
                     held.reached.first().size() > QStringLiteral("A ptt:").size(),
                 qPrintable(held.reached.join(u',')));
        // The call's end tells the window's key to open nothing.
        held.reached.clear();
        held.voice->end();
        settle();
        QVERIFY(!held.engine().isConnected());
        QCOMPARE(held.reached, QStringList{QStringLiteral("A ptt:")});
    }

    // Ending the session's voice is the program's own disconnect: the leave, then the beacon.
    void endingLeavesAndBeacons()
    {
        Held held;
        held.join();
        held.services->log.clear();
        held.voice->end();
        settle();
        QStringList said;
        for (const QString &line : std::as_const(held.services->log))
            if (line.startsWith(QLatin1String("voice_leave")) || line.startsWith(QLatin1String("beacon")))
                said << line;
        QCOMPARE(said,
                 (QStringList{QStringLiteral("voice_leave:c1"), QStringLiteral("beacon:https://community fresh")}));
        QVERIFY(!held.engine().isConnected());
    }
};

VEBRIN_TEST(TestSessionVoice)
#include "session_voice_test.moc"
