/*
 * Gives the page a pet to show and posts finished games to the server. load() fetches the pet that
 * initData() hands out, so it has to finish first; a failed lookup is logged and leaves the pet
 * null. onX() checks a "game.attest" message and claims the game's key in the shared set, then
 * attest() posts it detached and gives the key back on failure, so that the game can be sent
 * again.
 */
#include "core/activities/chess_adapter.h"

#include <QLoggingCategory>

#include "core/api/api_client.h"
#include "core/base/async.h"

Q_LOGGING_CATEGORY(lcChess, "vebrin.activities.chess")

namespace activities {

// The set answers lookups and the deque keeps the order of arrival; both must hold the same keys.
// With 200 keys present, a new one pushes out the oldest, which would then be accepted again.
bool ChessAttested::add(const QString &key)
{
    if (m_keys.contains(key))
        return false;
    m_keys.insert(key);
    m_order.push_back(key);
    while (int(m_order.size()) > kMost) {
        m_keys.remove(m_order.front());
        m_order.pop_front();
    }
    return true;
}

void ChessAttested::remove(const QString &key)
{
    if (!m_keys.remove(key))
        return;
    // A key left behind in the order would, once added again, be dropped from the set too early.
    std::erase(m_order, key);
}

QString chessAttestPath(const QString &channelId, const QString &gameId)
{
    return QStringLiteral("/voice/") + channelId + QStringLiteral("/chess/games/") + api::pathSegment(gameId) +
           QStringLiteral("/attest");
}

ChessAdapter::ChessAdapter(ChessAttested &attested, QString channelId, Post post, PetLookup petLookup)
    : m_attested(attested), m_channelId(std::move(channelId)), m_post(std::move(post)),
      m_petLookup(std::move(petLookup))
{}

QCoro::Task<> ChessAdapter::load()
{
    if (!m_petLookup)
        co_return;
    try {
        m_pet = co_await m_petLookup();
    } catch (...) {
        m_pet.reset();
        qCWarning(lcChess).noquote() << "[Chess] pet lookup failed: " + async::describe(std::current_exception());
    }
}

Json ChessAdapter::initData() const
{
    return Json{{"pet", m_pet ? m_pet->toJson() : Json(nullptr)}};
}

namespace {
// The text items of a list; nullopt when `value` is not a list.
std::optional<Json> textsOf(const Json *value)
{
    if (!value || !value->is_array())
        return std::nullopt;
    // Starts as an array, so that a list without texts gives [] and not null. Other items are
    // skipped: ["a", 5, "b"] becomes ["a", "b"].
    Json out = Json::array();
    for (const Json &item : *value)
        if (item.is_string())
            out.push_back(item);
    return out;
}
} // namespace

void ChessAdapter::onX(const QString &name, const Json &message)
{
    if (*m_disposed || name != QLatin1String("game.attest"))
        return;
    const Json *gameId = json::member(message, "gameId");
    const Json *white = json::member(message, "white");
    const Json *black = json::member(message, "black");
    const Json *sans = json::member(message, "sans");
    const auto atStart = textsOf(json::member(message, "watchersAtStart"));
    const auto atEnd = textsOf(json::member(message, "watchersAtEnd"));
    if (!gameId || !gameId->is_string() || gameId->get_ref<const std::string &>().empty() || !white ||
        !white->is_string() || !black || !black->is_string() || !sans || !sans->is_array() || !atStart || !atEnd)
        return;
    // Moves are stricter than watchers: one item that is not text refuses the whole game, since
    // skipping it would change the record.
    for (const Json &move : *sans)
        if (!move.is_string())
            return;
    const QString id = QString::fromStdString(gameId->get<std::string>());
    const QString key = m_channelId + QLatin1Char('/') + id;
    // Claimed before the post starts, so that a repeat arriving while the first is on its way is
    // dropped.
    if (!m_attested.add(key))
        return;
    Json body{{"white", *white},
              {"black", *black},
              {"sans", *sans},
              {"watchersAtStart", *atStart},
              {"watchersAtEnd", *atEnd}};
    async::detach(attest(key, chessAttestPath(m_channelId, id), std::move(body)), "chess attest");
}

// The parameters are taken by value and so live in the coroutine's frame; references would dangle
// once onX() has returned.
QCoro::Task<> ChessAdapter::attest(QString key, QString path, Json body)
{
    // The set outlives the adapter (it is the session's), not its session: nothing of `this` is
    // touched after the wait, and the set only while it is there.
    ChessAttested &attested = m_attested;
    const std::shared_ptr<const bool> alive = attested.alive();
    try {
        co_await m_post(std::move(path), std::move(body));
    } catch (...) {
        if (*alive)
            attested.remove(key);
        qCWarning(lcChess).noquote() << "[Chess] attest failed: " + async::describe(std::current_exception());
    }
}

} // namespace activities
