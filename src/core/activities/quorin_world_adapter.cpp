/*
 * Runs the page's side of a shared world: page messages become requests to the central service,
 * and socket frames become page messages. Attaching a sender starts the listeners and the beat;
 * detaching, disposal or destruction stops them. Pushes pass through one queue that a single
 * coroutine empties, so a message waiting for its images also holds back those behind it.
 * Snapshots and frames name the cosmetics to draw, and each image is sent once per attachment.
 * Coroutines check after waiting that the adapter still exists and is not disposed before they
 * touch its state or post.
 */
#include "core/activities/quorin_world_adapter.h"

#include <QLoggingCategory>

#include <cmath>

#include "core/api/api_errors.h"
#include "core/base/async.h"
#include "core/base/clock.h"

Q_LOGGING_CATEGORY(lcQuorinWorld, "vebrin.activities.quorinworld")

namespace activities {

namespace {

// Socket frame type on the left, page message name on the right. The tick is absent because
// start() wraps its frame in "diff" and handles it separately.
const char *const kPushes[][2] = {
    {"quorin_world_event", "qw.event"},
    {"quorin_world_volley", "qw.volley"},
    {"quorin_world_end", "qw.end"},
    {"quorin_world_drop", "qw.drop"},
    {"quorin_world_battle_start", "qw.battle_start"},
    {"quorin_world_battle_end", "qw.battle_end"},
};

// A missing member becomes null, so the snapshot has the same keys whatever the reply leaves out.
Json snapshotValue(const Json &object, const char *key)
{
    const Json *v = json::member(object, key);
    return v ? *v : Json(nullptr);
}

// A number with its fraction dropped; null for anything else.
Json integerOf(const Json &fields, const char *key)
{
    const Json *v = json::member(fields, key);
    // NaN and infinity must be refused here, since converting them to an integer is undefined.
    if (!v || !v->is_number() || !std::isfinite(v->get<double>()))
        return nullptr;
    // Truncation goes toward zero: 3.9 gives 3 and -3.9 gives -3.
    return qint64(std::trunc(v->get<double>()));
}

// Reduces a failure to the short code the page gets. The service's own code passes through for 409
// and for 400 with "bad_count"; a 400 with another code, or a status not listed, falls to "failed"
// at the end.
QString codeOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const QuorinWorldError &e) {
        return e.code;
    } catch (const ApiException &e) {
        if (e.status == 409)
            return e.error;
        if (e.status == 400 && e.error == QLatin1String("bad_count"))
            return e.error;
        if (e.status == 503)
            return QStringLiteral("unavailable");
        if (e.status == 429)
            return QStringLiteral("rate_limited");
    } catch (...) {
    }
    return QStringLiteral("failed");
}

// Missing, non-text and empty values add nothing. The caller's kinds[...] may still create an
// empty set, which sendArt() simply walks past.
void addTexts(QSet<QString> &to, const Json &object, const char *key)
{
    const Json *v = json::member(object, key);
    if (v && v->is_string() && !v->get_ref<const std::string &>().empty())
        to.insert(QString::fromStdString(v->get<std::string>()));
}

QHash<QString, QSet<QString>> wornBy(const Json &players)
{
    QHash<QString, QSet<QString>> kinds;
    if (players.is_array())
        for (const Json &p : players)
            if (p.is_object()) {
                addTexts(kinds[QStringLiteral("hats")], p, "hat");
                addTexts(kinds[QStringLiteral("weapons")], p, "weapon");
            }
    return kinds;
}

QHash<QString, QSet<QString>> refsOf(const Json &battle)
{
    QHash<QString, QSet<QString>> kinds;
    for (const char *side : {"attacker", "defender"}) {
        const Json *fighter = json::member(battle, side);
        if (fighter && fighter->is_object()) {
            addTexts(kinds[QStringLiteral("hats")], *fighter, "hat");
            addTexts(kinds[QStringLiteral("weapons")], *fighter, "weapon");
        }
    }
    return kinds;
}

// Completes `signal` once every one of `waits` has completed.
QCoro::Task<> completeAfter(QList<std::shared_ptr<async::CompletionSignal>> waits,
                            std::shared_ptr<async::CompletionSignal> signal)
{
    // Waiting in turn is enough: the total time is that of the slowest, whatever order they finish
    // in.
    for (const auto &w : waits)
        co_await w->wait();
    signal->complete();
}

} // namespace

// Also bounds the request path, because act() appends the kind to it only after a body came back
// from here. As an example, "attack" with from 3.7, to 5 and count 10 gives from 3, to 5 and count
// 10.
std::optional<Json> quorinWorldBody(const std::optional<QString> &kind, const Json &fields)
{
    if (!kind)
        return std::nullopt;
    // The count is passed on as the page gave it, fraction included, and left out when it is not a
    // number.
    const auto withCount = [&fields](Json body) {
        if (const Json *count = json::member(fields, "count"); count && count->is_number())
            body["count"] = *count;
        return body;
    };
    // An empty object means a known action without fields; it must stay distinct from none, which
    // refuses the action.
    if (*kind == QLatin1String("join") || *kind == QLatin1String("leave"))
        return Json::object();
    if (*kind == QLatin1String("muster"))
        return withCount(Json{{"city", integerOf(fields, "city")}});
    if (*kind == QLatin1String("attack") || *kind == QLatin1String("move"))
        return withCount(Json{{"from", integerOf(fields, "from")}, {"to", integerOf(fields, "to")}});
    return std::nullopt;
}

QuorinWorldAdapter::QuorinWorldAdapter(Options options) : m_options(std::move(options)) {}

QuorinWorldAdapter::~QuorinWorldAdapter()
{
    *m_disposed = true;
    stop();
}

Json QuorinWorldAdapter::initData() const
{
    return Json{{"mode", "global"}, {"giveTag", m_options.canGiveTag && m_options.canGiveTag()}};
}

void QuorinWorldAdapter::attach(Sender sender)
{
    // Must be read before the move, which leaves the sender's state unspecified.
    const bool detaching = !sender;
    ActivityAdapter::attach(std::move(sender));
    if (detaching)
        stop();
    else
        start();
}

void QuorinWorldAdapter::dispose()
{
    // The flag makes a repeated call harmless and is set before the callback, so onDispose is not
    // run a second time if it leads back here.
    if (*m_disposed)
        return;
    *m_disposed = true;
    stop();
    if (m_options.onDispose)
        m_options.onDispose();
}

void QuorinWorldAdapter::start()
{
    if (m_started || *m_disposed)
        return;
    m_started = true;
    // A newly attached page has received no images, so the records of what was sent are dropped.
    // The image cache stays, and what was already drawn is sent again without drawing.
    m_artSent.clear();
    m_artInFlight.clear();
    if (m_options.listen) {
        m_listening << m_options.listen(QStringLiteral("quorin_world_tick"), [this](const Json &frame) {
            // Frames arriving while hidden are dropped, not queued; the fetch in setHidden(false)
            // brings the page up to date instead.
            if (m_hidden)
                return;
            // The tick goes out without waiting for its players' art, which follows in its own
            // message.
            relay(QStringLiteral("qw.tick"), Json{{"diff", frame}}, nullptr);
            if (const Json *players = json::member(frame, "players"); players && players->is_array())
                sendArt(wornBy(*players));
        });
        for (const auto &push : kPushes) {
            const QString type = QLatin1String(push[0]);
            const QString name = QLatin1String(push[1]);
            m_listening << m_options.listen(type, [this, type, name](const Json &frame) {
                if (m_hidden)
                    return;
                std::shared_ptr<async::CompletionSignal> after;
                // Only a battle's start waits for images, those of its two fighters. The other
                // pushes carry no signal and leave as soon as their turn comes.
                if (type == QLatin1String("quorin_world_battle_start"))
                    after = sendArt(refsOf(frame));
                relay(name, frame, std::move(after));
            });
        }
    }
    // Frames may have been missed while the connection was down, so the watch is renewed and a
    // fresh snapshot without the map is fetched.
    if (m_options.reconnected)
        m_listening << m_options.reconnected([this] {
            if (m_hidden)
                return;
            watch();
            async::detach(this, fetch(false), "quorin world fetch");
        });
    // When started hidden, no beat runs until setHidden(false) begins it.
    m_hidden = m_options.appHidden && m_options.appHidden();
    if (!m_hidden)
        beat();
}

void QuorinWorldAdapter::stop()
{
    m_started = false;
    if (m_beat) {
        m_beat->cancel();
        m_beat.reset();
    }
    // A drain() waiting for art at this moment already holds its message; it sees m_started false
    // on waking and drops it.
    m_queue.clear();
    for (const Unlisten &u : std::as_const(m_listening))
        if (u)
            u();
    m_listening.clear();
}

void QuorinWorldAdapter::setHidden(bool hidden)
{
    // Before the start a change can be ignored, since start() asks appHidden itself.
    if (hidden == m_hidden || !m_started)
        return;
    m_hidden = hidden;
    if (hidden) {
        if (m_beat) {
            m_beat->cancel();
            m_beat.reset();
        }
        m_queue.clear();
        return;
    }
    beat();
    // Marks the fetch as the one for coming back, so that requests without the map arriving during
    // it, such as the page's own, do not cause a second run.
    m_resumeFetch = true;
    async::detach(this, fetch(false), "quorin world fetch");
}

void QuorinWorldAdapter::canGiveTagChanged()
{
    if (m_started)
        post(QStringLiteral("qw.can_give_tag"), Json{{"on", m_options.canGiveTag && m_options.canGiveTag()}});
}

void QuorinWorldAdapter::beat()
{
    // Cancelling first keeps a single beat chain when this is called while a timer is pending.
    if (m_beat)
        m_beat->cancel();
    watch();
    if (m_options.timers)
        m_beat = m_options.timers->start(this, kBeat, [this] {
            // The handle belongs to the timer that just fired; it is let go before beat() arms the
            // next one.
            m_beat.reset();
            beat();
        });
}

void QuorinWorldAdapter::watch()
{
    if (*m_disposed)
        return;
    // The lambda captures nothing and takes the adapter as a parameter, because a parameter is
    // kept in the coroutine's frame while captures would end with the temporary lambda.
    async::detach(
        this,
        [](QuorinWorldAdapter *self) -> QCoro::Task<> {
            try {
                auto request =
                    self->call("POST", QStringLiteral("/quorin-world/watch"), GameServer::Query(), std::nullopt);
                co_await std::move(request);
            } catch (...) {
                // The beat goes on.
            }
        }(this),
        "quorin world watch");
}

// The one way to the service. Whatever the request throws leaves here as QuorinWorldError with a
// short code, which is why fetchOnce(), act() and list() catch only that type.
QCoro::Task<Json> QuorinWorldAdapter::call(QByteArray verb, QString path, GameServer::Query query,
                                           std::optional<Json> body)
{
    // In offgrid mode, or without a request function, it fails before anything is sent.
    if ((m_options.offgrid && m_options.offgrid()) || !m_options.core.request)
        throw QuorinWorldError(QStringLiteral("failed"));
    std::exception_ptr failure;
    Json reply;
    try {
        auto request = m_options.core.request(std::move(verb), std::move(path), std::move(query), std::move(body));
        reply = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        throw QuorinWorldError(codeOf(failure));
    co_return reply;
}

void QuorinWorldAdapter::onX(const QString &name, const Json &message)
{
    if (*m_disposed)
        return;
    if (name == QLatin1String("qw.fetch")) {
        const Json *map = json::member(message, "map");
        // Only a JSON true asks for the map; a missing value, 1 or "true" does not.
        async::detach(this, fetch(map && *map == true), "quorin world fetch");
    } else if (name == QLatin1String("qw.act")) {
        async::detach(this, act(message), "quorin world act");
    } else if (name == QLatin1String("qw.watch")) {
        watch();
    } else if (name == QLatin1String("qw.ranking")) {
        const Json *season = json::member(message, "season");
        if (!season || !season->is_string())
            return;
        // The season is handed over as extra too, so the answer names the season it belongs to.
        async::detach(this,
                      list(QStringLiteral("qw.ranking"), QStringLiteral("/quorin-world/ranking"),
                           {{QStringLiteral("season"), QString::fromStdString(season->get<std::string>())}},
                           Json{{"season", *season}}),
                      "quorin world ranking");
    } else if (name == QLatin1String("qw.games")) {
        async::detach(this,
                      list(QStringLiteral("qw.games"), QStringLiteral("/quorin-world/games"),
                           {{QStringLiteral("limit"), QStringLiteral("20")}}, Json::object()),
                      "quorin world games");
    } else if (name == QLatin1String("qw.open_rules")) {
        if (m_options.openRules)
            m_options.openRules();
    } else if (name == QLatin1String("qw.wear_clan")) {
        // This and "qw.give_tag" share the one-at-a-time flag in thenFetch(), so neither opens
        // while the other is running.
        async::detach(this, thenFetch(m_options.wearClan), "quorin world clan");
    } else if (name == QLatin1String("qw.give_tag")) {
        async::detach(this, thenFetch(m_options.giveTag), "quorin world tag");
    }
}

// Merges overlapping requests: one run at a time, and whatever came in meanwhile is met by one
// more run. If three calls arrive during a run and one wants the map, a single further run
// follows, with the map.
QCoro::Task<> QuorinWorldAdapter::fetch(bool withMap)
{
    if (m_fetching) {
        if (!(m_resumeFetch && !withMap)) {
            m_again = true;
            m_againWithMap = m_againWithMap || withMap;
        }
        co_return;
    }
    async::OwnerGuard guard(this);
    m_fetching = true;
    bool map = withMap;
    for (;;) {
        // Cleared before the run, so that only requests made during it count for another round.
        m_again = false;
        m_againWithMap = false;
        co_await fetchOnce(map);
        // If the adapter was destroyed during the wait, even m_fetching may no longer be touched.
        if (!guard)
            co_return;
        if (!m_again || *m_disposed)
            break;
        map = m_againWithMap;
    }
    m_fetching = false;
    m_resumeFetch = false;
}

QCoro::Task<> QuorinWorldAdapter::fetchOnce(bool withMap)
{
    async::OwnerGuard guard(this);
    ++m_fetches;
    GameServer::Query query;
    // The map is left out by asking for map=0; with the map wanted, no parameter is sent.
    if (!withMap)
        query.append({QStringLiteral("map"), QStringLiteral("0")});
    std::optional<QString> code;
    Json reply;
    try {
        auto request = call("GET", QStringLiteral("/quorin-world"), query, std::nullopt);
        reply = co_await std::move(request);
    } catch (const QuorinWorldError &e) {
        code = e.code;
    }
    if (!guard || *m_disposed)
        co_return;
    if (code) {
        post(QStringLiteral("qw.fetch_failed"), Json{{"code", *code}});
        co_return;
    }
    Json snapshot{{"game", snapshotValue(reply, "game")}};
    // The key exists only when the map was asked for, so a snapshot without it differs from one
    // whose map is null.
    if (withMap)
        snapshot["map"] = snapshotValue(reply, "map");
    snapshot["state"] = snapshotValue(reply, "state");
    snapshot["me"] = snapshotValue(reply, "me");
    snapshot["usurper"] = snapshotValue(reply, "usurper");
    // Posted before any art is requested, so slow drawing never delays the snapshot.
    post(QStringLiteral("qw.snapshot"), snapshot);
    // The art of the snapshot's players and battles.
    const Json *state = json::member(reply, "state");
    const Json *players = state ? json::member(*state, "players") : nullptr;
    if (players && players->is_array()) {
        // Banners are gathered only from snapshots; the tick's players give hats and weapons
        // alone.
        QHash<QString, QSet<QString>> kinds = wornBy(*players);
        for (const Json &p : *players)
            if (p.is_object())
                addTexts(kinds[QStringLiteral("banners")], p, "banner");
        sendArt(kinds);
    }
    const Json *me = json::member(reply, "me");
    const Json *battles = me ? json::member(*me, "battles") : nullptr;
    if (battles && battles->is_array())
        for (const Json &b : *battles)
            if (b.is_object())
                sendArt(refsOf(b));
}

QCoro::Task<> QuorinWorldAdapter::act(Json fields)
{
    const Json *id = json::member(fields, "id");
    // The id is what ties "qw.reply" to its action, so without a number there is nothing to
    // answer.
    if (!id || !id->is_number())
        co_return;
    const Json replyId = *id;
    const Json *kindField = json::member(fields, "kind");
    const std::optional<QString> kind = kindField && kindField->is_string()
                                            ? std::optional(QString::fromStdString(kindField->get<std::string>()))
                                            : std::nullopt;
    const std::optional<Json> body = quorinWorldBody(kind, fields);
    if (!body) {
        post(QStringLiteral("qw.reply"), Json{{"id", replyId}, {"ok", false}, {"reason", "failed"}});
        co_return;
    }
    async::OwnerGuard guard(this);
    std::optional<QString> code;
    Json reply;
    // Arguments as locals: temporaries inside a co_await expression are not safe here.
    QString path = QStringLiteral("/quorin-world/") + *kind;
    std::optional<Json> sent;
    // For "join" and "leave" the empty object turns into a request without a body.
    if (!body->empty())
        sent = *body;
    try {
        auto request = call("POST", std::move(path), GameServer::Query(), std::move(sent));
        reply = co_await std::move(request);
    } catch (const QuorinWorldError &e) {
        code = e.code;
    }
    if (!guard || *m_disposed)
        co_return;
    if (code)
        post(QStringLiteral("qw.reply"), Json{{"id", replyId}, {"ok", false}, {"reason", *code}});
    else
        post(QStringLiteral("qw.reply"), Json{{"id", replyId}, {"ok", true}, {"me", reply}});
}

// The answer starts from the extra fields and gains either "data" or "error". With season "s1" it
// is {"season":"s1","data":[...]}, or {"season":"s1","error":"unavailable"} after a 503.
QCoro::Task<> QuorinWorldAdapter::list(QString name, QString path, GameServer::Query query, Json extra)
{
    async::OwnerGuard guard(this);
    std::optional<QString> code;
    Json reply;
    try {
        auto request = call("GET", std::move(path), std::move(query), std::nullopt);
        reply = co_await std::move(request);
    } catch (const QuorinWorldError &e) {
        code = e.code;
    }
    if (!guard || *m_disposed)
        co_return;
    Json out = extra;
    if (code) {
        out["error"] = *code;
    } else {
        const Json *data = json::member(reply, "data");
        out["data"] = data && data->is_array() ? *data : Json::array();
    }
    post(name, out);
}

QCoro::Task<> QuorinWorldAdapter::thenFetch(std::function<QCoro::Task<>()> action)
{
    // A second request while an action is open is dropped, not queued.
    if (m_clanOpen)
        co_return;
    async::OwnerGuard guard(this);
    m_clanOpen = true;
    try {
        if (action)
            co_await action();
    } catch (...) {
        qCWarning(lcQuorinWorld).noquote()
            << QStringLiteral("[QuorinWorld] clan picker failed: ") + async::describe(std::current_exception());
    }
    if (!guard)
        co_return;
    // Cleared before the fetch, so another action can open while the snapshot is loading. The
    // fetch runs even after a failed action.
    m_clanOpen = false;
    if (!*m_disposed)
        co_await fetch(false);
}

// Sorts each image into new, on its way, or already sent. With hat "a" sent, hat "b" on its way
// and weapon "c" new, only "c" is drawn and the result waits for "b" and "c". When nothing is
// pending it is null, and relay() then holds nothing back.
std::shared_ptr<async::CompletionSignal> QuorinWorldAdapter::sendArt(const QHash<QString, QSet<QString>> &kinds)
{
    QList<QPair<QString, QString>> toDraw;
    QList<std::shared_ptr<async::CompletionSignal>> waits;
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        for (const QString &id : it.value()) {
            const QString key = it.key() + QLatin1Char('/') + id;
            if (!m_artSent.contains(key)) {
                m_artSent.insert(key);
                toDraw.append({it.key(), id});
            } else if (const auto flight = m_artInFlight.constFind(key); flight != m_artInFlight.cend()) {
                waits.append(*flight);
            }
        }
    if (!toDraw.isEmpty()) {
        auto done = std::make_shared<async::CompletionSignal>();
        // Registered before drawing starts: with cached images drawAndSend() can finish at once,
        // and entries added after its cleanup would remain for good.
        for (const auto &[kind, id] : toDraw)
            m_artInFlight.insert(kind + QLatin1Char('/') + id, done);
        waits.append(done);
        async::detach(this, drawAndSend(toDraw, done), "quorin world art");
    }
    if (waits.isEmpty())
        return nullptr;
    if (waits.size() == 1)
        return waits.front();
    auto all = std::make_shared<async::CompletionSignal>();
    async::detach(completeAfter(waits, all), "quorin world art wait");
    return all;
}

// Answers from the cache, joins a drawing already under way, or starts one. Joining happens when a
// new attachment asks again for an image whose first drawing is still running.
QCoro::Task<std::optional<Json>> QuorinWorldAdapter::artOf(QString kind, QString id)
{
    const QString key = kind + QLatin1Char('/') + id;
    if (const auto cached = m_artCache.constFind(key); cached != m_artCache.cend())
        co_return *cached;
    async::OwnerGuard guard(this);
    if (const auto drawing = m_artDrawing.constFind(key); drawing != m_artDrawing.cend()) {
        // Copied out of the hash, because the entry is removed before the signal completes.
        const auto signal = *drawing;
        co_await signal->wait();
        if (!guard)
            co_return std::nullopt;
        co_return m_artCache.value(key);
    }
    const auto signal = std::make_shared<async::CompletionSignal>();
    m_artDrawing.insert(key, signal);
    std::optional<Json> image;
    try {
        if (m_options.draw)
            image = co_await m_options.draw(kind, id);
    } catch (...) {
        qCWarning(lcQuorinWorld).noquote() << QStringLiteral("[QuorinWorld] art %1/%2 failed: ").arg(kind, id) +
                                                  async::describe(std::current_exception());
        image.reset();
    }
    if (!guard)
        co_return std::nullopt;
    // A failed drawing stays failed for the adapter's life.
    m_artCache.insert(key, image);
    m_artDrawing.remove(key);
    // Comes after the cache is filled, since those waiting read their image from there.
    signal->complete();
    co_return image;
}

QCoro::Task<> QuorinWorldAdapter::drawAndSend(QList<QPair<QString, QString>> pairs,
                                              std::shared_ptr<async::CompletionSignal> done)
{
    async::OwnerGuard guard(this);
    // Every drawing starts before the first is waited for.
    std::vector<QCoro::Task<std::optional<Json>>> drawings;
    // These tasks begin running when called, so awaiting them in order below takes about as long
    // as the slowest one.
    for (const auto &[kind, id] : pairs)
        drawings.push_back(artOf(kind, id));
    Json result = Json::object();
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        std::optional<Json> image = co_await std::move(drawings[size_t(i)]);
        if (!guard) {
            // Completed even though the adapter is gone, so that whoever waits on it is not left
            // hanging.
            done->complete();
            co_return;
        }
        // An image that could not be drawn is sent as null, as in {"hats":{"a":image,"b":null}}.
        result[pairs[i].first.toStdString()][pairs[i].second.toStdString()] = image ? *image : Json(nullptr);
    }
    if (!result.empty() && !*m_disposed)
        post(QStringLiteral("qw.art"), result);
    // The signal completes only after the art is posted, which is what puts a battle's images
    // ahead of its start message.
    for (const auto &[kind, id] : pairs) {
        const QString key = kind + QLatin1Char('/') + id;
        // After a restart the same key may belong to a newer batch, whose entry must stay.
        if (m_artInFlight.value(key) == done)
            m_artInFlight.remove(key);
    }
    done->complete();
}

void QuorinWorldAdapter::relay(QString name, Json fields, std::shared_ptr<async::CompletionSignal> after)
{
    m_queue.push_back(Relayed{std::move(name), std::move(fields), std::move(after)});
    async::detach(this, drain(), "quorin world relay");
}

QCoro::Task<> QuorinWorldAdapter::drain()
{
    // A second drainer would overtake the first while it waits for art; the running loop picks up
    // the new message instead.
    if (m_draining)
        co_return;
    async::OwnerGuard guard(this);
    m_draining = true;
    while (!m_queue.empty()) {
        // Taken out of the queue before any wait, because stop() and setHidden() may clear the
        // queue meanwhile.
        Relayed next = std::move(m_queue.front());
        m_queue.pop_front();
        if (next.after) {
            // The fighters' art first, or 400 ms at most.
            auto either = std::make_shared<async::CompletionSignal>();
            async::detach(completeAfter({next.after}, either), "quorin world art wait");
            std::shared_ptr<TimerHandle> limit;
            // Without a timer source there is no limit, and the message waits for the art alone.
            if (m_options.timers)
                limit = m_options.timers->start(this, kArtWait, [either] { either->complete(); });
            co_await either->wait();
            if (limit)
                limit->cancel();
            if (!guard)
                co_return;
            // The page may have been hidden or detached during the wait, so the message is
            // dropped. The loop goes on instead of returning, so that m_draining is reset at the
            // end.
            if (*m_disposed || m_hidden || !m_started)
                continue;
        }
        post(next.name, next.fields);
    }
    m_draining = false;
}

void QuorinWorldAdapter::post(const QString &name, const Json &fields) const
{
    if (!*m_disposed)
        postX(name, fields);
}

} // namespace activities
