// The local service's soundboard blocks: who may block a member's sounds (the owner, an
// administrator, a soundboard manager, one who may mute members) and who is refused (a member
// without those rights, a non-member), whom nobody blocks (oneself, the owner, a non-member), and
// the blocked members in the soundboard's state for those who may see them.
#include "localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;

// Each row builds a whole community, sends one block request as the actor and then reads the
// soundboard's state through three pairs of eyes: the owner, a member without the rights, and gus.
// The roles must be assigned before the request, since they decide its outcome. A block that
// succeeded is lifted again by the same actor, so granting and lifting need the same rights.
class TestLocalSvcSoundboardBlocks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blocks_data()
    {
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        const QByteArray block(R"({"blocked":true})");
        // The actors differ by role, set in blocks(); the target is gus, a member without a role,
        // except where the target itself is the reason for the refusal.
        QTest::newRow("the owner") << "ada" << "gus" << block << 200 << "";
        QTest::newRow("an administrator") << "bea" << "gus" << block << 200 << "";
        QTest::newRow("a soundboard manager") << "cal" << "gus" << block << 200 << "";
        QTest::newRow("one who may mute members") << "dan" << "gus" << block << 200 << "";
        QTest::newRow("a member without the rights") << "eve" << "gus" << block << 403 << "MISSING_PERMISSION";
        QTest::newRow("a non-member") << "fay" << "gus" << block << 403 << "NOT_A_MEMBER";
        // Bea is an administrator and may block others, so the refusal comes from the target being
        // the owner.
        QTest::newRow("the owner is not blocked") << "bea" << "ada" << block << 403 << "CANNOT_TARGET_OWNER";
        QTest::newRow("nor oneself") << "cal" << "cal" << block << 400 << "CANNOT_TARGET_SELF";
        // The code is the same as for a non-member actor; the status tells them apart: 403 when
        // the caller is outside, 404 when the target is.
        QTest::newRow("nor a non-member") << "ada" << "fay" << block << 404 << "NOT_A_MEMBER";
        // An empty object must be refused, not read as a block or as its lifting.
        QTest::newRow("without the new state") << "ada" << "gus" << QByteArray("{}") << 400 << "FIELD_REQUIRED";
    }
    void blocks()
    {
        QFETCH(QString, actor);
        QFETCH(QString, target);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        ServiceFixture fx;
        QHash<QString, Account> people;
        // Everyone gets an account, fay too, since a row needs her token as actor or her id as
        // target.
        for (const char *name : {"ada", "bea", "cal", "dan", "eve", "fay", "gus"})
            people.insert(QLatin1String(name), fx.signUp(QLatin1String(name)));
        const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                    Json{{"name", "Room"}, {"api_url", ""}, {"is_public", false}}, people["ada"].access);
        const QString api = *json::text(created.body["server"]["api_url"]);
        const Raw invite = request("POST", api + QStringLiteral("/invites"), Json::object(), people["ada"].access);
        // Fay is left out and so stays a non-member; ada belongs as the owner and needs no invite.
        for (const char *name : {"bea", "cal", "dan", "eve", "gus"})
            request("POST", api + QStringLiteral("/members/join"), Json{{"code", invite.body["code"]}},
                    people[QLatin1String(name)].access);
        // Creates a role with the given bits plus 0x1 and then assigns it to the member. Both
        // requests are made by the owner.
        const auto grant = [&](const char *who, qint64 bits) {
            const QString role = *json::text(
                request("POST", api + QStringLiteral("/roles"), Json{{"name", who}, {"permissions", bits | 0x1}},
                        people["ada"].access)
                    .body["id"]);
            request("PUT", api + QStringLiteral("/members/%1/roles/%2").arg(fx.userId(people[QLatin1String(who)]), role),
                    std::nullopt, people["ada"].access);
        };
        // Bea, cal and dan get one deciding bit each, so a 200 shows that this bit is enough by
        // itself.
        grant("bea", 0x40);
        grant("cal", 0x100000);
        grant("dan", 0x200);
        // Eve's role comes to 0x80421 with the added 0x1. It holds none of 0x40, 0x200 and
        // 0x100000, so she has several rights but not one that allows blocking.
        grant("eve", 0x20 | 0x400 | 0x80000);

        const QString targetId = fx.userId(people[target]);
        const Raw answer = request("PUT", api + QStringLiteral("/soundboard/blocks/") + targetId, *json::parse(body),
                                   people[actor].access);
        QCOMPARE(answer.status, status);
        // A successful answer need not have a code: a missing member gives an empty text, which
        // matches the empty code of the 200 rows.
        const Json *answerCode = json::member(answer.body, "code");
        QCOMPARE(answerCode ? json::text(*answerCode).value_or(QString()) : QString(), code);

        // The blocked members as the owner and a plain member read them, and the member's own block.
        const auto blockedBy = [&](const char *who) {
            QStringList ids;
            const Raw state =
                request("GET", api + QStringLiteral("/soundboard"), std::nullopt, people[QLatin1String(who)].access);
            for (const Json &id : state.body["blocked_users"])
                ids << *json::text(id);
            return ids;
        };
        // After a refusal the list must stay empty, so a request that was refused but still saved
        // would fail.
        const QStringList expected = status == 200 ? QStringList{targetId} : QStringList{};
        QCOMPARE(blockedBy("ada"), expected);
        // Eve's list is empty even in the rows where gus is blocked, because the names are shown
        // only to those with the rights.
        QCOMPARE(blockedBy("eve"), QStringList{});
        const Raw own = request("GET", api + QStringLiteral("/soundboard"), std::nullopt, people["gus"].access);
        // Gus learns of his own block through a separate flag. The target is part of the condition
        // so that a row blocking someone else would expect false here.
        QCOMPARE(own.body["blocked"], Json(status == 200 && target == QLatin1String("gus")));
        if (status == 200) {
            QCOMPARE(request("PUT", api + QStringLiteral("/soundboard/blocks/") + targetId, Json{{"blocked", false}},
                             people[actor].access)
                         .status,
                     200);
            // The list is read again because the 200 alone does not show that the block is gone.
            QCOMPARE(blockedBy("ada"), QStringList{});
        }
    }
};

VEBRIN_TEST(TestLocalSvcSoundboardBlocks)
#include "soundboard_blocks_test.moc"
