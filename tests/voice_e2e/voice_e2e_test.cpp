// A voice channel end to end: the owner in the program's windows (its voice engine on a test
// native half, a 440 Hz tone for a microphone), a member on the chat driver's voice engine (660
// Hz) in its own process, the local service as the authority of a real media server with a
// private sound server. Each hears the other; mute and deafen silence within 300 ms and sound
// comes back after; the member at half volume is 6 dB down at the owner; a server mute silences
// the member though it still sends; moved to another channel, the member follows; the owner's
// leave reaches the service and the member; a call stays with its server while another is open
// (a restart of the media server, a moderator's move).
#include <QLabel>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <cmath>

#include "app/root/auth_gate.h"
#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/dm/dm_service.h"
#include "core/home/home_controller.h"
#include "core/home/home_state.h"
#include "core/media/plugin/media_plugin.h"
#include "core/services/settings_service.h"
#include "core/services/voice_volumes.h"
#include "core/voice/voice_engine.h"
#include "features/dm/dm_call_views.h"
#include "features/dm/dm_sidebar.h"
#include "features/home/home_screen.h"
#include "features/voice/voice_channel_content.h"
#include "features/voice/voice_list_body.h"
#include "features/voice/voice_member_list.h"
#include "gst_native_half.h"
#include "home/channel_driver.h"
#include "localsvc/second_client.h"
#include "media_authority.h"
#include "media_harness.h"
#include "test_registry.h"
#include "voice_e2e_fixture.h"

using namespace svctest;
using testsupport::click;

using voicee2e::kFrame;
using voicee2e::kMemberHz;
using voicee2e::kOwnerHz;
using voicee2e::kSilentRms;

class TestVoiceEndToEnd : public voicee2e::VoiceRoomFixture
{
    Q_OBJECT

    // The member's own server (the second-server rows).
    QString clubId, clubUrl, clubText, clubVoice, clubLounge;

    // The member's server "Club" (text, "Voice" and "Lounge", the owner a member of it): the
    // owner and the member in its "Voice", each hearing the other, then the owner opens "Demo".
    // Empty when all is so; else why not ("skip: ..." without a media server).
    QString inClubVoiceWithDemoOpen()
    {
        const QString failed = ownerSignedIn([this] {
            std::tie(clubId, clubUrl) = makeCommunity(bob, QStringLiteral("Club"));
            clubText = *json::text(request("GET", clubUrl + QStringLiteral("/channels"), std::nullopt, bob.access)
                                       .body["channels"][0]["id"]);
            const auto voiceChannel = [&](const char *name) {
                return *json::text(request("POST", clubUrl + QStringLiteral("/channels"),
                                           Json{{"name", name}, {"type", "voice"}}, bob.access)
                                       .body["id"]);
            };
            clubVoice = voiceChannel("Voice");
            clubLounge = voiceChannel("Lounge");
            joinCommunity(clubUrl, bob, ada);
            // On the owner's own list of servers, as a join from the window puts it.
            request("POST", fx->base() + QStringLiteral("/me/servers/") + clubId, Json::object(), ada.access);
        });
        if (!failed.isEmpty())
            return failed;
        if (!spinUntil([&] { return home()->rail()->shownOrder().contains(clubId); }))
            return QStringLiteral("the club is not on the rail: ") + home()->rail()->shownOrder().join(u',');
        if (!testsupport::clickTile(home(), clubId) ||
            !spinUntil([&] { return testsupport::hasChannelRow(home(), clubVoice); }) ||
            !testsupport::clickChannelRow(home(), clubVoice))
            return QStringLiteral("the club's voice row was not there to click");
        if (!spinUntil([&] { return engine()->isConnected() && !engine()->isJoining() && engine()->room(); },
                       kPatienceMs))
            return QStringLiteral("the owner did not get into the club's voice channel");
        if (!member->signIn(fx->base(), bob, Json{{"community_url", clubUrl}, {"channel_id", clubText}}))
            return QStringLiteral("the member did not sign in");
        const auto joined =
            ask(Json{{"cmd", "voice_connect"}, {"channel_id", clubVoice}, {"tone_hz", memberHz}}, "voice_connected");
        if (!joined || !joined->value("ok", false))
            return whole(QStringLiteral("the member did not get in: ") + why());
        if (!ownerHearsMember() || !memberHearsOwner())
            return whole(QStringLiteral("the two do not hear each other: ") + why());
        if (!testsupport::clickTile(home(), serverId) || !spinUntil([&] { return demoOpen(); }))
            return QStringLiteral("the owner's own server did not open");
        if (engine()->channelId() != std::optional(clubVoice) || !engine()->isConnected())
            return QStringLiteral("opening another server moved the call");
        return QString();
    }
    bool demoOpen() const
    {
        const HomeState &s = home()->controller().state();
        return s.selectedServer && s.selectedServer->id() == serverId && testsupport::hasChannelRow(home(), voiceId);
    }
    // The owner's tone at the member in a report after the `from`th event.
    bool memberHearsOwnerAfter(qsizetype from, int ms) const { return ownerToneAt("voice_heard", from, ms); }
    // The member's `event` reports ("voice_heard", "media_heard") hold the owner's tone after the
    // `from`th event, within `ms`.
    bool ownerToneAt(const char *event, qsizetype from, int ms) const
    {
        return spinUntil(
            [&] {
                for (qsizetype i = from; i < member->events.size(); ++i) {
                    const Json &e = member->events[i];
                    if (e.value("event", std::string()) == event &&
                        e.value("identity", std::string()) == adaId.toStdString() &&
                        std::abs(e.value("hz", 0.0) - kOwnerHz) <= 2 && e.value("silent", 1.0) < 0.5)
                        return true;
                }
                return false;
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
    std::optional<Json> memberReportSince(qsizetype from, int nth = 1) const
    {
        std::optional<Json> found;
        spinUntil(
            [&] {
                int seen = 0;
                for (qsizetype i = from; i < member->events.size(); ++i) {
                    const Json &e = member->events[i];
                    if (e.value("event", std::string()) == "voice_heard" &&
                        e.value("identity", std::string()) == adaId.toStdString() && ++seen == nth) {
                        found = e;
                        return true;
                    }
                }
                return false;
            },
            nth * kPatienceMs);
        return found;
    }
    // Where the member's `nth` report of the owner on the bare media stack since `from` ends in
    // its events; -1 when it did not come. A report covers the second before it: the second one
    // since a moment began after it, the third a whole second after.
    qsizetype afterMediaReport(qsizetype from, int nth) const
    {
        qsizetype at = -1;
        spinUntil(
            [&] {
                int seen = 0;
                for (qsizetype i = from; i < member->events.size(); ++i) {
                    const Json &e = member->events[i];
                    if (e.value("event", std::string()) == "media_heard" &&
                        e.value("identity", std::string()) == adaId.toStdString() && ++seen == nth) {
                        at = i + 1;
                        return true;
                    }
                }
                return false;
            },
            nth * kPatienceMs);
        return at;
    }
    // The member on the bare media stack ("media_join") hears the owner's tone now.
    bool memberHearsMediaOwner() const { return ownerToneAt("media_heard", member->events.size(), kPatienceMs); }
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
    void cleanup() { endRoom(); }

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
            10000 * testsupport::timeScale()));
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
        const qint64 deafened = msUntilMemberSilent(2000 * testsupport::timeScale());
        QVERIFY2(deafened >= 0 && deafened <= 300 * testsupport::timeScale(), qPrintable(QString::number(deafened)));
        QVERIFY(engine()->isDeafened());
        click(deafen);
        QVERIFY2(ownerHearsMember(5000 * testsupport::timeScale()), qPrintable(why()));

        QVERIFY(ask(Json{{"cmd", "voice_mute"}, {"muted", true}}, "voice_muted"));
        const qint64 muted = msUntilMemberSilent(2000 * testsupport::timeScale());
        QVERIFY2(muted >= 0 && muted <= 300 * testsupport::timeScale(), qPrintable(QString::number(muted)));
        QVERIFY(ask(Json{{"cmd", "voice_mute"}, {"muted", false}}, "voice_muted"));
        QVERIFY2(ownerHearsMember(5000 * testsupport::timeScale()), qPrintable(why()));

        // The member's reports cover a second each: the third since the mute began a whole second
        // after it, past what was on its way, and is silent.
        const qsizetype muting = member->events.size();
        click(mic);
        QVERIFY(!engine()->isMicEnabled());
        const auto quiet = memberReportSince(muting, 3);
        QVERIFY(quiet);
        QVERIFY2(quiet->value("silent", 0.0) >= 0.98 || quiet->value("rms", 1.0) < kSilentRms,
                 qPrintable(QString::fromStdString(quiet->dump())));
        click(mic);
        QVERIFY(engine()->isMicEnabled());
        QVERIFY(memberHearsOwnerAfter(member->events.size(), kPatienceMs));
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
        // A whole second of the member's tone before the change (its track may start late).
        QVERIFY2(ownerHearsMember(), qPrintable(whole(why())));
        const qint64 heardAt = ownerHears(bobId, 20).played;
        QVERIFY(spinUntil([&] { return ownerHears(bobId, 20).played >= heardAt + 48000; }, 5000));
        const double before = ownerHears(bobId, 1000).rms;
        QVERIFY(before > 0.01);
        const qint64 changedAt = ownerHears(bobId, 20).played;
        for (const double volume : {0.8, 0.6, 0.5})
            engine()->setUserVolume(bobId, volume);
        // A second and a half played since: the last second is all at the new gain.
        QVERIFY(spinUntil([&] { return ownerHears(bobId, 20).played >= changedAt + 72000; }, 5000));
        const double after = ownerHears(bobId, 1000).rms;
        const double db = 20 * std::log10(after / before);
        QVERIFY2(std::abs(db + 6.02) <= 1.5, qPrintable(QString::number(db)));
        QVERIFY(spinUntil([&] { return *saves >= 1; }));
        QTest::qWait(testsupport::scaledMs(700)); // nothing follows: past the save's 500 ms, a second is out
        QCOMPARE(*saves, 1);
    }

    // The camera button: a saved camera that is gone is forgotten; the owner's camera (a test
    // pattern) goes out to a member already in the room, and off again; the member's own camera
    // shows on its tile at the owner.
    void theCameraButtonSendsAndStopsTheOwnersVideo()
    {
        if (const QString failed = ownerSignedIn(); !failed.isEmpty()) {
            if (failed.startsWith(QLatin1String("skip: ")))
                QSKIP(qPrintable(failed));
            QFAIL(qPrintable(failed));
        }
        testsupport::await(testsupport::app().settings().setVoiceCameraDeviceId(QStringLiteral("test:camera")));
        QVERIFY(spinUntil([&] { return home()->rail()->shownOrder().contains(serverId); }));
        QVERIFY(testsupport::clickTile(home(), serverId));
        QVERIFY(spinUntil([&] { return testsupport::hasChannelRow(home(), voiceId); }));
        QVERIFY(testsupport::clickChannelRow(home(), voiceId));
        QVERIFY(spinUntil([&] { return engine()->isConnected() && !engine()->isJoining() && engine()->room(); },
                          kPatienceMs));
        // A camera needs the stream right: the member gets it on the voice channel.
        QCOMPARE(request("PUT", apiUrl + QStringLiteral("/channels/%1/overrides").arg(voiceId),
                         Json{{"target_type", "member"}, {"target_id", bobId}, {"allow", 0x4000}, {"deny", 0}},
                         ada.access)
                     .status,
                 200);
        QVERIFY(member->signIn(fx->base(), bob, Json{{"community_url", apiUrl}, {"channel_id", textId}}));
        member->command(Json{{"cmd", "media_join"}, {"channel_id", voiceId}, {"tone_hz", kMemberHz}, {"camera", true}});
        QVERIFY2(member->waitFor("media_state", "state", QStringLiteral("connected")), qPrintable(why()));
        const auto memberCamera = [&] {
            for (const voice::VoiceParticipant &p : engine()->state().participants)
                if (p.identity == bobId)
                    return p.cameraEnabled;
            return false;
        };
        QVERIFY2(spinUntil(memberCamera, kPatienceMs), qPrintable(why()));
        // What the member saw of the owner's video since `from`: the best frame rate.
        const auto ownerVideoSince = [&](qsizetype from) {
            double fps = 0;
            for (qsizetype i = from; i < member->events.size(); ++i) {
                const Json &e = member->events[i];
                if (e.value("event", std::string()) == "media_video" &&
                    e.value("identity", std::string()) == adaId.toStdString())
                    fps = std::max(fps, e.value("fps", 0.0));
            }
            return fps;
        };

        QAbstractButton *camera = control("voice-room-camera");
        QVERIFY(camera && camera->isVisible());
        QCOMPARE(ownerVideoSince(0), 0.0);

        // A saved camera that is gone: the default camera is tried and the saved one forgotten
        // (on this machine there is no default camera either, so it stays off with an error).
        testsupport::await(testsupport::app().settings().setVoiceCameraDeviceId(QStringLiteral("/dev/video-gone")));
        click(camera);
        QVERIFY(spinUntil([&] { return !testsupport::await(testsupport::app().settings().getVoiceCameraDeviceId()); },
                          kPatienceMs));
        QVERIFY(spinUntil([&] { return !engine()->state().cameraEnabled || engine()->room()->publishedCamera(); }));
        if (engine()->state().cameraEnabled) { // a real default camera went out instead
            click(camera);
            QVERIFY(spinUntil([&] { return !engine()->room()->publishedCamera(); }));
        }

        testsupport::await(testsupport::app().settings().setVoiceCameraDeviceId(QStringLiteral("test:camera")));
        click(camera);
        QVERIFY2(spinUntil([&] { return engine()->state().cameraEnabled && engine()->room()->publishedCamera(); },
                           kPatienceMs),
                 qPrintable(why()));
        const qsizetype on = member->events.size();
        QVERIFY2(spinUntil([&] { return ownerVideoSince(on) >= 10; }, kPatienceMs), qPrintable(whole(why())));
        // The microphone still goes out beside it.
        QVERIFY(memberHearsMediaOwner());

        click(camera);
        QVERIFY(spinUntil([&] { return !engine()->state().cameraEnabled && !engine()->room()->publishedCamera(); }));
        // The third report since began a whole second after the camera went off, past the frames
        // on their way; it and the one after it see none.
        const qsizetype off = afterMediaReport(member->events.size(), 2);
        QVERIFY(off >= 0);
        const qsizetype quiet = afterMediaReport(off, 2);
        QVERIFY(quiet >= 0);
        QCOMPARE(ownerVideoSince(off), 0.0);
        QVERIFY(memberHearsMediaOwner());
        member->command(Json{{"cmd", "media_leave"}});
    }

    // The owner's server mute silences the member though its microphone stays on; moved to
    // "Lounge", the member follows and leaves the owner's room.
    void serverMuteSilencesAndAMoveIsFollowed()
    {
        const QString failed = bothInVoice();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(moderate(voice::MemberAction::serverMute(bobId, true)));
        QVERIFY2(spinUntil([&] {
                     const auto s = memberState();
                     return s && s->value("server_muted", false);
                 }),
                 qPrintable(why()));
        QVERIFY(msUntilMemberSilent(3000 * testsupport::timeScale()) >= 0);
        // The server's mute makes the owner's room subscribe to the member again, and the new
        // subscription may still play a few hundred ms of what was sent before (later on a busy
        // machine): past that, nothing, for a whole look of 2 s.
        QVERIFY2(spinUntil([&] { return !ownerHearsMember(2000); }, testsupport::scaledMs(8000)),
                 qPrintable(whole(why())));
        QVERIFY(moderate(voice::MemberAction::serverMute(bobId, false)));
        QVERIFY(spinUntil([&] {
            const auto s = memberState();
            return s && !s->value("server_muted", true);
        }));

        QVERIFY(moderate(voice::MemberAction::move(bobId, loungeId)));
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
        fx->service->setRequestObserver(
            [beacons](const localsvc::HttpRequest &request, const localsvc::HttpResponse &) {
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
        QTest::qWait(testsupport::scaledMs(500)); // a check that nothing follows: one beacon, not two
        const QByteArray path = QUrl(apiUrl).path().toUtf8() + "/voice/leave-beacon";
        QCOMPARE(*beacons, QList<QByteArray>{"POST " + path});
    }

    // The call is the session's, not the window's: the window hidden to the tray and shown again,
    // or made anew on the same session (the root a join link rebuilds), leaves the owner in the
    // call: the member goes on hearing the owner's tone, the owner's record never leaves
    // "connected", and the new window shows the call under its server.
    void theCallOutlivesTheWindow_data()
    {
        QTest::addColumn<bool>("rebuild");
        QTest::newRow("hidden to the tray and shown again") << false;
        QTest::newRow("the window made anew") << true;
    }
    void theCallOutlivesTheWindow()
    {
        QFETCH(bool, rebuild);
        const QString failed = bothInVoice();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        voice::VoiceEngine *call = engine();
        bool dropped = false;
        QObject watching;
        connect(&call->voiceState(), &voice::VoiceStateRecord::changed, &watching,
                [&] { dropped = dropped || !call->state().connected; });
        const QPointer<HomeScreen> before = home();
        if (rebuild) {
            nav->replaceAll(
                {QStringLiteral("auth"), [] { return new AuthGate(testsupport::app()); }, RouteTransition::none});
            // The old window is deleted as the program's event loop would (deferred).
            QVERIFY(spinUntil([&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return !before && home();
            }));
            QVERIFY(homeLoaded());
        } else {
            nav->hide();
            QVERIFY(spinUntil([&] { return home()->controller().appHidden(); }));
            QVERIFY2(memberHearsOwner(member->events.size()), qPrintable(whole(why())));
            nav->show();
            QVERIFY(before);
        }
        QVERIFY2(memberHearsOwner(member->events.size()), qPrintable(whole(why())));
        QVERIFY2(ownerHearsMember(), qPrintable(whole(why())));
        QCOMPARE(engine(), call);
        QVERIFY(call->isConnected());
        QVERIFY(!dropped);
        QCOMPARE(home()->controller().state().voiceServerId, std::optional<QString>(serverId));
        const auto s = memberState();
        QVERIFY(s && s->value("members", Json::array()).size() == 2);
    }

    // Signing out mid-call: the session's end ends the call in order, so the member sees the
    // owner leave, the seat is gone and one leave beacon reaches the community.
    void signingOutEndsTheCall()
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
        auto beacons = std::make_shared<int>(0); // the observer may outlive a failed check
        fx->service->setRequestObserver(
            [beacons](const localsvc::HttpRequest &request, const localsvc::HttpResponse &) {
                if (request.path.endsWith("/voice/leave-beacon"))
                    ++*beacons;
            });
        testsupport::await(testsupport::app().tokens().clearTokens(QStringLiteral("test")));
        QVERIFY(spinUntil([&] { return login() != nullptr; }));
        QVERIFY2(spinUntil(
                     [&] {
                         const auto s = memberState();
                         return s && s->value("members", Json::array()).size() == 1;
                     },
                     kPatienceMs),
                 qPrintable(why()));
        QVERIFY(spinUntil([&] { return !seated(); }, kPatienceMs));
        QVERIFY(spinUntil([&] { return *beacons == 1; }));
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
                bannerShown = bannerShown ||
                              (banner->isVisible() && !bannerText->text().isEmpty() && engine()->state().rejoining);
            });
        QElapsedTimer since;
        since.start();
        QVERIFY(m_server->restartServer());
        QVERIFY2(ownerHearsMember(10000 * testsupport::timeScale()), qPrintable(whole(why())));
        const qint64 back = since.elapsed();
        disconnect(watching);
        QVERIFY(bannerShown);
        QVERIFY2(back <= 10000 * testsupport::timeScale(), qPrintable(QString::number(back)));
        QVERIFY(memberHearsOwnerAfter(member->events.size(), 10000 * testsupport::timeScale()));
    }

    // Both leave; the media server and the service restart, the media server at another port;
    // the owner's next click on the channel, the first join since, gets in: the grant kept from
    // before names the old address, so it is dropped once the room cannot be reached with it and a
    // new one is asked for before the next try.
    void theFirstJoinAfterTheMediaServerMovedGetsIn()
    {
        QTemporaryDir data;
        QVERIFY(data.isValid());
        const quint16 port = [] {
            QTcpServer probe;
            return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : quint16(0);
        }();
        serviceOptions.dataDir = data.path(); // what the service holds survives its restart
        serviceOptions.port = port;           // and it comes back on the same address
        QVERIFY(serviceOptions.port != 0);
        const QString failed = bothInVoice();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(ask(Json{{"cmd", "voice_disconnect"}}, "voice_disconnected"));
        QAbstractButton *leave = control("voice-room-leave");
        QVERIFY(leave);
        click(leave);
        QVERIFY(spinUntil([&] { return !engine()->isConnected() && !engine()->isJoining(); }));

        const QUrl before = m_server->url();
        fx->service->stop();
        QVERIFY(m_server->restartServer(true));
        QVERIFY(m_server->url() != before);
        localsvc::Options options = serviceOptions;
        options.media = localsvc::JanusEndpoints::fromEnvFile(m_server->envFile());
        fx->service = std::make_unique<localsvc::LocalService>(options);
        QString error;
        QVERIFY2(fx->service->start(&error), qPrintable(error));
        QVERIFY(spinUntil([&] { return fx->service->mediaAuthority().available(); }, kPatienceMs));

        int attempts = 0;
        const QMetaObject::Connection counting =
            connect(&engine()->voiceState(), &voice::VoiceStateRecord::changed, this,
                    [&] { attempts = std::max(attempts, engine()->state().connectAttempt); });
        QVERIFY(testsupport::clickChannelRow(home(), voiceId));
        QVERIFY2(spinUntil([&] { return engine()->isConnected() && !engine()->isJoining() && engine()->room(); },
                           kPatienceMs),
                 qPrintable(whole(why())));
        disconnect(counting);
        qInfo().noquote() << "the join took" << attempts << "tries";
        const auto joined =
            ask(Json{{"cmd", "voice_connect"}, {"channel_id", voiceId}, {"tone_hz", memberHz}}, "voice_connected");
        QVERIFY2(joined && joined->value("ok", false), qPrintable(why()));
        QVERIFY2(ownerHearsMember(), qPrintable(whole(why())));
        shoot(QStringLiteral("walk_voice_after_restart"), QSize(1100, 720));
    }

    // The media server stops where it stands (SIGSTOP) for 20 s while both are in voice: within
    // 15 s the owner's room says it reconnects (never "connected" with no sound), and once the
    // server goes on the call heals: the owner hears the member again, the banner gone.
    void aStoppedServerShowsTheBannerThenHeals()
    {
        const QString failed = bothInVoice();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY2(ownerHearsMember(), qPrintable(whole(why())));
        QWidget *banner = find<QWidget>(QStringLiteral("voice-room-reconnecting"));
        QLabel *bannerText = find<QLabel>(QStringLiteral("voice-room-reconnecting-text"));
        QVERIFY(banner && bannerText);
        const auto bannerShown = [&] {
            return engine()->state().rejoining && banner->isVisible() && !bannerText->text().isEmpty();
        };
        QVERIFY(!bannerShown());
        // The stop is the scenario: a timer lets the server go on after 20 s; every wait below is
        // on what the owner sees and hears.
        constexpr int kStoppedMs = 20000;
        bool stopped = m_server->pauseServer(true);
        QVERIFY(stopped);
        const auto resume = qScopeGuard([&] {
            if (stopped)
                m_server->pauseServer(false);
        });
        QObject scenario; // the timer goes with this row
        QTimer::singleShot(kStoppedMs, &scenario, [&] { stopped = !m_server->pauseServer(false); });
        QElapsedTimer since;
        since.start();
        QVERIFY2(spinUntil(bannerShown, 15000 * testsupport::timeScale()), qPrintable(whole(why())));
        const qint64 seen = since.elapsed();
        qInfo().noquote() << "the reconnecting banner showed" << seen << "ms after the server stopped";
        QVERIFY2(seen <= 15000 * testsupport::timeScale(), qPrintable(QString::number(seen)));
        QVERIFY(spinUntil([&] { return !stopped; }, kStoppedMs + svctest::kPatienceMs));
        QVERIFY2(ownerHearsMember(), qPrintable(whole(why())));
        QVERIFY(spinUntil(
            [&] { return engine()->state().connected && !engine()->state().rejoining && !banner->isVisible(); }));
        qInfo().noquote() << "healed" << since.elapsed() - kStoppedMs << "ms after the server went on";
    }

    // A call stays with the server of its channel while another server is open: after a restart
    // of the media server the owner's call comes back in the club and the member hears the owner
    // again within 10 s; moved by a moderator (the member, through the member menus' road), the
    // owner follows to the club's other channel and its leave beacon goes to the club.
    void aCallKeepsItsServerWhileAnotherIsOpen_data()
    {
        QTest::addColumn<bool>("moved");
        QTest::newRow("media server restarted") << false;
        QTest::newRow("moved by a moderator") << true;
    }
    void aCallKeepsItsServerWhileAnotherIsOpen()
    {
        QFETCH(bool, moved);
        const QString failed = inClubVoiceWithDemoOpen();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        auto beacons = std::make_shared<QList<QByteArray>>(); // the observer may outlive a failed check
        fx->service->setRequestObserver(
            [beacons](const localsvc::HttpRequest &request, const localsvc::HttpResponse &) {
                if (request.path.endsWith("/voice/leave-beacon"))
                    beacons->append(request.method + ' ' + request.path);
            });
        const qsizetype from = member->events.size();
        if (!moved) {
            QElapsedTimer since;
            since.start();
            QVERIFY(m_server->restartServer());
            QVERIFY2(memberHearsOwnerAfter(from, 10000 * testsupport::timeScale()), qPrintable(whole(why())));
            QVERIFY2(since.elapsed() <= 10000 * testsupport::timeScale(), qPrintable(QString::number(since.elapsed())));
            QCOMPARE(engine()->channelId(), std::optional(clubVoice));
        } else {
            const auto answer =
                ask(Json{{"cmd", "moderate"}, {"action", "voice_move"}, {"user_id", adaId}, {"channel_id", clubLounge}},
                    "moderated");
            QVERIFY2(answer && answer->value("status", 0) == 200, qPrintable(why()));
            QVERIFY2(spinUntil(
                         [&] {
                             return engine()->isConnected() && !engine()->isJoining() && engine()->room() &&
                                    engine()->channelId() == std::optional(clubLounge);
                         },
                         kPatienceMs),
                     qPrintable(why()));
            // The member in the club's "Voice" no longer has the owner in its room.
            QVERIFY2(spinUntil(
                         [&] {
                             const auto s = memberState();
                             return s && s->value("members", Json::array()).size() == 1;
                         },
                         kPatienceMs),
                     qPrintable(why()));
            const QByteArray path = QUrl(clubUrl).path().toUtf8() + "/voice/leave-beacon";
            QVERIFY(spinUntil([&] { return !beacons->isEmpty(); }));
            QCOMPARE(beacons->first(), "POST " + path);
        }
        QCOMPARE(home()->controller().state().voiceServerId, std::optional(clubId));
        QVERIFY(demoOpen());
    }

    // The owner's microphone is a sound server source that goes away mid-call while another is
    // there: the microphone moves to the remaining one and the member hears the owner again.
    void aRemovedMicrophoneSourceMovesToTheRemainingOne()
    {
        // The sound server's own tone, told apart from the test tone; its generator runs on the
        // server's clock, a little off the pipeline's.
        ownerHz = 600;
        ownerHzSpread = 15;
        ownerMic = QStringLiteral("mic_one");
        const auto load = [](const char *module, std::initializer_list<const char *> arguments) {
            QStringList line{QStringLiteral("load-module"), QString::fromLatin1(module)};
            for (const char *a : arguments)
                line << QString::fromLatin1(a);
            return line;
        };
        soundModules = {
            {QString(), load("module-sine-source", {"source_name=tone_feed", "rate=48000", "frequency=600"})},
            {QStringLiteral("mic_one"), load("module-remap-source", {"master=tone_feed", "source_name=mic_one"})},
            {QString(), load("module-remap-source", {"master=tone_feed", "source_name=mic_two"})},
            {QString(), {QStringLiteral("set-default-source"), QStringLiteral("mic_two")}},
        };
        const QString failed = bothInVoice();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QCOMPARE(engine()->room()->micDeviceId(), QStringLiteral("mic_one"));
        QVERIFY(pactl({QStringLiteral("unload-module"), loadedModules.value(QStringLiteral("mic_one"))}));
        // The microphone follows to the system's default source, which is the one that remains.
        QVERIFY2(spinUntil([&] { return engine()->room() && engine()->room()->micDeviceId() != u"mic_one"; },
                           svctest::kPatienceMs),
                 qPrintable(whole(why())));
        QCOMPARE(engine()->room()->micDeviceId(), QString());
        QVERIFY(engine()->state().micEnabled);
        QVERIFY2(memberHearsOwner(member->events.size()), qPrintable(whole(why())));
    }

    // The owner calls from the conversation: it rings the member, who answers, and each hears the
    // other; the member's voice marks its row in the call's panel; hung up, the call leaves its
    // line.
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
        // The conversation open, as the user calls from its header.
        home()->controller().onOpenConversation({.conversation = *talk});
        async::detach(home(), home()->controller().startDmCall(*talk, false), "test call");
        QVERIFY2(member->waitFor("voice_ringing", "conversation_id", conversation), qPrintable(why()));
        const auto answered = ask(
            Json{{"cmd", "voice_call"}, {"conversation_id", conversation}, {"tone_hz", kMemberHz}}, "voice_connected");
        QVERIFY2(answered && answered->value("ok", false), qPrintable(whole(why())));
        QVERIFY2(ownerHearsMember(), qPrintable(whole(why())));
        QVERIFY2(memberHearsOwner(), qPrintable(whole(why())));
        const auto marked = [&] {
            auto *area = home()->findChild<VoiceChannelContent *>(QStringLiteral("voice-member-area"));
            if (!area)
                return false;
            area->setMode(voice_view::VoiceViewMode::list);
            auto *list = qobject_cast<VoiceListBody *>(area->body());
            return list && list->members() && list->members()->speaking(bobId);
        };
        QVERIFY2(spinUntil(marked, kPatienceMs), qPrintable(whole(why())));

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
