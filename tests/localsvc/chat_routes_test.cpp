// The local service's routes and frames for the channel chat: the member's bits in a channel,
// message frames naming their channel, pin and timeout frames, a ban's purge that keeps the
// messages as deleted, the viewers of a channel, and the benchmarks' seeding.
#include "localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;

namespace {

// Json values are compared as std::string in this test, while the fixture hands out QString.
std::string s(const QString &text)
{
    return text.toStdString();
}

// Plain values filled in by makeRoom(); the server itself lives in the fixture, so a Room is of
// use only while that fixture exists.
struct Room
{
    Account ada; // owner
    Account bob;
    QString bobId;
    QString apiUrl;
    // The id of the first channel in the new server's list.
    QString channel;
};

// Needs a started fixture, which the tests check beforehand. The texts read from the answers are
// dereferenced without a check, so the server and its first channel must have come back properly.
Room makeRoom(ServiceFixture &fx)
{
    Room r{fx.signUp(QStringLiteral("ada")), fx.signUp(QStringLiteral("bob")), {}, {}, {}};
    r.bobId = fx.userId(r.bob);
    // The server is public so that Bob can join below with an empty body, without an invite code.
    const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                Json{{"name", "Tea room"}, {"api_url", ""}, {"is_public", true}}, r.ada.access);
    r.apiUrl = *json::text(created.body["server"]["api_url"]);
    request("POST", r.apiUrl + QStringLiteral("/members/join"), Json::object(), r.bob.access);
    // No channel has been made by this point, so the list holds what a new server starts with.
    const Raw channels = request("GET", r.apiUrl + QStringLiteral("/channels"), std::nullopt, r.ada.access);
    r.channel = *json::text(channels.body["channels"][0]["id"]);
    return r;
}

// Gives an empty string when the answer has no id, so a refused post can be caught by a test for
// emptiness.
QString idOfBody(const Raw &reply)
{
    return json::text(reply.body.value("id", Json())).value_or(QString());
}

} // namespace

// Each test builds its own fixture and room, so messages, bans and timeouts do not carry over.
class TestLocalSvcChatRoutes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void channelPermissions()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Room r = makeRoom(fx);
        const QString url = r.apiUrl + QStringLiteral("/channels/") + r.channel + QStringLiteral("/my-permissions");
        const Raw owner = request("GET", url, std::nullopt, r.ada.access);
        const Raw member = request("GET", url, std::nullopt, r.bob.access);
        QCOMPARE(owner.status, 200);
        QCOMPARE(member.status, 200);
        // A missing key counts as no bits at all, which fails the checks for the administrator bit
        // and for view and send.
        const qint64 ownerBits = owner.body.value("permissions", qint64(0));
        const qint64 memberBits = member.body.value("permissions", qint64(0));
        QVERIFY((ownerBits & 0x40) != 0);   // the owner holds administrator
        // Both low bits must be set, so the masked value is compared with the mask; a test for
        // non-zero would pass with one of them.
        QVERIFY((memberBits & 0x3) == 0x3); // a member views and sends
        QVERIFY((memberBits & 0x40) == 0);
        // Bob is a member, so the 404 is about the channel and not about his access.
        QCOMPARE(request("GET", r.apiUrl + QStringLiteral("/channels/nope/my-permissions"), std::nullopt, r.bob.access)
                     .status,
                 404);
    }

    // Who may see a channel: everyone for a public one; only those with access for a private one,
    // whose audience those without access are refused.
    void channelViewers()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Room r = makeRoom(fx);
        const auto viewersOf = [&](const QString &channel, const Account &who) {
            return request("GET", r.apiUrl + QStringLiteral("/channels/") + channel + QStringLiteral("/viewers"),
                           std::nullopt, who.access);
        };
        const Raw open = viewersOf(r.channel, r.bob);
        QCOMPARE(open.status, 200);
        // The fallback is the opposite of what is expected, here and for the private channel
        // below, so an answer without the key fails instead of passing by default.
        QCOMPARE(open.body.value("all", false), true);
        const Raw created = request("POST", r.apiUrl + QStringLiteral("/channels"),
                                    Json{{"name", "staff"}, {"visibility", "private"}}, r.ada.access);
        QCOMPARE(created.status, 201);
        const QString staff = idOfBody(created);
        const Raw closed = viewersOf(staff, r.ada);
        QCOMPARE(closed.status, 200);
        QCOMPARE(closed.body.value("all", true), false);
        // Being a member is not enough for a private channel: Bob belongs to the server and is
        // still not in the list, which holds Ada alone.
        QCOMPARE(closed.body["user_ids"], (Json::array({s(fx.userId(r.ada))})));
        // Bob gets 403 for a channel that exists but is closed to him, while an unknown id gives
        // 404.
        QCOMPARE(viewersOf(staff, r.bob).status, 403);
        QCOMPARE(viewersOf(QStringLiteral("nope"), r.ada).status, 404);
    }

    void messageFramesNameTheirChannel()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Room r = makeRoom(fx);
        // Connected before the first post, since the frames of all four changes are to be counted
        // on this socket.
        CommunitySocket bob(r.apiUrl, r.bob.access);
        QVERIFY(bob.ready());
        const QString messages = r.apiUrl + QStringLiteral("/channels/") + r.channel + QStringLiteral("/messages");
        const QString id = idOfBody(request("POST", messages, Json{{"content", "hello"}}, r.ada.access));
        QVERIFY(!id.isEmpty());
        const QString messageUrl = r.apiUrl + QStringLiteral("/messages/") + id;
        QCOMPARE(request("PATCH", messageUrl, Json{{"content", "hello again"}}, r.ada.access).status, 200);
        QCOMPARE(request("PUT", messageUrl + QStringLiteral("/pin"), Json::object(), r.ada.access).status, 200);
        QCOMPARE(request("DELETE", messageUrl + QStringLiteral("/pin"), std::nullopt, r.ada.access).status, 200);
        // Waits for the frame of the last change; the loop then requires the three earlier ones to
        // have arrived as well.
        QVERIFY(spinUntil([&] { return !bob.ofType("message_unpinned").isEmpty(); }));
        for (const char *type : {"new_message", "message_updated", "message_pinned", "message_unpinned"}) {
            // A missing frame fails with its type as the message, and first() is reached only for
            // a list that is not empty.
            const QList<Json> frames = bob.ofType(type);
            QVERIFY2(!frames.isEmpty(), type);
            QCOMPARE(frames.first().value("channel_id", std::string()), s(r.channel));
            QCOMPARE(frames.first()["message"].value("id", std::string()), s(id));
        }
        // The frame carries the state after the change, so a client can update the message from
        // the frame alone.
        QCOMPARE(bob.ofType("message_pinned").first()["message"].value("is_pinned", false), true);
    }

    void timeoutFrames()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Room r = makeRoom(fx);
        CommunitySocket bob(r.apiUrl, r.bob.access);
        QVERIFY(bob.ready());
        const QString url = r.apiUrl + QStringLiteral("/members/") + r.bobId + QStringLiteral("/timeout");
        // The clock is read on both sides of the request because the service's own moment lies
        // between them. With readings of 1000 and 1005, the end of a 600-second timeout must fall
        // from 601000 to 601005 milliseconds.
        const qint64 before = fx.clock.fn()();
        QCOMPARE(request("POST", url, Json{{"duration_seconds", 600}, {"reason", "calm down"}}, r.ada.access).status,
                 200);
        const qint64 after = fx.clock.fn()();
        QVERIFY(spinUntil([&] { return !bob.ofType("member_timed_out").isEmpty(); }));
        const Json out = bob.ofType("member_timed_out").first();
        QCOMPARE(out.value("user_id", std::string()), s(r.bobId));
        QCOMPARE(out.value("reason", std::string()), std::string("calm down"));
        // Parsed with milliseconds, because dropping them could put the time below the lower
        // bound.
        const QDateTime until =
            QDateTime::fromString(QString::fromStdString(out.value("until", std::string())), Qt::ISODateWithMs);
        QVERIFY(until.toMSecsSinceEpoch() >= before + 600 * 1000 && until.toMSecsSinceEpoch() <= after + 600 * 1000);
        // The same address clears the timeout, and clearing has its own frame type.
        QCOMPARE(request("DELETE", url, std::nullopt, r.ada.access).status, 200);
        QVERIFY(spinUntil([&] { return !bob.ofType("member_timeout_cleared").isEmpty(); }));
        QCOMPARE(bob.ofType("member_timeout_cleared").first().value("user_id", std::string()), s(r.bobId));
    }

    // A ban that deletes the member's messages keeps them as deleted and tells each channel.
    void banPurgeKeepsTombstones()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Room r = makeRoom(fx);
        const QString messages = r.apiUrl + QStringLiteral("/channels/") + r.channel + QStringLiteral("/messages");
        // The order of posting matters: the ids are compared in this order in the purge frame, and
        // the page is checked by position.
        const QString first = idOfBody(request("POST", messages, Json{{"content", "one"}}, r.bob.access));
        const QString second = idOfBody(request("POST", messages, Json{{"content", "two"}}, r.bob.access));
        // Ada's message shows that the purge reaches the banned member's messages and leaves
        // others alone.
        const QString kept = idOfBody(request("POST", messages, Json{{"content", "mine"}}, r.ada.access));
        // The listener is Ada, since Bob is the one being banned.
        CommunitySocket ada(r.apiUrl, r.ada.access);
        QVERIFY(ada.ready());
        QCOMPARE(request("POST", r.apiUrl + QStringLiteral("/bans"),
                         Json{{"user_id", r.bobId}, {"delete_messages", "all"}}, r.ada.access)
                     .status,
                 200);
        QVERIFY(spinUntil([&] { return !ada.ofType("messages_purged").isEmpty(); }));
        const Json purged = ada.ofType("messages_purged").first();
        QCOMPARE(purged.value("channel_id", std::string()), s(r.channel));
        // Both ids come in a single frame for the channel, oldest first.
        QCOMPARE(purged["message_ids"], (Json::array({s(first), s(second)})));
        const Raw page = request("GET", messages, std::nullopt, r.ada.access);
        // Still three entries: Bob's two stay in the page with a deletion time, so positions and
        // counts do not shift.
        QCOMPARE(page.body["messages"].size(), size_t(3));
        QVERIFY(page.body["messages"][0]["deleted_at"].is_string());
        QVERIFY(page.body["messages"][1]["deleted_at"].is_string());
        QCOMPARE(page.body["messages"][2].value("id", std::string()), s(kept));
        // A message that was not deleted may leave the key out or send null; both are accepted.
        QVERIFY(!page.body["messages"][2].contains("deleted_at") || page.body["messages"][2]["deleted_at"].is_null());
    }

    void seeding()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Room r = makeRoom(fx);
        // Returns the number of messages written, which must be the number asked for.
        QCOMPARE(fx.service->seedMessages(r.channel, {fx.userId(r.ada), r.bobId}, 250), 250);
        const Raw page =
            request("GET", r.apiUrl + QStringLiteral("/channels/") + r.channel + QStringLiteral("/messages"),
                    std::nullopt, r.bob.access);
        // With no limit in the request the page stops at 100 of the 250, so has_more must be true.
        QCOMPARE(page.body["messages"].size(), size_t(100));
        QCOMPARE(page.body["has_more"], Json(true));
        int replies = 0;
        int images = 0;
        for (const Json &m : page.body["messages"]) {
            replies += m.contains("reply_to_id") && m["reply_to_id"].is_string() ? 1 : 0;
            images += m.value("content", std::string()) == "[Image]" ? 1 : 0;
        }
        QVERIFY(replies > 0);
        // One message in four on this page of 100 is an image, an exact share that a change to the
        // seeding pattern would break.
        QCOMPARE(images, 25);
    }
};

VEBRIN_TEST(TestLocalSvcChatRoutes)
#include "chat_routes_test.moc"
