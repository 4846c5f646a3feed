// What sitting in a voice room costs the program: the program's windows signed in (the home window
// 1920x1080, shown), its voice session in a voice channel on the program's own media half (the
// default microphone of a private sound server, which is silent, and the default voice isolation),
// four other members in the chat driver's processes, a real media server and the local service.
// The other members speak in turn, a tone each for a quarter of the window; the figure is the
// processor time of this whole process (every thread, read from /proc/self/stat) over 30 s as a
// share of one core, with the room's view showing (the waves, then the bubbles) and hidden (the
// room's text channel open instead), one line each:
//   room_waves_cpu_pct      the wave view showing (target <= 20)
//   room_bubbles_cpu_pct    the bubble chart showing
//   room_hidden_cpu_pct     the text channel showing, still in the room
// and the frames the view painted in each ("room_*_frames"). The local service runs in a process
// of its own (this program started again with --local-service).
// Run (Janus installed, as for the media benchmarks):
//   xvfb-run -a -s "-screen 0 1920x1080x24" build-rel/bench/bench_voice_room [seconds=30]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <memory>

#include <unistd.h>

// Before the drivers: the media half's folder holds a "screens.h" of its own.
#include "../../tests/support/screens.h"
#include "../support/figure.h"
#include "../support/process_time.h"
#include "../support/room_member.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/services/settings_service.h"
#include "core/voice/session_voice.h"
#include "core/voice/voice_engine.h"
#include "core/voice_view/room_modes.h"
#include "features/voice/voice_channel_content.h"
#include "gst_native_half.h"
#include "home/channel_driver.h"
#include "localsvc/second_client.h"
#include "media_harness.h"

namespace {

using svctest::Account;
using voice_view::VoiceViewMode;

// The other members' voices: a tone each, in turn.
constexpr std::array kSpeakerHz{220, 277, 330, 392};
constexpr QSize kWindowSize(1920, 1080);
constexpr int kDefaultWindowS = 30;
// How long a member's first tone may take to reach this process on a busy machine.
constexpr int kHeardTimeoutMs = 30000;
// Runs this program as the room's local service (runLocalService).
constexpr char kServiceArgument[] = "--local-service";

// This process's processor time so far, every thread, in seconds.
double processSeconds()
{
    return benchsupport::cpuSecondsOf(QCoreApplication::applicationPid());
}

// Counts the paints of the widget it watches.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

class VoiceRoomCost : public testsupport::ChannelDriver
{
public:
    int seconds = kDefaultWindowS;

    // Empty when the room is up with everyone in it; else why not.
    QString start()
    {
        if (qEnvironmentVariableIsEmpty("VEBRIN_MEDIA_SCRIPT"))
            qputenv("VEBRIN_MEDIA_SCRIPT", VEBRIN_MEDIA_SCRIPT_PATH);
        if (qEnvironmentVariableIsEmpty("VEBRIN_JANUS_SHIM"))
            qputenv("VEBRIN_JANUS_SHIM", VEBRIN_JANUS_SHIM_PATH);
        m_server = std::make_unique<testsupport::MediaHarness>();
        if (!m_server->available())
            return QStringLiteral("no media server: ") + m_server->why();
        QFile env(m_server->envFile());
        if (env.open(QIODevice::ReadOnly))
            for (const QByteArray &line : env.readAll().split('\n'))
                if (line.startsWith("PULSE_SERVER="))
                    qputenv("PULSE_SERVER", line.mid(13));

        // The local service in a process of its own, as the servers are: its sockets and work are
        // no part of the program's figure.
        m_localService.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_localService.start(QCoreApplication::applicationFilePath(),
                             {QLatin1String(kServiceArgument), m_server->envFile()});
        std::optional<Json> room;
        svctest::spinUntil(
            [&] {
                if (m_localService.canReadLine())
                    room = json::parse(m_localService.readLine().trimmed());
                return room.has_value() || m_localService.state() == QProcess::NotRunning;
            },
            svctest::kPatienceMs);
        if (!room || !room->contains("base"))
            return QStringLiteral("the local service did not set the room up");
        const QString base = *json::text((*room)["base"]);
        m_serverId = *json::text((*room)["server_id"]);
        m_apiUrl = *json::text((*room)["api_url"]);
        m_textId = *json::text((*room)["text_id"]);
        m_voiceId = *json::text((*room)["voice_id"]);
        std::vector<Account> people;
        for (const Json &person : (*room)["people"])
            people.push_back({*json::text(person["email"]), {}, *json::text(person["password"]), {}, {}});
        const Account owner = people.front();
        const std::vector<Account> others(people.begin() + 1, people.end());
        QHash<QString, QString> settings;
        settings.insert(QStringLiteral("CORE_SERVER_URL"), base);
        EnvFile::setForTesting(settings);
        testsupport::await(ApiConfig::initApiClients(testsupport::app()));

        // The half the program's media module makes.
        m_half = std::make_shared<media::GstNativeHalf>(media::GstNativeHalf::Options{});
        testsupport::app().media().install(m_half);
        testsupport::await(testsupport::app().settings().setVoiceInputDeviceId(QStringLiteral("default")));

        nav = std::make_unique<Navigator>();
        nav->resize(kWindowSize);
        nav->push({QStringLiteral("auth"), [] { return new AuthGate(testsupport::app()); }, RouteTransition::none});
        nav->show();
        if (!signInHere(owner))
            return QStringLiteral("the owner did not sign in");
        if (!svctest::spinUntil([&] { return home()->rail()->shownOrder().contains(m_serverId); }) ||
            !testsupport::clickTile(home(), m_serverId) ||
            !svctest::spinUntil([&] { return testsupport::hasChannelRow(home(), m_voiceId); }) ||
            !testsupport::clickChannelRow(home(), m_voiceId))
            return QStringLiteral("the voice channel's row was not there to click");
        if (!svctest::spinUntil([&] { return engine() && engine()->isConnected() && engine()->room(); },
                                svctest::kPatienceMs))
            return QStringLiteral("the owner did not get into the voice channel");

        for (std::size_t i = 0; i < others.size(); ++i) {
            auto member = std::make_unique<svctest::SecondClient>();
            // The others sit at other machines: their sound does not reach this one's speakers.
            if (!member->start({QStringLiteral("PULSE_SINK=other_speakers")}))
                return QStringLiteral("VEBRIN_CHAT_DRIVER names no driver");
            if (!member->signIn(base, others[i], Json{{"community_url", m_apiUrl}, {"channel_id", m_textId}}))
                return QStringLiteral("a member did not sign in");
            member->command(Json{{"cmd", "voice_connect"}, {"channel_id", m_voiceId}, {"tone_hz", kSpeakerHz[i]}});
            const auto joined = member->waitFor("voice_connected");
            if (!joined || !joined->value("ok", false))
                return QStringLiteral("a member did not get into the voice channel");
            m_members.push_back(std::move(member));
        }
        // Everyone is heard here once, then all fall silent until their turn.
        if (!svctest::spinUntil([&] { return std::size_t(engine()->room()->remoteAudio().size()) == m_members.size(); },
                                kHeardTimeoutMs))
            return QStringLiteral("not every member's voice reached the owner");
        for (std::size_t i = 0; i < m_members.size(); ++i)
            tone(i, 0);
        return QString();
    }

    struct Window
    {
        double cpuPct = -1;
        int frames = 0;
    };

    // The room for `seconds` with the view `mode` showing (none: the text channel instead), the
    // others speaking in turn.
    Window measure(std::optional<VoiceViewMode> mode)
    {
        QWidget *watched = nullptr;
        if (mode) {
            // The room's view shows from the join on.
            VoiceChannelContent *area = nullptr;
            if (!svctest::spinUntil([&] {
                    area = home()->findChild<VoiceChannelContent *>(QStringLiteral("voice-member-area"));
                    return area && area->isVisible();
                }))
                return {};
            area->setMode(*mode);
            watched = area->body();
        } else if (!openChannel(m_serverId, m_textId)) {
            return {};
        }
        settle();
        PaintCounter counter;
        if (watched)
            watched->installEventFilter(&counter);
        QElapsedTimer wall;
        const double before = processSeconds();
        wall.start();
        const qint64 turn = qint64(seconds) * 1000 / qint64(m_members.size());
        for (std::size_t i = 0; i < m_members.size(); ++i) {
            tone(i, kSpeakerHz[i]);
            benchroom::spinFor(int(turn * qint64(i + 1) - wall.elapsed()));
            tone(i, 0);
        }
        const double used = processSeconds() - before;
        const double elapsed = double(wall.elapsed()) / 1000;
        if (watched)
            watched->removeEventFilter(&counter);
        return {100 * used / elapsed, counter.paints};
    }

    void stop()
    {
        for (auto &member : m_members)
            member->command(Json{{"cmd", "voice_disconnect"}});
        m_members.clear();
        nav.reset();
        if (fx) {
            testsupport::app().session().voice().end();
            svctest::spinUntil([] { return testsupport::app().media().pendingCalls() == 0; }, 5000);
        }
        stopService();
        testsupport::app().media().install(nullptr);
        m_half.reset();
        m_localService.terminate();
        m_localService.waitForFinished(5000);
        m_server.reset();
    }

private:
    voice::VoiceEngine *engine() const { return home() ? testsupport::app().session().voice().engine() : nullptr; }
    // Member `i`'s microphone on a tone of `hz` (0: silent); not waited for.
    void tone(std::size_t i, int hz) { m_members[i]->command(Json{{"cmd", "voice_tone"}, {"hz", hz}}); }

    std::unique_ptr<testsupport::MediaHarness> m_server;
    QProcess m_localService;
    std::shared_ptr<media::GstNativeHalf> m_half;
    std::vector<std::unique_ptr<svctest::SecondClient>> m_members;
    QString m_serverId, m_apiUrl, m_textId, m_voiceId;
};

// The local service of the room, run as this program with kServiceArgument and the media server's
// environment file: five people (the first the owner) in the owner's community with a voice
// channel, printed as one line of JSON; then it serves until it is ended.
int runLocalService(const QString &mediaEnv)
{
    localsvc::Options options;
    options.media = localsvc::JanusEndpoints::fromEnvFile(mediaEnv);
    svctest::ServiceFixture fx(options);
    if (!fx.started || !svctest::spinUntil([&] { return fx.service->mediaAuthority().available(); }, 10000)) {
        std::printf("{\"error\":\"the local service did not reach the media server\"}\n");
        return 1;
    }
    Json people = Json::array();
    std::vector<Account> accounts;
    for (const char *name : {"ada", "bob", "cat", "dan", "eve"}) {
        accounts.push_back(fx.signUp(QString::fromLatin1(name)));
        people.push_back(Json{{"email", accounts.back().email}, {"password", accounts.back().password}});
    }
    const Account &owner = accounts.front();
    const svctest::Raw created =
        svctest::request("POST", fx.base() + QStringLiteral("/servers"), Json{{"name", "Demo"}}, owner.access);
    const QString api = *json::text(created.body["server"]["api_url"]);
    const QString text =
        *json::text(svctest::request("GET", api + QStringLiteral("/channels"), std::nullopt, owner.access)
                        .body["channels"][0]["id"]);
    const QString voice = *json::text(svctest::request("POST", api + QStringLiteral("/channels"),
                                                       Json{{"name", "Voice"}, {"type", "voice"}}, owner.access)
                                          .body["id"]);
    for (std::size_t i = 1; i < accounts.size(); ++i) {
        const svctest::Raw invite =
            svctest::request("POST", api + QStringLiteral("/invites"), Json::object(), owner.access);
        svctest::request("POST", api + QStringLiteral("/members/join"),
                         Json{{"code", *json::text(invite.body["code"])}}, accounts[i].access);
    }
    const Json room{{"base", fx.base()}, {"server_id", *json::text(created.body["server"]["id"])},
                    {"api_url", api},    {"text_id", text},
                    {"voice_id", voice}, {"people", people}};
    std::printf("%s\n", json::dump(room).constData());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

void print(const char *name, double value, const char *unit, const std::string &target = "-")
{
    std::printf("%s %.1f\n", name, value);
    benchsupport::figure(name, benchsupport::missingIfNegative(value), unit, target);
}

} // namespace

int main(int argc, char **argv)
{
    // A home and a runtime folder of the run's own: no keychain, settings or sound server of the
    // user's.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/vebrin-bench-home-XXXXXX"));
    QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/vebrin-bench-run-XXXXXX"));
    if (!home.isValid() || !runtime.isValid())
        return 1;
    qputenv("HOME", QFile::encodeName(home.path()));
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    for (const char *address : {"PULSE_SERVER", "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "PULSE_RUNTIME_PATH"})
        qunsetenv(address);
    if (qEnvironmentVariableIsEmpty("VEBRIN_CHAT_DRIVER"))
        qputenv("VEBRIN_CHAT_DRIVER", VEBRIN_CHAT_DRIVER_PATH);
    QStandardPaths::setTestModeEnabled(true);
    if (argc == 3 && qstrcmp(argv[1], kServiceArgument) == 0) {
        QCoreApplication service(argc, argv);
        return runLocalService(QString::fromLocal8Bit(argv[2]));
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testsupport::screensHost();

    int failed = 0;
    {
        VoiceRoomCost room;
        if (argc > 1)
            room.seconds = std::max(4, std::atoi(argv[1]));
        if (const QString why = room.start(); !why.isEmpty()) {
            std::printf("# no room figures: %s\n", qPrintable(why));
            failed = 1;
        } else {
            std::printf("# the program in a voice room of five, four speaking in turn, %d s each view (%s)\n",
                        room.seconds, qPrintable(QGuiApplication::platformName()));
            const auto waves = room.measure(VoiceViewMode::waves);
            const auto bubbles = room.measure(VoiceViewMode::bubbles);
            const auto hidden = room.measure(std::nullopt);
            print("room_waves_cpu_pct", waves.cpuPct, "%", "<=20");
            std::printf("room_waves_frames %d\n", waves.frames);
            print("room_bubbles_cpu_pct", bubbles.cpuPct, "%");
            std::printf("room_bubbles_frames %d\n", bubbles.frames);
            print("room_hidden_cpu_pct", hidden.cpuPct, "%");
            failed = waves.cpuPct < 0 || bubbles.cpuPct < 0 || hidden.cpuPct < 0;
        }
        room.stop();
    }
    // The context the run made goes while the application and the run's folders are still there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    testsupport::detail::madeApp().reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return failed;
}
