// The member pane's rows from a member list: grouping (online with busy and away, offline by last
// seen with unknown times last and ties in input order, bots apart), the viewer filter, the
// moderation rule on every row with the ladder read once, and the signatures that tell a view
// which rows to repaint.
#include <QtTest>

#include "clocked_peer_session.h"
#include "core/base/json.h"
#include "core/members/member_rows.h"
#include "core/utils/format/status_helper.h"
#include "test_registry.h"

using namespace member_rows;
using testsupport::isoAt;
using testsupport::kBaseMs;

namespace {

const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(kBaseMs, Qt::UTC);

// A member; `seenAgoS` < 0 leaves "last_seen" out, `status` is the profile's.
Member member(const char *id, const char *status, qint64 seenAgoS, Json extra = Json::object())
{
    Json profile{{"id", id}, {"username", id}, {"status", status}};
    if (seenAgoS >= 0)
        profile["last_seen"] = isoAt(kBaseMs - seenAgoS * 1000).toStdString();
    Json m{{"user_id", id}, {"profiles", profile}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        m[it.key()] = it.value();
    return Member::fromJson(m);
}

QStringList keys(const QList<Row> &rows)
{
    QStringList out;
    for (const Row &r : rows)
        out << r.key;
    return out;
}

QStringList ids(const QList<Member> &members)
{
    QStringList out;
    for (const Member &m : members)
        out << m.userId();
    return out;
}

Json role(const char *id, int position, const char *color = "", bool isDefault = false)
{
    return Json{{"id", id}, {"position", position}, {"color", color}, {"is_default", isDefault}};
}

} // namespace

class TestMemberRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void grouping()
    {
        const QList<Member> members{
            member("yesterday", "online", 26 * 3600), member("away", "away", 10),
            member("unknown1", "online", -1),         member("five_min", "online", 5 * 60),
            member("busy", "busy", 10),               member("bot", "offline", -1, Json{{"is_bot", true}}),
            member("invisible", "invisible", 10),     member("unknown2", "offline", -1),
            member("tie1", "offline", 3600),          member("tie2", "offline", 3600)};
        const Buckets b = splitMembers(members, kNow);
        QCOMPARE(ids(b.online), (QStringList{"away", "busy"}));
        // "invisible" was seen 10 s ago and so comes first; unknown times last, in input order.
        QCOMPARE(ids(b.offline),
                 (QStringList{"invisible", "five_min", "tie1", "tie2", "yesterday", "unknown1", "unknown2"}));
        QCOMPARE(ids(b.bots), QStringList{"bot"});
    }

    void ownStatusOnOwnRow()
    {
        const QList<Member> members{member("me", "offline", 600), member("u2", "online", 10)};
        const Buckets b = splitMembers(members, kNow, QStringLiteral("me"), QStringLiteral("busy"));
        QCOMPARE(ids(b.online), (QStringList{"me", "u2"}));
    }

    void viewers_data()
    {
        QTest::addColumn<int>("state"); // 0 everyone, 1 a set, 2 nobody (no set), 3 an empty set
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("everyone") << 0 << QStringList{"a", "b", "c"};
        QTest::newRow("a set") << 1 << QStringList{"a", "c"};
        QTest::newRow("no set: nobody") << 2 << QStringList{};
        QTest::newRow("an empty set") << 3 << QStringList{};
    }
    void viewers()
    {
        QFETCH(int, state);
        QFETCH(QStringList, shown);
        const QList<Member> members{member("a", "online", 10), member("b", "online", 10), member("c", "online", 10)};
        const ViewerFilter filter = state == 0   ? ViewerFilter::all()
                                    : state == 1 ? ViewerFilter::only({"a", "c", "ghost"})
                                    : state == 2 ? ViewerFilter::nobody()
                                                 : ViewerFilter::only({});
        QCOMPARE(ids(filterByChannelAccess(members, filter)), shown);
        Input in{members, filter, kNow, QStringLiteral("a"), std::nullopt};
        QCOMPARE(buildRows(in).shown, int(shown.size()));
    }

    void headingsOnlyForGroupsWithMembers()
    {
        Input in;
        in.now = kNow;
        in.members = {member("b1", "online", 10, Json{{"is_bot", true}, {"bot_online", true}}),
                      member("b2", "offline", -1, Json{{"is_bot", true}})};
        const Rows rows = buildRows(in);
        QCOMPARE(keys(rows.rows), (QStringList{"hdr_bots", "bot_b1", "bot_b2"}));
        QCOMPARE(rows.rows.first().count, 2);
        QCOMPARE(rows.rows.at(1).status, QStringLiteral("online"));
        QCOMPARE(rows.rows.at(2).status, QStringLiteral("offline"));
        in.members << member("p", "online", 10) << member("q", "offline", 600);
        QCOMPARE(keys(buildRows(in).rows),
                 (QStringList{"hdr_online", "on_p", "hdr_offline", "off_q", "hdr_bots", "bot_b1", "bot_b2"}));
    }

    // The pet under its own heading between the online and the offline members, whatever groups
    // there are around it; the index agrees with the whole build, and its look signs its row.
    void petBetweenOnlineAndOffline_data()
    {
        QTest::addColumn<QStringList>("people"); // "on", "off", "bot"
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("both groups") << QStringList{"on", "off"}
                                     << QStringList{"hdr_online", "on_p1",       "pet_section",
                                                    "pet",        "hdr_offline", "off_p2"};
        QTest::newRow("only offline") << QStringList{"off"}
                                      << QStringList{"pet_section", "pet", "hdr_offline", "off_p1"};
        QTest::newRow("only online and bots")
            << QStringList{"on", "bot"}
            << QStringList{"hdr_online", "on_p1", "pet_section", "pet", "hdr_bots", "bot_p2"};
        QTest::newRow("nobody") << QStringList{} << QStringList{"pet_section", "pet"};
    }
    void petBetweenOnlineAndOffline()
    {
        QFETCH(QStringList, people);
        QFETCH(QStringList, keys);
        Input in;
        in.now = kNow;
        for (int i = 0; i < people.size(); ++i) {
            const QByteArray id = "p" + QByteArray::number(i + 1);
            const QString &kind = people.at(i);
            in.members << (kind == QLatin1String("bot") ? member(id, "online", 10, Json{{"is_bot", true}})
                                                        : member(id, kind == QLatin1String("on") ? "online" : "offline",
                                                                 kind == QLatin1String("on") ? 10 : 600));
        }
        PetRow pet;
        pet.name = QStringLiteral("Miso");
        pet.food = 40;
        in.pet = pet;
        const Rows whole = buildRows(in);
        QCOMPARE(::keys(whole.rows), keys);
        QCOMPARE(whole.shown, int(people.size())); // the pet is no member in the count
        Index index(in.members, ViewerFilter::all(), kNow);
        index.setPet(pet);
        QCOMPARE(index.rowCount(), int(keys.size()));
        for (int row = 0; row < index.rowCount(); ++row) {
            QCOMPARE(index.keyAt(row), keys.at(row));
            QCOMPARE(index.signatureAt(row), whole.rows.at(row).signature);
            QCOMPARE(index.isPetRow(row), keys.at(row) == QLatin1String("pet"));
            QCOMPARE(index.isHeading(row),
                     keys.at(row).startsWith(QLatin1String("hdr_")) || keys.at(row) == QLatin1String("pet_section"));
            if (const int entry = index.entryOf(row); entry >= 0)
                QCOMPARE(index.rowOfEntry(entry), row);
        }
        const int petRow = int(keys.indexOf(QStringLiteral("pet")));
        const Row r = index.rowAt(petRow);
        QCOMPARE(r.kind, Row::Kind::pet);
        QCOMPARE(r.pet, pet);
        QVERIFY(index.shapeAt(petRow) != 0);
        // Its food moves its signature; no pet, no section.
        PetRow fed = pet;
        fed.food = 41;
        index.setPet(fed);
        QVERIFY(index.signatureAt(petRow) != whole.rows.at(petRow).signature);
        index.setPet(std::nullopt);
        QVERIFY(!::keys(buildRows(Input{in.members, ViewerFilter::all(), kNow, {}, {}, {}}).rows)
                     .contains(QStringLiteral("pet")));
        QCOMPARE(index.rowCount(), int(keys.size()) - 2);
    }

    // The ladder of the unfiltered list decides each row, even when the viewer filter hides the
    // user's own row.
    void ladderOnRows_data()
    {
        QTest::addColumn<QString>("self");
        QTest::addColumn<QStringList>("actable");
        // owner o (no roles); mod 5; mod2 5; helper 3.9 read as 3; plain only the default role.
        QTest::newRow("the owner") << "o" << QStringList{"mod", "mod2", "helper", "plain"};
        QTest::newRow("a moderator: equal tops are out") << "mod" << QStringList{"helper", "plain"};
        QTest::newRow("a helper") << "helper" << QStringList{"plain"};
        QTest::newRow("only the default role (-1)") << "plain" << QStringList{};
        QTest::newRow("absent from the list") << "ghost" << QStringList{};
    }
    void ladderOnRows()
    {
        QFETCH(QString, self);
        QFETCH(QStringList, actable);
        const Json everyone = role("e", 0, "", true);
        Input in;
        in.now = kNow;
        in.selfId = self;
        in.members = {member("o", "online", 10, Json{{"role", "owner"}, {"roles", Json::array({everyone})}}),
                      member("mod", "online", 10, Json{{"roles", Json::array({everyone, role("m", 5, "#E74C3C")})}}),
                      member("mod2", "online", 10, Json{{"roles", Json::array({role("m", 5)})}}),
                      member("helper", "online", 10, Json{{"roles", Json::array({role("h", 3, "#3498DB")})}}),
                      member("plain", "online", 10, Json{{"roles", Json::array({everyone})}})};
        // The user's own row is not shown, the rule still knows their rank.
        QSet<QString> visible{"o", "mod", "mod2", "helper", "plain"};
        visible.remove(self);
        in.viewers = ViewerFilter::only(visible);
        QStringList got;
        for (const Row &r : buildRows(in).rows)
            if (r.kind == Row::Kind::member && r.canAct)
                got << r.userId;
        QCOMPARE(got, actable);
    }

    void rowFacts()
    {
        Input in;
        in.now = kNow;
        in.members = {member("a", "online", 10,
                             Json{{"nickname", "Ace"}, {"profiles", Json{{"id", "a"}, {"display_name", "Ada"},
                                                                         {"status", "online"},
                                                                         {"last_seen", isoAt(kBaseMs).toStdString()}}},
                                  {"roles", Json::array({role("lo", 1, "#2ECC71"), role("hi", 4, "#9B59B6"),
                                                         role("top", 9, "")})},
                                  {"timed_out_until", isoAt(kBaseMs + 60000).toStdString()}})};
        const Row r = buildRows(in).rows.at(1);
        QCOMPARE(r.name, QStringLiteral("Ada")); // the person's own name, not the nickname
        QCOMPARE(r.roleColor, QStringLiteral("#9B59B6")); // the highest role that has a colour
        QVERIFY(r.timedOut);
    }

    void changes()
    {
        Input in;
        in.now = kNow;
        in.members = {member("a", "online", 10), member("b", "online", 10), member("c", "offline", 600)};
        const Rows before = buildRows(in);
        QVERIFY(!changedRows(before.rows, buildRows(in).rows).any());

        // b goes offline, c comes online, d joins.
        in.members = {member("a", "online", 10), member("b", "offline", 600), member("c", "online", 10),
                      member("d", "online", 10)};
        const Changes c = changedRows(before.rows, buildRows(in).rows);
        QCOMPARE(c.added, (QStringList{"on_c", "on_d", "off_b"}));
        QCOMPARE(c.removed, (QStringList{"on_b", "off_c"}));
        QCOMPARE(c.changed, (QStringList{"hdr_online"})); // its count went from 2 to 3

        // A name change alone changes one row's signature, nothing else.
        QList<Member> renamed = in.members;
        renamed[0] = member("a", "online", 10, Json{{"profiles", Json{{"id", "a"}, {"display_name", "Alpha"},
                                                                       {"status", "online"},
                                                                       {"last_seen", isoAt(kBaseMs).toStdString()}}}});
        Input again = in;
        again.members = renamed;
        const Changes one = changedRows(buildRows(in).rows, buildRows(again).rows);
        QCOMPARE(one.changed, QStringList{"on_a"});
        QVERIFY(one.added.isEmpty() && one.removed.isEmpty() && !one.reordered);
    }

    void reorderIsNoticed()
    {
        Input in;
        in.now = kNow;
        in.members = {member("x", "offline", 600), member("y", "offline", 1200)};
        const Rows before = buildRows(in);
        in.members = {member("x", "offline", 1800), member("y", "offline", 1200)};
        const Changes c = changedRows(before.rows, buildRows(in).rows);
        QVERIFY(c.reordered);
        QVERIFY(c.added.isEmpty() && c.removed.isEmpty());
    }

    // The pass reads the store's records, not the profiles: it must still show what the profile's
    // own rules give (a status that holds while last seen at most 120 s ago, a game only while that
    // status is not offline and its update at most 12 h old), the user's own choice on their row,
    // and a row shape that follows the game line.
    void passFollowsTheProfileRules_data()
    {
        QTest::addColumn<QString>("word");   // the profile's status
        QTest::addColumn<int>("seenAgoS");   // -1: no last seen
        QTest::addColumn<QString>("game");   // the activity name; empty: none
        QTest::addColumn<QString>("gameAt"); // "" none, "unreadable", else seconds ago
        QTest::addColumn<QString>("own");    // the user's own choice; empty: none
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("playing");
        QTest::newRow("fresh at 120 s") << "online" << 120 << "Chess" << "60" << "" << "online" << true << true;
        QTest::newRow("stale at 121 s") << "online" << 121 << "Chess" << "60" << "" << "offline" << false << false;
        QTest::newRow("no last seen") << "busy" << -1 << "" << "" << "" << "offline" << false << false;
        QTest::newRow("another word") << "invisible" << 10 << "Chess" << "" << "" << "invisible" << false << true;
        QTest::newRow("offline word") << "offline" << 10 << "Chess" << "" << "" << "offline" << false << false;
        QTest::newRow("game 12 h old") << "away" << 10 << "Chess" << "43200" << "" << "away" << true << true;
        QTest::newRow("game 12 h 1 s old") << "away" << 10 << "Chess" << "43201" << "" << "away" << true << false;
        QTest::newRow("unreadable update") << "online" << 10 << "Chess" << "unreadable" << "" << "online" << true
                                           << true;
        QTest::newRow("blank game") << "online" << 10 << " 　 " << "" << "" << "online" << true << false;
        QTest::newRow("own choice, stale profile") << "offline" << 600 << "Chess" << "" << "busy" << "busy" << true
                                                   << false;
        QTest::newRow("own odd word") << "online" << 10 << "Chess" << "" << "invisible" << "invisible" << false
                                      << true;
    }
    void passFollowsTheProfileRules()
    {
        QFETCH(QString, word);
        QFETCH(int, seenAgoS);
        QFETCH(QString, game);
        QFETCH(QString, gameAt);
        QFETCH(QString, own);
        QFETCH(QString, status);
        QFETCH(bool, online);
        QFETCH(bool, playing);
        Json profile{{"id", "me"}, {"username", "me"}, {"status", word.toStdString()}};
        if (seenAgoS >= 0)
            profile["last_seen"] = isoAt(kBaseMs - qint64(seenAgoS) * 1000).toStdString();
        if (!game.isEmpty())
            profile["activity_name"] = game.toStdString();
        if (gameAt == QLatin1String("unreadable"))
            profile["activity_updated_at"] = "soon";
        else if (!gameAt.isEmpty())
            profile["activity_updated_at"] = isoAt(kBaseMs - gameAt.toLongLong() * 1000).toStdString();
        const Member probe = member("me", "", -1, Json{{"profiles", profile}});
        // The same member without a game: its shape is the probe's exactly when no game shows.
        const Member plain = member("plain", word.toUtf8().constData(), seenAgoS);
        const std::optional<QString> ownStatus = own.isEmpty() ? std::nullopt : std::optional<QString>(own);
        const Index index(QList<Member>{probe, plain}, ViewerFilter::all(), kNow, QStringLiteral("me"), ownStatus);
        int row = -1;
        int plainRow = -1;
        for (int i = 0; i < index.rowCount(); ++i) {
            if (index.isHeading(i))
                continue;
            if (index.keyAt(i).endsWith(QLatin1String("_me")))
                row = i;
            else
                plainRow = i;
        }
        QVERIFY(row >= 0 && plainRow >= 0);
        const Row r = index.rowAt(row);
        QCOMPARE(r.status, status);
        QCOMPARE(r.group == Group::online, online);
        QCOMPARE(r.activity, playing ? game : QString());
        QCOMPARE(index.shapeAt(row) == index.shapeAt(plainRow), !playing);
        // The profile's own rules agree (the user's choice aside).
        if (own.isEmpty())
            QCOMPARE(display::getActualUserStatus(*probe.profile(), kNow), status);
        QCOMPARE(display::getActiveActivity(*probe.profile(), kNow).has_value(), playing);
    }

    // The index a pane reads row by row answers what the whole build does: the same rows in the
    // same places, signatures without building a row, one shape per look, rows and entries
    // mapped both ways across empty groups.
    void indexMatchesTheWholeBuild()
    {
        const QList<Member> members{
            member("b1", "online", 10, Json{{"is_bot", true}, {"bot_online", true}}),
            member("p", "online", 10, Json{{"roles", Json::array({role("mod", 5, "#E74C3C")})}}),
            member("q", "offline", 600, Json{{"roles", Json::array({role("mod", 5, "#E74C3C")})}}),
            member("r", "offline", 60, Json{{"profiles", Json{{"id", "r"}, {"username", "r"}, {"status_message", " Away "}}}}),
            member("s", "busy", 5,
                   Json{{"roles", Json::array({Json{{"id", "crew"}, {"name", "Night crew"}, {"position", 2}}})}})};
        Input in;
        in.now = kNow;
        in.members = members;
        in.selfId = QStringLiteral("p");
        const Rows whole = buildRows(in);
        const Index index(members, ViewerFilter::all(), kNow, QStringLiteral("p"));
        QCOMPARE(index.shown(), whole.shown);
        QCOMPARE(index.rowCount(), int(whole.rows.size()));
        for (int row = 0; row < index.rowCount(); ++row) {
            const Row &r = whole.rows.at(row);
            QCOMPARE(index.keyAt(row), r.key);
            QCOMPARE(index.signatureAt(row), r.signature);
            QCOMPARE(index.rowAt(row).signature, r.signature);
            QCOMPARE(index.isHeading(row), r.kind == Row::Kind::heading);
            QCOMPARE(index.shapeAt(row) == 0, index.isHeading(row));
            if (const int entry = index.entryOf(row); entry >= 0)
                QCOMPARE(index.rowOfEntry(entry), row);
        }
        // Same look, same shape (p and q: one chip, no second line); a status line or another
        // chip name is another.
        const int p = index.rowOfEntry(0);
        QCOMPARE(index.keyAt(p), QStringLiteral("on_p"));
        QCOMPARE(index.shapeAt(p), index.shapeAt(int(keys(whole.rows).indexOf(QStringLiteral("off_q")))));
        QVERIFY(index.shapeAt(p) != index.shapeAt(int(keys(whole.rows).indexOf(QStringLiteral("off_r")))));
        QVERIFY(index.shapeAt(p) != index.shapeAt(int(keys(whole.rows).indexOf(QStringLiteral("on_s")))));
        // Only the viewers: the offline group gone, the bots right under the online people.
        const Index few(members, ViewerFilter::only({"b1", "s"}), kNow);
        QCOMPARE(few.rowCount(), 4);
        QCOMPARE(few.keyAt(2), QStringLiteral("hdr_bots"));
        QCOMPARE(few.entryOf(3), 1);
        QCOMPARE(few.rowOfEntry(1), 3);
        // A changed status moves the signature; the same list signs alike.
        const Index again(members, ViewerFilter::all(), kNow, QStringLiteral("p"));
        QCOMPARE(again.signatureAt(p), index.signatureAt(p));
        QList<Member> changed = members;
        changed[1] = member("p", "away", 10, Json{{"roles", Json::array({role("mod", 5, "#E74C3C")})}});
        QVERIFY(Index(changed, ViewerFilter::all(), kNow, QStringLiteral("p")).signatureAt(p) != index.signatureAt(p));
    }
};

VEBRIN_TEST(TestMemberRows)
#include "member_rows_test.moc"
