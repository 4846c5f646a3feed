#pragma once
// What the voice end-to-end classes share: the media server and the local service, the owner
// signed in through the program's windows (its voice engine on a test native half, a 440 Hz tone
// for a microphone), the member on the chat driver's voice engine in its own process, and the
// looks at what each of them hears.
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <cmath>

#include "await.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/home_controller.h"
#include "core/media/plugin/media_plugin.h"
#include "core/services/settings_service.h"
#include "core/voice/session_voice.h"
#include "core/voice/voice_engine.h"
#include "gst_native_half.h"
#include "home/channel_driver.h"
#include "localsvc/second_client.h"
#include "media_authority.h"
#include "media_harness.h"
#include "time_scale.h"

namespace voicee2e {

inline constexpr int kOwnerHz = 440;
inline constexpr int kMemberHz = 660;
inline constexpr double kSilentRms = 0.001; // -60 dBFS
inline constexpr int kFrame = 960;          // 20 ms at 48 kHz
// The real-time bounds of these classes (silence within 300 ms, the tone back within 10 s, a flat
// wave within 500 ms) widen by testsupport::timeScale(): a sanitized build runs both program
// stacks several times slower beside the media server, and so does a busy machine.

inline double frequencyOf(const std::vector<float> &s)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double at = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    return crossings < 2 ? 0.0 : (crossings - 1) * 48000.0 / (last - first);
}

inline double rmsOf(const float *s, std::size_t n)
{
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += double(s[i]) * double(s[i]);
    return n == 0 ? 0.0 : std::sqrt(sum / double(n));
}

class VoiceRoomFixture : public QObject, protected testsupport::ChannelDriver
{
protected:
    std::shared_ptr<media::GstNativeHalf> m_half;
    std::unique_ptr<testsupport::MediaHarness> m_server;
    std::unique_ptr<svctest::SecondClient> member;
    svctest::Account ada, bob;
    QString adaId, bobId, serverId, apiUrl, voiceId, loungeId, textId;
    // The member's microphone tone.
    int memberHz = kMemberHz;
    // The owner's microphone (none: the 440 Hz test tone) and its pitch, and the sound server's
    // modules a row loads before the sign-in (pactl load-module arguments), by name.
    QString ownerMic;
    int ownerHz = kOwnerHz;
    double ownerHzSpread = 2; // how far the member's reading of it may be off
    QList<std::pair<QString, QStringList>> soundModules;
    QHash<QString, QString> loadedModules; // name: the sound server's module index
    // What the local service starts with (a row that restarts it gives it a folder and a port).
    localsvc::Options serviceOptions;

    // pactl on the media server's sound server; its answer, none when it failed.
    static std::optional<QString> pactl(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral("pactl"), arguments);
        if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            qWarning().noquote() << "pactl" << arguments.join(u' ') << process.readAllStandardError();
            return std::nullopt;
        }
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // The session's engine (it outlives the home windows).
    voice::VoiceEngine *engine() const { return home() ? testsupport::app().session().voice().engine() : nullptr; }

    struct Heard
    {
        double hz = 0;
        double rms = 0;
        qint64 played = 0;
    };
    // The last `ms` of what `identity` played at the owner.
    Heard ownerHears(const QString &identity, int ms) const
    {
        return ownerHearsSamples(identity, std::size_t(ms) * 48);
    }
    Heard ownerHearsSamples(const QString &identity, std::size_t count) const
    {
        Heard h;
        QString track;
        if (voice::VoiceEngine *e = engine(); e && e->room())
            for (const voice::RemoteAudioTrack &t : e->room()->remoteAudio())
                if (t.identity == identity)
                    track = t.trackId;
        if (track.isEmpty())
            return h;
        h.played = m_half->remoteAudioSampleCount(track);
        const std::vector<float> samples = m_half->remoteAudioSamples(track, count);
        h.hz = frequencyOf(samples);
        h.rms = rmsOf(samples.data(), samples.size());
        return h;
    }
    // The member's tone plays at the owner now (the last samples of a track that stopped do not
    // count).
    bool ownerHearsMember(int ms = svctest::kPatienceMs) const
    {
        qint64 played = ownerHears(bobId, 20).played;
        bool heard = false;
        return svctest::spinUntil(
            [&] {
                if (heard)
                    return true;
                // Only what played since the last look, once there is enough of it for a pitch.
                const qint64 now = ownerHears(bobId, 20).played;
                if (now < played)
                    played = 0; // another track
                if (now - played < 2 * kFrame)
                    return false;
                const Heard h = ownerHearsSamples(bobId, std::size_t(std::min<qint64>(now - played, 10 * kFrame)));
                played = now;
                heard = std::abs(h.hz - memberHz) <= 2 && h.rms > 0.01;
                return heard;
            },
            ms);
    }
    QAbstractButton *control(const char *name) const { return find<QAbstractButton>(QString::fromLatin1(name)); }
    // A moderator's act by the owner, on the road the room's member menu takes (the session's
    // one moderation call); whether the server took it.
    bool moderate(voice::MemberAction action)
    {
        return testsupport::await(home()->controller().voice().moderateMember(std::move(action)));
    }

    // The member hears the owner's tone in a report after its `from`th line.
    bool memberHearsOwner(qsizetype from = 0) const
    {
        return svctest::spinUntil(
            [&] {
                for (qsizetype i = from; i < member->events.size(); ++i)
                    if (const Json &e = member->events[i]; e.value("event", std::string()) == "voice_heard" &&
                                                           e.value("identity", std::string()) == adaId.toStdString() &&
                                                           std::abs(e.value("hz", 0.0) - ownerHz) <= ownerHzSpread &&
                                                           e.value("silent", 1.0) < 0.05)
                        return true;
                return false;
            },
            svctest::kPatienceMs);
    }
    // The member's newest record line.
    std::optional<Json> memberState() const
    {
        for (auto it = member->events.crbegin(); it != member->events.crend(); ++it)
            if (it->value("event", std::string()) == "voice_state")
                return *it;
        return std::nullopt;
    }
    // Sends `line` to the member and waits for its `answer`.
    std::optional<Json> ask(const Json &line, const char *answer)
    {
        const qsizetype from = member->events.size();
        member->command(line);
        std::optional<Json> found;
        svctest::spinUntil(
            [&] {
                for (qsizetype i = from; i < member->events.size(); ++i)
                    if (member->events[i].value("event", std::string()) == answer) {
                        found = member->events[i];
                        return true;
                    }
                return false;
            },
            svctest::kPatienceMs);
        return found;
    }
    QString why() const
    {
        QString out;
        QString lastHeard;
        for (const Json &e : member->events)
            (e.value("event", std::string()) != "voice_heard" ? out : lastHeard = QString()) +=
                QString::fromStdString(e.dump()) + u' ';
        out += QStringLiteral(" | member hears ") + lastHeard;
        const Heard h = ownerHears(bobId, 200);
        out += QStringLiteral(" | owner hears %1 Hz rms %2 played %3").arg(h.hz).arg(h.rms).arg(h.played);
        if (voice::VoiceEngine *e = engine(); e && e->room())
            for (const voice::RemoteAudioTrack &t : e->room()->remoteAudio())
                out += QStringLiteral(" [track %1 of %2: %3 played]")
                           .arg(t.trackId, t.identity)
                           .arg(m_half->remoteAudioSampleCount(t.trackId));
        return out;
    }

    // Logs all of `text` (a failure's message is cut short) and gives its end.
    static QString whole(const QString &text)
    {
        qWarning().noquote() << text;
        return text.right(400);
    }

    // The media server and the local service, the owner's community with "Voice" and "Lounge" and
    // the member in it, the owner signed in in the window with a 440 Hz microphone (`beforeSignIn`
    // sets up more on the service first). Empty when all is there; "skip: ..." without a media
    // server; else why not.
    QString ownerSignedIn(const std::function<void()> &beforeSignIn = {})
    {
        m_server = std::make_unique<testsupport::MediaHarness>();
        if (!m_server->available())
            return QStringLiteral("skip: ") + m_server->why();
        QFile env(m_server->envFile());
        bool privateSound = false;
        if (env.open(QIODevice::ReadOnly))
            for (const QByteArray &line : env.readAll().split('\n'))
                if (line.startsWith("PULSE_SERVER=")) {
                    qputenv("PULSE_SERVER", line.mid(13));
                    privateSound = true;
                }
        localsvc::Options options = serviceOptions;
        options.media = localsvc::JanusEndpoints::fromEnvFile(m_server->envFile());
        if (!startService(options))
            return QStringLiteral("the local service did not start");
        // The program's media half, on the session's own context.
        media::GstNativeHalf::Options half;
        half.testDevices = true;
        m_half = std::make_shared<media::GstNativeHalf>(half);
        testsupport::app().media().install(m_half);
        ada = fx->signUp(QStringLiteral("ada"));
        bob = fx->signUp(QStringLiteral("bob"));
        adaId = fx->userId(ada);
        bobId = fx->userId(bob);
        std::tie(serverId, apiUrl) = makeCommunity(ada, QStringLiteral("Demo"));
        textId = *json::text(svctest::request("GET", apiUrl + QStringLiteral("/channels"), std::nullopt, ada.access)
                                 .body["channels"][0]["id"]);
        const auto voiceChannel = [&](const char *name) {
            return *json::text(svctest::request("POST", apiUrl + QStringLiteral("/channels"),
                                                Json{{"name", name}, {"type", "voice"}}, ada.access)
                                   .body["id"]);
        };
        voiceId = voiceChannel("Voice");
        loungeId = voiceChannel("Lounge");
        joinCommunity(apiUrl, ada, bob);
        if (!svctest::spinUntil([&] { return fx->service->mediaAuthority().available(); }, 10000))
            return QStringLiteral("the media authority did not come up");

        for (const auto &[name, arguments] : soundModules) {
            if (!privateSound)
                return QStringLiteral("skip: no private sound server for its modules");
            const std::optional<QString> index = pactl(arguments);
            if (!index)
                return QStringLiteral("the sound server did not take ") + arguments.join(u' ');
            if (!name.isEmpty())
                loadedModules.insert(name, *index);
        }
        testsupport::await(testsupport::app().settings().setVoiceInputDeviceId(
            ownerMic.isEmpty() ? QStringLiteral("test:tone:%1").arg(kOwnerHz) : ownerMic));
        // Noise isolation would take a steady tone for noise.
        testsupport::await(testsupport::app().settings().setSetting(QStringLiteral("voice_input_profile"),
                                                                    QStringLiteral("standard")));
        if (beforeSignIn)
            beforeSignIn();
        if (!signIn(ada))
            return QStringLiteral("the owner did not sign in");
        if (!engine())
            return QStringLiteral("the home window has no voice engine");
        member = std::make_unique<svctest::SecondClient>();
        // The member sits at another machine: what it plays does not reach the owner's speakers
        // (whose sound a screen share takes).
        if (!member->start(privateSound ? QStringList{QStringLiteral("PULSE_SINK=other_speakers")} : QStringList{}))
            return QStringLiteral("VEBRIN_CHAT_DRIVER names no driver");
        return QString();
    }

    // The owner in "Voice" by a click on its row; the member in "Voice" through the driver's
    // engine with its `memberHz` tone. Empty when both are in and hear each other; else why not.
    // `beforeSignIn` as for ownerSignedIn.
    QString bothInVoice(const std::function<void()> &beforeSignIn = {})
    {
        if (const QString failed = ownerSignedIn(beforeSignIn); !failed.isEmpty())
            return failed;
        if (!svctest::spinUntil([&] { return home()->rail()->shownOrder().contains(serverId); }) ||
            !testsupport::clickTile(home(), serverId) ||
            !svctest::spinUntil([&] { return testsupport::hasChannelRow(home(), voiceId); }) ||
            !testsupport::clickChannelRow(home(), voiceId))
            return QStringLiteral("the voice channel's row was not there to click");
        if (!svctest::spinUntil([&] { return engine()->isConnected() && !engine()->isJoining() && engine()->room(); },
                                svctest::kPatienceMs))
            return QStringLiteral("the owner did not get into the voice channel");

        if (!member->signIn(fx->base(), bob, Json{{"community_url", apiUrl}, {"channel_id", textId}}))
            return QStringLiteral("the member did not sign in");
        const auto joined =
            ask(Json{{"cmd", "voice_connect"}, {"channel_id", voiceId}, {"tone_hz", memberHz}}, "voice_connected");
        if (!joined || !joined->value("ok", false))
            return whole(QStringLiteral("the member did not get in: ") + why());
        if (!ownerHearsMember())
            return whole(QStringLiteral("the owner does not hear the member: ") + why());
        if (!memberHearsOwner())
            return whole(QStringLiteral("the member does not hear the owner: ") + why());
        return QString();
    }

    // Ends what a row started: the member first, then the windows, the service, the half.
    void endRoom()
    {
        if (member)
            member->command(Json{{"cmd", "voice_disconnect"}});
        member.reset();
        // Leaving closed the connections through the half, and so does the session's call as it
        // ends here (it outlives the windows): their answers come before the half goes.
        nav.reset();
        if (fx) {
            testsupport::app().session().voice().end();
            svctest::spinUntil([] { return testsupport::app().media().pendingCalls() == 0; }, 5000);
        }
        stopService();
        m_half.reset();
        m_server.reset();
        memberHz = kMemberHz;
        ownerMic.clear();
        ownerHz = kOwnerHz;
        ownerHzSpread = 2;
        soundModules.clear();
        loadedModules.clear();
        serviceOptions = {};
    }
};

} // namespace voicee2e
