// Member, timeout, role, ban, invite and audit log records.
#include <QtTest>

#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/models/audit_log.h"
#include "core/models/ban.h"
#include "core/models/invite.h"
#include "core/models/member.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "records_check.h"
#include "test_context.h"
#include "test_registry.h"

using recordcheck::parse;

namespace {
Json writtenMemberRecords(const QString &kind, const Json &in)
{
    if (kind == QLatin1String("member"))
        return Member::fromJson(in).toJson();
    if (kind == QLatin1String("role"))
        return Role::fromJson(in).toJson();
    if (kind == QLatin1String("ban"))
        return Ban::fromJson(in).toJson();
    return Invite::fromJson(in).toJson();
}
Member member(const QByteArray &text)
{
    return Member::fromJson(parse(text));
}
} // namespace

class TestMemberRecords : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void parse_data();
    void parse();
    void roundTrip_data();
    void roundTrip();
    void timeoutRule();
    void timeoutParse_data();
    void timeoutParse();
    void timeoutClock();
    void effectiveName();
    void effectiveAvatarUrl();
    void wornHat();
    void identity();
    void auditEntry();
    void auditPage();
};

void TestMemberRecords::cleanup()
{
    testsupport::app().setClock({});
}

void TestMemberRecords::parse_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected"); // keys of toJson; empty: the parse fails

    QTest::newRow("member defaults")
        << "member" << QByteArray(R"({})")
        << QByteArray(R"({"id":"","user_id":"","nickname":null,"avatar_url":null,"joined_at":"","worn_hat_id":null,)"
                      R"("roles":[],"profiles":"<absent>","role":"member","is_bot":false,"bot_online":false,)"
                      R"("timed_out_until":"<absent>"})");
    QTest::newRow("member id wins") << "member" << QByteArray(R"({"member_id":"m1","id":"x"})")
                                    << QByteArray(R"({"id":"m1"})");
    QTest::newRow("id alone") << "member" << QByteArray(R"({"member_id":null,"id":"x"})")
                              << QByteArray(R"({"id":"x"})");
    QTest::newRow("member id number fails") << "member" << QByteArray(R"({"member_id":5,"id":"x"})") << QByteArray();
    QTest::newRow("empty profiles object") << "member" << QByteArray(R"({"profiles":{},"profile":{"id":"u1"}})")
                                           << QByteArray(R"({"profiles":"<absent>"})");
    QTest::newRow("profile second key") << "member"
                                        << QByteArray(R"({"profiles":null,"profile":{"id":"u1","username":"ana"}})")
                                        << QByteArray(R"({"profiles":{"id":"u1","username":"ana"}})");
    QTest::newRow("profiles array") << "member" << QByteArray(R"({"profiles":[1],"profile":{"id":"u1"}})")
                                    << QByteArray(R"({"profiles":"<absent>"})");
    QTest::newRow("profile breaking its rules fails")
        << "member" << QByteArray(R"({"profiles":{"id":"u1","username":7}})") << QByteArray();
    QTest::newRow("admin is not owner") << "member" << QByteArray(R"({"role":"admin"})")
                                        << QByteArray(R"({"role":"member"})");
    QTest::newRow("owner") << "member" << QByteArray(R"({"role":"owner"})") << QByteArray(R"({"role":"owner"})");
    QTest::newRow("role number") << "member" << QByteArray(R"({"role":1})") << QByteArray(R"({"role":"member"})");
    QTest::newRow("bot flags") << "member" << QByteArray(R"({"is_bot":true,"bot_online":false})")
                               << QByteArray(R"({"is_bot":true,"bot_online":false})");
    QTest::newRow("bot flag text fails") << "member" << QByteArray(R"({"is_bot":"yes"})") << QByteArray();
    QTest::newRow("bot online number fails") << "member" << QByteArray(R"({"bot_online":1})") << QByteArray();
    QTest::newRow("nickname number fails") << "member" << QByteArray(R"({"nickname":3})") << QByteArray();
    QTest::newRow("roles not objects fails") << "member" << QByteArray(R"({"roles":["r1"]})") << QByteArray();
    QTest::newRow("role breaking its rules fails")
        << "member" << QByteArray(R"({"roles":[{"position":1.5}]})") << QByteArray();
    QTest::newRow("unparsable timeout") << "member" << QByteArray(R"({"timed_out_until":"soon"})")
                                        << QByteArray(R"({"timed_out_until":"<absent>"})");
    QTest::newRow("timeout with offset") << "member"
                                         << QByteArray(
                                                R"({"timed_out_until":"2025-03-01T14:00:00+02:00","reason":"spam"})")
                                         << QByteArray(R"({"timed_out_until":"2025-03-01T12:00:00.000Z"})");

    QTest::newRow("role defaults")
        << "role" << QByteArray(R"({"id":"r1"})")
        << QByteArray(R"({"id":"r1","name":"","color":"","position":0,"permissions":0,"is_default":false,)"
                      R"("hat_id":null,"icon_url":null,"created_at":null})");
    QTest::newRow("role empty hat and icon")
        << "role" << QByteArray(R"({"hat_id":"","icon_url":""})") << QByteArray(R"({"hat_id":null,"icon_url":null})");
    QTest::newRow("role default text is not default")
        << "role" << QByteArray(R"({"is_default":"true"})") << QByteArray(R"({"is_default":false})");
    QTest::newRow("role permissions real fails") << "role" << QByteArray(R"({"permissions":64.0})") << QByteArray();
    QTest::newRow("role hat number fails") << "role" << QByteArray(R"({"hat_id":3})") << QByteArray();

    QTest::newRow("ban defaults") << "ban" << QByteArray(R"({})")
                                  << QByteArray(
                                         R"({"id":"","user_id":"","reason":null,"banned_by":"","created_at":""})");
    QTest::newRow("ban reason number fails") << "ban" << QByteArray(R"({"reason":1})") << QByteArray();

    QTest::newRow("invite no limits")
        << "invite" << QByteArray(R"({"id":"i1","code":"abc","max_uses":null,"expires_at":null})")
        << QByteArray(R"({"id":"i1","code":"abc","created_by":"","max_uses":null,"uses":0,"expires_at":null,)"
                      R"("created_at":""})");
    QTest::newRow("invite uses real fails") << "invite" << QByteArray(R"({"uses":1.0})") << QByteArray();
    QTest::newRow("invite max uses text fails") << "invite" << QByteArray(R"({"max_uses":"5"})") << QByteArray();
}

void TestMemberRecords::parse()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    recordcheck::checkParsed([&kind](const Json &in) { return writtenMemberRecords(kind, in); }, input, expected);
}

void TestMemberRecords::roundTrip_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("member")
        << "member"
        << QByteArray(R"({"id":"m1","user_id":"u1","nickname":"Nick","avatar_url":"/a.png","joined_at":"2024-01-01",)"
                      R"("worn_hat_id":"h","roles":[{"id":"r1","name":"Mod","color":"#112233","position":2,)"
                      R"("permissions":64,"is_default":false,"hat_id":"crown","icon_url":"/i.png",)"
                      R"("created_at":"2024-01-01"}],"profiles":{"id":"u1","username":"ana"},"role":"owner",)"
                      R"("is_bot":true,"bot_online":true,"timed_out_until":"2025-03-01T12:00:00.250Z"})");
    QTest::newRow("role") << "role"
                          << QByteArray(R"({"id":"r1","name":"Mod","color":"","position":1,"permissions":67108863,)"
                                        R"("is_default":true,"hat_id":null,"icon_url":null,"created_at":null})");
    QTest::newRow("ban") << "ban"
                         << QByteArray(R"({"id":"b1","user_id":"u1","reason":"spam","banned_by":"u2",)"
                                       R"("created_at":"2024-01-01"})");
    QTest::newRow("invite") << "invite"
                            << QByteArray(R"({"id":"i1","code":"abc","created_by":"u1","max_uses":5,"uses":2,)"
                                          R"("expires_at":"2025-01-01","created_at":"2024-01-01"})");
}

void TestMemberRecords::roundTrip()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, input);
    const Json in = recordcheck::parse(input);
    const Json out = writtenMemberRecords(kind, in);
    // The embedded profile is written in full by its own record; compare it through that record.
    Json expected = in;
    if (kind == QLatin1String("member"))
        expected["profiles"] = User::fromJson(in["profiles"]).toJson();
    QCOMPARE(recordcheck::show(out), recordcheck::show(expected));
    QCOMPARE(recordcheck::show(writtenMemberRecords(kind, out)), recordcheck::show(out));
}

void TestMemberRecords::timeoutRule()
{
    // "timed_out_until" null: the member object's own "until" and "reason" give the timeout.
    const Member own = member(R"({"timed_out_until":null,"until":"2025-03-01T12:00:00Z","reason":"spam"})");
    QVERIFY(own.timeout().has_value());
    QCOMPARE(own.timeout()->reason(), QStringLiteral("spam"));
    QVERIFY(own.timeout()->isAutomatic());
    // "timed_out_until" present: its value alone, no reason.
    const Member given = member(R"({"timed_out_until":"2025-03-01T12:00:00Z","reason":"rude"})");
    QCOMPARE(given.timeout()->reason(), QString());
    QVERIFY(!given.timeout()->isAutomatic());
    // Written back, only the end time survives.
    const Member back = Member::fromJson(own.toJson());
    QCOMPARE(back.timeout()->until(), own.timeout()->until());
    QCOMPARE(back.timeout()->reason(), QString());
    QVERIFY(!member(R"({"timed_out_until":42})").timeout());
}

void TestMemberRecords::timeoutParse_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("untilUtc"); // ISO text, or "none"
    QTest::addColumn<QString>("reason");
    QTest::newRow("offset") << QByteArray(R"({"until":"2025-03-01T12:00:00+02:00"})") << "2025-03-01T10:00:00.000Z"
                            << "";
    QTest::newRow("reason number") << QByteArray(R"({"until":"2025-03-01T12:00:00Z","reason":5})")
                                   << "2025-03-01T12:00:00.000Z"
                                   << "5";
    QTest::newRow("empty until") << QByteArray(R"({"until":""})") << "none"
                                 << "";
    QTest::newRow("null until") << QByteArray(R"({"until":null,"reason":"x"})") << "none"
                                << "";
    QTest::newRow("not a date") << QByteArray(R"({"until":"tomorrow"})") << "none"
                                << "";
    QTest::newRow("not an object") << QByteArray(R"("2025-03-01T12:00:00Z")") << "none"
                                   << "";
}

void TestMemberRecords::timeoutParse()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, untilUtc);
    QFETCH(QString, reason);
    const auto t = MemberTimeout::tryParse(recordcheck::parse(input));
    QCOMPARE(t ? t->until().toString(Qt::ISODateWithMs) : QStringLiteral("none"), untilUtc);
    if (t) {
        QCOMPARE(t->reason(), reason);
        QCOMPARE(t->until().timeSpec(), Qt::UTC);
    }
}

void TestMemberRecords::timeoutClock()
{
    const QDateTime now(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    const qint64 at = now.toMSecsSinceEpoch();
    const MemberTimeout future(now.addSecs(90), {});
    QCOMPARE(future.remaining(at), std::chrono::milliseconds(90000));
    QVERIFY(!future.hasExpired(at));
    const MemberTimeout past(now.addSecs(-5), {});
    QCOMPARE(past.remaining(at), std::chrono::milliseconds(0));
    QVERIFY(past.hasExpired(at));
}

void TestMemberRecords::effectiveName()
{
    QCOMPARE(member(R"({"nickname":"","profiles":{"id":"u","username":"ana"}})").effectiveName(),
             QStringLiteral("ana"));
    QCOMPARE(member(R"({"nickname":"Nick","profiles":{"id":"u","username":"ana"}})").effectiveName(),
             QStringLiteral("Nick"));
    QCOMPARE(member(R"({"profiles":{"id":"u","username":"ana","display_name":""}})").effectiveName(), QString());
    QCOMPARE(member(R"({"profiles":{"id":"u","username":"ana","display_name":"Ana B"}})").effectiveName(),
             QStringLiteral("Ana B"));
    QCOMPARE(member(R"({})").effectiveName(), i18n::tr(QStringLiteral("user")));
}

void TestMemberRecords::effectiveAvatarUrl()
{
    const QString server = QStringLiteral("https://den.example");
    const auto profile = QByteArray(R"("profiles":{"id":"u","username":"a","avatar_url":"https:\/\/cdn.x/p.png"})");
    QCOMPARE(member("{" + profile + "}").effectiveAvatarUrl(server), std::optional<QString>("https://cdn.x/p.png"));
    QCOMPARE(member(R"({"avatar_url":"","profiles":{"id":"u"}})").effectiveAvatarUrl(server), std::nullopt);
    QCOMPARE(member(R"({})").effectiveAvatarUrl(server), std::nullopt);
    QCOMPARE(member(R"({"avatar_url":"https:\/\/den.x/m.png",)" + profile + "}").effectiveAvatarUrl(server),
             std::optional<QString>("https://den.x/m.png"));
    QCOMPARE(member(R"({"avatar_url":"uploads/m.png"})").effectiveAvatarUrl(server),
             std::optional<QString>("https://den.example/uploads/m.png"));
    QCOMPARE(member(R"({"avatar_url":"/uploads/m.png"})").effectiveAvatarUrl(server),
             std::optional<QString>("https://den.example/uploads/m.png"));
}

void TestMemberRecords::wornHat()
{
    const QString hat = cosmetics::catalogIds(cosmetics::CatalogKind::hat).value(0);
    QVERIFY(!hat.isEmpty());
    const QByteArray roles =
        R"("roles":[{"id":"a","position":1,"hat_id":"low"},{"id":"b","position":5,"hat_id":"top"},)"
        R"({"id":"c","position":9}])";
    // The profile's catalogue hat wins over every role hat.
    QCOMPARE(member(R"({"profiles":{"id":"u","worn_hat_id":")" + hat.toUtf8() + R"("},)" + roles + "}").wornHat(),
             std::optional<QString>(hat));
    // A profile hat the catalogue lacks falls back to the roles: the chosen one when granted...
    QCOMPARE(
        member(R"({"profiles":{"id":"u","worn_hat_id":"no-such-hat"},"worn_hat_id":"low",)" + roles + "}").wornHat(),
        std::optional<QString>("low"));
    // ...the highest granted one when the choice is not granted or missing...
    QCOMPARE(member(R"({"worn_hat_id":"gone",)" + roles + "}").wornHat(), std::optional<QString>("top"));
    QCOMPARE(member("{" + roles + "}").wornHat(), std::optional<QString>("top"));
    // ...and none when the member chose no hat.
    QCOMPARE(member(R"({"worn_hat_id":"",)" + roles + "}").wornHat(), std::nullopt);
    QCOMPARE(member(R"({"worn_hat_id":"x"})").wornHat(), std::nullopt);
}

void TestMemberRecords::identity()
{
    const Member a = member(R"({"id":"m1","user_id":"u1","nickname":"A"})");
    const Member b = member(R"({"id":"m2","user_id":"u1"})");
    QVERIFY(a == b); // by user id
    QCOMPARE(qHash(a), qHash(b));
    QVERIFY(!(a == member(R"({"id":"m1","user_id":"u2"})")));
    QCOMPARE(a.toString(), QStringLiteral("Member(userId: u1, nickname: A)"));
    QCOMPARE(Role::fromJson(recordcheck::parse(R"({"id":"r","name":"Mod"})")).toString(),
             QStringLiteral("Role(id: r, name: Mod)"));
    QVERIFY(Role::fromJson(recordcheck::parse(R"({"id":"r","name":"A"})")) ==
            Role::fromJson(recordcheck::parse(R"({"id":"r","name":"B"})")));
    QCOMPARE(Ban::fromJson(recordcheck::parse(R"({"user_id":"u9"})")).toString(), QStringLiteral("Ban(userId: u9)"));
    QCOMPARE(Invite::fromJson(recordcheck::parse(R"({"code":"abc","uses":3})")).toString(),
             QStringLiteral("Invite(code: abc, uses: 3)"));
}

void TestMemberRecords::auditEntry()
{
    const auto e = AuditEntry::fromJson(
        recordcheck::parse(R"({"id":42,"actor_id":"u1","action":"ban","target_type":"","target_id":7,)"
                           R"("target_name":null,"details":{"reason":"spam","days":[1,2]},)"
                           R"("created_at":"2025-03-01T12:00:00Z"})"));
    QCOMPARE(e.id(), QStringLiteral("42"));
    QCOMPARE(e.action(), QStringLiteral("ban"));
    QCOMPARE(e.targetType(), std::nullopt);
    QCOMPARE(e.targetId(), std::optional<QString>("7"));
    QCOMPARE(e.targetName(), std::nullopt);
    QCOMPARE(recordcheck::show(e.details()), QStringLiteral(R"({"reason":"spam","days":[1,2]})"));
    QCOMPARE(e.createdAt().toUTC(), QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC));
    QCOMPARE(e.createdAt().timeSpec(), Qt::LocalTime);

    const auto odd = AuditEntry::fromJson(recordcheck::parse(R"({"created_at":"yesterday","details":[1]})"));
    QCOMPARE(odd.createdAt().toMSecsSinceEpoch(), 0);
    QCOMPARE(odd.id(), QString());
    QVERIFY(odd.details().is_object() && odd.details().empty());
    QCOMPARE(AuditEntry::fromJson(Json::object()).createdAt().toMSecsSinceEpoch(), 0);
}

void TestMemberRecords::auditPage()
{
    const auto page =
        AuditPage::fromJson(recordcheck::parse(R"({"entries":[1,{"id":"e1","action":"kick"},"x"],"next_before":""})"));
    QCOMPARE(page.entries().size(), 1);
    QCOMPARE(page.entries()[0].action(), QStringLiteral("kick"));
    QCOMPARE(page.nextBefore(), std::nullopt);
    QCOMPARE(AuditPage::fromJson(recordcheck::parse(R"({"next_before":12345})")).nextBefore(),
             std::optional<QString>("12345"));
    QVERIFY(AuditPage::fromJson(recordcheck::parse(R"({"entries":null})")).entries().isEmpty());
    QVERIFY_THROWS_EXCEPTION(RecordParseError, AuditPage::fromJson(recordcheck::parse(R"({"entries":{}})")));
}

VEBRIN_TEST(TestMemberRecords)
#include "member_records_test.moc"
