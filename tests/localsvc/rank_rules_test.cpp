// The local service's rank rules for roles and moderation: every action by the owner, an
// administrator, holders of its bit above, at and below the target, a member without it and a
// non-member, with the status and code a real server answers; a success writes one audit
// entry, a refusal none. Also against oneself and the owner, and the audit log's pages.
#include "localsvc_fixture.h"
#include "permissions.h"
#include "test_registry.h"

using namespace svctest;

namespace {
// Builds a small server with a fixed ladder of roles and sends it requests as people standing on
// different rungs, comparing status, error code and the growth of the audit log. The accounts and
// the running service are shared by the whole test class, but a test or data row builds its own
// RankServer, so a kick, ban or deleted role does not leak into the next. Paths and bodies in the
// tables name people and roles in braces, which are swapped for real ids just before sending. The
// later tests call the server directly to look at bits, icons, entry details and paging.
QString rankIdOf(const Json &j, const char *key = "id")
{
    // A missing key gives an empty string, so callers can compare or test for emptiness without
    // handling an absent value themselves.
    return json::text(j.value(key, Json())).value_or(QString());
}

// The bits every holder's role carries.
constexpr qint64 kHolderBits = localsvc::kManageRoles | localsvc::kManageMembers | localsvc::kTimeoutMembers |
                               localsvc::kManageServer | localsvc::kManageMessages;

// Both the sign-up and the id table run over this list. Sol belongs here although he never joins:
// he needs an account to send requests as a non-member.
const char *const kEveryone[] = {"ada", "adam", "hal", "eve", "tim", "lou", "pat", "bob", "sol"};

// A small PNG.
QByteArray pngBytes()
{
    return QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8/5+hHgAHggJ/PchI7wAAAABJRU5ErkJggg==");
}

// One server: Ada owns it; Adam holds "admins" (administrator, the top role); Hal holds "high",
// Eve and Tim (the target) "mid", Lou "low", each with the holder bits; Pat holds nothing; Sol
// is no member; Bob was banned.
struct RankServer
{
    // The order matters: the address before any call(), the joins before the roles are handed out,
    // and both id tables filled before give() looks names up in them. The setup leaves ten audit
    // entries behind: four roles made, five given and one ban.
    RankServer(ServiceFixture &fx, const QHash<QString, Account> &people) : fx(fx), people(people)
    {
        id = rankIdOf(request("POST", fx.base() + QStringLiteral("/servers"), Json{{"name", "Ranks"}}, as("ada").access)
                      .body["server"]);
        // call() puts this in front of its path, so it has to be set before the first use of
        // call() just below.
        api = fx.service->communityUrl(id);
        const std::string code = rankIdOf(call("POST", "/invites", Json::object(), "ada").body, "code").toStdString();
        for (const char *who : {"adam", "hal", "eve", "tim", "lou", "pat", "bob"})
            call("POST", "/members/join", Json{{"code", code}}, who);
        for (const char *who : kEveryone)
            ids.insert(QString::fromLatin1(who), fx.userId(as(who)));
        // Each new role goes just above the default one, so the first made ends highest.
        roles["admins"] = make("admins", localsvc::kAdministrator);
        roles["high"] = make("high", kHolderBits);
        roles["mid"] = make("mid", kHolderBits);
        roles["low"] = make("low", kHolderBits);
        give("adam", "admins");
        give("hal", "high");
        give("eve", "mid");
        give("tim", "mid");
        give("lou", "low");
        // Bob joins first and is then banned, which gives "unban" and the ban list something to
        // work on. Tests that ban him again start from this state.
        call("POST", "/bans", Json{{"user_id", ids["bob"].toStdString()}}, "ada");
        // The default role is not created by make(), so its id has to be looked up by its flag.
        // The "move" action needs it to fill in {everyone}.
        const Raw listed = call("GET", "/roles", std::nullopt, "ada");
        for (const Json &r : listed.body["roles"])
            if (r.value("is_default", false))
                roles["everyone"] = rankIdOf(r);
    }
    // The name must be one that was signed up, since the lookup result is used without a check.
    // The reference points into the shared account table and stays good as long as that table is
    // left unchanged.
    const Account &as(const QString &who) const { return people.find(who).value(); }
    // The path starts with a slash and is added to the community address as it stands;
    // placeholders must already be replaced, which check() does through filled(). The status is
    // left for the caller to look at.
    Raw call(const QByteArray &verb, const QString &path, const std::optional<Json> &body, const QString &who) const
    {
        return request(verb, api + path, body, as(who).access);
    }
    // Ada creates the role because the owner is not held back by rank or bits. No position is
    // sent, so the role lands just above the default one, under those made earlier.
    QString make(const char *name, qint64 bits)
    {
        return rankIdOf(call("POST", "/roles", Json{{"name", name}, {"permissions", bits}}, "ada").body);
    }
    // Takes names, not ids. The person must already be in `ids` and the role in `roles`, otherwise
    // the path would be built with an empty id.
    void give(const char *who, const char *role)
    {
        call("PUT", QStringLiteral("/members/%1/roles/%2").arg(ids[who], roles[role]), Json::object(), "ada");
    }
    // Counts the entries of one page, and 100 is the largest page the service accepts. That is
    // enough while a server stays below 100 entries; from there on a new entry would no longer
    // change the count.
    int auditCount() const
    {
        return int(call("GET", "/audit-log?limit=100", std::nullopt, "ada").body["entries"].size());
    }
    // A picture uploaded by `who` for `purpose`; its address.
    QString upload(const QString &who, const char *purpose) const
    {
        // The picture travels as a multipart form and not as JSON, so this builds its own request
        // instead of using call(). The boundary here must be the same text as in the Content-Type
        // header, or the service could not find the parts.
        const QByteArray boundary = "----rank-boundary";
        const QByteArray form = "--" + boundary +
                                "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
                                "Content-Type: image/png\r\n\r\n" +
                                pngBytes() + "\r\n--" + boundary + "--\r\n";
        std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
        QNetworkRequest req{QUrl(api + QStringLiteral("/uploads/image?purpose=") + QLatin1String(purpose))};
        req.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
        req.setRawHeader("Authorization", "Bearer " + as(who).access.toUtf8());
        const http::Result up =
            testsupport::await(http::send(client.get(), req, "POST", form, std::chrono::seconds(10)));
        return rankIdOf(json::parse(up.body).value_or(Json()), "url");
    }
    // `text` with {name} of a person or a role replaced by its id.
    QString filled(QString text) const
    {
        // A placeholder is the bare name in braces, so JSON's own braces are left alone: in
        // {"below_id":"{everyone}"} only the inner {everyone} is replaced. A name found in neither
        // table stays as written. People and roles share this one space of names, so a new role
        // must not be called like a person.
        for (auto it = ids.cbegin(); it != ids.cend(); ++it)
            text.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value());
        for (auto it = roles.cbegin(); it != roles.cend(); ++it)
            text.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value());
        return text;
    }

    // Both are references: the fixture and the account table must outlive this object. The tests
    // pass members of the test class, which do.
    ServiceFixture &fx;
    const QHash<QString, Account> &people;
    QString id, api;
    QHash<QString, QString> ids, roles;
};

struct Action
{
    // Path and body are templates whose {name} parts are filled in per server, since ids differ
    // from one server to the next.
    QByteArray verb;
    QString path;
    QString body; // "" for none
    int success = 200;
};

const QHash<QString, Action> &actions()
{
    // Built once, on the first call, and then shared by the rows. The table holds only templates
    // and no ids, which is what makes sharing it possible. "create" is the one action that answers
    // 201; the others keep the default 200.
    static const QHash<QString, Action> table{
        {"create", {"POST", "/roles", R"({"name":"Extra"})", 201}},
        {"edit", {"PATCH", "/roles/{mid}", R"({"name":"Middle"})"}},
        {"delete", {"DELETE", "/roles/{mid}", ""}},
        {"move", {"POST", "/roles/{mid}/move", R"({"below_id":"{everyone}"})"}},
        {"give", {"PUT", "/members/{tim}/roles/{low}", "{}"}},
        {"take", {"DELETE", "/members/{tim}/roles/{mid}", ""}},
        {"kick", {"DELETE", "/members/{tim}", ""}},
        {"ban", {"POST", "/bans", R"({"user_id":"{tim}","reason":"spam"})"}},
        {"unban", {"DELETE", "/bans/{bob}", ""}},
        {"time out", {"POST", "/members/{tim}/timeout", R"({"duration_seconds":600})"}},
        {"clear", {"DELETE", "/members/{tim}/timeout", ""}},
        {"nickname", {"PATCH", "/members/{tim}/nickname", R"({"nickname":"Timmy"})"}},
        {"ban list", {"GET", "/bans", ""}},
        {"audit read", {"GET", "/audit-log", ""}},
    };
    return table;
}
} // namespace

class TestLocalSvcRankRules : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;
    // Filled once in initTestCase. Rows reuse these accounts on new servers, so a ban or kick on
    // one server says nothing about the same person on the next.
    QHash<QString, Account> people;

    // Sends `body` (none when "") as `who`; checks the status and code and that the audit log
    // grew by one on a success of a change and by none otherwise.
    void check(const RankServer &s, const QString &who, const QByteArray &verb, const QString &path, const QString &body,
               int status, const QString &code)
    {
        // Must be read before the request is sent, as the last comparison measures growth from
        // here. On a new server it is 10.
        const int before = s.auditCount();
        // An empty text sends no body at all, which differs from "{}", an empty JSON object. The
        // PUT rows that give a role use the latter.
        std::optional<Json> sent;
        if (!body.isEmpty())
            sent = Json::parse(s.filled(body).toStdString());
        const Raw answer = s.call(verb, s.filled(path), sent, who);
        QCOMPARE(answer.status, status);
        if (!code.isEmpty())
            QCOMPARE(rankIdOf(answer.body, "code"), code);
        // With 10 entries before, a role created with 201 must leave 11, while a 403 must leave
        // 10. Reading the ban list or the audit log also leaves 10, even though it succeeds.
        QCOMPARE(s.auditCount(), before + (verb != "GET" && status < 300 ? 1 : 0));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Starting the service and signing up happen once for the class, because the tables below
        // run to around a hundred rows. The start is checked before the sign-ups, which need a
        // running service.
        fx = std::make_unique<ServiceFixture>();
        QVERIFY(fx->started);
        for (const char *who : kEveryone)
            people.insert(QString::fromLatin1(who), fx->signUp(QString::fromLatin1(who)));
    }
    void cleanupTestCase() { fx.reset(); }

    // Ten actions aimed at Tim or his role and four without a ranked target, with seven people
    // each, make 98 rows. A row stores 0 when it expects success, so the differing success codes
    // stay in the action table.
    void whoMayDoWhat_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("who");
        QTest::addColumn<int>("status"); // 0: the action's success
        QTest::addColumn<QString>("code");
        const QString hierarchy = QStringLiteral("ROLE_HIERARCHY"), missing = QStringLiteral("MISSING_PERMISSION"),
                      stranger = QStringLiteral("NOT_A_MEMBER");
        // On the role "mid" or on Tim, who holds it (giving him "low"): Hal is above the target,
        // Eve at it, Lou below it.
        for (const char *a :
             {"edit", "delete", "move", "give", "take", "kick", "ban", "time out", "clear", "nickname"}) {
            const QString action = QString::fromLatin1(a);
            QTest::addRow("%s: owner", a) << action << "ada" << 0 << "";
            QTest::addRow("%s: administrator", a) << action << "adam" << 0 << "";
            QTest::addRow("%s: holder above", a) << action << "hal" << 0 << "";
            // Equal rank is not enough. When giving Tim "low", that role lies below Eve's own, yet
            // she is refused because Tim himself stands level with her.
            QTest::addRow("%s: holder at", a) << action << "eve" << 403 << hierarchy;
            QTest::addRow("%s: holder below", a) << action << "lou" << 403 << hierarchy;
            // Pat is also below Tim in rank, so the expected code pins the order of the checks:
            // the missing bit is reported before the hierarchy. In the same way Sol, who has no
            // role at all, must hear that he is not a member.
            QTest::addRow("%s: member without the bit", a) << action << "pat" << 403 << missing;
            QTest::addRow("%s: non-member", a) << action << "sol" << 403 << stranger;
        }
        // No target's rank: a new role goes just above the default one, below any holder's.
        for (const char *a : {"create", "unban", "ban list", "audit read"}) {
            // Lou, the lowest holder, succeeds here as well, unlike in the loop above, because
            // rank plays no part in these four.
            const QString action = QString::fromLatin1(a);
            for (const char *who : {"ada", "adam", "hal", "eve", "lou"})
                QTest::addRow("%s: %s", a, who) << action << who << 0 << "";
            QTest::addRow("%s: member without the bit", a) << action << "pat" << 403 << missing;
            QTest::addRow("%s: non-member", a) << action << "sol" << 403 << stranger;
        }
    }
    void whoMayDoWhat()
    {
        QFETCH(QString, action);
        QFETCH(QString, who);
        QFETCH(int, status);
        QFETCH(QString, code);
        const RankServer s(*fx, people);
        // The table is const, so the lookup returns a copy; binding it to a const reference keeps
        // that copy alive to the end of the test.
        const Action &a = actions()[action];
        check(s, who, a.verb, a.path, a.body, status == 0 ? a.success : status, code);
    }

    void selfAndOwner_data()
    {
        QTest::addColumn<QString>("who");
        // Qt Test stores a bare string literal as a QString, so the verbs in the rows must be
        // written as QByteArray to match this column's type.
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("kick oneself") << "hal" << QByteArray("DELETE") << "/members/{hal}" << "" << 400
                                      << "CANNOT_TARGET_SELF";
        // Adam has the top role and the administrator bit, and still fails: the owner is protected
        // apart from rank, with a code of its own instead of ROLE_HIERARCHY.
        QTest::newRow("kick the owner") << "adam" << QByteArray("DELETE") << "/members/{ada}" << "" << 403
                                        << "CANNOT_TARGET_OWNER";
        QTest::newRow("ban the owner") << "adam" << QByteArray("POST") << "/bans" << R"({"user_id":"{ada}"})" << 403
                                       << "CANNOT_TARGET_OWNER";
        QTest::newRow("time out oneself") << "hal" << QByteArray("POST") << "/members/{hal}/timeout"
                                          << R"({"duration_seconds":60})" << 400 << "CANNOT_TARGET_SELF";
        QTest::newRow("nickname of the owner") << "adam" << QByteArray("PATCH") << "/members/{ada}/nickname"
                                               << R"({"nickname":"Boss"})" << 403 << "CANNOT_TARGET_OWNER";
        QTest::newRow("a role to the owner") << "adam" << QByteArray("PUT") << "/members/{ada}/roles/{low}" << "{}"
                                             << 403 << "CANNOT_TARGET_OWNER";
        // Being level with oneself does not block this: what counts is that "low" lies under Hal's
        // "high". The next row takes away "high" itself, which is at his own rank, and is refused.
        QTest::newRow("a lower role to oneself") << "hal" << QByteArray("PUT") << "/members/{hal}/roles/{low}" << "{}"
                                                 << 200 << "";
        QTest::newRow("one's own highest role") << "hal" << QByteArray("DELETE") << "/members/{hal}/roles/{high}"
                                                << "" << 403 << "ROLE_HIERARCHY";
        QTest::newRow("the owner gives oneself a role") << "ada" << QByteArray("PUT")
                                                        << "/members/{ada}/roles/{admins}" << "{}" << 200 << "";
        // Position 4 would put the new role over Hal's "high", so it is refused. Position 3 in the
        // next row is the highest he may ask for, and the new role then ends under his own.
        QTest::newRow("a role above one's own") << "hal" << QByteArray("POST") << "/roles"
                                                << R"({"name":"Up","position":4})" << 403 << "ROLE_HIERARCHY";
        QTest::newRow("a role directly below one's own") << "hal" << QByteArray("POST") << "/roles"
                                                         << R"({"name":"Under","position":3})" << 201 << "";
        // below_id names the role that ends up beneath the moved one. Naming "high" would
        // therefore lift "low" over Hal's own role, although "low" by itself is his to move.
        QTest::newRow("moving a role above oneself") << "hal" << QByteArray("POST") << "/roles/{low}/move"
                                                     << R"({"below_id":"{high}"})" << 403 << "ROLE_HIERARCHY";
        // 32 characters is the longest nickname accepted; the next row adds one more and gets
        // INVALID_FIELD.
        QTest::newRow("a nickname of 32") << "ada" << QByteArray("PATCH") << "/members/{tim}/nickname"
                                          << QString(R"({"nickname":"%1"})").arg(QString(32, 'n')) << 200 << "";
        QTest::newRow("a nickname of 33") << "ada" << QByteArray("PATCH") << "/members/{tim}/nickname"
                                          << QString(R"({"nickname":"%1"})").arg(QString(33, 'n')) << 400
                                          << "INVALID_FIELD";
        // A nickname of only spaces is accepted and not treated as a bad field. Tim has none on a
        // new server, and check() still expects one audit entry for it.
        QTest::newRow("a nickname cleared") << "ada" << QByteArray("PATCH") << "/members/{tim}/nickname"
                                            << R"({"nickname":"  "})" << 200 << "";
        QTest::newRow("deleting messages as a holder") << "hal" << QByteArray("POST") << "/bans"
                                                       << R"({"user_id":"{tim}","delete_messages":"hour"})" << 200
                                                       << "";
    }
    void selfAndOwner()
    {
        QFETCH(QString, who);
        QFETCH(QByteArray, verb);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        const RankServer s(*fx, people);
        check(s, who, verb, path, body, status, code);
    }

    // Deleting messages needs manage-messages even where banning is allowed.
    void deletingMessagesNeedsItsOwnBit()
    {
        RankServer s(*fx, people);
        // Carries the bit for banning but not the one for messages, so the two answers below can
        // differ only through delete_messages.
        s.roles["bouncer"] = s.make("bouncer", localsvc::kManageMembers);
        s.give("pat", "bouncer");
        const Raw refused = s.call("POST", "/bans", Json{{"user_id", s.ids["bob"]}, {"delete_messages", "all"}}, "pat");
        QCOMPARE(refused.status, 403);
        QCOMPARE(rankIdOf(refused.body, "code"), QStringLiteral("MISSING_PERMISSION"));
        // "none" asks for no deletion, so the same ban now needs no second bit. Bob is already
        // banned from the setup, and banning him again still answers 200.
        QCOMPARE(s.call("POST", "/bans", Json{{"user_id", s.ids["bob"]}, {"delete_messages", "none"}}, "pat").status,
                 200);
    }

    // Changing a role's other fields keeps bits the editor lacks; changing such a bit is refused.
    void onlyChangedBitsAreChecked()
    {
        RankServer s(*fx, people);
        // Manage-channels is not among the holder bits, so Hal lacks it. The role is made last and
        // lies below his, which rules out rank as the reason for a refusal.
        const QString strong = s.make("strong", localsvc::kManageChannels);
        const auto patch = [&](const Json &body) { return s.call("PATCH", "/roles/" + strong, body, "hal").status; };
        // The name changes and the bits are sent as they were, so nothing Hal lacks is touched.
        // Sending 0 next would take manage-channels away, and adding manage-emojis would grant a
        // bit he does not have: both give 403. Adding manage-members passes, because he holds that
        // one.
        QCOMPARE(patch(Json{{"name", "Strong"}, {"permissions", localsvc::kManageChannels}}), 200);
        QCOMPARE(patch(Json{{"permissions", 0}}), 403);
        QCOMPARE(patch(Json{{"permissions", localsvc::kManageChannels | localsvc::kManageEmojis}}), 403);
        QCOMPARE(patch(Json{{"permissions", localsvc::kManageChannels | localsvc::kManageMembers}}), 200);
        // Answered 400 as a bad value, not 403 as a bit that Hal lacks.
        QCOMPARE(patch(Json{{"permissions", qint64(1) << 40}}), 400);
    }

    void coloursAndIcons_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("a colour") << R"({"color":"#A0b1C2"})" << 200;
        // An empty text is valid for both colour and icon and stands for having none, while any
        // other colour must be # and six hex digits, in either case.
        QTest::newRow("no colour") << R"({"color":""})" << 200;
        QTest::newRow("a colour without #") << R"({"color":"a0b1c2"})" << 400;
        QTest::newRow("a named colour") << R"({"color":"red"})" << 400;
        QTest::newRow("no icon") << R"({"icon_url":""})" << 200;
        QTest::newRow("an icon from elsewhere") << R"({"icon_url":"https://example.test/a.png"})" << 400;
        // The picture comes from the same service, but it was uploaded for the server's icon; the
        // purpose given at upload decides whether a role may use it.
        QTest::newRow("a server icon upload") << R"({"icon_url":"{icon}"})" << 400;
        QTest::newRow("a role icon upload") << R"({"icon_url":"{role_icon}"})" << 200;
    }
    void coloursAndIcons()
    {
        QFETCH(QString, body);
        QFETCH(int, status);
        const RankServer s(*fx, people);
        // Replaced here because filled() knows only people and roles, and this test does not go
        // through check(). Both pictures are uploaded for each row, including rows that use
        // neither.
        body.replace(QStringLiteral("{icon}"), s.upload("ada", "icon"));
        const QString roleIcon = s.upload("hal", "role_icon");
        // An empty address would turn the body into the "no icon" case, which also answers 200,
        // and the role icon row would pass without testing an upload.
        QVERIFY(!roleIcon.isEmpty());
        body.replace(QStringLiteral("{role_icon}"), roleIcon);
        const Raw answer = s.call("PATCH", "/roles/" + s.roles["mid"], Json::parse(body.toStdString()), "hal");
        QCOMPARE(answer.status, status);
        // Only the row with an accepted upload gets here. The addresses are compared up to the
        // question mark, so a differing query part does not matter.
        if (status == 200 && body.contains(QLatin1String("/uploads/")))
            QCOMPARE(rankIdOf(answer.body, "icon_url").section(QLatin1Char('?'), 0, 0),
                     roleIcon.section(QLatin1Char('?'), 0, 0));
    }

    void bansCarryTheirIdAndWhoBanned()
    {
        const RankServer s(*fx, people);
        const Raw bans = s.call("GET", "/bans", std::nullopt, "hal");
        QCOMPARE(bans.body["bans"].size(), size_t(1));
        const Json &ban = bans.body["bans"][0];
        QVERIFY(!rankIdOf(ban).isEmpty());
        // The ban was made by Ada during setup and is read by Hal, so this tells the one who
        // banned from the one who asks.
        QCOMPARE(rankIdOf(ban, "banned_by"), s.ids["ada"]);
        QCOMPARE(rankIdOf(ban, "user_id"), s.ids["bob"]);
    }

    // What each entry's details hold: the fields the audit sentences and change lists read.
    void entriesCarryTheirDetails()
    {
        const RankServer s(*fx, people);
        // Fetches a page of one, which is the latest entry, and returns it by value, since the
        // answer it comes from is gone when the lambda ends. It must be called again after each
        // change.
        const auto newest = [&] { return s.call("GET", "/audit-log?limit=1", std::nullopt, "ada").body["entries"][0]; };
        s.call("PATCH", "/roles/" + s.roles["low"], Json{{"name", "Lower"}, {"color", "#112233"}}, "ada");
        Json e = newest();
        QCOMPARE(e["action"], Json("role_update"));
        QCOMPARE(e["target_type"], Json("role"));
        // Only the fields sent in the request appear, each with its old and new value. A role
        // without a colour has "" as the old one.
        QCOMPARE(e["details"]["changes"], (Json{{"name", {{"from", "low"}, {"to", "Lower"}}},
                                                {"color", {{"from", ""}, {"to", "#112233"}}}}));
        s.call("DELETE", "/roles/" + s.roles["mid"], std::nullopt, "ada");
        e = newest();
        QCOMPARE(e["action"], Json("role_delete"));
        // Eve and Tim held "mid". The entry keeps their number and the role's bits, which can no
        // longer be read from the role once it is deleted.
        QCOMPARE(e["details"]["holders"], Json(2));
        QCOMPARE(e["details"]["permissions"], Json(kHolderBits));
        s.call("PATCH", "/settings", Json{{"spam_max_messages_per_minute", 5}}, "ada");
        e = newest();
        QCOMPARE(e["action"], Json("settings_update"));
        QCOMPARE(e["details"]["changes"], (Json{{"spam_max_messages_per_minute", {{"from", 0}, {"to", 5}}}}));
        s.call("POST", "/members/" + s.ids["tim"] + "/timeout", Json{{"duration_seconds", 600}, {"reason", "calm"}},
               "ada");
        e = newest();
        QCOMPARE(e["action"], Json("member_timeout"));
        QCOMPARE(e["details"], (Json{{"duration_seconds", 600}, {"reason", "calm"}}));
        const int before = s.auditCount();
        // A dry run must not write an entry. The same request without the flag follows and does,
        // so the count is taken before and compared in between.
        s.call("POST", "/timeouts/everyone", Json{{"duration_seconds", 60}, {"dry_run", true}}, "ada");
        QCOMPARE(s.auditCount(), before);
        s.call("POST", "/timeouts/everyone", Json{{"duration_seconds", 60}}, "ada");
        e = newest();
        QCOMPARE(e["action"], Json("group_timeout"));
        QCOMPARE(e["details"]["duration_seconds"], Json(60));
        // Only the type is checked, so this test does not settle how many members a group timeout
        // reaches.
        QVERIFY(e["details"]["affected"].is_number_integer());
        s.call("POST", "/bans", Json{{"user_id", s.ids["pat"]}, {"reason", "spam"}, {"block_ip", true}}, "ada");
        e = newest();
        QCOMPARE(e["action"], Json("member_ban"));
        QCOMPARE(e["target_name"], Json("pat"));
        QCOMPARE(e["details"]["block_ip"], Json(true));
        QCOMPARE(e["details"]["reason"], Json("spam"));
    }

    void theAuditLogPagesNewestFirst()
    {
        const RankServer s(*fx, people);
        // Gives nicknames n0 to n4 in turn, so the newest entry goes from n3 to n4. A first page
        // of two holds n4 and n3, and the second page has to begin at n2.
        for (int i = 0; i < 5; ++i)
            s.call("PATCH", "/members/" + s.ids["tim"] + "/nickname", Json{{"nickname", "n" + std::to_string(i)}},
                   "ada");
        const Raw first = s.call("GET", "/audit-log?limit=2", std::nullopt, "hal");
        QCOMPARE(first.status, 200);
        QCOMPARE(first.body["entries"].size(), size_t(2));
        const Json &newest = first.body["entries"][0];
        QCOMPARE(newest["action"], Json("nickname_change"));
        QCOMPARE(newest["details"], (Json{{"from", "n3"}, {"to", "n4"}}));
        QCOMPARE(newest["target_id"], Json(s.ids["tim"].toStdString()));
        QCOMPARE(newest["actor_id"], Json(s.ids["ada"].toStdString()));
        const QString cursor = rankIdOf(first.body, "next_before");
        // The cursor is the id of the last entry on the page, and that entry is not repeated: the
        // next page starts with the one before it.
        QCOMPARE(cursor, rankIdOf(first.body["entries"][1]));
        const Raw second = s.call("GET", "/audit-log?limit=2&before=" + cursor, std::nullopt, "hal");
        QCOMPARE(second.body["entries"][0]["details"]["to"], Json("n2"));
        // The limit may run from 1 to 100. Values outside are refused and not trimmed to fit, so
        // auditCount() could not simply ask for more.
        QCOMPARE(s.call("GET", "/audit-log?limit=0", std::nullopt, "ada").status, 400);
        QCOMPARE(s.call("GET", "/audit-log?limit=101", std::nullopt, "ada").status, 400);
        QCOMPARE(s.call("GET", "/audit-log?limit=100", std::nullopt, "ada").status, 200);
        const Raw all = s.call("GET", "/audit-log", std::nullopt, "ada");
        // Creating the server, the invite and the joins add nothing to this sum. All 15 fit on a
        // page of the default size, so there is no cursor to a further one.
        QCOMPARE(all.body["entries"].size(), size_t(15)); // 4 roles made, 5 given, a ban, 5 nicknames
        QVERIFY(!all.body.contains("next_before"));
    }
};

VEBRIN_TEST(TestLocalSvcRankRules)
#include "rank_rules_test.moc"
