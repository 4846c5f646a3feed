#pragma once
// A voice engine on the scripted session and media client, its timers on ManualTimers.
#include <QCoreApplication>
#include <QtTest>

#include "core/base/clock.h"
#include "core/voice/voice_engine.h"
#include "manual_timers.h"
#include "voice_fakes.h"

namespace voicetest {

inline const Json kLounge = Json{{"id", "c1"}, {"name", "Lounge"}};
inline const CommunityTarget kCommunity =
    CommunityTarget::atUrl(QStringLiteral("https://community"), QStringLiteral("s1"));

struct Fixture
{
    testsupport::ManualTimers timers;
    qint64 now = 1'000'000;
    Clock clock{[this] { return now; }};
    FakeServices services{clock};
    FakeMedia media{services.log};
    std::unique_ptr<voice::VoiceEngine> engine = std::make_unique<voice::VoiceEngine>(services, media, timers, clock);

    // Runs what the event loop has queued: awaited signals resume from there.
    static void settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    void join(const Json &channel = kLounge, const CommunityTarget &server = kCommunity)
    {
        async::detach(engine->connectToVoice(channel, server, std::nullopt), "test join");
        settle();
    }
    void run(QCoro::Task<> task)
    {
        async::detach(std::move(task), "test step");
        settle();
    }
    void leave() { run(engine->leaveVoice()); }
    const voice::VoiceSessionState &state() const { return engine->state(); }
    // Fires the pending timers of `delay`, one after the other, `times` times.
    void fire(std::chrono::milliseconds delay, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            QVERIFY2(timers.fire(delay), "no timer of that delay");
            settle();
        }
    }
    bool joined() const { return state().connected && !state().connecting; }
};


} // namespace voicetest
