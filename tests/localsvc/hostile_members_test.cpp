// The local service against accounts that try what they may not: strangers reading private
// files, blocked or timed-out people writing, members reaching past their rights, guessers from
// other networks, and senders naming what is not theirs. Each refusal is checked beside the
// allowed case next to it, so a test cannot pass by refusing everything.
#include <QElapsedTimer>
#include <QTcpSocket>

#include "localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

namespace {

// A missing key is read as null Json and ends as an empty string instead of a failure. A refused
// request therefore shows up later as an empty id, and callers that need the id check a status or
// the id itself.
QString hostileIdOf(const Json &j, const char *key = "id")
{
    return json::text(j.value(key, Json())).value_or(QString());
}

// A GET answered with its status and bytes, with a token when given.
struct HostileFetched
{
    int status = 0;
    QByteArray body;
};
// Each call builds its own client, so no connection or cookie carries over from one case to the
// next. An empty `bearer` sends no Authorization header at all, which is how a default `Account`
// acts as somebody without an account.
HostileFetched hostileFetch(const QString &url, const QString &bearer = QString())
{
    std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
    QNetworkRequest req{QUrl(url)};
    if (!bearer.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    // `await` holds the test until the answer is there; the request itself gives up after ten
    // seconds.
    const http::Result r = await(http::send(client.get(), req, "GET", {}, std::chrono::seconds(10)));
    return {r.status, r.body};
}

// A multipart form of one file and text fields.
Raw postForm(const QString &url, const QString &bearer, const QByteArray &file, const QByteArray &fileName,
             const QList<QPair<QByteArray, QByteArray>> &fields = {})
{
    // The boundary is fixed, so the file and field bytes passed in must not contain it. On the
    // wire each delimiter gets two more dashes in front, and the last one two more behind.
    const QByteArray boundary = "----vebrin-test-boundary";
    QByteArray body;
    // Text fields go ahead of the file part, so the service knows a `channel_id` or `purpose`
    // before the file's bytes arrive.
    for (const auto &[name, value] : fields)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    // `fileName` goes into the header unescaped on purpose: sendersNameOnlyWhatIsTheirs sends line
    // breaks and backslashes through here. A double quote in it would end the name early.
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName +
            "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + file + "\r\n--" + boundary + "--\r\n";
    std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
    QNetworkRequest req{QUrl(url)};
    req.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    req.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    const http::Result r = await(http::send(client.get(), req, "POST", body, std::chrono::seconds(30)));
    // An answer that is no JSON becomes a null body, so a test can still check the status of a
    // refusal without a readable body.
    return Raw{r.status, json::parse(r.body).value_or(Json())};
}

// A sign-in sent from `source` (an address of the loopback network) and the answer's status.
int loginFrom(quint16 port, const QString &source, const Account &who, const QString &password)
{
    // A plain socket is used because the source address has to be chosen before connecting, and
    // the HTTP request is then written by hand.
    QTcpSocket socket;
    QByteArray answer;
    // The bind must come before connectToHost to fix the source address. It fails where the system
    // does not have that loopback address, and -1 keeps this apart from an HTTP status and from
    // the 0 of a missing answer.
    if (!socket.bind(QHostAddress(source)))
        return -1;
    const QByteArray body = QByteArray::fromStdString(Json{{"email", who.email}, {"password", password}}.dump());
    // Both handlers are connected before connectToHost, so neither the connection nor the first
    // bytes of the answer can be missed. Content-Length counts the bytes of the UTF-8 body.
    QObject::connect(&socket, &QTcpSocket::connected, [&] {
        socket.write("POST /auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body);
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    // The first line break is enough, since only the status line is read; headers and body may
    // still be on their way.
    spinUntil([&] { return answer.contains("\r\n"); }, 10000);
    // "HTTP/1.1 " is nine characters long, so the three from position 9 are the status: "HTTP/1.1
    // 429 ..." gives 429. An answer that did not come within ten seconds gives 0.
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

// Base64 of `bytes` bytes that start as this service's envelopes do (version 1, algorithm 1).
std::string envelopeOf(qsizetype bytes, char version = 1)
{
    // `bytes` is the size before Base64 and counts the two header bytes, so it must be at least 2.
    // envelopeOf(98) is 2 header bytes and 96 of filler, which makes 132 characters of Base64.
    return (QByteArray(1, version) + QByteArray(1, 1) + QByteArray(bytes - 2, 'e')).toBase64().toStdString();
}

QByteArray tinyPng()
{
    // Only the eight-byte signature is real PNG; the 64 bytes after it are filler. It serves a
    // check of the first bytes, not code that decodes the picture.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'p');
}

// Ada owns a community with a general channel; Bob is a member; Carol has an account only.
struct HostileCommunity
{
    // The steps build on each other: ids need the accounts, `api` needs the community's id, the
    // invite needs `api`, and Bob joins with the invite. No status is checked here, so a failed
    // step leaves empty strings that make a later check fail.
    explicit HostileCommunity(ServiceFixture &fx) : fx(fx)
    {
        ada = fx.signUp(QStringLiteral("ada"));
        bob = fx.signUp(QStringLiteral("bob"));
        carol = fx.signUp(QStringLiteral("carol"));
        adaId = fx.userId(ada);
        bobId = fx.userId(bob);
        carolId = fx.userId(carol);
        const Raw created =
            request("POST", fx.base() + QStringLiteral("/servers"), Json{{"name", "Tea room"}}, ada.access);
        id = hostileIdOf(created.body["server"]);
        // Has to be set before the first `call`, which puts `api` in front of every path.
        api = fx.service->communityUrl(id);
        // Relies on a new community coming with a channel of its own, the first in the list.
        general = hostileIdOf(call("GET", "/channels", std::nullopt, ada).body["channels"][0]);
        // The code is kept because some tests use it again: Carol and 22 guests join with it in
        // reactionsAreBounded, so it must work for more than one join.
        invite = hostileIdOf(call("POST", "/invites", Json::object(), ada).body, "code");
        call("POST", "/members/join", Json{{"code", invite.toStdString()}}, bob);
    }
    // For routes of the community itself; `path` is relative to `api`. Without a body, pass
    // std::nullopt, as the reading calls do.
    Raw call(const QByteArray &verb, const QString &path, const std::optional<Json> &body, const Account &who)
    {
        return request(verb, api + path, body, who.access);
    }
    // For routes of the central service, such as direct messages, friends and keys. A path meant
    // for `call` would end at the wrong root here.
    Raw central(const QByteArray &verb, const QString &path, const std::optional<Json> &body, const Account &who)
    {
        return request(verb, fx.base() + path, body, who.access);
    }
    // Gives the new message's id, or an empty string when the message was refused, so a caller
    // that only needs the id does not see the reason.
    QString post(const QString &channel, const Account &who, const char *text = "hello")
    {
        return hostileIdOf(
            call("POST", QStringLiteral("/channels/%1/messages").arg(channel), Json{{"content", text}}, who).body);
    }
    // Ada creates the channel whoever the test is about, so Bob has no more right to it than
    // `visibility` gives him.
    QString channel(const char *name, const char *visibility)
    {
        return hostileIdOf(call("POST", "/channels", Json{{"name", name}, {"visibility", visibility}}, ada).body);
    }
    // The conversation of `who` with `other`.
    QString conversation(const Account &who, const QString &other)
    {
        // `who` is the one who opens it, and that matters: the other side has to accept before it
        // is more than a request.
        return hostileIdOf(central("POST", "/dm/conversations", Json{{"recipient_id", other}}, who).body);
    }

    // Held by reference, so the fixture must be declared before the community and outlive it, as
    // each test does.
    ServiceFixture &fx;
    Account ada, bob, carol;
    // `id` names the community and `api` is its root address; `general` is a channel id, and
    // `invite` is a code rather than an id.
    QString adaId, bobId, carolId, id, api, general, invite;
};

} // namespace

// Every slot starts its own ServiceFixture and signs up its own accounts, so limits used up or
// people blocked in one test do not count in the next. Most tests run a table of cases and pass
// the case's name to QVERIFY2, so a failure says which row broke.
class TestLocalSvcHostileMembers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A private channel's attachment and a direct message's file load only through the signed
    // address a reader was given, or for an account that may read them; presigning checks the same
    // right. Pictures stay public.
    void privateUploadsNeedARight()
    {
        ServiceFixture fx;
        HostileCommunity c(fx);
        const QString staff = c.channel("staff", "private");
        // The `channel_id` field ties the file to the private channel; the right to read it
        // follows from that channel.
        const Raw inChannel = postForm(c.api + QStringLiteral("/uploads"), c.ada.access, "minutes", "notes.txt",
                                       {{"channel_id", staff.toUtf8()}});
        QCOMPARE(inChannel.status, 201);
        QVERIFY(c.call("POST", QStringLiteral("/channels/%1/messages").arg(staff),
                       Json{{"content", "notes"}, {"attachment_url", inChannel.body["url"]}}, c.ada)
                    .status < 300);
        // The signed address is taken from the message list, because that is where a reader of the
        // channel is given it.
        const Json listed = c.call("GET", QStringLiteral("/channels/%1/messages").arg(staff), std::nullopt, c.ada).body;
        const QString channelSigned = hostileIdOf(listed["messages"].back(), "attachment_url");
        // QUrl::path leaves out the query and with it the signature; the last segment is the bare
        // key. An address ending in "/uploads/abc?sig=12" gives "abc".
        const QString channelKey = QUrl(channelSigned).path().section(QLatin1Char('/'), -1);

        // With the purpose "attachment" the file is private. The picture further down is sent to
        // the same route without a purpose and stays public.
        const Raw inDm = postForm(fx.base() + QStringLiteral("/uploads/image"), c.ada.access, "secret file",
                                  "plan.bin", {{"purpose", "attachment"}});
        QCOMPARE(inDm.status, 201);
        const QString dmKey = hostileIdOf(inDm.body, "key");
        const QString conversation = c.conversation(c.ada, c.bobId);
        // Until this message is sent, nothing links the file to Bob. Sending it is what makes the
        // later 200 for "the other side" possible.
        const Raw sent = c.central("POST", QStringLiteral("/dm/conversations/%1/messages").arg(conversation),
                                   Json{{"content", "see"}, {"attachment_key", dmKey}}, c.ada);
        QCOMPARE(sent.status, 200);
        const QString dmSigned = hostileIdOf(sent.body, "attachment_url");

        const Raw picture = postForm(fx.base() + QStringLiteral("/uploads/image"), c.ada.access, tinyPng(), "a.png");
        QCOMPARE(picture.status, 201);

        // An address made from this and a key has no signature, so the answer depends on the
        // account alone.
        const QString plain = fx.base() + QStringLiteral("/uploads/");
        // A default account has an empty token, so requests made with it carry no Authorization
        // header.
        const Account nobody;
        struct Case
        {
            const char *what;
            QString url;
            // Only a reference is kept, so the accounts named in the table must live until the
            // loop over it is done; `nobody` and `c` do.
            const Account &who;
            int status;
        };
        // The two refusals differ by who asks. Without an account or a valid signature the answer
        // is 401; an account without the right gets 404, which does not reveal that the file
        // exists.
        const QList<Case> cases = {
            {"channel file, no account", plain + channelKey, nobody, 401},
            {"channel file, stranger", plain + channelKey, c.carol, 404},
            {"channel file, member without the channel", plain + channelKey, c.bob, 404},
            {"channel file, its uploader", plain + channelKey, c.ada, 200},
            {"channel file, signed address", channelSigned, nobody, 200},
            {"channel file, forged signature", plain + channelKey + QStringLiteral("?sig=00"), nobody, 401},
            {"direct file, no account", plain + dmKey, nobody, 401},
            {"direct file, stranger", plain + dmKey, c.carol, 404},
            {"direct file, the other side", plain + dmKey, c.bob, 200},
            {"direct file, signed address", dmSigned, nobody, 200},
            {"picture, no account", hostileIdOf(picture.body, "url"), nobody, 200},
        };
        for (const Case &k : cases)
            QVERIFY2(hostileFetch(k.url, k.who.access).status == k.status, k.what);

        // Presigning hands out an address that works for whoever holds it, so it has to refuse the
        // same people as the file route does.
        const struct
        {
            const char *what;
            QString key;
            const Account &who;
            int status;
        } presigns[] = {
            {"channel file, member without the channel", channelKey, c.bob, 404},
            {"channel file, its uploader", channelKey, c.ada, 200},
            {"direct file, stranger", dmKey, c.carol, 404},
            {"direct file, the other side", dmKey, c.bob, 200},
            {"picture, stranger", hostileIdOf(picture.body, "key"), c.carol, 200},
        };
        for (const auto &k : presigns) {
            const Raw presigned = c.central("GET", QStringLiteral("/uploads/presign?key=") + k.key, std::nullopt, k.who);
            QVERIFY2(presigned.status == k.status, k.what);
            // The new address is fetched without an account, which shows that it carries the right
            // by itself and not through the asker's token.
            if (k.status == 200)
                QVERIFY2(hostileFetch(hostileIdOf(presigned.body, "url")).status == 200, k.what);
        }
    }

    // Once Ada blocks Bob, nothing of his reaches their conversation: no reaction, edit, call,
    // key or typing, though each went through the moment before.
    void blockStopsEveryWrite()
    {
        ServiceFixture fx;
        HostileCommunity c(fx);
        const QString conversation = c.conversation(c.ada, c.bobId);
        const QString path = QStringLiteral("/dm/conversations/") + conversation;
        // Ada opened the conversation, so Bob accepts it first. Otherwise a later 403 could come
        // from the rules for message requests and not from the block.
        QCOMPARE(c.central("POST", path + QStringLiteral("/accept"), Json::object(), c.bob).status, 200);
        const QString message =
            hostileIdOf(c.central("POST", path + QStringLiteral("/messages"), Json{{"content", "hi"}}, c.bob).body);
        RawCoreSocket adaSocket(fx.service->port(), c.ada.access);
        RawCoreSocket bobSocket(fx.service->port(), c.bob.access);
        QVERIFY(adaSocket.ready() && bobSocket.ready());
        // Compares the count before and after, so frames from earlier calls do not matter. It
        // returns as soon as a new frame arrives; a refusal costs the full 500 ms, since silence
        // can only be waited out.
        const auto typed = [&] {
            const qsizetype before = adaSocket.ofType("typing").size();
            bobSocket.send(Json{{"type", "typing"}, {"conversation_id", conversation}});
            return spinUntil([&] { return adaSocket.ofType("typing").size() > before; }, 500);
        };
        // The writes are kept as functions so that exactly the same requests run before and after
        // the block, and only the block can explain a different answer.
        const QList<std::pair<const char *, std::function<int()>>> writes = {
            {"react",
             [&] {
                 return c.central("PUT", path + QStringLiteral("/messages/%1/reactions").arg(message),
                                  Json{{"emoji", "👍"}}, c.bob)
                     .status;
             }},
            {"edit",
             [&] {
                 return c.central("PATCH", path + QStringLiteral("/messages/") + message, Json{{"content", "again"}},
                                  c.bob)
                     .status;
             }},
            {"ring",
             [&] {
                 const int status = c.central("POST", path + QStringLiteral("/call"), Json::object(), c.bob).status;
                 // Bob leaves again at once, so the first pass does not leave a running call
                 // behind for the second. The status of leaving is not looked at.
                 c.central("POST", path + QStringLiteral("/call/leave"), Json::object(), c.bob);
                 return status;
             }},
        };
        for (const auto &[what, write] : writes)
            QVERIFY2(write() == 200, what);
        QVERIFY(typed());

        QCOMPARE(c.central("POST", "/friends/block", Json{{"user_id", c.bobId}}, c.ada).status, 200);
        for (const auto &[what, write] : writes)
            QVERIFY2(write() == 403, what);
        *fx.clock.shiftMs += 3000; // past the typing interval, so only the rule refuses
        // Before the block the same helper returned true, so silence here is not a broken socket
        // or a wrong frame.
        QVERIFY(!typed());
        // This wrap is far shorter than the 98 bytes the key route asks for, which would be a 400
        // by itself. The 403 expected below shows that the block is looked at before the form.
        const Json wrap{{"user_id", c.adaId}, {"recipient_key_id", "k1"}, {"wrapped_key", "d3JhcA=="}};
        QCOMPARE(c.central("PUT", path + QStringLiteral("/keys"), Json{{"key_epoch", 1}, {"entries", {wrap}}}, c.bob)
                     .status,
                 403);
        // The conversation stayed plain: Ada's own messages still go through.
        QCOMPARE(c.central("GET", path + QStringLiteral("/keys"), std::nullopt, c.ada).body["mine"].size(), 0u);
    }

    // A stranger's request allows a few messages and no call; once declined, writing again
    // neither brings it back nor gets through.
    void messageRequestsHold()
    {
        ServiceFixture fx;
        HostileCommunity c(fx);
        // Carol opens it and Ada does not accept, so it stays a request for the whole test.
        const QString conversation = c.conversation(c.carol, c.adaId);
        const QString path = QStringLiteral("/dm/conversations/") + conversation;
        const auto write = [&](const char *text) {
            return c.central("POST", path + QStringLiteral("/messages"), Json{{"content", text}}, c.carol).status;
        };
        // Five messages pass and the sixth gets 403. The fixture's clock is not moved, so this is
        // a limit on the request itself as far as the test goes.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(write("hello?"), 200);
        QCOMPARE(write("hello??"), 403);
        QCOMPARE(c.central("POST", path + QStringLiteral("/call"), Json::object(), c.carol).status, 403);
        // Looks in Ada's list, since she is the one who must not see a declined request again.
        const auto listed = [&] {
            const Raw list = c.central("GET", "/dm/conversations", std::nullopt, c.ada);
            for (const Json &conv : list.body["conversations"])
                if (hostileIdOf(conv) == conversation)
                    return true;
            return false;
        };
        QVERIFY(listed());
        // Leaving without having accepted is how Ada declines.
        QCOMPARE(c.central("DELETE", path + QStringLiteral("/leave"), std::nullopt, c.ada).status, 200);
        // Carol was already past her five messages, so the status alone would not show the decline
        // at work. The check after it does: the attempt must not put the conversation back into
        // Ada's list, and so it comes after the write.
        QCOMPARE(c.central("POST", path + QStringLiteral("/messages"), Json{{"content", "again"}}, c.carol).status,
                 403);
        QVERIFY(!listed());
    }

    // A timed-out member changes nothing anywhere: each write that went through before the
    // timeout is refused with "timed_out" during it; reading and marking read stay open.
    void timedOutMemberWritesNothing()
    {
        ServiceFixture fx;
        HostileCommunity c(fx);
        // The bot knows the "demo" command, so running it can succeed before the timeout.
        const QString bot = fx.service->addScriptedBot(c.id);
        const QString general = QStringLiteral("/channels/") + c.general;
        // Both the message and the thread are made while Bob may still write; the writes below
        // need something of his to act on.
        const QString mine = c.post(c.general, c.bob);
        const QString thread =
            hostileIdOf(c.call("POST", general + QStringLiteral("/threads"), Json{{"name", "plans"}}, c.bob).body);
        QVERIFY(!thread.isEmpty());
        CommunitySocket adaSocket(c.api, c.ada.access);
        CommunitySocket bobSocket(c.api, c.bob.access);
        QVERIFY(adaSocket.ready() && bobSocket.ready());
        const auto typed = [&] {
            const qsizetype before = adaSocket.ofType("typing").size();
            bobSocket.send(Json{{"type", "typing"}, {"channel_id", c.general}});
            return spinUntil([&] { return adaSocket.ofType("typing").size() > before; }, 500);
        };
        struct Write
        {
            QByteArray verb;
            QString path;
            Json body;
            // Creating routes answer 201 and changing ones 200, so each row carries its own
            // expected status.
            int before; // its answer without a timeout
        };
        // Each row is sent twice, the second time in a changed state: the thread is already closed
        // by then. The answer must still be "timed_out", so the timeout has to be checked before
        // the state of the target.
        const QList<Write> writes = {
            {"PATCH", "/members/me", Json{{"nickname", "B"}}, 200},
            {"POST", "/invites", Json::object(), 201},
            {"POST", QStringLiteral("/threads/%1/close").arg(thread), Json::object(), 200},
            {"PUT", QStringLiteral("/messages/%1/reactions").arg(mine), Json{{"emoji", "👍"}}, 200},
            {"POST", "/interactions",
             Json{{"bot_id", bot}, {"channel_id", c.general}, {"type", "command"}, {"command", "demo"}}, 200},
        };
        // Kept out of the table because it is a multipart form, which `call` cannot send.
        const auto upload = [&] {
            return postForm(c.api + QStringLiteral("/uploads"), c.bob.access, "notes", "n.txt",
                            {{"channel_id", c.general.toUtf8()}});
        };
        // Each write once without the timeout.
        for (const Write &w : writes)
            QVERIFY2(c.call(w.verb, w.path, w.body, c.bob).status == w.before, qPrintable(w.path));
        QCOMPARE(upload().status, 201);
        QVERIFY(typed());

        // An hour is far longer than the three seconds the clock is moved below, so the timeout
        // still holds at the last checks.
        QCOMPARE(c.call("POST", QStringLiteral("/members/%1/timeout").arg(c.bobId), Json{{"duration_seconds", 3600}},
                        c.ada)
                     .status,
                 200);
        for (const Write &w : writes) {
            // The code is compared as well as the status, because a plain lack of rights is a 403
            // too.
            const Raw refused = c.call(w.verb, w.path, w.body, c.bob);
            QVERIFY2(refused.status == 403 && hostileIdOf(refused.body, "code") == QLatin1String("timed_out"),
                     qPrintable(w.path));
        }
        QCOMPARE(upload().status, 403);
        *fx.clock.shiftMs += 3000; // past the typing interval, so only the rule refuses
        QVERIFY(!typed());
        // Reading and marking read are the allowed cases here; without them a service that refused
        // Bob everything would pass.
        QCOMPARE(c.call("GET", general + QStringLiteral("/messages"), std::nullopt, c.bob).status, 200);
        QCOMPARE(c.call("PUT", general + QStringLiteral("/read"), Json::object(), c.bob).status, 200);
    }

    // A command for a bot that never published one is unknown (404), on a service where no
    // command was ever published.
    void commandOfAnInstalledBotOnAFreshService()
    {
        ServiceFixture fx;
        HostileCommunity c(fx);
        // Carol's ordinary account is installed as the bot. It has no commands, and this service
        // has no scripted bot, so the lookup meets an empty set.
        QCOMPARE(c.call("POST", "/bots/install", Json{{"bot_id", c.carolId}}, c.ada).status, 201);
        const Raw ran = c.call("POST", "/interactions",
                               Json{{"bot_id", c.carolId}, {"channel_id", c.general}, {"type", "command"}, {"command", "x"}},
                               c.bob);
        QCOMPARE(ran.status, 404);
        // The code shows that the command is what was not found; a wrong bot, channel or address
        // could be a 404 as well.
        QCOMPARE(hostileIdOf(ran.body, "code"), QStringLiteral("COMMAND_NOT_FOUND"));
    }

    // A bot's control is pressed only where the bot showed it, and a bot answers only where both
    // it and the invoker may write.
    void botControlsNeedTheirMessage()
    {
        ServiceFixture fx;
        HostileCommunity c(fx);
        const QString bot = fx.service->addScriptedBot(c.id);
        const QString staff = c.channel("staff", "private");
        // Bob gets into the private channel through an override of his own, and the bot gets none.
        // A refusal there is then about the bot and not about Bob.
        QCOMPARE(c.call("PUT", QStringLiteral("/channels/%1/overrides").arg(staff),
                        Json{{"target_type", "member"}, {"target_id", c.bobId}, {"allow", 3}, {"deny", 0}}, c.ada)
                     .status,
                 200);
        const QString news = c.channel("news", "public");
        QString everyone;
        const Raw roles = c.call("GET", "/roles", std::nullopt, c.ada);
        // The role every member has is found by its flag and not by its name. Its id is needed to
        // take a right from Bob without naming him.
        for (const Json &r : roles.body["roles"])
            if (r.value("is_default", false))
                everyone = hostileIdOf(r);
        // The denied value 2 takes writing away and leaves reading, so Bob still sees the channel
        // but may not run a command in it.
        QCOMPARE(c.call("PUT", QStringLiteral("/channels/%1/overrides").arg(news),
                        Json{{"target_type", "role"}, {"target_id", everyone}, {"allow", 0}, {"deny", 2}}, c.ada)
                     .status,
                 200);
        // `extra` is taken by value, so the tables' bodies are not changed. All interactions are
        // Bob's, and the bot is the same one each time.
        const auto run = [&](const QString &channel, Json extra) {
            extra["bot_id"] = bot;
            extra["channel_id"] = channel;
            return c.call("POST", "/interactions", extra, c.bob);
        };
        // This answer offers the button "public"; the "feedback" answer requested next does not.
        // The pair tests whether the service looks at what that very answer showed.
        const QString asked = hostileIdOf(run(c.general, Json{{"type", "command"}, {"command", "demo"}}).body);
        const QString feedback = hostileIdOf(
            run(c.general, Json{{"type", "command"}, {"command", "demo"}, {"options", {{"mode", "feedback"}}}}).body);
        const QString adaMessage = c.post(c.general, c.ada);
        const Json publicButton{{"type", "component"}, {"custom_id", "public"}};
        // Copies the button press and adds the one field saying where the button was seen, either
        // a message or an earlier interaction.
        const auto with = [&](const char *key, const QString &value) {
            Json body = publicButton;
            body[key] = value;
            return body;
        };
        // The first three rows and the last press the same button and differ only in where it is
        // said to be: nowhere, on Ada's message, on the wrong answer, on the right one. The two
        // commands between them get 403 because the control is not at issue, only the right to
        // write.
        const struct
        {
            const char *what;
            QString channel;
            Json body;
            int status;
        } cases[] = {
            {"a control of nothing", c.general, publicButton, 404},
            {"a control on another member's message", c.general, with("message_id", adaMessage), 404},
            {"a control the answer did not offer", c.general, with("interaction_id", feedback), 404},
            {"a command where the invoker may not write", news,
             Json{{"type", "command"}, {"command", "demo"}, {"options", {{"mode", "public"}}}}, 403},
            {"a command where the bot may not look", staff,
             Json{{"type", "command"}, {"command", "demo"}, {"options", {{"mode", "public"}}}}, 403},
            {"the answer's own button", c.general, with("interaction_id", asked), 200},
        };
        for (const auto &k : cases)
            QVERIFY2(run(k.channel, k.body).status == k.status, k.what);
        // A refused command must leave nothing behind. Ada looks because she can read both
        // channels, and a single message from the bot in either would show here.
        for (const QString &channel : {news, staff}) {
            const Raw page = c.call("GET", QStringLiteral("/channels/%1/messages").arg(channel), std::nullopt, c.ada);
            QCOMPARE(page.body["messages"].size(), 0u);
        }
    }

    // A plain member pins nothing, not even its own message; edits only where it may send; reads
    // no channel's overrides, and learns nothing of a hidden channel's. The owner does all three.
    void rightsOfPinsEditsAndOverrides()
    {
        ServiceFixture fx;
        HostileCommunity c(fx);
        const QString news = c.channel("news", "public");
        const QString hidden = c.channel("vault", "hidden");
        // Has to be posted before the override below, while Bob may still send in this channel;
        // afterwards there would be nothing of his to edit.
        const QString old = c.post(news, c.bob);
        const QString mine = c.post(c.general, c.bob);
        QString everyone;
        const Raw roles = c.call("GET", "/roles", std::nullopt, c.ada);
        for (const Json &r : roles.body["roles"])
            if (r.value("is_default", false))
                everyone = hostileIdOf(r);
        // From here on Bob may read "news" but not send there, through the role that all members
        // share.
        QCOMPARE(c.call("PUT", QStringLiteral("/channels/%1/overrides").arg(news),
                        Json{{"target_type", "role"}, {"target_id", everyone}, {"allow", 0}, {"deny", 2}}, c.ada)
                     .status,
                 200);
        struct Case
        {
            const char *what;
            QByteArray verb;
            QString path;
            Json body;
            // The status expected for Bob, and below it the one for Ada, for the same request.
            int bob;
            int ada;
        };
        // Ada gets 403 for both edits because the messages are Bob's: owning the community does
        // not let her change another's words. For the hidden channel Bob gets 404 and not 403,
        // since a 403 would tell him that it exists.
        const QList<Case> cases = {
            {"pin one's own message", "PUT", QStringLiteral("/messages/%1/pin").arg(mine), Json::object(), 403, 200},
            {"edit where sending is denied", "PATCH", QStringLiteral("/messages/") + old, Json{{"content", "v2"}}, 403,
             403},
            {"edit where one may send", "PATCH", QStringLiteral("/messages/") + mine, Json{{"content", "v2"}}, 200, 403},
            {"overrides of a channel", "GET", QStringLiteral("/channels/%1/overrides").arg(news), Json(), 403, 200},
            {"overrides of a hidden channel", "GET", QStringLiteral("/channels/%1/overrides").arg(hidden), Json(), 404,
             200},
        };
        for (const Case &k : cases) {
            // A null body in the table means none at all, so the GET rows are sent without one.
            // Bob's request goes first, before Ada's has changed anything.
            const std::optional<Json> body = k.body.is_null() ? std::nullopt : std::optional<Json>(k.body);
            QVERIFY2(c.call(k.verb, k.path, body, c.bob).status == k.bob, k.what);
            QVERIFY2(c.call(k.verb, k.path, body, c.ada).status == k.ada, k.what);
        }
    }

    // Five wrong passwords from one network hold the account back there only: its owner signs in
    // from another network, and a right password does not lift the hold where the guesses came from.
    void guessesElsewhereLockNobodyOut()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const quint16 port = fx.service->port();
        // The two addresses differ in their third number, so they are still apart where addresses
        // are grouped by their first three.
        const QString guesser = QStringLiteral("127.0.7.1");
        const QString owner = QStringLiteral("127.0.9.1");
        // Each of the five wrong passwords still gets the ordinary 401; the hold begins after the
        // fifth. The right password on the sixth try gets 429, so the answer does not tell a
        // guesser that it was right.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(loginFrom(port, guesser, ada, QStringLiteral("wrong")), 401);
        QCOMPARE(loginFrom(port, guesser, ada, ada.password), 429);
        QCOMPARE(loginFrom(port, owner, ada, ada.password), 200);
        // Comes after the sign-in from the other network on purpose: a success there must not
        // clear the count kept for this one.
        QCOMPARE(loginFrom(port, guesser, ada, ada.password), 429);
    }

    // A private community is found by nobody outside it: no preview by name, and "/info" only for
    // a member or with its invite. Guessing invite codes soon waits.
    void privateCommunitiesStayUnlisted()
    {
        ServiceFixture fx;
        HostileCommunity c(fx); // "Tea room", private
        // The counterpart to the private one: the same routes must answer for it, so the 404s
        // above cannot come from a broken route.
        const Raw open = request("POST", fx.base() + QStringLiteral("/servers"),
                                 Json{{"name", "Open house"}, {"is_public", true}}, c.ada.access);
        const QString openApi = fx.service->communityUrl(hostileIdOf(open.body["server"]));
        const Account nobody;
        // Refusals are all 404, the same as for a community that does not exist. A made-up invite
        // is treated like none at all.
        const struct
        {
            const char *what;
            QString url;
            const Account &who;
            int status;
        } cases[] = {
            {"private by name", fx.base() + QStringLiteral("/j/tea-room"), nobody, 404},
            {"public by name", fx.base() + QStringLiteral("/j/open-house"), nobody, 200},
            {"private info, no account", c.api + QStringLiteral("/info"), nobody, 404},
            {"private info, a stranger", c.api + QStringLiteral("/info"), c.carol, 404},
            {"private info, a member", c.api + QStringLiteral("/info"), c.bob, 200},
            {"private info, with its invite", c.api + QStringLiteral("/info?invite=") + c.invite, nobody, 200},
            {"private info, with a made-up invite", c.api + QStringLiteral("/info?invite=abc"), nobody, 404},
            {"public info, no account", openApi + QStringLiteral("/info"), nobody, 200},
        };
        for (const auto &k : cases)
            QVERIFY2(request("GET", k.url, std::nullopt, k.who.access).status == k.status, k.what);

        // Starts at 404 so that the loop is entered, then guesses "guess0", "guess1" and so on
        // until the answer changes. The bound of 100 ends the test if no limit ever sets in.
        int status = 404;
        int tries = 0;
        while (status == 404 && tries < 100)
            status = request("GET", fx.base() + QStringLiteral("/invites/guess%1").arg(tries++)).status;
        QCOMPARE(status, 429);
        // `tries` counts the refused guess too, so more than 10 means that at least ten guesses
        // were answered with a plain 404 before the wait began.
        QVERIFY(tries > 10);
        // Even the real invite has to wait, otherwise a guesser could go on and notice a hit.
        // Moving the clock 61 seconds ends the wait, and the same request then works.
        QCOMPARE(request("GET", fx.base() + QStringLiteral("/invites/") + c.invite).status, 429);
        *fx.clock.shiftMs += 61 * 1000;
        QCOMPARE(request("GET", fx.base() + QStringLiteral("/invites/") + c.invite).status, 200);
    }

    // A direct message names only the sender's own uploads and replies within its conversation;
    // a file's name keeps its last segment, without control characters.
    void sendersNameOnlyWhatIsTheirs()
    {
        ServiceFixture fx;
        HostileCommunity c(fx);
        // Ada has two conversations, so an id can be real and hers and still belong to the wrong
        // one.
        const QString withBob = QStringLiteral("/dm/conversations/%1/messages").arg(c.conversation(c.ada, c.bobId));
        const QString withCarol =
            QStringLiteral("/dm/conversations/%1/messages").arg(c.conversation(c.ada, c.carolId));
        // Gives only the key, the part a message names. The purpose makes it an attachment, as in
        // a real direct message.
        const auto upload = [&](const Account &who) {
            return hostileIdOf(postForm(fx.base() + QStringLiteral("/uploads/image"), who.access, "bytes", "f.bin",
                                 {{"purpose", "attachment"}})
                            .body,
                        "key");
        };
        const QString mine = upload(c.ada);
        const QString carols = upload(c.carol);
        const QString elsewhere = hostileIdOf(c.central("POST", withCarol, Json{{"content", "there"}}, c.ada).body);
        const QString here = hostileIdOf(c.central("POST", withBob, Json{{"content", "here"}}, c.ada).body);
        // All rows are sent by Ada to Bob. Only the extra field differs, and each wrong reference
        // has a right one beside it.
        const struct
        {
            const char *what;
            Json extra;
            int status;
        } cases[] = {
            {"another user's upload", Json{{"attachment_key", carols}}, 400},
            {"a path for a key", Json{{"attachment_key", "../profiles/me/export"}}, 400},
            {"one's own upload", Json{{"attachment_key", mine}}, 200},
            {"a reply to another conversation", Json{{"reply_to_id", elsewhere}}, 400},
            {"a reply within it", Json{{"reply_to_id", here}}, 200},
        };
        for (const auto &k : cases) {
            Json body{{"content", "x"}};
            // Adds the case's field to a message that is valid without it, so a 400 can only come
            // from that field.
            body.update(k.extra);
            QVERIFY2(c.central("POST", withBob, body, c.ada).status == k.status, k.what);
        }

        // Cutting at the last slash leaves "x\r\nX-Evil: 1", and dropping the line break leaves
        // "xX-Evil: 1" as one harmless piece of text. A backslash separates too. The literal with
        // \x01 is written in two parts because the "b" after it would otherwise be read as part of
        // the number.
        const QList<QPair<QByteArray, QString>> names = {
            {"../../x\r\nX-Evil: 1", QStringLiteral("xX-Evil: 1")},
            {"C:\\temp\\a.txt", QStringLiteral("a.txt")},
            {"a\x01" "b.txt", QStringLiteral("ab.txt")},
            {"plain.txt", QStringLiteral("plain.txt")},
        };
        for (const auto &[sent, kept] : names) {
            const Raw stored = postForm(c.api + QStringLiteral("/uploads"), c.ada.access, "bytes", sent,
                                        {{"channel_id", c.general.toUtf8()}});
            QCOMPARE(stored.status, 201);
            QCOMPARE(hostileIdOf(stored.body, "file_name"), kept);
        }
    }

    // The encryption routes keep only what has the form of what they hold: wraps of the wrap
    // envelope's size for the next epoch, sealed bodies that are message envelopes, device keys of
    // a key's size and a few devices an account. An identity change is told to those who may hold
    // a pin of it, and not too often.
    void encryptionRoutesKeepOnlyTheirForms()
    {
        ServiceFixture fx;
        HostileCommunity c(fx);
        const Account dave = fx.signUp(QStringLiteral("dave"));
        const QString conversation = c.conversation(c.ada, c.bobId);
        const QString path = QStringLiteral("/dm/conversations/") + conversation;
        QCOMPARE(c.central("POST", path + QStringLiteral("/accept"), Json::object(), c.bob).status, 200);
        // Bob publishes a key for himself. The user and key id are the same each time, so only the
        // epoch and the wrap decide the answer.
        const auto publish = [&](qint64 epoch, const std::string &wrap) {
            const Json entry{{"user_id", c.bobId}, {"recipient_key_id", "k"}, {"wrapped_key", wrap}};
            return c.central("PUT", path + QStringLiteral("/keys"), Json{{"key_epoch", epoch}, {"entries", {entry}}},
                             c.bob)
                .status;
        };
        // The order of the rows matters, since an accepted epoch raises the one expected next. The
        // four refused rows must not count: epoch 1 is still the first afterwards, then 2 follows,
        // and 4 is refused because 3 is missing. Epoch 200 and 4 come with a wrap of the right
        // size, so only the number is wrong.
        const struct
        {
            const char *what;
            qint64 epoch;
            std::string wrap;
            int status;
        } wraps[] = {
            {"junk", 1, "w", 400},
            {"a wrap one byte short", 1, envelopeOf(97), 400},
            {"a wrap of another version", 1, envelopeOf(98, 2), 400},
            {"an epoch far ahead", 200, envelopeOf(98), 400},
            {"the first epoch", 1, envelopeOf(98), 200},
            {"the next one", 2, envelopeOf(98), 200},
            {"one skipped", 4, envelopeOf(98), 400},
        };
        for (const auto &k : wraps)
            QVERIFY2(publish(k.epoch, k.wrap) == k.status, k.what);

        // 64 bytes pass and 40 do not; the exact limit between them is not tested here. The row
        // with version 2 has the accepted length, so the version alone refuses it.
        const struct
        {
            const char *what;
            std::string sealed;
            int status;
        } bodies[] = {
            {"no Base64", "not an envelope", 400},
            {"too short to hold a tag", envelopeOf(40), 400},
            {"another version", envelopeOf(64, 2), 400},
            {"a message envelope", envelopeOf(64), 200},
        };
        for (const auto &k : bodies)
            QVERIFY2(c.central("POST", path + QStringLiteral("/messages"), Json{{"content_enc", k.sealed}, {"enc_v", 1}},
                               c.bob)
                             .status == k.status,
                     k.what);

        // Without `pub` the field is left out altogether, which the service allows for a device
        // that has no key of its own yet.
        const auto device = [&](const QString &id, const std::optional<std::string> &pub) {
            Json body{{"device_id", id}, {"label", "Linux"}};
            if (pub)
                body["device_pub"] = *pub;
            return c.central("PUT", "/keys/devices", body, c.bob).status;
        };
        // Refused for its size, so this device must not take up one of the ten places filled
        // below.
        QCOMPARE(device(QStringLiteral("big"), QByteArray(100'000, 'k').toBase64().toStdString()), 400);
        QCOMPARE(device(QStringLiteral("d0"), QByteArray(32, 'k').toBase64().toStdString()), 200);
        // Together with "d0" this makes ten devices, "d0" to "d9". "d10" is the eleventh and gets
        // 409, while "d3" is already among them and needs no new place.
        for (int i = 1; i < 10; ++i)
            QCOMPARE(device(QStringLiteral("d%1").arg(i), std::nullopt), 200);
        QCOMPARE(device(QStringLiteral("d10"), std::nullopt), 409);
        QCOMPARE(device(QStringLiteral("d3"), std::nullopt), 200); // a known device is seen again

        // Ada's key: Bob shares a conversation, Carol looked it up, Dave neither.
        const auto identity = [&](char fill, bool rotate) {
            // One leading byte of value 1 and 64 bytes of `fill`, 65 in all. A different `fill`
            // makes a different key, which is what a change needs.
            const std::string blob = (QByteArray(1, 1) + QByteArray(64, fill)).toBase64().toStdString();
            return c.central("PUT", "/keys/identity", Json{{"identity_pub", blob}, {"alg", 1}, {"rotate", rotate}},
                             c.ada)
                .status;
        };
        QCOMPARE(identity('a', false), 200);
        // The lookup has to come before the change: by fetching the key Carol becomes somebody who
        // may have pinned it, though she shares no conversation with Ada.
        QCOMPARE(c.central("GET", QStringLiteral("/keys/users?ids=") + c.adaId, std::nullopt, c.carol).status, 200);
        // Opened before the change, so that the frame telling of it is seen live.
        RawCoreSocket bob(fx.service->port(), c.bob.access);
        RawCoreSocket carol(fx.service->port(), c.carol.access);
        RawCoreSocket daves(fx.service->port(), dave.access);
        QVERIFY(bob.ready() && carol.ready() && daves.ready());
        QCOMPARE(identity('b', true), 200);
        QVERIFY(spinUntil([&] { return !bob.ofType("e2ee_identity_changed").isEmpty(); }));
        QVERIFY(spinUntil([&] { return !carol.ofType("e2ee_identity_changed").isEmpty(); }));
        // Does not wait itself; the two waits before it give a wrongly sent frame time to arrive.
        QVERIFY(daves.ofType("e2ee_identity_changed").isEmpty());
        // The changes to 'b', 'c' and 'd' are three within a day and go through; the first key 'a'
        // was no change. The fourth change, with the fifth key, is refused.
        QCOMPARE(identity('c', true), 200);
        QCOMPARE(identity('d', true), 200);
        const std::string fifth = (QByteArray(1, 1) + QByteArray(64, 'e')).toBase64().toStdString();
        const auto limited = c.central("PUT", "/keys/identity",
                                       Json{{"identity_pub", fifth}, {"alg", 1}, {"rotate", true}}, c.ada);
        QCOMPARE(limited.status, 429);
        // Again once the day's first change is a day old.
        const qint64 wait = limited.body.value("retry_after_seconds", qint64(0));
        // The wait runs until the oldest of the three changes is 86400 seconds old. That change
        // was made moments ago, so the answer is just under a day; ten seconds are left for a slow
        // run.
        QVERIFY2(wait > 86390 && wait <= 86400, qPrintable(QString::number(wait)));
    }

    // Reactions are bounded: a few per member on a message, a set of different emoji per message;
    // what every member hears names the change, the counts and only the first of each reaction's
    // people.
    void reactionsAreBounded()
    {
        ServiceFixture fx;
        HostileCommunity c(fx);
        // Carol is a stranger in the other tests. Here she joins, as reacting needs a member.
        QCOMPARE(c.call("POST", "/members/join", Json{{"code", c.invite}}, c.carol).status < 300, true);
        const QString message = c.post(c.general, c.ada);
        const QString path = QStringLiteral("/messages/%1/reactions").arg(message);
        // A PUT is a toggle: sending an emoji one has already given takes it back. The number
        // makes the name, so 5 gives "e5".
        const auto react = [&](const Account &who, int n) {
            return c.call("PUT", path, Json{{"emoji", QStringLiteral("e%1").arg(n)}}, who).status;
        };
        // Ada fills her own limit with "e0" to "e9", and "e10" is one too many. Bob then adds
        // "e10" to "e19", which brings the message to twenty different emoji.
        for (int i = 0; i < 10; ++i)
            QCOMPARE(react(c.ada, i), 200);
        QCOMPARE(react(c.ada, 10), 400); // an eleventh of Ada's
        for (int i = 10; i < 20; ++i)
            QCOMPARE(react(c.bob, i), 200);
        // Carol has no reaction yet, so only the limit per message can refuse "e20". "e0" is in
        // the set already and adds nothing to it.
        QCOMPARE(react(c.carol, 20), 400); // a twenty-first emoji
        QCOMPARE(react(c.carol, 0), 200);  // one already there
        // Carol's "e0" keeps that emoji in the set while Ada's is gone, so the set stays at
        // twenty. The second PUT brings Ada back to ten.
        QCOMPARE(react(c.ada, 0), 200);    // taken back, then Ada may add another
        QCOMPARE(react(c.ada, 0), 200);

        // Opened only now, so it hears the guests' reactions and none of those above.
        CommunitySocket listener(c.api, c.bob.access);
        QVERIFY(listener.ready());
        // Ada has had "e5" since the first loop, and 22 guests make 23 people. That is more than
        // the twenty names a broadcast may carry, so the count and the list have to differ.
        for (int i = 0; i < 22; ++i) {
            const Account extra = fx.signUp(QStringLiteral("guest%1").arg(i));
            QVERIFY(c.call("POST", "/members/join", Json{{"code", c.invite}}, extra).status < 300);
            QCOMPARE(react(extra, 5), 200);
        }
        QVERIFY(spinUntil([&] { return listener.ofType("reaction_added").size() >= 22; }));
        const Json last = listener.ofType("reaction_added").last();
        QCOMPARE(hostileIdOf(last, "emoji"), QStringLiteral("e5"));
        for (const Json &r : last["reactions"])
            if (r["emoji"] == "e5") {
                QCOMPARE(r["count"], Json(23));
                // The count stays exact while the list of people is cut, which keeps the frame
                // small however many react.
                QVERIFY(r["user_ids"].size() <= 20u);
            }
        // The one who reacts hears the whole list.
        const Raw mine = c.call("PUT", path, Json{{"emoji", "e6"}}, c.carol);
        for (const Json &r : mine.body["reactions"])
            if (r["emoji"] == "e5")
                QCOMPARE(r["user_ids"].size(), 23u);
    }

    // A member flooding a community meets its spam setting (a timeout), a few threads and polls a
    // minute, no pins of threads, and thread lists in pages; the owner is held by none of these.
    void floodsOfAMemberAreHeld()
    {
        ServiceFixture fx;
        HostileCommunity c(fx);
        const QString general = QStringLiteral("/channels/") + c.general;
        const auto post = [&](const Account &who) {
            return c.call("POST", general + QStringLiteral("/messages"), Json{{"content", "spam"}}, who);
        };
        // The limit is off until the owner sets one (below the budget every member has).
        QCOMPARE(
            c.call("PATCH", "/settings", Json{{"spam_max_messages_per_minute", 8}, {"spam_timeout_seconds", 60}}, c.ada)
                .status,
            200);
        // With the limit at 8 a minute, Bob's ninth message is refused and also starts his
        // timeout. Ada's 40 afterwards show that the setting does not count for the owner.
        for (int i = 0; i < 8; ++i)
            QCOMPARE(post(c.bob).status, 201);
        const Raw held = post(c.bob);
        QCOMPARE(held.status, 403);
        QCOMPARE(hostileIdOf(held.body, "code"), QStringLiteral("timed_out"));
        QCOMPARE(post(c.bob).status, 403); // the timeout holds
        for (int i = 0; i < 40; ++i)
            QCOMPARE(post(c.ada).status, 201);
        *fx.clock.shiftMs += 61 * 1000;
        QCOMPARE(post(c.bob).status, 201);

        // One helper for both kinds, so that the loop below can put them through the same check.
        const auto start = [&](const char *what, const Account &who) {
            if (qstrcmp(what, "thread") == 0)
                return c.call("POST", general + QStringLiteral("/threads"), Json{{"name", "t"}}, who);
            return c.call("POST", general + QStringLiteral("/polls"), Json{{"question", "Tea?"}, {"options", {"y", "n"}}},
                          who);
        };
        // Five of a kind pass and the sixth gets 429. Polls start from zero after the threads are
        // used up, so each kind has a count of its own.
        for (const char *what : {"thread", "poll"}) {
            for (int i = 0; i < 5; ++i)
                QVERIFY2(start(what, c.bob).status == 201, what);
            QVERIFY2(start(what, c.bob).status == 429, what);
        }
        // Only Bob has started threads so far, so whichever comes first is his. That matters for
        // the next line, where he acts as its creator.
        const QString thread = hostileIdOf(c.call("GET", "/threads?limit=1", std::nullopt, c.bob).body["threads"][0]);
        const QString pin = QStringLiteral("/threads/%1/pin").arg(thread);
        QCOMPARE(c.call("PATCH", pin, Json{{"is_pinned", false}}, c.bob).status, 200); // its creator unpins
        QCOMPARE(c.call("PATCH", pin, Json{{"is_pinned", true}}, c.bob).status, 403);
        // Ada's pin works on the same thread, so Bob's 403 is about his right and not about the
        // thread.
        QCOMPARE(c.call("PATCH", pin, Json{{"is_pinned", true}}, c.ada).status, 200);

        // Pages are cut by activity time. Threads sharing one time at the edge of a page could be
        // skipped or listed twice, so the clock moves one millisecond for each.
        for (int i = 0; i < 120; ++i) {
            *fx.clock.shiftMs += 1; // distinct activity times
            QCOMPARE(start("thread", c.ada).status, 201);
        }
        const Raw first = c.call("GET", "/threads", std::nullopt, c.ada);
        // There are 125 threads, 120 of Ada's and 5 of Bob's, and a page holds 100.
        QCOMPARE(first.body["threads"].size(), 100u);
        QCOMPARE(first.body["has_more"], Json(true));
        // The last entry's time is the mark for the next page, which holds only older threads. It
        // is percent-encoded because a time may contain characters such as "+" that mean something
        // else in a query.
        const QString before = hostileIdOf(first.body["threads"].back(), "last_activity_at");
        const Raw rest = c.call("GET", QStringLiteral("/threads?before=") + QUrl::toPercentEncoding(before),
                                std::nullopt, c.ada);
        // 125 less the 100 already listed leaves 25, so no thread is lost or repeated, the pinned
        // one included.
        QCOMPARE(rest.body["threads"].size(), 25u); // Ada's last 20 and Bob's 5
        QCOMPARE(rest.body["has_more"], Json(false));
    }

    // A typing flood reaches nobody: one frame per channel or conversation every two seconds
    // gets through, the service keeps answering, and a socket that keeps flooding is closed.
    void typingFloodsAreDropped()
    {
        ServiceFixture fx;
        HostileCommunity c(fx);
        const QString conversation = c.conversation(c.ada, c.bobId);
        // Typing travels on two kinds of socket, one for the community's channels and one for
        // direct messages, so each of the two people has both.
        CommunitySocket adaHere(c.api, c.ada.access);
        CommunitySocket bobHere(c.api, c.bob.access);
        RawCoreSocket adaCore(fx.service->port(), c.ada.access);
        RawCoreSocket bobCore(fx.service->port(), c.bob.access);
        QVERIFY(adaHere.ready() && bobHere.ready() && adaCore.ready() && bobCore.ready());
        QElapsedTimer slowest;
        qint64 worstMs = 0;
        // 20 rounds of 100 frames put 2000 on each of Bob's sockets. The clock is not moved, so
        // the two-second interval has no help in passing.
        for (int round = 0; round < 20; ++round) {
            for (int i = 0; i < 100; ++i) {
                bobHere.send(Json{{"type", "typing"}, {"channel_id", c.general}});
                bobCore.send(Json{{"type", "typing"}, {"conversation_id", conversation}});
            }
            // Started after the frames are queued, so it measures one small request while the
            // flood is being worked through. The slowest of the twenty counts, since an average
            // would hide a single stall.
            slowest.start();
            QCOMPARE(request("GET", fx.base() + QStringLiteral("/health")).status, 200);
            worstMs = std::max(worstMs, slowest.elapsed());
        }
        QVERIFY(spinUntil([&] { return bobHere.closed; }));
        // WebSocket codes from 4000 to 4999 are for an application's own use; checking the number
        // tells a closing by the service from a lost connection.
        QCOMPARE(bobHere.closeCode, 4008);
        QVERIFY2(worstMs < 200, qPrintable(QString::number(worstMs)));
        // Exactly one, not none: the first frame must still get through, and all others fall
        // within its interval.
        QCOMPARE(adaHere.ofType("typing").size(), 1);
        // Waits for the first frame before counting, because the core socket may deliver it later
        // than the community one.
        QVERIFY(spinUntil([&] { return !adaCore.ofType("typing").isEmpty(); }));
        QCOMPARE(adaCore.ofType("typing").size(), 1);
    }
};

// The class has Q_OBJECT and is defined in a .cpp, so the moc file has to be included below it;
// without that line its meta-object would be missing at link time.
VEBRIN_TEST(TestLocalSvcHostileMembers)
#include "hostile_members_test.moc"
