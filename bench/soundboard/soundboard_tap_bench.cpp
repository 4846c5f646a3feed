// A tap on a sound to the moment another member of the call hears it: the program's windows
// signed in as the owner of a community, in its voice channel on the program's own media half,
// a second member in the chat driver's process in the same channel playing into a null sink of
// the private sound server ("other_speakers"), whose monitor this program records. The owner's
// server holds a 1 s sound of 1 kHz; each run opens the board, taps the sound's tile and reads on
// the recording how long after the tap the member's sink played 1 kHz (the server's broadcast,
// the member's soundboard resolving the sound, its native output's playout). In the same run,
// taking turns with the taps, the bare native play: a media half of this process plays the same
// bytes through its sound output ("soundOutput/play") straight to the same sink, read the same
// way. One line each (medians of the runs, wall time: the figure is a delay):
//   tap_to_heard_ms         the tap to the member's sink (target <= 250)
//   bare_play_heard_ms      the bare native play to the same sink
//   tap_minus_bare_ms       the difference (target <= 100)
// and the first tap apart ("tap_to_heard_first_ms": the member loads the board and the file
// then). The local service runs in a process of its own (this program with --local-service).
// Run (Janus installed, as for the media benchmarks):
//   build-bench/bench/bench_soundboard_tap [runs=9]
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

// Before the drivers: the media half's folder holds a "screens.h" of its own.
#include "../../tests/support/screens.h"
#include "../support/figure.h"
#include "../support/room_member.h"
#include "core/api/http.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/services/settings_service.h"
#include "core/soundboard/wav.h"
#include "core/voice/session_voice.h"
#include "core/voice/voice_engine.h"
#include "features/soundboard/soundboard_board.h"
#include "gst_native_half.h"
#include "home/channel_driver.h"
#include "localsvc/second_client.h"
#include "media_fixture.h"
#include "media_harness.h"

namespace {

using svctest::Account;

constexpr int kRate = 48000;
constexpr int kBlock = kRate / 100; // 10 ms: ten periods of the tone
constexpr int kToneHz = 1000;
constexpr int kSoundMs = 1000;
constexpr double kHeardDb = -30.0;  // a tone that plays
constexpr double kAbsentDb = -55.0; // a tone that does not
constexpr int kHeardTimeoutMs = 10000;
constexpr char kServiceArgument[] = "--local-service";
constexpr char kMemberSink[] = "other_speakers";

// The sound of the runs: a 1 kHz sine at half of full scale as a 16-bit WAV.
QByteArray toneWav()
{
    std::vector<float> s(std::size_t(kSoundMs) * kRate / 1000);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = float(0.5 * std::sin(2 * std::numbers::pi * kToneHz * double(i) / kRate));
    return soundboard::encodeWavMono16(s.data(), s.size());
}

// The level of a `hz` sine in `n` samples, dB of full scale (a full-scale sine reads 0): one
// Hann-windowed Goertzel bin.
double toneLevelDb(const float *samples, std::size_t n, double hz)
{
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * hz / kRate);
    double s1 = 0, s2 = 0, windowSum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n - 1));
        windowSum += hann;
        const double s = double(samples[i]) * hann + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double amplitude = 2.0 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2)) / windowSum;
    return amplitude <= 1e-10 ? -200.0 : 20.0 * std::log10(amplitude);
}

// What a sink plays, from its monitor, as float samples, while it runs.
class SinkRecorder
{
public:
    explicit SinkRecorder(const QString &monitor)
    {
        QObject::connect(&m_rec, &QProcess::readyReadStandardOutput,
                         [this] { m_raw += m_rec.readAllStandardOutput(); });
        m_rec.start(QStringLiteral("parec"), {QStringLiteral("-d"), monitor, QStringLiteral("--format=float32le"),
                                              QStringLiteral("--channels=1"), QStringLiteral("--rate=48000"),
                                              QStringLiteral("--latency-msec=10"), QStringLiteral("--raw")});
    }
    ~SinkRecorder()
    {
        m_rec.terminate();
        m_rec.waitForFinished(3000);
    }
    qsizetype samples() const { return m_raw.size() / qsizetype(sizeof(float)); }
    // The level of the tone in the block from sample `at`.
    double blockDb(qsizetype at) const
    {
        return toneLevelDb(reinterpret_cast<const float *>(m_raw.constData()) + at, kBlock, kToneHz);
    }
    // Milliseconds from sample `from` to the first block where the tone plays; none yet.
    std::optional<int> heardAfter(qsizetype from) const
    {
        for (qsizetype at = from; at + kBlock <= samples(); at += kBlock)
            if (blockDb(at) > kHeardDb)
                return int((at - from) / (kRate / 1000));
        return std::nullopt;
    }
    // The newest 50 ms hold none of the tone.
    bool quiet() const
    {
        if (samples() < 5 * kBlock)
            return false;
        for (qsizetype at = samples() - 5 * kBlock; at + kBlock <= samples(); at += kBlock)
            if (blockDb(at) > kAbsentDb)
                return false;
        return true;
    }

private:
    QProcess m_rec;
    QByteArray m_raw;
};

// A widget of the program's windows by name, in any top-level window (the board's popover too).
template <typename T> T *anywhere(const QString &name)
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (T *found = top->objectName() == name ? qobject_cast<T *>(top) : top->findChild<T *>(name))
            return found;
    return nullptr;
}

class TapRoom : public testsupport::ChannelDriver
{
public:
    // Empty when both are in the room, the member's sink is recorded and the bare player is
    // ready; else why not.
    QString start()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
            return QStringLiteral("parec is not installed (pulseaudio-utils)");
        if (qEnvironmentVariableIsEmpty("VEBRIN_MEDIA_SCRIPT"))
            qputenv("VEBRIN_MEDIA_SCRIPT", VEBRIN_MEDIA_SCRIPT_PATH);
        if (qEnvironmentVariableIsEmpty("VEBRIN_JANUS_SHIM"))
            qputenv("VEBRIN_JANUS_SHIM", VEBRIN_JANUS_SHIM_PATH);
        m_server = std::make_unique<testsupport::MediaHarness>();
        if (!m_server->available())
            return QStringLiteral("no media server: ") + m_server->why();
        QFile env(m_server->envFile());
        bool privateSound = false;
        if (env.open(QIODevice::ReadOnly))
            for (const QByteArray &line : env.readAll().split('\n'))
                if (line.startsWith("PULSE_SERVER=")) {
                    qputenv("PULSE_SERVER", line.mid(13));
                    privateSound = true;
                }
        if (!privateSound)
            return QStringLiteral("the media server has no private sound server");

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
        m_voiceId = *json::text((*room)["voice_id"]);
        m_soundId = *json::text((*room)["sound_id"]);
        const QString apiUrl = *json::text((*room)["api_url"]);
        const QString textId = *json::text((*room)["text_id"]);
        const auto person = [&](int i) {
            const Json &p = (*room)["people"][std::size_t(i)];
            return Account{*json::text(p["email"]), {}, *json::text(p["password"]), {}, {}};
        };
        QHash<QString, QString> settings;
        settings.insert(QStringLiteral("CORE_SERVER_URL"), base);
        EnvFile::setForTesting(settings);
        testsupport::await(ApiConfig::initApiClients(testsupport::app()));

        m_half = std::make_shared<media::GstNativeHalf>(media::GstNativeHalf::Options{});
        testsupport::app().media().install(m_half);
        testsupport::await(testsupport::app().settings().setVoiceInputDeviceId(QStringLiteral("default")));
        if (!signIn(person(0)))
            return QStringLiteral("the owner did not sign in");
        if (!svctest::spinUntil([&] { return home()->rail()->shownOrder().contains(m_serverId); }) ||
            !testsupport::clickTile(home(), m_serverId) ||
            !svctest::spinUntil([&] { return testsupport::hasChannelRow(home(), m_voiceId); }) ||
            !testsupport::clickChannelRow(home(), m_voiceId))
            return QStringLiteral("the voice channel's row was not there to click");
        if (!svctest::spinUntil([&] { return engine() && engine()->isConnected() && engine()->room(); },
                                svctest::kPatienceMs))
            return QStringLiteral("the owner did not get into the voice channel");

        // The member at another machine: what it plays goes to its own sink.
        m_member = std::make_unique<svctest::SecondClient>();
        if (!m_member->start({QStringLiteral("PULSE_SINK=") + QLatin1String(kMemberSink)}))
            return QStringLiteral("VEBRIN_CHAT_DRIVER names no driver");
        if (!m_member->signIn(base, person(1), Json{{"community_url", apiUrl}, {"channel_id", textId}}))
            return QStringLiteral("the member did not sign in");
        // The server's id with the channel: the member's soundboard knows the call by it.
        m_member->command(
            Json{{"cmd", "voice_connect"}, {"channel_id", m_voiceId}, {"server_id", m_serverId}, {"tone_hz", 660}});
        const auto joined = m_member->waitFor("voice_connected");
        if (!joined || !joined->value("ok", false))
            return QStringLiteral("the member did not get into the voice channel");
        if (!svctest::spinUntil([&] { return !engine()->room()->remoteAudio().isEmpty(); }, svctest::kPatienceMs))
            return QStringLiteral("the member's voice did not reach the owner");

        m_sink = std::make_unique<SinkRecorder>(QLatin1String(kMemberSink) + QStringLiteral(".monitor"));
        if (!svctest::spinUntil([&] { return m_sink->samples() >= kRate / 5; }, 10000))
            return QStringLiteral("the member's sink's monitor does not run");

        // The bare player: a media half of its own, its output on the member's sink, the output
        // running (one play heard) before any run counts.
        m_bare = std::make_unique<mediatest::Driver>(media::GstNativeHalf::Options{true, false});
        if (m_bare->call(QStringLiteral("initialize")).error ||
            m_bare->call(QStringLiteral("selectAudioOutput"), Json{{"deviceId", kMemberSink}}).error)
            return QStringLiteral("the bare player did not start");
        if (bareOnce() < 0)
            return QStringLiteral("the bare player's first sound was not heard");
        return QString();
    }

    // The tap on the sound's tile to the member's sink playing it; -1 when unheard.
    double tapOnce()
    {
        SoundboardBoard *board = openBoard();
        SoundTile *tile = board ? board->tile(m_soundId) : nullptr;
        if (!tile || !svctest::spinUntil([&] { return tile->isVisible() && tile->isEnabled(); }, 5000))
            return -1;
        const qsizetype at = m_sink->samples();
        QTest::mouseClick(tile, Qt::LeftButton);
        return heardFrom(at);
    }

    // The same bytes played by the bare player straight to the member's sink; -1 when unheard.
    double bareOnce()
    {
        const qsizetype at = m_sink->samples();
        const media::NativeReply played =
            m_bare->call(QStringLiteral("soundOutput/play"),
                         Json{{"id", ++m_bareId},
                              {"bytes", Json::binary_t(std::vector<std::uint8_t>(m_wav.cbegin(), m_wav.cend()))},
                              {"startMs", 0},
                              {"endMs", kSoundMs},
                              {"volume", 1.0},
                              {"deviceId", kMemberSink}});
        return played.error ? -1 : heardFrom(at);
    }

    void stop()
    {
        m_sink.reset();
        m_bare.reset();
        if (m_member)
            m_member->command(Json{{"cmd", "voice_disconnect"}});
        m_member.reset();
        nav.reset();
        if (testsupport::app().session().voice().engine()) {
            testsupport::app().session().voice().end();
            svctest::spinUntil([] { return testsupport::app().media().pendingCalls() == 0; }, 5000);
        }
        testsupport::app().media().install(nullptr);
        m_half.reset();
        m_localService.terminate();
        m_localService.waitForFinished(5000);
        m_server.reset();
    }

private:
    voice::VoiceEngine *engine() const { return home() ? testsupport::app().session().voice().engine() : nullptr; }

    // The board over the room's soundboard button, loaded; none when it did not open.
    SoundboardBoard *openBoard()
    {
        if (SoundboardBoard *open = anywhere<SoundboardBoard>(QStringLiteral("soundboard-board"));
            open && open->isVisible() && !open->loading())
            return open;
        auto *button = find<QAbstractButton>(QStringLiteral("voice-room-soundboard"));
        if (!button || !svctest::spinUntil([&] { return button->isVisible(); }, svctest::kPatienceMs))
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        SoundboardBoard *board = nullptr;
        svctest::spinUntil(
            [&] {
                board = anywhere<SoundboardBoard>(QStringLiteral("soundboard-board"));
                return board && board->isVisible() && !board->loading() && board->tile(m_soundId);
            },
            svctest::kPatienceMs);
        return board;
    }

    // Milliseconds of the recording from sample `at` to the tone; then waits for the sound to end
    // there. -1 when unheard.
    double heardFrom(qsizetype at)
    {
        std::optional<int> ms;
        benchroom::spinFine(
            [&] {
                ms = m_sink->heardAfter(at);
                return ms.has_value();
            },
            kHeardTimeoutMs);
        svctest::spinUntil([&] { return m_sink->quiet(); }, kSoundMs + 5000);
        return ms ? double(*ms) : -1;
    }

    std::unique_ptr<testsupport::MediaHarness> m_server;
    QProcess m_localService;
    std::shared_ptr<media::GstNativeHalf> m_half;
    std::unique_ptr<svctest::SecondClient> m_member;
    std::unique_ptr<SinkRecorder> m_sink;
    std::unique_ptr<mediatest::Driver> m_bare;
    const QByteArray m_wav = toneWav();
    qint64 m_bareId = 0;
    QString m_serverId, m_voiceId, m_soundId;
};

// `file` uploaded as a sound of the community at `api` by `owner`; its id, empty when refused.
QString uploadSound(const QString &api, const QByteArray &file, const Account &owner)
{
    const QByteArray boundary = "----vebrin-bench-boundary";
    QByteArray body = "--" + boundary +
                      "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"tone.wav\"\r\n"
                      "Content-Type: audio/wav\r\n\r\n" +
                      file + "\r\n";
    const QList<QPair<QByteArray, QByteArray>> fields{
        {"name", "Tone"}, {"emoji", "🔔"}, {"start_ms", "0"}, {"end_ms", QByteArray::number(kSoundMs)}};
    for (const auto &[key, value] : fields)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + key + "\"\r\n\r\n" + value + "\r\n";
    body += "--" + boundary + "--\r\n";
    std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
    QNetworkRequest req{QUrl(api + QStringLiteral("/soundboard"))};
    req.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    req.setRawHeader("Authorization", "Bearer " + owner.access.toUtf8());
    const http::Result r = testsupport::await(http::send(client.get(), req, "POST", body, std::chrono::seconds(20)));
    const Json answer = json::parse(r.body).value_or(Json());
    return r.status == 201 ? json::text(answer["id"]).value_or(QString()) : QString();
}

// The local service of the room, run as this program with kServiceArgument and the media server's
// environment file: the owner and a member in the owner's community with a voice channel and the
// 1 kHz sound, printed as one line of JSON; then it serves until it is ended.
int runLocalService(const QString &mediaEnv)
{
    localsvc::Options options;
    options.media = localsvc::JanusEndpoints::fromEnvFile(mediaEnv);
    svctest::ServiceFixture fx(options);
    if (!fx.started || !svctest::spinUntil([&] { return fx.service->mediaAuthority().available(); }, 10000)) {
        std::printf("{\"error\":\"the local service did not reach the media server\"}\n");
        return 1;
    }
    const Account owner = fx.signUp(QStringLiteral("ada"));
    const Account member = fx.signUp(QStringLiteral("bob"));
    const svctest::Raw created =
        svctest::request("POST", fx.base() + QStringLiteral("/servers"), Json{{"name", "Demo"}}, owner.access);
    const QString api = *json::text(created.body["server"]["api_url"]);
    const QString text =
        *json::text(svctest::request("GET", api + QStringLiteral("/channels"), std::nullopt, owner.access)
                        .body["channels"][0]["id"]);
    const QString voice = *json::text(svctest::request("POST", api + QStringLiteral("/channels"),
                                                       Json{{"name", "Voice"}, {"type", "voice"}}, owner.access)
                                          .body["id"]);
    const svctest::Raw invite =
        svctest::request("POST", api + QStringLiteral("/invites"), Json::object(), owner.access);
    svctest::request("POST", api + QStringLiteral("/members/join"), Json{{"code", *json::text(invite.body["code"])}},
                     member.access);
    const QString sound = uploadSound(api, toneWav(), owner);
    if (sound.isEmpty()) {
        std::printf("{\"error\":\"the sound was not taken\"}\n");
        return 1;
    }
    Json people = Json::array();
    for (const Account &a : {owner, member})
        people.push_back(Json{{"email", a.email}, {"password", a.password}});
    const Json room{{"base", fx.base()}, {"server_id", *json::text(created.body["server"]["id"])},
                    {"api_url", api},    {"text_id", text},
                    {"voice_id", voice}, {"sound_id", sound},
                    {"people", people}};
    std::printf("%s\n", json::dump(room).constData());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void print(const char *name, double value, const std::string &target = "-")
{
    std::printf("%s %.1f\n", name, value);
    benchsupport::figure(name, benchsupport::missingIfNegative(value), "ms", target);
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
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;

    int failed = 0;
    {
        TapRoom room;
        if (const QString why = room.start(); !why.isEmpty()) {
            std::printf("# no tap figures: %s\n", qPrintable(why));
            print("tap_to_heard_ms", -1, "<=250");
            failed = 1;
        } else {
            // The two take turns, the first of each pair alternating, so a slower stretch of the
            // machine weighs on both alike.
            std::vector<double> taps, bares;
            double first = -1;
            int unheard = 0;
            for (int i = 0; i < runs; ++i)
                for (const bool tapFirst : {i % 2 == 0, i % 2 != 0}) {
                    const double ms = tapFirst ? room.tapOnce() : room.bareOnce();
                    if (tapFirst && i == 0)
                        first = ms;
                    if (ms < 0)
                        ++unheard;
                    else
                        (tapFirst ? taps : bares).push_back(ms);
                }
            std::printf("# a tap in a voice room of two to the other member's sink, beside the bare native play "
                        "to it; medians of %zu and %zu runs, %d unheard\n",
                        taps.size(), bares.size(), unheard);
            const auto list = [](const std::vector<double> &v) {
                QStringList out;
                for (const double ms : v)
                    out << QString::number(ms);
                return out.join(u' ');
            };
            std::printf("# taps: %s\n# bare plays: %s\n", qPrintable(list(taps)), qPrintable(list(bares)));
            const double tap = median(taps), bare = median(bares);
            print("tap_to_heard_ms", tap, "<=250");
            print("bare_play_heard_ms", bare);
            // Below zero is a figure too (the tap's playout raced the bare one's); only a missing
            // side makes it missing.
            std::printf("tap_minus_bare_ms %.1f\n", tap - bare);
            benchsupport::figure("tap_minus_bare_ms", tap >= 0 && bare >= 0 ? tap - bare : benchsupport::kMissing, "ms",
                                 "<=100");
            print("tap_to_heard_first_ms", first);
            failed = unheard > 0 || taps.empty() || bares.empty();
        }
        room.stop();
    }
    // The context the run made goes while the application and the run's folders are still there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    testsupport::detail::madeApp().reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return failed;
}
