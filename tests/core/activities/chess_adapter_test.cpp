// Chess attestation: one request per game and channel while it is remembered (also in flight),
// a failure lets a later message send again, only well-formed games go out, and the game id is
// one path segment.
#include <QtTest>

#include "core/activities/chess_adapter.h"
#include "core/base/async.h"
#include "log_capture.h"
#include "test_registry.h"

using namespace activities;

namespace {

// The closure from post() keeps a plain pointer to this object, so the server has to outlive any
// request still under way. The tests therefore declare it ahead of the adapters.
struct ChessServer
{
    // Requests wait for `gate` when it is set; `fail` makes them throw.
    ChessAdapter::Post post()
    {
        // The lambda is no coroutine itself. It moves path and body into answer(), whose own frame
        // holds them across the wait, so the closure may be gone by the time the gate opens.
        return
            [this](QString path, Json body) -> QCoro::Task<Json> { return answer(std::move(path), std::move(body)); };
    }
    QCoro::Task<Json> answer(QString path, Json body)
    {
        // Noted ahead of the first suspension. A QCoro task runs at once up to that point, so
        // tests can count requests right after onX without spinning the event loop.
        requests << path;
        bodies.push_back(std::move(body));
        // The gate is looked at when the request arrives, but fail only after the wait. What fail
        // holds at the moment of resuming decides the outcome of a held request.
        if (gate)
            co_await gate->wait();
        if (fail)
            throw std::runtime_error("refused");
        co_return Json::object();
    }
    QStringList requests;
    std::vector<Json> bodies;
    async::CompletionSignal *gate = nullptr;
    bool fail = false;
};

Json attest(const QString &gameId)
{
    // A message the adapter accepts. The number 4 among the watchers is there on purpose: a
    // watcher that is not text is left out of the sent list, while a move that is not text stops
    // the whole message (see malformed_data).
    return Json{{"t", "x"},
                {"name", "game.attest"},
                {"gameId", gameId},
                {"white", "u1"},
                {"black", "u2"},
                {"sans", Json::array({"e4", "e5"})},
                {"watchersAtStart", Json::array({"u3", 4})},
                {"watchersAtEnd", Json::array()}};
}

// A free coroutine taking pointers rather than a capturing lambda, so its arguments live in its
// own frame. Both targets must stay alive until done turns true.
QCoro::Task<> loadInto(ChessAdapter *adapter, bool *done)
{
    co_await adapter->load();
    *done = true;
}

} // namespace

class TestChessAdapter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Four messages give two requests. The repeat on a is dropped, b sends because the remembered
    // key includes the channel (c1/g1 against c2/g1), and a message of another name is ignored
    // although its fields are well formed. Both adapters share one set, so it is the key and not
    // the adapter that tells them apart.
    void once_per_game()
    {
        ChessAttested attested;
        ChessServer server;
        ChessAdapter a(attested, QStringLiteral("c1"), server.post());
        ChessAdapter b(attested, QStringLiteral("c2"), server.post());
        a.onX(QStringLiteral("game.attest"), attest(QStringLiteral("g1")));
        a.onX(QStringLiteral("game.attest"), attest(QStringLiteral("g1")));
        b.onX(QStringLiteral("game.attest"), attest(QStringLiteral("g1")));
        a.onX(QStringLiteral("game.other"), attest(QStringLiteral("g2")));
        QCOMPARE(server.requests, (QStringList{"/voice/c1/chess/games/g1/attest", "/voice/c2/chess/games/g1/attest"}));
        // The body carries just these five fields: t, name and gameId stay out, the game id being
        // in the path already, and the watcher 4 is gone.
        QCOMPARE(server.bodies[0], (Json{{"white", "u1"},
                                         {"black", "u2"},
                                         {"sans", Json::array({"e4", "e5"})},
                                         {"watchersAtStart", Json::array({"u3"})},
                                         {"watchersAtEnd", Json::array()}}));
    }

    void game_id_is_one_segment()
    {
        ChessAttested attested;
        ChessServer server;
        ChessAdapter a(attested, QStringLiteral("c1"), server.post());
        // Escaped, the slashes become %2F, the question mark %3F and the equals sign %3D, while
        // the dots stay. The id thus cannot climb out of the games path or start a query.
        a.onX(QStringLiteral("game.attest"), attest(QStringLiteral("../../admin?x=1")));
        QCOMPARE(server.requests, QStringList{QStringLiteral("/voice/c1/chess/games/..%2F..%2Fadmin%3Fx%3D1/attest")});
    }

    void in_flight_then_failure_sends_again()
    {
        testsupport::LogCapture log;
        ChessAttested attested;
        ChessServer server;
        async::CompletionSignal gate;
        server.gate = &gate;
        server.fail = true;
        ChessAdapter a(attested, QStringLiteral("c1"), server.post());
        a.onX(QStringLiteral("game.attest"), attest(QStringLiteral("g1")));
        // Sent while the first request still waits at the gate. It is dropped, which shows that
        // the game is remembered from the moment of sending and not from the answer.
        a.onX(QStringLiteral("game.attest"), attest(QStringLiteral("g1")));
        QCOMPARE(server.requests.size(), 1);
        gate.complete();
        // The failure takes the key out again. It is awaited because the held coroutine need not
        // have finished when complete() returns.
        QTRY_VERIFY(!attested.contains(QStringLiteral("c1/g1")));
        QVERIFY(log.contains(QStringLiteral("[Chess] attest failed: ")));
        // Both have to be reset before the third message, or it would fail like the first and its
        // key would be removed again. Now the answer succeeds and the key stays.
        server.gate = nullptr;
        server.fail = false;
        a.onX(QStringLiteral("game.attest"), attest(QStringLiteral("g1")));
        QCOMPARE(server.requests.size(), 2);
        QVERIFY(attested.contains(QStringLiteral("c1/g1")));
    }

    // The session (and its set) ended while an attestation was on its way, and then it failed:
    // nothing of the set is touched.
    void failure_after_the_set_went()
    {
        testsupport::LogCapture log;
        auto attested = std::make_unique<ChessAttested>();
        ChessServer server;
        async::CompletionSignal gate;
        server.gate = &gate;
        server.fail = true;
        {
            ChessAdapter a(*attested, QStringLiteral("c1"), server.post());
            a.onX(QStringLiteral("game.attest"), attest(QStringLiteral("g1")));
        }
        QCOMPARE(server.requests.size(), 1);
        // The order is the point here: the adapter went at the end of the block, now the set goes,
        // and only then does the request resume and fail. Its clean-up must notice that there is
        // no set left.
        attested.reset();
        gate.complete();
        // The log line is the one visible sign that the failure was handled. Waiting for it also
        // keeps server and gate alive while the coroutine still uses them.
        QTRY_VERIFY(log.contains(QStringLiteral("[Chess] attest failed: ")));
    }

    void forgets_past_200()
    {
        ChessAttested attested;
        ChessServer server;
        ChessAdapter a(attested, QStringLiteral("c1"), server.post());
        // The ids 0 to 200 make 201 games, one past the limit. The newest, 200, is still
        // remembered and sends nothing, whereas 0, the oldest, has been dropped and goes out again
        // as request 202.
        for (int i = 0; i < 201; ++i)
            a.onX(QStringLiteral("game.attest"), attest(QString::number(i)));
        QCOMPARE(server.requests.size(), 201);
        a.onX(QStringLiteral("game.attest"), attest(QStringLiteral("200")));
        QCOMPARE(server.requests.size(), 201);
        a.onX(QStringLiteral("game.attest"), attest(QStringLiteral("0")));
        QCOMPARE(server.requests.size(), 202);
    }

    void malformed_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // JSON
        QTest::newRow("empty game id") << "gameId"
                                       << R"("")";
        QTest::newRow("numeric game id") << "gameId"
                                         << "7";
        QTest::newRow("white missing") << "white"
                                       << "";
        QTest::newRow("black a number") << "black"
                                        << "2";
        QTest::newRow("a move not text") << "sans"
                                         << R"(["e4", 5])";
        QTest::newRow("watchers not a list") << "watchersAtEnd"
                                             << R"("u3")";
    }
    void malformed()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        Json message = attest(QStringLiteral("g1"));
        // An empty value means that the key is removed. Any other value is JSON and must parse,
        // since the result is dereferenced straight away, so "7" becomes a number and not a text.
        if (value.isEmpty())
            message.erase(key.toStdString());
        else
            message[key.toStdString()] = *json::parse(value.toUtf8());
        ChessAttested attested;
        ChessServer server;
        ChessAdapter a(attested, QStringLiteral("c1"), server.post());
        a.onX(QStringLiteral("game.attest"), message);
        QVERIFY(server.requests.isEmpty());
        // A refused message leaves no key behind, so it does not block a proper one for the same
        // game later.
        QVERIFY(!attested.contains(QStringLiteral("c1/g1")));
    }

    void pet_in_init_data()
    {
        ChessAttested attested;
        ChessServer server;
        ChessAdapter none(attested, QStringLiteral("c1"), server.post());
        // Without a pet source the key is still there, as null, so the page can tell "no pet"
        // without testing for a missing key.
        QCOMPARE(none.initData(), (Json{{"pet", nullptr}}));

        ChessAdapter withPet(attested, QStringLiteral("c1"), server.post(),
                             []() -> QCoro::Task<std::optional<ChessPetLook>> {
                                 co_return ChessPetLook{QStringLiteral("ginger"), QStringLiteral("Miso")};
                             });
        bool loaded = false;
        // load() is a coroutine and a test slot is not, so it runs detached and reports through
        // the flag. The wait below must come before initData is compared, as the look is known
        // only after loading.
        async::detach(loadInto(&withPet, &loaded), "test load");
        QTRY_VERIFY(loaded);
        QCOMPARE(withPet.initData(), (Json{{"pet", {{"coat", "ginger"}, {"name", "Miso"}}}}));

        withPet.dispose();
        // A well-formed message for a new game would normally go out, so the empty request list
        // comes from dispose() alone.
        withPet.onX(QStringLiteral("game.attest"), attest(QStringLiteral("g9")));
        QVERIFY(server.requests.isEmpty());
    }
};

VEBRIN_TEST(TestChessAdapter)
#include "chess_adapter_test.moc"
