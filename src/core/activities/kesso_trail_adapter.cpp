/*
 * Turns the page's messages into requests to the call's server and posts each outcome back to the
 * page. onX() checks the fields and gives ask() a request and an answer callback; run() awaits the
 * first and calls the second, or turns an exception into a code for "round.error". Requests run
 * detached and may overlap, so replies can arrive in another order than they were asked. The
 * shared m_disposed flag is checked after each wait, before the adapter is used again.
 */
#include "core/activities/kesso_trail_adapter.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/base/async.h"

Q_LOGGING_CATEGORY(lcKesso, "vebrin.activities.kesso")

namespace activities {

namespace {

Json idsOf(const QStringList &players)
{
    // Starts as an array, so that an empty list is sent as [] and not as null.
    Json out = Json::array();
    for (const QString &p : players)
        out.push_back(p);
    return out;
}

// The texts of a list whose items are all texts; nullopt otherwise.
std::optional<QStringList> allTexts(const Json *value)
{
    // One wrong item refuses the whole list: ["a", 5] gives nullopt. An empty list is accepted and
    // goes on to the server.
    if (!value || !value->is_array())
        return std::nullopt;
    QStringList out;
    for (const Json &item : *value) {
        if (!item.is_string())
            return std::nullopt;
        out << QString::fromStdString(item.get<std::string>());
    }
    return out;
}

std::optional<QString> idOf(const Json &message)
{
    const Json *id = json::member(message, "id");
    // An empty id counts as missing, since it would name no round in the path.
    if (!id || !id->is_string() || id->get_ref<const std::string &>().empty())
        return std::nullopt;
    return QString::fromStdString(id->get<std::string>());
}

bool isInteger(const Json *value)
{
    // Goes by the JSON type, not the value: 3 passes, while 3.0 and "3" do not.
    return value && (value->is_number_integer() || value->is_number_unsigned());
}

Json valueOr(const Json &reply, const char *key, Json fallback)
{
    const Json *v = json::member(reply, key);
    return v ? *v : fallback;
}

// Only the boolean true counts; a missing member, 1 or "true" gives false.
bool isTrue(const Json &reply, const char *key)
{
    const Json *v = json::member(reply, key);
    return v && v->is_boolean() && v->get<bool>();
}

} // namespace

QString KessoTrailApi::basePath(const QString &channelId)
{
    return QStringLiteral("/voice/") + api::pathSegment(channelId) + QStringLiteral("/kesso-trail");
}

// Channel "7" and round "r1" give "/voice/7/kesso-trail/rounds/r1". Both ids are escaped, so a
// slash inside one does not add a segment.
QString KessoTrailApi::roundPath(const QString &channelId, const QString &roundId)
{
    return basePath(channelId) + QStringLiteral("/rounds/") + api::pathSegment(roundId);
}

QCoro::Task<Json> KessoTrailApi::start(QString channelId, QStringList players) const
{
    return m_server.request("POST", basePath(channelId) + QStringLiteral("/rounds"), {},
                            Json{{"players", idsOf(players)}});
}

QCoro::Task<Json> KessoTrailApi::me(QString channelId, QString roundId) const
{
    return m_server.request("GET", roundPath(channelId, roundId) + QStringLiteral("/me"), {}, std::nullopt);
}

QCoro::Task<Json> KessoTrailApi::grab(QString channelId, QString roundId, qint64 egg) const
{
    return m_server.request("POST", roundPath(channelId, roundId) + QStringLiteral("/grab"), {}, Json{{"egg", egg}});
}

QCoro::Task<Json> KessoTrailApi::result(QString channelId, QString roundId) const
{
    return m_server.request("GET", roundPath(channelId, roundId) + QStringLiteral("/result"), {}, std::nullopt);
}

QCoro::Task<Json> KessoTrailApi::next(QString channelId, QStringList players) const
{
    // The players travel as one query value: "a" and "b" become "a,b".
    return m_server.request("GET", basePath(channelId) + QStringLiteral("/next"),
                            {{QStringLiteral("players"), players.join(QLatin1Char(','))}}, std::nullopt);
}

// Splits a reply into the round itself and what concerns this player.
// {"id":"r1","role":"fox","bomb":4,"safe":2} gives round {"id":"r1"}, role "fox", bomb 4 and over
// false; "safe" is left out entirely, as the role is not "guide".
Json kessoTrailMine(const Json &reply)
{
    // A reply that is not an object gives an empty round, as erase() by key needs an object.
    Json round = reply.is_object() ? reply : Json::object();
    for (const char *key : {"role", "bomb", "safe", "over"})
        round.erase(key);
    // Read from `reply`, because `round` has just lost the member.
    const Json role = valueOr(reply, "role", nullptr);
    Json out{{"round", std::move(round)}, {"role", role}};
    const Json *bomb = json::member(reply, "bomb");
    const Json *safe = json::member(reply, "safe");
    if (role == "fox" && isInteger(bomb))
        out["bomb"] = *bomb;
    if (role == "guide" && isInteger(safe))
        out["safe"] = *safe;
    out["over"] = isTrue(reply, "over");
    return out;
}

// Serves both a result and a grab. The id is the one asked for, not one from the reply, so the
// page can match them; missing members become null, except "egg_dropped", which is then false.
Json kessoTrailDone(const QString &roundId, const Json &reply)
{
    return Json{{"id", roundId},
                {"result", valueOr(reply, "result", nullptr)},
                {"reason", valueOr(reply, "reason", nullptr)},
                {"fox", valueOr(reply, "fox", nullptr)},
                {"bomb", valueOr(reply, "bomb", nullptr)},
                {"grabbed", valueOr(reply, "grabbed", nullptr)},
                {"egg_dropped", isTrue(reply, "egg_dropped")},
                {"next", valueOr(reply, "next", nullptr)}};
}

KessoTrailAdapter::KessoTrailAdapter(KessoTrailApi api, Options options)
    : m_api(std::move(api)), m_options(std::move(options))
{}

Json KessoTrailAdapter::initData() const
{
    // Names that are not set are sent as null, and "show_drop" tells the page whether "drop.show"
    // has a callback behind it.
    return Json{{"channel", m_options.channelName ? Json(*m_options.channelName) : Json(nullptr)},
                {"server", m_options.serverName ? Json(*m_options.serverName) : Json(nullptr)},
                {"drops", m_options.drops},
                {"show_drop", bool(m_options.showDrop)}};
}

void KessoTrailAdapter::onX(const QString &name, const Json &message)
{
    if (*m_disposed)
        return;
    const QString channel = m_options.channelId;
    if (name == QLatin1String("round.start")) {
        const auto players = allTexts(json::member(message, "players"));
        // Malformed messages are answered here without asking the server; "req" tells the page
        // which kind of request failed.
        if (!players)
            return error(QStringLiteral("bad_request"), QStringLiteral("start"), nullptr);
        // The request captures copies of the API, the channel and the players, so it does not
        // depend on the adapter, and run() keeps it in its frame until the reply is there. The
        // answer does capture `this`, which is why run() checks the flag before calling it.
        ask(
            QStringLiteral("start"), nullptr, [api = m_api, channel, p = *players] { return api.start(channel, p); },
            [this](const Json &reply) {
                post(QStringLiteral("round.started"), Json{{"round", reply}});
            });
    } else if (name == QLatin1String("round.me") || name == QLatin1String("round.result")) {
        const bool mine = name == QLatin1String("round.me");
        const QString req = mine ? QStringLiteral("me") : QStringLiteral("result");
        const auto id = idOf(message);
        if (!id)
            return error(QStringLiteral("bad_request"), req, nullptr);
        // The two lambdas have different types, so each is wrapped in Request to give the
        // conditional one common type.
        Request request = mine ? Request([api = m_api, channel, r = *id] { return api.me(channel, r); })
                               : Request([api = m_api, channel, r = *id] { return api.result(channel, r); });
        ask(req, *id, std::move(request), [this, mine, r = *id](const Json &reply) {
            if (mine)
                post(QStringLiteral("round.mine"), kessoTrailMine(reply));
            else
                post(QStringLiteral("round.done"), kessoTrailDone(r, reply));
        });
    } else if (name == QLatin1String("round.grab")) {
        const auto id = idOf(message);
        const Json *egg = json::member(message, "egg");
        // A valid id is echoed even when the egg is what was wrong, so the page can tie the error
        // to its round.
        if (!id || !isInteger(egg))
            return error(QStringLiteral("bad_request"), QStringLiteral("grab"), id ? Json(*id) : Json(nullptr));
        ask(
            QStringLiteral("grab"), *id,
            [api = m_api, channel, r = *id, e = egg->get<qint64>()] { return api.grab(channel, r, e); },
            [this, r = *id](const Json &reply) { post(QStringLiteral("round.done"), kessoTrailDone(r, reply)); });
    } else if (name == QLatin1String("round.next")) {
        const auto players = allTexts(json::member(message, "players"));
        if (!players)
            return error(QStringLiteral("bad_request"), QStringLiteral("next"), nullptr);
        const Json *askField = json::member(message, "ask");
        // The page's own number comes back with the reply: "ask": 7 returns as 7, which tells
        // overlapping requests apart. Anything but an integer is echoed as null and does not
        // refuse the request; an error does not carry the number.
        const Json echo = isInteger(askField) ? *askField : Json(nullptr);
        ask(
            QStringLiteral("next"), nullptr, [api = m_api, channel, p = *players] { return api.next(channel, p); },
            [this, echo](const Json &reply) {
                post(QStringLiteral("round.nexted"), Json{{"next", valueOr(reply, "next", nullptr)}, {"ask", echo}});
            });
    } else if (name == QLatin1String("invite")) {
        // This and "drop.show" send no reply; without a callback they do nothing.
        if (m_options.invite)
            m_options.invite();
    } else if (name == QLatin1String("drop.show")) {
        if (m_options.showDrop)
            m_options.showDrop();
    }
}

void KessoTrailAdapter::ask(QString req, Json id, Request request, Answer answer)
{
    async::detach(run(std::move(req), std::move(id), std::move(request), std::move(answer)), "kesso trail request");
}

QCoro::Task<> KessoTrailAdapter::run(QString req, Json id, Request request, Answer answer)
{
    // The adapter may be gone once the reply comes: only the shared flag is read before `this`.
    const std::shared_ptr<bool> disposed = m_disposed;
    QString code;
    try {
        const Json reply = co_await request();
        if (*disposed)
            co_return;
        // Called inside the try, so an exception thrown while the answer is built or posted is
        // caught below as well and reported to the page.
        answer(reply);
        co_return;
    } catch (const ApiException &e) {
        // A server's error text reaches the page only when it looks like a code: a lower-case
        // letter, then up to 63 lower-case letters, digits or underscores. "round_over" passes
        // unchanged; "Not Found" is logged with its HTTP status and becomes "internal".
        static const QRegularExpression kCode(QStringLiteral("^[a-z][a-z0-9_]{0,63}$"));
        if (kCode.match(e.error).hasMatch()) {
            code = e.error;
        } else {
            qCWarning(lcKesso).noquote()
                << QStringLiteral("[KessoTrail] %1 failed: HTTP %2 %3").arg(req).arg(e.status).arg(e.error);
            code = QStringLiteral("internal");
        }
    } catch (const NetworkException &e) {
        qCWarning(lcKesso).noquote() << QStringLiteral("[KessoTrail] ") + req + QStringLiteral(" got no answer: ") +
                                            e.message;
        code = QStringLiteral("network");
    } catch (...) {
        qCWarning(lcKesso).noquote() << QStringLiteral("[KessoTrail] ") + req + QStringLiteral(" failed: ") +
                                            async::describe(std::current_exception());
        code = QStringLiteral("internal");
    }
    // Only the catch branches get here, since success returns above. The flag is read again
    // because the failed wait may have outlasted the adapter.
    if (*disposed)
        co_return;
    error(code, req, id);
}

void KessoTrailAdapter::post(const QString &name, const Json &fields) const
{
    // Answers and errors both go out through here, so neither reaches the page after disposal.
    if (!*m_disposed)
        postX(name, fields);
}

void KessoTrailAdapter::error(const QString &code, const QString &req, const Json &id) const
{
    post(QStringLiteral("round.error"), Json{{"code", code}, {"req", req}, {"id", id}});
}

} // namespace activities
