// Two members of a voice channel's media room over a real media server (scripts/media through
// testsupport::MediaHarness, a private sound server) and the local service as its authority: ada
// on the program's media stack in this process, bob on the chat driver's in its own. They hear
// each other's tone, see talking marks, carry room data and video; the service's verdicts silence
// a feed; a dropped socket is claimed back; after a restart of the server the token still works.
#include <QTcpServer>
#include <QTcpSocket>

#include "community_socket.h"
#include "core/media/plugin/media_plugin.h"
#include "localsvc/janus_feed.h"
#include "localsvc/second_client.h"
#include "media_authority.h"
#include "media_harness.h"
#include "media_member.h"
#include "test_registry.h"
#include "time_scale.h"

using namespace svctest;
using e2e::MediaMember;
using media::room::Room;

namespace {

constexpr int kAdaHz = 440;
constexpr int kBobHz = 660;

// Passes the bytes of every connection to `target` and back; drop() cuts them all.
class Relay : public QObject
{
public:
    explicit Relay(const QUrl &target) : m_target(target)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *in = m_server.nextPendingConnection()) {
                auto *out = new QTcpSocket(in);
                connect(in, &QTcpSocket::readyRead, out, [in, out] {
                    if (out->state() == QAbstractSocket::ConnectedState)
                        out->write(in->readAll());
                });
                connect(out, &QTcpSocket::connected, in, [in, out] { out->write(in->readAll()); });
                connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
                connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
                connect(out, &QTcpSocket::disconnected, in, [in] { in->disconnectFromHost(); });
                out->connectToHost(QHostAddress::LocalHost, quint16(m_target.port()));
                m_open << in;
            }
        });
    }
    QUrl url() const
    {
        QUrl u = m_target;
        u.setPort(m_server.serverPort());
        return u;
    }
    void drop()
    {
        for (const QPointer<QTcpSocket> &in : std::exchange(m_open, {}))
            if (in)
                in->abort();
    }

private:
    QUrl m_target;
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_open;
};

struct Grant
{
    int status = 0;
    QUrl url;
    QString token;
};

// A voice channel with ada as owner and bob as member: ada on this process's media stack, bob on
// the chat driver, signed in to the community.
struct VoiceRoom
{
    testsupport::MediaHarness media;
    std::unique_ptr<ServiceFixture> fx;
    Account ada, bob;
    Account boss; // who owns the community: ada, or a third account that only moderates
    QString api, voice, text, adaId, bobId;
    Clock clock{[] { return QDateTime::currentMSecsSinceEpoch(); }};
    std::unique_ptr<media::MediaPlugin> plugin;
    std::unique_ptr<MediaMember> member;
    SecondClient driver;

    // `adaIsMember`: a third account owns the community, so that ada may be sanctioned.
    QString setUp(bool adaIsMember = false)
    {
        if (!media.available())
            return media.why();
        QFile env(media.envFile());
        if (env.open(QIODevice::ReadOnly))
            for (const QByteArray &line : env.readAll().split('\n'))
                if (line.startsWith("PULSE_SERVER="))
                    qputenv("PULSE_SERVER", line.mid(13));
        localsvc::Options options;
        options.media = localsvc::JanusEndpoints::fromEnvFile(media.envFile());
        fx = std::make_unique<ServiceFixture>(options);
        ada = fx->signUp(QStringLiteral("ada"));
        bob = fx->signUp(QStringLiteral("bob"));
        adaId = fx->userId(ada);
        bobId = fx->userId(bob);
        boss = adaIsMember ? fx->signUp(QStringLiteral("olga")) : ada;
        const Raw created = request("POST", fx->base() + QStringLiteral("/servers"),
                                    Json{{"name", "Media"}, {"api_url", ""}, {"is_public", false}}, boss.access);
        api = *json::text(created.body["server"]["api_url"]);
        text = *json::text(
            request("GET", api + QStringLiteral("/channels"), std::nullopt, boss.access).body["channels"][0]["id"]);
        voice = *json::text(
            request("POST", api + QStringLiteral("/channels"), Json{{"name", "Lounge"}, {"type", "voice"}}, boss.access)
                .body["id"]);
        const Raw invite = request("POST", api + QStringLiteral("/invites"), Json::object(), boss.access);
        request("POST", api + QStringLiteral("/members/join"), Json{{"code", invite.body["code"]}}, bob.access);
        if (adaIsMember)
            request("POST", api + QStringLiteral("/members/join"), Json{{"code", invite.body["code"]}}, ada.access);
        if (!spinUntil([&] { return fx->service->mediaAuthority().available(); }, 10000))
            return QStringLiteral("the media authority did not come up");
        if (!driver.start())
            return QStringLiteral("VEBRIN_CHAT_DRIVER names no driver");
        if (!driver.signIn(fx->base(), bob,
                           Json{{"community_url", api.toStdString()}, {"channel_id", text.toStdString()}}))
            return QStringLiteral("the driver did not sign in");
        plugin = std::make_unique<media::MediaPlugin>(testsupport::app().timers(), clock);
        member = std::make_unique<MediaMember>(*plugin, testsupport::app().timers());
        return QString();
    }
    ~VoiceRoom()
    {
        member.reset(); // before the server goes
        // Leaving closed the connections through the half: their answers come before it goes.
        if (plugin)
            spinUntil([&] { return plugin->pendingCalls() == 0; }, 5000);
        plugin.reset();
    }

    Grant grant(const Account &who)
    {
        const Raw r =
            request("POST", api + QStringLiteral("/livekit/token"),
                    Json{{"room", QStringLiteral("channel_") + voice}, {"username", who.username}}, who.access);
        return Grant{r.status, QUrl(json::text(r.body.value("url", Json())).value_or(QString())),
                     json::text(r.body.value("token", Json())).value_or(QString())};
    }
    bool adaJoins(const Grant &g, const QUrl &via = QUrl())
    {
        QSignalSpy connected(&member->room(), &Room::connected);
        const QString why = testsupport::await(member->join(via.isValid() ? via : g.url, g.token, kAdaHz, false));
        return why.isEmpty() && spinUntil([&] { return connected.count() == 1; }, kPatienceMs);
    }
    bool bobJoins(bool camera)
    {
        const qsizetype from = driver.events.size();
        driver.command(
            Json{{"cmd", "media_join"}, {"channel_id", voice.toStdString()}, {"tone_hz", kBobHz}, {"camera", camera}});
        return spinUntil([&] { return stateSince(from, "connected"); }, kPatienceMs);
    }
    bool stateSince(qsizetype from, const char *state) const
    {
        for (qsizetype i = from; i < driver.events.size(); ++i)
            if (driver.events[i].value("event", std::string()) == "media_state" &&
                driver.events[i].value("state", std::string()) == state)
                return true;
        return false;
    }
    // The audio packets ada's subscriptions received so far.
    qint64 adaPackets()
    {
        qint64 sum = 0;
        for (const media::room::ReceiveCounters &c : testsupport::await(member->links().receiveStats()))
            sum += c.packetsReceived;
        return sum;
    }
    // Once ada's audio packets stop coming: when the last one came, in ms after `since` started,
    // and how many came after it started; nullopt while they still come after `ms`.
    struct Cut
    {
        qint64 lastPacketMs = 0;
        qint64 packets = 0;
    };
    std::optional<Cut> adaCutOff(const QElapsedTimer &since, qint64 before, int ms)
    {
        qint64 last = before, counted = 0, lastMs = 0;
        QElapsedTimer still;
        still.start();
        const bool stopped = spinUntil(
            [&] {
                const qint64 now = adaPackets();
                if (now > last) {
                    counted += now - last;
                    lastMs = since.elapsed();
                    still.restart();
                }
                last = now;
                // A whole second without a packet: the room's sound no longer reaches ada.
                return still.elapsed() >= 1000;
            },
            ms);
        if (!stopped)
            return std::nullopt;
        return Cut{lastMs, counted};
    }
    // ada hears bob's tone now.
    bool adaHearsBob(int ms = kPatienceMs)
    {
        return spinUntil(
            [&] {
                const MediaMember::Heard h = member->heard(bobId, 200);
                return std::abs(h.hz - kBobHz) <= 2 && h.rms > 0.01;
            },
            ms);
    }
    QString whatAdaHears()
    {
        const MediaMember::Heard h = member->heard(bobId, 200);
        return QStringLiteral("members %1, bob %2: %3 Hz, rms %4, %5 played")
                   .arg(member->remoteIdentities().join(u','), bobId)
                   .arg(h.hz)
                   .arg(h.rms)
                   .arg(h.played) +
               QStringLiteral("; participants %1; driver: ").arg(member->room().participants().size()) + [&] {
                   QString out;
                   for (const Json &e : driver.events)
                       if (e.value("event", std::string()) != "media_heard")
                           out += QString::fromStdString(e.dump()) + u' ';
                   return out;
               }();
    }
    // bob's feed is silent at ada: no sound, or none played any more.
    bool bobSilentAtAda(int ms)
    {
        qint64 played = member->heard(bobId, 20).played;
        QElapsedTimer still;
        still.start();
        return spinUntil(
            [&] {
                const MediaMember::Heard h = member->heard(bobId, 20);
                if (h.played != played) {
                    played = h.played;
                    still.restart();
                }
                return h.played == 0 || h.rms < MediaMember::kSilentRms || still.elapsed() >= 150;
            },
            ms);
    }
};

} // namespace

class TestMediaRoomEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Refused without CONNECT, then in: both hear the other's tone for 10 s, see talking start
    // and end, carry room data with its sender, and ada sees bob's camera.
    void twoMembersHearSeeAndTalk()
    {
        VoiceRoom r;
        if (const QString why = r.setUp(); !why.isEmpty())
            QSKIP(qPrintable(why));

        const QString overrides = r.api + QStringLiteral("/channels/%1/overrides").arg(r.voice);
        QCOMPARE(request("PUT", overrides,
                         Json{{"target_type", "member"}, {"target_id", r.bobId}, {"allow", 0}, {"deny", 0x80}},
                         r.ada.access)
                     .status,
                 200);
        r.driver.command(Json{{"cmd", "media_join"}, {"channel_id", r.voice.toStdString()}, {"tone_hz", kBobHz}});
        const auto refused = r.driver.waitFor("media_error");
        QVERIFY(refused);
        QCOMPARE((*refused)["status"], Json(403));
        // CONNECT back, and the stream right for his camera.
        QCOMPARE(request("PUT", overrides,
                         Json{{"target_type", "member"}, {"target_id", r.bobId}, {"allow", 0x80 | 0x4000}, {"deny", 0}},
                         r.ada.access)
                     .status,
                 200);

        QVERIFY(r.adaJoins(r.grant(r.ada)));
        QVERIFY(r.bobJoins(true));
        QVERIFY2(r.adaHearsBob(), qPrintable(r.whatAdaHears()));

        // bob hears ada: a full second of her tone.
        QVERIFY(spinUntil(
            [&] {
                for (const Json &e : r.driver.events)
                    if (e.value("event", std::string()) == "media_heard" && e.value("played", 0) >= 48000 &&
                        std::abs(e.value("hz", 0.0) - kAdaHz) <= 2)
                        return true;
                return false;
            },
            kPatienceMs));
        // Then ten seconds of each tone at the other end, in one-second looks.
        const qsizetype from = r.driver.events.size();
        int silentFrames = 0, frames = 0;
        for (int second = 0; second < 10; ++second) {
            QTest::qWait(1000); // measured over real time: each look hears the second before it
            const MediaMember::Heard h = r.member->heard(r.bobId, 1000);
            QVERIFY2(std::abs(h.hz - kBobHz) <= 2, qPrintable(QString::number(h.hz)));
            silentFrames += qRound(h.silentFraction * 50);
            frames += 50;
        }
        QVERIFY2(silentFrames * 100 < frames, qPrintable(QString::number(silentFrames)));
        std::vector<Json> bobHeard;
        for (qsizetype i = from; i < r.driver.events.size(); ++i)
            if (r.driver.events[i].value("event", std::string()) == "media_heard" &&
                r.driver.events[i].value("identity", std::string()) == r.adaId.toStdString())
                bobHeard.push_back(r.driver.events[i]);
        QVERIFY2(bobHeard.size() >= 9, qPrintable(QString::number(bobHeard.size())));
        double bobSilent = 0;
        for (const Json &e : bobHeard) {
            QVERIFY2(std::abs(e["hz"].get<double>() - kAdaHz) <= 2, e.dump().c_str());
            bobSilent += e["silent"].get<double>();
        }
        QVERIFY2(bobSilent / double(bobHeard.size()) < 0.01, qPrintable(QString::number(bobSilent)));

        // What ada's connection says of itself: her microphone's level (the tone, -13.5 dBov) and,
        // from the server's receiver reports, a loopback round trip.
        const std::optional<double> level = testsupport::await(r.member->links().localAudioLevel());
        QVERIFY2(level && std::abs(*level - 0.21) < 0.03, qPrintable(QString::number(level.value_or(-1))));
        const media::room::LinkQuality quality = testsupport::await(r.member->links().quality());
        QVERIFY2(quality.roundTripMs && *quality.roundTripMs < testsupport::scaledMs(100),
                 qPrintable(QString::number(quality.roundTripMs.value_or(-1))));
        QVERIFY(quality.lossFraction.value_or(0) < 0.05);

        // Talking: bob's mark ends within 1.5 s of his mute and comes back within 1.5 s of the sound.
        QVERIFY(spinUntil([&] { return r.member->room().activeSpeakers().contains(r.bobId); },
                          testsupport::scaledMs(3000)));
        for (const bool muted : {true, false}) {
            QElapsedTimer since;
            since.start();
            r.driver.command(Json{{"cmd", "media_mute"}, {"muted", muted}});
            QVERIFY(spinUntil([&] { return r.member->room().activeSpeakers().contains(r.bobId) != muted; },
                              testsupport::scaledMs(3000)));
            QVERIFY2(since.elapsed() <= testsupport::scaledMs(1500), qPrintable(QString::number(since.elapsed())));
        }
        QVERIFY(r.driver.waitFor("media_talking"));

        // Room data both ways, with who sent it.
        QSignalSpy data(&r.member->room(), &Room::dataReceived);
        QVERIFY(r.member->sendData(QStringLiteral("vebrin.bubbles.v1"), QStringLiteral("{\"swing\":1}")));
        const auto got = r.driver.waitFor("media_data", "topic", QStringLiteral("vebrin.bubbles.v1"));
        QVERIFY(got);
        QCOMPARE((*got)["payload"], Json("{\"swing\":1}"));
        QCOMPARE((*got)["sender"], Json(r.adaId.toStdString()));
        // Back the other way; a second try when the first went missing (it does, now and then,
        // on its way through the server).
        for (int attempt = 0; attempt < 3 && data.isEmpty(); ++attempt) {
            r.driver.command(Json{{"cmd", "media_data"}, {"topic", "t.back"}, {"payload", "hi"}});
            spinUntil([&] { return data.count() >= 1; }, 3000);
        }
        QVERIFY(!data.isEmpty());
        QCOMPARE(data[0][0].toString(), QStringLiteral("t.back"));
        QCOMPARE(data[0][1].toString(), QStringLiteral("hi"));
        QCOMPARE(data[0][2].toString(), r.bobId);

        // bob's camera at ada.
        QVERIFY(spinUntil([&] { return r.member->fps(r.bobId, 2000) >= 13; }, kPatienceMs));
    }

    // What the service decides reaches the feed: a voice disconnect kicks it, a server mute
    // stops its sound; either way ada hears nothing of bob within a second.
    void verdictsSilenceTheFeed_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("disconnected from voice") << "disconnect";
        QTest::newRow("server mute") << "server-mute";
    }
    void verdictsSilenceTheFeed()
    {
        QFETCH(QString, action);
        VoiceRoom r;
        if (const QString why = r.setUp(); !why.isEmpty())
            QSKIP(qPrintable(why));
        r.driver.command(Json{{"cmd", "voice_join"}, {"channel_id", r.voice.toStdString()}});
        QVERIFY(r.driver.waitFor("voice_sent"));
        QVERIFY(spinUntil([&] {
            const Json seats = request("GET", r.api + QStringLiteral("/voice/presence"), std::nullopt, r.ada.access)
                                   .body["channels"][r.voice.toStdString()];
            return seats.is_array() && !seats.empty();
        }));
        QVERIFY(r.adaJoins(r.grant(r.ada)));
        QVERIFY(r.bobJoins(false));
        QVERIFY2(r.adaHearsBob(), qPrintable(r.whatAdaHears()));

        const qsizetype from = r.driver.events.size();
        QElapsedTimer since;
        since.start();
        Json body{{"user_id", r.bobId.toStdString()}};
        if (action == u"server-mute")
            body["muted"] = true;
        QCOMPARE(request("POST", r.api + QStringLiteral("/voice/") + action, body, r.ada.access).status, 200);
        QVERIFY(r.bobSilentAtAda(testsupport::scaledMs(3000)));
        QVERIFY2(since.elapsed() <= testsupport::scaledMs(1000), qPrintable(QString::number(since.elapsed())));
        if (action == u"disconnect")
            QVERIFY(spinUntil([&] { return r.stateSince(from, "kicked"); }, kPatienceMs));
        else
            QVERIFY(!r.stateSince(from, "kicked")); // muted, still in the room
    }

    // A camera needs the stream right: without it the server mutes the seat's video, so ada
    // sees none of it while she hears two more seconds of bob.
    void cameraNeedsTheStreamRight_data()
    {
        QTest::addColumn<bool>("stream");
        QTest::newRow("with STREAM") << true;
        QTest::newRow("without STREAM") << false;
    }
    void cameraNeedsTheStreamRight()
    {
        QFETCH(bool, stream);
        VoiceRoom r;
        if (const QString why = r.setUp(); !why.isEmpty())
            QSKIP(qPrintable(why));
        if (stream)
            QCOMPARE(request("PUT", r.api + QStringLiteral("/channels/%1/overrides").arg(r.voice),
                             Json{{"target_type", "member"}, {"target_id", r.bobId}, {"allow", 0x4000}, {"deny", 0}},
                             r.ada.access)
                         .status,
                     200);
        QVERIFY(r.adaJoins(r.grant(r.ada)));
        QVERIFY(r.bobJoins(true));
        QVERIFY2(r.adaHearsBob(), qPrintable(r.whatAdaHears()));
        if (stream) {
            QVERIFY(spinUntil([&] { return r.member->fps(r.bobId, 2000) >= 13; }, kPatienceMs));
            return;
        }
        const qint64 played = r.member->heard(r.bobId, 20).played;
        QVERIFY(spinUntil([&] { return r.member->heard(r.bobId, 20).played >= played + 2 * 48000; }, kPatienceMs));
        QCOMPARE(r.member->fps(r.bobId, 2000), 0.0);
    }
    // A seat's share and camera flags are what its member says only as far as the media server
    // sees it published: ada says both while sending only her camera (or nothing but sound).
    // Another seat's camera is no proof of hers; bob, watching, is told when her camera is seen.
    void seatFlagsFollowWhatIsSent_data()
    {
        QTest::addColumn<bool>("camera");
        QTest::addColumn<bool>("bobCamera");
        QTest::addColumn<bool>("share");
        QTest::newRow("camera sent") << true << false << false;
        QTest::newRow("camera said, only sound sent") << false << false << false;
        QTest::newRow("only sound sent, bob sends his camera") << false << true << false;
        QTest::newRow("screen shared beside sound") << false << false << true;
    }
    void seatFlagsFollowWhatIsSent()
    {
        QFETCH(bool, camera);
        QFETCH(bool, bobCamera);
        QFETCH(bool, share);
        VoiceRoom r;
        if (const QString why = r.setUp(); !why.isEmpty())
            QSKIP(qPrintable(why));
        if (bobCamera)
            QCOMPARE(request("PUT", r.api + QStringLiteral("/channels/%1/overrides").arg(r.voice),
                             Json{{"target_type", "member"}, {"target_id", r.bobId}, {"allow", 0x4000}, {"deny", 0}},
                             r.ada.access)
                         .status,
                     200);
        CommunitySocket adaWs(r.api, r.ada.access);
        CommunitySocket bobWs(r.api, r.bob.access);
        QVERIFY(spinUntil([&] { return !adaWs.ofType("ready").isEmpty() && !bobWs.ofType("ready").isEmpty(); }));
        const std::string voice = r.voice.toStdString();
        adaWs.send(Json{{"type", "voice_join"}, {"channel_id", voice}});
        adaWs.send(Json{{"type", "voice_state_update"},
                        {"channel_id", voice},
                        {"mic_enabled", true},
                        {"screen_sharing", true},
                        {"camera_enabled", true}});
        const auto adaSeat = [&] {
            const Json seats = request("GET", r.api + QStringLiteral("/voice/presence"), std::nullopt, r.bob.access)
                                   .body["channels"][voice];
            if (seats.is_array())
                for (const Json &user : seats)
                    if (user.value("user_id", std::string()) == r.adaId.toStdString())
                        return user;
            return Json();
        };
        QVERIFY(spinUntil([&] { return adaSeat().value("mic_enabled", false); }));
        QCOMPARE(adaSeat()["camera_enabled"], Json(false)); // said, not sent yet

        const auto bobToldOfAdasCamera = [&] {
            for (const Json &f : bobWs.ofType("voice_presence_update"))
                for (const Json &user : f.value("users", Json::array()))
                    if (user.value("user_id", std::string()) == r.adaId.toStdString() &&
                        user.value("camera_enabled", false))
                        return true;
            return false;
        };
        const Grant g = r.grant(r.ada);
        QVERIFY(testsupport::await(r.member->join(g.url, g.token, kAdaHz, camera)).isEmpty());
        if (share) {
            QVERIFY(testsupport::await(r.member->startShare(320, 180, 10, 300)).isEmpty());
            QVERIFY(spinUntil([&] { return adaSeat().value("screen_sharing", false); }, kPatienceMs));
        }
        // Told before anyone else joins the media room, so no later seat change carries it.
        if (camera)
            QVERIFY(spinUntil(bobToldOfAdasCamera, kPatienceMs));
        QVERIFY(r.bobJoins(bobCamera));
        // bob hears ada: her feed's streams are known to the server by now.
        QVERIFY(r.driver.waitFor("media_heard", "identity", r.adaId));
        if (bobCamera)
            QVERIFY(spinUntil([&] { return r.member->fps(r.bobId, 2000) > 0; }, kPatienceMs));
        // Her next word on her seat weighs the flags again, with bob's camera now in the room.
        adaWs.send(Json{{"type", "voice_state_update"},
                        {"channel_id", voice},
                        {"mic_enabled", false},
                        {"screen_sharing", true},
                        {"camera_enabled", true}});
        QVERIFY(spinUntil([&] { return !adaSeat().value("mic_enabled", true); }));
        QCOMPARE(adaSeat()["camera_enabled"], Json(camera));
        QCOMPARE(bobToldOfAdasCamera(), camera);
        QCOMPARE(adaSeat()["screen_sharing"], Json(share));
    }
    // A listener of a room names a seat of its own there by the private id the seat's join was
    // given: olga's token alone, or an id she made up, lets her hear nothing of ada's feed.
    void aListenerNeedsASeatThere_data()
    {
        QTest::addColumn<QString>("privateId");
        QTest::addColumn<bool>("admitted");
        QTest::newRow("its seat's private id") << "seat" << true;
        QTest::newRow("none") << "" << false;
        QTest::newRow("a made-up one") << "made up" << false;
    }
    void aListenerNeedsASeatThere()
    {
        QFETCH(QString, privateId);
        QFETCH(bool, admitted);
        VoiceRoom r;
        if (const QString why = r.setUp(true); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(r.adaJoins(r.grant(r.ada)));
        QVERIFY(r.bobJoins(false));
        QVERIFY2(r.adaHearsBob(), qPrintable(r.whatAdaHears()));
        const QString room = QStringLiteral("channel_") + r.voice;
        const QList<quint64> sending = r.fx->service->mediaAuthority().feedsOf(room);
        QCOMPARE(sending.size(), 2);

        // olga's seat, on the server's protocol itself.
        const Grant olga = r.grant(r.boss);
        QCOMPARE(olga.status, 200);
        const Json claims = json::parse(QByteArray::fromBase64(olga.token.section(u'.', 1, 1).toLatin1(),
                                                               QByteArray::Base64UrlEncoding))
                                .value_or(Json());
        const QString token = QString::fromStdString(claims.value("janus", std::string()));
        const quint64 roomId = claims.value("room_id", quint64(0));
        Feed seat(olga.url, token);
        const Json joined = seat.join(roomId, claims.value("feed", quint64(0)), r.fx->userId(r.boss));
        QCOMPARE(joined.value("videoroom", std::string()), "joined");
        QVERIFY(joined.value("private_id", quint64(0)) != 0);

        Json body{{"request", "join"},
                  {"ptype", "subscriber"},
                  {"room", roomId},
                  {"streams", Json::array({Json{{"feed", sending.first()}}})},
                  {"token", token.toStdString()}};
        if (privateId == u"made up")
            body["private_id"] = joined["private_id"].get<quint64>() + 1;
        else if (!privateId.isEmpty())
            body["private_id"] = joined["private_id"];
        Feed listener(olga.url, token);
        const Json answer = listener.request(body);
        if (admitted)
            QCOMPARE(answer.value("videoroom", std::string()), "attached");
        else
            QVERIFY2(answer.value("videoroom", std::string()) != "attached" && answer.contains("error_code"),
                     answer.dump().c_str());
    }

    // A sanction cuts what the member hears, whatever its program does: after a ban, a timeout,
    // CONNECT taken, a server deafen (its program is not told here) and, in a call, a block by
    // the other side, ada's receiver gets no audio packet of the room a second on.
    void sanctionsCutWhatTheMemberHears_data()
    {
        QTest::addColumn<QString>("sanction");
        QTest::newRow("banned") << "ban";
        QTest::newRow("timed out") << "timeout";
        QTest::newRow("CONNECT taken") << "connect";
        QTest::newRow("server deafened") << "deafen";
        QTest::newRow("blocked in a call") << "block";
    }
    void sanctionsCutWhatTheMemberHears()
    {
        QFETCH(QString, sanction);
        VoiceRoom r;
        if (const QString why = r.setUp(true); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString base = r.fx->base();
        CommunitySocket adaWs(r.api, r.ada.access);
        QVERIFY(spinUntil([&] { return !adaWs.ofType("ready").isEmpty(); }));
        if (sanction == u"block") {
            const QString conv =
                *json::text(request("POST", base + QStringLiteral("/dm/conversations"),
                                    Json{{"participant_ids", Json::array({r.bobId.toStdString()})}}, r.ada.access)
                                .body["id"]);
            QCOMPARE(request("POST", base + QStringLiteral("/dm/conversations/%1/accept").arg(conv), Json::object(),
                             r.bob.access)
                         .status,
                     200);
            const QString call = base + QStringLiteral("/dm/conversations/%1/call").arg(conv);
            const Raw started = request("POST", call, Json::object(), r.ada.access);
            const Raw answered = request("POST", call, Json::object(), r.bob.access);
            QCOMPARE(started.status, 200);
            QCOMPARE(answered.status, 200);
            QVERIFY(r.adaJoins(Grant{200, QUrl(*json::text(started.body["url"])), *json::text(started.body["token"])}));
            const qsizetype from = r.driver.events.size();
            r.driver.command(Json{{"cmd", "media_join"},
                                  {"url", answered.body["url"]},
                                  {"token", answered.body["token"]},
                                  {"tone_hz", kBobHz}});
            QVERIFY(spinUntil([&] { return r.stateSince(from, "connected"); }, kPatienceMs));
        } else {
            adaWs.send(Json{{"type", "voice_join"}, {"channel_id", r.voice.toStdString()}});
            QVERIFY(r.adaJoins(r.grant(r.ada)));
            QVERIFY(r.bobJoins(false));
        }
        QVERIFY2(r.adaHearsBob(), qPrintable(r.whatAdaHears()));
        const qint64 before = r.adaPackets();
        QVERIFY(spinUntil([&] { return r.adaPackets() > before; }));

        QElapsedTimer since;
        since.start();
        const qint64 at = r.adaPackets();
        Raw acted;
        if (sanction == u"ban")
            acted = request("POST", r.api + QStringLiteral("/bans"), Json{{"user_id", r.adaId}}, r.boss.access);
        else if (sanction == u"timeout")
            acted = request("POST", r.api + QStringLiteral("/members/%1/timeout").arg(r.adaId),
                            Json{{"duration_seconds", 600}}, r.boss.access);
        else if (sanction == u"connect")
            acted = request("PUT", r.api + QStringLiteral("/channels/%1/overrides").arg(r.voice),
                            Json{{"target_type", "member"}, {"target_id", r.adaId}, {"allow", 0}, {"deny", 0x80}},
                            r.boss.access);
        else if (sanction == u"deafen")
            acted = request("POST", r.api + QStringLiteral("/voice/server-deafen"),
                            Json{{"user_id", r.adaId}, {"deafened", true}}, r.boss.access);
        else
            acted = request("POST", base + QStringLiteral("/friends/block"), Json{{"user_id", r.adaId}}, r.bob.access);
        QVERIFY2(acted.status == 200 || acted.status == 201, qPrintable(QString::number(acted.status)));
        const std::optional<VoiceRoom::Cut> cut = r.adaCutOff(since, at, 5000);
        QVERIFY2(cut, "ada still receives the room's audio");
        qInfo().noquote() << QStringLiteral("%1: %2 audio packets after the sanction, the last %3 ms after it")
                                 .arg(sanction)
                                 .arg(cut->packets)
                                 .arg(cut->lastPacketMs);
        QVERIFY2(cut->lastPacketMs <= 1000, qPrintable(QString::number(cut->lastPacketMs)));
        if (sanction == u"deafen") { // the server ended the listening (the program was not told); the seat stays
            QVERIFY(r.fx->service->mediaAuthority().listenersEnded() > 0);
            QCOMPARE(r.fx->service->mediaAuthority().feedsOf(QStringLiteral("channel_") + r.voice).size(), 2);
        }
    }

    // A deafened member's program, told of the deafen, stops listening and stays in the room:
    // the server's cut is no failure of its connections. Told of the undeafen, it hears again.
    void aDeafenedMemberStaysInTheRoom_data()
    {
        QTest::addColumn<bool>("toldAfterTheCut"); // the server's cut came before the frame
        QTest::newRow("told at once") << false;
        QTest::newRow("told after the server's cut") << true;
    }
    void aDeafenedMemberStaysInTheRoom()
    {
        QFETCH(bool, toldAfterTheCut);
        VoiceRoom r;
        if (const QString why = r.setUp(true); !why.isEmpty())
            QSKIP(qPrintable(why));
        CommunitySocket adaWs(r.api, r.ada.access);
        QVERIFY(spinUntil([&] { return !adaWs.ofType("ready").isEmpty(); }));
        adaWs.send(Json{{"type", "voice_join"}, {"channel_id", r.voice.toStdString()}});
        QVERIFY(r.adaJoins(r.grant(r.ada)));
        QVERIFY(r.bobJoins(false));
        QVERIFY2(r.adaHearsBob(), qPrintable(r.whatAdaHears()));
        auto &authority = r.fx->service->mediaAuthority();
        QCOMPARE(request("POST", r.api + QStringLiteral("/voice/server-deafen"),
                         Json{{"user_id", r.adaId}, {"deafened", true}}, r.boss.access)
                     .status,
                 200);
        QVERIFY(spinUntil([&] { return !adaWs.ofType("voice_server_deafen").isEmpty(); }));
        if (toldAfterTheCut)
            QVERIFY(spinUntil([&] { return authority.listenersEnded() > 0; }));
        r.member->room().setListening(false); // what the voice engine does on the frame
        QElapsedTimer since;
        since.start();
        QVERIFY(r.adaCutOff(since, r.adaPackets(), 5000));
        QCOMPARE(r.member->room().state(), Room::State::Connected);
        QCOMPARE(r.member->room().participants().size(), 1); // bob is still there, unheard

        // Undeafened, she hears bob again on the same connection to the room.
        QCOMPARE(request("POST", r.api + QStringLiteral("/voice/server-deafen"),
                         Json{{"user_id", r.adaId}, {"deafened", false}}, r.boss.access)
                     .status,
                 200);
        QVERIFY(spinUntil([&] {
            for (const Json &frame : adaWs.ofType("voice_server_deafen"))
                if (frame.value("server_deafened", true) == false)
                    return true;
            return false;
        }));
        r.member->room().setListening(true);
        const qint64 silent = r.adaPackets();
        QVERIFY2(r.adaHearsBob(), qPrintable(r.whatAdaHears()));
        QVERIFY(r.adaPackets() > silent);
        QCOMPARE(r.member->room().state(), Room::State::Connected);
    }

    // A dropped socket is opened again and the session claimed: ada hears bob on. After the media
    // server restarts the session is gone; the token ada had still lets her in again.
    void reconnectsAndRejoinsAfterARestart()
    {
        VoiceRoom r;
        if (const QString why = r.setUp(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const Grant adaGrant = r.grant(r.ada);
        QCOMPARE(adaGrant.status, 200);
        Relay relay(adaGrant.url);
        QVERIFY(r.adaJoins(adaGrant, relay.url()));
        QVERIFY(r.bobJoins(false));
        QVERIFY2(r.adaHearsBob(), qPrintable(r.whatAdaHears()));

        QSignalSpy reconnecting(&r.member->room(), &Room::reconnecting);
        QSignalSpy reconnected(&r.member->room(), &Room::reconnected);
        relay.drop();
        QVERIFY(spinUntil([&] { return reconnected.count() == 1; }, kPatienceMs));
        QCOMPARE(reconnecting.count(), 1);
        QVERIFY(r.adaHearsBob(5000));

        auto &authority = r.fx->service->mediaAuthority();
        const int starts = authority.serverStarts();
        QSignalSpy failed(&r.member->room(), &Room::signalingConnectionFailure);
        QVERIFY2(r.media.restartServer(), qPrintable(r.media.why()));
        QVERIFY(spinUntil([&] { return failed.count() == 1; }, kPatienceMs));
        QVERIFY(spinUntil(
            [&] {
                return authority.serverStarts() > starts && authority.roomLive(QStringLiteral("channel_") + r.voice);
            },
            10000));
        QVERIFY(r.adaJoins(adaGrant));
        const qsizetype from = r.driver.events.size();
        r.driver.command(Json{{"cmd", "media_leave"}});
        QVERIFY(r.driver.waitFor("media_left"));
        QVERIFY(r.bobJoins(false));
        QVERIFY(r.stateSince(from, "connected"));
        QVERIFY2(r.adaHearsBob(), qPrintable(r.whatAdaHears()));
    }
};

VEBRIN_TEST(TestMediaRoomEndToEnd)
#include "media_room_e2e_test.moc"
