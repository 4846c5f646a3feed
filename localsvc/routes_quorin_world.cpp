// The shared world game on the central service: one world of 12 cities on a ring (each city
// also meets the one across), which players join to hold a city, muster troops in, move troops
// along and attack from. Every change goes to the joined players as a "quorin_world_tick" on the
// core socket. Refusals carry the game's codes (409 with the reason, 400 "bad_count"). Ending a
// round (a test switch) keeps one result per player, pushed as "quorin_world_result".
#include "central_area.h"
#include "handler_support.h"

namespace localsvc {

namespace {

constexpr int kCities = 12;

// The game's word serves as both the error code and the message. Like refuse(), it never returns,
// so callers go on without an else.
[[noreturn]] void refuseWorld(int status, const char *word)
{
    refuse(status, word, QString::fromLatin1(word));
}

// Distance on the ring, with kCities added so that the remainder is not negative for ids from 1 to
// 12. Cities 1 and 12 give 1, cities 12 and 1 give 11, cities 1 and 7 give 6. A city is not its
// own neighbour, since that distance is 0.
bool neighbours(int a, int b)
{
    const int d = (a - b + kCities) % kCities;
    return d == 1 || d == kCities - 1 || d == kCities / 2;
}

} // namespace

// The whole game lives in this one object in memory. The end of a round replaces it, so a new
// field starts over each round unless endQuorinWorldRound carries it across.
struct QuorinWorldState
{
    struct City
    {
        QString owner; // a user id, empty when free
        qint64 troops = 3;
    };
    int game = 1;
    qint64 tick = 0;
    // Slot 0 is unused, so a city id is also its index.
    City cities[kCities + 1]; // 1..12
    QSet<QString> players;
    QHash<QString, qint64> score;
    // Filled at the end of a round and emptied per game by the "seen" route, so a player who was
    // offline still finds the result.
    QHash<QString, QList<Json>> unseen; // user -> results not yet marked seen
    QList<Json> finished;               // the games that ended, newest last
};

CentralArea::CentralArea(Core &shared) : core(shared), m_world(std::make_unique<QuorinWorldState>()) {}
// Defined here because QuorinWorldState is complete only in this file, and the unique_ptr needs
// the full type to delete it.
CentralArea::~CentralArea() = default;

namespace {

Json citiesJson(const QuorinWorldState &w)
{
    Json out = Json::array();
    for (int i = 1; i <= kCities; ++i)
        out.push_back(
            Json{{"id", i},
                 {"owner", w.cities[i].owner.isEmpty() ? Json(nullptr) : Json(w.cities[i].owner.toStdString())},
                 {"troops", w.cities[i].troops}});
    return out;
}

Json playersJson(const QuorinWorldState &w)
{
    Json out = Json::array();
    for (const QString &p : w.players)
        out.push_back(Json{{"id", p.toStdString()}, {"score", w.score.value(p)}});
    return out;
}

// Also valid for someone who has not joined: "joined" is false and the city list is empty.
Json meJson(const QuorinWorldState &w, const QString &me)
{
    Json cities = Json::array();
    for (int i = 1; i <= kCities; ++i)
        if (w.cities[i].owner == me)
            cities.push_back(i);
    return Json{{"joined", w.players.contains(me)},
                {"cities", cities},
                {"battles", Json::array()},
                {"score", w.score.value(me)}};
}

// A field as a whole number; 400 "bad_count" (for counts) or a refused body otherwise.
qint64 cityField(const Json &body, const char *key)
{
    if (!body.is_object() || !body.contains(key) || !body[key].is_number_integer())
        refuseWorld(400, "bad_city");
    const qint64 v = body[key].get<qint64>();
    if (v < 1 || v > kCities)
        refuseWorld(400, "bad_city");
    return v;
}

// No "count" key gives nullopt, so each action can choose its own default. A count that is present
// but not a whole number of at least 1 is refused and never replaced by the default.
std::optional<qint64> countField(const Json &body)
{
    if (!body.is_object() || !body.contains("count"))
        return std::nullopt;
    if (!body["count"].is_number_integer() || body["count"].get<qint64>() < 1)
        refuseWorld(400, "bad_count");
    return body["count"].get<qint64>();
}

} // namespace

HttpResponse CentralArea::quorinWorld(Ctx &ctx, const QStringList &seg)
{
    QuorinWorldState &w = *m_world;
    const QString me = ctx.userId();
    const QString action = seg.value(1);
    // Call it after the change, since the frame is built from the state as it stands. The tick
    // number grows by one per call, and only players in w.players receive the frame.
    const auto tickAll = [&] {
        ++w.tick;
        const Json frame{
            {"type", "quorin_world_tick"}, {"tick", w.tick}, {"cities", citiesJson(w)}, {"players", playersJson(w)}};
        for (const QString &p : w.players)
            core.sendToUserIn(QStringLiteral("core"), p, frame);
    };

    if (seg.size() == 1 && ctx.is("GET")) {
        Json reply{{"game", {{"id", w.game}, {"tick", w.tick}}},
                   {"state", {{"cities", citiesJson(w)}, {"players", playersJson(w)}}},
                   {"me", meJson(w, me)},
                   {"usurper", nullptr}};
        // The neighbour map never changes, so a client that has it can ask with map=0. City 1
        // lists 2, 7 and 12.
        if (ctx.param("map") != QLatin1String("0")) {
            Json map = Json::array();
            for (int i = 1; i <= kCities; ++i) {
                Json near = Json::array();
                for (int j = 1; j <= kCities; ++j)
                    if (j != i && neighbours(i, j))
                        near.push_back(j);
                map.push_back(Json{{"id", i}, {"neighbours", near}});
            }
            reply["map"] = Json{{"cities", map}};
        }
        return jsonResponse(200, reply);
    }
    if (seg.size() == 2 && action == QLatin1String("games") && ctx.is("GET")) {
        Json data = Json::array();
        // Read from the back: the newest game comes first and at most 20 are returned.
        for (auto it = w.finished.crbegin(); it != w.finished.crend() && data.size() < 20; ++it)
            data.push_back(*it);
        return jsonResponse(200, data);
    }
    if (seg.size() == 2 && action == QLatin1String("ranking") && ctx.is("GET")) {
        Json data = Json::array();
        for (const QString &p : w.players)
            data.push_back(Json{{"id", p.toStdString()}, {"score", w.score.value(p)}});
        return jsonResponse(200, data);
    }
    if (seg.size() == 2 && action == QLatin1String("results") && ctx.is("GET")) {
        Json results = Json::array();
        for (const Json &r : w.unseen.value(me))
            results.push_back(r);
        return jsonResponse(200, Json{{"results", results}});
    }
    if (seg.size() == 4 && action == QLatin1String("results") && seg[3] == QLatin1String("seen") && ctx.is("POST")) {
        // Compares with the text id stored in the result, such as "game-1". An id that matches
        // nothing still answers 200.
        w.unseen[me].removeIf([&seg](const Json &r) { return r["gameId"] == seg[2].toStdString(); });
        return jsonResponse(200, Json::object());
    }
    if (seg.size() != 2 || !ctx.is("POST"))
        refuse(404, "NOT_FOUND", QStringLiteral("No such route"));
    if (action == QLatin1String("watch"))
        return jsonResponse(200, Json::object());

    // An empty body counts as an empty object, so "join" and "leave" work without one and "count"
    // falls back to its default.
    const Json body = ctx.req.body.isEmpty() ? Json::object() : ctx.body();
    if (action == QLatin1String("join")) {
        if (!w.players.contains(me)) {
            int free = 0;
            // Takes the lowest free city. Since ids start at 1, 0 can mean "none found"; that case
            // is refused before the player is added.
            for (int i = 1; i <= kCities && !free; ++i)
                if (w.cities[i].owner.isEmpty())
                    free = i;
            if (!free)
                refuseWorld(409, "no_way");
            w.players.insert(me);
            w.cities[free] = {me, 10};
            tickAll();
        }
        return jsonResponse(200, meJson(w, me));
    }
    // Stands after "join", so every later action needs a joined player. An unknown action from
    // someone outside therefore gets 409, not 404.
    if (!w.players.contains(me))
        refuseWorld(409, "not_joined");
    if (action == QLatin1String("leave")) {
        for (int i = 1; i <= kCities; ++i)
            if (w.cities[i].owner == me)
                w.cities[i].owner.clear();
        // Sent before the player is removed, because tickAll reaches joined players only and the
        // leaver should still see the freed cities. The score is kept for a later return in the
        // same round.
        tickAll();
        w.players.remove(me);
        return jsonResponse(200, meJson(w, me));
    }
    if (action == QLatin1String("muster")) {
        const qint64 city = cityField(body, "city");
        const qint64 count = countField(body).value_or(5);
        if (w.cities[city].owner != me)
            refuseWorld(409, "not_your_city");
        // The cap is per request: 100 is accepted, 101 is refused, and without a count 5 troops
        // are added.
        if (count > 100)
            refuseWorld(400, "bad_count");
        w.cities[city].troops += count;
    } else if (action == QLatin1String("move") || action == QLatin1String("attack")) {
        const qint64 from = cityField(body, "from");
        const qint64 to = cityField(body, "to");
        if (w.cities[from].owner != me)
            refuseWorld(409, "not_your_city");
        if (!neighbours(int(from), int(to)))
            refuseWorld(409, "not_adjacent");
        // By default all troops but one go. A city with 10 sends 9; a city with 1 would send 0,
        // which the next check refuses.
        const qint64 count = countField(body).value_or(w.cities[from].troops - 1);
        // At least one troop has to stay behind, so the subtraction at the end cannot empty the
        // source city.
        if (count < 1 || count >= w.cities[from].troops)
            refuseWorld(400, "bad_count");
        QuorinWorldState::City &target = w.cities[to];
        if (action == QLatin1String("move")) {
            if (target.owner != me)
                refuseWorld(409, "no_way");
            target.troops += count;
        } else {
            if (target.owner == me)
                refuseWorld(409, "friendly_city");
            // The attacker must be strictly stronger. Sending 8 against 3 takes the city with 5
            // left and earns 10 points; sending 3 against 3 leaves it at 0 troops with its old
            // owner.
            if (count > target.troops) {
                target = {me, count - target.troops};
                w.score[me] += 10;
            } else {
                target.troops -= count;
            }
        }
        // Source and target are never the same city, since neighbours() refuses that, so this does
        // not touch what was just written to the target.
        w.cities[from].troops -= count;
    } else {
        refuse(404, "NOT_FOUND", QStringLiteral("No such action"));
    }
    tickAll();
    return jsonResponse(200, meJson(w, me));
}

void CentralArea::endQuorinWorldRound()
{
    QuorinWorldState &w = *m_world;
    const QString gameId = QStringLiteral("game-%1").arg(w.game);
    QList<QString> order(w.players.cbegin(), w.players.cend());
    // Highest score first. Players with equal scores still get different ranks, and only the first
    // place counts as won.
    std::sort(order.begin(), order.end(),
              [&w](const QString &a, const QString &b) { return w.score.value(a) > w.score.value(b); });
    for (int i = 0; i < order.size(); ++i) {
        const QString &p = order[i];
        const Json result{{"gameId", gameId.toStdString()},
                          {"clan",
                           {{"tag", "LOC"},
                            {"name", "Local"},
                            {"place", 1},
                            {"points", w.score.value(p)},
                            {"prize", 0},
                            {"won", i == 0}}},
                          {"clans", 1},
                          {"score", w.score.value(p)},
                          {"rank", i + 1},
                          {"players", int(order.size())},
                          {"rewards", {{"items", Json::array()}, {"victor", i == 0}, {"gameWonCounted", i == 0}}}};
        // Stored as well as pushed, so the result can be fetched until it is marked seen.
        w.unseen[p].append(result);
        core.sendToUserIn(QStringLiteral("core"), p, Json{{"type", "quorin_world_result"}, {"result", result}});
    }
    w.finished.append(Json{{"id", gameId.toStdString()}, {"players", int(order.size())}});
    // Copied out first, because the assignment below wipes the whole state: players, scores,
    // cities and tick start over. The next number is also taken now, since w refers to the same
    // object and would read 1 afterwards.
    const QHash<QString, QList<Json>> unseen = w.unseen;
    const QList<Json> finished = w.finished;
    const int next = w.game + 1;
    *m_world = QuorinWorldState();
    m_world->game = next;
    m_world->unseen = unseen;
    m_world->finished = finished;
}

} // namespace localsvc
