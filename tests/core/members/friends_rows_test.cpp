// The friends view's rules: who counts as online (120 s of last seen, any status but offline), a
// record's name, the sections of each tab in the store's order, and which search result the typed
// username or name#tag names exactly.
#include <QtTest>

#include "clocked_peer_session.h"
#include "core/base/json.h"
#include "core/friends/friends_rows.h"
#include "test_registry.h"

namespace friends_rows_test {

using friends::Row;
using friends::Rows;

// Ages are measured from this fixed instant, never the real clock, so the 120 s limit can be
// tested to the second.
const QDateTime kFriendsNow = QDateTime::fromMSecsSinceEpoch(testsupport::kBaseMs, Qt::UTC);

// A friendship with `id`'s profile; `seenAgoS` < -1000 leaves the profile out, < 0 a time ahead.
Friend record(const char *id, const char *status, qint64 seenAgoS, const char *display = "")
{
    // The record id differs from the person's id ("f_ada" against "ada"), so a test can tell which
    // of the two a row carries. The "me" side is always `user_id`, even for records later used as
    // incoming.
    Json j{{"id", std::string("f_") + id}, {"user_id", "me"}, {"friend_id", id}, {"status", "accepted"}};
    // An age of 5 puts `last_seen` 5 s before the base time and -30 puts it 30 s after; -5000
    // falls below the limit, so no profile is written and `status` goes unused.
    if (seenAgoS > -1000) {
        Json p{{"id", id}, {"username", id}, {"status", status},
               {"last_seen", testsupport::isoAt(testsupport::kBaseMs - seenAgoS * 1000).toStdString()}};
        // An empty name is left out of the JSON, not sent as "", which is what lets the fallback
        // to the username be tested.
        if (*display)
            p["display_name"] = display;
        j["friend"] = p;
    }
    return Friend::fromJson(j);
}

// Passed to the row builders to pick the other person's id. `friendId()` is enough here because
// `record` always puts "me" on the opposite side.
QString otherOf(const Friend &f)
{
    return f.friendId();
}

// Flattens rows to strings such as "hdr_online:2" for a heading and "z" for a person, so one
// comparison covers order, sections and counts.
QStringList rowKeys(const Rows &rows)
{
    QStringList out;
    for (const Row &r : rows)
        out << (r.kind == Row::Kind::heading ? r.key + QLatin1Char(':') + QString::number(r.count) : r.key);
    return out;
}

// The optional texts are tested by their first character, so pass "" for a missing one, never
// null.
User user(const char *id, const char *username, const char *display = "", const char *tag = "")
{
    Json j{{"id", id}, {"username", username}};
    if (*display)
        j["display_name"] = display;
    if (*tag)
        j["tag"] = tag;
    return User::fromJson(j);
}

} // namespace friends_rows_test

namespace frt = friends_rows_test;

class TestFriendsRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The limit is inclusive: 120 s still counts as online and 121 s does not. A fresh `last_seen`
    // does not help when the status is "offline".
    void connected_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<qint64>("seenAgoS");
        QTest::addColumn<bool>("online");
        QTest::newRow("online 120 s ago") << "online" << qint64(120) << true;
        QTest::newRow("online 121 s ago") << "online" << qint64(121) << false;
        QTest::newRow("away, fresh") << "away" << qint64(5) << true;
        QTest::newRow("busy, fresh") << "busy" << qint64(5) << true;
        QTest::newRow("offline, fresh") << "offline" << qint64(5) << false;
        // A time ahead of now, as a skewed clock would give, counts as fresh.
        QTest::newRow("seen ahead of now") << "online" << qint64(-30) << true;
        QTest::newRow("no profile") << "online" << qint64(-5000) << false;
    }
    void connected()
    {
        QFETCH(QString, status);
        QFETCH(qint64, seenAgoS);
        QFETCH(bool, online);
        // The temporary byte array behind `constData()` lives until the end of the full
        // expression, so the pointer is valid throughout `record`.
        QCOMPARE(friends::isConnected(frt::record("a", status.toLatin1().constData(), seenAgoS), frt::kFriendsNow), online);
    }

    // Names fall back from display name to username to "User", the last when the record has no
    // profile.
    void namesAndPartner()
    {
        QCOMPARE(friends::displayNameOf(frt::record("ada", "online", 5, "Ada L")), QStringLiteral("Ada L"));
        QCOMPARE(friends::displayNameOf(frt::record("ada", "online", 5)), QStringLiteral("ada"));
        const Friend bare = frt::record("ghost", "online", -5000);
        QCOMPARE(friends::displayNameOf(bare), QStringLiteral("User"));
        QVERIFY(!friends::partnerOf(bare));
        QCOMPARE(friends::partnerOf(frt::record("ada", "online", 5))->username(), QStringLiteral("ada"));
    }

    void sectionsKeepTheStoresOrder()
    {
        // "z" first, "a" second: the view never sorts.
        friends::Lists lists;
        // Two records land offline for different reasons: "off" is one second past the limit and
        // "bare" has no profile.
        lists.friends = {frt::record("z", "online", 5), frt::record("off", "online", 121), frt::record("a", "away", 5),
                         frt::record("bare", "online", -5000)};
        QCOMPARE(frt::rowKeys(friends::onlineRows(lists, frt::kFriendsNow, frt::otherOf)), (QStringList{"hdr_online:2", "z", "a"}));
        QCOMPARE(frt::rowKeys(friends::allRows(lists, frt::kFriendsNow, frt::otherOf)),
                 (QStringList{"hdr_online:2", "z", "a", "hdr_offline:2", "off", "bare"}));
        // With nobody online the heading goes too; there is no "hdr_online:0".
        lists.friends = {frt::record("off", "offline", 5)};
        QCOMPARE(frt::rowKeys(friends::onlineRows(lists, frt::kFriendsNow, frt::otherOf)), QStringList{});
        QCOMPARE(frt::rowKeys(friends::allRows(lists, frt::kFriendsNow, frt::otherOf)), (QStringList{"hdr_offline:1", "off"}));
        const friends::Rows offline = friends::allRows(lists, frt::kFriendsNow, frt::otherOf);
        QCOMPARE(offline.at(1).status, QStringLiteral("offline"));
    }

    // Pending rows are keyed by the record id ("f_out"), unlike the friend tabs, which use the
    // person's id.
    void pendingSections()
    {
        friends::Lists lists;
        QVERIFY(friends::pendingRows(lists, frt::kFriendsNow, frt::otherOf).isEmpty());
        lists.outgoing = {frt::record("out", "online", 5)};
        QCOMPARE(frt::rowKeys(friends::pendingRows(lists, frt::kFriendsNow, frt::otherOf)), (QStringList{"hdr_sent:1", "f_out"}));
        // Received requests come first although the outgoing list was filled earlier: the section
        // order is fixed.
        lists.incoming = {frt::record("in1", "online", 5), frt::record("in2", "online", 5)};
        const friends::Rows rows = friends::pendingRows(lists, frt::kFriendsNow, frt::otherOf);
        QCOMPARE(frt::rowKeys(rows), (QStringList{"hdr_received:2", "f_in1", "f_in2", "hdr_sent:1", "f_out"}));
        QCOMPARE(rows.at(1).kind, friends::Row::Kind::received);
        // `requestId` names the friendship record and `userId` the person, so swapping them would
        // fail here.
        QCOMPARE(rows.at(1).requestId, QStringLiteral("f_in1"));
        QCOMPARE(rows.at(1).userId, QStringLiteral("in1"));
        // Index 4 follows the heading at 0, two received rows, and the second heading at 3.
        QCOMPARE(rows.at(4).kind, friends::Row::Kind::sent);
    }

    // An empty expected id means that no result may match.
    void exactMatches_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("id");
        QTest::newRow("username") << "grace" << "u2";
        QTest::newRow("username, other case and spaces") << "  GRACE " << "u2";
        QTest::newRow("a prefix is not a match") << "gra" << "";
        // "grace" comes earlier in the results and is a prefix of the typed text, so the search
        // has to pass over it and reach u3.
        QTest::newRow("the second result when it matches") << "gracey" << "u3";
        // The part before '#' may be the display name, as here, or the username, as in the next
        // row; the tag must match as well.
        QTest::newRow("display name and tag") << "Grace H#0042" << "u2";
        QTest::newRow("username and tag, any case") << "Gracey#7" << "u3";
        QTest::newRow("wrong tag") << "grace h#0043" << "";
        QTest::newRow("no tag after the hash") << "grace h#" << "";
        QTest::newRow("empty") << "   " << "";
    }
    void exactMatches()
    {
        QFETCH(QString, typed);
        QFETCH(QString, id);
        const QList<User> found{frt::user("u1", "gra_x"), frt::user("u2", "grace", "Grace H", "0042"),
                                frt::user("u3", "gracey", "", "7")};
        const std::optional<User> match = friends::exactMatch(found, typed);
        // No match gives a null string, which `QString` compares equal to the empty id in the
        // table.
        QCOMPARE(match ? match->id() : QString(), id);
    }
};

VEBRIN_TEST(TestFriendsRows)
#include "friends_rows_test.moc"
