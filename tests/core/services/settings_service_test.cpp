// The settings service against the scripted peer: the once-per-device import of the account's
// settings, typed reading and writing, batches and the screen-share options.
#include <QtTest>

#include "await.h"
#include "core/api/api_config.h"
#include "core/base/preferences.h"
#include "core/context/app_wiring.h"
#include "core/services/app_mode.h"
#include "core/services/device_settings_store.h"
#include "core/services/env.h"
#include "core/services/settings_service.h"
#include "peer_session.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

namespace {
const QString kImported = QString::fromLatin1(SettingsService::kImportedPreference);

QString show(const std::optional<QString> &v)
{
    return v ? *v : QStringLiteral("<none>");
}
QString show(const std::optional<qint64> &v)
{
    return v ? QString::number(*v) : QStringLiteral("<none>");
}
QString show(double v)
{
    return QString::number(v);
}
QString show(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
QString show(int v)
{
    return QString::number(v);
}
QString show(const QString &v)
{
    return v;
}
QString show(ScreenShareOptimizeFor v)
{
    return toString(v);
}

template <typename T> QString read(QCoro::Task<T> task)
{
    return show(await(std::move(task)));
}
} // namespace

class TestSettingsService : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    SettingsService &settings() { return fx->app().settings(); }
    std::optional<QString> entry(const QString &key) { return fx->prefs->string(QStringLiteral("setting.") + key); }
    void signIn(const QString &user)
    {
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", user.toStdString()}}),
                                     QStringLiteral("refresh-") + user));
    }
    void markImported() { QVERIFY(fx->prefs->setValue(kImported, Json(true))); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
    }
    void cleanup()
    {
        stopPeerSession();
    }

    // A fresh device takes the account's settings once; a value already on the device wins.
    void aFreshDeviceImportsOnce()
    {
        QVERIFY(fx->prefs->setValue("setting.voice_input_volume", Json("0.8")));
        peer->route("GET", "/settings", Reply::json(200, R"({"data":[
            {"key":"voice_input_volume","value":0.4},
            {"key":"voice_output_volume","value":0.4},
            {"key":"voice_push_to_talk","value":true},
            {"key":"screen_share_bitrate","value":2500},
            {"key":"voice_background_effect","value":"blur","id":"s1"},
            {"key":"","value":"x"}, {"value":"no key"}, {"key":"no_value"}, {"key":"nulled","value":null},
            "not a map"]})"));
        signIn("user-a");

        QCOMPARE(read(settings().getVoiceInputVolume()), QString("0.8"));
        QCOMPARE(entry("voice_output_volume"), std::optional<QString>("0.4"));
        QCOMPARE(entry("voice_push_to_talk"), std::optional<QString>("true"));
        QCOMPARE(entry("screen_share_bitrate"), std::optional<QString>("2500"));
        QCOMPARE(entry("voice_background_effect"), std::optional<QString>("blur"));
        QVERIFY(!fx->prefs->contains("setting.no_value") && !fx->prefs->contains("setting.nulled"));
        QVERIFY(fx->prefs->flag(kImported));
        QCOMPARE(read(settings().getVoiceOutputVolume()), QString("0.4"));
        QCOMPARE(peer->count("GET", "/settings"), 1);

        // The next start on this device, and another account on it, import nothing.
        SettingsService nextStart(app_wiring::settingsServices(fx->app()));
        QCOMPARE(read(nextStart.getVoicePushToTalk()), QString("true"));
        signIn("user-b");
        QVERIFY(await(settings().setVoiceDeafened(true)));
        QCOMPARE(peer->count("GET", "/settings"), 1);
        QVERIFY(nextStart.imported());
    }

    void importTriedAgainLater_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("signed out") << "signed out";
        QTest::newRow("server error") << "500";
        QTest::newRow("data is not a list") << "not a list";
    }
    void importTriedAgainLater()
    {
        QFETCH(QString, situation);
        if (situation == "500")
            peer->routeOnce("GET", "/settings", Reply::json(500, R"({"error":"boom"})"));
        else if (situation == "not a list")
            peer->routeOnce("GET", "/settings", Reply::json(200, R"({"data":{"key":"voice_deafened"}})"));
        peer->route("GET", "/settings", Reply::json(200, R"({"data":[{"key":"voice_deafened","value":"true"}]})"));
        if (situation != "signed out")
            signIn("user-a");

        // The first operation goes on with the local values and leaves no flag.
        QCOMPARE(read(settings().getVoiceDeafened()), QString("false"));
        QVERIFY(!fx->prefs->contains(kImported));
        QVERIFY(!settings().imported());
        const int asked = peer->count("GET", "/settings");
        QCOMPARE(asked > 0, situation != "signed out");

        if (situation == "signed out")
            signIn("user-a");
        QCOMPARE(read(settings().getVoiceDeafened()), QString("true"));
        QVERIFY(fx->prefs->flag(kImported));
        QCOMPARE(peer->count("GET", "/settings"), asked + 1);
    }

    void offgridImportsNothing()
    {
        peer->route("GET", "/settings", Reply::json(200, R"({"data":[{"key":"voice_deafened","value":"true"}]})"));
        signIn("user-a");
        fx->app().mode().enterOffgrid();
        QVERIFY(await(settings().setVoiceMicEnabled(false)));
        QCOMPARE(read(settings().getVoiceDeafened()), QString("false"));
        QCOMPARE(read(settings().getVoiceMicEnabled()), QString("false"));
        QCOMPARE(peer->count("GET", "/settings"), 0);
        QVERIFY(!fx->prefs->contains(kImported));
        // Back with the central service, the import runs.
        fx->app().mode().exitToCore();
        QCOMPARE(read(settings().getVoiceDeafened()), QString("true"));
        QCOMPARE(peer->count("GET", "/settings"), 1);
    }

    void concurrentCallersShareOneImport()
    {
        peer->route("GET", "/settings",
                    Reply::json(200, R"({"data":[{"key":"voice_output_volume","value":"1.5"}]})").delay(100));
        signIn("user-a");
        auto a = settings().getVoiceOutputVolume();
        auto b = settings().getVoiceOutputVolume();
        auto c = settings().setVoicePushToTalk(true);
        QCOMPARE(read(std::move(a)), QString("1.5"));
        QCOMPARE(read(std::move(b)), QString("1.5"));
        QVERIFY(await(std::move(c)));
        QCOMPARE(peer->count("GET", "/settings"), 1);
    }

    // A reply for the account that was signed in when it was asked for never lands once another
    // account is signed in; the next operation imports for the account of now.
    void anotherAccountDropsTheReplyOnItsWay()
    {
        peer->routeOnce("GET", "/settings",
                        Reply::json(200, R"({"data":[{"key":"voice_input_device_id","value":"a-mic"}]})").delay(300));
        peer->route("GET", "/settings",
                    Reply::json(200, R"({"data":[{"key":"voice_input_device_id","value":"b-mic"}]})"));
        signIn("user-a");
        auto during = settings().getVoiceInputDeviceId();
        QVERIFY(peer->waitForRequests("GET", "/settings", 1));
        signIn("user-b");
        QCOMPARE(read(std::move(during)), QString("<none>"));
        QVERIFY(!entry("voice_input_device_id"));
        QVERIFY(!fx->prefs->contains(kImported));
        QCOMPARE(read(settings().getVoiceInputDeviceId()), QString("b-mic"));
        QCOMPARE(peer->count("GET", "/settings"), 2);
    }

    void gettersParse_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored"); // "<none>": absent
        QTest::addColumn<QString>("expected");
        QTest::newRow("input volume clamped") << "voice_input_volume"
                                              << "1.7"
                                              << "1";
        QTest::newRow("input volume not a number") << "voice_input_volume"
                                                   << "loud"
                                                   << "1";
        QTest::newRow("input volume nan") << "voice_input_volume"
                                          << "nan"
                                          << "1";
        QTest::newRow("output volume up to 2") << "voice_output_volume"
                                               << "1.7"
                                               << "1.7";
        QTest::newRow("output volume clamped") << "voice_output_volume"
                                               << "-3"
                                               << "0";
        QTest::newRow("push to talk any case") << "voice_push_to_talk"
                                               << "TRUE"
                                               << "true";
        QTest::newRow("push to talk garbage") << "voice_push_to_talk"
                                              << "yes"
                                              << "false";
        QTest::newRow("mute sounds absent") << "voice_mute_sounds_enabled"
                                            << "<none>"
                                            << "true";
        QTest::newRow("mute sounds any case") << "voice_mute_sounds_enabled"
                                              << "False"
                                              << "false";
        QTest::newRow("mic exactly true only") << "voice_mic_enabled"
                                               << "TRUE"
                                               << "false";
        QTest::newRow("mic absent") << "voice_mic_enabled"
                                    << "<none>"
                                    << "true";
        QTest::newRow("deafened") << "voice_deafened"
                                  << "true"
                                  << "true";
        QTest::newRow("older profile name") << "voice_input_profile"
                                            << "isolation"
                                            << "isolation_expensive";
        QTest::newRow("empty profile") << "voice_input_profile"
                                       << ""
                                       << "isolation_expensive";
        QTest::newRow("studio profile") << "voice_input_profile"
                                        << "studio"
                                        << "studio";
        QTest::newRow("empty device id") << "voice_output_device_id"
                                         << ""
                                         << "<none>";
        QTest::newRow("device id") << "voice_camera_device_id"
                                   << "cam0"
                                   << "cam0";
        QTest::newRow("empty effect") << "voice_background_effect"
                                      << ""
                                      << "none";
        QTest::newRow("key id") << "voice_ptt_key_id"
                                << "4294969861"
                                << "4294969861";
        QTest::newRow("key id not a number") << "voice_mute_key_id"
                                             << "F1"
                                             << "<none>";
        QTest::newRow("key id empty") << "voice_deafen_physical_key_code"
                                      << ""
                                      << "<none>";
        QTest::newRow("notification volume default") << "notification_sound_volume"
                                                     << "<none>"
                                                     << "0.5";
        QTest::newRow("notification volume clamped") << "notification_sound_volume"
                                                     << "1.2"
                                                     << "1";
        QTest::newRow("share audio absent") << "screen_share_audio"
                                            << "<none>"
                                            << "true";
        QTest::newRow("share audio off") << "screen_share_audio"
                                         << "false"
                                         << "false";
        QTest::newRow("cursor absent") << "screen_share_show_cursor"
                                       << "<none>"
                                       << "false";
        QTest::newRow("cursor any case") << "screen_share_show_cursor"
                                         << "True"
                                         << "false";
        QTest::newRow("resolution empty") << "screen_share_resolution"
                                          << ""
                                          << "720p";
        QTest::newRow("fps not a number") << "screen_share_max_fps"
                                          << "fast"
                                          << "30";
        QTest::newRow("bitrate") << "screen_share_bitrate"
                                 << "2500"
                                 << "2500";
        QTest::newRow("bitrate mode") << "screen_share_bitrate_mode"
                                      << "manual"
                                      << "false";
        QTest::newRow("optimize for") << "screen_share_optimize_for"
                                      << "text"
                                      << "text";
        QTest::newRow("optimize for other") << "screen_share_optimize_for"
                                            << "Text"
                                            << "motion";
    }
    void gettersParse()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        markImported();
        if (stored != "<none>")
            QVERIFY(fx->prefs->setValue("setting." + key, Json(stored.toStdString())));

        const QHash<QString, std::function<QString()>> getters{
            {"voice_input_volume", [this] { return read(settings().getVoiceInputVolume()); }},
            {"voice_output_volume", [this] { return read(settings().getVoiceOutputVolume()); }},
            {"voice_push_to_talk", [this] { return read(settings().getVoicePushToTalk()); }},
            {"voice_mute_sounds_enabled", [this] { return read(settings().getVoiceMuteSoundsEnabled()); }},
            {"voice_mic_enabled", [this] { return read(settings().getVoiceMicEnabled()); }},
            {"voice_deafened", [this] { return read(settings().getVoiceDeafened()); }},
            {"voice_input_profile", [this] { return read(settings().getVoiceInputProfile()); }},
            {"voice_output_device_id", [this] { return read(settings().getVoiceOutputDeviceId()); }},
            {"voice_camera_device_id", [this] { return read(settings().getVoiceCameraDeviceId()); }},
            {"voice_background_effect", [this] { return read(settings().getVoiceBackgroundEffect()); }},
            {"voice_ptt_key_id", [this] { return read(settings().getVoicePttKeyId()); }},
            {"voice_mute_key_id", [this] { return read(settings().getVoiceMuteKeyId()); }},
            {"voice_deafen_physical_key_code", [this] { return read(settings().getVoiceDeafenPhysicalKeyCode()); }},
            {"notification_sound_volume", [this] { return read(settings().getNotificationSoundVolume()); }},
            {"screen_share_audio", [this] { return read(settings().getScreenShareAudio()); }},
            {"screen_share_show_cursor", [this] { return read(settings().getScreenShareShowCursor()); }},
            {"screen_share_resolution", [this] { return read(settings().getScreenShareResolution()); }},
            {"screen_share_max_fps", [this] { return read(settings().getScreenShareMaxFps()); }},
            {"screen_share_bitrate", [this] { return read(settings().getScreenShareBitrate()); }},
            {"screen_share_bitrate_mode", [this] { return read(settings().getScreenShareBitrateAuto()); }},
            {"screen_share_optimize_for", [this] { return read(settings().getScreenShareOptimizeFor()); }},
        };
        QVERIFY(getters.contains(key));
        QCOMPARE(getters.value(key)(), expected);
    }

    // A list getter does not see a value kept in a blob file; a direct getter does.
    void longValuesAreReadByKey()
    {
        markImported();
        const QString picture = "data:image/png;base64," + QString(9000, 'A');
        QVERIFY(await(settings().setVoiceBackgroundImage(picture)));
        QCOMPARE(entry("voice_background_image"), std::optional<QString>(device_settings::kBlobMarker));
        QCOMPARE(await(settings().getVoiceBackgroundImage()), std::optional<QString>(picture));
        QVERIFY(await(settings().setVoiceOutputDeviceId(QString(9000, 'd'))));
        QCOMPARE(read(settings().getVoiceOutputDeviceId()), QString("<none>"));
        QVERIFY(await(settings().setVoiceBackgroundImage("")));
        QCOMPARE(await(settings().getVoiceBackgroundImage()), std::nullopt);
        QVERIFY(!fx->prefs->contains("setting.voice_background_image"));
    }

    void settersAnswerWhatTheStoreDid_data()
    {
        QTest::addColumn<QString>("setter");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("written"); // "<none>": removed
        QTest::addColumn<bool>("storeWorks");
        const QList<std::tuple<const char *, const char *, const char *>> rows{
            {"input volume 1.5", "voice_input_volume", "1.0"},
            {"output volume 1", "voice_output_volume", "1.0"},
            {"output volume 0.25", "voice_output_volume", "0.25"},
            {"share volume 9", "voice_screen_share_volume", "2.0"},
            {"notification volume 0.3", "notification_sound_volume", "0.3"},
            {"push to talk", "voice_push_to_talk", "true"},
            {"mic off", "voice_mic_enabled", "false"},
            {"ptt key", "voice_ptt_key_id", "65"},
            {"threshold", "voice_sensitivity_threshold", "-40.0"},
            {"auto sensitivity", "voice_auto_sensitivity", "true"},
            {"effect", "voice_background_effect", "heavy_blur"},
            {"output device", "voice_output_device_id", "speakers"},
            {"empty input device", "voice_input_device_id", "<none>"},
            {"clear mute key", "voice_mute_key_id", "<none>"},
        };
        for (const auto &[name, key, written] : rows) {
            QTest::addRow("%s", name) << QString(name) << QString(key) << QString(written) << true;
            QTest::addRow("%s, store failing", name) << QString(name) << QString(key) << QString(written) << false;
        }
    }
    void settersAnswerWhatTheStoreDid()
    {
        QFETCH(QString, setter);
        QFETCH(QString, key);
        QFETCH(QString, written);
        QFETCH(bool, storeWorks);
        markImported();
        QVERIFY(fx->prefs->setValue("setting.voice_input_device_id", Json("old mic")));
        QVERIFY(fx->prefs->setValue("setting.voice_mute_key_id", Json("1")));
        QVERIFY(fx->prefs->setValue("setting.voice_mute_physical_key_code", Json("2")));
        if (!storeWorks) {
            QFile::remove(fx->prefs->filePath());
            QVERIFY(QDir().mkpath(fx->prefs->filePath()));
            QVERIFY(!fx->prefs->flush());
        }
        const QHash<QString, std::function<QCoro::Task<bool>()>> setters{
            {"input volume 1.5", [this] { return settings().setVoiceInputVolume(1.5); }},
            {"output volume 1", [this] { return settings().setVoiceOutputVolume(1); }},
            {"output volume 0.25", [this] { return settings().setVoiceOutputVolume(0.25); }},
            {"share volume 9", [this] { return settings().setVoiceScreenShareVolume(9); }},
            {"notification volume 0.3", [this] { return settings().setNotificationSoundVolume(0.3); }},
            {"push to talk", [this] { return settings().setVoicePushToTalk(true); }},
            {"mic off", [this] { return settings().setVoiceMicEnabled(false); }},
            {"ptt key", [this] { return settings().setVoicePttKeyId(65); }},
            {"threshold", [this] { return settings().setVoiceSensitivityThreshold(); }},
            {"auto sensitivity", [this] { return settings().setVoiceAutoSensitivity(); }},
            {"effect", [this] { return settings().setVoiceBackgroundEffect("heavy_blur"); }},
            {"output device", [this] { return settings().setVoiceOutputDeviceId("speakers"); }},
            {"empty input device", [this] { return settings().setVoiceInputDeviceId(""); }},
            {"clear mute key", [this] { return settings().clearVoiceMuteKey(); }},
        };
        QVERIFY(setters.contains(setter));
        QCOMPARE(await(setters.value(setter)()), storeWorks);
        // A failing store still holds the change for this run.
        QCOMPARE(show(entry(key)), written);
        if (setter == "clear mute key")
            QVERIFY(!entry("voice_mute_physical_key_code"));
    }

    void batches()
    {
        markImported();
        QVERIFY(fx->prefs->flush());
        const QStringList before = fx->prefs->keys();
        QVERIFY(await(settings().setSettingsBatch({{"", Json("x")}})));
        QVERIFY(await(settings().setSettingsBatch({})));
        QCOMPARE(fx->prefs->keys(), before);

        QVERIFY(await(settings().setSettingsBatch({{"voice_input_profile", Json("studio")},
                                                   {"voice_noise_cancellation", Json(false)},
                                                   {"", Json("skipped")},
                                                   {"soundboard_volume", Json(0.5)},
                                                   {"voice_input_profile", Json("isolation_simple")},
                                                   {"call_sound_custom_name", std::nullopt}})));
        QCOMPARE(entry("voice_input_profile"), std::optional<QString>("isolation_simple"));
        QCOMPARE(entry("voice_noise_cancellation"), std::optional<QString>("false"));
        QCOMPARE(entry("soundboard_volume"), std::optional<QString>("0.5"));
        QCOMPARE(entry("call_sound_custom_name"), std::optional<QString>(""));
        QVERIFY(!fx->prefs->contains("setting."));
    }

    void screenShareOptionsFromEntries_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("known preset") << "screen_share_resolution"
                                      << "1440p"
                                      << "resolution"
                                      << "1440p";
        QTest::newRow("unknown preset") << "screen_share_resolution"
                                        << "4k"
                                        << "resolution"
                                        << "720p";
        QTest::newRow("allowed fps") << "screen_share_max_fps"
                                     << "60"
                                     << "fps"
                                     << "60";
        QTest::newRow("other fps") << "screen_share_max_fps"
                                   << "45"
                                   << "fps"
                                   << "30";
        QTest::newRow("bitrate") << "screen_share_bitrate"
                                 << "900"
                                 << "bitrate"
                                 << "900";
        QTest::newRow("bitrate below 1") << "screen_share_bitrate"
                                         << "0"
                                         << "bitrate"
                                         << "1700";
        QTest::newRow("bitrate not a number") << "screen_share_bitrate"
                                              << "x"
                                              << "bitrate"
                                              << "1700";
        QTest::newRow("manual") << "screen_share_bitrate_mode"
                                << "manual"
                                << "auto"
                                << "false";
        QTest::newRow("other mode") << "screen_share_bitrate_mode"
                                    << "Manual"
                                    << "auto"
                                    << "true";
        QTest::newRow("text") << "screen_share_optimize_for"
                              << "text"
                              << "optimize"
                              << "text";
        QTest::newRow("cursor exactly true") << "screen_share_show_cursor"
                                             << "true"
                                             << "cursor"
                                             << "true";
        QTest::newRow("cursor other") << "screen_share_show_cursor"
                                      << "1"
                                      << "cursor"
                                      << "false";
        QTest::newRow("audio exactly false") << "screen_share_audio"
                                             << "false"
                                             << "audio"
                                             << "false";
        QTest::newRow("audio other") << "screen_share_audio"
                                     << "no"
                                     << "audio"
                                     << "true";
    }
    void screenShareOptionsFromEntries()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        const ScreenShareOptions o = ScreenShareOptions::fromEntries({{"unrelated", "x"}, {key, value}});
        const QHash<QString, QString> fields{
            {"resolution", o.settings.resolution},
            {"fps", QString::number(o.settings.maxFps)},
            {"bitrate", QString::number(o.settings.bitrateKbps)},
            {"auto", show(o.settings.bitrateAuto)},
            {"optimize", toString(o.settings.optimizeFor)},
            {"cursor", show(o.showCursor)},
            {"audio", show(o.shareAudio)},
        };
        QCOMPARE(fields.value(field), expected);
        QCOMPARE(ScreenShareOptions::fromEntries({}), ScreenShareOptions());
    }

    void screenShareOptionsRoundTrip()
    {
        markImported();
        ScreenShareOptions options;
        options.settings = {"1080p", 60, 4200, false, ScreenShareOptimizeFor::text};
        options.showCursor = true;
        options.shareAudio = false;
        const ScreenShareOptions::Entries expected{
            {"screen_share_resolution", "1080p"},  {"screen_share_max_fps", "60"},
            {"screen_share_bitrate", "4200"},      {"screen_share_bitrate_mode", "manual"},
            {"screen_share_optimize_for", "text"}, {"screen_share_show_cursor", "true"},
            {"screen_share_audio", "false"}};
        QCOMPARE(options.toEntries(), expected);
        QVERIFY(await(settings().setScreenShareOptions(options)));
        QCOMPARE(await(settings().getScreenShareOptions()), options);
        QCOMPARE(read(settings().getScreenShareMaxFps()), QString("60"));
    }
};

VEBRIN_TEST(TestSettingsService)
#include "settings_service_test.moc"
