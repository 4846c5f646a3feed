// The voice engine on a scripted session and media client, its timers on ManualTimers: the join
// (permissions, token retries, the microphone made ahead, stale joins), the teardown and its
// beacon, the reconnect watchdog and microphone republish, and what each lost room leads to.
#include "core/base/clock.h"
#include "core/voice/voice_engine.h"
#include "engine_fixture.h"
#include "interleave.h"
#include "manual_timers.h"
#include "metatypes.h"
#include "test_registry.h"

using namespace std::chrono_literals;
using voice::DisconnectReason;
using voice::VoiceEngine;
using namespace voicetest;

// Runs a voice engine through one scripted situation at a time and compares what it did with what
// was expected. Each test builds its own Fixture, so nothing carries over between tests or data
// rows. The fake services and media write their calls into one shared log, which lets a test
// compare both content and order across them. The usual path is to set the scripted answers, join,
// clear the log, provoke something, settle the pending coroutines, then read the log and the
// engine's state record. Time moves only when a test fires a timer or advances the fixture's
// clock, and gates hold back an answer until the test releases it.
class TestVoiceEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Row names give the bits their meaning: 0x80 is connect, 0x40 administrator, and 0x180 adds
    // 0x100 to connect for speaking. 0x100 alone must not let the user in, while 0x40 alone gives
    // both joining and publishing although neither of the other bits is set.
    void joinFollowsThePermissionBits_data()
    {
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<bool>("joins");
        QTest::addColumn<bool>("publishes");
        QTest::newRow("neither administrator nor connect") << qint64(0x100) << false << false;
        QTest::newRow("connect alone listens only") << qint64(0x80) << true << false;
        QTest::newRow("connect and speak") << qint64(0x180) << true << true;
        QTest::newRow("administrator") << qint64(0x40) << true << true;
    }
    void joinFollowsThePermissionBits()
    {
        QFETCH(qint64, bits);
        QFETCH(bool, joins);
        QFETCH(bool, publishes);
        Fixture fx;
        fx.services.permissions = bits;
        fx.join();
        QCOMPARE(fx.joined(), joins);
        QCOMPARE(fx.services.lines("voice_join:").size(), joins ? 1 : 0);
        QCOMPARE(fx.services.log.contains(QStringLiteral("room:publish")), publishes);
        // A refused join ends before a token is requested and leaves no target behind, so the
        // record looks as if no join had been tried. The one visible trace is the permission
        // message.
        if (!joins) {
            QCOMPARE(fx.services.lines("snack:"), QStringList{QStringLiteral("snack:no_connect_permission")});
            QVERIFY(!fx.state().connecting);
            QVERIFY(!fx.state().target);
            QVERIFY(fx.services.lines("token:").isEmpty());
        } else {
            QCOMPARE(fx.state().micEnabled, publishes);
            QCOMPARE(fx.state().channelId(), std::optional(QStringLiteral("c1")));
        }
    }

    // Qt runs the test slot below once for each row. The gate column holds the last media line and
    // the last gain line the room logged. The push-to-talk row still publishes its microphone but
    // leaves both at 0, so a published track alone does not mean sound is sent.
    void savedSwitchesShapeTheJoin_data()
    {
        QTest::addColumn<bool>("pushToTalk");
        QTest::addColumn<bool>("deafened");
        QTest::addColumn<QString>("inputProfile");
        QTest::addColumn<bool>("publishes");
        QTest::addColumn<QStringList>("gate"); // where the room's microphone was left
        const QStringList open{QStringLiteral("room:media 1"), QStringLiteral("room:gain 1")};
        QTest::newRow("as saved: on") << false << false << QString() << true << open;
        QTest::newRow("push-to-talk: sent only while the key is held")
            << true << false << QString() << true
            << QStringList{QStringLiteral("room:media 0"), QStringLiteral("room:gain 0")};
        // While deafened no microphone is published at join, so the room logs neither a media nor
        // a gain line and the expected list is empty rather than two zeros.
        QTest::newRow("deafened: nothing sent") << false << true << QString() << false << QStringList();
        QTest::newRow("isolated") << false << false << QStringLiteral("isolation_simple") << true << open;
    }
    void savedSwitchesShapeTheJoin()
    {
        QFETCH(bool, pushToTalk);
        QFETCH(bool, deafened);
        QFETCH(QString, inputProfile);
        QFETCH(bool, publishes);
        QFETCH(QStringList, gate);
        Fixture fx;
        fx.services.saved.pushToTalk = pushToTalk;
        fx.services.saved.deafened = deafened;
        fx.services.saved.inputProfile = inputProfile;
        const bool isolated = !inputProfile.isEmpty();
        fx.join();
        QVERIFY(fx.joined());
        // A one-way check: with push-to-talk or deafened saved, the microphone must not be marked
        // enabled. For the other rows it demands nothing, and the gate comparison below shows that
        // the microphone was opened.
        QVERIFY(!fx.state().micEnabled || (!pushToTalk && !deafened));
        QCOMPARE(fx.state().pushToTalk, pushToTalk);
        QCOMPARE(fx.state().deafened, deafened);
        QCOMPARE(fx.services.log.contains(QStringLiteral("room:publish")), publishes);
        // Where the microphone's media and gain were left.
        QStringList last;
        // Only the last line of each kind counts, because the join may set media or gain more than
        // once on its way. A kind that was never logged adds nothing, which is how the deafened
        // row ends with an empty list.
        for (const char *what : {"room:media", "room:gain"}) {
            const QStringList said = fx.services.lines(QLatin1String(what));
            if (!said.isEmpty())
                last << said.last();
        }
        QCOMPARE(last, gate);
        // Isolation goes on before the room and off with the session.
        fx.leave();
        // Compared only after the leave, since the second line, with an empty profile, is written
        // when isolation is taken off. Rows without a profile must show no isolation line at all,
        // not even the one that switches it off.
        QCOMPARE(fx.services.lines("isolation:"),
                 isolated ? (QStringList{QStringLiteral("isolation:isolation_simple"), QStringLiteral("isolation:")})
                          : QStringList());
        // The list comparison above cannot show how isolation and the room are ordered, as it
        // holds isolation lines only. The positions in the shared log do.
        if (isolated)
            QVERIFY(fx.services.log.indexOf(QStringLiteral("isolation:isolation_simple")) <
                    fx.services.log.indexOf(QStringLiteral("room:join")));
    }

    void theMicrophoneButtonSwitchesTheRoomsMicrophone()
    {
        Fixture fx;
        fx.join();
        // The join has written its own microphone and state lines. Without this clear, the exact
        // one-line comparisons below would count those too.
        fx.services.log.clear();
        fx.engine->toggleMic();
        fx.settle();
        QVERIFY(!fx.state().micEnabled);
        // One press has three effects, each exactly once: the room's microphone goes off, the
        // choice is saved, and the voice channel is told with the new state.
        QCOMPARE(fx.services.lines("room:mic"), QStringList{QStringLiteral("room:mic 0")});
        QCOMPARE(fx.services.lines("save:mic"), QStringList{QStringLiteral("save:mic 0")});
        QCOMPARE(fx.services.lines("voice_state_update:"), QStringList{QStringLiteral("voice_state_update:c1 mic=0")});
    }

    // The record's members carry the microphone tracks the room sends and plays, so the views tap
    // the right one; the record changes when a track comes, is replaced or the members reorder,
    // not on a room event that changed nothing.
    void membersCarryTheirMicrophoneTracks_data()
    {
        // The change column is a key that the test turns into an edit of the fake room. "none"
        // matches no branch, so the room signals a change with the same content and the record
        // must stay silent.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("members"); // identity=track afterwards
        QTest::addColumn<bool>("recorded");
        QTest::newRow("nothing new") << "none" << QStringList{"me=mic", "bo=t1", "cy="} << false;
        QTest::newRow("a track subscribed") << "subscribe" << QStringList{"me=mic", "bo=t1", "cy=t2"} << true;
        // The test appends t3 for bo and leaves t1 in the list, so bo has two tracks at that
        // moment. The later one in the list must win, giving bo=t3.
        QTest::newRow("a track replaced: the newest") << "replace" << QStringList{"me=mic", "bo=t3", "cy="} << true;
        QTest::newRow("the same people reordered") << "reorder" << QStringList{"me=mic", "cy=", "bo=t1"} << true;
        QTest::newRow("the microphone gone") << "unpublish" << QStringList{"me=", "bo=t1", "cy="} << true;
    }
    void membersCarryTheirMicrophoneTracks()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, members);
        QFETCH(bool, recorded);
        Fixture fx;
        fx.join();
        FakeRoom *room = fx.media.room();
        QVERIFY(room && room->mic);
        const auto other = [](const char *id) {
            voice::VoiceParticipant p;
            p.identity = QString::fromLatin1(id);
            p.micEnabled = true;
            return p;
        };
        // Both members have their microphone flag on, yet only bo has a remote track. Cy must
        // therefore show an empty track id: the id comes from the subscribed tracks, not from the
        // flag.
        room->others = {other("bo"), other("cy")};
        room->remote = {{QStringLiteral("bo"), QStringLiteral("t1")}};
        Q_EMIT room->changed();
        fx.settle();
        // The spy starts after the first change has settled. Created earlier, it would also catch
        // the filling in of bo and cy, and the "nothing new" row could not expect silence.
        QSignalSpy changed(&fx.engine->voiceState(), &voice::VoiceStateRecord::changed);
        if (change == QLatin1String("subscribe"))
            room->remote << voice::RemoteAudioTrack{QStringLiteral("cy"), QStringLiteral("t2")};
        else if (change == QLatin1String("replace"))
            room->remote << voice::RemoteAudioTrack{QStringLiteral("bo"), QStringLiteral("t3")};
        else if (change == QLatin1String("reorder"))
            std::swap(room->others[0], room->others[1]);
        else if (change == QLatin1String("unpublish"))
            room->mic.reset();
        // The edits above touch only the fake's fields. The engine learns of them through this
        // signal, and reads the room again when it arrives.
        Q_EMIT room->changed();
        fx.settle();
        QStringList now;
        for (const voice::VoiceParticipant &p : fx.state().participants)
            now << p.identity + u'=' + p.micTrackId;
        QCOMPARE(now, members);
        // Whether the record signalled is checked, not how often, so a single room change may lead
        // to more than one signal without failing a row.
        QCOMPARE(!changed.isEmpty(), recorded);
    }

    void othersAreHeardAtTheirVolumeAndNotWhileDeafened()
    {
        Fixture fx;
        // Volumes are saved by user id while tracks carry a room identity. The map set after the
        // join links the two: track t1 belongs to bo, bo is u2, and u2 has 0.5, so t1 must play at
        // 0.5.
        fx.services.userVolumes.insert(QStringLiteral("u2"), 0.5);
        fx.join();
        fx.engine->setIdentityToUserId({{QStringLiteral("bo"), QStringLiteral("u2")}});
        FakeRoom *room = fx.media.room();
        room->remote = {{QStringLiteral("bo"), QStringLiteral("t1")}};
        Q_EMIT room->changed();
        fx.settle();
        QCOMPARE(fx.services.lines("room:volume").last(), QStringLiteral("room:volume t1 0.5"));
        QCOMPARE(fx.state().userVolumes.value(QStringLiteral("u2")), 0.5);

        // Deafening does two things at once: it turns the user's own microphone off and disables
        // the remote tracks. It works through the tracks' enabled switch, so the members' volumes
        // need not be overwritten to get silence.
        fx.engine->toggleDeafen();
        fx.settle();
        QVERIFY(fx.state().deafened && !fx.state().micEnabled);
        QVERIFY(!room->remoteEnabled(QStringLiteral("t1")));
        // A track that arrives while deafened is silenced as well.
        room->remote << voice::RemoteAudioTrack{QStringLiteral("cy"), QStringLiteral("t2")};
        Q_EMIT room->changed();
        fx.settle();
        QVERIFY(!room->remoteEnabled(QStringLiteral("t2")));
        // Undeafening must reach t2 as well, which arrived in the meantime and has never been
        // audible. The last volume given to t1 is still 0.5, so the member's setting survived the
        // silence.
        fx.engine->toggleDeafen();
        fx.settle();
        QVERIFY(room->remoteEnabled(QStringLiteral("t1")) && room->remoteEnabled(QStringLiteral("t2")));
        QCOMPARE(fx.services.lines("room:volume t1").last(), QStringLiteral("room:volume t1 0.5"));

        // A change waits for the burst to end; leaving saves it at once.
        fx.engine->setUserVolume(QStringLiteral("u2"), 1.5);
        // The new volume reaches the track without a settle or a timer, while the save is still
        // outstanding. No timer is fired here, so the save seen after the leave comes from the
        // leave itself.
        QCOMPARE(fx.services.lines("room:volume t1").last(), QStringLiteral("room:volume t1 1.5"));
        QVERIFY(fx.services.lines("save:volume").isEmpty());
        fx.leave();
        QCOMPARE(fx.services.lines("save:volume"), QStringList{QStringLiteral("save:volume u2 1.5")});
    }

    // What is played is the saved output volume, limited to 0 to 2, times the member's own volume.
    // For the second row 3.0 is cut to 2.0, and 2.0 times 0.5 gives 1.0. A member at 2.0 stays
    // silent under an output volume of 0.
    void theSavedOutputVolumeScalesEveryone_data()
    {
        QTest::addColumn<double>("saved");
        QTest::addColumn<double>("userVolume");
        QTest::addColumn<double>("plays");
        QTest::newRow("half") << 0.5 << 1.0 << 0.5;
        QTest::newRow("above the ceiling") << 3.0 << 0.5 << 1.0;
        QTest::newRow("silent") << 0.0 << 2.0 << 0.0;
    }
    void theSavedOutputVolumeScalesEveryone()
    {
        QFETCH(double, saved);
        QFETCH(double, userVolume);
        QFETCH(double, plays);
        Fixture fx;
        fx.services.saved.outputVolume = saved;
        fx.services.userVolumes.insert(QStringLiteral("u2"), userVolume);
        fx.join();
        fx.engine->setIdentityToUserId({{QStringLiteral("bo"), QStringLiteral("u2")}});
        FakeRoom *room = fx.media.room();
        room->remote = {{QStringLiteral("bo"), QStringLiteral("t1")}};
        Q_EMIT room->changed();
        fx.settle();
        QCOMPARE(fx.services.lines("room:volume").last(), QStringLiteral("room:volume t1 %1").arg(plays));
        // Another member's volume changes only that member's share of it.
        fx.engine->setUserVolume(QStringLiteral("u2"), 1.0);
        QCOMPARE(fx.state().outputVolume, std::clamp(saved, 0.0, 2.0));
        QCOMPARE(fx.services.lines("room:volume").last(),
                 QStringLiteral("room:volume t1 %1").arg(std::clamp(saved, 0.0, 2.0)));
    }

    // Both rows use three requests in all. They differ in what the third one meets: with two
    // queued failures it is granted, with three it fails and the join gives up.
    void tokenNetworkFailuresRetryAfterOneThenTwoSeconds_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("joins");
        QTest::newRow("two failures, then a grant") << 2 << true;
        QTest::newRow("three failures") << 3 << false;
    }
    void tokenNetworkFailuresRetryAfterOneThenTwoSeconds()
    {
        QFETCH(int, failures);
        QFETCH(bool, joins);
        Fixture fx;
        for (int i = 0; i < failures; ++i)
            fx.services.answers.push_back(TokenAnswer::network());
        fx.join();
        QCOMPARE(fx.state().connectAttempt, 1);
        // fire() returns false when no timer of that length is waiting. This pins the first wait
        // to 1 s and, with the opposite check below, the second to 2 s, instead of only showing
        // that some wait took place.
        QVERIFY(!fx.timers.fire(2s));
        fx.fire(1s);
        QCOMPARE(fx.state().connectAttempt, 2);
        QVERIFY(!fx.timers.fire(1s));
        fx.fire(2s);
        QCOMPARE(fx.services.tokenRequests, 3);
        QCOMPARE(fx.joined(), joins);
        // The attempt counter goes back to 0 whether the join succeeded or gave up, so it counts
        // only while a join is being tried. The three failures together lead to a single message.
        QCOMPARE(fx.state().connectAttempt, 0);
        QCOMPARE(fx.services.lines("snack:"),
                 joins ? QStringList() : QStringList{QStringLiteral("snack:voice_join_error")});
    }

    // The channel is told of a join only once a usable grant is there. This join fails before that
    // point, so there is nothing to take back, and the missing voice_leave is as important as the
    // missing voice_join.
    void aTokenWithoutAddressFailsBeforeAnyAnnouncement()
    {
        Fixture fx;
        fx.services.answers.push_back(TokenAnswer::none());
        fx.join();
        QVERIFY(!fx.state().connected && !fx.state().connecting && !fx.state().target);
        QVERIFY(fx.services.lines("voice_join:").isEmpty());
        QVERIFY(fx.services.lines("voice_leave:").isEmpty());
        // The unusable grant is dropped under its channel key. If it were kept, the next join of
        // c1 could be handed the same useless answer.
        QCOMPARE(fx.services.lines("invalidate:"), QStringList{QStringLiteral("invalidate:channel_c1")});
        QCOMPARE(fx.services.lines("snack:"), QStringList{QStringLiteral("snack:voice_join_error")});
    }

    void tokensAreKeptPerRoomForTheirLifetime()
    {
        Fixture fx;
        fx.join();
        QVERIFY(fx.joined());
        fx.leave();
        fx.join();
        QVERIFY(fx.joined());
        // Leaving does not discard the grant: the second join of the same channel gets in on the
        // first one's request.
        QCOMPARE(fx.services.tokenRequests, 1);
        fx.leave();
        // The clock moves by exactly one lifetime, so a grant of precisely that age already counts
        // as expired and the next join has to ask again.
        fx.now += std::chrono::milliseconds(voice::VoiceTokenCache::kLifetime).count();
        fx.join();
        QCOMPARE(fx.services.tokenRequests, 2);
    }

    void aMicrophoneLaterThanTwoSecondsIsPublishedWhenItArrives()
    {
        Fixture fx;
        fx.media.micGate = Gate<bool>();
        // The gate is copied out of the media fake and released through the copy. Copies share one
        // state, so the release below reaches the microphone request that is waiting on the
        // original.
        const Gate<bool> mic = *fx.media.micGate;
        fx.join();
        QVERIFY(fx.state().connecting);
        // The join holds for the microphone no longer than this wait. When it ends, the room is
        // entered without one, so a slow device delays a join but cannot block it.
        fx.fire(VoiceEngine::kPreMicWait);
        QVERIFY(fx.joined());
        QVERIFY(!fx.media.room()->publishedMic());
        mic.release(true);
        fx.settle();
        QVERIFY(fx.media.room()->publishedMic());
        // The late microphone is taken over by the running session. A stop here would mean that it
        // was treated as left over from an ended one.
        QVERIFY(!fx.services.log.contains(QStringLiteral("mic:stop")));
    }

    // Here the leave falls between the end of the wait and the microphone's arrival. The session
    // it was made for is gone by then, so it must be stopped and must not be published, or a
    // capture would go on with nobody holding it.
    void aLateMicrophoneAfterTheLeaveIsStopped()
    {
        Fixture fx;
        fx.media.micGate = Gate<bool>();
        const Gate<bool> mic = *fx.media.micGate;
        fx.join();
        fx.fire(VoiceEngine::kPreMicWait);
        fx.leave();
        mic.release(true);
        fx.settle();
        QVERIFY(fx.services.log.contains(QStringLiteral("mic:stop")));
        QVERIFY(!fx.services.log.contains(QStringLiteral("room:publish")));
    }

    void aStaleJoinDisposesWhatItBuilt()
    {
        Fixture fx;
        fx.media.roomGate = Gate<bool>();
        const Gate<bool> room = *fx.media.roomGate;
        fx.join();
        // Both flags are set while the room has not answered: connected describes the session,
        // connecting the join still under way. Code that needs a usable room cannot rely on
        // connected alone.
        QVERIFY(fx.state().connected && fx.state().connecting);
        fx.leave();
        // The room succeeds after the user has left. The join must notice that it is stale when it
        // resumes, leave the room it has just been given, stop its microphone and not write itself
        // back into the state.
        room.release(true);
        fx.settle();
        QVERIFY(!fx.state().connected && !fx.state().connecting);
        QVERIFY(!fx.engine->room());
        QCOMPARE(fx.services.lines("room:").last(), QStringLiteral("room:leave"));
        QVERIFY(fx.services.log.contains(QStringLiteral("mic:stop")));
        QVERIFY(!fx.services.log.contains(QStringLiteral("room:publish")));
    }

    void aRoomThatFailsOnceConnectsOnTheSecondAttempt()
    {
        Fixture fx;
        fx.media.roomFailures = 1;
        fx.join();
        // The counter shows 1 during the wait after the first failed try. It moves on when the
        // next try begins, not when the previous one fails.
        QCOMPARE(fx.state().connectAttempt, 1);
        fx.fire(1s);
        QVERIFY(fx.joined());
        const QStringList rooms{QStringLiteral("room:join"), QStringLiteral("room:leave"), QStringLiteral("room:join")};
        // The failed room is left before a new one is joined, so two rooms are not held at once.
        // Only the first three lines are compared, because a successful join adds further room
        // lines after them.
        QCOMPARE(fx.services.lines("room:").mid(0, 3), rooms);
    }

    // A media stack that could not be opened: one attempt, and the snack says why in its own text.
    void aMediaStackThatCannotOpenFailsTheJoinAtOnce()
    {
        Fixture fx;
        // Just one failure is scripted, so a second try would succeed. That a single room join is
        // logged and the join still fails shows that this kind of error is not retried.
        fx.media.roomFailures = 1;
        fx.media.unavailable = QStringLiteral("libvebrin_media.so: cannot open shared object file");
        fx.join();
        QVERIFY(!fx.state().connected && !fx.state().connecting && !fx.state().target);
        QCOMPARE(fx.services.lines("room:join").size(), 1);
        QCOMPARE(fx.services.lines("snack:"), QStringList{QStringLiteral("snack:voice_media_unavailable")});
        QCOMPARE(fx.services.snacks.last().args.value(QStringLiteral("error")), *fx.media.unavailable);
    }

    // The access token is what the beacon is sent with. One asked for at the time of leaving is
    // preferred, and the token known from the join stands in when none can be had. Without the
    // beacon the server is not told by voice_leave either, although the session is still taken
    // down.
    void leavingTellsTheServerFirstAndBeaconsLast_data()
    {
        QTest::addColumn<bool>("skipBeacon");
        QTest::addColumn<std::optional<QString>>("access");
        QTest::addColumn<QStringList>("messages");
        const QString leave = QStringLiteral("voice_leave:c1");
        QTest::newRow("a fresh token") << false << std::optional(QStringLiteral("fresh"))
                                       << QStringList{leave, QStringLiteral("beacon:https://community fresh")};
        QTest::newRow("no fresh token: the join's")
            << false << std::optional<QString>()
            << QStringList{leave, QStringLiteral("beacon:https://community joined")};
        QTest::newRow("without beacon") << true << std::optional(QStringLiteral("fresh")) << QStringList();
    }
    void leavingTellsTheServerFirstAndBeaconsLast()
    {
        QFETCH(bool, skipBeacon);
        QFETCH(std::optional<QString>, access);
        QFETCH(QStringList, messages);
        Fixture fx;
        fx.services.access = QStringLiteral("joined");
        fx.join();
        QVERIFY(fx.joined());
        // The token is swapped between join and leave so that the beacon line shows which one was
        // used: "joined" from before this line, or the row's own value.
        fx.services.access = access;
        fx.services.log.clear();
        fx.run(fx.engine->disconnectSession(skipBeacon));
        QStringList told;
        // Keeps the log's order while dropping unrelated lines, so the comparison also proves that
        // voice_leave goes out before the beacon.
        for (const QString &line : std::as_const(fx.services.log))
            if (line.startsWith(QLatin1String("voice_leave")) || line.startsWith(QLatin1String("beacon")))
                told << line;
        QCOMPARE(told, messages);
        // The record is empty before the room goes; the leave sound plays either way.
        const qsizetype sound =
            fx.services.log.indexOf(QStringLiteral("sound:%1").arg(int(SoundType::voiceChannelLeft)));
        // indexOf gives -1 for a line that is missing, and -1 would pass the "earlier than" check
        // below. The sound's presence therefore has to be checked first.
        QVERIFY(sound >= 0);
        QVERIFY(sound < fx.services.log.indexOf(QStringLiteral("room:leave")));
        QVERIFY(!fx.state().connected && !fx.state().target && fx.state().participants.isEmpty());
        // Nothing of the room's marks outlives it.
        QVERIFY(!fx.state().deafened && !fx.state().serverMuted && !fx.state().serverDeafened &&
                !fx.state().audioPlaybackBlocked && !fx.state().cameraEnabled);
        // The guard still marks the leave as the user's own after the teardown has finished, in
        // the row without a beacon too.
        QVERIFY(fx.engine->guard().userLeaving());
    }

    void leavingACallLeavesItWithoutBeacon()
    {
        Fixture fx;
        // A call brings its token and media address with its own join answer, so no community
        // socket is opened for it. The teardown has to follow the same split: call_leave with the
        // call's id, and neither voice_leave nor a beacon.
        fx.services.callJoin = [](QString) -> QCoro::Task<std::optional<dm::DmCallJoin>> {
            co_return dm::DmCallJoin{dm::DmCall(), QStringLiteral("tok"), QStringLiteral("wss://media")};
        };
        fx.run(fx.engine->connectToCall(QStringLiteral("dm1"), QStringLiteral("Bo"), std::nullopt));
        QVERIFY(fx.joined());
        QVERIFY(fx.state().isCallOf(QStringLiteral("dm1")));
        QVERIFY(!fx.services.log.contains(QStringLiteral("socket:open")));
        fx.leave();
        QCOMPARE(fx.services.lines("call_leave:"), QStringList{QStringLiteral("call_leave:dm1")});
        QVERIFY(fx.services.lines("beacon").isEmpty());
        QVERIFY(fx.services.lines("voice_leave").isEmpty());
    }

    void aRefusedCallShowsItsOwnMessage()
    {
        Fixture fx;
        fx.services.callJoin = [](QString) -> QCoro::Task<std::optional<dm::DmCallJoin>> {
            // The error code is one the engine does not know, so the message has to come from the
            // status 429 and not from the code or the server's text. The co_return after the throw
            // is never reached but makes the lambda a coroutine, so the exception arrives when the
            // task is awaited.
            throw ApiException(429, QStringLiteral("slow down"), QStringLiteral("WHATEVER"));
            co_return std::nullopt;
        };
        fx.run(fx.engine->connectToCall(QStringLiteral("dm1"), QStringLiteral("Bo"), std::nullopt));
        QCOMPARE(fx.services.lines("snack:"), QStringList{QStringLiteral("snack:dm_call_rate_limited")});
        QVERIFY(!fx.state().target);
    }

    void moderationFramesActOnTheSession_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<qint64>("afterMs");
        QTest::addColumn<bool>("stays");
        QTest::addColumn<QStringList>("told");
        // The two forced-out rows sit on either side of a limit: at 2999 ms after the join the
        // frame is ignored, at 3000 ms it ends the session. Such an end is silent towards the
        // server, unlike a kick, which sends the leave and the beacon and then shows its message.
        QTest::newRow("forced out right after our join: our own echo")
            << QStringLiteral("voice_force_disconnect") << QByteArray("{}") << qint64(2999) << true << QStringList();
        QTest::newRow("forced out later: no leave, no beacon")
            << QStringLiteral("voice_force_disconnect") << QByteArray("{}") << qint64(3000) << false << QStringList();
        QTest::newRow("kicked") << QStringLiteral("voice_kick") << QByteArray("{}") << qint64(0) << false
                                << QStringList{QStringLiteral("voice_leave:c1"),
                                               QStringLiteral("beacon:https://community fresh"),
                                               QStringLiteral("snack:voice_kicked")};
        // Kicked or banned from the call's server: the call ends and says so, not "the call ended".
        QTest::newRow("kicked from the server")
            << QStringLiteral("member_removed") << QByteArray(R"({"user_id":"me","reason":"kick"})") << qint64(0)
            << false
            << QStringList{QStringLiteral("voice_leave:c1"), QStringLiteral("beacon:https://community fresh"),
                           QStringLiteral("snack:kicked_from_server")};
        QTest::newRow("banned from the server")
            << QStringLiteral("member_removed") << QByteArray(R"({"user_id":"me","reason":"ban"})") << qint64(0)
            << false
            << QStringList{QStringLiteral("voice_leave:c1"), QStringLiteral("beacon:https://community fresh"),
                           QStringLiteral("snack:banned_from_server")};
        // The same frame type as in the two rows above, but about u2. The user id has to be
        // compared with the user's own, otherwise any member's removal would end the call.
        QTest::newRow("another member removed")
            << QStringLiteral("member_removed") << QByteArray(R"({"user_id":"u2","reason":"kick"})") << qint64(0)
            << true << QStringList();
        QTest::newRow("server muted") << QStringLiteral("voice_server_mute") << QByteArray(R"({"server_muted":true})")
                                      << qint64(0) << true
                                      << QStringList{QStringLiteral("snack:voice_server_muted_you")};
        QTest::newRow("server deafened") << QStringLiteral("voice_server_deafen")
                                         << QByteArray(R"({"server_deafened":true})") << qint64(0) << true
                                         << QStringList{QStringLiteral("snack:voice_server_deafened_you")};
        // A move only hands the channel and the call's server to the callback. The session stays
        // connected, because the callback in this test just logs the request. A move to c1, the
        // current channel, is dropped before it gets that far.
        QTest::newRow("moved") << QStringLiteral("voice_move") << QByteArray(R"({"channel_id":"c2"})") << qint64(0)
                               << true << QStringList{QStringLiteral("move:c2 https://community")};
        QTest::newRow("moved to where we are") << QStringLiteral("voice_move") << QByteArray(R"({"channel_id":"c1"})")
                                               << qint64(0) << true << QStringList();
    }
    void moderationFramesActOnTheSession()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, payload);
        QFETCH(qint64, afterMs);
        QFETCH(bool, stays);
        QFETCH(QStringList, told);
        Fixture fx;
        fx.engine->setMoveRequested([&](const QString &id, const CommunityTarget &server) {
            fx.services.log << QStringLiteral("move:%1 %2").arg(id, server.baseUrl);
        });
        fx.join();
        // The clock is advanced after the join and before the frame, so afterMs is the age of the
        // join at the moment the frame arrives.
        fx.now += afterMs;
        fx.services.log.clear();
        fx.services.frame(type, *json::parse(payload));
        fx.settle();
        // Four kinds of lines are kept in the order they were logged, so a row's list also fixes
        // that order: leave, then beacon, then message. Room and sound lines are left out and are
        // not checked here.
        QStringList said;
        for (const QString &line : std::as_const(fx.services.log))
            if (line.startsWith(QLatin1String("voice_leave")) || line.startsWith(QLatin1String("beacon")) ||
                line.startsWith(QLatin1String("snack")) || line.startsWith(QLatin1String("move")))
                said << line;
        QCOMPARE(said, told);
        QCOMPARE(fx.state().connected, stays);
        // Either frame must switch the microphone off exactly once. A server deafen also has to
        // set the ordinary deafened flag, since being silenced by the server includes not hearing
        // the others.
        if (type == QLatin1String("voice_server_mute") || type == QLatin1String("voice_server_deafen")) {
            QVERIFY(!fx.state().micEnabled);
            QCOMPARE(fx.services.lines("room:mic 0").size(), 1);
            QVERIFY(fx.state().serverMuted || (fx.state().serverDeafened && fx.state().deafened));
        }
    }

    // The call row has taken set to true and still expects false answers. That separates "nobody
    // to ask", where no request goes out, from "refused", where the four requests are sent and
    // each one is turned down.
    void memberModerationReachesTheCallsServer_data()
    {
        QTest::addColumn<bool>("call");
        QTest::addColumn<bool>("taken");
        QTest::newRow("taken") << false << true;
        QTest::newRow("refused") << false << false;
        QTest::newRow("in a call: no server to ask") << true << true;
    }
    void memberModerationReachesTheCallsServer()
    {
        QFETCH(bool, call);
        QFETCH(bool, taken);
        Fixture fx;
        if (call) {
            fx.services.callJoin = [](QString) -> QCoro::Task<std::optional<dm::DmCallJoin>> {
                co_return dm::DmCallJoin{dm::DmCall(), QStringLiteral("tok"), QStringLiteral("wss://media")};
            };
            fx.run(fx.engine->connectToCall(QStringLiteral("dm1"), QStringLiteral("Bo"), std::nullopt));
        } else {
            fx.join(kLounge, CommunityTarget::atUrl(QStringLiteral("https://one"), QStringLiteral("s1")));
        }
        QVERIFY(fx.joined());
        fx.services.moderationTaken = taken;
        fx.services.log.clear();
        // The join has listed its own requests by server. Cleared here so that the list below
        // holds the moderation requests alone.
        fx.services.servers.clear();
        // The list and the action are passed to the coroutine as parameters, which are copied into
        // its frame. Captures would live in the temporary lambda, which is gone once the statement
        // ends, and a coroutine resumed later would read freed memory.
        auto answers = std::make_shared<QList<bool>>();
        for (voice::MemberAction action : {voice::MemberAction::serverMute(QStringLiteral("u2"), true),
                                           voice::MemberAction::serverDeafen(QStringLiteral("u2"), false),
                                           voice::MemberAction::disconnect(QStringLiteral("u2")),
                                           voice::MemberAction::move(QStringLiteral("u2"), QStringLiteral("c2"))})
            fx.run([](voice::VoiceEngine &engine, voice::MemberAction a,
                      std::shared_ptr<QList<bool>> out) -> QCoro::Task<> {
                out->append(co_await engine.moderateMember(std::move(a)));
            }(*fx.engine, action, answers));
        // Each of the four actions returns its own answer, and they must agree: all true when the
        // server took them, all false when it refused or there is none.
        QCOMPARE(*answers, QList<bool>(4, taken && !call));
        if (call) {
            QVERIFY(fx.services.lines("moderate:").isEmpty());
            return;
        }
        QCOMPARE(fx.services.lines("moderate:"),
                 (QStringList{QStringLiteral("moderate:mute u2 1"), QStringLiteral("moderate:deafen u2 0"),
                              QStringLiteral("moderate:disconnect u2"), QStringLiteral("moderate:move u2 c2")}));
        QCOMPARE(fx.services.servers, QStringList(4, QStringLiteral("moderate https://one")));
        // The screens show a refusal; the engine says nothing of its own.
        QVERIFY(fx.services.lines("snack:").isEmpty());
    }

    // Everything of a call goes to the server its channel was joined on: profile, token, socket,
    // a move, the leave beacon, and a token forgotten after a refused join.
    void theCallKeepsTheServerItWasJoinedOn()
    {
        Fixture fx;
        const CommunityTarget one = CommunityTarget::atUrl(QStringLiteral("https://one"), QStringLiteral("s1"));
        QStringList moves;
        fx.engine->setMoveRequested(
            [&](const QString &id, const CommunityTarget &server) { moves << id + QLatin1Char(' ') + server.baseUrl; });
        fx.join(kLounge, one);
        QVERIFY(fx.joined());
        // This also fixes the order of a join: the profile first, then the token, and the socket
        // only after the token is there.
        QCOMPARE(fx.services.servers,
                 (QStringList{QStringLiteral("profile https://one"), QStringLiteral("token https://one"),
                              QStringLiteral("socket https://one")}));
        // The callback is checked without settling first, so the move must be passed on while the
        // frame is being handled.
        fx.services.frame(QStringLiteral("voice_move"), Json{{"channel_id", "c2"}});
        QCOMPARE(moves, QStringList{QStringLiteral("c2 https://one")});
        fx.services.log.clear();
        fx.leave();
        QCOMPARE(fx.services.lines("beacon:"), QStringList{QStringLiteral("beacon:https://one fresh")});

        fx.services.servers.clear();
        fx.services.answers.push_back(TokenAnswer::none());
        fx.join(Json{{"id", "c3"}, {"name", "Den"}},
                CommunityTarget::atUrl(QStringLiteral("https://two"), QStringLiteral("s2")));
        QVERIFY(!fx.state().connected);
        QCOMPARE(fx.services.servers.filter(QStringLiteral("invalidate")),
                 QStringList{QStringLiteral("invalidate https://two")});
    }

    void aSecondCauseFindsTheSessionGone()
    {
        Fixture fx;
        fx.join();
        fx.services.log.clear();
        fx.leave();
        // The second teardown starts after the first has finished. It must find no session and do
        // nothing: one voice_leave and one leave sound in all, not one for each call.
        fx.run(fx.engine->disconnectSession(false));
        QCOMPARE(fx.services.lines("voice_leave:").size(), 1);
        QCOMPARE(fx.services.lines(QStringLiteral("sound:%1").arg(int(SoundType::voiceChannelLeft))).size(), 1);
    }

    void theWatchdogStandsInForALostReconnectedEvent()
    {
        Fixture fx;
        fx.join();
        FakeRoom *room = fx.media.room();
        // The room reports that it is reconnecting and never that it is done. Its state is left
        // untouched, so the watchdog has to find out by itself that the room is fine.
        Q_EMIT room->reconnecting();
        fx.settle();
        QVERIFY(fx.state().rejoining);
        fx.services.log.clear();
        // Four ticks of 1 s change nothing and the fifth ends the waiting. The session is then
        // treated as reconnected: the channel is announced once more and the ticking stops, which
        // the last check confirms.
        fx.fire(1s, 4);
        QVERIFY(fx.state().rejoining);
        fx.fire(1s);
        QVERIFY(!fx.state().rejoining);
        QCOMPARE(fx.services.lines("voice_join:").size(), 1);
        QCOMPARE(fx.timers.activeCount(1s), 0);
    }

    // Only the "peerConnection is null" failure is worth another try. With two of them the third
    // try succeeds, with three the limit is reached, and a different failure such as "denied" ends
    // the matter after the first try.
    void theMicrophoneIsPublishedAgainUpToThreeTimes_data()
    {
        QTest::addColumn<QStringList>("failures");
        QTest::addColumn<int>("tries");
        QTest::addColumn<bool>("lost");
        const QString reset = QStringLiteral("peerConnection is null");
        QTest::newRow("heals on the third try") << QStringList{reset, reset} << 3 << false;
        QTest::newRow("three resets give up") << QStringList{reset, reset, reset} << 3 << true;
        QTest::newRow("another failure gives up at once") << QStringList{QStringLiteral("denied")} << 1 << true;
    }
    void theMicrophoneIsPublishedAgainUpToThreeTimes()
    {
        QFETCH(QStringList, failures);
        QFETCH(int, tries);
        QFETCH(bool, lost);
        Fixture fx;
        fx.join();
        fx.engine->playout().stop(); // its 2 s polls would take the 2 s wait's place below
        FakeRoom *room = fx.media.room();
        room->mic.reset(); // the reconnect lost the publication
        for (const QString &failure : failures)
            room->publishFailures.push_back(failure);
        fx.services.log.clear();
        // The record still has the microphone on while the room has lost its publication. This
        // signal makes the engine notice the difference and start publishing again.
        Q_EMIT room->reconnected();
        fx.settle();
        // Tries at once, then after 1 s and after 2 s more.
        if (tries > 1) {
            fx.fire(1s);
            fx.fire(2s);
        }
        QCOMPARE(fx.services.lines("room:mic 1").size(), tries);
        QCOMPARE(fx.services.lines("snack:").size(), lost ? 1 : 0);
        // The channel hears about the microphone only when it is given up, with mic=0. A
        // microphone that heals, even on the third try, sends no update.
        QCOMPARE(fx.services.lines("voice_state_update:"),
                 lost ? QStringList{QStringLiteral("voice_state_update:c1 mic=0")} : QStringList());
        QCOMPARE(bool(room->mic), !lost);
    }

    // The reason alone decides what follows. A duplicate identity ends the session with a message
    // but no voice_leave, a removal or a flood sends both, and the two connection failures rejoin
    // without telling the user anything.
    void aLostRoomEndsRejoinsOrStays_data()
    {
        QTest::addColumn<DisconnectReason>("reason");
        QTest::addColumn<QStringList>("told");
        QTest::addColumn<bool>("rejoins");
        QTest::newRow("own disconnect") << DisconnectReason::clientInitiated << QStringList() << false;
        QTest::newRow("joined elsewhere") << DisconnectReason::duplicateIdentity
                                          << QStringList{QStringLiteral("snack:voice_moved_to_other_device")} << false;
        QTest::newRow("removed") << DisconnectReason::participantRemoved
                                 << QStringList{QStringLiteral("voice_leave:c1"),
                                                QStringLiteral("snack:voice_call_ended")}
                                 << false;
        // A room its server flooded is left for good, and the user is told why.
        QTest::newRow("flooded") << DisconnectReason::roomFlooded
                                 << QStringList{QStringLiteral("voice_leave:c1"),
                                                QStringLiteral("snack:voice_room_flooded")}
                                 << false;
        QTest::newRow("signalling lost") << DisconnectReason::signalingConnectionFailure << QStringList() << true;
        QTest::newRow("media path lost") << DisconnectReason::mediaConnectionFailure << QStringList() << true;
    }
    void aLostRoomEndsRejoinsOrStays()
    {
        QFETCH(DisconnectReason, reason);
        QFETCH(QStringList, told);
        QFETCH(bool, rejoins);
        Fixture fx;
        fx.join();
        fx.services.log.clear();
        Q_EMIT fx.media.room()->disconnected(reason);
        fx.settle();
        // The two kinds are collected one after the other, so this comparison does not depend on
        // whether the leave or the message was logged first.
        QStringList said = fx.services.lines("voice_leave:") + fx.services.lines("snack:");
        QCOMPARE(said, told);
        QCOMPARE(fx.services.lines("voice_join:").size(), rejoins ? 1 : 0);
        // The target stays in two cases: when the engine rejoins and needs it, and when the engine
        // closed the room itself. In the second case the event is only an echo and must not touch
        // the session.
        QVERIFY(bool(fx.state().target) == (rejoins || reason == DisconnectReason::clientInitiated));
    }

    void aResumeRejoinsOnlyALostRoom_data()
    {
        QTest::addColumn<bool>("roomLost");
        QTest::newRow("room still connected") << false;
        QTest::newRow("room disconnected") << true;
    }
    void aResumeRejoinsOnlyALostRoom()
    {
        QFETCH(bool, roomLost);
        Fixture fx;
        fx.join();
        // The room's state is changed without its disconnected signal, as after a sleep in which
        // the event was missed. Only the resync can discover the loss.
        if (roomLost)
            fx.media.room()->roomState = voice::VoiceRoom::State::Disconnected;
        fx.services.log.clear();
        // Both causes arrive before anything settles, so the second meets the rejoin the first has
        // begun. One room join in the log shows that it did not start another, and the guard must
        // not be left marked as rejoining.
        fx.engine->resync(QStringLiteral("resume"));
        fx.engine->resync(QStringLiteral("wake"));
        fx.settle();
        QCOMPARE(fx.services.lines("room:join").size(), roomLost ? 1 : 0);
        QVERIFY(fx.joined());
        QVERIFY(!fx.engine->guard().rejoining());
    }

    void theChannelIsPingedEveryTwelveSeconds()
    {
        Fixture fx;
        fx.join();
        fx.services.log.clear();
        // The two firings give exactly two pings, each naming the joined channel. The timer has to
        // go with the session, or pings for c1 would continue after the leave.
        fx.fire(VoiceEngine::kPingPeriod, 2);
        QCOMPARE(fx.services.lines("voice_ping:"),
                 (QStringList{QStringLiteral("voice_ping:c1"), QStringLiteral("voice_ping:c1")}));
        fx.leave();
        QCOMPARE(fx.timers.activeCount(VoiceEngine::kPingPeriod), 0);
    }

    // What the user sees when the room fails under a joined call (a hung or lost media server, a
    // failed connection, the server's hangup): the reconnecting banner at once, while the rejoin's
    // join waits on a server that does not answer, and the call back once it does.
    void aFailedRoomShowsTheBannerUntilTheRejoinHeals_data()
    {
        QTest::addColumn<DisconnectReason>("reason");
        QTest::newRow("the server stopped answering") << DisconnectReason::signalingConnectionFailure;
        QTest::newRow("the connection failed") << DisconnectReason::mediaConnectionFailure;
    }
    void aFailedRoomShowsTheBannerUntilTheRejoinHeals()
    {
        QFETCH(DisconnectReason, reason);
        Fixture fx;
        fx.join();
        QVERIFY(fx.joined());
        // One failure is scripted for the rejoin's first round, so the round after it finds a room
        // that works.
        fx.media.roomFailures = 1;
        // The last argument marks a server that did not answer. Such a failure ends a join after a
        // single try, where others are tried three times, so a hung server does not cost the user
        // three long waits in a row.
        fx.media.roomFailure = voice::VoiceRoomUnavailable(QStringLiteral("voice_server_no_answer"), QString(), true);
        fx.services.log.clear();
        Q_EMIT fx.media.room()->disconnected(reason);
        fx.settle();
        // The first round's room was not answered: no second try in that round, the banner stays.
        QVERIFY(fx.state().rejoining);
        QVERIFY(fx.state().target);
        QCOMPARE(fx.services.lines("room:join").size(), 1);
        QVERIFY(!fx.state().connecting); // that join ended: the wait is the round's, not a second try
        QVERIFY(fx.services.lines("snack:").isEmpty());
        // This is the wait between two rounds of the rejoin loop. The next round joins, the banner
        // goes, and the user has seen no message for the whole interruption.
        fx.fire(1s);
        QVERIFY(fx.joined());
        QVERIFY(!fx.state().rejoining);
        QVERIFY(fx.services.lines("snack:").isEmpty());
    }

    // A join whose media server is hung ends "connecting" after the room's one wait, with the
    // reason; one nobody listens on, after its three quick tries.
    void aHungOrGoneServerEndsConnectingWithItsReason_data()
    {
        QTest::addColumn<bool>("hung");
        QTest::addColumn<int>("tries");
        QTest::addColumn<QString>("line");
        QTest::newRow("hung") << true << 1 << QStringLiteral("snack:voice_server_no_answer");
        QTest::newRow("gone") << false << 3 << QStringLiteral("snack:voice_server_unreachable");
    }
    void aHungOrGoneServerEndsConnectingWithItsReason()
    {
        QFETCH(bool, hung);
        QFETCH(int, tries);
        QFETCH(QString, line);
        Fixture fx;
        // Enough failures for three tries. The hung row uses only one of them, so its single room
        // join shows a decision not to retry and not a lack of scripted failures.
        fx.media.roomFailures = 3;
        fx.media.roomFailure = voice::VoiceRoomUnavailable(hung ? QStringLiteral("voice_server_no_answer")
                                                                : QStringLiteral("voice_server_unreachable"),
                                                           QString(), hung);
        fx.join();
        // Only the server that cannot be reached is tried again, so only then are there waits of 1
        // s and 2 s to fire. In the hung row the join must already be over at this point.
        if (!hung) {
            QVERIFY(fx.state().connecting);
            fx.fire(1s);
            fx.fire(2s);
        }
        QVERIFY(!fx.state().connecting && !fx.state().connected && !fx.state().rejoining);
        QVERIFY(!fx.state().target);
        QCOMPARE(fx.services.lines("room:join").size(), tries);
        QCOMPARE(fx.services.lines("snack:"), QStringList{line});
        // Joining again is the retry.
        fx.media.roomFailures = 0;
        // A join that failed for good must leave nothing that blocks the next one. The same
        // channel is joined again without any cleaning up in between.
        fx.join();
        QVERIFY(fx.joined());
    }

    // A join with a grant kept from the last one whose room cannot be reached asks for a new grant
    // before its next try (the media server may have moved); a fresh grant is tried again as it is.
    void aKeptGrantThatFailsIsRenewedBeforeTheNextTry_data()
    {
        QTest::addColumn<bool>("again");
        QTest::newRow("the second join: kept grant") << true;
        QTest::newRow("the first join: fresh grant") << false;
    }
    void aKeptGrantThatFailsIsRenewedBeforeTheNextTry()
    {
        QFETCH(bool, again);
        Fixture fx;
        // A complete join and leave puts a grant into the cache, so the join under test starts
        // with a kept one.
        if (again) {
            fx.join();
            QVERIFY(fx.joined());
            fx.leave();
        }
        fx.services.log.clear();
        fx.media.roomFailures = 1;
        fx.join();
        QStringList road; // the token requests and room joins until the first failed try was answered
        for (const QString &line : fx.services.log)
            if (line.startsWith(QLatin1String("token:")) || line == QLatin1String("room:join"))
                road << (line.startsWith(QLatin1String("token:")) ? QStringLiteral("token:") : line);
        const QStringList expected = again ? QStringList{QStringLiteral("room:join"), QStringLiteral("token:")}
                                           : QStringList{QStringLiteral("token:"), QStringLiteral("room:join")};
        // Read before the 1 s wait is fired. With a kept grant the new token is requested as soon
        // as the room has failed, not at the start of the second try. With a fresh one the only
        // request comes before the room.
        QCOMPARE(road, expected);
        fx.fire(1s);
        QVERIFY(fx.joined());
        QCOMPARE(fx.services.lines("room:join").size(), 2);
        // The counter is not reset with the log. For the kept grant it holds the first join's
        // request and the renewal, which makes 2, and for the fresh grant the one request serves
        // both tries.
        QCOMPARE(fx.services.tokenRequests, again ? 2 : 1);
    }

    void theRejoinLoopWaitsLongerEachRound()
    {
        Fixture fx;
        fx.join();
        // More failures than the loop can use up: seven rounds of three tries take 21, so the loop
        // cannot heal before the test allows it.
        fx.media.roomFailures = 1000;
        fx.services.log.clear();
        Q_EMIT fx.media.room()->disconnected(DisconnectReason::reconnectAttemptsExceeded);
        fx.settle();
        QVERIFY(fx.state().rejoining);
        // The wait doubles from 1 s to 16 s and is then held at 30 s, where doubling would give
        // 32. The repeated 30 shows that it stays there.
        for (const std::chrono::seconds wait : {1s, 2s, 4s, 8s, 16s, 30s, 30s}) {
            // Each round's join tries its room three times (1 s, 2 s between) before the wait.
            fx.fire(1s);
            fx.fire(2s);
            // Exactly one timer may be left between rounds. A ping or watchdog still running from
            // the lost session would raise the count.
            QCOMPARE(fx.timers.activeCount(), 1);
            QCOMPARE(fx.timers.activeCount(wait), 1);
            fx.fire(wait);
        }
        QVERIFY(fx.state().rejoining && fx.state().target);
        QVERIFY(fx.services.lines("snack:").isEmpty());
        fx.media.roomFailures = 0;
        // The last wait has already started an eighth round, whose first try failed while the
        // failures were still on. This 1 s is the pause before its second try, which finds the
        // room working.
        fx.fire(1s);
        QVERIFY(fx.joined());
        QVERIFY(!fx.state().rejoining && !fx.engine->guard().rejoining());
    }

    // The user joins another channel while the rejoin loop runs: whatever the order of the rejoin's
    // room answer, its wait and the user's join, the loop stops and the user's channel stays.
    // Steps: 'u' the user's join of c2 starts, 'U' its room answers; 'r' the rejoin's room fails,
    // 'w' the rejoin's wait ends (when it waits: a join that began first may have ended the loop).
    void theUsersJoinStopsTheRejoinLoop_data()
    {
        testsupport::addInterleaveColumn();
        // Traced: the rejoin's room fails and its wait begins, the user's join starts and is
        // answered, then the wait ends. By then c2 is the current channel, and the loop must not
        // take the user back to c1.
        QTest::newRow("joined during the wait") << "r u U w";
        QTest::newRow("join answered after the wait") << "r u w U";
        QTest::newRow("join started in the rejoin's join, answered in its wait") << "u r U w";
        QTest::newRow("join started in the rejoin's join, answered after its wait") << "u r w U";
        QTest::newRow("joined before the rejoin's room failed") << "u U r w";
    }
    void theUsersJoinStopsTheRejoinLoop()
    {
        QFETCH(QString, order);
        Fixture fx;
        fx.join();
        // With an unanswered room each rejoin round makes a single try. The 1 s timer fired in
        // step 'w' is then the wait between rounds and not a pause between tries of one join.
        fx.media.roomFailure = voice::VoiceRoomUnavailable(QStringLiteral("voice_server_no_answer"), QString(), true);
        const Gate<bool> rejoinRoom;
        const Gate<bool> userRoom;
        // The rejoin's join takes up this gate as soon as the room is lost. Step 'u' puts another
        // gate in its place before joining, so the two rooms can be answered separately and in
        // either order.
        fx.media.roomGate = rejoinRoom;
        fx.services.log.clear();
        Q_EMIT fx.media.room()->disconnected(DisconnectReason::signalingConnectionFailure);
        fx.settle();
        QVERIFY(fx.state().rejoining);
        const Json den{{"id", "c2"}, {"name", "Den"}};
        QVERIFY(testsupport::interleave(order, {
                                                   {'u',
                                                    [&] {
                                                        fx.media.roomGate = userRoom;
                                                        fx.join(den);
                                                    }},
                                                   {'U',
                                                    [&] {
                                                        userRoom.release(true);
                                                        fx.settle();
                                                    }},
                                                   {'r',
                                                    [&] {
                                                        rejoinRoom.release(false);
                                                        fx.settle();
                                                    }},
                                                   {'w',
                                                    [&] {
                                                        // In the row "u U r w" the user is in c2 before the
                                                        // rejoin's room fails, so there may be no wait left
                                                        // to fire. An unconditional fire would fail on a
                                                        // loop that has correctly stopped.
                                                        if (fx.timers.activeCount(1s) > 0)
                                                            fx.fire(1s);
                                                    }},
                                               }));
        QVERIFY(fx.joined());
        QCOMPARE(fx.state().channelId(), std::optional(QStringLiteral("c2")));
        QVERIFY(!fx.engine->guard().rejoining());
        // A loop that survived the user's join would start another round and add a third room
        // join, even if the user's channel looked right at the end.
        QCOMPARE(fx.services.lines("room:join").size(), 2); // the rejoin's one try and the user's
        QVERIFY(fx.services.lines("voice_join:").last().startsWith(QStringLiteral("voice_join:c2 ")));
    }

    void aRejoinRefusedForGoodEndsWithOneMessage_data()
    {
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // Status 0 means that no refusal is queued. In this row the rejoin already fails on the
        // permission check and never gets to ask for a token.
        QTest::newRow("connect permission taken") << qint64(0) << 0 << QStringLiteral("snack:no_connect_permission");
        QTest::newRow("token refused 403") << qint64(0x180) << 403 << QStringLiteral("snack:voice_rejoin_refused");
        QTest::newRow("token refused 404") << qint64(0x180) << 404 << QStringLiteral("snack:voice_rejoin_refused");
    }
    void aRejoinRefusedForGoodEndsWithOneMessage()
    {
        QFETCH(qint64, bits);
        QFETCH(int, status);
        QFETCH(QString, message);
        Fixture fx;
        fx.join();
        fx.services.permissions = bits;
        // The grant from the first join is still kept. Left in place, it would let the rejoin skip
        // the request, and the queued refusal would not be met.
        fx.services.tokens.clear();
        if (status)
            fx.services.answers.push_back({std::nullopt, std::make_exception_ptr(voice::MediaTokenRefused(status))});
        fx.services.log.clear();
        Q_EMIT fx.media.room()->disconnected(DisconnectReason::serverShutdown);
        fx.settle();
        QCOMPARE(fx.services.lines("snack:"), QStringList{message});
        QVERIFY(!fx.state().target && !fx.state().rejoining && !fx.state().connected);
        QVERIFY(!fx.engine->guard().rejoining());
        // The number of requests is noted once the rejoin has ended, so that any later retry shows
        // up as a difference.
        const int requests = fx.services.tokenRequests;
        // Fires whatever timers are still waiting, to prove that none of them brings the rejoin
        // back. It stops when none is left. The limit of 50 keeps a timer that repeats from
        // turning this into an endless loop.
        for (int i = 0; i < 50 && fx.timers.fireNext(); ++i) {
        }
        QCOMPARE(fx.services.lines("snack:"), QStringList{message});
        QCOMPARE(fx.services.tokenRequests, requests);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in this source and
// not in a header. Without it the class's meta-object code would not be compiled in.
VEBRIN_TEST(TestVoiceEngine)
#include "voice_engine_test.moc"
