// The local service's threads (list, create, pin, close and their frames, pinned threads in the
// channel list) and voice moderation (move, disconnect, server mute and deafen), checked through
// the member's rank and channel access, and the voice leave beacon.
#include "localsvc_fixture.h"
#include "media_authority.h"
#include "test_registry.h"

using namespace svctest;

namespace {

// What the setup hands to the tests: the ids of one community and the base address of its own
// routes. apiUrl comes from the answer that created the community and is separate from fx.base(),
// which serves accounts, invites and the creation itself.
struct RoomThreadVoiceRoutes
{
    QString communityId;
    QString apiUrl;
    QString text;
    QString voice;
    QString voice2;
    QString modRole; // a role below the owner holding the voice moderation bits
};

// Plain joining, so the path needs its leading slash; a query such as "?pinned=true" may already
// be on it.
QString url(const RoomThreadVoiceRoutes &r, const QString &path)
{
    return r.apiUrl + path;
}

// Owner ada; bea holds the moderation role; cal is a plain member.
RoomThreadVoiceRoutes makeRoomThreadVoiceRoutes(ServiceFixture &fx, const Account &owner,
                                                const QList<const Account *> &members)
{
    // The address is sent empty and read back from the answer below, so the service fills it in.
    // Every later request of the tests goes to the address it returned.
    const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                Json{{"name", "Room"}, {"api_url", ""}, {"is_public", false}}, owner.access);
    RoomThreadVoiceRoutes r;
    r.communityId = *json::text(created.body["server"]["id"]);
    r.apiUrl = *json::text(created.body["server"]["api_url"]);
    // A new community already has a channel, and the tests use the first one listed as their text
    // channel.
    r.text = *json::text(request("GET", url(r, "/channels"), std::nullopt, owner.access).body["channels"][0]["id"]);
    // Both rooms get the same name, so only their ids tell them apart. The order of creation
    // decides which is voice, where members are seated first, and which is voice2, the place they
    // are moved to.
    for (QString *voice : {&r.voice, &r.voice2})
        *voice = *json::text(
            request("POST", url(r, "/channels"), Json{{"name", "Lounge"}, {"type", "voice"}}, owner.access).body["id"]);
    // One invite serves every member, so its code is redeemed several times. With an empty member
    // list it is created and not used.
    const Raw invite = request("POST", url(r, "/invites"), Json::object(), owner.access);
    for (const Account *m : members)
        request("POST", url(r, "/members/join"), Json{{"code", invite.body["code"]}}, m->access);
    // The role is only created here and nobody holds it yet. A test that needs a moderator has to
    // assign it first with a PUT on the member's roles; until then everyone but the owner is a
    // plain member.
    r.modRole =
        *json::text(request("POST", url(r, "/roles"),
                            Json{{"name", "mods"}, {"permissions", 0x20 | 0x200 | 0x400 | 0x1 | 0x80}}, owner.access)
                        .body["id"]);
    return r;
}

// Who sits where, as the given account may see it: an object keyed by channel id, each value a
// list of seats. A room without seats does not appear, which is why tests compare the whole object
// or check it for being empty.
Json presence(const RoomThreadVoiceRoutes &r, const Account &who)
{
    return request("GET", url(r, "/voice/presence"), std::nullopt, who.access).body["channels"];
}

} // namespace

// Every test and data row runs on its own service with freshly signed-up accounts. Requests go
// over HTTP, while the CommunitySocket of each account collects the frames it hears, so a test can
// check both the answer and what others were told.
class TestLocalSvcThreadVoiceRoutes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Follows one thread through its life: created by bea, unpinned, pinned again, closed, and
    // last hidden along with its channel. After each change it checks the lists a member reads and
    // the frames ada's socket hears.
    void threadsLiveAndFrames()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bea = fx.signUp(QStringLiteral("bea"));
        const Account cal = fx.signUp(QStringLiteral("cal"));
        const RoomThreadVoiceRoutes r = makeRoomThreadVoiceRoutes(fx, ada, {&bea, &cal});
        CommunitySocket adaWs(r.apiUrl, ada.access);
        // The thread must not be created before this socket is ready, since the counts further
        // down expect to have heard every frame from the start.
        QVERIFY(spinUntil([&] { return !adaWs.ofType("ready").isEmpty(); }));

        const QString threadsOfText = QStringLiteral("/channels/") + r.text + QStringLiteral("/threads");
        // bea was not given the moderation role in this test, so any member may open a thread, and
        // what bea may do to it later comes from owning it. The spaces around the name are trimmed
        // before it is stored.
        const Raw made = request("POST", url(r, threadsOfText), Json{{"name", "  plans  "}}, bea.access);
        QCOMPARE(made.status, 201);
        const std::string id = made.body["id"].get<std::string>();
        QCOMPARE(made.body["name"], Json("plans"));
        QCOMPARE(made.body["parent_channel_id"], Json(r.text.toStdString()));
        // A thread starts out pinned although the request did not ask for it.
        QCOMPARE(made.body["is_pinned"], Json(true));
        QVERIFY(spinUntil([&] { return adaWs.ofType("thread_created").size() == 1; }));
        QCOMPARE(adaWs.ofType("thread_created")[0]["thread"]["id"], Json(id));

        // Listed everywhere while pinned and open.
        const Json channels = request("GET", url(r, "/channels"), std::nullopt, cal.access).body;
        // The channel list carries the pinned threads beside the channels, so cal sees the thread
        // without asking for the threads of each channel.
        QCOMPARE(channels["pinned_threads"].size(), size_t(1));
        QCOMPARE(
            request("GET", url(r, threadsOfText + "?pinned=true"), std::nullopt, cal.access).body["threads"].size(),
            size_t(1));

        // Neither owner nor manager: cal may not pin or close bea's thread; bea may.
        const QString pin = QStringLiteral("/threads/") + QString::fromStdString(id) + QStringLiteral("/pin");
        const QString close = QStringLiteral("/threads/") + QString::fromStdString(id) + QStringLiteral("/close");
        // cal can see the thread, so the refusal is a 403. Once the channel is hidden, the same
        // kind of request from cal gets a 404.
        QCOMPARE(request("PATCH", url(r, pin), Json{{"is_pinned", false}}, cal.access).status, 403);
        QCOMPARE(request("PATCH", url(r, pin), Json{{"is_pinned", false}}, bea.access).status, 200);
        QVERIFY(spinUntil([&] { return adaWs.ofType("thread_unpinned").size() == 1; }));
        // Unpinning takes the thread out of both places that list pinned threads; it is still
        // open.
        QVERIFY(request("GET", url(r, "/channels"), std::nullopt, cal.access).body["pinned_threads"].empty());
        QVERIFY(
            request("GET", url(r, threadsOfText + "?pinned=true"), std::nullopt, cal.access).body["threads"].empty());
        // Pinned again before closing, so that the empty pinned_threads list after the close is
        // due to the closing and not to the earlier unpin.
        QCOMPARE(request("PATCH", url(r, pin), Json{{"is_pinned", true}}, ada.access).status, 200); // a manager
        QCOMPARE(request("POST", url(r, close), Json::object(), cal.access).status, 403);
        QCOMPARE(request("POST", url(r, close), Json::object(), ada.access).status, 200);
        QVERIFY(spinUntil([&] { return adaWs.ofType("thread_closed").size() == 1; }));
        // One frame, for ada's pin. The thread was pinned from birth, but that was told by
        // thread_created alone, and cal's refused request sent nothing.
        QCOMPARE(adaWs.ofType("thread_pinned").size(), 1);
        // Closing archives the thread and does not remove it: it stays in the full list with its
        // flag set, and only the pinned list lets go of it.
        const Json all = request("GET", url(r, "/threads"), std::nullopt, cal.access).body["threads"];
        QCOMPARE(all.size(), size_t(1));
        QCOMPARE(all[0]["is_archived"], Json(true));
        QVERIFY(request("GET", url(r, "/channels"), std::nullopt, cal.access).body["pinned_threads"].empty());

        // A thread under a channel hidden from a member is not theirs to see or touch.
        QCOMPARE(
            request("PATCH", url(r, QStringLiteral("/channels/") + r.text), Json{{"visibility", "hidden"}}, ada.access)
                .status,
            200);
        // The list simply leaves the thread out for cal, and touching it by its known id answers
        // 404 as if it did not exist. ada still finds it, so hiding the channel removed nothing.
        QVERIFY(request("GET", url(r, "/threads"), std::nullopt, cal.access).body["threads"].empty());
        QCOMPARE(request("PATCH", url(r, pin), Json{{"is_pinned", true}}, cal.access).status, 404);
        QCOMPARE(request("GET", url(r, threadsOfText), std::nullopt, cal.access).status, 404);
        QCOMPARE(request("GET", url(r, "/threads"), std::nullopt, ada.access).body["threads"].size(), size_t(1));
    }

    // Every request here is sent by the owner, so no refusal can come from missing rights; the
    // body or the channel is the cause. The code is checked beside the status because several rows
    // share 400 or 404.
    void threadRefusals_data()
    {
        QTest::addColumn<QString>("path"); // {text}, {voice} filled in
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // Three spaces trim down to nothing, so the name counts as blank. That is NAME_INVALID, a
        // bad value, unlike the next row, where a number in place of text is INVALID_FIELD.
        QTest::newRow("blank name") << "/channels/{text}/threads" << QByteArray(R"({"name":"   "})") << 400
                                    << "NAME_INVALID";
        QTest::newRow("name not a text") << "/channels/{text}/threads" << QByteArray(R"({"name":5})") << 400
                                         << "INVALID_FIELD";
        QTest::newRow("under a voice channel")
            << "/channels/{voice}/threads" << QByteArray(R"({"name":"x"})") << 400 << "INVALID_CHANNEL_TYPE";
        QTest::newRow("under an unknown channel")
            << "/channels/nope/threads" << QByteArray(R"({"name":"x"})") << 404 << "CHANNEL_NOT_FOUND";
        // The channel is valid here, so the 404 is for the message; the code tells it from the
        // unknown channel above.
        QTest::newRow("starter message of nowhere")
            << "/channels/{text}/threads" << QByteArray(R"({"name":"x","thread_starter_message_id":"m"})") << 404
            << "MESSAGE_NOT_FOUND";
    }
    void threadRefusals()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const RoomThreadVoiceRoutes r = makeRoomThreadVoiceRoutes(fx, ada, {});
        // The ids exist only once the community is set up, so the rows name them by placeholders.
        // A path without a placeholder, such as the one with "nope", passes through unchanged.
        path.replace("{text}", r.text).replace("{voice}", r.voice);
        const Raw answer = request("POST", url(r, path), json::parse(body).value_or(Json()), ada.access);
        QCOMPARE(answer.status, status);
        QCOMPARE(json::text(answer.body["code"]).value_or(QString()), code);
        // A refusal must leave no half-made thread behind. This is the full list, so an archived
        // or unpinned one would show up too.
        QVERIFY(request("GET", url(r, "/threads"), std::nullopt, ada.access).body["threads"].empty());
    }

    // Each action from a moderator ranked above the seated member: what the member hears on their
    // own socket, what the others see, and that a mute or deafen outlasts the seat.
    void voiceModeration_data()
    {
        // An empty channelAfter means that the member has no seat afterwards, and an empty flag
        // means that the action leaves no lasting mark. Only rows with a flag go through the
        // second half of the test, where the mark must survive leaving and joining.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("extra"); // more of the body; {voice2} filled in
        QTest::addColumn<QString>("channelAfter");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QByteArray>("frame"); // to the member; {voice}, {voice2} filled in
        QTest::addColumn<bool>("silenced");    // on the media server
        QTest::newRow("server mute")
            << "server-mute" << QByteArray(R"("muted":true)") << "voice"
            << "server_muted"
            << QByteArray(R"({"type":"voice_server_mute","channel_id":"{voice}","server_muted":true})") << true;
        QTest::newRow("server deafen")
            << "server-deafen" << QByteArray(R"("deafened":true)") << "voice"
            << "server_deafened"
            << QByteArray(R"({"type":"voice_server_deafen","channel_id":"{voice}","server_deafened":true})") << true;
        // The member was never muted, so this row covers an action that changes nothing: the frame
        // is still sent to the member, but the seat must stay exactly as it was.
        QTest::newRow("server unmute")
            << "server-mute" << QByteArray(R"("muted":false)") << "voice"
            << "" << QByteArray(R"({"type":"voice_server_mute","channel_id":"{voice}","server_muted":false})") << false;
        // The frame names the new room as channel_id and the old one as from_channel_id, so the
        // member's client learns both ends of the move from one message.
        QTest::newRow("move") << "move" << QByteArray(R"("channel_id":"{voice2}")") << "voice2"
                              << ""
                              << QByteArray(
                                     R"({"type":"voice_move","channel_id":"{voice2}","from_channel_id":"{voice}"})")
                              << false;
        // Takes no more than the user id, so extra is empty and the body gets no trailing comma.
        QTest::newRow("disconnect") << "disconnect" << QByteArray() << ""
                                    << "" << QByteArray(R"({"type":"voice_kick","channel_id":"{voice}"})") << false;
    }
    // cal sits in a voice room, bea acts on cal over HTTP and ada watches. The test compares four
    // views of the action: cal's own frame, the presence frames of the others, the presence route
    // and the media server's state.
    void voiceModeration()
    {
        QFETCH(QString, action);
        QFETCH(QByteArray, extra);
        QFETCH(QString, channelAfter);
        QFETCH(QString, flag);
        QFETCH(QByteArray, frame);
        QFETCH(bool, silenced);
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bea = fx.signUp(QStringLiteral("bea"));
        const Account cal = fx.signUp(QStringLiteral("cal"));
        const RoomThreadVoiceRoutes r = makeRoomThreadVoiceRoutes(fx, ada, {&bea, &cal});
        // The role gives bea both the permission bits and a rank above cal, who has no role. The
        // action needs both, as the refusal rows further down show.
        QCOMPARE(request("PUT", url(r, QStringLiteral("/members/%1/roles/%2").arg(fx.userId(bea), r.modRole)),
                         std::nullopt, ada.access)
                     .status,
                 200);
        CommunitySocket adaWs(r.apiUrl, ada.access);
        CommunitySocket calWs(r.apiUrl, cal.access);
        QVERIFY(spinUntil([&] { return !adaWs.ofType("ready").isEmpty() && !calWs.ofType("ready").isEmpty(); }));
        calWs.send(Json{{"type", "voice_join"}, {"channel_id", r.voice.toStdString()}});
        // ada's count of presence frames paces the rest of the test: 1 for this join, 2 after the
        // action, 3 after cal's state update, and 5 after leaving and joining again. A new step
        // that changes a seat shifts the numbers after it.
        QVERIFY(spinUntil([&] { return adaWs.ofType("voice_presence_update").size() == 1; }));
        QCOMPARE(presence(r, ada)[r.voice.toStdString()][0]["server_muted"], Json(false));

        const QString calId = fx.userId(cal);
        // The body is put together as text because each row adds different fields. For the move it
        // becomes {"user_id":"<cal>","channel_id":"<voice2>"}, for the disconnect only
        // {"user_id":"<cal>"}.
        QByteArray body = "{\"user_id\":\"" + calId.toUtf8() + "\"";
        if (!extra.isEmpty())
            body += "," + QByteArray(extra).replace("{voice2}", r.voice2.toUtf8());
        body += "}";
        const Json sent = *json::parse(body);
        const QString path = QStringLiteral("/voice/") + action;
        // Both placeholders end in a brace, so "{voice}" never matches inside "{voice2}" and the
        // order of the two replacements does not matter.
        const Json expected =
            *json::parse(frame.replace("{voice2}", r.voice2.toUtf8()).replace("{voice}", r.voice.toUtf8()));
        // The pointer leads into the string held by expected, so it is valid for as long as
        // expected lives and is not changed. get_ref matters here: a copy made with get() would be
        // gone at the end of this line and leave the pointer dangling.
        const char *frameType = expected["type"].get_ref<const std::string &>().c_str();

        // Nobody acts on themselves; the moderator ranked above the member may.
        QCOMPARE(request("POST", url(r, path), sent, cal.access).status, 400); // oneself
        const Json before = presence(r, ada);
        QCOMPARE(request("POST", url(r, path), sent, bea.access).status, 200);
        // A presence frame goes out for every row, even for the unmute that changes nothing, so
        // this wait can be shared. It asks for at least two because the first came from the join.
        QVERIFY(spinUntil([&] { return adaWs.ofType("voice_presence_update").size() >= 2; }));
        QVERIFY(spinUntil([&] { return !calWs.ofType(frameType).isEmpty(); }));
        // Compares the whole list with a single frame, so a second frame, a missing field or an
        // extra one would fail.
        QCOMPARE(calWs.ofType(frameType), QList<Json>{expected});
        QVERIFY(adaWs.ofType(frameType).isEmpty()); // only the member is told
        // The flag in the presence list is only what people see; this asks the media side whether
        // the member is really silenced. Muting and deafening both count as silenced there, moving
        // and disconnecting do not.
        QCOMPARE(fx.service->mediaAuthority().silenced(r.communityId, calId), silenced);
        const Json after = presence(r, ada);
        if (flag.isEmpty() && channelAfter == "voice")
            QCOMPARE(after, before); // unmuting an unmuted member changes no seat
        else
            QVERIFY(after != before);
        // After a disconnect this falls back to the first room, but the value is not used then,
        // since the branch for an empty channelAfter comes first.
        const std::string where = channelAfter == "voice2" ? r.voice2.toStdString() : r.voice.toStdString();
        if (channelAfter.isEmpty()) {
            // cal was the only one seated, so the whole presence object is empty and not just one
            // list in it.
            QVERIFY(after.empty());
        } else {
            QCOMPARE(after[where][0]["user_id"], Json(calId.toStdString()));
            if (!flag.isEmpty())
                QCOMPARE(after[where][0][flag.toStdString()], Json(true));
        }
        if (flag.isEmpty())
            return;
        // Neither the member's own state update nor leaving and coming back lifts it; the member is
        // told it again on coming back.
        const std::string voice = r.voice.toStdString();
        // Turning on the own microphone must not undo a moderator's decision. The wait for the
        // third presence frame makes sure the update was handled before the flag is read.
        calWs.send(Json{{"type", "voice_state_update"}, {"channel_id", voice}, {"mic_enabled", true}});
        QVERIFY(spinUntil([&] { return adaWs.ofType("voice_presence_update").size() >= 3; }));
        QCOMPARE(presence(r, ada)[where][0][flag.toStdString()], Json(true));
        calWs.send(Json{{"type", "voice_leave"}, {"channel_id", voice}});
        calWs.send(Json{{"type", "voice_join"}, {"channel_id", voice}});
        // Leaving and joining send one presence frame each, which takes the count from 3 to 5.
        // Reading at 4 could catch the moment when cal has no seat at all.
        QVERIFY(spinUntil([&] { return adaWs.ofType("voice_presence_update").size() >= 5; }));
        QCOMPARE(presence(r, ada)[where][0][flag.toStdString()], Json(true));
        // The first of the two frames came from the action itself, the second from joining again.
        // The joining client has no other message in this test that tells it why it is silent, so
        // the frame is repeated in full.
        QVERIFY(spinUntil([&] { return calWs.ofType(frameType).size() == 2; })); // told again on joining
        QCOMPARE(calWs.ofType(frameType).last(), expected);
    }

    // Each row is arranged so that one check fails and the others would pass: rights, rank, seat,
    // target room, then the body and the action. bea and dan hold the same role, and cal has none.
    void voiceModerationRefusals_data()
    {
        QTest::addColumn<QString>("actor"); // ada (owner), bea (moderator), cal (member)
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("body"); // {target}, {text}, {voice} filled in
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("a member without the bit") << "cal"
                                                  << "bea" << QByteArray(R"({"user_id":"{target}","muted":true})")
                                                  << "server-mute" << 403 << "MISSING_PERMISSION";
        // bea has the permission bit here, so what stops the action is the target being the owner,
        // and the code says so.
        QTest::newRow("the owner") << "bea"
                                   << "ada" << QByteArray(R"({"user_id":"{target}","muted":true})") << "server-mute"
                                   << 403 << "CANNOT_TARGET_OWNER";
        // dan holds the very role that bea holds. An equal rank is refused, so a moderator must
        // stand strictly above the member.
        QTest::newRow("a member of the same rank") << "bea"
                                                   << "dan" << QByteArray(R"({"user_id":"{target}","deafened":true})")
                                                   << "server-deafen" << 403 << "ROLE_HIERARCHY";
        // The owner may act on cal, and cal is connected but sits in no room. Being online does
        // not count as being in voice.
        QTest::newRow("someone not in voice")
            << "ada"
            << "cal" << QByteArray(R"({"user_id":"{target}"})") << "disconnect" << 404 << "NOT_IN_VOICE";
        QTest::newRow("move into a text channel")
            << "ada"
            << "bea" << QByteArray(R"({"user_id":"{target}","channel_id":"{text}"})") << "move" << 400
            << "INVALID_CHANNEL_TYPE";
        QTest::newRow("move where they are") << "ada"
                                             << "bea" << QByteArray(R"({"user_id":"{target}","channel_id":"{voice}"})")
                                             << "move" << 400 << "ALREADY_THERE";
        // The owner who asks may enter the locked room, but bea may not. The access that counts is
        // that of the member being moved, so a move cannot carry someone past a closed door.
        QTest::newRow("move into a room the member may not enter")
            << "ada"
            << "bea" << QByteArray(R"({"user_id":"{target}","channel_id":"{locked}"})") << "move" << 403
            << "TARGET_NO_ACCESS";
        // The wanted state has to be in the body: the service does not read a missing "muted" as
        // true or as a toggle.
        QTest::newRow("mute without the new state")
            << "ada"
            << "bea" << QByteArray(R"({"user_id":"{target}"})") << "server-mute" << 400 << "FIELD_REQUIRED";
        QTest::newRow("unknown action") << "ada"
                                        << "bea" << QByteArray(R"({"user_id":"{target}"})") << "explode" << 404
                                        << "NOT_FOUND";
    }
    void voiceModerationRefusals()
    {
        QFETCH(QString, actor);
        QFETCH(QString, target);
        QFETCH(QByteArray, body);
        QFETCH(QString, action);
        QFETCH(int, status);
        QFETCH(QString, code);
        ServiceFixture fx;
        QHash<QString, Account> people;
        // All accounts go in before their addresses are taken for the setup below. Inserting into
        // a QHash can invalidate references to its entries, so a name must not be added between
        // the two.
        for (const char *name : {"ada", "bea", "cal", "dan"})
            people.insert(QLatin1String(name), fx.signUp(QLatin1String(name)));
        const RoomThreadVoiceRoutes r =
            makeRoomThreadVoiceRoutes(fx, people["ada"], {&people["bea"], &people["cal"], &people["dan"]});
        const auto idOf = [&](const QString &who) { return fx.userId(people[who]); };
        for (const char *mod : {"bea", "dan"})
            request("PUT", url(r, QStringLiteral("/members/%1/roles/%2").arg(idOf(QLatin1String(mod)), r.modRole)),
                    std::nullopt, people["ada"].access);
        // A voice room only the owner may enter.
        const QString locked = *json::text(request("POST", url(r, "/channels"),
                                                   Json{{"name", "Back"}, {"type", "voice"}, {"visibility", "private"}},
                                                   people["ada"].access)
                                               .body["id"]);
        // Everyone but cal sits in the first voice room; cal is only connected.
        std::vector<std::unique_ptr<CommunitySocket>> sockets;
        // The sockets are kept in the vector to the end of the test, because closing one could
        // cost its member the seat and the frames still to be checked. The raw pointer is only a
        // short way to the newest one.
        for (const char *who : {"ada", "bea", "dan", "cal"}) {
            sockets.push_back(std::make_unique<CommunitySocket>(r.apiUrl, people[QLatin1String(who)].access));
            CommunitySocket *ws = sockets.back().get();
            QVERIFY(spinUntil([ws] { return !ws->ofType("ready").isEmpty(); }));
            if (QLatin1String(who) != QLatin1String("cal"))
                ws->send(Json{{"type", "voice_join"}, {"channel_id", r.voice.toStdString()}});
        }
        // The joins are handled in their own time. Without waiting for all three seats, the
        // snapshot below could miss one, and the later comparison would then fail for a reason
        // that has nothing to do with the refused action.
        QVERIFY(spinUntil([&] { return presence(r, people["ada"])[r.voice.toStdString()].size() == 3; }));
        const Json before = presence(r, people["ada"]);

        // Replaces all four placeholders in every row; those that a row does not use are simply
        // not found.
        body.replace("{target}", idOf(target).toUtf8())
            .replace("{text}", r.text.toUtf8())
            .replace("{voice}", r.voice.toUtf8())
            .replace("{locked}", locked.toUtf8());
        const Raw answer =
            request("POST", url(r, QStringLiteral("/voice/") + action), *json::parse(body), people[actor].access);
        QCOMPARE(answer.status, status);
        QCOMPARE(json::text(answer.body["code"]).value_or(QString()), code);
        // Comparing the whole presence object covers every seat and flag, not just those of the
        // target.
        QCOMPARE(presence(r, people["ada"]), before);
        // Nobody is told of a refused action: a message sent after it reaches every socket first.
        QCOMPARE(request("POST", url(r, QStringLiteral("/channels/%1/messages").arg(r.text)),
                         Json{{"content", "fence"}}, people["ada"].access)
                     .status,
                 201);
        // Frames on one socket arrive in the order they were sent. Once a socket has heard the
        // message, a frame sent to it for the refused action would already be in its list, so an
        // empty list means that none was sent, with no fixed waiting time needed.
        for (const auto &ws : sockets) {
            QVERIFY(spinUntil([&] { return ws->heard("new_message", r.text); }));
            for (const char *type : {"voice_server_mute", "voice_server_deafen", "voice_move", "voice_kick"})
                QVERIFY2(ws->ofType(type).isEmpty(), type);
        }
    }

    // The leave beacon carries the caller's access token in its body and drops only the caller's
    // own seat in that community's voice rooms.
    void leaveBeacon_data()
    {
        // The token column picks how the caller is identified. Each kind of failure has its own
        // answer: no token in the body is 400, one that does not hold up is 401, a stranger to the
        // community is 403, and a member without a seat there is 404.
        QTest::addColumn<QString>("who");   // whose token
        QTest::addColumn<QString>("token"); // "access", "refresh", "forged", "header" (none in the body), "none"
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("the seated member") << "cal" << "access" << 200 << "";
        // dan belongs to both communities but sits only in dan's own. The beacon goes to ada's
        // community, so it finds no seat there and must not reach over to the other one.
        QTest::newRow("a member seated in another community only") << "dan" << "access" << 404 << "NOT_IN_VOICE";
        QTest::newRow("a member not in voice") << "bea" << "access" << 404 << "NOT_IN_VOICE";
        QTest::newRow("someone not a member") << "eve" << "access" << 403 << "NOT_A_MEMBER";
        QTest::newRow("a token with another signature") << "cal" << "forged" << 401 << "INVALID_TOKEN";
        QTest::newRow("a refresh token") << "cal" << "refresh" << 401 << "INVALID_TOKEN";
        // The header holds a valid access token, and still the answer is the same as for no token
        // at all: this route looks only into the body.
        QTest::newRow("the token in a header only") << "cal" << "header" << 400 << "FIELD_REQUIRED";
        QTest::newRow("no token") << "cal" << "none" << 400 << "FIELD_REQUIRED";
    }
    void leaveBeacon()
    {
        QFETCH(QString, who);
        QFETCH(QString, token);
        QFETCH(int, status);
        QFETCH(QString, code);
        ServiceFixture fx;
        QHash<QString, Account> people;
        for (const char *name : {"ada", "bea", "cal", "dan", "eve"})
            people.insert(QLatin1String(name), fx.signUp(QLatin1String(name)));
        const RoomThreadVoiceRoutes r =
            makeRoomThreadVoiceRoutes(fx, people["ada"], {&people["bea"], &people["cal"], &people["dan"]});
        // dan's own community, where dan sits.
        const RoomThreadVoiceRoutes other = makeRoomThreadVoiceRoutes(fx, people["dan"], {});
        std::vector<std::unique_ptr<CommunitySocket>> sockets;
        // Connects one member and asks for a seat, and reports failure through its result. QVERIFY
        // cannot be used inside, since it leaves the function with a plain return and this lambda
        // returns a bool; the callers wrap it in QVERIFY instead.
        const auto seat = [&](const RoomThreadVoiceRoutes &where, const char *name) {
            sockets.push_back(std::make_unique<CommunitySocket>(where.apiUrl, people[QLatin1String(name)].access));
            CommunitySocket *ws = sockets.back().get();
            if (!spinUntil([ws] { return !ws->ofType("ready").isEmpty(); }))
                return false;
            ws->send(Json{{"type", "voice_join"}, {"channel_id", where.voice.toStdString()}});
            return true;
        };
        QVERIFY(seat(r, "ada"));
        QVERIFY(seat(r, "cal"));
        QVERIFY(seat(other, "dan"));
        // Both communities must have settled before the snapshots are taken: ada and cal in the
        // first, dan in the second.
        QVERIFY(spinUntil([&] {
            return presence(r, people["ada"])[r.voice.toStdString()].size() == 2 &&
                   presence(other, people["dan"])[other.voice.toStdString()].size() == 1;
        }));
        const Json before = presence(r, people["ada"]);
        const Json otherBefore = presence(other, people["dan"]);

        const Account &caller = people[who];
        // The forged, header and none cases start from the access token too; the steps below
        // decide what is done with it.
        QString sent = token == QLatin1String("refresh") ? caller.refresh : caller.access;
        // A signed token has three parts divided by dots, and the last one is the signature.
        // Keeping everything up to and including the last dot leaves the claims untouched, so only
        // the signature check can refuse it.
        if (token == QLatin1String("forged")) {
            // The same claims under a signature of another key.
            const qsizetype dot = sent.lastIndexOf(QLatin1Char('.'));
            sent = sent.left(dot + 1) + QStringLiteral("c2lnbmVkIGJ5IHNvbWVvbmUgZWxzZQ");
        }
        const Json body = token == QLatin1String("header") || token == QLatin1String("none")
                              ? Json::object()
                              : Json{{"token", sent.toStdString()}};
        // Apart from the "header" row the request goes out without a bearer, so the service can
        // know the caller only from the token in the body.
        const Raw answer = request("POST", url(r, "/voice/leave-beacon"), body,
                                   token == QLatin1String("header") ? caller.access : QString());
        QCOMPARE(answer.status, status);
        // A successful answer need not carry a code; it is then read as an empty string, which is
        // what the first row expects.
        const Json *refusal = json::member(answer.body, "code");
        QCOMPARE(refusal ? json::text(*refusal).value_or(QString()) : QString(), code);
        // Checked for every row, also for the one that succeeds: dan's seat in the other community
        // is never touched.
        QCOMPARE(presence(other, people["dan"]), otherBefore);
        if (status != 200) {
            QCOMPARE(presence(r, people["ada"]), before);
            return;
        }
        // cal's seat is gone and the others are told; ada still sits there.
        const Json after = presence(r, people["ada"])[r.voice.toStdString()];
        // The room goes from two seats to one, and the next check makes sure that the one left is
        // ada's, not cal's.
        QCOMPARE(after.size(), std::size_t(1));
        QCOMPARE(after[0]["user_id"], Json(fx.userId(people["ada"]).toStdString()));
        // ada was seated first, so the front of the vector is ada's socket. Changing the order of
        // the seat() calls would break this.
        CommunitySocket &adaWs = *sockets.front();
        QVERIFY(spinUntil([&] {
            // Seating the members already produced presence frames, so the newest one is examined
            // here: its list of users has to be down to one.
            const QList<Json> updates = adaWs.ofType("voice_presence_update");
            return !updates.isEmpty() && updates.last()["users"].size() == 1;
        }));
        // A second beacon finds no seat.
        QCOMPARE(request("POST", url(r, "/voice/leave-beacon"), body).status, 404);
    }

    // Voice seats keep to what a member may do and see: a seat needs VIEW and CONNECT and no
    // timeout; who sits in a channel reaches only those who may see it; sharing and camera
    // flags need the stream right.
    void voiceSeatsKeepToRights_data()
    {
        // The rule text also steers the test. Its first word picks the branch, and for "deny" the
        // number after it is the permission bit to take away: 1 for VIEW, 128 for CONNECT.
        QTest::addColumn<QString>("rule");
        QTest::newRow("a join without VIEW") << "deny 1";
        QTest::newRow("a join without CONNECT") << "deny 128";
        QTest::newRow("a join while timed out") << "timeout";
        QTest::newRow("a channel hidden from the asker") << "hidden";
        QTest::newRow("share and camera without STREAM") << "flags";
        QTest::newRow("share and camera with STREAM") << "flags stream";
    }
    void voiceSeatsKeepToRights()
    {
        QFETCH(QString, rule);
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bea = fx.signUp(QStringLiteral("bea"));
        const Account cal = fx.signUp(QStringLiteral("cal"));
        const RoomThreadVoiceRoutes r = makeRoomThreadVoiceRoutes(fx, ada, {&bea, &cal});
        const QString calId = fx.userId(cal);
        // Sets what one member is allowed and denied in the first voice room only and returns the
        // status, so that callers can check it. It is always sent by the owner. The name is legal
        // because override is a keyword only in certain places.
        const auto override = [&](const Account &who, qint64 allow, qint64 deny) {
            return request(
                       "PUT", url(r, QStringLiteral("/channels/%1/overrides").arg(r.voice)),
                       Json{{"target_type", "member"}, {"target_id", fx.userId(who)}, {"allow", allow}, {"deny", deny}},
                       ada.access)
                .status;
        };
        // The first seat in a room as the asker sees it, or null if there is none. Looking the
        // room up with json::member matters: an empty room is absent from the object, and
        // operator[] on a const Json must not be used with a missing key.
        const auto seatOf = [&](const Account &asker, const QString &channel) -> Json {
            const Json channels = presence(r, asker);
            const Json *seats = json::member(channels, channel.toStdString());
            return seats && seats->is_array() && !seats->empty() ? (*seats)[0] : Json();
        };
        CommunitySocket beaWs(r.apiUrl, bea.access);
        CommunitySocket calWs(r.apiUrl, cal.access);
        QVERIFY(spinUntil([&] { return !beaWs.ofType("ready").isEmpty() && !calWs.ofType("ready").isEmpty(); }));
        const std::string voice = r.voice.toStdString();

        // These rows all expect no seat, so they share one path and return early. The timeout
        // lasts 600 seconds, far longer than the test runs.
        if (rule.startsWith(u"deny") || rule == u"timeout") {
            if (rule == u"timeout")
                QCOMPARE(request("POST", url(r, QStringLiteral("/members/%1/timeout").arg(calId)),
                                 Json{{"duration_seconds", 600}}, ada.access)
                             .status,
                         200);
            else
                QCOMPARE(override(cal, 0, rule.section(u' ', 1).toLongLong()), 200);
            // cal's second device hears of the read mark that came after the refused join.
            CommunitySocket calOther(r.apiUrl, cal.access);
            QVERIFY(spinUntil([&] { return !calOther.ofType("ready").isEmpty(); }));
            // The join and the read mark go through the same socket in this order. When the second
            // device hears of the mark, the join has been dealt with, so a missing seat means
            // refused and not merely still on its way.
            calWs.send(Json{{"type", "voice_join"}, {"channel_id", voice}});
            calWs.send(Json{{"type", "mark_read"}, {"channel_id", r.text.toStdString()}});
            QVERIFY(spinUntil([&] { return !calOther.ofType("channel_read_update").isEmpty(); }));
            QVERIFY(seatOf(ada, r.voice).is_null());
            return;
        }
        // Only the "flags stream" row gets bit 0x4000. The plain "flags" row keeps a member's
        // usual rights, which do not include streaming.
        if (rule == u"flags stream")
            QCOMPARE(override(cal, 0x4000, 0), 200);
        // VIEW is taken from bea before cal joins, so there is no moment at which bea could
        // rightly have heard of a seat in that room.
        if (rule == u"hidden")
            QCOMPARE(override(bea, 0, 0x1), 200);
        calWs.send(Json{{"type", "voice_join"}, {"channel_id", voice}});
        // Asked as ada, who can see every room here. It also proves for the "hidden" row that the
        // seat exists, so that bea seeing none means something.
        QVERIFY(spinUntil([&] { return !seatOf(ada, r.voice).is_null(); }));
        if (rule == u"hidden") {
            QVERIFY(seatOf(bea, r.voice).is_null());
            // The names in the presence answer are held back as well; a room listed there would
            // give itself away even without its seats.
            QVERIFY(!json::member(
                request("GET", url(r, "/voice/presence"), std::nullopt, bea.access).body["channel_names"], voice));
            // bea hears of seats in a room she sees, never of the hidden one.
            calWs.send(Json{{"type", "voice_join"}, {"channel_id", r.voice2.toStdString()}});
            // Waiting for a frame keeps the loop below from passing on an empty list. Any frame
            // about the first room, from either of cal's joins, would fail the comparison.
            QVERIFY(spinUntil([&] { return !beaWs.ofType("voice_presence_update").isEmpty(); }));
            for (const Json &update : beaWs.ofType("voice_presence_update"))
                QCOMPARE(update["channel_id"], Json(r.voice2.toStdString()));
            return;
        }
        // All three flags travel in one update, and the microphone needs no stream right. It
        // therefore serves as the sign that the update was applied: once mic_enabled reads true,
        // the other two have their final values, even where they must stay false.
        calWs.send(Json{{"type", "voice_state_update"},
                        {"channel_id", voice},
                        {"mic_enabled", true},
                        {"screen_sharing", true},
                        {"camera_enabled", true}});
        QVERIFY(spinUntil([&] { return seatOf(ada, r.voice).value("mic_enabled", false); }));
        const bool stream = rule == u"flags stream";
        // Without the right the two flags are dropped, while the rest of the update still takes
        // effect; it is not refused as a whole.
        QCOMPARE(seatOf(ada, r.voice)["screen_sharing"], Json(stream));
        QCOMPARE(seatOf(ada, r.voice)["camera_enabled"], Json(stream));
    }
    // The demo community has two voice rooms to move members between.
    void demoHasTwoVoiceRooms()
    {
        ServiceFixture fx;
        // Seeding returns lines of text, one of which gives the invite. "invite code " is 12
        // characters long with its trailing space, so mid(12) leaves just the code.
        const QStringList lines = fx.service->seedDemo();
        QString invite;
        for (const QString &line : lines)
            if (line.startsWith(QLatin1String("invite code ")))
                invite = line.mid(12);
        QVERIFY(!invite.isEmpty());
        const Account eve = fx.signUp(QStringLiteral("eve"));
        // No bearer is passed: the invite can be looked at without signing in, and the answer
        // gives the address that eve then joins at.
        const Raw preview = request("GET", fx.base() + QStringLiteral("/invites/") + invite);
        QCOMPARE(preview.body["name"], Json("Demo community"));
        const QString apiUrl = *json::text(preview.body["api_url"]);
        QCOMPARE(
            request("POST", apiUrl + QStringLiteral("/members/join"), Json{{"code", invite.toStdString()}}, eve.access)
                .status,
            200);
        const Json channels =
            request("GET", apiUrl + QStringLiteral("/channels"), std::nullopt, eve.access).body["channels"];
        QStringList voiceRooms;
        for (const Json &channel : channels)
            if (json::text(channel["type"]).value_or(QString()) == QLatin1String("voice"))
                voiceRooms << *json::text(channel["name"]);
        // Compares names and order, so a third voice room, a new name or a swapped order in the
        // demo data would fail here.
        QCOMPARE(voiceRooms, (QStringList{QStringLiteral("Voice"), QStringLiteral("Lounge")}));
    }
};

// The class with Q_OBJECT is defined in this .cpp and not in a header, so its moc output has to be
// included at the end, after the class is complete.
VEBRIN_TEST(TestLocalSvcThreadVoiceRoutes)
#include "thread_voice_routes_test.moc"
