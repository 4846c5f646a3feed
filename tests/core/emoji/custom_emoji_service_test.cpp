// The custom emoji service against scripted peers: batched look-ups per server and turn, the
// missing set, API URL look-ups, cache bounds, the shortcode rewrite over each pool, the
// collections and the personal emoji's lifetime.
#include <QUrlQuery>
#include <QtTest>

#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/context/session_context.h"
#include "core/services/app_mode.h"
#include "core/services/emoji/custom_emoji_service.h"
#include "peer_session.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;


namespace {
// Pads the number to eight hex digits, so hexId("aa", 10) is "aa0000000a". The fixed width keeps
// ids with the same prefix distinct.
QString hexId(const char *prefix, int n)
{
    return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(n, 8, 16, QLatin1Char('0'));
}

// Carries no source_server_id, so a server id found on a parsed emoji must have come from
// elsewhere, such as the server's /info.
Json emojiJson(const QString &id, const QString &name, const QString &url = QStringLiteral("https://cdn.test/e.png"))
{
    return Json{{"id", id}, {"name", name}, {"url", url}, {"animated", false}};
}

// Goes through CustomEmoji::fromJson, so emoji made here are parsed as those in an answer are.
CustomEmoji emoji(const QString &id, const QString &name, std::optional<QString> server = std::nullopt)
{
    Json j = emojiJson(id, name);
    if (server)
        j["source_server_id"] = *server;
    return CustomEmoji::fromJson(j);
}

// Full decoding turns an escaped comma back into a separator before the split. The order of the
// request is kept, which the batching test compares.
QStringList idsOf(const testpeer::Request &r)
{
    return QUrlQuery(r.query).queryItemValue(QStringLiteral("ids"), QUrl::FullyDecoded).split(u',');
}

// Answers a look-up with every asked id except those in `leaveOut`.
Reply answerAll(const testpeer::Request &r, const QSet<QString> &leaveOut = {}, const QString &url = {})
{
    // Starts as an array so that an answer leaving out each asked id still holds [] rather than
    // null.
    Json list = Json::array();
    for (const QString &id : idsOf(r))
        if (!leaveOut.contains(id))
            list.push_back(emojiJson(id, QStringLiteral("e_") + id.left(6),
                                     url.isEmpty() ? QStringLiteral("https://cdn.test/x.png") : url));
    return Reply::json(200, QByteArray::fromStdString(Json{{"emojis", list}}.dump()));
}
} // namespace

// Two scripted servers stand behind each test: `peer` plays the central service and `community` a
// community server. A look-up without a server id goes to peer's /emojis/resolve. One with an id
// first asks peer for /servers/<id>, then sends the look-up to the API URL found there. QObject
// has to stay the first base class for moc.
class TestCustomEmojiService : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    std::unique_ptr<testpeer::TestPeer> community;

    // Fetched from the fixture on each call because signing in as another user replaces the
    // session; a stored reference would belong to the old one.
    CustomEmojiService &svc() { return fx->session().customEmojis(); }
    // The community server the calls name.
    CommunityTarget server() const { return CommunityTarget::atUrl(community->baseUrl()); }

    // Sets the three routes that listing a server's emoji depends on: the policy, the list with
    // its limit and manage flag, and the id that becomes each emoji's source server.
    void serveCommunity(bool allowPersonal, bool allowExternal, const Json &emojis)
    {
        community->route(
            "GET", "/settings",
            Reply::json(
                200,
                QByteArray::fromStdString(
                    Json{{"allow_personal_emojis", allowPersonal}, {"allow_external_emojis", allowExternal}}.dump())));
        community->route("GET", "/emojis",
                         Reply::json(200, QByteArray::fromStdString(
                                              Json{{"emojis", emojis}, {"limit", 50}, {"can_manage", true}}.dump())));
        community->route("GET", "/info", Reply::json(200, R"({"server_id":"5e5e5e5e"})"));
    }

private Q_SLOTS:
    // Qt Test runs this before each test and each data row, so routes, request counts and caches
    // never carry over.
    void init()
    {
        QVERIFY(startPeerSession());
        community = std::make_unique<testpeer::TestPeer>();
        // The peer must be listening before its base URL is used, since the calls are addressed to
        // it.
        QVERIFY(community->listen());
        // The window shows a server that answers nothing: every call goes to the one it names.
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), QStringLiteral("http://127.0.0.1:1"), false));
    }
    // The session goes first, so its service is taken down before the community server it talks
    // to.
    void cleanup()
    {
        stopPeerSession();
        community.reset();
    }

    // 250 unknown ids of one turn: requests of 100, 100 and 50 ids, each sent after the answer
    // to the one before was taken in.
    void chunksOfOneHundredInSequence()
    {
        // The cache size seen as each request arrives shows the order: a second request sent
        // before the first answer was stored would record 0 instead of 100.
        QList<qsizetype> cachedAtArrival;
        peer->routeHandler("GET", "/emojis/resolve", [&](const testpeer::Request &r) {
            cachedAtArrival.append(svc().cacheSize());
            return answerAll(r);
        });
        QStringList ids;
        for (int i = 0; i < 250; ++i)
            ids.append(hexId("aa", i));
        // Three callers in one turn, overlapping: one batch, each id fetched once.
        auto first = svc().resolve(ids.mid(0, 150));
        // Ids 100 to 149 are also in the first call and the third call repeats ids 0 to 2, so 303
        // asked ids come down to 250.
        auto second = svc().resolve(ids.mid(100, 150));
        auto third = svc().resolve(ids.mid(0, 3));
        // Awaiting starts only after the third call. Awaiting the first one earlier would let the
        // event loop send its batch alone.
        QCOMPARE(await(std::move(first)).size(), 150);
        QCOMPARE(await(std::move(second)).size(), 150);
        QCOMPARE(await(std::move(third)).size(), 3);
        const auto sent = peer->requests("GET", "/emojis/resolve");
        QCOMPARE(sent.size(), 3);
        QCOMPARE(idsOf(sent[0]).size(), 100);
        QCOMPARE(idsOf(sent[1]).size(), 100);
        QCOMPARE(idsOf(sent[2]).size(), 50);
        // Joined together, the requests hold each id once and in the order first asked for.
        QCOMPARE(idsOf(sent[0]) + idsOf(sent[1]) + idsOf(sent[2]), ids);
        QCOMPARE(cachedAtArrival, (QList<qsizetype>{0, 100, 200}));
    }

    void cachedAndMissingIdsSendNothing()
    {
        const QString known = hexId("bb", 1), gone = hexId("bb", 2);
        peer->routeHandler("GET", "/emojis/resolve", [&](const testpeer::Request &r) { return answerAll(r, {gone}); });
        // A successful answer that leaves out an asked id is what marks it missing; the result
        // holds just the emoji found.
        QCOMPARE(await(svc().resolve({known, gone})).size(), 1);
        QVERIFY(svc().fromCache(known));
        QVERIFY(svc().isMissing(gone));
        QCOMPARE(await(svc().resolve({known, gone})).size(), 0); // the caller reads fromCache
        // Still the single request from before: neither the cached id nor the missing one was sent
        // again.
        QCOMPARE(peer->count("GET", "/emojis/resolve"), 1);
    }

    void failedChunkLeavesIdsUnresolved()
    {
        const QString id = hexId("cc", 1);
        // Serves the first request only; the handler set next answers the retry.
        peer->routeOnce("GET", "/emojis/resolve", Reply::json(500, R"({"error":"boom"})"));
        peer->routeHandler("GET", "/emojis/resolve", [](const testpeer::Request &r) { return answerAll(r); });
        QCOMPARE(await(svc().resolve({id})).size(), 0);
        // A server error says nothing about the id. Marking it missing here would keep the second
        // call from asking again.
        QVERIFY(!svc().isMissing(id));
        QVERIFY(!svc().fromCache(id));
        QCOMPARE(await(svc().resolve({id})).size(), 1); // asked again
    }

    void serverLookups_data()
    {
        QTest::addColumn<Reply>("apiUrlReply");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<int>("resolveRequests");
        // An answer without a usable api_url is final, so the ids become missing. A dropped or
        // refused look-up settles nothing and leaves them open.
        QTest::newRow("no api_url: ids missing") << Reply::json(200, R"({"id":"s1"})") << true << 0;
        QTest::newRow("empty api_url: ids missing") << Reply::json(200, R"({"api_url":"  "})") << true << 0;
        QTest::newRow("lookup fails: unresolved") << Reply::drop() << false << 0;
        QTest::newRow("refused lookup: unresolved") << Reply::json(404, R"({"error":"gone"})") << false << 0;
        // The empty body is a marker. Data rows are built before init() runs, so the community
        // server's URL isn't known yet.
        QTest::newRow("known server") << Reply::json(200, "") << false << 1;
    }
    void serverLookups()
    {
        QFETCH(Reply, apiUrlReply);
        QFETCH(bool, missing);
        QFETCH(int, resolveRequests);
        // The slashes and dots must travel as one escaped path segment; sent raw, they would name
        // another path.
        const QString server = QStringLiteral("5e/../rv");
        const QString path = QStringLiteral("/servers/5e%2F..%2Frv");
        // Fills in the marked row. The action is checked too, so that a dropped reply without a
        // body isn't turned into an answer.
        if (apiUrlReply.body.isEmpty() && apiUrlReply.action == Reply::Action::answer)
            apiUrlReply = Reply::json(
                200, QByteArray::fromStdString(
                         Json{{"api_url", (community->baseUrl() + QStringLiteral("//")).toStdString()}}.dump()));
        peer->route("GET", path, apiUrlReply);
        community->routeHandler("GET", "/emojis/resolve", [](const testpeer::Request &r) {
            return answerAll(r, {}, QStringLiteral("img/a.png"));
        });
        const QString id = hexId("dd", 1);
        const QList<CustomEmoji> got = await(svc().resolve({id}, server));
        QCOMPARE(svc().isMissing(id), missing);
        QCOMPARE(community->count("GET", "/emojis/resolve"), resolveRequests);
        QCOMPARE(got.size(), resolveRequests);
        if (resolveRequests) // a relative picture path gets the server's API URL, its trailing slashes removed
            QCOMPARE(got[0].url(), community->baseUrl() + QStringLiteral("/img/a.png"));
    }

    void apiUrlLookupSharedPerServer()
    {
        // The delay holds the API URL look-up open while the second batch starts, so that batch
        // has to join a look-up under way.
        peer->route(
            "GET", "/servers/s0000001",
            Reply::json(200, QByteArray::fromStdString(Json{{"api_url", community->baseUrl().toStdString()}}.dump()))
                .delay(100));
        community->routeHandler("GET", "/emojis/resolve", [](const testpeer::Request &r) { return answerAll(r); });
        auto first = svc().resolve({hexId("ee", 1)}, QStringLiteral("s0000001"));
        // Waiting runs the event loop until the first look-up has reached the peer, which puts the
        // next call in a later turn.
        QVERIFY(peer->waitForRequests("GET", "/servers/s0000001", 1));
        auto second = svc().resolve({hexId("ee", 2)}, QStringLiteral("s0000001")); // a later turn: its own batch
        QCOMPARE(await(std::move(first)).size(), 1);
        QCOMPARE(await(std::move(second)).size(), 1);
        QCOMPARE(peer->count("GET", "/servers/s0000001"), 1);
        QCOMPARE(community->count("GET", "/emojis/resolve"), 2);
        // Central-service emoji keep their picture URL as sent.
        peer->routeHandler("GET", "/emojis/resolve",
                           [](const testpeer::Request &r) { return answerAll(r, {}, "rel.png"); });
        // value(0) gives a default emoji for an empty list, so a failed look-up shows as a
        // mismatch instead of an out-of-range access.
        QCOMPARE(await(svc().resolve({hexId("ee", 3)})).value(0).url(), QStringLiteral("rel.png"));
    }

    void eviction_data()
    {
        QTest::addColumn<int>("owned");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("missing"); // 801 ids the server does not know: the missing set's bound
        // 300 owned and 501 others make 801, one over the bound of 800, so one unowned emoji goes.
        QTest::newRow("300 owned of 801") << 300 << 800 << false;
        // With nothing but owned emoji there is nothing to evict, and the cache stays above its
        // bound.
        QTest::newRow("801 owned") << 801 << 801 << false;
        QTest::newRow("801 missing: the oldest goes") << 0 << 800 << true;
    }
    void eviction()
    {
        QFETCH(int, owned);
        QFETCH(int, size);
        QFETCH(bool, missing);
        if (missing) {
            // The same empty list answers each chunk of the 801 ids, so they all count as missing
            // and the set has to drop one.
            peer->route("GET", "/emojis/resolve", Reply::json(200, R"({"emojis":[]})"));
            QStringList ids;
            for (int i = 0; i < 801; ++i)
                ids.append(hexId("0c", i));
            QCOMPARE(await(svc().resolve(ids)).size(), 0);
            QCOMPARE(svc().missingSize(), qsizetype(size));
            QVERIFY(!svc().isMissing(ids.first()));
            QVERIFY(svc().isMissing(ids[1]));
            QVERIFY(svc().isMissing(ids.last()));
            return;
        }
        QList<CustomEmoji> mine, others;
        for (int i = 0; i < owned; ++i)
            mine.append(emoji(hexId("0a", i), QStringLiteral("o%1").arg(i)));
        for (int i = 0; i < 801 - owned; ++i)
            others.append(emoji(hexId("0b", i), QStringLiteral("u%1").arg(i)));
        // Owned emoji go in first and are therefore the oldest. Eviction by age alone would take
        // one of them, and the check on the first owned id would fail.
        svc().addToOwned(mine);
        svc().primeCache(others);
        QCOMPARE(svc().cacheSize(), size);
        QVERIFY(svc().fromCache(hexId("0a", 0))); // owned ones are never evicted
        if (!others.isEmpty()) {
            QVERIFY(!svc().fromCache(hexId("0b", 0))); // the oldest unowned one went
            QVERIFY(svc().fromCache(hexId("0b", 1)));
        }
    }

    void shortcodes_data()
    {
        QTest::addColumn<bool>("allServers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // A token holds the name, the id and, after @, the server it comes from. The server part
        // here is what /info reports.
        const QString wave = QStringLiteral("<:wave:0f9c2d4e@5e5e5e5e>");
        QTest::newRow("no colon") << false << "hello"
                                  << "hello";
        // Only the bare shortcode is rewritten. The :wave: inside the existing token must be
        // skipped, or the token would be nested in itself.
        QTest::newRow("existing token kept byte for byte")
            << false << "hi :wave: <:wave:0f9c2d4e>"
            << (QStringLiteral("hi ") + wave + QStringLiteral(" <:wave:0f9c2d4e>"));
        QTest::newRow("upper-case existing token kept")
            << false << "<A:Wave:0F9C2D4E>:wave:" << ("<A:Wave:0F9C2D4E>" + wave);
        QTest::newRow("capital letters") << false << ":Wave:" << wave;
        QTest::newRow("unknown name stays") << false << ":nope: :wave"
                                            << ":nope: :wave";
        // The explicit lengths are needed because fromUtf16 would otherwise stop at the first NUL.
        // The text is 10 units: NUL, the six of :wave:, NUL, the digit 0, NUL.
        QTest::newRow("NUL characters stay") << false << QString::fromUtf16(u"\u0000:wave:\u00000\u0000", 10)
                                             << (QString(QChar(0)) + wave + QString::fromUtf16(u"\u00000\u0000", 3));
        QTest::newRow("Kelvin sign is no k")
            << false << QString::fromUtf16(u":\u212Aiwi:") << QString::fromUtf16(u":\u212Aiwi:");
        // kiwi is owned but belongs to server 0e0e0e0e, and the policy set in the test forbids
        // emoji from other servers.
        QTest::newRow("channel: external disallowed") << false << ":kiwi:"
                                                      << ":kiwi:";
        // A personal emoji has no source server, so its token has no @ part.
        QTest::newRow("channel: personal allowed") << false << ":mine:"
                                                   << "<:mine:0c0c0c0c>";
        // With all servers allowed, the channel's policy doesn't hold kiwi back. Its animated flag
        // gives the <a: prefix.
        QTest::newRow("dm: all servers") << true << ":kiwi: :mine:"
                                         << "<a:kiwi:0d0d0d0d@0e0e0e0e> <:mine:0c0c0c0c>";
        // The first match uses up the middle colon, so the rest has no opening colon and stays
        // plain text.
        QTest::newRow("colon shared by two") << false << ":wave:wave:" << (wave + "wave:");
    }
    void shortcodes()
    {
        QFETCH(bool, allServers);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        serveCommunity(true, false, Json::array({emojiJson("0f9c2d4e", "wave")}));
        peer->route("GET", "/emojis", Reply::json(200, R"({"emojis":[{"id":"0c0c0c0c","name":"mine","url":"u"}]})"));
        // resolveShortcodes returns its text directly, so the personal and server pools must be
        // filled before it is called.
        await(svc().listPersonal());
        await(svc().listServer(server()));
        // Fills the third pool: an animated emoji owned by the user but coming from a server other
        // than the one listed.
        Json kiwi = emojiJson("0d0d0d0d", "kiwi");
        kiwi["animated"] = true;
        kiwi["source_server_id"] = "0e0e0e0e";
        svc().addToOwned({CustomEmoji::fromJson(kiwi)});
        QCOMPARE(svc().resolveShortcodes(text, allServers), expected);
    }

    void listServerReadsPolicyAndList()
    {
        serveCommunity(false, true, Json::array({emojiJson("0f9c2d4e", "wave")}));
        const auto listed = await(svc().listServer(server()));
        QCOMPARE(listed.size(), 1);
        // The listed JSON names no source server, so this id can only come from /info.
        QCOMPARE(listed[0].sourceServerId(), std::optional<QString>(QStringLiteral("5e5e5e5e")));
        QVERIFY(!svc().serverAllowsPersonal());
        QVERIFY(svc().serverAllowsExternal());
        QCOMPARE(svc().serverEmojiLimit(), 50);
        QVERIFY(svc().serverCanManageEmojis());
        // A failing settings request keeps the policy; a failing list fails the call.
        community->route("GET", "/settings", Reply::json(500, "{}"));
        // A string where the list should be makes the call throw instead of passing for an empty
        // list.
        community->route("GET", "/emojis", Reply::json(200, R"({"emojis":"nope"})"));
        QVERIFY_THROWS_EXCEPTION(std::exception, await(svc().listServer(server())));
        // False was read by the first listing, and it survives the failed settings request.
        QVERIFY(!svc().serverAllowsPersonal());
    }

    void idsInPathsAreSegments()
    {
        // The id "../settings" must reach the server as ..%2Fsettings. Unescaped, the path could
        // resolve to /settings and the delete would hit something else.
        community->route("DELETE", "/emojis/..%2Fsettings", Reply::json(200, "{}"));
        peer->route("DELETE", "/emojis/a%2Fb", Reply::json(200, "{}"));
        await(svc().deleteServer(server(), QStringLiteral("../settings")));
        await(svc().deletePersonal(QStringLiteral("a/b")));
        QCOMPARE(community->count("DELETE", "/emojis/..%2Fsettings"), 1);
        QCOMPARE(peer->count("DELETE", "/emojis/a%2Fb"), 1);
    }

    void uploadsJoinTheCaches()
    {
        // The reply has no source server either; the service adds the one from /info, as it does
        // for a listing.
        community->route("POST", "/emojis", Reply::json(201, R"({"id":"0a0b0c0d","name":"new_one","url":"/u/1"})"));
        community->route("GET", "/info", Reply::json(200, R"({"server_id":"5e5e5e5e"})"));
        const CustomEmoji made = await(svc().uploadServer(server(), "new_one", QByteArray("GIF89a"), "x.gif", "image/gif"));
        QCOMPARE(made.sourceServerId(), std::optional<QString>(QStringLiteral("5e5e5e5e")));
        // The upload is in the cache at once, with no look-up needed to show it.
        QVERIFY(svc().fromCache(QStringLiteral("0a0b0c0d")));
        const auto sent = community->requests("POST", "/emojis");
        QVERIFY(sent[0].body.contains("name=\"name\""));
        QVERIFY(sent[0].body.contains("new_one"));
        QVERIFY(sent[0].header("content-type").startsWith("multipart/form-data"));
        community->route("DELETE", "/emojis/0a0b0c0d", Reply::json(200, "{}"));
        await(svc().deleteServer(server(), QStringLiteral("0a0b0c0d")));
        QVERIFY(!svc().fromCache(QStringLiteral("0a0b0c0d")));
        // Deleting drops the emoji from the cache without marking it missing, so a later resolve
        // may still ask for the id.
        QVERIFY(!svc().isMissing(QStringLiteral("0a0b0c0d")));
    }

    void personalEmojiForgottenOnEnteringOffgrid()
    {
        peer->route("GET", "/emojis", Reply::json(200, R"({"emojis":[{"id":"0c0c0c0c","name":"mine","url":"u"}]})"));
        QCOMPARE(await(svc().listPersonal()).size(), 1);
        QCOMPARE(svc().cachedEmojis(true).size(), 1);
        fx->app().mode().enterOffgrid();
        fx->app().mode().notifySwitched();
        QVERIFY(svc().cachedEmojis(true).isEmpty());
        QVERIFY(!svc().fromCache(QStringLiteral("0c0c0c0c")));
        // With the personal pool emptied, the shortcode no longer matches and stays as typed.
        QCOMPARE(svc().resolveShortcodes(":mine:", true), QStringLiteral(":mine:"));
        // Offgrid: no list, no upload, no delete.
        QVERIFY(await(svc().listPersonal()).isEmpty());
        // Caught by hand because the message is checked too. An exception of another type isn't
        // caught here and fails the test.
        try {
            await(svc().uploadPersonal("x_y", "GIF89a", "a.gif", "image/gif"));
            QFAIL("upload went through");
        } catch (const std::logic_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Personal emoji requires a Vebrin account"));
        }
        // Unlike the upload, deleting offgrid finishes without an exception and without a request.
        await(svc().deletePersonal(QStringLiteral("0c0c0c0c")));
        // The one list request is from before the switch; listing offgrid added none.
        QCOMPARE(peer->count("GET", "/emojis"), 1);
        QCOMPARE(peer->count("POST", "/emojis"), 0);
        QCOMPARE(peer->count("DELETE", "/emojis/0c0c0c0c"), 0);
    }

    void personalEmojiForgottenAtSignOutAndSwitch()
    {
        peer->route("GET", "/emojis", Reply::json(200, R"({"emojis":[{"id":"0c0c0c0c","name":"mine","url":"u"}]})"));
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "user-a"}}), "r1"));
        QCOMPARE(await(fx->session().customEmojis().listPersonal()).size(), 1);
        // A QPointer turns null when its object is destroyed. A raw pointer could match by chance
        // if the new session were placed at the old address.
        QPointer<SessionContext> a(&fx->session());
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "user-b"}}), "r2"));
        QVERIFY(&fx->session() != a.data());
        QVERIFY(fx->session().customEmojis().cachedEmojis(true).isEmpty());
        QVERIFY(!fx->session().customEmojis().fromCache(QStringLiteral("0c0c0c0c")));
        // Lists again for the second user, so that signing out has something to forget.
        await(fx->session().customEmojis().listPersonal());
        await(fx->tokens().clearTokens(QStringLiteral("sign-out")));
        QVERIFY(fx->session().customEmojis().cachedEmojis(true).isEmpty());
    }
};

VEBRIN_TEST(TestCustomEmojiService)
#include "custom_emoji_service_test.moc"
