// The own account on the local service (profile fields, username, clan tag, export, deletion,
// presence with the game played), joining a friend's game, voice volumes and feedback, through
// the program's ApiClient and TokenManager.
#include <QBuffer>
#include <QImage>

#include "localsvc_fixture.h"
#include "test_context.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

namespace {
// Turns Qt text into the UTF-8 std::string a Json value is built from or compared with, since Json
// doesn't take a QString directly here.
std::string strOwnAccount(const QString &text)
{
    return text.toStdString();
}

// Draws a square, single-colour PNG in memory, so a test can ask for an exact side length without
// a picture file on disk.
QByteArray pngOf(int side)
{
    // A new QImage holds undefined pixels, so the fill that follows is what makes the picture the
    // same on each run.
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    QByteArray bytes;
    QBuffer out(&bytes);
    // The buffer has to be open for writing before the image is saved into it; the bytes then land
    // in the array it wraps.
    out.open(QIODevice::WriteOnly);
    image.save(&out, "PNG");
    return bytes;
}

// A GIF of `frames` frames, each `frameSide` a side on a screen of `side`, padded with a comment to
// `padTo` bytes; `trailer` false leaves the file cut short.
QByteArray gifOf(int side, int frames, int frameSide, qsizetype padTo = 0, bool trailer = true)
{
    // GIF stores its sizes as two bytes, low byte first: 300 is 0x012C and becomes 2C 01. The mask
    // keeps each part within one byte before the cast to char.
    const auto le16 = [](int v) { return QByteArray(1, char(v & 0xff)) + QByteArray(1, char((v >> 8) & 0xff)); };
    // The explicit length 3 keeps the zero bytes of the literal, which would otherwise end the
    // string at the first of them. Signature, two sizes, these three bytes and six more make a
    // header of 19 bytes.
    QByteArray gif = "GIF89a" + le16(side) + le16(side) + QByteArray("\x80\x00\x00", 3) + QByteArray(6, '\0');
    if (padTo > 0) {
        // Padding goes in as a GIF comment, which adds to the file size without adding a frame or
        // changing a dimension.
        gif += QByteArray("\x21\xfe", 2);
        // Comment data comes in blocks of one length byte and up to 255 data bytes, so each round
        // adds 256 bytes. The size is tested before a block is added, so the result can pass padTo
        // by up to 255 bytes, plus the end mark, the frames and the trailer.
        while (gif.size() < padTo) {
            gif += char(255);
            gif += QByteArray(255, 'c');
        }
        // A block of length zero ends the comment; without it a reader would take the first frame
        // for more comment data.
        gif += '\0';
    }
    // Each frame takes 15 bytes and starts at the top left corner (0, 0), so one with a frameSide
    // above side reaches past the screen. The explicit length 6 again keeps the zero bytes.
    for (int i = 0; i < frames; ++i)
        gif += QByteArray(1, '\x2c') + le16(0) + le16(0) + le16(frameSide) + le16(frameSide) +
               QByteArray("\x00\x02\x02\x44\x01\x00", 6);
    // The semicolon is the mark that closes a GIF. Leaving it out gives a file whose frames are
    // whole but whose end is missing.
    if (trailer)
        gif += ';';
    return gif;
}
} // namespace

// Each test starts its own ServiceFixture, so accounts, settings and clock shifts don't carry over
// to the next test or data row. Calls through fx.core act as the account last given to useSession,
// while request() takes a token for each call and so plays the other accounts, or nobody when no
// token is passed. refusalOf gives status and error code as a pair, with 0 and an empty code when
// the call succeeds.
class TestLocalSvcOwnAccount : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Notices are put straight into the service, then read and marked over HTTP, so the test
    // covers both what is accepted and who may see it.
    void moderationNotices()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        // The returned id is kept because it is the only handle for marking this notice as read
        // later. No action is given here, so the default can be checked below.
        const QString first = fx.service->addModerationNotice(
            fx.userId(ada), Json{{"facts", "A message was removed"}, {"reason", "spam"}});
        *fx.clock.shiftMs += 1000;
        // The clock was moved on by 1000 ms just before, so this notice is later than the first
        // and the order of the list can be told by time.
        const QString second = fx.service->addModerationNotice(
            fx.userId(ada),
            Json{{"action", "report_outcome"}, {"facts", "Your report was upheld"}, {"automated", true}});
        // A notice for another account, there to show that listings are kept apart; a non-empty id
        // means it was stored.
        QVERIFY(!fx.service->addModerationNotice(fx.userId(bob), Json{{"facts", "Only for Bob"}}).isEmpty());
        // An empty id is the sign of a refusal: a notice needs facts, and a reason alone isn't
        // enough.
        QVERIFY(fx.service->addModerationNotice(fx.userId(ada), Json{{"reason", "no facts"}}).isEmpty());
        // A notice for a user id that doesn't exist is refused in the same way, even with its
        // facts given.
        QVERIFY(fx.service->addModerationNotice(QStringLiteral("nobody"), Json{{"facts", "x"}}).isEmpty());

        const QString url = fx.base() + QStringLiteral("/moderation/notices");
        // Without a token there is no account whose notices could be listed.
        QCOMPARE(request("GET", url).status, 401);
        const Raw listed = request("GET", url, std::nullopt, ada.access);
        QCOMPARE(listed.status, 200);
        // Oldest first, only Ada's.
        QCOMPARE(listed.body["notices"].size(), size_t(2));
        QCOMPARE(listed.body["notices"][0]["id"], Json(strOwnAccount(first)));
        QCOMPARE(listed.body["notices"][0]["reason"], Json("spam"));
        // The first notice was added without an action, and it is listed as a warning.
        QCOMPARE(listed.body["notices"][0]["action"], Json("warning"));
        QCOMPARE(listed.body["notices"][1]["automated"], Json(true));

        // Bob cannot mark Ada's notice; Ada can, twice without harm; a read notice is not listed.
        const QString read = url + QStringLiteral("/") + first + QStringLiteral("/read");
        // Bob gets 404, the same answer as for an id that doesn't exist, so the reply doesn't tell
        // him that the notice is there.
        QCOMPARE(request("POST", read, Json::object(), bob.access).status, 404);
        QCOMPARE(request("POST", read, Json::object(), ada.access).status, 200);
        QCOMPARE(request("POST", read, Json::object(), ada.access).status, 200);
        QCOMPARE(request("POST", url + QStringLiteral("/missing/read"), Json::object(), ada.access).status, 404);
        // The first notice is gone from the list after being read, and the second remains, so
        // marking works on one notice and not on the whole list.
        const Raw after = request("GET", url, std::nullopt, ada.access);
        QCOMPARE(after.body["notices"].size(), size_t(1));
        QCOMPARE(after.body["notices"][0]["id"], Json(strOwnAccount(second)));
        // Bob's own notice is still unread: neither his refused attempt nor Ada's reading touched
        // it.
        QCOMPARE(request("GET", url, std::nullopt, bob.access).body["notices"].size(), size_t(1));
    }

    void profileFields()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const QString adaUrl = fx.base() + QStringLiteral("/profiles/") + fx.userId(ada);
        fx.useSession(ada);
        // The patch answers with the edited profile of the caller, so the stored form of each
        // field can be checked without a second request.
        const Json me =
            await(fx.core->patch(QStringLiteral("/profiles/me"), Json{{"accent_color", "#AABBCC"},
                                                                      {"accent_secondary", "#102030"},
                                                                      {"birthday", {{"month", 2}, {"day", 29}}},
                                                                      {"birthday_public", false},
                                                                      {"activity_join_visibility", "everyone"},
                                                                      {"calls_enabled", false},
                                                                      {"display_name", "Ada"}}));
        // Colours are stored in lower case: "#AABBCC" is sent and "#aabbcc" comes back.
        QCOMPARE(me["accent_color"], Json("#aabbcc"));
        // A birthday is a month and a day with no year, so 29 February has to be accepted although
        // it doesn't occur in each year.
        QCOMPARE(me["birthday"], Json::parse(R"({"month":2,"day":29})"));
        QCOMPARE(me["birthday_public"], Json(false));
        QCOMPARE(me["activity_join_visibility"], Json("everyone"));
        QCOMPARE(me["calls_enabled"], Json(false));
        QCOMPARE(me["display_name"], Json("Ada"));

        // Others see the birthday only once it is public.
        Json seen = request("GET", adaUrl, std::nullopt, bob.access).body;
        // Json() is null: with birthday_public false, Bob finds no date here, while Ada's own view
        // above holds it.
        QCOMPARE(seen["birthday"], Json());
        // The privacy switch and the email address are left out of another user's view altogether,
        // so Bob can't even tell that a birthday is being hidden.
        QVERIFY(!seen.contains("birthday_public") && !seen.contains("email"));
        QCOMPARE(seen["accent_secondary"], Json("#102030"));
        // The join setting, unlike the birthday switch, is part of what others see.
        QCOMPARE(seen["activity_join_visibility"], Json("everyone"));
        // Only the switch is sent. The date Bob sees next is the one stored earlier, so hiding it
        // never removed it.
        await(fx.core->patch(QStringLiteral("/profiles/me"), Json{{"birthday_public", true}}));
        QCOMPARE(request("GET", adaUrl, std::nullopt, bob.access).body["birthday"]["day"], Json(29));
        // Null removes a stored field, which is different from leaving the field out of the patch.
        const Json removed = await(fx.core->patch(QStringLiteral("/profiles/me"), Json{{"birthday", nullptr}}));
        QCOMPARE(removed["birthday"], Json());
        QCOMPARE(removed["accent_color"], Json("#aabbcc")); // fields not sent stay
    }

    // Each row is a whole JSON body as text, because the bad values differ in type as well as in
    // content. Each body holds a single field, so a refusal can only come from that field.
    void profileFieldRefused_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("colour name") << QByteArray(R"({"accent_color":"red"})");
        QTest::newRow("short colour") << QByteArray("{\"accent_secondary\":\"#abc\"}");
        // The day is checked against its month: profileFields has 29 February accepted, and one
        // day more is refused.
        QTest::newRow("30 February") << QByteArray(R"({"birthday":{"month":2,"day":30}})");
        QTest::newRow("month 13") << QByteArray(R"({"birthday":{"month":13,"day":1}})");
        QTest::newRow("birthday as text") << QByteArray(R"({"birthday":"03-14"})");
        // A birthday is taken only as a whole; a month without its day doesn't leave half a date
        // behind.
        QTest::newRow("day missing") << QByteArray(R"({"birthday":{"month":3}})");
        QTest::newRow("unknown visibility") << QByteArray(R"({"activity_join_visibility":"all"})");
        QTest::newRow("calls as text") << QByteArray(R"({"calls_enabled":"yes"})");
        // The number 1 isn't read as true; the switches take JSON booleans only, as the row with
        // "yes" shows for calls.
        QTest::newRow("public as number") << QByteArray(R"({"birthday_public":1})");
    }
    void profileFieldRefused()
    {
        QFETCH(QByteArray, body);
        ServiceFixture fx;
        fx.useSession(fx.signUp(QStringLiteral("ada")));
        // Both halves of the refusal are compared, so a 400 given for some other reason would fail
        // the row.
        QCOMPARE(refusalOf(fx.core->patch(QStringLiteral("/profiles/me"), Json::parse(body.toStdString()))),
                 std::make_pair(qint64(400), QStringLiteral("INVALID_FIELD")));
        // Nothing of a refused edit is kept.
        const Json me = await(fx.core->get(QStringLiteral("/profiles/me")));
        // The account is new, so these four values are the defaults: no colour, no birthday,
        // joining for friends, calls on. A bad value that had slipped through would show up here.
        QCOMPARE(me["accent_color"], Json());
        QCOMPARE(me["birthday"], Json());
        QCOMPARE(me["activity_join_visibility"], Json("friends"));
        QCOMPARE(me["calls_enabled"], Json(true));
    }

    // An uploaded picture becomes the avatar only within the bounds the program bakes to.
    void avatarBounds_data()
    {
        // The status column is the answer expected when the picture is set as avatar, not when it
        // is uploaded. Rows come in pairs on both sides of a limit where there is one.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("status");
        // A still picture may be 512 a side; one pixel more is refused.
        QTest::newRow("still of 512") << pngOf(512) << 200;
        QTest::newRow("still of 513") << pngOf(513) << 413;
        // Animations have a tighter bound than stills: 256 a side passes here and 257 fails below,
        // though a still of 512 is fine.
        QTest::newRow("animation of 256, 2 frames") << gifOf(256, 2, 256) << 200;
        // The frame limit lies between this row and the next: 240 frames pass and 241 don't, with
        // the small side of 64 keeping the other bounds out of play.
        QTest::newRow("animation of 240 frames") << gifOf(64, 240, 64) << 200;
        QTest::newRow("animation of 241 frames") << gifOf(64, 241, 64) << 413;
        // The frames are only 64 a side, so it is the 257 of the screen that gets this file
        // refused.
        QTest::newRow("animation of 257") << gifOf(257, 2, 64) << 413;
        // The opposite case: the screen of 64 is within bounds, but its frames claim 300, so
        // reading the screen size alone would let this file through.
        QTest::newRow("a frame past its screen") << gifOf(64, 2, 300) << 413;
        // The 600 bytes leave room for the overshoot of the padding. Padding starts at 21 bytes
        // and takes 16382 blocks of 256 to pass 4193704, giving 4193813; end mark, two frames and
        // trailer make it 4193845, which is 459 below 4 MiB.
        QTest::newRow("animation of nearly 4 MiB") << gifOf(64, 2, 64, 4 * 1024 * 1024 - 600) << 200;
        // Padding stops at 4194325 bytes and the finished file has 4194357, 53 above 4 MiB, so
        // size alone decides between this row and the one before.
        QTest::newRow("animation over 4 MiB") << gifOf(64, 2, 64, 4 * 1024 * 1024 + 1) << 413;
        // Sizes, frame count and length are all within bounds here; only the missing end mark gets
        // the file refused.
        QTest::newRow("animation cut short") << gifOf(64, 2, 64, 0, false) << 413;
    }
    void avatarBounds()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, status);
        ServiceFixture fx;
        fx.useSession(fx.signUp(QStringLiteral("ada")));
        // The kind is read from the first bytes of the file, so the rows need no column of their
        // own for name and content type.
        const bool gif = file.startsWith("GIF");
        // The upload succeeds for the refused rows too. The bounds are applied later, when the
        // returned address is set as the avatar, which is why the two steps are checked apart.
        const Json uploaded = await(fx.core->uploadFile(QStringLiteral("/uploads/image"), file,
                                                        gif ? QStringLiteral("a.gif") : QStringLiteral("a.png"),
                                                        gif ? QStringLiteral("image/gif") : QStringLiteral("image/png"),
                                                        {{QStringLiteral("purpose"), QStringLiteral("avatar")}}));
        QVERIFY(uploaded.contains("url"));
        if (status == 200) {
            const Json me =
                await(fx.core->patch(QStringLiteral("/profiles/me"), Json{{"avatar_url", uploaded["url"]}}));
            QVERIFY(me["avatar_url"].is_string());
        } else {
            // Only the status is compared, as the rows give no error code.
            QCOMPARE(
                refusalOf(fx.core->patch(QStringLiteral("/profiles/me"), Json{{"avatar_url", uploaded["url"]}})).first,
                qint64(status));
            // The new account had no avatar, and the refused edit must leave it that way.
            QCOMPARE(await(fx.core->get(QStringLiteral("/profiles/me")))["avatar_url"], Json());
        }
    }

    // Ada tries a taken name and an invalid one before a good one, then Bob takes the name she
    // gave up.
    void usernameChange()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        fx.useSession(ada);
        // Bob is registered in lower case, so this shows that names are compared without regard to
        // case.
        QCOMPARE(refusalOf(fx.core->patch(QStringLiteral("/profiles/me/username"), Json{{"username", "BOB"}})),
                 std::make_pair(qint64(409), QStringLiteral("USERNAME_TAKEN")));
        // A single letter is refused as invalid with 400, which keeps a malformed name apart from
        // a taken one with 409.
        QCOMPARE(refusalOf(fx.core->patch(QStringLiteral("/profiles/me/username"), Json{{"username", "a"}})),
                 std::make_pair(qint64(400), QStringLiteral("USERNAME_INVALID")));
        QCOMPARE(
            await(fx.core->patch(QStringLiteral("/profiles/me/username"), Json{{"username", "ada_l"}}))["username"],
            Json("ada_l"));
        // The old name is free again.
        QCOMPARE(
            request("PATCH", fx.base() + QStringLiteral("/profiles/me/username"), Json{{"username", "ada"}}, bob.access)
                .body["username"],
            Json("ada"));
    }

    // The tag is asked for on the central service, confirmed on the community within five
    // minutes, then shown on the profile to everyone.
    void clanTagThroughCommunity()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const QString adaId = fx.userId(ada);
        const Raw created =
            request("POST", fx.base() + QStringLiteral("/servers"), Json{{"name", "Tea room"}}, ada.access);
        // Both values are dereferenced without a check, so creating the server has to succeed
        // before the rest of the test can run.
        const QString serverId = *json::text(created.body["server"]["id"]);
        const QString apiUrl = *json::text(created.body["server"]["api_url"]);
        // The owner sets the tag on the server's entry first; the last part of the test shows that
        // a server without one can't be asked for.
        QCOMPARE(
            request("PATCH", fx.base() + QStringLiteral("/servers/") + serverId, Json{{"clan_tag", "TEA"}}, ada.access)
                .status,
            200);
        fx.useSession(ada);
        // The community has its own address, so it needs a second client. It shares the token
        // manager with the rest of the program and therefore acts as Ada, too.
        auto community = std::make_shared<ApiClient>(testsupport::app().tokens(), apiUrl);
        // The body is empty: the community learns who confirms from the token and which server is
        // meant from its own address.
        const auto confirm = [&] {
            return refusalOf(community->put(QStringLiteral("/members/me/clan"), Json::object()));
        };
        // Asking goes to the central service and names the server, since that address is the same
        // for each community.
        const auto ask = [&](const QString &id) {
            return refusalOf(fx.core->put(QStringLiteral("/profiles/me/clan"), Json{{"server_id", strOwnAccount(id)}}));
        };
        using Refusal = std::pair<qint64, QString>;

        // Confirming first is refused, so a community can't put a tag on a profile whose owner
        // didn't ask for it.
        QCOMPARE(confirm(), Refusal(409, QStringLiteral("CLAN_NOT_REQUESTED")));
        QCOMPARE(ask(QStringLiteral("missing")), Refusal(404, QStringLiteral("SERVER_NOT_FOUND")));
        // Status 0 with an empty code means the call went through. Asking alone only opens the
        // request; the confirmation below completes it.
        QCOMPARE(ask(serverId), Refusal(0, QString()));
        QCOMPARE(confirm(), Refusal(0, QString()));
        QCOMPARE(confirm(), Refusal(409, QStringLiteral("CLAN_NOT_REQUESTED"))); // a request is used once
        // The profile is read as Bob, since the point of the tag is that others see it along with
        // the server's id and name.
        const Json seen =
            request("GET", fx.base() + QStringLiteral("/profiles/") + adaId, std::nullopt, bob.access).body;
        QCOMPARE(seen["clan_tag"], Json("TEA"));
        QCOMPARE(seen["clan_server_id"], Json(strOwnAccount(serverId)));
        QCOMPARE(seen["clan_server_name"], Json("Tea room"));
        // A non-member is refused by the community.
        QCOMPARE(request("PUT", apiUrl + QStringLiteral("/members/me/clan"), Json::object(), bob.access).status, 403);

        // A request confirmed too late is refused.
        QCOMPARE(ask(serverId), Refusal(0, QString()));
        *fx.clock.shiftMs = 6 * 60 * 1000;
        // The clock now stands 6 minutes ahead, which is 360000 ms against the 300000 ms a request
        // lives. The answer is the same as if nothing had been asked.
        QCOMPARE(confirm(), Refusal(409, QStringLiteral("CLAN_NOT_REQUESTED")));

        // Off the server list, or on a server whose owner set no tag, nothing can be asked for.
        await(fx.core->del(QStringLiteral("/me/servers/") + serverId));
        // The server still exists, so this is 403 and not the 404 of an unknown id: what is
        // missing is its place on Ada's own list.
        QCOMPARE(ask(serverId), Refusal(403, QStringLiteral("CLAN_NOT_REQUESTABLE")));
        const Raw tagless =
            request("POST", fx.base() + QStringLiteral("/servers"), Json{{"name", "Plain"}}, ada.access);
        QCOMPARE(ask(*json::text(tagless.body["server"]["id"])), Refusal(403, QStringLiteral("CLAN_NOT_REQUESTABLE")));

        // Removing the tag goes through the central service alone, with no confirmation by the
        // community, and answers with the profile.
        const Json cleared = await(fx.core->del(QStringLiteral("/profiles/me/clan")));
        QCOMPARE(cleared["clan_tag"], Json());
    }

    // The export holds the account's records; deletion is refused while the account owns a
    // server, and otherwise ends the account, its session and its friendships.
    void exportAndDelete()
    {
        // Ada owns a server and Bob doesn't, so one test can show both the refused and the
        // completed deletion, with their friendship as the record that must go.
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const QString adaId = fx.userId(ada);
        const QString bobId = fx.userId(bob);
        const QString base = fx.base();
        request("POST", base + QStringLiteral("/servers"), Json{{"name", "Ada's"}}, ada.access);
        request("POST", base + QStringLiteral("/friends/request"), Json{{"username", "bob"}}, ada.access);
        // The request id is known from Bob's incoming list, so it is read there before he can
        // accept.
        const QString requestId =
            *json::text(request("GET", base + QStringLiteral("/friends/requests/incoming"), std::nullopt, bob.access)
                            .body["requests"][0]["id"]);
        request("PUT", base + QStringLiteral("/friends/requests/") + requestId + QStringLiteral("/accept"),
                std::nullopt, bob.access);

        fx.useSession(ada);
        // One setting and one voice volume are stored so that these parts of the export have
        // something to show.
        await(fx.core->put(QStringLiteral("/settings"), Json{{"key", "voice_input_volume"}, {"value", 0.4}}));
        await(fx.core->put(QStringLiteral("/settings/voice/volumes"),
                           Json{{"target_user_id", strOwnAccount(bobId)}, {"volume", 1.5}}));
        const Json exported = await(fx.core->get(QStringLiteral("/profiles/me/export")));
        QCOMPARE(exported["profile"]["email"], Json(strOwnAccount(ada.email)));
        // The whole list is compared, so the voice volume must not turn up among the settings; it
        // has its own part of the export.
        QCOMPARE(exported["settings"], Json::parse(R"([{"key":"voice_input_volume","value":0.4}])"));
        QCOMPARE(exported["voice_volumes"][0]["volume"], Json(1.5));
        QCOMPARE(exported["friends"][0]["friend"]["id"], Json(strOwnAccount(bobId)));
        // The owner flag marks the server that blocks the deletion tried next.
        QCOMPARE(exported["servers"][0]["owner"], Json(true));

        // Whatever else the program reads, the code tells it why.
        QCOMPARE(refusalOf(fx.core->del(QStringLiteral("/profiles/me"))),
                 std::make_pair(qint64(409), QStringLiteral("OWNS_HOSTED_SERVER")));
        // The refused deletion left Ada's profile in place, as Bob can still open it.
        QCOMPARE(request("GET", base + QStringLiteral("/profiles/") + adaId, std::nullopt, bob.access).status, 200);

        // Ada's socket has to be connected before Bob deletes his account, or the event about the
        // lost friend would be sent with nobody listening.
        RawCoreSocket adaWs(fx.service->port(), ada.access);
        QVERIFY(adaWs.ready());
        // From here fx.core acts as Bob, so the next deletion hits his account; Ada is played
        // through her token and her socket.
        fx.useSession(bob);
        QCOMPARE(await(fx.core->del(QStringLiteral("/profiles/me")))["already"], Json(false));
        // The event comes over the socket on its own time, after or before the HTTP answer, so the
        // test waits for it instead of reading once.
        QVERIFY(spinUntil([&] { return !adaWs.ofType("friend_removed").isEmpty(); }));
        QCOMPARE(adaWs.ofType("friend_removed")[0]["user_id"], Json(strOwnAccount(bobId)));
        QCOMPARE(request("GET", base + QStringLiteral("/friends"), std::nullopt, ada.access).body["friends"].size(),
                 size_t(0));
        // Bob's access token was valid a moment ago; it stops working with the account and not
        // only when it runs out.
        QCOMPARE(request("GET", base + QStringLiteral("/profiles/me"), std::nullopt, bob.access).status, 401);
        // The refresh token is dead as well, so the ended session can't be brought back by
        // renewing it.
        QCOMPARE(request("POST", base + QStringLiteral("/auth/refresh"), Json{{"refresh_token", bob.refresh}}).status,
                 401);
        QCOMPARE(request("GET", base + QStringLiteral("/profiles/") + bobId, std::nullopt, ada.access).status, 404);
        // The address and the name can be registered again.
        QVERIFY(!fx.signUp(QStringLiteral("bob")).access.isEmpty());
    }

    // The game record published with the presence shows on the profile and is cleared by an
    // empty one; a joinable game is resolved by its join id for whom its player allows.
    void presenceActivityAndJoining()
    {
        // Bob becomes a friend halfway through while Cleo stays a stranger, which lets the same
        // join request be tried under each visibility setting.
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const Account cleo = fx.signUp(QStringLiteral("cleo"));
        const QString adaId = fx.userId(ada);
        const QString base = fx.base();
        const QString adaUrl = base + QStringLiteral("/profiles/") + adaId;
        fx.useSession(ada);

        await(fx.core->post(
            QStringLiteral("/profiles/me/presence"),
            Json{{"game_key", "process:mygame"}, {"activity_name", "My Game"}, {"activity_kind", "game"}}));
        Json seen = request("GET", adaUrl, std::nullopt, bob.access).body;
        QCOMPARE(seen["activity_name"], Json("My Game"));
        QCOMPARE(seen["activity_kind"], Json("game"));
        // The request carried no start time, so the service added it. Its value depends on the
        // clock, and only its presence is checked.
        QVERIFY(seen["activity_started_at"].is_string());
        // A presence update without game fields, such as a change to "away", must leave the
        // published game alone.
        await(
            fx.core->post(QStringLiteral("/profiles/me/presence"), Json{{"status", "away"}, {"activity_live", true}}));
        QCOMPARE(request("GET", adaUrl, std::nullopt, bob.access).body["activity_name"], Json("My Game"));
        // A refused presence answers with the same code as a refused profile field: the live flag
        // must be a boolean.
        QCOMPARE(refusalOf(fx.core->post(QStringLiteral("/profiles/me/presence"), Json{{"activity_live", "yes"}})),
                 std::make_pair(qint64(400), QStringLiteral("INVALID_FIELD")));
        // Empty key and name clear the game even though a kind is still sent, so the kind alone
        // doesn't keep a record alive.
        await(fx.core->post(QStringLiteral("/profiles/me/presence"),
                            Json{{"game_key", ""}, {"activity_name", ""}, {"activity_kind", "game"}}));
        seen = request("GET", adaUrl, std::nullopt, bob.access).body;
        QCOMPARE(seen["activity_name"], Json());
        // Only the game was cleared; the status set by the earlier update remains.
        QCOMPARE(seen["status"], Json("away"));

        // The joinable game is started directly on the service, which returns the join id used in
        // the path below.
        const QString joinId = fx.service->startJoinableActivity(adaId, QStringLiteral("Block Party"),
                                                                 QStringLiteral("roblox"), Json{{"placeId", "1818"}});
        // Bob isn't a friend yet and still sees the join id. Knowing it gives no right to join, as
        // the 403 below shows; permission is checked when the id is used.
        QCOMPARE(request("GET", adaUrl, std::nullopt, bob.access).body["activity_join_id"],
                 Json(strOwnAccount(joinId)));
        const QString joinPath = base + QStringLiteral("/activities/join/") + joinId;
        // Returns the body on success and the bare status otherwise, so one comparison can expect
        // either the join data or a number like 403.
        const auto join = [&](const Account &who) {
            const Raw r = request("POST", joinPath, std::nullopt, who.access);
            return r.status == 200 ? r.body : Json(r.status);
        };
        // Friends only, by default.
        QCOMPARE(join(bob), Json(403));
        // Bob asks and Ada accepts through fx.core, which turns his refusal into a success with no
        // other change.
        request("POST", base + QStringLiteral("/friends/request"), Json{{"username", "ada"}}, bob.access);
        const Json incoming = await(fx.core->get(QStringLiteral("/friends/requests/incoming")));
        await(fx.core->put(QStringLiteral("/friends/requests/") + *json::text(incoming["requests"][0]["id"]) +
                           QStringLiteral("/accept")));
        QCOMPARE(join(bob), Json::parse(R"({"platform":"roblox","params":{"placeId":"1818"}})"));
        // The friendship opened the game to Bob only; Cleo is still kept out.
        QCOMPARE(join(cleo), Json(403));
        await(fx.core->patch(QStringLiteral("/profiles/me"), Json{{"activity_join_visibility", "everyone"}}));
        QCOMPARE(join(cleo)["platform"], Json("roblox"));
        // A block outweighs the setting "everyone": Cleo could join one step earlier and now
        // can't.
        await(fx.core->post(QStringLiteral("/friends/block"), Json{{"user_id", strOwnAccount(fx.userId(cleo))}}));
        QCOMPARE(join(cleo), Json(403));
        await(fx.core->patch(QStringLiteral("/profiles/me"), Json{{"activity_join_visibility", "nobody"}}));
        // The setting "nobody" shuts out friends, too.
        QCOMPARE(join(bob), Json(403));
        // Back to "friends", so that Bob is allowed again and the 404 at the end can only mean
        // that the game is over, not that he may not join.
        await(fx.core->patch(QStringLiteral("/profiles/me"), Json{{"activity_join_visibility", "friends"}}));
        QCOMPARE(request("POST", joinPath).status, 401);

        // Another game ends the joinable one.
        await(
            fx.core->post(QStringLiteral("/profiles/me/presence"),
                          Json{{"game_key", "process:other"}, {"activity_name", "Other"}, {"activity_kind", "game"}}));
        // The same path that worked for Bob now finds nothing, because the new presence replaced
        // the joinable game.
        const Raw gone = request("POST", joinPath, std::nullopt, bob.access);
        QCOMPARE(gone.status, 404);
        QCOMPARE(gone.body["code"], Json("ACTIVITY_NOT_FOUND"));
        // The profile drops the id together with the game, so others aren't offered a join that
        // would fail.
        QCOMPARE(request("GET", adaUrl, std::nullopt, bob.access).body["activity_join_id"], Json());
    }

    // Settings keep JSON values as sent; volumes are per target user, from 0 to 2.
    void settingsAndVoiceVolumes()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const Account cleo = fx.signUp(QStringLiteral("cleo"));
        const QString bobId = fx.userId(bob);
        const QString cleoId = fx.userId(cleo);
        fx.useSession(ada);
        await(fx.core->put(QStringLiteral("/settings"), Json{{"key", "voice_input_volume"}, {"value", 0.4}}));
        // The value is the text "true", not a boolean, and must come back as text.
        await(fx.core->put(QStringLiteral("/settings"), Json{{"key", "voice_push_to_talk"}, {"value", "true"}}));
        // The key is written a second time: the list below has one entry for it, with 0.8 in place
        // of 0.4.
        await(fx.core->put(QStringLiteral("/settings"), Json{{"key", "voice_input_volume"}, {"value", 0.8}}));
        QCOMPARE(
            await(fx.core->get(QStringLiteral("/settings")))["data"],
            Json::parse(R"([{"key":"voice_input_volume","value":0.8},{"key":"voice_push_to_talk","value":"true"}])"));
        // A value of 70000 characters is too long to be stored; the row doesn't pin down where the
        // limit lies.
        QCOMPARE(refusalOf(fx.core->put(QStringLiteral("/settings"),
                                        Json{{"key", "big"}, {"value", std::string(70000, 'v')}})),
                 std::make_pair(qint64(400), QStringLiteral("FIELD_TOO_LONG")));
        // Bob has stored nothing and gets an empty list, so settings belong to one account.
        QCOMPARE(request("GET", fx.base() + QStringLiteral("/settings"), std::nullopt, bob.access).body["data"],
                 Json::array());

        const QString path = QStringLiteral("/settings/voice/volumes");
        QCOMPARE(await(fx.core->get(path))["data"], Json::array());
        QCOMPARE(await(fx.core->put(path, Json{{"target_user_id", strOwnAccount(bobId)}, {"volume", 1.5}}))["volume"],
                 Json(1.5));
        // A second volume for the same user replaces the first, so Bob ends at 0.25 and not at
        // 1.5.
        await(fx.core->put(path, Json{{"target_user_id", strOwnAccount(bobId)}, {"volume", 0.25}}));
        // 2 is the upper end and is still accepted. It is sent as a whole number and read back
        // below as 2.0.
        await(fx.core->put(path, Json{{"target_user_id", strOwnAccount(cleoId)}, {"volume", 2}}));
        // Collecting into a hash by user id makes the comparison independent of the order in which
        // the service lists the volumes.
        QHash<QString, double> volumes;
        const Json listed = await(fx.core->get(path));
        for (const Json &r : listed["data"])
            volumes.insert(*json::text(r["target_user_id"]), r["volume"].get<double>());
        QCOMPARE(volumes, (QHash<QString, double>{{bobId, 0.25}, {cleoId, 2.0}}));
        // Each account reads its own.
        QCOMPARE(request("GET", fx.base() + path, std::nullopt, bob.access).body["data"], Json::array());

        using Refusal = std::pair<qint64, QString>;
        const auto put = [&](const Json &body) { return refusalOf(fx.core->put(path, body)); };
        const Refusal invalid(400, QStringLiteral("INVALID_FIELD"));
        // These two lie just outside the range, above 2 and below 0. They are refused and not
        // pulled back to the nearest limit.
        QCOMPARE(put(Json{{"target_user_id", strOwnAccount(bobId)}, {"volume", 2.5}}), invalid);
        QCOMPARE(put(Json{{"target_user_id", strOwnAccount(bobId)}, {"volume", -0.1}}), invalid);
        QCOMPARE(put(Json{{"target_user_id", strOwnAccount(bobId)}, {"volume", "loud"}}), invalid);
        // A missing volume counts as an invalid one, while a missing target, in the next check,
        // has a code of its own.
        QCOMPARE(put(Json{{"target_user_id", strOwnAccount(bobId)}}), invalid);
        QCOMPARE(put(Json{{"volume", 1}}), Refusal(400, QStringLiteral("FIELD_REQUIRED")));
        // The volume is fine here, so the 404 is about the target: it must be an existing account.
        QCOMPARE(put(Json{{"target_user_id", "missing"}, {"volume", 1}}),
                 Refusal(404, QStringLiteral("USER_NOT_FOUND")));
    }

    // Each row gives a body, the expected status and the expected error code, which is empty where
    // the feedback is accepted.
    void feedback_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        const QByteArray forty = QByteArray(40, 'x');
        // The three spaces on each side bring the text to 45 characters, but they don't count: 39
        // remain, one short of the 40 that the next row passes with.
        QTest::newRow("39 characters") << (R"({"message":"   )" + QByteArray(39, 'x') + R"(   ","category":"bug"})")
                                       << 400 << QStringLiteral("TOO_SHORT");
        QTest::newRow("40 characters") << (R"({"message":")" + forty + R"(","category":"bug"})") << 201 << QString();
        // A rating lifts the minimum length, so two letters are enough.
        QTest::newRow("short with a rating")
            << QByteArray(R"({"message":"ok","category":"survey","rating":4})") << 201 << QString();
        // The short message would pass with a valid rating, so the refusal comes from the 11.
        QTest::newRow("rating out of range") << QByteArray(R"({"message":"ok","category":"survey","rating":11})") << 400
                                             << QStringLiteral("INVALID_FIELD");
        QTest::newRow("metrics not an object") << (R"({"message":")" + forty + R"(","category":"bug","metrics":[1]})")
                                               << 400 << QStringLiteral("INVALID_FIELD");
        // The metrics are an object as required, but their 20000 characters are too many; the
        // message itself is valid.
        QTest::newRow("metrics too large") << (R"({"message":")" + forty + R"(","category":"bug","metrics":{"a":")" +
                                               QByteArray(20000, 'm') + R"("}})")
                                           << 400 << QStringLiteral("FIELD_TOO_LONG");
        QTest::newRow("message too long") << (R"({"message":")" + QByteArray(4001, 'x') + R"(","category":"bug"})")
                                          << 400 << QStringLiteral("FIELD_TOO_LONG");
        QTest::newRow("no message") << QByteArray(R"({"category":"bug"})") << 400 << QStringLiteral("FIELD_REQUIRED");
    }
    void feedback()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        ServiceFixture fx;
        fx.useSession(fx.signUp(QStringLiteral("ada")));
        // Accepted and refused rows share this body. An accepted post continues in the try block,
        // and a refused one arrives as an ApiException.
        try {
            const Json answer = await(fx.core->post(QStringLiteral("/feedback"), Json::parse(body.toStdString())));
            // A row that expects 400 fails here if the service accepts its body after all.
            QCOMPARE(status, 201);
            QCOMPARE(answer["ok"], Json(true));
        } catch (const ApiException &e) {
            QCOMPARE(e.status, qint64(status));
            // An error without a code counts as an empty one, so a row that expects a code fails
            // if none came.
            QCOMPARE(e.code.value_or(QString()), code);
            // The program tells a message that is too short by the error text.
            QCOMPARE(e.error.contains(QLatin1String("too_short")), code == QLatin1String("TOO_SHORT"));
        }
    }

    // The first written feedback of an account earns its reward; ratings and later ones do not.
    void feedbackReward()
    {
        ServiceFixture fx;
        fx.useSession(fx.signUp(QStringLiteral("ada")));
        // The message is far below 40 characters and is accepted only because of its rating, which
        // is the kind of feedback that earns nothing.
        const Json rated{{"message", "fine"}, {"category", "survey"}, {"rating", 5}, {"app_version", "1.0.0+1"}};
        // 50 letters and no rating make this a written feedback that meets the minimum length.
        const Json written{{"message", QString(50, QLatin1Char('w')).toStdString()},
                           {"category", "idea"},
                           {"metrics", {{"fps", 60}}},
                           {"app_version", "1.0.0+1"},
                           {"platform", "linux"}};
        // The rating comes first on purpose: the written one after it is still granted, so a
        // rating doesn't use up the reward.
        QCOMPARE(await(fx.core->post(QStringLiteral("/feedback"), rated))["granted"], Json(false));
        QCOMPARE(await(fx.core->post(QStringLiteral("/feedback"), written))["granted"], Json(true));
        // The same text again is accepted but not granted, since the account has had its reward.
        QCOMPARE(await(fx.core->post(QStringLiteral("/feedback"), written))["granted"], Json(false));
        // Feedback needs a signed-in account, even when the body is one that was accepted before.
        QCOMPARE(request("POST", fx.base() + QStringLiteral("/feedback"), written).status, 401);
    }
};
VEBRIN_TEST(TestLocalSvcOwnAccount)

#include "own_account_test.moc"
