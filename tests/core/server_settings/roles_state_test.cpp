// A server's roles state: loads keep the held list while they run, moves take the server's new
// order, a refused move reloads, and an older answer never replaces a newer one.
#include <QtTest>

#include "await.h"
#include "core/api/community_target.h"
#include "core/base/json.h"
#include "core/l10n/translations.h"
#include "core/server_settings/roles_state.h"
#include "peer_session.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;
using namespace server_settings;

namespace {
// Builds the body of a roles answer, highest role first. Positions count down from the number of
// ids, so "a", "b", "everyone" get 3, 2 and 1, and the order written is also the order by
// position.
QByteArray list(std::initializer_list<const char *> ids)
{
    Json roles = Json::array();
    qint64 position = qint64(ids.size());
    for (const char *id : ids)
        roles.push_back(Json{{"id", id}, {"name", id}, {"position", position--}});
    return QByteArray::fromStdString(Json{{"roles", roles}}.dump());
}

// A role whose name differs from its id is written as id*name, such as "b*Bees". One comparison
// thus shows both the order and which role was edited. A state that holds no list gives an empty
// result, the same as an empty list.
QStringList stateIdsOf(const RolesState &state)
{
    QStringList ids;
    // value_or() returns its own copy, which the range-for keeps alive for the whole loop.
    for (const Role &r : state.roles().value_or(QList<Role>()))
        ids << r.id() + (r.name() != r.id() ? QLatin1Char('*') + r.name() : QString());
    return ids;
}
} // namespace

// Qt Test calls init() and cleanup() around every test and every data row, so no list, route or
// request count carries over.
class TestRolesState : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    std::unique_ptr<RolesState> state;

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        // The peer must be running by now, because its base URL goes into the target.
        state = std::make_unique<RolesState>(fx->session().roles(), CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1")));
        // The answer for loads that set nothing else. A later route() for the same method and path
        // takes its place.
        peer->route("GET", "/roles", Reply::json(200, list({"a", "b", "everyone"})));
    }
    void cleanup()
    {
        // The state was built on the session's roles(), so it goes before the session is stopped.
        state.reset();
        stopPeerSession();
    }

    void aLoadKeepsTheHeldListWhileItRuns()
    {
        // Before the first load there is no list, which is not the same as an empty one.
        QVERIFY(!state->roles());
        await(state->load());
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("GET", "/roles", Reply::json(200, list({"b", "a", "everyone"})).heldBy(gate));
        // Not awaited yet: the gate holds the answer, so the load stays under way while the checks
        // below run.
        auto loading = state->load();
        // The count includes the first load, hence 2. Without this wait the checks could run
        // before the second request had reached the peer.
        QVERIFY(peer->waitForRequests("GET", "/roles", 2));
        QVERIFY(state->isLoading());
        QCOMPARE(stateIdsOf(*state), (QStringList{"a", "b", "everyone"}));
        gate->open();
        await(std::move(loading));
        QVERIFY(!state->isLoading());
        QCOMPARE(stateIdsOf(*state), (QStringList{"b", "a", "everyone"}));
    }

    void aFailedLoadKeepsTheListAndSaysSo()
    {
        await(state->load());
        peer->route("GET", "/roles", Reply::json(500, R"({"error":"down"})"));
        await(state->load());
        QVERIFY(state->loadFailed());
        QCOMPARE(stateIdsOf(*state), (QStringList{"a", "b", "everyone"}));
        // A load that succeeds must clear the failure flag, not only bring a new list.
        peer->route("GET", "/roles", Reply::json(200, list({"a", "everyone"})));
        await(state->load());
        QVERIFY(!state->loadFailed());
    }

    void replace()
    {
        await(state->load());
        // An id that is not listed is ignored. replace() edits and never adds.
        state->replace(Role::fromJson(Json{{"id", "ghost"}, {"name", "Ghost"}}));
        QCOMPARE(stateIdsOf(*state), (QStringList{"a", "b", "everyone"}));
        // The role keeps its place in the list and only its contents change.
        state->replace(Role::fromJson(Json{{"id", "b"}, {"name", "Bees"}, {"position", 2}}));
        QCOMPARE(stateIdsOf(*state), (QStringList{"a", "b*Bees", "everyone"}));
    }

    // An edit of a listed role is newer than a load that started before it; an unknown role's
    // changes nothing, so that load still applies.
    void aReplaceDropsOnlyAnOlderLoad_data()
    {
        QTest::addColumn<QString>("replaced");
        QTest::addColumn<QStringList>("after");
        // Both rows get the same late answer, "b" before "a". After the edit of "b" that answer is
        // dropped, which would otherwise bring back the old name; after "ghost" it is applied.
        QTest::newRow("a listed role") << "b" << QStringList{"a", "b*Bees", "everyone"};
        QTest::newRow("an unknown role") << "ghost" << QStringList{"b", "a", "everyone"};
    }
    void aReplaceDropsOnlyAnOlderLoad()
    {
        QFETCH(QString, replaced);
        QFETCH(QStringList, after);
        await(state->load());
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("GET", "/roles", Reply::json(200, list({"b", "a", "everyone"})).heldBy(gate));
        auto loading = state->load();
        QVERIFY(peer->waitForRequests("GET", "/roles", 2));
        // The edit falls between the load's request and its answer, the only moment in which the
        // two can conflict.
        state->replace(Role::fromJson(Json{{"id", replaced.toStdString()}, {"name", "Bees"}}));
        gate->open();
        await(std::move(loading));
        QCOMPARE(stateIdsOf(*state), after);
    }

    void aMoveTakesTheServersOrderWithoutALoad()
    {
        await(state->load());
        peer->route("POST", "/roles/a/move", Reply::json(200, list({"b", "a", "everyone"})));
        // An empty optional means success; otherwise it holds the text to show.
        const std::optional<QString> error = await(state->move(QStringLiteral("a"), QStringLiteral("everyone")));
        QVERIFY(!error);
        QCOMPARE(stateIdsOf(*state), (QStringList{"b", "a", "everyone"}));
        // Still the one load from the start: the new order came from the answer to the move
        // itself.
        QCOMPARE(peer->count("GET", "/roles"), 1);
        const QList<testpeer::Request> sent = peer->requests("POST", "/roles/a/move");
        QCOMPARE(sent.size(), 1);
        // The body names only the role that ends up right below the moved one. The moved role is
        // in the path.
        QCOMPARE(Json::parse(sent.first().body.toStdString()), (Json{{"below_id", "everyone"}}));
    }

    void aRefusedMoveSaysWhyAndReloads_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        // Both rows get the same error body, so the status alone decides: 403 is replaced by the
        // app's own translated text, while 400 passes on the server's.
        QTest::newRow("403") << 403 << i18n::tr("role_move_above_you");
        QTest::newRow("other refusal: the server's text") << 400 << "Bad below id";
    }
    void aRefusedMoveSaysWhyAndReloads()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        await(state->load());
        peer->route("POST", "/roles/a/move", Reply::json(status, R"({"error":"Bad below id"})"));
        const std::optional<QString> error = await(state->move(QStringLiteral("a"), QStringLiteral("everyone")));
        QCOMPARE(error, std::optional<QString>(text));
        // One load at the start and one after the refusal. The second has been sent by the time
        // the move's result is there.
        QCOMPARE(peer->count("GET", "/roles"), 2);
    }

    void anOlderLoadNeverReplacesANewerMove()
    {
        await(state->load());
        auto gate = std::make_shared<testpeer::Gate>();
        // This answer is the order from before the move, and it arrives after the move has
        // finished.
        peer->route("GET", "/roles", Reply::json(200, list({"a", "b", "everyone"})).heldBy(gate));
        auto loading = state->load();
        QVERIFY(peer->waitForRequests("GET", "/roles", 2));
        peer->route("POST", "/roles/a/move", Reply::json(200, list({"b", "a", "everyone"})));
        QVERIFY(!await(state->move(QStringLiteral("a"), QStringLiteral("everyone"))));
        gate->open();
        await(std::move(loading));
        // The late answer is dropped, yet the load must still end: a dropped answer that left
        // isLoading() set would show as loading for good.
        QCOMPARE(stateIdsOf(*state), (QStringList{"b", "a", "everyone"}));
        QVERIFY(!state->isLoading());
    }

    void anOlderMoveNeverReplacesANewerLoad()
    {
        await(state->load());
        auto gate = std::make_shared<testpeer::Gate>();
        // The reverse case: the move is sent first and its answer is held while a whole load
        // starts and finishes.
        peer->route("POST", "/roles/a/move", Reply::json(200, list({"b", "a", "everyone"})).heldBy(gate));
        auto moving = state->move(QStringLiteral("a"), QStringLiteral("everyone"));
        QVERIFY(peer->waitForRequests("POST", "/roles/a/move", 1));
        peer->route("GET", "/roles", Reply::json(200, list({"c", "a", "b", "everyone"})));
        await(state->load());
        gate->open();
        // The server did accept the move, so it reports no error even though its list is not
        // taken.
        QVERIFY(!await(std::move(moving)));
        // The move's list has no "c". Taking it would lose a role that the newer load had already
        // shown.
        QCOMPARE(stateIdsOf(*state), (QStringList{"c", "a", "b", "everyone"}));
    }

    void createSendsANameAndNoColourThenLoads_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("made");
        QTest::newRow("made") << 201 << true;
        // The body is the same in both rows, so create() must judge by the status and not by a
        // role being present in the answer.
        QTest::newRow("refused: loads all the same") << 403 << false;
    }
    void createSendsANameAndNoColourThenLoads()
    {
        QFETCH(int, status);
        QFETCH(bool, made);
        peer->route("POST", "/roles", Reply::json(status, R"({"id":"h","name":"Helpers","position":1})"));
        QCOMPARE(await(state->create(QStringLiteral("Helpers"))), made);
        const QList<testpeer::Request> sent = peer->requests("POST", "/roles");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(Json::parse(sent.first().body.toStdString()), (Json{{"name", "Helpers"}, {"color", ""}}));
        // Nothing was loaded before, so this one request is the load that create() makes itself,
        // after a refusal too.
        QCOMPARE(peer->count("GET", "/roles"), 1);
        QVERIFY(state->roles());
    }
};

VEBRIN_TEST(TestRolesState)
#include "roles_state_test.moc"
