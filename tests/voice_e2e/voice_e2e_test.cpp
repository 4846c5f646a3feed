// A voice channel end to end: the owner in the program's windows (its voice engine on a test
// native half, a 440 Hz tone for a microphone), a member on the chat driver's voice engine (660
// Hz) in its own process, the local service as the authority of a real media server with a
// private sound server. Each hears the other; mute and deafen silence within 300 ms and sound
// comes back after; the member at half volume is 6 dB down at the owner; a server mute silences
// the member though it still sends; moved to another channel, the member follows; the owner's
// leave reaches the service and the member.
#include <QLabel>
#include <QToolButton>
#include <QtTest>

#include <cmath>

#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/dm/dm_service.h"
#include "features/dm/dm_call_views.h"
#include "core/base/async.h"
#include "core/home/home_controller.h"
#include "core/media/plugin/media_plugin.h"
#include "core/services/settings_service.h"
#include "core/services/voice_volumes.h"
#include "core/voice/voice_engine.h"
#include "gst_native_half.h"
#include "home/channel_driver.h"
#include "localsvc/second_client.h"
#include "media_authority.h"
#include "media_harness.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::click;
using testsupport::clickChannelRow;
using testsupport::clickTile;
using testsupport::hasChannelRow;

namespace {

constexpr int kOwnerHz = 440;
constexpr int kMemberHz = 660;
constexpr double kSilentRms = 0.001; // -60 dBFS
constexpr int kFrame = 960;          // 20 ms at 48 kHz

double frequencyOf(const std::vector<float> &s)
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

double rmsOf(const float *s, std::size_t n)
{
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += double(s[i]) * double(s[i]);
    return n == 0 ? 0.0 : std::sqrt(sum / double(n));
}

std::shared_ptr<media::GstNativeHalf> testHalf()
{
    media::GstNativeHalf::Options options;
    options.testDevices = true;
    return std::make_shared<media::GstNativeHalf>(options);
}

} // namespace

class TestVoiceEndToEnd : public QObject, private testsupport::ChannelDriver
{
    Q_OBJECT

    std::shared_ptr<media::GstNativeHalf> m_half;
    std::unique_ptr<testsupport::MediaHarness> m_server;
    std::unique_ptr<SecondClient> member;
    Account ada, bob;
    QString adaId, bobId, serverId, apiUrl, voiceId, loungeId, textId;

    voice::VoiceEngine *engine() const
    {
        return home() ? dynamic_cast<voice::VoiceEngine *>(&home()->controller().voice()) : nullptr;
    }

    struct Heard
    {
        double hz = 0;
        double rms = 0;
        qint64 played = 0;
    };
    // The last `ms` of what `identity` played at the owner.
    Heard ownerHears(const QString &identity, int ms) const { return ownerHearsSamples(identity, std::size_t(ms) * 48); }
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
    bool ownerHearsMember(int ms = kPatienceMs) const
    {
        qint64 played = ownerHears(bobId, 20).played;
        bool heard = false;
        return spinUntil(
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
                heard = std::abs(h.hz - kMemberHz) <= 2 && h.rms > 0.01;
                return heard;
            },
            ms);
    }
    // The member's sound stops at the owner within `ms`: silent, or nothing played any more.
    bool memberSilentAtOwner(int ms) const
    {
        qint64 played = ownerHears(bobId, 20).played;
        QElapsedTimer still;
        still.start();
        return spinUntil(
            [&] {
                const Heard h = ownerHears(bobId, 20);
                if (h.played != played) {
                    played = h.played;
                    still.restart();
                }
                return h.played == 0 || h.rms < kSilentRms || still.elapsed() >= 150;
            },
            ms);
    }
    // Milliseconds until the member's sound stops at the owner (silent 20 ms frames, or nothing
    // more played), looked for up to `limit` ms; -1 when it goes on.
    qint64 msUntilMemberSilent(int limit) const
    {
        QElapsedTimer since;
        since.start();
        qint64 played = ownerHears(bobId, 20).played;
        qint64 lastPlayedAt = 0;
        qint64 onset = -1;
        spinUntil(
            [&] {
                const Heard h = ownerHears(bobId, 20);
                const qint64 now = since.elapsed();
                if (h.played != played) {
                    played = h.played;
                    lastPlayedAt = now;
                }
                if (onset >= 0)
                    return true;
                if (h.played == 0 || h.rms < kSilentRms)
                    onset = now;
                else if (now - lastPlayedAt >= 150)
                    onset = lastPlayedAt;
                return onset >= 0;
            },
            limit);
        return onset;
    }
    QAbstractButton *control(const char *name) const { return find<QAbstractButton>(QString::fromLatin1(name)); }

    // The member's next report of the owner after `from`: what a second of it held.
    std::optional<Json> memberReportSince(qsizetype from) const
    {
        std::optional<Json> found;
        spinUntil(
            [&] {
                for (qsizetype i = from; i < member->events.size(); ++i) {
                    const Json &e = member->events[i];
                    if (e.value("event", std::string()) == "voice_heard" &&
                        e.value("identity", std::string()) == adaId.toStdString()) {
                        found = e;
                        return true;
                    }
                }
                return false;
            },
            kPatienceMs);
        return found;
    }
    bool memberHearsOwner() const
    {
        return spinUntil(
            [&] {
                for (const Json &e : member->events)
                    if (e.value("event", std::string()) == "voice_heard" &&
                        e.value("identity", std::string()) == adaId.toStdString() &&
                        std::abs(e.value("hz", 0.0) - kOwnerHz) <= 2 && e.value("silent", 1.0) < 0.05)
                        return true;
                return false;
            },
            kPatienceMs);
    }
    // The member's newest record line.
    std::optional<Json> memberState() const
    {
        for (auto it = member->events.crbegin(); it != member->events.crend(); ++it)
            if (it->value("event", std::string()) == "voice_state")
                return *it;
        return std::nullopt;
    }
    std::optional<Json> ask(const Json &line, const char *answer)
    {
        const qsizetype from = member->events.size();
        member->command(line);
        std::optional<Json> found;
        spinUntil(
            [&] {
                for (qsizetype i = from; i < member->events.size(); ++i)
                    if (member->events[i].value("event", std::string()) == answer) {
                        found = member->events[i];
                        return true;
                    }
                return false;
            },
            kPatienceMs);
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
                out += QStringLiteral(" [track %1 of %2: %3 played]").arg(t.trackId, t.identity).arg(m_half->remoteAudioSampleCount(t.trackId));
        return out;
    }

    // Logs all of `text` (a failure's message is cut short) and gives its end.
    static QString whole(const QString &text)
    {
        qWarning().noquote() << text;
        return text.right(400);
    }

    // The media server and the local service, the owner's community with "Voice" and "Lounge" and
    // the member in it, the owner signed in in the window with a 440 Hz microphone. Empty when all
    // is there; "skip: ..." without a media server; else why not.
    QString ownerSignedIn()
    {
        m_server = std::make_unique<testsupport::MediaHarness>();
        if (!m_server->available())
            return QStringLiteral("skip: ") + m_server->why();
        QFile env(m_server->envFile());
        if (env.open(QIODevice::ReadOnly))
            for (const QByteArray &line : env.readAll().split('\n'))
                if (line.startsWith("PULSE_SERVER="))
                    qputenv("PULSE_SERVER", line.mid(13));
        localsvc::Options options;
        options.media = localsvc::JanusEndpoints::fromEnvFile(m_server->envFile());
        if (!startService(options))
            return QStringLiteral("the local service did not start");
        // The program's media half, on the session's own context.
        m_half = testHalf();
        testsupport::app().media().install(m_half);
        ada = fx->signUp(QStringLiteral("ada"));
        bob = fx->signUp(QStringLiteral("bob"));
        adaId = fx->userId(ada);
        bobId = fx->userId(bob);
        std::tie(serverId, apiUrl) = makeCommunity(ada, QStringLiteral("Demo"));
        textId = *json::text(request("GET", apiUrl + QStringLiteral("/channels"), std::nullopt, ada.access)
                                 .body["channels"][0]["id"]);
        const auto voiceChannel = [&](const char *name) {
            return *json::text(
                request("POST", apiUrl + QStringLiteral("/channels"), Json{{"name", name}, {"type", "voice"}}, ada.access)
                    .body["id"]);
        };
        voiceId = voiceChannel("Voice");
        loungeId = voiceChannel("Lounge");
        joinCommunity(apiUrl, ada, bob);
        if (!spinUntil([&] { return fx->service->mediaAuthority().available(); }, 10000))
            return QStringLiteral("the media authority did not come up");

        testsupport::await(testsupport::app().settings().setVoiceInputDeviceId(
            QStringLiteral("test:tone:%1").arg(kOwnerHz)));
        // Noise isolation would take a steady tone for noise.
        testsupport::await(testsupport::app().settings().setSetting(QStringLiteral("voice_input_profile"),
                                                                    QStringLiteral("standard")));
        if (!signIn(ada))
            return QStringLiteral("the owner did not sign in");
        if (!engine())
            return QStringLiteral("the home window has no voice engine");
        member = std::make_unique<SecondClient>();
        if (!member->start())
            return QStringLiteral("VEBRIN_CHAT_DRIVER names no driver");
        return QString();
    }

    // The owner in "Voice" by a click on its row; the member in "Voice" through the driver's
    // engine. Empty when both are in and hear each other; else why not.
    QString bothInVoice()
    {
        if (const QString failed = ownerSignedIn(); !failed.isEmpty())
            return failed;
        if (!spinUntil([&] { return home()->rail()->shownOrder().contains(serverId); }) || !clickTile(home(), serverId) ||
            !spinUntil([&] { return hasChannelRow(home(), voiceId); }) || !clickChannelRow(home(), voiceId))
            return QStringLiteral("the voice channel's row was not there to click");
        if (!spinUntil([&] { return engine()->isConnected() && !engine()->isJoining() && engine()->room(); },
                       kPatienceMs))
            return QStringLiteral("the owner did not get into the voice channel");

        if (!member->signIn(fx->base(), bob, Json{{"community_url", apiUrl}, {"channel_id", textId}}))
            return QStringLiteral("the member did not sign in");
        const auto joined = ask(Json{{"cmd", "voice_connect"}, {"channel_id", voiceId}, {"tone_hz", kMemberHz}},
                                "voice_connected");
        if (!joined || !joined->value("ok", false))
            return whole(QStringLiteral("the member did not get in: ") + why());
        if (!ownerHearsMember())
            return whole(QStringLiteral("the owner does not hear the member: ") + why());
        if (!memberHearsOwner())
            return whole(QStringLiteral("the member does not hear the owner: ") + why());
        return QString();
    }

    // The member signed in for direct messages, its calls followed, in one conversation with the
    // owner that the owner accepted. Empty when ready; else why not.
    QString inConversation(QString &conversationId)
    {
        if (const QString failed = ownerSignedIn(); !failed.isEmpty())
            return failed;
        if (!member->signIn(fx->base(), bob, Json::object(), "dm_sign_in"))
            return QStringLiteral("the member did not sign in");
        const auto opened = ask(Json{{"cmd", "dm_open"}, {"user_id", adaId}}, "dm_opened");
        conversationId = opened ? json::text(opened->value("conversation_id", Json())).value_or(QString()) : QString();
        if (conversationId.isEmpty())
            return QStringLiteral("no conversation");
        if (request("POST", fx->base() + "/dm/conversations/" + conversationId + "/accept", Json::object(), ada.access)
                .status != 200)
            return QStringLiteral("the owner could not accept the conversation");
        if (!ask(Json{{"cmd", "voice_start"}}, "voice_started"))
            return QStringLiteral("the member's calls are not followed");
        return QString();
    }
    // The call lines the member heard in the conversation: "missed" or "answered", in order.
    QStringList callLines() const
    {
        QStringList lines;
        for (const Json &e : member->events) {
            const Json *frame = json::member(e, "frame");
            const Json *message = frame ? json::member(*frame, "message") : nullptr;
            const Json *kind = message ? json::member(*message, "kind") : nullptr;
            const Json *meta = message ? json::member(*message, "meta") : nullptr;
            const Json *missed = meta ? json::member(*meta, "missed") : nullptr;
            if (kind && json::text(*kind) == QStringLiteral("call") && missed && missed->is_boolean())
                lines << (missed->get<bool>() ? QStringLiteral("missed") : QStringLiteral("answered"));
        }
        return lines;
    }
    dm_view::IncomingCallCard *card() const
    {
        for (auto *found : home()->findChildren<dm_view::IncomingCallCard *>(QStringLiteral("dm_incoming_call")))
            if (found->isVisible())
                return found;
        return nullptr;
    }

private Q_SLOTS:
    void cleanup()
    {
        if (member)
            member->command(Json{{"cmd", "voice_disconnect"}});
        member.reset();
        // Leaving closed the connections through the half, and so does the voice engine of the
        // windows as they go: their answers come before the half goes.
        nav.reset();
        if (fx)
            spinUntil([] { return testsupport::app().media().pendingCalls() == 0; }, 5000);
        stopService();
        m_half.reset();
        m_server.reset();
    }

    void eachHearsTheOther()
    {
        const QString failed = bothInVoice();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        // Both lists show both members.
        QVERIFY(spinUntil([&] {
            const auto s = memberState();
            return s && s->value("members", Json::array()).size() == 2;
        }));
        QCOMPARE(engine()->state().participants.size(), 2);
        // The owner's link on loopback is graded from its statistics.
        QVERIFY(spinUntil(
            [&] {
                const auto q = engine()->state().connectionQualities.value(adaId, voice::ConnectionQuality::Unknown);
                return q == voice::ConnectionQuality::Excellent || q == voice::ConnectionQuality::Good;
            },
            10000));
    }

    // The owner's deafen button and the member's mute silence the member at the owner within
    // 300 ms; the owner's mute silences the owner at the member; each comes back after.
    void muteAndDeafenSilenceAndComeBack()
    {
        const QString failed = bothInVoice();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QAbstractButton *deafen = control("voice-room-deafen");
        QAbstractButton *mic = control("voice-room-mic");
        QVERIFY(deafen && mic);

        click(deafen);
        const qint64 deafened = msUntilMemberSilent(2000);
        QVERIFY2(deafened >= 0 && deafened <= 300, qPrintable(QString::number(deafened)));
        QVERIFY(engine()->isDeafened());
        click(deafen);
        QVERIFY2(ownerHearsMember(5000), qPrintable(why()));

        QVERIFY(ask(Json{{"cmd", "voice_mute"}, {"muted", true}}, "voice_muted"));
        const qint64 muted = msUntilMemberSilent(2000);
        QVERIFY2(muted >= 0 && muted <= 300, qPrintable(QString::number(muted)));
        QVERIFY(ask(Json{{"cmd", "voice_mute"}, {"muted", false}}, "voice_muted"));
        QVERIFY2(ownerHearsMember(5000), qPrintable(why()));

        // The member's reports cover a second each: a report that began after the mute is silent.
        click(mic);
        QVERIFY(!engine()->isMicEnabled());
        QTest::qWait(1300);
        const auto quiet = memberReportSince(member->events.size());
        QVERIFY(quiet);
        QVERIFY2(quiet->value("silent", 0.0) >= 0.98 || quiet->value("rms", 1.0) < kSilentRms,
                 qPrintable(QString::fromStdString(quiet->dump())));
        click(mic);
        QVERIFY(engine()->isMicEnabled());
        const qsizetype back = member->events.size();
        QVERIFY(spinUntil(
            [&] {
                for (qsizetype i = back; i < member->events.size(); ++i) {
                    const Json &e = member->events[i];
                    if (e.value("event", std::string()) == "voice_heard" &&
                        e.value("identity", std::string()) == adaId.toStdString() &&
                        std::abs(e.value("hz", 0.0) - kOwnerHz) <= 2 && e.value("silent", 1.0) < 0.5)
                        return true;
                }
                return false;
            },
            kPatienceMs));
    }

    // A burst of volume changes for the member ends at half: 6 dB down at the owner, saved once.
    void theMembersVolumeIsHalvedAndSavedOnce()
    {
        const QString failed = bothInVoice();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        auto saves = std::make_shared<int>(0); // the observer may outlive a failed check
        fx->service->setRequestObserver([saves](const localsvc::HttpRequest &request, const localsvc::HttpResponse &) {
            if (request.method == "PUT" && request.path.endsWith("/settings/voice/volumes"))
                ++*saves;
        });
        QTest::qWait(1200);
        const double before = ownerHears(bobId, 1000).rms;
        QVERIFY(before > 0.01);
        for (const double volume : {0.8, 0.6, 0.5})
            engine()->setUserVolume(bobId, volume);
        QTest::qWait(1500);
        const double after = ownerHears(bobId, 1000).rms;
        const double db = 20 * std::log10(after / before);
        QVERIFY2(std::abs(db + 6.02) <= 1.5, qPrintable(QString::number(db)));
        QVERIFY(spinUntil([&] { return *saves >= 1; }));
        QTest::qWait(700); // past the save's 500 ms: a second one would be out by now
        QCOMPARE(*saves, 1);
    }

    // The owner's server mute silences the member though its microphone stays on; moved to
    // "Lounge", the member follows and leaves the owner's room.
    void serverMuteSilencesAndAMoveIsFollowed()
    {
        const QString failed = bothInVoice();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        engine()->serverMuteMember(bobId, true);
        QVERIFY2(spinUntil([&] {
            const auto s = memberState();
            return s && s->value("server_muted", false);
        }),
                 qPrintable(why()));
        QVERIFY(msUntilMemberSilent(3000) >= 0);
        // The server's mute makes the owner's room subscribe to the member again, and the new
        // subscription may still play a few hundred ms of what was sent before: past that, nothing.
        QTest::qWait(1500);
        QVERIFY2(!ownerHearsMember(2000), qPrintable(whole(why())));
        engine()->serverMuteMember(bobId, false);
        QVERIFY(spinUntil([&] {
            const auto s = memberState();
            return s && !s->value("server_muted", true);
        }));

        QCOMPARE(request("POST", apiUrl + QStringLiteral("/voice/move"),
                         Json{{"user_id", bobId}, {"channel_id", loungeId}}, ada.access)
                     .status,
                 200);
        QVERIFY(member->waitFor("voice_moved", "channel_id", loungeId));
        QVERIFY2(spinUntil(
                     [&] {
                         const auto s = memberState();
                         return s && s->value("connected", false) && !s->value("connecting", true) &&
                                json::text(s->value("channel_id", Json())) == loungeId;
                     },
                     kPatienceMs),
                 qPrintable(why()));
        QVERIFY(spinUntil([&] { return engine()->state().participants.size() == 1; }, kPatienceMs));
    }

    // The leave button: the owner's seat is gone from the channel, one leave beacon goes to the
    // community the join used, and the member sees the owner leave the room.
    void leavingEndsTheSeatWithOneBeacon()
    {
        const QString failed = bothInVoice();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const auto seated = [&] {
            const Raw presence = request("GET", apiUrl + QStringLiteral("/voice/presence"), std::nullopt, bob.access);
            return QString::fromStdString(presence.body.dump()).contains(adaId);
        };
        QVERIFY(spinUntil(seated));
        auto beacons = std::make_shared<QList<QByteArray>>(); // the observer may outlive a failed check
        fx->service->setRequestObserver([beacons](const localsvc::HttpRequest &request, const localsvc::HttpResponse &) {
            if (request.path.endsWith("/voice/leave-beacon"))
                beacons->append(request.method + ' ' + request.path);
        });
        QAbstractButton *leave = control("voice-room-leave");
        QVERIFY(leave);
        click(leave);
        QVERIFY(spinUntil([&] { return !engine()->isConnected(); }));
        QVERIFY(spinUntil([&] { return !seated(); }, kPatienceMs));
        QVERIFY2(spinUntil(
                     [&] {
                         const auto s = memberState();
                         return s && s->value("members", Json::array()).size() == 1;
                     },
                     kPatienceMs),
                 qPrintable(why()));
        QVERIFY(spinUntil([&] { return !beacons->isEmpty(); }));
        QTest::qWait(500);
        const QByteArray path = QUrl(apiUrl).path().toUtf8() + "/voice/leave-beacon";
        QCOMPARE(*beacons, QList<QByteArray>{"POST " + path});
    }

    // The media server ends and starts again: the room view says it reconnects, and each hears
    // the other again within 10 s.
    void aRestartedServerIsReconnectedWithinTenSeconds()
    {
        const QString failed = bothInVoice();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QWidget *banner = find<QWidget>(QStringLiteral("voice-room-reconnecting"));
        QLabel *bannerText = find<QLabel>(QStringLiteral("voice-room-reconnecting-text"));
        QVERIFY(banner && bannerText);
        bool bannerShown = false;
        QMetaObject::Connection watching =
            connect(&engine()->voiceState(), &voice::VoiceStateRecord::changed, this, [&] {
                QApplication::processEvents();
                bannerShown = bannerShown || (banner->isVisible() && !bannerText->text().isEmpty() &&
                                              engine()->state().rejoining);
            });
        QElapsedTimer since;
        since.start();
        QVERIFY(m_server->restartServer());
        QVERIFY2(ownerHearsMember(10000), qPrintable(whole(why())));
        const qint64 back = since.elapsed();
        disconnect(watching);
        QVERIFY(bannerShown);
        QVERIFY2(back <= 10000, qPrintable(QString::number(back)));
        const qsizetype from = member->events.size();
        QVERIFY(spinUntil(
            [&] {
                for (qsizetype i = from; i < member->events.size(); ++i) {
                    const Json &e = member->events[i];
                    if (e.value("event", std::string()) == "voice_heard" &&
                        e.value("identity", std::string()) == adaId.toStdString() &&
                        std::abs(e.value("hz", 0.0) - kOwnerHz) <= 2 && e.value("silent", 1.0) < 0.5)
                        return true;
                }
                return false;
            },
            10000));
    }

    // The owner calls from the conversation: it rings the member, who answers, and each hears the
    // other; hung up, the call leaves its line.
    void aCallRingsTheMemberWhoAnswers()
    {
        QString conversation;
        const QString failed = inConversation(conversation);
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        SessionContext *session = home()->controller().session();
        QVERIFY(session);
        const std::optional<Conversation> talk = testsupport::await(session->dms().getOrCreateConversation(bobId));
        QVERIFY(talk && talk->id() == conversation);
        async::detach(home(), home()->controller().startDmCall(*talk, false), "test call");
        QVERIFY2(member->waitFor("voice_ringing", "conversation_id", conversation), qPrintable(why()));
        const auto answered = ask(Json{{"cmd", "voice_call"}, {"conversation_id", conversation}, {"tone_hz", kMemberHz}},
                                  "voice_connected");
        QVERIFY2(answered && answered->value("ok", false), qPrintable(whole(why())));
        QVERIFY2(ownerHearsMember(), qPrintable(whole(why())));
        QVERIFY2(memberHearsOwner(), qPrintable(whole(why())));

        testsupport::await(engine()->leaveVoice());
        QVERIFY(ask(Json{{"cmd", "voice_disconnect"}}, "voice_disconnected"));
        QVERIFY2(spinUntil([&] { return callLines() == QStringList{QStringLiteral("answered")}; }, kPatienceMs),
                 qPrintable(callLines().join(u',')));
    }

    // The member's call that nobody answers rings the owner's card; the member hangs up and the
    // call ends with a missed-call line.
    void anUnansweredCallRingsTheCardThenIsMissed()
    {
        QString conversation;
        const QString failed = inConversation(conversation);
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const auto calling = ask(Json{{"cmd", "voice_call"}, {"conversation_id", conversation}, {"tone_hz", kMemberHz}},
                                 "voice_connected");
        QVERIFY2(calling && calling->value("ok", false), qPrintable(whole(why())));
        QVERIFY(spinUntil([&] { return card() != nullptr; }, kPatienceMs));
        QVERIFY(ask(Json{{"cmd", "voice_disconnect"}}, "voice_disconnected"));
        QVERIFY(spinUntil([&] { return !card(); }, kPatienceMs));
        QVERIFY2(spinUntil([&] { return callLines() == QStringList{QStringLiteral("missed")}; }, kPatienceMs),
                 qPrintable(callLines().join(u',')));
        QVERIFY(!engine()->isConnected());
    }
};

VEBRIN_TEST(TestVoiceEndToEnd)
#include "voice_e2e_test.moc"
