// A game in the voice room: the chess area starts its page window at once, the page's "ready"
// brings an "init" with the room's players (bots left out), a move sent by one member's page
// reaches the other member's page over the room's data topic, a finished game is attested once,
// and a closed window brings the button back. Players: letter avatars, hat and weapon pictures.
#include <QtTest>

#include <QPushButton>
#include <QThreadPool>

#include "core/activities/activity_protocol.h"
#include "core/activities/activity_window.h"
#include "core/activities/chess_adapter.h"
#include "core/activities/quorin_kingdom_adapter.h"
#include "core/media/room/data_topics.h"
#include "features/voice/activities/activity_players.h"
#include "features/voice/activities/voice_activity_view.h"
#include "features/voice/voice_mode_views.h"
#include "kit/controls/avatar/cosmetics/hat_art.h"
#include "manual_timers.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"

using voice_view::VoiceViewMode;

namespace {

// One page window: what the program evaluated in it and what the page posts at the next drain.
class GamePageWindow final : public activities::ActivityWindow
{
public:
    // Stands in for the page's script engine and tells two calls apart. The drain script gets the
    // queued posts back as a JSON array of strings, each string being one message in JSON; any
    // other script is taken as a receive call and its message is stored.
    void evaluate(const QString &script, std::function<void(std::optional<QString>)> done) override
    {
        if (script == QLatin1String(activities::kActivityDrainScript)) {
            Json q = Json::array();
            for (const Json &m : posts)
                q.push_back(json::dump(m).toStdString());
            // Emptied before the callback runs, so a post is handed over once and whatever the
            // callback queues stays for the next drain.
            posts.clear();
            if (done)
                done(json::dumpText(q));
            return;
        }
        // The receive call's argument is one JSON string: a message or a list of them.
        const qsizetype open = script.indexOf(QLatin1String("Receive(\"")) + 8;
        // The search above ends on the opening quote, as "Receive(" has eight characters. The last
        // two characters of the script are cut off: for a script Receive("x"); of 13 characters,
        // open is 8 and the three characters "x" with their quotes remain.
        const auto literal = json::parse(script.mid(open, script.size() - open - 2).toUtf8());
        // Parsed a second time because the argument is JSON inside a JSON string: the first parse
        // undoes the quoting, this one yields the message itself.
        const auto payload = json::parse(QByteArray::fromStdString(literal->get<std::string>()));
        if (payload->is_array())
            for (const Json &m : *payload)
                received.push_back(m);
        else
            received.push_back(*payload);
    }
    // The flag is set before the callback, so a handler that looks at it already finds the window
    // closed.
    void close() override
    {
        *closed = true;
        if (onClosed)
            onClosed();
    }
    void setOnClosed(std::function<void()> f) override { onClosed = std::move(f); }

    // Picks the received messages of one kind in order of arrival and returns copies, so a caller
    // may index straight into the result. Each stored message needs a "t", since a const lookup
    // can't add a missing key.
    std::vector<Json> kinds(const char *t) const
    {
        std::vector<Json> out;
        for (const Json &m : received)
            if (m["t"] == t)
                out.push_back(m);
        return out;
    }

    // A test queues here what its page would say; nothing reaches the program until a drain timer
    // fires, which pageTurn does.
    std::vector<Json> posts;
    // Grows over the whole life of the window and is not cleared, so the counts that tests compare
    // are totals since it opened.
    std::vector<Json> received;
    std::function<void()> onClosed;
    // Outlives the window: the link closes a window and then lets it go.
    std::shared_ptr<bool> closed = std::make_shared<bool>(false);
};

// Splits opening a window in two: open() only notes the request and finish() delivers the window.
// Between the two a test can look at the state in which a window is asked for but not there yet.
class GamePageHost final : public activities::ActivityWindowHost
{
public:
    void open(const activities::ActivityWindowConfig &config, Opened opened) override
    {
        titles << config.title + QLatin1Char(' ') + config.assetDir;
        waiting.push_back(std::move(opened));
    }
    // Serves the oldest request and needs at least one waiting, as front() on an empty vector is
    // undefined. The callback is taken off the list before it runs, so a further open() from
    // inside it finds the list in order.
    GamePageWindow *finish()
    {
        Opened opened = std::move(waiting.front());
        waiting.erase(waiting.begin());
        auto window = std::make_unique<GamePageWindow>();
        // Taken before the move below, which gives the window away; from then on the test only
        // holds a borrowed pointer.
        GamePageWindow *raw = window.get();
        windows.push_back(raw);
        opened(std::move(window));
        return raw;
    }
    QStringList titles;
    std::vector<Opened> waiting;
    // Borrowed pointers: an entry is not removed when its window is destroyed.
    std::vector<GamePageWindow *> windows;
};

// Two members' ends of one room's data channel: what one sends the other hears from its identity.
class GameRoomEnd final : public QObject, public media::room::DataTopics
{
    Q_OBJECT
public:
    GameRoomEnd(QString identity) : identity(std::move(identity)) {}
    bool canSendData() const override { return true; }
    // Raises the signal on the other end, with this end's identity as sender, so the sender never
    // hears its own message. Without a peer the payload is dropped and the call still reports
    // success, which lets single-member tests run with one end.
    bool sendData(const QString &topic, const QString &payload) override
    {
        if (peer)
            Q_EMIT peer->data(topic, payload, identity);
        return true;
    }
    QMetaObject::Connection listenData(QObject *context, Listener listener) override
    {
        // Tying the connection to the context object makes Qt drop the listener when that object
        // is destroyed.
        return connect(this, &GameRoomEnd::data, context, std::move(listener));
    }
    QObject *dataOwner() override { return this; }

    QString identity;
    // Not owned and set by the test on both ends; one assignment links one direction only.
    GameRoomEnd *peer = nullptr;

Q_SIGNALS:
    void data(const QString &topic, const QString &payload, const QString &sender);
};

voice::VoiceParticipant gameRoomMember(const char *id, const char *name, bool local)
{
    voice::VoiceParticipant p;
    p.identity = QString::fromLatin1(id);
    p.name = QString::fromLatin1(name);
    p.local = local;
    return p;
}

// One member's side of the call: fake window host, services, context and the real view built on
// them. The view is the last field, so it is destroyed first, while the services and context it
// was given still exist.
struct GameMember
{
    // The end, the attested set and the request list are kept by reference in the services, so the
    // test must declare them before the member.
    GameMember(const char *me, GameRoomEnd &end, activities::ChessAttested &attested, QStringList &requests,
               VoiceViewMode mode = VoiceViewMode::chess, activities::QuorinKingdomSaves *saves = nullptr,
               const std::function<void(VoiceActivityServices &)> &more = {})
    {
        services->channelName = QStringLiteral("Lounge");
        services->kingdomSaves = saves;
        // Logs a call as verb, path and body with a blank between them; without a body the entry
        // ends in that blank. The lambda is no coroutine itself: it returns the task of a static
        // one, so no coroutine frame relies on its captures.
        services->server.request = [&requests](QByteArray verb, QString path, activities::GameServer::Query,
                                               std::optional<Json> body) -> QCoro::Task<Json> {
            requests << QString::fromLatin1(verb) + QLatin1Char(' ') + path + QLatin1Char(' ') +
                            QString::fromStdString(body ? body->dump() : std::string());
            return roundReply();
        };
        services->channelId = QStringLiteral("v1");
        services->chessAttested = &attested;
        services->windowHost = host;
        // Logs the path alone, without verb or body, which is why the chess test compares bare
        // paths.
        services->post = [&requests](QString path, Json) -> QCoro::Task<Json> {
            requests << path;
            return answer();
        };
        context.app = &testsupport::app();
        context.localIdentity = QString::fromLatin1(me);
        // Exactly one of the two people is the local one: "u1" makes it Ada, any other identity
        // makes it Bea.
        const bool ada = context.localIdentity == QLatin1String("u1");
        context.members.participants = {gameRoomMember("u1", "Ada", ada), gameRoomMember("u2", "Bea", !ada),
                                        gameRoomMember("bot:dj", "DJ", false)};
        context.roomTopics = [&end] { return &end; };
        // Runs before the view is made, so a test can replace services that the view needs from
        // its start.
        if (more)
            more(*services);
        context.activity = services;
        // The cast gives null if the factory made some other kind of view, which the tests notice
        // through their check of the view or its controller.
        view.reset(qobject_cast<VoiceActivityView *>(makeVoiceModeView(mode, context, nullptr)));
    }
    static QCoro::Task<Json> answer() { co_return Json::object(); }
    static QCoro::Task<Json> roundReply() { co_return Json{{"id", "r1"}}; }

    std::shared_ptr<GamePageHost> host = std::make_shared<GamePageHost>();
    std::shared_ptr<VoiceActivityServices> services = std::make_shared<VoiceActivityServices>();
    VoiceModeViewContext context;
    std::unique_ptr<VoiceActivityView> view;
};

// Runs what is due now: one drain of every open window, then the batchers' next turn.
void pageTurn(testsupport::ManualTimers &timers)
{
    const std::chrono::milliseconds drain(activities::ActivityWindowLink::kDrainMs);
    // The count is read once before firing, so a drain timer that is armed again in the loop waits
    // for the next turn. With two windows open it fires twice and stops.
    for (int due = timers.activeCount(drain); due > 0; --due)
        timers.fire(drain);
    // Goes on until nothing is due, because a turn with no delay may itself start another one.
    while (timers.fire(std::chrono::milliseconds(0))) {
    }
}

// Both pages report the same game with the same text, so tests can tell repeats by the game's id
// alone.
Json gameAttestMessage()
{
    return Json{{"t", "x"},
                {"name", "game.attest"},
                {"gameId", "g1"},
                {"white", "u1"},
                {"black", "u2"},
                {"sans", Json::array({"e4", "e5", "Nf3", "Nc6"})},
                {"watchersAtStart", Json::array()},
                {"watchersAtEnd", Json::array()}};
}

} // namespace

// Each slot builds its own members. The timers come first in a slot, so they outlive the views
// made after them.
class TestVoiceActivityView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chess_moves_reach_the_other_member()
    {
        testsupport::ManualTimers timers;
        // Linked crosswise below: a move goes from one page through its drain, view and room end
        // to the other end, and from there through the other view to its page.
        GameRoomEnd endA(QStringLiteral("u1")), endB(QStringLiteral("u2"));
        endA.peer = &endB;
        endB.peer = &endA;
        // One set per member, as on two machines; with a shared one the second member's report
        // could count as already sent.
        activities::ChessAttested attestedA, attestedB;
        QStringList requests;
        GameMember a("u1", endA, attestedA, requests);
        GameMember b("u2", endB, attestedB, requests);
        QVERIFY(a.view && b.view);
        QTRY_VERIFY(a.view->controller() && b.view->controller());
        // A player without a finished avatar is left out of the list, so an init sent earlier
        // could come with too few players.
        QTRY_VERIFY(!a.view->drawingPlayers() && !b.view->drawingPlayers()); // the avatars are drawn

        // The window opens without a press, titled by the game.
        QCOMPARE(a.host->titles, QStringList{QStringLiteral("Chess chess")});
        GamePageWindow *pageA = a.host->finish();
        GamePageWindow *pageB = b.host->finish();
        pageA->posts.push_back(Json{{"t", "ready"}});
        pageB->posts.push_back(Json{{"t", "ready"}});
        pageTurn(timers);
        QCOMPARE(pageA->kinds("init").size(), std::size_t(1));
        const Json init = pageA->kinds("init")[0];
        QCOMPARE(init["self"]["id"], Json("u1"));
        QCOMPARE(init["players"].size(), std::size_t(2)); // the bot is no player
        QCOMPARE(init["data"], (Json{{"pet", nullptr}}));
        QVERIFY(init["players"][0]["avatar"].get<std::string>().starts_with("data:image/png;base64,"));

        // Four moves, each from the member whose turn it is, each seen by the other page.
        const QStringList moves{"e4", "e5", "Nf3", "Nc6"};
        for (int i = 0; i < moves.size(); ++i) {
            // Even moves are White's and come from the first page, odd ones are Black's and come
            // from the second.
            GamePageWindow *from = i % 2 ? pageB : pageA;
            GamePageWindow *to = i % 2 ? pageA : pageB;
            from->posts.push_back(Json{{"t", "net.send"}, {"data", moves[i]}, {"reliable", true}});
            pageTurn(timers);
            const auto recv = to->kinds("net.recv");
            // The receiver gets every second move. At i = 2, "Nf3" is its second message after
            // "e4", and 2 / 2 + 1 = 2.
            QCOMPARE(recv.size(), std::size_t(i / 2 + 1));
            QCOMPARE(recv.back(), (Json{{"t", "net.recv"}, {"from", i % 2 ? "u2" : "u1"}, {"data", moves[i]}}));
        }
        // Two each out of four moves shows that no page was sent its own moves back.
        QVERIFY(pageA->kinds("net.recv").size() == 2 && pageB->kinds("net.recv").size() == 2);

        // Both attest the finished game, each once.
        for (int i = 0; i < 2; ++i) {
            pageA->posts.push_back(gameAttestMessage());
            pageB->posts.push_back(gameAttestMessage());
            pageTurn(timers);
        }
        // Four reports were posted, two by each page, and two requests remain: the second round
        // adds none.
        QCOMPARE(requests, (QStringList{"/voice/v1/chess/games/g1/attest", "/voice/v1/chess/games/g1/attest"}));
    }

    void closing_brings_the_button_back()
    {
        testsupport::ManualTimers timers;
        GameRoomEnd end(QStringLiteral("u1"));
        activities::ChessAttested attested;
        QStringList requests;
        GameMember a("u1", end, attested, requests);
        QTRY_VERIFY(a.view->controller());
        a.view->resize(480, 320);
        // A child widget counts as visible only when its parents are shown, so the button checks
        // below need the view on screen.
        a.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(a.view.get()));
        QPushButton *button = a.view->surface()->openButton();
        QVERIFY(button->isVisible()); // still being made
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(a.host->waiting.size(), std::size_t(1)); // a press while it is made opens nothing
        GamePageWindow *first = a.host->finish();
        QVERIFY(!button->isVisible());
        first->posts.push_back(Json{{"t", "ready"}});
        pageTurn(timers);

        // The window may be gone once its close callback has run, so the pointer is not used after
        // this.
        first->close();
        QVERIFY(button->isVisible());
        a.context.members.participants.append(gameRoomMember("u3", "Cy", false));
        a.view->setContext(a.context); // the players change while no window is open
        QTRY_VERIFY(!a.view->drawingPlayers());
        // The first request was used up by finish(), so this press asks for a new window, unlike
        // the press made while one was waiting.
        QTest::mouseClick(button, Qt::LeftButton);
        GamePageWindow *second = a.host->finish();
        pageTurn(timers);
        QCOMPARE(second->kinds("players").size(), std::size_t(1)); // what waited, at once
        second->posts.push_back(Json{{"t", "ready"}});
        pageTurn(timers);
        QCOMPARE(second->kinds("init").size(), std::size_t(1)); // and a fresh init
        // Ada, Bea and the new member make three; the bot is still left out.
        QCOMPARE(second->kinds("init")[0]["players"].size(), std::size_t(3));

        // The flag is copied out of the window first, since the reset below destroys the window
        // along with the view.
        const std::shared_ptr<bool> secondClosed = second->closed; // the window goes with the view
        a.view.reset();
        QVERIFY(*secondClosed);
    }

    // The hats the room's members wear reach the page with its players; a member without one
    // plays bare.
    void room_hats_reach_the_players()
    {
        testsupport::ManualTimers timers;
        GameRoomEnd end(QStringLiteral("u1"));
        activities::ChessAttested attested;
        QStringList requests;
        GameMember a("u1", end, attested, requests);
        QTRY_VERIFY(a.view->controller());
        // Only Bea gets a hat, so one init shows both cases: a hat object for her and none for
        // Ada.
        a.context.members.hatsByIdentity.insert(QStringLiteral("u2"), QStringLiteral("crown"));
        a.view->setContext(a.context);
        QTRY_VERIFY(!a.view->drawingPlayers());
        GamePageWindow *page = a.host->finish();
        page->posts.push_back(Json{{"t", "ready"}});
        pageTurn(timers);
        QCOMPARE(page->kinds("init").size(), std::size_t(1));
        const Json players = page->kinds("init")[0]["players"];
        QCOMPARE(players.size(), std::size_t(2));
        for (const Json &player : players) {
            const bool bea = player["id"] == Json("u2");
            QCOMPARE(player["hat"].is_object(), bea);
            // Only the start of the id is compared, as the rest depends on the tint.
            if (bea)
                QVERIFY(player["hat"]["id"].get<std::string>().starts_with("crown-"));
        }
    }

    void egg_hunt_rounds_go_to_the_call_server()
    {
        testsupport::ManualTimers timers;
        GameRoomEnd end(QStringLiteral("u1"));
        activities::ChessAttested attested;
        QStringList requests;
        GameMember a("u1", end, attested, requests, VoiceViewMode::kessoTrail);
        QVERIFY(a.view);
        QTRY_VERIFY(a.view->controller());
        QCOMPARE(a.host->titles.size(), 1);
        QVERIFY(a.host->titles[0].endsWith(QLatin1String(" kesso-trail")));
        GamePageWindow *page = a.host->finish();
        page->posts.push_back(Json{{"t", "ready"}});
        pageTurn(timers);
        QCOMPARE(page->kinds("init").size(), std::size_t(1));
        QCOMPARE(page->kinds("init")[0]["data"]["channel"], Json("Lounge"));
        page->posts.push_back(Json{{"t", "x"}, {"name", "round.start"}, {"players", Json::array({"u1", "u2"})}});
        pageTurn(timers);
        // The path carries the channel id from the services, and the body holds just the players,
        // without the name the page gave its message.
        QCOMPARE(requests, QStringList{R"(POST /voice/v1/kesso-trail/rounds {"players":["u1","u2"]})"});
        // The reply comes back through a coroutine, so each attempt lets the event loop run and
        // then gives the page another turn.
        QTRY_VERIFY([&] {
            pageTurn(timers);
            return !page->kinds("x").empty();
        }());
        QCOMPARE(page->kinds("x").size(), std::size_t(1));
        QCOMPARE(page->kinds("x")[0]["name"], Json("round.started"));
        QCOMPARE(page->kinds("x")[0]["round"]["id"], Json("r1"));
    }

    void speech_reaches_a_speech_game()
    {
        testsupport::ManualTimers timers;
        GameRoomEnd end(QStringLiteral("u1"));
        activities::ChessAttested attested;
        QStringList requests;
        GameMember a("u1", end, attested, requests, VoiceViewMode::kessoTrail);
        QTRY_VERIFY(a.view->controller());
        GamePageWindow *page = a.host->finish();
        page->posts.push_back(Json{{"t", "ready"}});
        pageTurn(timers);
        // The positions follow the list built in GameMember: 0 is Ada, 1 is Bea, 2 is the bot.
        a.context.members.participants[1].speaking = true; // Bea speaks, and so does the bot
        a.context.members.participants[2].speaking = true;
        a.view->setContext(a.context);
        QTRY_VERIFY([&] {
            pageTurn(timers);
            return !page->kinds("speech").empty();
        }());
        const Json levels = page->kinds("speech").front()["levels"];
        QCOMPARE(levels.size(), std::size_t(2)); // no level for the bot
        // The context only says whether someone speaks; the page gets a number for it, 0.0 for a
        // silent member and 0.35 for a speaking one.
        QCOMPARE(levels["u1"], Json(0.0));
        QCOMPARE(levels["u2"], Json(0.35));
    }

    void kingdom_resumes_in_the_same_call()
    {
        testsupport::ManualTimers timers;
        GameRoomEnd end(QStringLiteral("u1"));
        activities::ChessAttested attested;
        // Declared outside the loop, so it outlasts the first view and carries the saved state
        // over to the second.
        activities::QuorinKingdomSaves saves;
        QStringList requests;
        Json resumed;
        for (int opening = 0; opening < 2; ++opening) {
            GameMember a("u1", end, attested, requests, VoiceViewMode::quorins, &saves);
            QTRY_VERIFY(a.view->controller());
            GamePageWindow *page = a.host->finish();
            page->posts.push_back(Json{{"t", "ready"}});
            pageTurn(timers);
            QCOMPARE(page->kinds("init").size(), std::size_t(1));
            // Overwritten on each pass, so the comparison after the loop sees the second opening,
            // the first one that can find a save.
            resumed = page->kinds("init")[0]["data"];
            page->posts.push_back(Json{{"t", "x"}, {"name", "qk.save"}, {"state", "turn 4"}});
            pageTurn(timers);
        }
        QCOMPARE(resumed, (Json{{"mode", "local"}, {"resume", "turn 4"}}));
    }

    void world_pushes_reach_the_page()
    {
        testsupport::ManualTimers timers;
        GameRoomEnd end(QStringLiteral("u1"));
        activities::ChessAttested attested;
        QStringList requests;
        // Declared before the member, because the function that ends the subscription writes to it
        // while the view is being destroyed.
        std::function<void(const Json &)> tick;
        GameMember a("u1", end, attested, requests, VoiceViewMode::quorinWorld, nullptr, [&](VoiceActivityServices &s) {
            s.core = s.server;
            // Plays the socket: it keeps the handler for the one message type the test pushes and
            // returns a function that drops it again.
            s.coreListen = [&tick](QString type, std::function<void(const Json &)> handler) {
                if (type == QLatin1String("quorin_world_tick"))
                    tick = std::move(handler);
                return std::function<void()>([&tick, type] {
                    if (type == QLatin1String("quorin_world_tick"))
                        tick = nullptr;
                });
            };
        });
        QTRY_VERIFY(a.view->controller());
        QVERIFY(a.host->titles[0].endsWith(QLatin1String(" quorin-kingdom")));
        GamePageWindow *page = a.host->finish();
        page->posts.push_back(Json{{"t", "ready"}});
        // Posted together with "ready", so one drain delivers both, in this order.
        page->posts.push_back(Json{{"t", "x"}, {"name", "qw.act"}, {"id", 1}, {"kind", "join"}});
        pageTurn(timers);
        QCOMPARE(page->kinds("init")[0]["data"], (Json{{"mode", "global"}, {"giveTag", false}}));
        // The blank at the end belongs to the entry: the request has no body.
        QVERIFY(requests.contains(QStringLiteral("POST /quorin-world/join ")));
        QVERIFY(tick);
        tick(Json{{"type", "quorin_world_tick"}, {"tick", 7}});
        QTRY_VERIFY([&] {
            pageTurn(timers);
            // Other messages of kind "x" may come first, such as an answer to the join, so the
            // tick is looked up by name.
            for (const Json &m : page->kinds("x"))
                if (m["name"] == "qw.tick")
                    return m["diff"]["tick"] == 7;
            return false;
        }());
        a.view.reset();
        QVERIFY(!tick); // the socket is let go with the game
    }

    // The activity area with its window closed (hint and button) and open (hint alone).
    void pictures()
    {
        GameRoomEnd end(QStringLiteral("u1"));
        activities::ChessAttested attested;
        QStringList requests;
        // Keeps the members alive after the builder returns: the view is handed out, but the
        // services and context stay behind in its member.
        std::vector<std::unique_ptr<GameMember>> members;
        for (const bool open : {false, true}) {
            const auto shots = testsupport::saveScreens(
                open ? QStringLiteral("voice_activity_chess_open") : QStringLiteral("voice_activity_chess"),
                [&]() -> QWidget * {
                    members.push_back(std::make_unique<GameMember>("u1", end, attested, requests));
                    GameMember &m = *members.back();
                    // Polls by hand because QTRY_VERIFY contains a plain return, which doesn't fit
                    // a lambda that returns a widget. The limit keeps a controller that never
                    // comes from hanging the test.
                    for (int i = 0; i < 1000 && !m.view->controller(); ++i)
                        QCoreApplication::processEvents();
                    // The area asks for its window by itself, so that one is delivered and closed
                    // first; both pictures then start from the same closed state.
                    m.host->finish()->close();
                    if (open)
                        m.view->surface()->openButton()->click(), m.host->finish();
                    // Ownership goes to the caller, so the member no longer deletes the view.
                    return m.view.release();
                },
                QSize(560, 360));
            QVERIFY(!shots.dark.isNull() && !shots.light.isNull());
            // A point near the corner shows background, which must differ between the dark and the
            // light picture.
            QVERIFY(shots.dark.pixel(5, 5) != shots.light.pixel(5, 5));
        }
    }
};

class TestActivityPlayers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void letters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::newRow("a name") << "ada"
                                << "A";
        // With no letter to show, the avatar falls back to a question mark.
        QTest::newRow("spaces only") << "   "
                                     << "?";
        // The emoji and its modifier are two code points but one visible character; taking just
        // the first would lose the modifier.
        QTest::newRow("an emoji with a modifier") << QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD Bo")
                                                  << QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    }
    void letters()
    {
        QFETCH(QString, name);
        QFETCH(QString, letter);
        // The avatar of the name matches the one of its letter alone, and no other.
        const QColor blue(0x4f, 0xc3, 0xf7);
        QCOMPARE(renderActivityAvatar(name, blue), renderActivityAvatar(letter, blue));
        // No row has "Z" as its letter, so equal pictures here would mean that the letter is not
        // drawn.
        QVERIFY(renderActivityAvatar(name, blue) != renderActivityAvatar(QStringLiteral("Z"), blue));
        const QString url = renderActivityAvatar(name, blue);
        QImage image;
        // The prefix "data:image/png;base64," has 22 characters; the picture data starts right
        // after it.
        QVERIFY(image.loadFromData(QByteArray::fromBase64(url.mid(22).toLatin1()), "PNG"));
        QCOMPARE(image.size(), QSize(128, 128));
        // In the middle of the top edge, four pixels down: inside the circle but above the letter.
        QCOMPARE(QColor(image.pixel(64, 4)).rgb(), blue.rgb()); // filled with the colour
        // About 89 pixels from the centre, while the circle's radius is at most 64.
        QCOMPARE(qAlpha(image.pixel(1, 1)), 0);                 // outside the circle
    }

    void hats_and_weapons()
    {
        const QString hatId = QStringLiteral("crown");
        QVERIFY(hat_art::hatById(hatId));
        const HatTint tint = defaultActivityHatTint();
        // The full key is pinned, so a change in how it is formed from the tint shows up here.
        QCOMPARE(activityHatKey(hatId, tint), hatId + QStringLiteral("-8445ee0abcea"));
        // An unknown hat keeps its bare id, with no tint part.
        QCOMPARE(activityHatKey(QStringLiteral("no_such_hat"), tint), QStringLiteral("no_such_hat"));
        const auto hat = renderActivityHat(hatId, tint);
        QVERIFY(hat && hat->place);
        // The width follows the hat's share of a 256 pixel base, rounded and kept within 1 to
        // 2048: a share of 0.5 would give 128.
        QCOMPARE(hat->width, std::clamp(int(std::lround(256 * hat->place->w)), 1, 2048));
        QVERIFY(hat->toJson().contains("back"));
        QVERIFY(!renderActivityHat(QStringLiteral("no_such_hat"), tint));
        QVERIFY(!renderActivityWeapon(QStringLiteral("no_such_weapon")));
        const auto sword = renderActivityWeapon(QStringLiteral("sword"));
        QVERIFY(sword && sword->place);
        QCOMPARE(sword->width, 236);
        QCOMPARE(sword->toJson()["back"], Json(nullptr));

        int changed = 0;
        ActivityPlayers players([&changed] { ++changed; });
        ActivityPerson ada{QStringLiteral("u1"),
                           QStringLiteral("Ada"),
                           QColor(Qt::red),
                           hatId,
                           tint,
                           QStringLiteral("no_such_weapon"),
                           std::nullopt,
                           true};
        // Nothing is drawn at once: no member without an avatar, no hat until it is drawn.
        QVERIFY(players.build({ada}).isEmpty());
        // Asked for directly, a member is returned even while the avatar is missing; only the list
        // leaves such members out.
        QVERIFY(!players.player(ada)->hat);
        QTRY_VERIFY(!players.drawing());
        QVERIFY(changed >= 2); // the avatar, the hat (an unknown weapon is no change)
        // Asked before the drawing check below, so that check would catch a job started by this
        // call.
        const auto player = players.player(ada);
        QVERIFY(!players.drawing()); // drawn once: nothing starts again
        QVERIFY(player && player->hat && !player->avatar.isEmpty());
        // The unknown weapon ends as null and doesn't hold the player back.
        QCOMPARE(player->toJson()["weapon"], Json(nullptr));
        QCOMPARE(player->color, QStringLiteral("#ff0000"));
        // Same inputs, same pictures: the list compares equal, so nothing is sent again.
        QCOMPARE(players.build({ada}), players.build({ada}));

        // Let go while drawing: what the job drew is neither kept nor announced.
        int late = 0;
        ActivityPlayers gone([&late] { ++late; });
        // The result is ignored; the call is made because it starts the drawing.
        gone.player(ada);
        gone.dispose();
        // The job must really end and its queued result get its chance to arrive in the event loop
        // below. Without both steps the count could be zero just because nothing had finished yet.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(late, 0);
        // The list stays empty because the avatar drawn by the finished job was not stored.
        QVERIFY(gone.build({ada}).isEmpty());
    }
};

// The moc include at the end is needed because classes with Q_OBJECT are defined in this source
// file and not in a header.
VEBRIN_TEST(TestVoiceActivityView)
VEBRIN_TEST(TestActivityPlayers)
#include "activity_view_test.moc"
