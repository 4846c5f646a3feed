/*
 * Reads the answers of the pet's two chat games, keeps a question's counts in order and makes the
 * calls to the servers. A caller takes a ticket from PetRatherTally before it starts a fetch or a
 * vote and hands it back with the answer; the tally compares it with its counters to see what came
 * in between. Frames need no ticket and apply on arrival. The game calls go through the server's
 * community client and turn a 404 into PetGameOver, while the name vote goes to the core API.
 */
#include "core/pets/pet_games.h"

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/base/caught.h"
#include "core/base/json.h"
#include "core/models/chat_message.h"
#include "core/models/record_rules.h"
#include "core/pets/pet_records.h"
#include "core/pets/pet_service.h"

namespace {

constexpr qint64 kMostGuessNumbers = 20;
constexpr std::pair<qint64, qint64> kDefaultGuessRange{1, 10};

// Rethrowing is how the type behind an exception_ptr is found, so `error` must not be null.
// Anything but an ApiException counts as not gone.
bool isGone(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.status == 404;
    } catch (...) {
        return false;
    }
}

// A game's call that failed: a game already over (404) as `PetGameOver`, anything else as it came.
void throwUnlessAnswered(const Caught<Json> &answer)
{
    if (!answer.failed())
        return;
    if (isGone(answer.error))
        throw PetGameOver();
    std::rethrow_exception(answer.error);
}

} // namespace

PetGameOver::PetGameOver() : std::runtime_error("PetGameOver") {}

std::optional<std::array<qint64, 2>> PetRatherVotes::countsOf(const Json *value)
{
    if (!value || !value->is_array() || value->size() != 2)
        return std::nullopt;
    const std::optional<qint64> a = rules::numberValue((*value)[0]);
    const std::optional<qint64> b = rules::numberValue((*value)[1]);
    // Both counts or none: one entry that is no number voids the pair.
    if (!a || !b)
        return std::nullopt;
    return std::array<qint64, 2>{*a, *b};
}

PetRatherVotes PetRatherVotes::fromJson(const Json &value)
{
    PetRatherVotes votes;
    if (!value.is_object())
        return votes;
    // A boolean or a float such as 1.0 is not an integer here and leaves the vote empty, as does
    // an integer like 2.
    if (const Json *mine = json::member(value, "mine"); mine && mine->is_number_integer()) {
        const auto v = mine->get<qint64>();
        if (v == 0 || v == 1)
            votes.mine = int(v);
    }
    votes.counts = countsOf(json::member(value, "counts"));
    return votes;
}

std::optional<PetGuessResult> petGuessResultOf(const QString &wire)
{
    if (wire == QLatin1String("higher"))
        return PetGuessResult::higher;
    if (wire == QLatin1String("lower"))
        return PetGuessResult::lower;
    if (wire == QLatin1String("right"))
        return PetGuessResult::right;
    return std::nullopt;
}

void PetRatherTally::rebuild()
{
    // Only the counter moves: m_votes stays on show until something newer applies, while tickets
    // taken earlier stop matching.
    ++m_builds;
}

bool PetRatherTally::applyFetch(const Ticket &started, const PetRatherVotes &fetched)
{
    // A vote answered since the fetch began knows the member's choice better than this older
    // answer, so all of it is dropped, not just its counts.
    if (started.builds != m_builds || started.votes != m_voteResults)
        return false;
    PetRatherVotes next = fetched;
    if (started.events != m_events)
        next.counts = m_votes.counts; // a frame since the fetch began knows newer counts
    if (next == m_votes)
        return false;
    m_votes = next;
    return true;
}

bool PetRatherTally::applyVote(const Ticket &started, const PetRatherVotes &answer)
{
    if (started.builds != m_builds)
        return false;
    // From here on applyFetch drops the fetches that started before this answer.
    ++m_voteResults;
    PetRatherVotes next = answer;
    // A vote started at event 4 that finds m_events at 5 keeps the stored counts and brings only
    // its own `mine`; with no counts stored, the answer's are used.
    if (started.events != m_events && m_votes.counts)
        next.counts = m_votes.counts;
    m_votes = next;
    return true;
}

bool PetRatherTally::applyFrame(const Json &frame, const QString &messageId)
{
    if (!frame.is_object() || pet_json::textOrEmpty(json::member(frame, "message_id")) != messageId)
        return false;
    // Checked before m_events moves, so a frame without usable counts cannot make a running fetch
    // or vote give up its own.
    const auto counts = PetRatherVotes::countsOf(json::member(frame, "counts"));
    if (!counts)
        return false;
    ++m_events;
    m_votes.counts = counts;
    return true;
}

QList<qint64> petGuessNumbers(std::optional<std::pair<qint64, qint64>> range)
{
    auto [low, high] = range.value_or(kDefaultGuessRange);
    // A range that is too wide is replaced, not shortened: 5..24 lies 19 apart and gives 20
    // numbers, 5..25 lies 20 apart and becomes 1..10.
    if (high < low || high - low >= kMostGuessNumbers)
        std::tie(low, high) = kDefaultGuessRange;
    QList<qint64> out;
    for (qint64 n = low; n <= high; ++n)
        out.append(n);
    return out;
}

// ---- the games' calls -----------------------------------------------------------------------------

QCoro::Task<PetRatherVotes> PetService::rather(QString serverId, QString messageId, int option)
{
    // The parameters are taken by value because the coroutine can suspend here, and a reference
    // could outlive the caller's string.
    auto client = co_await community(serverId);
    Json body = Json::object();
    body["message_id"] = messageId;
    body["option"] = option;
    auto request = caught(client->post(QStringLiteral("/pet/rather"), std::move(body)));
    const Caught<Json> answer = co_await std::move(request);
    // Has to run before answer.value is read: a failed call leaves through here as an exception.
    throwUnlessAnswered(answer);
    co_return PetRatherVotes::fromJson(*answer.value);
}

QCoro::Task<PetRatherVotes> PetService::ratherCounts(QString serverId, QString messageId)
{
    auto client = co_await community(serverId);
    auto request = caught(client->get(QStringLiteral("/pet/rather/") + api::pathSegment(messageId)));
    const Caught<Json> answer = co_await std::move(request);
    throwUnlessAnswered(answer);
    co_return PetRatherVotes::fromJson(*answer.value);
}

QCoro::Task<std::optional<PetGuessResult>> PetService::guess(QString serverId, qint64 number, QString channelId)
{
    auto client = co_await community(serverId);
    Json body = Json::object();
    body["number"] = number;
    body["channel_id"] = channelId;
    auto request = caught(client->post(QStringLiteral("/pet/guess"), std::move(body)));
    const Caught<Json> answer = co_await std::move(request);
    throwUnlessAnswered(answer);
    // A missing or unknown word gives none, not an error.
    co_return petGuessResultOf(pet_json::textOrEmpty(json::member(*answer.value, "result")));
}

QCoro::Task<> PetService::vote(QString serverId, QString name)
{
    if (!m_api.coreApi)
        throw PetUnknownServer(serverId);
    Json body = Json::object();
    body["name"] = name.trimmed();
    // A failure reaches the caller as it came; a 404 here does not become PetGameOver.
    co_await m_api.coreApi->post(
        QStringLiteral("/servers/") + api::pathSegment(serverId) + QStringLiteral("/pet/name-vote"), std::move(body));
}
