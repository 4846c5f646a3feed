// The program's services against the local service, wired the way the program wires them: the
// api clients from the environment file's server address, the core socket of every signed-in
// session connected once the start-up has reached its socket step, detected games published
// through the current session's presence. Another account acts over plain HTTP.
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "core/api/api_config.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/app_wiring.h"
#include "core/context/session_context.h"
#include "core/services/activity/activity_service.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "core/services/friend_service.h"
#include "core/services/games/game_lists.h"
#include "core/services/presence_service.h"
#include "core/services/settings_service.h"
#include "localsvc_fixture.h"
#include "test_context.h"
#include "test_registry.h"
#include "time_scale.h"

using namespace svctest;
using testsupport::await;

namespace {

std::string strProgramWiring(const QString &text)
{
    return text.toStdString();
}

// The start-up of one application context as the program runs it: the publisher of detected
// games, the api clients (which restore whatever session the secret store holds) and, from the
// socket step on, the core socket of the current session and of every later signed-in one.
class WiredProgram
{
public:
    WiredProgram(AppContext &app, const QString &coreUrl) : m_app(app)
    {
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), coreUrl}});
        app_wiring::installActivityPublisher(app);
        await(ApiConfig::initApiClients(app));
        QObject::connect(&app, &AppContext::sessionChanged, &m_scope, [](SessionContext *session) {
            if (session->identity().signedIn())
                connectSockets(*session);
        });
        connectSockets(app.session());
    }
    ~WiredProgram() { EnvFile::unload(); }

    // Signs in the way the sign-in screen ends: the tokens go to the token manager.
    void signIn(const Account &a) { await(m_app.tokens().setTokens(a.access, a.refresh)); }

private:
    static void connectSockets(SessionContext &session)
    {
        if (const auto core = session.api().coreWs)
            async::detach(&session, core->connect(), "core socket");
    }

    AppContext &m_app;
    QObject m_scope;
};

// The native side of game detection: the process names it is given.
class ScriptedNative final : public activity::ActivityNative
{
public:
    QStringList processes{QStringLiteral("bash")};

    QCoro::Task<Json> invokeMethod(QString method, Json) override
    {
        if (method != QLatin1String("getRunningProcessNames"))
            throw activity::ActivityChannelException(QStringLiteral("unknown_method"), method);
        Json out = Json::array();
        for (const QString &name : std::as_const(processes))
            out.push_back(name);
        co_return out;
    }
};

// Real timers, except the 45 s process scan, which runs when the test says.
class HeldScanTimers final : public TimerSource
{
public:
    HeldScanTimers() { testsupport::app().setTimers(this); }
    ~HeldScanTimers() override { testsupport::app().setTimers(nullptr); }

    std::shared_ptr<TimerHandle> start(QObject *context, std::chrono::milliseconds delay,
                                       std::function<void()> fn) override
    {
        if (delay != ProcessScanProvider::kInterval)
            return m_real->start(context, delay, std::move(fn));
        m_scan = {std::move(fn), context, std::make_shared<bool>(false)};
        return std::make_shared<Handle>(m_scan.cancelled);
    }
    // Runs the pending scan at once; false when none is pending.
    bool scanNow()
    {
        Held held = std::exchange(m_scan, Held{});
        if (!held.fn || !held.cancelled || *held.cancelled || !held.context)
            return false;
        *held.cancelled = true;
        held.fn();
        return true;
    }

private:
    struct Held
    {
        std::function<void()> fn;
        QPointer<QObject> context;
        std::shared_ptr<bool> cancelled;
    };
    struct Handle final : TimerHandle
    {
        explicit Handle(std::shared_ptr<bool> c) : cancelled(std::move(c)) {}
        void cancel() override { *cancelled = true; }
        bool isActive() const override { return !*cancelled; }
        std::shared_ptr<bool> cancelled;
    };
    std::unique_ptr<TimerSource> m_real = makeQtTimerSource();
    Held m_scan;
};

QString writeAllowlist(QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("allowlist.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(R"({"games": {"mygame": {"name": "My Game"}}})");
    return path;
}

} // namespace

class TestLocalSvcProgramWiring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { testsupport::app().mode().reset(); }
    void cleanup() { testsupport::app().mode().reset(); }

    // Ada asks Bob, the signed-in account, over HTTP: Bob's friend store, reloaded by the event on
    // his session's core socket, shows Ada as asking within a second; Bob accepts through the
    // store and Ada's own list on the service then holds Bob as a friend.
    void friendRequestReachesTheStoreAndAcceptingReachesTheService()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const QString bobId = fx.userId(bob);
        const QString adaId = fx.userId(ada);
        WiredProgram program(fx.session.app(), fx.base());
        program.signIn(bob);
        QVERIFY(fx.session.session().identity().signedIn());
        QVERIFY(spinUntil([&] { return fx.service->connectedSockets() == 1; }));

        // A screen watching the store, as the friends list does.
        FriendStore &store = fx.session.session().friends();
        QObject view;
        int changes = 0;
        store.listen(&view, [&changes] { ++changes; });
        await(store.ensureLoaded());
        QCOMPARE(toString(store.stateOf(adaId)), toString(FriendState::none));
        QCOMPARE(store.incomingCount(), 0);

        const Raw sent =
            request("POST", fx.base() + QStringLiteral("/friends/request"), Json{{"username", "bob"}}, ada.access);
        QCOMPARE(sent.status, 201);
        QTRY_COMPARE_WITH_TIMEOUT(toString(store.stateOf(adaId)), toString(FriendState::pendingIn),
                                  testsupport::scaledMs(1000));
        QVERIFY(changes > 0);
        const std::optional<Friend> incoming = store.incomingFrom(adaId);
        QVERIFY(incoming);

        QVERIFY(await(store.accept(incoming->id())));
        QCOMPARE(toString(store.stateOf(adaId)), toString(FriendState::friends));
        const Raw adas = request("GET", fx.base() + QStringLiteral("/friends"), std::nullopt, ada.access);
        QCOMPARE(adas.status, 200);
        QCOMPARE(adas.body["friends"].size(), size_t(1));
        QCOMPARE(adas.body["friends"][0]["friend"]["id"], Json(strProgramWiring(bobId)));
        QCOMPARE(adas.body["friends"][0]["status"], Json("accepted"));
        const Raw pending =
            request("GET", fx.base() + QStringLiteral("/friends/requests/incoming"), std::nullopt, bob.access);
        QCOMPARE(pending.body["requests"].size(), size_t(0));
    }

    // Bob's computer runs "MyGame.exe", a game of the allowlist: once detection starts, Ada sees
    // the game on Bob's profile; it is gone from there within 2 s of the game ending, and again
    // within 2 s of detection stopping as the program quits.
    void detectedGameIsShownAndClearedOnTheService()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        HeldScanTimers timers;
        QTemporaryDir dir;
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const QString bobId = fx.userId(bob);
        auto native = std::make_shared<ScriptedNative>();
        ActivityService &activity = fx.session.app().activity();
        activity.setNative(native);
        activity.allowlist() = GameAllowlist(writeAllowlist(dir));
        WiredProgram program(fx.session.app(), fx.base());
        program.signIn(bob);

        // Bob's profile as Ada reads it.
        const auto shown = [&] {
            const Raw profile =
                request("GET", fx.base() + QStringLiteral("/profiles/") + bobId, std::nullopt, ada.access);
            return profile.status == 200 ? profile.body.value("activity_name", Json()) : Json("unreadable");
        };
        QCOMPARE(shown(), Json());

        native->processes = {QStringLiteral("bash"), QStringLiteral("MyGame.exe")};
        await(activity.start());
        QVERIFY(activity.isRunning());
        QTRY_COMPARE_WITH_TIMEOUT(shown(), Json("My Game"), testsupport::scaledMs(2000));
        QCOMPARE(request("GET", fx.base() + QStringLiteral("/profiles/") + bobId, std::nullopt, ada.access)
                     .body["activity_kind"],
                 Json("game"));

        // The game ends: the next scan finds nothing.
        native->processes = {QStringLiteral("bash")};
        QVERIFY(timers.scanNow());
        QTRY_COMPARE_WITH_TIMEOUT(shown(), Json(), testsupport::scaledMs(2000));

        // Playing again, then the program quits while the game still runs.
        native->processes = {QStringLiteral("MyGame.exe")};
        QVERIFY(timers.scanNow());
        QTRY_COMPARE_WITH_TIMEOUT(shown(), Json("My Game"), testsupport::scaledMs(2000));
        QElapsedTimer quitting;
        quitting.start();
        await(activity.stop());
        QVERIFY(!activity.isRunning());
        const int quitBound = testsupport::scaledMs(2000);
        QTRY_COMPARE_WITH_TIMEOUT(shown(), Json(), quitBound - int(std::min<qint64>(quitting.elapsed(), quitBound)));
        QVERIFY(quitting.elapsed() < quitBound);
    }

    // The account keeps settings on the service; a fresh device signs in and its first settings
    // read brings them in. Later reads, and a new settings service on the same device, fetch
    // nothing again: a value added on the service afterwards never arrives.
    void freshDeviceImportsTheAccountsSettingsOnce()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const auto put = [&](const char *key, const Json &value) {
            return request("PUT", fx.base() + QStringLiteral("/settings"), Json{{"key", key}, {"value", value}},
                           bob.access)
                .status;
        };
        QCOMPARE(put("voice_input_volume", 0.25), 200);
        QCOMPARE(put("voice_push_to_talk", true), 200);

        testsupport::SessionFixture device;
        WiredProgram program(device.app(), fx.base());
        const QString imported = QString::fromLatin1(SettingsService::kImportedPreference);
        QVERIFY(!device.prefs->flag(imported));
        program.signIn(bob);
        QVERIFY(device.session().identity().signedIn());

        SettingsService &settings = device.app().settings();
        QCOMPARE(await(settings.getVoiceInputVolume()), 0.25);
        QCOMPARE(await(settings.getVoicePushToTalk()), true);
        QVERIFY(device.prefs->flag(imported));

        // Changed and added on the service after the import.
        QCOMPARE(put("voice_input_volume", 0.75), 200);
        QCOMPARE(put("voice_output_volume", 1.5), 200);
        QCOMPARE(await(settings.getVoiceInputVolume()), 0.25);
        QCOMPARE(await(settings.getVoiceOutputVolume()), 1.0);
        SettingsService afterRestart(app_wiring::settingsServices(device.app()));
        QCOMPARE(await(afterRestart.getVoiceOutputVolume()), 1.0);
        QCOMPARE(await(afterRestart.getVoiceInputVolume()), 0.25);
    }
};

VEBRIN_TEST(TestLocalSvcProgramWiring)
#include "program_wiring_test.moc"
