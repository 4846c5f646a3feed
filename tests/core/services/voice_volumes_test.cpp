// Per-user voice volumes (server or device), the shared media volume and the screen-share
// survey's timing.
#include <QtTest>

#include "await.h"
#include "core/api/api_config.h"
#include "core/base/preferences.h"
#include "core/services/app_mode.h"
#include "core/services/device_settings_store.h"
#include "core/services/env.h"
#include "core/services/voice_volumes.h"
#include "peer_session.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;
using namespace std::chrono_literals;

namespace {
// Turns the map into sorted text, because QHash has no fixed order. QString::number writes 2.0 as
// "2", which is why the expected strings have no decimals for whole volumes.
QString showVoiceVolumes(const QHash<QString, double> &volumes)
{
    QStringList parts;
    for (auto it = volumes.begin(); it != volumes.end(); ++it)
        parts << it.key() + QLatin1Char('=') + QString::number(it.value());
    parts.sort();
    return parts.join(QLatin1Char(','));
}
} // namespace

// The cases run signed in, with the peer answering for the central service. Per-user volumes go
// there until enterOffgrid is called and to the device preferences after that. The media volume
// and the survey work on preferences alone, the survey with a clock that the test moves by hand.
class TestVoiceVolumes : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    VoiceVolumeService &volumes() { return fx->session().voiceVolumes(); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600), QStringLiteral("refresh")));
    }
    void cleanup()
    {
        stopPeerSession();
    }

    void centralVolumes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // Per-user volumes are held to the range 0 to 2, so 3 becomes 2.
        QTest::newRow("clamped") << 200 << QByteArray(R"({"data":[{"target_user_id":"u1","volume":3}]})") << "u1=2";
        // A missing field costs only its own record: the one without a user and the one without a
        // volume are skipped. The numeric id 42 is read as text, and its volume of -1 is raised to
        // 0.
        QTest::newRow("several, one lacking a field")
            << 200 << QByteArray(R"({"data":[{"target_user_id":"u1","volume":0.5},{"volume":1},{"target_user_id":"u3"},
                                       {"target_user_id":42,"volume":-1}]})")
            << "42=0,u1=0.5";
        QTest::newRow("no data") << 200 << QByteArray(R"({"data":null})") << "";
        // A wrong type is treated more strictly than a missing field: one bad record empties the
        // whole result, the valid u1 included.
        QTest::newRow("one record not an object drops all")
            << 200 << QByteArray(R"({"data":[{"target_user_id":"u1","volume":1},"u2"]})") << "";
        QTest::newRow("a volume not a number drops all")
            << 200
            << QByteArray(R"({"data":[{"target_user_id":"u1","volume":1},{"target_user_id":"u2","volume":"1"}]})")
            << "";
        QTest::newRow("data not a list") << 200 << QByteArray(R"({"data":{"u1":1}})") << "";
        // A failed request gives an empty map, not an error for the caller to handle.
        QTest::newRow("server error") << 500 << QByteArray(R"({"error":"boom"})") << "";
    }
    void centralVolumes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        // A local value is never consulted with the central service.
        QVERIFY(fx->prefs->setValue("setting.voice_volume.u9", Json("0.3")));
        peer->route("GET", "/settings/voice/volumes", Reply::json(status, body));
        // The stored u9 would show up here as "u9=0.3" if the device values were used as a
        // fallback, so the rows expecting empty text also prove that there is none after a
        // failure.
        QCOMPARE(showVoiceVolumes(await(volumes().loadPreferences())), expected);
    }

    void centralSaveGoesToTheServer()
    {
        peer->route("PUT", "/settings/voice/volumes", Reply::json(200, "{}"));
        QVERIFY(await(volumes().setPreference("u1", 2.5)));
        const auto sent = peer->requests("PUT", "/settings/voice/volumes");
        QCOMPARE(sent.size(), 1);
        // The volume is clamped before it is sent: 2.5 goes out as 2. The body is compared as
        // parsed JSON, so the order of its keys does not matter here.
        QCOMPARE(json::parse(sent.front().body), std::optional<Json>(Json{{"target_user_id", "u1"}, {"volume", 2.0}}));
        // A central save must leave no copy on the device, where offgrid mode would later pick it
        // up.
        QVERIFY(!fx->prefs->contains("setting.voice_volume.u1"));
        // The outcome of the save follows the server's answer, so a 500 must come back as false.
        peer->route("PUT", "/settings/voice/volumes", Reply::json(500, "{}"));
        QVERIFY(!await(volumes().setPreference("u1", 1)));
    }

    void offgridVolumesLiveOnTheDevice()
    {
        fx->app().mode().enterOffgrid();
        QVERIFY(await(volumes().setPreference("u1", 2.5)));
        QVERIFY(await(volumes().setPreference("u3", 1)));
        // Device values are stored as text with a decimal even for whole numbers, after the same
        // clamp: 2.5 is kept as "2.0" and 1 as "1.0".
        QCOMPARE(fx->prefs->string("setting.voice_volume.u1"), std::optional<QString>("2.0"));
        QCOMPARE(fx->prefs->string("setting.voice_volume.u3"), std::optional<QString>("1.0"));
        // Stored text that is not a number is skipped on loading without losing the other users,
        // unlike a bad record from the server.
        QVERIFY(fx->prefs->setValue("setting.voice_volume.u2", Json("loud")));
        QCOMPARE(showVoiceVolumes(await(volumes().loadPreferences())), QString("u1=2,u3=1"));
        // Counts requests of any method and path, so neither the saves nor the load may have
        // contacted the server.
        QCOMPARE(peer->requests().size(), 0);
    }

    void mediaVolume_data()
    {
        QTest::addColumn<QString>("stored");   // JSON; empty: nothing
        // The marker has to lie well below -100, because -2 is a real input in the last row.
        QTest::addColumn<double>("saveFirst"); // < -100: no save before the load
        QTest::addColumn<double>("expected");
        QTest::newRow("stored value") << "0.4" << -1000.0 << 0.4;
        // The media volume ends at 1, not at 2 as the per-user volumes do, so 1.5 is cut to 1.
        QTest::newRow("stored too loud") << "1.5" << -1000.0 << 1.0;
        // Only a JSON number counts. The text "0.2" is ignored and the default of 1 stays.
        QTest::newRow("stored text") << R"("0.2")" << -1000.0 << 1.0;
        QTest::newRow("nothing stored") << "" << -1000.0 << 1.0;
        // The load that follows must not put the older 0.9 back over the value just saved.
        QTest::newRow("save before the first load wins") << "0.9" << 0.3 << 0.3;
        // NaN cannot be clamped by comparison; it becomes the default 1 and replaces the stored
        // 0.9.
        QTest::newRow("save of NaN") << "0.9" << qQNaN() << 1.0;
        QTest::newRow("save below zero") << "" << -2.0 << 0.0;
    }
    void mediaVolume()
    {
        QFETCH(QString, stored);
        QFETCH(double, saveFirst);
        QFETCH(double, expected);
        if (!stored.isEmpty())
            QVERIFY(fx->prefs->setValue(MediaVolume::kPreference, *json::parse(stored.toUtf8())));
        MediaVolume &media = fx->app().mediaVolume();
        QList<double> heard;
        QObject listener;
        media.volume().listen(&listener, [&](const double &v) { heard << v; });
        // NaN needs its own test, since any ordered comparison with it is false and the row would
        // otherwise skip its save.
        const bool saves = std::isnan(saveFirst) || saveFirst > -100;
        if (saves)
            media.save(saveFirst);
        await(media.ensureLoaded());
        QCOMPARE(media.volume().value(), expected);
        // The corrected value is what gets stored: a save of -2 leaves 0 in the preferences.
        if (saves)
            QCOMPARE(fx->prefs->value(MediaVolume::kPreference), std::optional<Json>(Json(expected)));
        // The volume starts at 1, and listeners hear only of a change. Rows that end at 1 must
        // therefore stay silent, even the one that cuts 1.5 down.
        QCOMPARE(heard.isEmpty(), expected == 1.0);

        // A preview is heard but not kept.
        media.preview(0.05);
        QCOMPARE(media.volume().value(), 0.05);
        QCOMPARE(heard.last(), 0.05);
        if (!saves && stored.isEmpty())
            QVERIFY(!fx->prefs->contains(MediaVolume::kPreference));
    }

    void savingTheStoredVolumeWritesNothing()
    {
        MediaVolume &media = fx->app().mediaVolume();
        media.save(0.6);
        // Flushed before counting, so that the write of 0.6 is already in the count and cannot be
        // mistaken for one caused by the second save.
        QVERIFY(fx->prefs->flush());
        const int writes = fx->prefs->writeCount();
        media.save(0.6);
        QVERIFY(fx->prefs->flush());
        QCOMPARE(fx->prefs->writeCount(), writes);
        // The counterpart: a different value costs exactly one write, which shows that the counter
        // does react.
        media.save(0.7);
        QVERIFY(fx->prefs->flush());
        QCOMPARE(fx->prefs->writeCount(), writes + 1);
    }

    void screenShareSurvey()
    {
        qint64 now = 1700000000000LL;
        // The clock reads now by reference, so changing the variable moves the time. It is set
        // before the survey is built, because the survey is handed the app's clock at that moment.
        fx->app().setClock([&now] { return now; });
        ScreenShareSurvey survey([&app = fx->app()]() -> Preferences & { return app.preferences(); }, fx->app().clock());
        const auto ask = [&](bool guest, bool offgrid, std::chrono::microseconds d) {
            return await(survey.shouldAsk(guest, offgrid, d));
        };
        QVERIFY(!ask(false, false, 29s));
        // One microsecond short of 30 seconds is still refused, so the duration must not be
        // rounded before the comparison; exactly 30 seconds is enough.
        QVERIFY(!ask(false, false, 29999999us));
        QVERIFY(ask(false, false, 30s));
        // An hour is far past the minimum, so only the guest flag here, and the offgrid flag
        // below, can be the reason for the refusal.
        QVERIFY(!ask(true, false, 1h));
        QVERIFY(!ask(false, true, 1h));

        survey.markAsked();
        QCOMPARE(fx->prefs->value(ScreenShareSurvey::kAskedAt), std::optional<Json>(Json(now)));
        // The pause after asking is 24 hours, or 86400000 ms. One millisecond less still refuses,
        // and the full span allows the question again.
        now += 24 * 3600 * 1000 - 1;
        QVERIFY(!ask(false, false, 30s));
        now += 1;
        QVERIFY(ask(false, false, 30s));
        // The clock went back.
        now -= 48 * 3600 * 1000;
        // The time now lies 24 hours before the recorded asking. A negative span must not block
        // the survey until the clock has caught up.
        QVERIFY(ask(false, false, 30s));

        survey.neverAskAgain();
        // The LL keeps the product in 64 bits: 100 days are 8640000000 ms, more than a 32-bit int
        // can hold.
        now += 100LL * 24 * 3600 * 1000;
        QVERIFY(!ask(false, false, 1h));
    }

    void anOlderSurveyKeepsItAwayUntilAsked()
    {
        qint64 now = 1700000000000LL;
        fx->app().setClock([&now] { return now; });
        // With no asking time stored and a sharing time of one minute, the old key alone causes
        // the refusal below.
        QVERIFY(fx->prefs->setValue(ScreenShareSurvey::kOldVersion, Json("v2")));
        ScreenShareSurvey survey([&app = fx->app()]() -> Preferences & { return app.preferences(); }, fx->app().clock());
        QVERIFY(!await(survey.shouldAsk(false, false, 1min)));
        survey.markAsked();
        QVERIFY(!fx->prefs->contains(ScreenShareSurvey::kOldVersion));
        // markAsked replaced the old key's block with the ordinary 24-hour pause, so 25 hours
        // later the question is allowed.
        now += 25LL * 3600 * 1000;
        QVERIFY(await(survey.shouldAsk(false, false, 1min)));
    }
};

VEBRIN_TEST(TestVoiceVolumes)
#include "voice_volumes_test.moc"
