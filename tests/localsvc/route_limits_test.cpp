// The limits a real server keeps on what members and accounts ask of it: voice frames, channel
// overrides, invite lists, vanity addresses, friend requests, roles, descriptions and messages.
// Each table holds the allowed case beside the refused one, so no test passes by refusing all.
#include <QElapsedTimer>

#include "localsvc_fixture.h"
#include "ranked_server.h"
#include "test_registry.h"
#include "time_scale.h"

using namespace svctest;

namespace {

// A service whose tokens outlast the hours a test moves its clock on.
localsvc::Options longTokens()
{
    localsvc::Options options;
    options.accessTtlSecs = 24 * 60 * 60;
    return options;
}

QString limitIdOf(const Json &j, const char *key = "id")
{
    return json::text(j.value(key, Json())).value_or(QString());
}

// Roles ranked from the bottom: "helper" (1), "junior" (2, manages roles), "senior" (3, manages
// roles); Jun holds junior, Peer junior too, Hal helper, Sam senior; Pat of the ranked server
// holds no role.
struct RankedModerators
{
    explicit RankedModerators(ServiceFixture &fx) : fx(fx), r(fx)
    {
        const QString code = limitIdOf(r.community("POST", "/invites", Json::object(), r.ada).body, "code");
        for (Account *who : {&jun, &peer, &hal, &sam}) {
            *who = fx.signUp(who == &jun    ? QStringLiteral("jun")
                             : who == &peer ? QStringLiteral("peer")
                             : who == &hal  ? QStringLiteral("hal")
                                            : QStringLiteral("sam"));
            r.community("POST", "/members/join", Json{{"code", code}}, *who);
        }
        constexpr qint64 kModerate = 0x1 | 0x2 | 0x10; // view, send, manage roles
        helper = role("helper", 1, 0x1);
        junior = role("junior", 2, kModerate);
        senior = role("senior", 3, kModerate);
        give(jun, junior);
        give(peer, junior);
        give(hal, helper);
        give(sam, senior);
        const Raw roles = r.community("GET", "/roles", std::nullopt, r.ada);
        for (const Json &each : roles.body["roles"])
            if (each.value("is_default", false))
                everyone = limitIdOf(each);
        channel = limitIdOf(r.community("GET", "/channels", std::nullopt, r.ada).body["channels"][0]);
    }
    QString role(const char *name, int position, qint64 bits)
    {
        return limitIdOf(
            r.community("POST", "/roles", Json{{"name", name}, {"position", position}, {"permissions", bits}}, r.ada)
                .body);
    }
    void give(const Account &who, const QString &roleId)
    {
        r.community("PUT", QStringLiteral("/members/%1/roles/%2").arg(fx.userId(who), roleId), Json::object(), r.ada);
    }
    // The target id a row names: a member by username, a role by its name.
    QString target(const QString &type, const QString &name)
    {
        if (type == QLatin1String("role"))
            return name == QLatin1String("helper")   ? helper
                   : name == QLatin1String("junior") ? junior
                   : name == QLatin1String("senior") ? senior
                                                     : everyone;
        for (const Account *a : {&jun, &peer, &hal, &sam})
            if (a->username == name)
                return fx.userId(*a);
        return fx.userId(r.byName(name));
    }

    ServiceFixture &fx;
    RankedServer r;
    Account jun, peer, hal, sam;
    QString helper, junior, senior, everyone, channel;
};

} // namespace

class TestLocalSvcRouteLimits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A member flooding voice frames of any kind is heard a few times at most, then its socket is
    // closed; the service keeps answering meanwhile.
    void voiceFramesShareTheFrameBudget_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("presenceAtLeast"); // updates the first frames bring to a listener
        QTest::newRow("join") << "voice_join" << 1;
        QTest::newRow("state update") << "voice_state_update" << 1;
        QTest::newRow("ping") << "voice_ping" << 0;
        QTest::newRow("leave") << "voice_leave" << 0;
    }
    void voiceFramesShareTheFrameBudget()
    {
        QFETCH(QString, type);
        QFETCH(int, presenceAtLeast);
        ServiceFixture fx;
        RankedServer r(fx);
        const QString voice =
            limitIdOf(r.community("POST", "/channels", Json{{"name", "Lounge"}, {"type", "voice"}}, r.ada).body);
        CommunitySocket listener(r.api, r.ada.access);
        CommunitySocket flooder(r.api, r.pat.access);
        QVERIFY(listener.ready() && flooder.ready());
        if (type == QLatin1String("voice_state_update")) {
            flooder.send(Json{{"type", "voice_join"}, {"channel_id", voice}});
            QVERIFY(spinUntil([&] { return !listener.ofType("voice_presence_update").isEmpty(); }));
        }
        const Json frame{{"type", type}, {"channel_id", voice}, {"mic_enabled", true}};
        // A burst just over the budget loses its last frame and nothing more: a second later the
        // socket is still heard (the join's microphone off tells its update apart).
        for (int i = 0; i < 11; ++i)
            flooder.send(frame);
        flooder.send(Json("not a frame")); // answered once the burst before it was read
        QVERIFY(spinUntil([&] { return !flooder.ofType("error").isEmpty(); }));
        *fx.clock.shiftMs += 1000;
        flooder.send(Json{{"type", "voice_join"}, {"channel_id", voice}, {"mic_enabled", false}});
        QVERIFY(spinUntil([&] {
            const QList<Json> updates = listener.ofType("voice_presence_update");
            return !updates.isEmpty() && updates.last()["users"].size() == 1 &&
                   updates.last()["users"][0]["mic_enabled"] == false;
        }));
        QVERIFY(!flooder.closed);
        *fx.clock.shiftMs += 1000;
        const qsizetype before = listener.ofType("voice_presence_update").size();
        qint64 worstMs = 0;
        QElapsedTimer probe;
        for (int round = 0; round < 20 && !flooder.closed; ++round) {
            for (int i = 0; i < 100; ++i)
                flooder.send(frame);
            probe.start();
            QCOMPARE(request("GET", fx.base() + QStringLiteral("/health")).status, 200);
            worstMs = std::max(worstMs, probe.elapsed());
        }
        QVERIFY(spinUntil([&] { return flooder.closed; }));
        QCOMPARE(flooder.closeCode, 4008);
        QVERIFY2(worstMs < testsupport::scaledMs(qint64(200)), qPrintable(QString::number(worstMs)));
        // The frames within the budget were heard (ten at most, and the seat going with the
        // socket); the flood was not.
        QVERIFY(spinUntil([&] { return listener.ofType("voice_presence_update").size() - before >= presenceAtLeast; }));
        const qsizetype heard = listener.ofType("voice_presence_update").size() - before;
        QVERIFY2(heard <= 11, qPrintable(QString::number(heard)));
    }

    // An override locks a member or role out of a channel: a moderator may set or remove one
    // only on whom it ranks above.
    void overridesOnlyBelowTheCaller_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::newRow("member without roles") << "member"
                                              << "pat" << 200;
        QTest::newRow("member below") << "member"
                                      << "hal" << 200;
        QTest::newRow("member of equal rank") << "member"
                                              << "peer" << 403;
        QTest::newRow("member above") << "member"
                                      << "sam" << 403;
        QTest::newRow("owner") << "member"
                               << "ada" << 403;
        QTest::newRow("oneself") << "member"
                                 << "jun" << 400;
        QTest::newRow("default role") << "role"
                                      << "everyone" << 200;
        QTest::newRow("role below") << "role"
                                    << "helper" << 200;
        QTest::newRow("own role") << "role"
                                  << "junior" << 403;
        QTest::newRow("role above") << "role"
                                    << "senior" << 403;
    }
    void overridesOnlyBelowTheCaller()
    {
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(int, status);
        ServiceFixture fx;
        RankedModerators m(fx);
        const QString path = QStringLiteral("/channels/%1/overrides").arg(m.channel);
        const Json body{{"target_type", type}, {"target_id", m.target(type, name)}, {"allow", 0}, {"deny", 0x2}};
        // The owner's override on the same target, which the moderator then tries to remove
        // (none on the owner: nobody ranks above the owner to set one).
        const bool owner = name == QLatin1String("ada");
        QString seeded;
        if (!owner) {
            const Raw made = m.r.community("PUT", path, body, m.r.ada);
            QCOMPARE(made.status, 200);
            seeded = limitIdOf(made.body);
        }
        QCOMPARE(m.r.community("PUT", path, body, m.jun).status, status);
        if (!owner)
            QCOMPARE(m.r.community("DELETE", path + QLatin1Char('/') + seeded, std::nullopt, m.jun).status, status);
        const Raw left = m.r.community("GET", path, std::nullopt, m.r.ada);
        QCOMPARE(left.body["overrides"].size(), status == 200 || owner ? 0u : 1u);
    }

    // Invites list: one who may invite sees their own; who manages the server sees all.
    void invitesListedByRight_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("creators"); // of the invites listed
        QTest::newRow("default bits") << "pat" << 200 << QStringList{"pat"};
        QTest::newRow("manage server") << "mia" << 200 << QStringList{"ada", "pat"};
        QTest::newRow("administrator") << "adam" << 200 << QStringList{"ada", "pat"};
        QTest::newRow("owner") << "ada" << 200 << QStringList{"ada", "pat"};
        QTest::newRow("without create invite") << "pat-no-invite" << 403 << QStringList{};
    }
    void invitesListedByRight()
    {
        QFETCH(QString, who);
        QFETCH(int, status);
        QFETCH(QStringList, creators);
        ServiceFixture fx;
        RankedServer r(fx);
        QCOMPARE(r.community("POST", "/invites", Json::object(), r.ada).status, 201);
        QCOMPARE(r.community("POST", "/invites", Json::object(), r.pat).status, 201);
        if (who == QLatin1String("pat-no-invite")) {
            const Raw roles = r.community("GET", "/roles", std::nullopt, r.ada);
            for (const Json &each : roles.body["roles"])
                if (each.value("is_default", false))
                    QCOMPARE(r.community("PATCH", QStringLiteral("/roles/") + limitIdOf(each),
                                         Json{{"permissions", 0x1 | 0x2}}, r.ada)
                                 .status,
                             200);
            who = QStringLiteral("pat");
        }
        const Raw listed = r.community("GET", "/invites", std::nullopt, r.byName(who));
        QCOMPARE(listed.status, status);
        QStringList seen;
        for (const Json &invite : listed.body.value("invites", Json::array()))
            for (const Account *a : {&r.ada, &r.pat})
                if (limitIdOf(invite, "created_by") == fx.userId(*a))
                    seen << a->username;
        seen.sort();
        seen.removeDuplicates(); // the ranked server made one of Ada's for its joins
        QCOMPARE(seen, creators);
    }

    // A vanity address previews a private server only to its members and with its invite,
    // whether the owner chose the address or it comes from the name.
    void vanityPreviewsOnlyWhereFound_data()
    {
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<QString>("asker"); // "" nobody, else a username
        QTest::addColumn<QString>("code");  // "invite": its real invite
        QTest::addColumn<int>("status");
        QTest::newRow("private, stranger") << false << "sol"
                                           << "" << 404;
        QTest::newRow("private, nobody") << false << ""
                                         << "" << 404;
        QTest::newRow("private, made-up code") << false << ""
                                               << "abc123" << 404;
        QTest::newRow("private, with its invite") << false << ""
                                                  << "invite" << 200;
        QTest::newRow("private, a member") << false << "pat"
                                           << "" << 200;
        QTest::newRow("public, nobody") << true << ""
                                        << "" << 200;
    }
    void vanityPreviewsOnlyWhereFound()
    {
        QFETCH(bool, isPublic);
        QFETCH(QString, asker);
        QFETCH(QString, code);
        QFETCH(int, status);
        ServiceFixture fx;
        RankedServer r(fx);
        QCOMPARE(r.central("PATCH", QString(), Json{{"slug", "tea-house"}, {"is_public", isPublic}}, r.ada).status,
                 200);
        if (code == QLatin1String("invite"))
            code = limitIdOf(r.community("POST", "/invites", Json::object(), r.ada).body, "code");
        QString url = fx.base() + QStringLiteral("/j/tea-house");
        if (!code.isEmpty())
            url += QStringLiteral("?code=") + code;
        const Raw preview = request("GET", url, std::nullopt, asker.isEmpty() ? QString() : r.byName(asker).access);
        QCOMPARE(preview.status, status);
        QCOMPARE(limitIdOf(preview.body, "server_id"), status == 200 ? r.id : QString());
    }

    // Addresses that pass for the service's own pages are not given out, and one account takes
    // only a few new addresses an hour, over all its servers.
    void slugsReservedAndLimited_data()
    {
        QTest::addColumn<QString>("slug");
        QTest::addColumn<int>("changesBefore"); // other addresses the account took just before
        QTest::addColumn<bool>("onAnotherServer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("plain") << "tea-house" << 0 << false << 200 << "";
        QTest::newRow("api") << "api" << 0 << false << 400 << "SLUG_RESERVED";
        QTest::newRow("admin") << "admin" << 0 << false << 400 << "SLUG_RESERVED";
        QTest::newRow("discover") << "discover" << 0 << false << 400 << "SLUG_RESERVED";
        QTest::newRow("support") << "support" << 0 << false << 400 << "SLUG_RESERVED";
        QTest::newRow("the product") << "vebrin" << 0 << false << 400 << "SLUG_RESERVED";
        QTest::newRow("fifth change") << "tea-house" << 4 << false << 200 << "";
        QTest::newRow("sixth change") << "tea-house" << 5 << false << 429 << "RATE_LIMITED";
        QTest::newRow("sixth, spread over servers") << "tea-house" << 5 << true << 429 << "RATE_LIMITED";
    }
    void slugsReservedAndLimited()
    {
        QFETCH(QString, slug);
        QFETCH(int, changesBefore);
        QFETCH(bool, onAnotherServer);
        QFETCH(int, status);
        QFETCH(QString, code);
        ServiceFixture fx(longTokens());
        RankedServer r(fx);
        const QString other =
            limitIdOf(request("POST", fx.base() + QStringLiteral("/servers"), Json{{"name", "Annex"}}, r.ada.access)
                          .body["server"]);
        for (int i = 0; i < changesBefore; ++i) {
            const QString where = onAnotherServer && i % 2 ? other : r.id;
            QCOMPARE(request("PATCH", fx.base() + QStringLiteral("/servers/") + where,
                             Json{{"slug", QStringLiteral("taken-%1").arg(i)}}, r.ada.access)
                         .status,
                     200);
        }
        const Raw changed = r.central("PATCH", QString(), Json{{"slug", slug}}, r.ada);
        QCOMPARE(changed.status, status);
        QCOMPARE(limitIdOf(changed.body, "code"), code);
        // Setting the address it already has is no change, and a refused one is not kept.
        QCOMPARE(
            r.central("PATCH", QString(), Json{{"slug", status == 200 ? slug : QStringLiteral("x")}}, r.ada).status,
            status == 200 ? 200 : 400);
        if (status == 429) {
            *fx.clock.shiftMs += 61 * 60 * 1000;
            QCOMPARE(r.central("PATCH", QString(), Json{{"slug", slug}}, r.ada).status, 200);
        }
    }

    // Each friend request is a notice to someone: asking again right after taking it back or
    // being declined waits, and one account asks only so many people at once.
    void friendRequestsHeldBack_data()
    {
        QTest::addColumn<QString>("endedBy"); // "" none, "asker" takes it back, "asked" declines
        QTest::addColumn<qint64>("waitMs");
        QTest::addColumn<int>("othersAsked"); // other people asked just before
        QTest::addColumn<int>("status");
        QTest::newRow("first request") << "" << 0LL << 0 << 201;
        QTest::newRow("again after taking it back") << "asker" << 0LL << 0 << 429;
        QTest::newRow("again after a decline") << "asked" << 0LL << 0 << 429;
        QTest::newRow("again after the cool-down") << "asker" << 601000LL << 0 << 201;
        QTest::newRow("tenth person") << "" << 0LL << 9 << 201;
        QTest::newRow("eleventh person") << "" << 0LL << 10 << 429;
    }
    void friendRequestsHeldBack()
    {
        QFETCH(QString, endedBy);
        QFETCH(qint64, waitMs);
        QFETCH(int, othersAsked);
        QFETCH(int, status);
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const auto ask = [&](const QString &username) {
            return request("POST", fx.base() + QStringLiteral("/friends/request"), Json{{"username", username}},
                           ada.access);
        };
        for (int i = 0; i < othersAsked; ++i)
            QCOMPARE(ask(fx.signUp(QStringLiteral("other%1").arg(i)).username).status, 201);
        if (!endedBy.isEmpty()) {
            const Raw first = ask(bob.username);
            QCOMPARE(first.status, 201);
            const Account &ender = endedBy == QLatin1String("asker") ? ada : bob;
            QCOMPARE(request("DELETE", fx.base() + QStringLiteral("/friends/requests/") + limitIdOf(first.body),
                             std::nullopt, ender.access)
                         .status,
                     200);
        }
        *fx.clock.shiftMs += waitMs;
        QCOMPARE(ask(bob.username).status, status);
        const Raw incoming =
            request("GET", fx.base() + QStringLiteral("/friends/requests/incoming"), std::nullopt, bob.access);
        QCOMPARE(incoming.body["requests"].size(), status == 201 ? 1u : 0u);
    }

    // Roles: at most 250 in a server, made only so fast; a server's description at most 1,000
    // characters.
    void rolesAndDescriptionsBounded_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("amount"); // see below, or the description's characters
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // "amount": roles made within the window before (the ranked server made two), or the
        // roles the server holds (its default role and those two among them).
        QTest::newRow("fiftieth role at once") << "roles now" << 49 << 201 << "";
        QTest::newRow("fifty-first role at once") << "roles now" << 50 << 429 << "RATE_LIMITED";
        QTest::newRow("fifty-first five minutes on") << "roles later" << 50 << 201 << "";
        QTest::newRow("250th role") << "roles spread" << 249 << 201 << "";
        QTest::newRow("251st role") << "roles spread" << 250 << 400 << "TOO_MANY_ROLES";
        QTest::newRow("description of 1,000") << "description" << 1000 << 200 << "";
        QTest::newRow("description of 1,000 emoji") << "emoji description" << 1000 << 200 << "";
        QTest::newRow("description of 1,001") << "description" << 1001 << 400 << "DESCRIPTION_TOO_LONG";
    }
    void rolesAndDescriptionsBounded()
    {
        QFETCH(QString, what);
        QFETCH(int, amount);
        QFETCH(int, status);
        QFETCH(QString, code);
        ServiceFixture fx(longTokens());
        RankedServer r(fx);
        Raw answer;
        if (what.startsWith(QLatin1String("roles"))) {
            const bool spread = what == QLatin1String("roles spread");
            const auto make = [&] { return r.community("POST", "/roles", Json{{"name", "r"}}, r.adam); };
            for (int made = spread ? 3 : 2; made < amount; ++made) {
                if (spread)
                    *fx.clock.shiftMs += 10 * 1000;
                QCOMPARE(make().status, 201);
            }
            *fx.clock.shiftMs += spread ? 10 * 1000 : what == QLatin1String("roles later") ? 5 * 60 * 1000 + 1 : 0;
            answer = make();
        } else {
            const QString text = what == QLatin1String("description") ? QString(amount, QLatin1Char('d'))
                                                                      : QStringLiteral("🍵").repeated(amount);
            answer = r.central("PATCH", QString(), Json{{"description", text}}, r.ada);
        }
        QCOMPARE(answer.status, status);
        QCOMPARE(limitIdOf(answer.body, "code"), code);
    }

    // Messages: a member posts only so fast with the spam setting off, over all channels of the
    // server; the wait ends, and those who moderate are not held.
    void messageBudgetWithSpamOff_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<int>("postsBefore");
        QTest::addColumn<bool>("acrossChannels");
        QTest::addColumn<qint64>("waitMs"); // before the last post
        QTest::addColumn<int>("status");
        QTest::newRow("member, tenth") << "pat" << 9 << false << 0LL << 201;
        QTest::newRow("member, eleventh") << "pat" << 10 << false << 0LL << 429;
        QTest::newRow("member, eleventh a little later") << "pat" << 10 << false << 9000LL << 429;
        QTest::newRow("member, across channels") << "pat" << 10 << true << 0LL << 429;
        QTest::newRow("member, after the window") << "pat" << 10 << false << 10001LL << 201;
        QTest::newRow("administrator") << "adam" << 30 << false << 0LL << 201;
        QTest::newRow("owner") << "ada" << 30 << false << 0LL << 201;
    }
    void messageBudgetWithSpamOff()
    {
        QFETCH(QString, who);
        QFETCH(int, postsBefore);
        QFETCH(bool, acrossChannels);
        QFETCH(qint64, waitMs);
        QFETCH(int, status);
        ServiceFixture fx;
        fx.clock.freeze();
        RankedServer r(fx);
        const QString general = limitIdOf(r.community("GET", "/channels", std::nullopt, r.ada).body["channels"][0]);
        const QString other = limitIdOf(r.community("POST", "/channels", Json{{"name", "news"}}, r.ada).body);
        const auto post = [&](const QString &channel) {
            return r.community("POST", QStringLiteral("/channels/%1/messages").arg(channel), Json{{"content", "tea"}},
                               r.byName(who));
        };
        for (int i = 0; i < postsBefore; ++i)
            QCOMPARE(post(acrossChannels && i % 2 ? other : general).status, 201);
        *fx.clock.shiftMs += waitMs;
        const Raw last = post(general);
        QCOMPARE(last.status, status);
        QCOMPARE(limitIdOf(last.body, "code"), status == 429 ? QStringLiteral("RATE_LIMITED") : QString());
    }
};

VEBRIN_TEST(TestLocalSvcRouteLimits)
#include "route_limits_test.moc"
