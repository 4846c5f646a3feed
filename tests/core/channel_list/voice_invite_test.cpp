// The voice invite's rules: the order friends are offered in and its freeze, the search, the
// recency of direct messages, the message each friend gets, and a send run whose invite or one of
// whose sends fails.
#include <QtTest>

#include <memory>

#include "await.h"
#include "core/base/json.h"
#include "core/channel_list/voice_invite.h"
#include "core/models/conversation.h"
#include "core/models/friend.h"
#include "core/utils/links/share_links.h"
#include "test_registry.h"

using namespace voice_invite;

namespace {

// "id:name:status:lastSeen" with "on" and "off" for online and offline.
QList<Candidate> candidates(const QStringList &specs)
{
    QList<Candidate> out;
    for (const QString &spec : specs) {
        const QStringList parts = spec.split(QLatin1Char(':'));
        Candidate c;
        // value() gives an empty string past the end of the list, so a spec with fewer fields is
        // allowed. A status other than "on", even a missing one, ends up offline.
        c.userId = parts.value(0);
        c.sortName = parts.value(1);
        c.status = parts.value(2) == QLatin1String("on") ? QStringLiteral("online") : QStringLiteral("offline");
        // The hour is pasted in as text and so needs two digits: "09" gives 2026-12-01T09:00:00Z.
        // An empty field, as in "a:Ann:on:", leaves lastSeen null, which is how a row asks for a
        // missing time.
        c.lastSeen = parts.value(3).isEmpty() ? QString() : QStringLiteral("2026-12-01T%1:00:00Z").arg(parts.value(3));
        out.append(c);
    }
    return out;
}

// "id=hour": the last direct message with that user at that hour.
QHash<QString, QDateTime> recencyOf(const QStringList &specs)
{
    QHash<QString, QDateTime> out;
    for (const QString &spec : specs) {
        const QStringList parts = spec.split(QLatin1Char('='));
        // Here the hour is parsed as a number, so one digit will do: "b=9" is 09:00 UTC on the day
        // candidates() uses. A repeated id keeps its last hour, since insert() replaces.
        out.insert(parts.value(0), QDateTime(QDate(2026, 12, 1), QTime(parts.value(1).toInt(), 0), Qt::UTC));
    }
    return out;
}

// What the fakes answer and what they were asked, shared between a test and the run's callbacks. A
// test changes code or failFor between two sends to steer the next one, then reads the records.
struct Calls
{
    std::optional<QString> code = QStringLiteral("k3y");
    int codeAsks = 0;
    // User ids whose send reports failure. The attempt is recorded all the same.
    QSet<QString> failFor;
    QStringList sentTo;
    QStringList bodies;
};

// Both fakes take their arguments by value because a coroutine copies its parameters into its
// frame: Calls and the strings then live as long as the task. A reference could dangle once the
// task is suspended.
QCoro::Task<std::optional<QString>> fakeCode(std::shared_ptr<Calls> calls)
{
    ++calls->codeAsks;
    co_return calls->code;
}

QCoro::Task<bool> fakeSend(std::shared_ptr<Calls> calls, QString userId, QString body)
{
    // Recorded before the result is decided, so sentTo lists attempts, not successes, and a retry
    // shows up as a second entry. bodies grows in step: the same index is the same send.
    calls->sentTo.append(userId);
    calls->bodies.append(body);
    co_return !calls->failFor.contains(userId);
}

std::unique_ptr<VoiceInviteRun> runWith(const std::shared_ptr<Calls> &calls)
{
    // The callbacks in order: ask for the invite code, send one body to one user, turn a code into
    // the body. The last is a plain stub, so a run's bodies read "link?code=k3y"; the real link is
    // checked in messageBody().
    return std::make_unique<VoiceInviteRun>(
        [calls] { return fakeCode(calls); },
        [calls](QString id, QString body) { return fakeSend(calls, std::move(id), std::move(body)); },
        [](const QString &code) { return QStringLiteral("link?code=") + code; });
}

} // namespace

// Qt Test runs each private slot as a test, and order() once per row of order_data(), matched by
// the _data suffix. With Q_OBJECT in a .cpp file, the .moc include at the end is needed for the
// meta-object code.
class TestVoiceInvite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void order_data()
    {
        QTest::addColumn<QStringList>("friends");
        QTest::addColumn<QStringList>("recency");
        // A flag of its own, because an empty frozen list and no freeze at all are different
        // arguments to orderOf(). While it is false, the frozen column is ignored.
        QTest::addColumn<bool>("isFrozen");
        QTest::addColumn<QStringList>("frozen");
        QTest::addColumn<QStringList>("expected");

        // Ann is online and was seen last, yet comes third: she has no message, while Bea has one
        // at 9 and Cid one at 8.
        QTest::newRow("the latest direct message first, even offline")
            << QStringList{"a:Ann:on:12", "b:Bea:off:01", "c:Cid:on:11"} << QStringList{"b=9", "c=8"} << false
            << QStringList{} << QStringList{"b", "c", "a"};
        QTest::newRow("online before offline without messages")
            << QStringList{"a:Ann:off:12", "b:Bea:on:01"} << QStringList{} << false << QStringList{}
            << QStringList{"b", "a"};
        QTest::newRow("seen later first, a missing time last")
            << QStringList{"a:Ann:on:", "b:Bea:on:09", "c:Cid:on:11"} << QStringList{} << false << QStringList{}
            << QStringList{"c", "b", "a"};
        // "Ann" and "ann" tie once case is ignored, so u1 goes before u2 by id; comparing with
        // case would put u2 first. The input is in reverse, so leaving it unsorted fails.
        QTest::newRow("equal times: the name ignoring case, then the id")
            << QStringList{"u3:bob:on:10", "u2:Ann:on:10", "u1:ann:on:10"} << QStringList{} << false << QStringList{}
            << QStringList{"u1", "u2", "u3"};
        QTest::newRow("frozen: a friend who came online keeps their place")
            << QStringList{"a:Ann:off:09", "b:Bea:on:12"} << QStringList{} << true << QStringList{"a", "b"}
            << QStringList{"a", "b"};
        // Cid's message at 7 would put him first in an unfrozen list. Here it only places him
        // before Dot, behind the frozen b and a.
        QTest::newRow("frozen: newcomers follow in the normal order")
            << QStringList{"a:Ann:off:09", "b:Bea:off:10", "c:Cid:on:08", "d:Dot:on:11"} << QStringList{"c=7"} << true
            << QStringList{"b", "a"} << QStringList{"b", "a", "c", "d"};
        // x is frozen but no longer a friend and is dropped. The freeze still holds for the rest:
        // by last seen, b at 10 would come before a at 09.
        QTest::newRow("frozen: a friend gone leaves no hole")
            << QStringList{"a:Ann:on:09", "b:Bea:on:10"} << QStringList{} << true << QStringList{"x", "a", "b"}
            << QStringList{"a", "b"};
    }
    void order()
    {
        QFETCH(QStringList, friends);
        QFETCH(QStringList, recency);
        QFETCH(bool, isFrozen);
        QFETCH(QStringList, frozen);
        QFETCH(QStringList, expected);
        const std::optional<QStringList> freeze = isFrozen ? std::optional<QStringList>(frozen) : std::nullopt;
        QCOMPARE(orderOf(candidates(friends), recencyOf(recency), freeze), expected);
    }

    void searchAndNames()
    {
        const Friend shown = Friend::fromJson(
            Json{{"id", "f1"}, {"friend", {{"id", "u1"}, {"username", "zed"}, {"display_name", "Alice Stone"}}}});
        const Friend bare = Friend::fromJson(Json{{"id", "f2"}, {"friend", {{"id", "u2"}, {"username", "Malcolm"}}}});
        // No nested profile, just the user id: the name stays empty, but the friend is still
        // offered.
        const Friend none = Friend::fromJson(Json{{"id", "f3"}, {"user_id", "u3"}});
        const QList<Candidate> list{candidateOf(shown, "u1", "online"), candidateOf(bare, "u2", "offline"),
                                    candidateOf(none, "u3", QString())};
        QCOMPARE(list.at(0).sortName, QStringLiteral("Alice Stone"));
        QCOMPARE(list.at(1).sortName, QStringLiteral("Malcolm"));
        QCOMPARE(list.at(2).sortName, QString());
        // The empty status passed for u3 counts as offline.
        QCOMPARE(list.at(2).status, QStringLiteral("offline"));
        const QStringList order{"u1", "u2", "u3"};
        // A query of blanks filters nothing, so even the nameless u3 stays.
        QCOMPARE(visibleOf(order, list, QStringLiteral("  ")), order);
        QCOMPARE(visibleOf(order, list, QStringLiteral("  STONE ")), QStringList{"u1"});
        // The username stands in for a missing display name; the username behind one is not searched.
        QCOMPARE(visibleOf(order, list, QStringLiteral("colm")), QStringList{"u2"});
        QCOMPARE(visibleOf(order, list, QStringLiteral("zed")), QStringList{});
    }

    void recencyOfConversations()
    {
        const auto conversation = [](const char *id, bool group, bool self, const char *at, QStringList users) {
            Json participants = Json::array();
            for (const QString &u : users)
                participants.push_back(Json{{"user_id", u}});
            return Conversation::fromJson(Json{{"id", id},
                                               {"is_group", group},
                                               {"is_self", self},
                                               {"participants", participants},
                                               {"last_message", {{"id", "m"}, {"created_at", at}}}});
        };
        // ann has two conversations and the later, c2 at 10:00, must win. The others must leave no
        // entry: c3 is a group, c4 is the user's own, and the time of c5 does not parse.
        const QList<Conversation> list{
            conversation("c1", false, false, "2026-12-01T08:00:00Z", {"me", "ann"}),
            conversation("c2", false, false, "2026-12-01T10:00:00Z", {"me", "ann"}),
            conversation("c3", true, false, "2026-12-01T11:00:00Z", {"me", "bea"}),
            conversation("c4", false, true, "2026-12-01T11:00:00Z", {"me"}),
            conversation("c5", false, false, "not a time", {"me", "cid"}),
        };
        const QHash<QString, QDateTime> recency = dmRecency(list, QStringLiteral("me"));
        // QHash gives its keys in no fixed order, so comparing them as a list works because a
        // single one is expected. It also shows that bea, cid and me are absent rather than
        // present with an invalid time.
        QCOMPARE(recency.keys(), QList<QString>{QStringLiteral("ann")});
        QCOMPARE(recency.value(QStringLiteral("ann")), QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC));
    }

    void messageBody()
    {
        const QString body = inviteBody(QStringLiteral("tea room"), QStringLiteral("AbC"), QStringLiteral("ch-1"),
                                        QStringLiteral("Late & loud"));
        // The space is encoded by place: %20 in the path, + in the query. The & of the name must
        // become %26, or it would end channel_name after "Late ".
        QCOMPARE(body, links::appBaseUrl() +
                           QStringLiteral("/j/tea%20room?code=AbC&channel=ch-1&channel_name=Late+%26+loud"));
    }

    // Three chosen, the second send fails: the others are invited, it stays chosen with the error,
    // and the next press retries only it with the same invite.
    void oneFailedSendStaysChosen()
    {
        auto calls = std::make_shared<Calls>();
        calls->failFor = {QStringLiteral("b")};
        std::unique_ptr<VoiceInviteRun> run = runWith(calls);
        run->setFriends(candidates({"a:Ann:on:12", "b:Bea:on:11", "c:Cid:on:10", "d:Dot:on:09"}));
        // Chosen out of order; sent in the offered order.
        run->toggle(QStringLiteral("c"));
        run->toggle(QStringLiteral("a"));
        run->toggle(QStringLiteral("b"));
        QCOMPARE(run->selectedCount(), 3);
        QVERIFY(run->canSend());
        testsupport::await(run->send());
        QCOMPARE(calls->sentTo, (QStringList{"a", "b", "c"}));
        QCOMPARE(calls->bodies.value(0), QStringLiteral("link?code=k3y"));
        QVERIFY(run->isSent(QStringLiteral("a")) && run->isSent(QStringLiteral("c")));
        QVERIFY(run->isSelected(QStringLiteral("b")) && !run->isSent(QStringLiteral("b")));
        // Invited friends leave the selection, so of three chosen only the failed b is left.
        QCOMPARE(run->selectedCount(), 1);
        QCOMPARE(run->errorKey(), std::optional<QString>(QString::fromLatin1(VoiceInviteRun::kFailedKey)));
        QVERIFY(!run->busy());

        // Invited rows do not react; the retry goes to the failed one alone, with the same code.
        run->toggle(QStringLiteral("a"));
        QVERIFY(!run->isSelected(QStringLiteral("a")));
        calls->failFor.clear();
        testsupport::await(run->send());
        // The list runs over both presses; the last "b" is the retry.
        QCOMPARE(calls->sentTo, (QStringList{"a", "b", "c", "b"}));
        // The code from the first press is kept by the run, so the retry does not ask for another.
        QCOMPARE(calls->codeAsks, 1);
        QVERIFY(run->isSent(QStringLiteral("b")));
        QCOMPARE(run->errorKey(), std::nullopt);
        QVERIFY(!run->canSend());
    }

    void noInviteCodeSendsNothing()
    {
        auto calls = std::make_shared<Calls>();
        calls->code = std::nullopt;
        std::unique_ptr<VoiceInviteRun> run = runWith(calls);
        run->setFriends(candidates({"a:Ann:on:12", "b:Bea:on:11"}));
        run->toggle(QStringLiteral("b"));
        testsupport::await(run->send());
        QVERIFY(calls->sentTo.isEmpty());
        QCOMPARE(run->errorKey(), std::optional<QString>(QString::fromLatin1(VoiceInviteRun::kNoCodeKey)));
        // The choice survives and the sending mark is gone, so the user can simply press again.
        QVERIFY(run->isSelected(QStringLiteral("b")) && !run->isSending(QStringLiteral("b")));
        QVERIFY(run->canSend());
        // The next press asks again and goes through.
        calls->code = QStringLiteral("k3y");
        testsupport::await(run->send());
        QCOMPARE(calls->sentTo, QStringList{"b"});
        // A missing code is not remembered: the second press asks anew, unlike a retry after a
        // failed send, where the count stays at 1.
        QCOMPARE(calls->codeAsks, 2);
    }

    // After the first choice the rows stay put: a friend coming online does not move and one
    // added to the store comes last.
    void choosingFreezesTheOrder()
    {
        auto calls = std::make_shared<Calls>();
        std::unique_ptr<VoiceInviteRun> run = runWith(calls);
        run->setFriends(candidates({"a:Ann:on:12", "b:Bea:off:11"}));
        QCOMPARE(run->order(), (QStringList{"a", "b"}));
        QVERIFY(!run->frozen());
        run->toggle(QStringLiteral("a"));
        QVERIFY(run->frozen());
        // Unfrozen, this data would give z, b, a: z has the only message, b is online and a is now
        // offline.
        run->setFriends(candidates({"a:Ann:off:01", "b:Bea:on:13", "z:Zed:on:14"}));
        run->setRecency(recencyOf({"z=9"}));
        QCOMPARE(run->order(), (QStringList{"a", "b", "z"}));
        // The search narrows the frozen order.
        run->setQuery(QStringLiteral(" E"));
        // The query is trimmed and case is ignored: "e" is in Bea and Zed but not in Ann.
        QCOMPARE(run->visible(), (QStringList{"b", "z"}));
        // Unchosen again: still frozen.
        run->toggle(QStringLiteral("a"));
        QCOMPARE(run->selectedCount(), 0);
        QVERIFY(!run->canSend());
        QCOMPARE(run->order(), (QStringList{"a", "b", "z"}));
    }
};

VEBRIN_TEST(TestVoiceInvite)
#include "voice_invite_test.moc"
