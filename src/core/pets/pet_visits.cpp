// PetService's summoning and visits: asking a host, the voice counts, one channel's permissions
// and the places the pet may be called to.
#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/api/community_target.h"
#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/pets/pet_service.h"
#include "core/pets/pet_summon_rules.h"
#include "core/services/voice_presence_service.h"

namespace {

// Joins reaching the server and asking it into one task, so a single caught() around it covers the
// failure of either step.
QCoro::Task<Json> permissionsOf(QCoro::Task<std::shared_ptr<ApiClient>> reaching, QString channelId)
{
    auto client = co_await std::move(reaching);
    const QString path = QStringLiteral("/channels/") + api::pathSegment(channelId) + QStringLiteral("/my-permissions");
    co_return co_await client->get(path);
}

} // namespace

// Failures are not caught here: they reach the caller, who can turn them into a text with
// petVisitRefusal.
QCoro::Task<PetVisit> PetService::askVisit(QString serverId, QString hostServerId)
{
    auto client = co_await community(serverId);
    Json body = Json::object();
    body["host_server_id"] = hostServerId;
    const Json answer = co_await client->post(QStringLiteral("/pet/visits"), std::move(body));
    // An answer that is not an object is read as an empty one, so the parser is handed an object
    // in either case.
    co_return PetVisit::fromJson(answer.is_object() ? answer : Json::object());
}

// An empty result means that nobody is talking, that the server could not be reached or that no
// presence came back; the last two are told apart only in the log.
QCoro::Task<QHash<QString, int>> PetService::voiceCounts(QString serverId)
{
    auto reaching = caught(community(serverId));
    const Caught<std::shared_ptr<ApiClient>> client = co_await std::move(reaching);
    if (client.failed()) {
        qCWarning(lcPets).noquote() << QStringLiteral("[pets] voice presence: ") + async::describe(client.error);
        co_return {};
    }
    std::optional<QHash<QString, QList<Json>>> presence;
    // The client above is awaited for both branches although only the second one uses it, so an
    // unreachable server ends the call before any presence is asked for. The shared presence
    // service is optional, hence the direct request without it.
    if (m_voicePresence) {
        const QString url = apiUrlOf(serverId).value_or(QString());
        auto fetching = m_voicePresence->fetchPresence(CommunityTarget::atUrl(url, serverId));
        presence = co_await std::move(fetching);
    } else {
        auto fetching = VoicePresenceService::fetchPresenceDetailWith(*client.value);
        if (const auto detail = co_await std::move(fetching))
            presence = detail->channels;
    }
    if (!presence) {
        qCWarning(lcPets).noquote() << QStringLiteral("[pets] voice presence: no answer");
        co_return {};
    }
    co_return petVoiceCounts(*presence);
}

// A failed lookup is logged and becomes an empty optional instead of an exception, which
// petMayCallTo takes as a yes.
QCoro::Task<std::optional<qint64>> PetService::channelPermissions(QString serverId, QString channelId)
{
    auto asking = caught(permissionsOf(community(serverId), channelId));
    const Caught<Json> answer = co_await std::move(asking);
    if (answer.failed()) {
        qCWarning(lcPets).noquote() << QStringLiteral("[pets] permissions of ") + channelId + QStringLiteral(": ") +
                                           async::describe(answer.error);
        co_return std::nullopt;
    }
    co_return pet_json::integer(json::member(*answer.value, "permissions"));
}

QCoro::Task<QList<Channel>> PetService::channels(QString serverId)
{
    auto client = co_await community(serverId);
    const Json listed = co_await client->get(QStringLiteral("/channels"));
    QList<Channel> out;
    // The list may come as a bare array or under "channels" in an object. Any other shape gives an
    // empty list, and entries that are not objects are skipped.
    const Json *items = listed.is_array() ? &listed : json::member(listed, "channels");
    if (items && items->is_array())
        for (const Json &item : *items)
            if (item.is_object())
                out.append(Channel::fromJson(item));
    co_return out;
}

QCoro::Task<QList<Channel>> PetService::summonPlaces(QString serverId)
{
    auto listing = channels(serverId);
    const QList<Channel> all = co_await std::move(listing);
    const QList<Channel> candidates = petSummonCandidates(all);
    // Sized up front with empty answers, so each job writes only its own slot and the order in
    // which they finish does not matter. With three candidates and a failed second lookup, the
    // second slot stays empty and that channel is kept. The jobs share ownership of the list.
    auto answers = std::make_shared<QList<std::optional<qint64>>>(candidates.size());
    std::vector<std::function<QCoro::Task<>()>> jobs;
    QPointer<PetService> self(this);
    // A coroutine lambda reads its captures from the function object, which must therefore live
    // until its task ends. The guarded pointer lets a job that starts after the service is gone
    // stop, leaving its slot empty.
    for (qsizetype i = 0; i < candidates.size(); ++i)
        jobs.push_back([self, serverId, id = candidates[i].id(), i, answers]() -> QCoro::Task<> {
            if (!self)
                co_return;
            (*answers)[i] = co_await self->channelPermissions(serverId, id);
        });
    // The limit equals the number of jobs, so all the lookups may run at once; without candidates
    // it is still 1, not 0.
    const int atOnce = std::max<int>(1, int(jobs.size()));
    co_await async::runLimited(std::move(jobs), atOnce);
    co_return petSummonPlaces(candidates, *answers);
}
