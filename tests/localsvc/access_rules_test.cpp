// The local service refusing what a real server refuses: channel access from roles and overrides
// over REST and the community socket, removed members' sockets, moderation holds, sign-in guessing,
// Google linking, uploads and the invisible status.
#include "guest/fake_browser.h"
#include "localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

namespace {

QString idOf(const Json &j, const char *key = "id")
{
    return json::text(j.value(key, Json())).value_or(QString());
}

// Ada owns a community with a general channel and an invite; Bob is a member.
struct Community
{
    explicit Community(ServiceFixture &fx) : fx(fx)
    {
        ada = fx.signUp(QStringLiteral("ada"));
        bob = fx.signUp(QStringLiteral("bob"));
        bobId = fx.userId(bob);
        const Raw created =
            request("POST", fx.base() + QStringLiteral("/servers"), Json{{"name", "Tea room"}}, ada.access);
        id = idOf(created.body["server"]);
        api = fx.service->communityUrl(id);
        general = idOf(call("GET", "/channels", std::nullopt, ada).body["channels"][0]);
        invite = idOf(call("POST", "/invites", Json::object(), ada).body, "code");
        call("POST", "/members/join", Json{{"code", invite.toStdString()}}, bob);
    }
    Raw call(const QByteArray &verb, const QString &path, const std::optional<Json> &body, const Account &who)
    {
        return request(verb, api + path, body, who.access);
    }
    QString post(const QString &channel, const Account &who, const char *text = "hello")
    {
        return idOf(
            call("POST", QStringLiteral("/channels/%1/messages").arg(channel), Json{{"content", text}}, who).body);
    }

    ServiceFixture &fx;
    Account ada, bob;
    QString bobId, id, api, general, invite;
};

// An identity token of the service's stand-in provider for `address`.
QString idToken(ServiceFixture &fx, const QString &address)
{
    QHash<QString, QString> idp;
    for (const QString &line : fx.service->identityProviderEnv())
        idp.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    const QString verifier(64, QLatin1Char('v'));
    const QString challenge =
        QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    const QString redirect = QStringLiteral("http://127.0.0.1:4000");
    QUrl authorize(idp.value(QStringLiteral("GOOGLE_OAUTH_AUTHORIZE_URL")));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"), idp.value(QStringLiteral("GOOGLE_DESKTOP_CLIENT_ID")));
    query.addQueryItem(QStringLiteral("redirect_uri"), redirect);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("code_challenge"), challenge);
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("state"), QStringLiteral("st"));
    query.addQueryItem(QStringLiteral("login_hint"), QString::fromLatin1(QUrl::toPercentEncoding(address)));
    authorize.setQuery(query);
    const http::Result page = testsupport::FakeBrowser::browse(authorize);
    const QString code = QUrlQuery(QUrl::fromEncoded(page.header("location"))).queryItemValue(QStringLiteral("code"));
    std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
    QNetworkRequest req{QUrl(idp.value(QStringLiteral("GOOGLE_OAUTH_TOKEN_URL")))};
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    form.addQueryItem(QStringLiteral("client_id"), idp.value(QStringLiteral("GOOGLE_DESKTOP_CLIENT_ID")));
    form.addQueryItem(QStringLiteral("client_secret"), idp.value(QStringLiteral("GOOGLE_DESKTOP_CLIENT_SECRET")));
    form.addQueryItem(QStringLiteral("code"), code);
    form.addQueryItem(QStringLiteral("code_verifier"), verifier);
    form.addQueryItem(QStringLiteral("redirect_uri"), QString::fromLatin1(QUrl::toPercentEncoding(redirect)));
    const http::Result token = await(
        http::send(client.get(), req, "POST", form.toString(QUrl::FullyEncoded).toUtf8(), std::chrono::seconds(10)));
    return json::text(json::parse(token.body).value_or(Json()).value("id_token", Json())).value_or(QString());
}

Raw postIdToken(ServiceFixture &fx, const QString &token)
{
    return request("POST", fx.base() + QStringLiteral("/auth/google"),
                   Json{{"id_token", token.toStdString()}, {"terms_accepted", true}});
}

// A multipart upload of a PNG of exactly `size` bytes.
Raw upload(const QString &url, qsizetype size, const QString &bearer)
{
    // A PNG header of a 1 x 1 picture, padded to the size.
    QByteArray file("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01", 24);
    file.append(QByteArray(size - file.size(), 'p'));
    const QByteArray boundary = "----vebrin-test-boundary";
    const QByteArray body = "--" + boundary +
                            "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
                            "Content-Type: image/png\r\n\r\n" +
                            file + "\r\n--" + boundary + "--\r\n";
    std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
    QNetworkRequest req{QUrl(url)};
    req.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    req.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    const http::Result r = await(http::send(client.get(), req, "POST", body, std::chrono::seconds(30)));
    return Raw{r.status, json::parse(r.body).value_or(Json())};
}

// One override of a channel: its target ("everyone", "crew", "muted" or "bob") and its bits.
struct ChannelOverride
{
    QString target;
    qint64 allow = 0;
    qint64 deny = 0;
};

} // namespace

Q_DECLARE_METATYPE(ChannelOverride)

class TestLocalSvcAccessRules : public QObject
{
    Q_OBJECT

    // The actions of the access table, in the order of its expected statuses.
    enum Action { list, read, send, editOther, remove, poll, pin, react, search, type, hear, kActions };

private Q_SLOTS:
    // A member's presence is told to the communities they belong to: a new status and their
    // central socket opening and closing; a repeated status (a sign of life) is not.
    void presenceFrames()
    {
        ServiceFixture fx;
        Community c(fx);
        CommunitySocket bobSocket(c.api, c.bob.access);
        QVERIFY(bobSocket.ready());
        const QString adaId = fx.userId(c.ada);
        const auto toldOfAda = [&] {
            QStringList statuses;
            for (const Json &f : bobSocket.ofType("presence_update"))
                if (f.value("user_id", std::string()) == adaId.toStdString())
                    statuses << QString::fromStdString(f.value("status", std::string()));
            return statuses;
        };
        const auto post = [&](const char *status) {
            return request("POST", fx.base() + QStringLiteral("/profiles/me/presence"), Json{{"status", status}},
                           c.ada.access)
                .status;
        };
        QCOMPARE(post("busy"), 200);
        QVERIFY(spinUntil([&] { return toldOfAda() == QStringList{"busy"}; }));
        QCOMPARE(post("busy"), 200);
        // A later message is the barrier: whatever the repeat would have sent came before it.
        c.post(c.general, c.ada, "after the repeat");
        QVERIFY(spinUntil([&] { return bobSocket.heard("new_message", c.general); }));
        QCOMPARE(toldOfAda(), QStringList{"busy"});
        {
            CommunitySocket adaCentral(fx.base(), c.ada.access);
            QVERIFY(adaCentral.ready());
            QVERIFY(spinUntil([&] { return toldOfAda().size() == 2; }));
        }
        QVERIFY(spinUntil([&] { return toldOfAda().size() == 3; }));
    }

    // Bob against a channel of Ada's, configured by visibility, its overrides and Bob's role bits.
    // "list" answers 200 (listed with access), 403 (listed without) or 404 (left out); "type" and
    // "hear" 200 when the frame was relayed to the other side, 403 when not. Overrides apply as a
    // real server applies them: @everyone's, then the roles' (allow beating deny among them), then
    // the member's own.
    void accessTable_data()
    {
        QTest::addColumn<QString>("visibility");
        QTest::addColumn<QList<ChannelOverride>>("overrides");
        QTest::addColumn<qint64>("roleBits"); // of the role "crew" Bob is given; 0: only when an override names it
        QTest::addColumn<QList<int>>("statuses");
        using O = ChannelOverride;
        //                       list read send edit del  poll pin  react search type hear
        const QList<int> member{200, 200, 201, 403, 403, 201, 403, 200, 200, 200, 200};
        const QList<int> mute{200, 200, 403, 403, 403, 403, 403, 200, 200, 403, 200};
        QTest::newRow("public") << "public" << QList<O>{} << 0LL << member;
        QTest::newRow("private") << "private" << QList<O>{} << 0LL
                                 << QList<int>{403, 403, 403, 403, 403, 403, 403, 403, 403, 403, 403};
        QTest::newRow("hidden") << "hidden" << QList<O>{} << 0LL
                                << QList<int>{404, 404, 404, 404, 404, 404, 404, 404, 404, 403, 403};
        QTest::newRow("everyone denied sending") << "public" << QList<O>{{"everyone", 0, 2}} << 0LL << mute;
        QTest::newRow("member denied viewing") << "public" << QList<O>{{"bob", 0, 1}} << 0LL
                                               << QList<int>{403, 403, 403, 403, 403, 403, 403, 403, 403, 403, 403};
        QTest::newRow("private, member let in") << "private" << QList<O>{{"bob", 3, 0}} << 0LL << member;
        QTest::newRow("hidden, role let in, not to send") << "hidden" << QList<O>{{"crew", 1, 2}} << 1LL << mute;
        QTest::newRow("moderator role") << "public" << QList<O>{} << 4LL
                                        << QList<int>{200, 200, 201, 403, 200, 201, 200, 200, 200, 200, 200};
        QTest::newRow("everyone may not send, the crew may")
            << "public" << QList<O>{{"crew", 2, 0}, {"everyone", 0, 2}} << 0LL << member;
        QTest::newRow("everyone may, the muted role may not")
            << "public" << QList<O>{{"muted", 0, 2}, {"everyone", 2, 0}} << 0LL << mute;
        QTest::newRow("among roles allow beats deny")
            << "public" << QList<O>{{"everyone", 0, 2}, {"muted", 0, 2}, {"crew", 2, 0}} << 0LL << member;
        QTest::newRow("the member's own comes last")
            << "public" << QList<O>{{"bob", 0, 2}, {"crew", 2, 0}} << 0LL << mute;
    }
    void accessTable()
    {
        QFETCH(QString, visibility);
        QFETCH(QList<ChannelOverride>, overrides);
        QFETCH(qint64, roleBits);
        QFETCH(QList<int>, statuses);
        ServiceFixture fx;
        Community c(fx);
        const Account &ada = c.ada;
        const Account &bob = c.bob;
        const Raw made = c.call("POST", "/channels", Json{{"name", "staff"}, {"visibility", visibility}}, ada);
        QCOMPARE(made.status, 201);
        const QString channel = idOf(made.body);
        // The roles Bob is given: "crew" (with roleBits) and "muted" (nothing of its own).
        QHash<QString, QString> roleIds;
        for (const QString &name : {QStringLiteral("crew"), QStringLiteral("muted")}) {
            const bool named = std::any_of(overrides.cbegin(), overrides.cend(),
                                           [&](const ChannelOverride &o) { return o.target == name; });
            const qint64 bits = name == QLatin1String("crew") ? roleBits : 0;
            if (!named && bits == 0)
                continue;
            const QString roleId =
                idOf(c.call("POST", "/roles", Json{{"name", name.toStdString()}, {"permissions", bits}}, ada).body);
            QVERIFY(!roleId.isEmpty());
            roleIds.insert(name, roleId);
            QCOMPARE(
                c.call("PUT", QStringLiteral("/members/%1/roles/%2").arg(c.bobId, roleId), Json::object(), ada).status,
                200);
        }
        const Raw roles = c.call("GET", "/roles", std::nullopt, ada);
        for (const Json &r : roles.body["roles"])
            if (r.value("is_default", false))
                roleIds.insert(QStringLiteral("everyone"), idOf(r));
        for (const ChannelOverride &o : overrides) {
            const bool member = o.target == QLatin1String("bob");
            const QString targetId = member ? c.bobId : roleIds.value(o.target);
            QVERIFY(!targetId.isEmpty());
            QCOMPARE(c.call("PUT", QStringLiteral("/channels/%1/overrides").arg(channel),
                            Json{{"target_type", member ? "member" : "role"},
                                 {"target_id", targetId},
                                 {"allow", o.allow},
                                 {"deny", o.deny}},
                            ada)
                         .status,
                     200);
        }
        const QString path = QStringLiteral("/channels/") + channel;
        const auto adaMessage = [&] { return c.post(channel, ada, "findable words"); };
        CommunitySocket adaSocket(c.api, ada.access);
        CommunitySocket bobSocket(c.api, bob.access);
        QVERIFY(adaSocket.ready() && bobSocket.ready());

        QList<int> got(kActions, 0);
        got[list] = 404;
        const Raw listed = c.call("GET", "/channels", std::nullopt, bob);
        for (const Json &ch : listed.body["channels"])
            if (idOf(ch) == channel)
                got[list] = ch.value("has_access", false) ? 200 : 403;
        QCOMPARE(c.call("GET", path, std::nullopt, bob).status, got[list] == 200 ? 200 : got[list]);
        got[read] = c.call("GET", path + QStringLiteral("/messages"), std::nullopt, bob).status;
        got[send] = c.call("POST", path + QStringLiteral("/messages"), Json{{"content", "mine"}}, bob).status;
        got[editOther] =
            c.call("PATCH", QStringLiteral("/messages/") + adaMessage(), Json{{"content", "changed"}}, bob).status;
        got[remove] = c.call("DELETE", QStringLiteral("/messages/") + adaMessage(), std::nullopt, bob).status;
        got[poll] =
            c.call("POST", path + QStringLiteral("/polls"), Json{{"question", "Tea?"}, {"options", {"yes", "no"}}}, bob)
                .status;
        got[pin] = c.call("PUT", QStringLiteral("/messages/%1/pin").arg(adaMessage()), std::nullopt, bob).status;
        got[react] =
            c.call("PUT", QStringLiteral("/messages/%1/reactions").arg(adaMessage()), Json{{"emoji", "👍"}}, bob).status;
        got[search] = c.call("GET", path + QStringLiteral("/messages/search?q=findable"), std::nullopt, bob).status;

        // Socket: Bob types here, then in general; Ada's socket hears general's in order after.
        bobSocket.send(Json{{"type", "typing"}, {"channel_id", channel.toStdString()}});
        bobSocket.send(Json{{"type", "typing"}, {"channel_id", c.general.toStdString()}});
        QVERIFY(spinUntil([&] { return adaSocket.heard("typing", c.general); }));
        got[type] = adaSocket.heard("typing", channel) ? 200 : 403;
        // Ada posts here, then in general: Bob hears the first only when he may see the channel.
        adaMessage();
        c.post(c.general, ada);
        QVERIFY(spinUntil([&] { return bobSocket.heard("new_message", c.general); }));
        got[hear] = bobSocket.heard("new_message", channel) ? 200 : 403;
        QCOMPARE(got, statuses);
    }

    // A member who is kicked, banned or leaves: the community socket hears its removal, closes with
    // 4003 and hears nothing more; another member's socket goes on.
    void removedMemberSocketCloses_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("banReason");
        QTest::newRow("kicked") << "kicked" << "kick" << "";
        QTest::newRow("banned") << "banned" << "ban" << "spam";
        QTest::newRow("left") << "left" << "left" << "";
    }
    void removedMemberSocketCloses()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        QFETCH(QString, banReason);
        ServiceFixture fx;
        Community c(fx);
        CommunitySocket adaSocket(c.api, c.ada.access);
        CommunitySocket bobSocket(c.api, c.bob.access);
        QVERIFY(adaSocket.ready() && bobSocket.ready());
        const qsizetype heardBefore = bobSocket.frames.size();
        Raw removal;
        if (how == QLatin1String("kicked"))
            removal = c.call("DELETE", QStringLiteral("/members/") + c.bobId, std::nullopt, c.ada);
        else if (how == QLatin1String("banned"))
            removal = c.call("POST", "/bans", Json{{"user_id", c.bobId}, {"reason", "spam"}}, c.ada);
        else
            removal = c.call("DELETE", "/members/me", std::nullopt, c.bob);
        QCOMPARE(removal.status, 200);
        c.post(c.general, c.ada, "after the removal");
        QVERIFY(spinUntil([&] { return adaSocket.heard("new_message", c.general) && bobSocket.closed; }));
        QCOMPARE(bobSocket.closeCode, 4003);
        // Told of the removal, then nothing more.
        QCOMPARE(bobSocket.frames.size(), heardBefore + 1);
        const Json &told = bobSocket.frames.last();
        QCOMPARE(told["type"], Json("member_removed"));
        QCOMPARE(told["server_id"], Json(c.id.toStdString()));
        QCOMPARE(told["reason"], Json(reason.toStdString()));
        QCOMPARE(told["ban_reason"], Json(banReason.toStdString()));
        QVERIFY(!adaSocket.closed);
    }

    // The core socket tells a user of changes to the own server list and of profile changes of
    // the people in the user's servers; the community hears a ban lifted.
    void coreSocketHearsListAndProfileChanges()
    {
        ServiceFixture fx;
        Community c(fx);
        svctest::RawCoreSocket bobCore(fx.service->port(), c.bob.access);
        svctest::RawCoreSocket adaCore(fx.service->port(), c.ada.access);
        QVERIFY(bobCore.ready() && adaCore.ready());

        // Bob's own REST calls on his list: added, reordered, removed.
        QCOMPARE(request("POST", fx.base() + QStringLiteral("/me/servers/") + c.id, Json::object(), c.bob.access).status,
                 201);
        QVERIFY(spinUntil([&] { return bobCore.ofType("servers_changed").size() == 1; }));
        QCOMPARE(request("PUT", fx.base() + QStringLiteral("/me/servers/reorder"), Json{{"server_ids", {c.id}}},
                         c.bob.access)
                     .status,
                 200);
        QVERIFY(spinUntil([&] { return bobCore.ofType("servers_changed").size() == 2; }));
        QCOMPARE(request("DELETE", fx.base() + QStringLiteral("/me/servers/") + c.id, std::nullopt, c.bob.access).status,
                 200);
        QVERIFY(spinUntil([&] { return bobCore.ofType("servers_changed").size() == 3; }));

        // Ada renames herself: she and Bob, who shares her server, hear it.
        QCOMPARE(request("PATCH", fx.base() + QStringLiteral("/profiles/me"), Json{{"display_name", "Ada L"}},
                         c.ada.access)
                     .status,
                 200);
        const QString adaId = fx.userId(c.ada);
        QVERIFY(spinUntil([&] { return !bobCore.ofType("member_updated").isEmpty(); }));
        QCOMPARE(bobCore.ofType("member_updated").first()["user_id"], Json(adaId.toStdString()));
        QVERIFY(spinUntil([&] { return !adaCore.ofType("member_updated").isEmpty(); }));

        // A lifted ban is heard by the community.
        CommunitySocket adaSocket(c.api, c.ada.access);
        QVERIFY(adaSocket.ready());
        QCOMPARE(c.call("POST", "/bans", Json{{"user_id", c.bobId}}, c.ada).status, 200);
        QCOMPARE(c.call("DELETE", QStringLiteral("/bans/") + c.bobId, std::nullopt, c.ada).status, 200);
        QVERIFY(spinUntil([&] { return !adaSocket.ofType("member_unbanned").isEmpty(); }));
        QCOMPARE(adaSocket.ofType("member_unbanned").first()["server_id"], Json(c.id.toStdString()));
        QCOMPARE(bobCore.ofType("servers_changed").size(), 3);
    }

    // Holds of moderation: each refused, with what lifts it where something does.
    void moderationHolds()
    {
        ServiceFixture fx;
        Community c(fx);
        // A moderator who may manage roles cannot hand himself a role with bits he lacks, even
        // one below his own (a new role goes just above the default one, so "Admin" ends lower).
        const QString mods =
            idOf(c.call("POST", "/roles", Json{{"name", "Mods"}, {"permissions", 0x10 | 0x1}}, c.ada).body);
        const QString admin =
            idOf(c.call("POST", "/roles", Json{{"name", "Admin"}, {"permissions", 0x40}}, c.ada).body);
        QCOMPARE(c.call("PUT", QStringLiteral("/members/%1/roles/%2").arg(c.bobId, mods), std::nullopt, c.ada).status,
                 200);
        const Raw selfAdmin =
            c.call("PUT", QStringLiteral("/members/%1/roles/%2").arg(c.bobId, admin), std::nullopt, c.bob);
        QCOMPARE(selfAdmin.status, 403);
        QCOMPARE(idOf(selfAdmin.body, "code"), QStringLiteral("MISSING_PERMISSION"));

        // A timed-out member cannot post, poll, edit, react or vote until the time is up.
        const QString own = c.post(c.general, c.bob);
        Json poll = c.call("POST", QStringLiteral("/channels/%1/polls").arg(c.general),
                           Json{{"question", "Tea?"}, {"options", {"yes", "no"}}}, c.ada)
                        .body["poll"];
        const QString pollId = idOf(poll);
        const QString option = idOf(poll["options"][0]);
        fx.service->timeOutMember(c.id, c.bobId, QDateTime::currentMSecsSinceEpoch() + 60 * 1000, QString());
        const QList<Raw> writes = {
            c.call("POST", QStringLiteral("/channels/%1/messages").arg(c.general), Json{{"content", "hi"}}, c.bob),
            c.call("POST", QStringLiteral("/channels/%1/polls").arg(c.general),
                   Json{{"question", "Q"}, {"options", {"a", "b"}}}, c.bob),
            c.call("PATCH", QStringLiteral("/messages/") + own, Json{{"content", "edited"}}, c.bob),
            c.call("PUT", QStringLiteral("/messages/%1/reactions").arg(own), Json{{"emoji", "👍"}}, c.bob),
            c.call("POST", QStringLiteral("/polls/%1/vote").arg(pollId), Json{{"option_id", option}}, c.bob)};
        for (const Raw &w : writes) {
            QCOMPARE(w.status, 403);
            QCOMPARE(idOf(w.body, "code"), QStringLiteral("timed_out"));
        }
        *fx.clock.shiftMs = 61 * 1000;
        QCOMPARE(c.call("POST", QStringLiteral("/channels/%1/messages").arg(c.general), Json{{"content", "hi"}}, c.bob)
                     .status,
                 201);

        // Guests join only while the community lets them.
        const Raw guest = request("POST", fx.base() + QStringLiteral("/auth/guest"), Json{{"terms_accepted", true}});
        const Account g{{}, {}, {}, idOf(guest.body, "access_token"), {}};
        const QString code = idOf(c.call("POST", "/invites", Json::object(), c.ada).body, "code");
        QCOMPARE(c.call("PATCH", "/settings", Json{{"allow_guest_join", false}}, c.ada).status, 200);
        const Raw refused = c.call("POST", "/members/join", Json{{"code", code}}, g);
        QCOMPARE(refused.status, 403);
        QCOMPARE(idOf(refused.body, "code"), QStringLiteral("GUESTS_NOT_ALLOWED"));
        QCOMPARE(c.call("PATCH", "/settings", Json{{"allow_guest_join", true}}, c.ada).status, 200);
        QCOMPARE(c.call("POST", "/members/join", Json{{"code", code}}, g).status, 200);

        // An operator's ban ends the account's token and sockets at once.
        CommunitySocket bobSocket(c.api, c.bob.access);
        QVERIFY(bobSocket.ready());
        QVERIFY(fx.service->banAccount(c.bob.email, QStringLiteral("spam"), QString()));
        const Raw banned = request("GET", fx.base() + QStringLiteral("/profiles/me"), std::nullopt, c.bob.access);
        QCOMPARE(banned.status, 403);
        QCOMPARE(idOf(banned.body, "code"), QStringLiteral("ACCOUNT_BANNED"));
        QCOMPARE(c.call("GET", "/channels", std::nullopt, c.bob).status, 403);
        QVERIFY(spinUntil([&] { return bobSocket.closed; }));
    }

    // Repeated wrong passwords hold the account, or the whole network, back with a wait; the
    // right password waits too, until the test clock passes the hold.
    void signInBackOff_data()
    {
        QTest::addColumn<bool>("network");
        QTest::newRow("per account") << false;
        QTest::newRow("per network") << true;
    }
    void signInBackOff()
    {
        QFETCH(bool, network);
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const auto login = [&](const QString &email, const QString &password) {
            return request("POST", fx.base() + QStringLiteral("/auth/login"),
                           Json{{"email", email}, {"password", password}});
        };
        const int tries = network ? 20 : 5;
        for (int i = 0; i < tries; ++i) {
            const QString email = network ? QStringLiteral("nobody%1@example.test").arg(i) : ada.email;
            QCOMPARE(login(email, QStringLiteral("wrong password")).status, 401);
        }
        const Raw held = login(ada.email, ada.password);
        QCOMPARE(held.status, 429);
        QCOMPARE(idOf(held.body, "code"), QStringLiteral("TOO_MANY_ATTEMPTS"));
        QVERIFY(held.body.value("retry_after_seconds", 0) > 800 && held.body.value("retry_after_seconds", 0) <= 900);
        *fx.clock.shiftMs = 901 * 1000;
        QCOMPARE(login(ada.email, ada.password).status, 200);
    }

    // The stand-in Google sign-in: no linking onto a password account by address, a token is good
    // once, and an account deleted can be made again with the same address.
    void googleSignIn()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Raw onto = postIdToken(fx, idToken(fx, ada.email));
        QCOMPARE(onto.status, 409);
        QCOMPARE(idOf(onto.body, "code"), QStringLiteral("ACCOUNT_EXISTS"));
        QVERIFY(!onto.body.contains("access_token"));

        const QString token = idToken(fx, QStringLiteral("lin@example.test"));
        const Raw first = postIdToken(fx, token);
        QCOMPARE(first.status, 200);
        const Raw again = postIdToken(fx, token);
        QCOMPARE(again.status, 401);
        QCOMPARE(idOf(again.body, "code"), QStringLiteral("ID_TOKEN_USED"));

        QCOMPARE(request("DELETE", fx.base() + QStringLiteral("/profiles/me"), std::nullopt,
                         idOf(first.body, "access_token"))
                     .status,
                 200);
        const Raw anew = postIdToken(fx, idToken(fx, QStringLiteral("lin@example.test")));
        QCOMPARE(anew.status, 200);
        QVERIFY(idOf(anew.body["user"]) != idOf(first.body["user"]));
    }

    // Every upload route takes exactly 8 MiB and refuses a byte more with 413.
    void uploadEdge_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("central picture") << "/uploads/image";
        QTest::newRow("community picture") << "/c/{id}/uploads/image?purpose=member_avatar";
        QTest::newRow("attachment") << "/c/{id}/uploads?channel_id={channel}";
    }
    void uploadEdge()
    {
        QFETCH(QString, route);
        ServiceFixture fx;
        Community c(fx);
        const QString url =
            fx.base() +
            QString(route).replace(QStringLiteral("{id}"), c.id).replace(QStringLiteral("{channel}"), c.general);
        constexpr qsizetype kMiB = 1024 * 1024;
        QCOMPARE(upload(url, 8 * kMiB, c.bob.access).status, 201);
        QCOMPARE(upload(url, 8 * kMiB + 1, c.bob.access).status, 413);
    }

    // Quotas: an account's own, and one all guests of a network share.
    void uploadQuota()
    {
        ServiceFixture fx;
        constexpr qsizetype kMiB = 1024 * 1024;
        fx.service->setUploadQuota(5 * kMiB, 3 * kMiB);
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const QString url = fx.base() + QStringLiteral("/uploads/image");
        QCOMPARE(upload(url, 4 * kMiB, ada.access).status, 201);
        const Raw over = upload(url, 2 * kMiB, ada.access);
        QCOMPARE(over.status, 429);
        QVERIFY(over.body.value("retry_after_seconds", 0) > 0);
        QCOMPARE(upload(url, kMiB, ada.access).status, 201);

        const auto guestToken = [&] {
            return idOf(request("POST", fx.base() + QStringLiteral("/auth/guest"), Json{{"terms_accepted", true}}).body,
                        "access_token");
        };
        QCOMPARE(upload(url, 2 * kMiB, guestToken()).status, 201);
        QCOMPARE(upload(url, 2 * kMiB, guestToken()).status, 429); // a fresh guest of the same network
        *fx.clock.shiftMs = 24 * 3600 * 1000 + 1000;
        QCOMPARE(upload(url, 2 * kMiB, guestToken()).status, 201);
    }

    // "invisible" is "offline" to others on a profile and in a batch; its owner still sees it.
    void invisibleShowsOffline()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const QString bobId = fx.userId(bob);
        QCOMPARE(request("POST", fx.base() + QStringLiteral("/profiles/me/presence"), Json{{"status", "invisible"}},
                         bob.access)
                     .status,
                 200);
        QCOMPARE(
            request("GET", fx.base() + QStringLiteral("/profiles/") + bobId, std::nullopt, ada.access).body["status"],
            Json("offline"));
        const Raw batch = request("POST", fx.base() + QStringLiteral("/profiles/batch"),
                                  Json{{"user_ids", Json::array({bobId.toStdString()})}}, ada.access);
        QCOMPARE(batch.body["profiles"][0]["status"], Json("offline"));
        QCOMPARE(request("GET", fx.base() + QStringLiteral("/profiles/me"), std::nullopt, bob.access).body["status"],
                 Json("invisible"));
    }
};

VEBRIN_TEST(TestLocalSvcAccessRules)
#include "access_rules_test.moc"
