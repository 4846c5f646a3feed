// The shared world game's adapter: actions and their bodies, the server's failures as codes,
// fetches coalesced into one more (with the map when any asked for it), pushes relayed in order
// with a battle waiting for its fighters' art (400 ms at most), art drawn once, the beat and
// the pushes paused while the app is hidden, and a reconnect fetching again.
#include <QtTest>

#include "core/activities/quorin_world_adapter.h"
#include "core/api/api_errors.h"
#include "fake_game_server.h"
#include "manual_timers.h"
#include "test_registry.h"

using namespace activities;
using testsupport::FakeGameServer;

namespace {

// Plays everything around the adapter: server, timers, push source, reconnect signal and art.
// Unlike KessoRig it does not attach on its own, because attaching sends a watch request and some
// tests need to act before that.
struct WorldRig
{
    explicit WorldRig(bool offgrid = false)
    {
        QuorinWorldAdapter::Options o;
        o.core = server.server();
        o.offgrid = [offgrid] { return offgrid; };
        o.timers = &timers;
        // Pushes are kept by type, so a test delivers one by calling handlers[type]. The returned
        // function removes the entry again, which makes it visible whether dispose() let go of its
        // subscriptions.
        o.listen = [this](QString type, std::function<void(const Json &)> handler) {
            handlers[type] = std::move(handler);
            return QuorinWorldAdapter::Unlisten([this, type] { handlers.remove(type); });
        };
        o.reconnected = [this](std::function<void()> handler) {
            onReconnect = std::move(handler);
            return QuorinWorldAdapter::Unlisten([this] { onReconnect = nullptr; });
        };
        // Constant, since the tests switch visibility through setHidden instead.
        o.appHidden = [] { return false; };
        o.draw = [this](QString kind, QString id) -> QCoro::Task<std::optional<Json>> {
            // Noted before the gate, so drawn lists what was asked for even while no picture is
            // ready. The finished art is just its own key, such as hats/crown, under src.
            drawn << kind + QLatin1Char('/') + id;
            if (artGate)
                co_await artGate->wait();
            co_return Json{{"src", (kind + QLatin1Char('/') + id).toStdString()}};
        };
        o.canGiveTag = [this] { return canGiveTag; };
        adapter = std::make_unique<QuorinWorldAdapter>(std::move(o));
    }
    void attach()
    {
        adapter->attach([this](const Json &m) { posted.push_back(m); });
    }
    void x(const char *name, Json fields = Json::object())
    {
        fields["t"] = "x";
        fields["name"] = name;
        adapter->onX(QString::fromLatin1(name), fields);
    }
    std::vector<Json> named(const char *name) const
    {
        std::vector<Json> out;
        for (const Json &m : posted)
            if (m["name"] == name)
                out.push_back(m);
        return out;
    }
    // One line per request, verb, path and then the query pairs, so a whole exchange can be
    // compared as a list, for instance "GET /quorin-world map=0".
    QStringList paths() const
    {
        QStringList out;
        for (const auto &s : server.sent) {
            QString line = s.verb + QLatin1Char(' ') + s.path;
            for (const auto &[k, v] : s.query)
                line += QLatin1Char(' ') + k + QLatin1Char('=') + v;
            out << line;
        }
        return out;
    }

    testsupport::ManualTimers timers;
    FakeGameServer server;
    QHash<QString, std::function<void(const Json &)>> handlers;
    std::function<void()> onReconnect;
    QStringList drawn;
    async::CompletionSignal *artGate = nullptr;
    bool canGiveTag = true;
    std::vector<Json> posted;
    // Declared last and therefore destroyed first, while the timers, the server and the handlers
    // it refers to still exist.
    std::unique_ptr<QuorinWorldAdapter> adapter;
};

} // namespace

class TestQuorinWorldAdapter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void acts_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("request"); // "" for none
        QTest::addColumn<QString>("body");    // "" for no body
        QTest::addColumn<QString>("reply");   // "" for nothing posted
        QTest::newRow("join without a body") << R"({"id":3,"kind":"join"})"
                                             << "POST /quorin-world/join"
                                             << ""
                                             << R"({"id":3,"ok":true,"me":{"city":1}})";
        // Numbers lose their fraction, so 2.7 becomes 2. A text where a number belongs is sent as
        // null, and the decision is left to the server.
        QTest::newRow("move drops the fraction") << R"({"id":4,"kind":"move","from":2.7,"to":"x","count":5})"
                                                 << "POST /quorin-world/move"
                                                 << R"({"from":2,"to":null,"count":5})"
                                                 << R"({"id":4,"ok":true,"me":{"city":1}})";
        // An absent count is left out of the body, unlike a bad value, which is sent as null.
        QTest::newRow("muster without a count") << R"({"id":5,"kind":"muster","city":7})"
                                                << "POST /quorin-world/muster"
                                                << R"({"city":7})"
                                                << R"({"id":5,"ok":true,"me":{"city":1}})";
        // Answered by the adapter itself: no request goes out, but the page still gets a reply
        // with its id and is not left waiting.
        QTest::newRow("unknown kind") << R"({"id":6,"kind":"nuke"})"
                                      << ""
                                      << ""
                                      << R"({"id":6,"ok":false,"reason":"failed"})";
        // The kind is good, but the id is no number, so the message is dropped with neither a
        // request nor a reply.
        QTest::newRow("text id") << R"({"id":"6","kind":"join"})"
                                 << ""
                                 << ""
                                 << "";
    }
    void acts()
    {
        QFETCH(QString, message);
        QFETCH(QString, request);
        QFETCH(QString, body);
        QFETCH(QString, reply);
        WorldRig rig;
        rig.attach();
        // Attaching has already sent a watch. Clearing the records leaves just the action's own
        // traffic, and the reply is scripted afterwards so that the watch cannot use it up.
        rig.posted.clear();
        rig.server.sent.clear();
        rig.server.answers.clear();
        rig.server.reply(Json{{"city", 1}});
        rig.x("qw.act", Json::parse(message.toStdString()));
        QCOMPARE(rig.paths(), request.isEmpty() ? QStringList() : QStringList{request});
        if (!request.isEmpty()) {
            QCOMPARE(rig.server.sent.front().body.has_value(), !body.isEmpty());
            if (!body.isEmpty())
                VEBRIN_COMPARE_JSON(*rig.server.sent.front().body, Json::parse(body.toStdString()));
        }
        if (reply.isEmpty()) {
            QVERIFY(rig.named("qw.reply").empty());
            return;
        }
        QTRY_COMPARE(rig.named("qw.reply").size(), std::size_t(1));
        Json expected = Json::parse(reply.toStdString());
        expected["t"] = "x";
        expected["name"] = "qw.reply";
        VEBRIN_COMPARE_JSON(rig.named("qw.reply").front(), expected);
    }

    void failures_data()
    {
        QTest::addColumn<int>("status"); // 0: no answer
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("reason");
        // A 409 hands the server's text on as the reason. With a 400 that depends on the text:
        // bad_count passes, "nope" becomes failed. For 503 and 429 the status alone decides and
        // the text "x" is ignored.
        QTest::newRow("409 passes its text") << 409 << "not_adjacent"
                                             << "not_adjacent";
        QTest::newRow("400 bad_count") << 400 << "bad_count"
                                       << "bad_count";
        QTest::newRow("other 400") << 400 << "nope"
                                   << "failed";
        QTest::newRow("503") << 503 << "x"
                             << "unavailable";
        QTest::newRow("429") << 429 << "x"
                             << "rate_limited";
        QTest::newRow("no answer") << 0 << "down"
                                   << "failed";
    }
    void failures()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QString, reason);
        WorldRig rig;
        rig.attach(); // its watch is answered first
        // Status 0 marks a row in which no answer came, thrown as a network error. The page then
        // sees the same failed as for an unrecognised 400.
        if (status)
            rig.server.fail(ApiException(status, error));
        else
            rig.server.fail(NetworkException(error));
        rig.x("qw.act", {{"id", 9}, {"kind", "attack"}, {"from", 1}, {"to", 2}});
        QTRY_COMPARE(rig.named("qw.reply").size(), std::size_t(1));
        QCOMPARE(rig.named("qw.reply").front()["reason"], Json(reason.toStdString()));
    }

    void offgrid_sends_nothing()
    {
        WorldRig rig(true);
        rig.attach();
        rig.x("qw.fetch", {{"map", true}});
        rig.x("qw.games");
        // Both messages still get an answer, so the page does not hang. The failure is under error
        // for the games and under code for the fetch.
        QTRY_COMPARE(rig.named("qw.games").size(), std::size_t(1));
        QTRY_COMPARE(rig.named("qw.fetch_failed").size(), std::size_t(1));
        QCOMPARE(rig.named("qw.fetch_failed").front()["code"], Json("failed"));
        QCOMPARE(rig.named("qw.games").front()["error"], Json("failed"));
        QVERIFY(rig.server.sent.empty());
    }

    void fetches_coalesce()
    {
        WorldRig rig;
        async::CompletionSignal gate;
        rig.server.gate = &gate;
        // The rig is not attached yet, so the fetch is the only traffic. It hangs at the gate, and
        // the three that follow are folded into one more run, which asks for the map because one
        // of them did.
        rig.x("qw.fetch");
        rig.x("qw.fetch");
        rig.x("qw.fetch", {{"map", true}});
        rig.x("qw.fetch");
        QCOMPARE(rig.paths(), QStringList{"GET /quorin-world map=0"});
        rig.attach();
        // Taken away before the release, so the second fetch, which starts after the first has
        // ended, is not held. The first is already waiting on the gate and is freed by complete().
        rig.server.gate = nullptr;
        gate.complete();
        QTRY_COMPARE(rig.named("qw.snapshot").size(), std::size_t(2));
        QCOMPARE(rig.adapter->fetchesRun(), 2);
        // A fetch with the map is the one without map=0 in its query.
        QVERIFY(rig.paths().contains(QStringLiteral("GET /quorin-world")));
        // The replies are both {}, so the map key in the second snapshot comes from what was asked
        // for and not from the server. The page can thus tell a full snapshot from a light one.
        QVERIFY(rig.named("qw.snapshot")[1].contains("map"));
        QVERIFY(!rig.named("qw.snapshot")[0].contains("map"));
    }

    void pushes_in_order_after_art()
    {
        WorldRig rig;
        rig.attach();
        async::CompletionSignal art;
        rig.artGate = &art;
        // The tick wants the crown as well, but it is passed on without waiting for the picture.
        // Only the battle is held for its art.
        rig.handlers["quorin_world_tick"](Json{{"tick", 1}, {"players", Json::parse(R"([{"hat":"crown"}])")}});
        rig.handlers["quorin_world_battle_start"](Json{{"type", "quorin_world_battle_start"},
                                                       {"attacker", {{"hat", "crown"}}},
                                                       {"defender", {{"weapon", "sword"}}}});
        rig.handlers["quorin_world_end"](Json{{"type", "quorin_world_end"}});
        QTRY_COMPARE(rig.named("qw.tick").size(), std::size_t(1));
        // The battle waits for the crown and the sword, and the end waits behind it.
        QVERIFY(rig.named("qw.battle_start").empty() && rig.named("qw.end").empty());
        // The crown is wanted twice, by the tick and by the battle, yet drawn once: the battle
        // waits for the drawing already under way. A hat is looked up under hats, a weapon under
        // weapons.
        QCOMPARE(rig.drawn, (QStringList{"hats/crown", "weapons/sword"}));
        art.complete();
        QTRY_COMPARE(rig.named("qw.end").size(), std::size_t(1));
        std::vector<QString> order;
        for (const Json &m : rig.posted)
            order.push_back(QString::fromStdString(m["name"].get<std::string>()));
        // Gives the place of the first message with that name, or the length of the list if there
        // is none. A missing name on the left of a comparison therefore makes it fail.
        const auto at = [&](const char *n) {
            return std::find(order.begin(), order.end(), QLatin1String(n)) - order.begin();
        };
        QVERIFY(at("qw.art") < at("qw.battle_start"));
        QVERIFY(at("qw.battle_start") < at("qw.end"));

        // Art already sent is not drawn or posted again.
        const std::size_t arts = rig.named("qw.art").size();
        // The crown again, after its art has been posted: the tick arrives, but the number of art
        // messages and of drawings (2) stays the same.
        rig.handlers["quorin_world_tick"](Json{{"tick", 2}, {"players", Json::parse(R"([{"hat":"crown"}])")}});
        QTRY_COMPARE(rig.named("qw.tick").size(), std::size_t(2));
        QCOMPARE(rig.named("qw.art").size(), arts);
        QCOMPARE(rig.drawn.size(), 2);
    }

    void battle_waits_at_most_400_ms()
    {
        WorldRig rig;
        rig.attach();
        async::CompletionSignal art; // not before the wait is over
        rig.artGate = &art;
        rig.handlers["quorin_world_battle_start"](
            Json{{"type", "quorin_world_battle_start"}, {"attacker", {{"hat", "h1"}}}});
        QVERIFY(rig.named("qw.battle_start").empty());
        // The wait ends by firing its timer by hand, so the test needs no real 400 ms. The picture
        // is still not ready, and the battle must go out regardless.
        QVERIFY(rig.timers.fire(QuorinWorldAdapter::kArtWait));
        QTRY_COMPARE(rig.named("qw.battle_start").size(), std::size_t(1));
        // The late picture still goes to the page, after the battle it no longer holds up.
        art.complete();
        QTRY_COMPARE(rig.named("qw.art").size(), std::size_t(1));
    }

    void hidden_and_reconnected()
    {
        WorldRig rig;
        rig.attach();
        QCOMPARE(rig.paths(), QStringList{"POST /quorin-world/watch"});
        // The first watch came from attaching, the second from this beat.
        QVERIFY(rig.timers.fire(QuorinWorldAdapter::kBeat));
        QCOMPARE(rig.paths().count(QStringLiteral("POST /quorin-world/watch")), 2);

        rig.adapter->setHidden(true);
        // Hiding stops the beat's timer altogether, rather than letting it run and skipping the
        // request.
        QCOMPARE(rig.timers.activeCount(QuorinWorldAdapter::kBeat), 0);
        // Pushed while hidden, this tick is dropped and not saved up: it is still missing after
        // the snapshot has come. The fetch on showing again makes up for what was missed.
        rig.handlers["quorin_world_tick"](Json{{"tick", 1}});
        rig.adapter->setHidden(false);
        // mid(2) skips the two watches from above. Becoming visible sends a new watch first and
        // then a fetch without the map.
        QCOMPARE(rig.paths().mid(2), (QStringList{"POST /quorin-world/watch", "GET /quorin-world map=0"}));
        QTRY_COMPARE(rig.named("qw.snapshot").size(), std::size_t(1));
        QVERIFY(rig.named("qw.tick").empty());

        rig.onReconnect();
        // Four requests came before this, hence mid(4). A reconnect repeats the same pair in the
        // same order.
        QCOMPARE(rig.paths().mid(4), (QStringList{"POST /quorin-world/watch", "GET /quorin-world map=0"}));
        QTRY_COMPARE(rig.named("qw.snapshot").size(), std::size_t(2));

        rig.canGiveTag = false;
        // Changing the flag tells the adapter nothing by itself, as it is read through a callback.
        // This call makes it look again and inform the page, and initData follows the new value
        // too.
        rig.adapter->canGiveTagChanged();
        QCOMPARE(rig.named("qw.can_give_tag").back()["on"], Json(false));
        QCOMPARE(rig.adapter->initData(), (Json{{"mode", "global"}, {"giveTag", false}}));

        rig.adapter->dispose();
        // Both kinds of subscription must be gone after dispose(): their handlers live outside the
        // adapter and could otherwise still be called once it is destroyed.
        QVERIFY(rig.handlers.isEmpty() && !rig.onReconnect);
    }
};

VEBRIN_TEST(TestQuorinWorldAdapter)
#include "quorin_world_adapter_test.moc"
