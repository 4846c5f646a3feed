/*
 * Finds the community address of a server and carries the pet's REST calls to it and to the
 * central service. Most calls begin with community(), which takes the remembered address or waits
 * for a central look-up whose result is stored for later calls. Where a refusal needs its own
 * meaning, caught() turns the failure into a value, the status is examined, and what is not
 * recognised is rethrown. Changes of the address table and of the two possible sockets run
 * together into one signal, after which wsOf() gives the current socket.
 */
#include "core/pets/pet_service.h"

#include <QRandomGenerator>

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/ws_client.h"
#include "core/base/caught.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/services/voice_presence_service.h"

namespace {

// Addresses are compared as plain strings, so they need one form: " x/api// " becomes "x/api".
// Without this, a trailing slash would look like another server.
QString trimmedBase(QString url)
{
    url = url.trimmed();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

// The refusal when the failure is an ApiException of that status and error text (any text when
// `error` is empty).
std::optional<ApiException> refusalOf(const std::exception_ptr &error, qint64 status, const char *text = "")
{
    // Rethrowing is how the type behind an exception_ptr is found. The exception is returned as a
    // copy, so its body can still be read after the catch block ends.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        if (e.status == status && (!*text || e.error == QLatin1String(text)))
            return e;
    } catch (...) {
    }
    return std::nullopt;
}

// A failure that is not an ApiException, such as a network error, has no status here and matches
// none.
bool isStatus(const std::exception_ptr &error, qint64 status)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.status == status;
    } catch (...) {
        return false;
    }
}

} // namespace

// A number that was not given is written as null: 3 days and no sparks read
// "PetHostingRefused(daysLeft: 3, sparksLeft: null)".
PetHostingRefused::PetHostingRefused(std::optional<qint64> days, std::optional<qint64> sparks)
    : std::runtime_error(QStringLiteral("PetHostingRefused(daysLeft: %1, sparksLeft: %2)")
                             .arg(days ? QString::number(*days) : QStringLiteral("null"),
                                  sparks ? QString::number(*sparks) : QStringLiteral("null"))
                             .toStdString()),
      daysLeft(days), sparksLeft(sparks)
{}

PetNotEnoughSparks::PetNotEnoughSparks() : std::runtime_error("PetNotEnoughSparks") {}

QString newPetRequestId()
{
    quint8 b[16];
    for (quint8 &byte : b)
        byte = quint8(QRandomGenerator::system()->bounded(256));
    // Sets the version: the high four bits become 4 and the low four stay random, so 0xAB turns
    // into 0x4B.
    b[6] = quint8((b[6] & 0x0F) | 0x40);
    // Sets the variant: the top two bits become 10, so 0xFF turns into 0xBF and this byte's first
    // hex digit is 8, 9, a or b.
    b[8] = quint8((b[8] & 0x3F) | 0x80);
    const QByteArray hex = QByteArray(reinterpret_cast<const char *>(b), 16).toHex();
    // Sixteen bytes give 32 hex digits, cut into groups of 8, 4, 4, 4 and 12. Byte 6 starts at
    // digit 12, so the third group begins with the 4 set above.
    return QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-' +
                               hex.mid(20));
}

PetUnknownServer::PetUnknownServer(const QString &serverId)
    : std::runtime_error(QStringLiteral("unknown server %1").arg(serverId).toStdString())
{}

PetService::PetService(ApiClients &api, VoicePresenceService *voicePresence, QObject *parent)
    : QObject(parent), m_api(api), m_voicePresence(voicePresence)
{
    // The 0 carries no information. All three sources send the same value, so a listener has to
    // call wsOf() to learn what holds now.
    m_api.communityWsEpoch.listen(this, [this](const qint64 &) { m_socketChanges.add(0); });
    m_addresses.listen(this, [this](const qint64 &) { m_socketChanges.add(0); });
    // The voice service is optional; without it only the other two sources fire.
    if (m_voicePresence)
        m_voicePresence->defaultWs().listen(this,
                                            [this](const std::shared_ptr<WsClient> &) { m_socketChanges.add(0); });
}

PetService::~PetService() = default;

void PetService::rememberApiUrl(const QString &serverId, const QString &url)
{
    const QString base = trimmedBase(url);
    // An empty address never replaces a known one, and "x/" after "x" is no change, so listeners
    // are not woken for nothing.
    if (base.isEmpty() || m_apiUrls.value(serverId) == base)
        return;
    // Stored before the counter moves, so a listener woken by it already finds the new address
    // through apiUrlOf().
    m_apiUrls.insert(serverId, base);
    m_addresses.set(m_addresses.value() + 1);
}

std::optional<QString> PetService::apiUrlOf(const QString &serverId) const
{
    const auto it = m_apiUrls.constFind(serverId);
    if (it == m_apiUrls.cend())
        return std::nullopt;
    return *it;
}

QCoro::Task<std::optional<QString>> PetService::lookUp(QString serverId)
{
    // None, rather than an exception, is how a look-up says it has no address; community() turns
    // it into PetUnknownServer.
    if (!m_api.coreApi)
        co_return std::nullopt;
    const QString path = QStringLiteral("/servers/") + api::pathSegment(serverId);
    const Json answer = co_await m_api.coreApi->get(path);
    const QString url = trimmedBase(pet_json::textOrEmpty(json::member(answer, "api_url")));
    if (url.isEmpty())
        co_return std::nullopt;
    co_return url;
}

QCoro::Task<std::optional<QString>> PetService::coreApiUrl(QString serverId)
{
    auto running = m_inflight.value(serverId);
    if (!running.isValid()) {
        running = async::SharedTask<std::optional<QString>>::start(lookUp(serverId));
        // Entered before the await below, so a second caller for the same server joins this
        // look-up instead of starting another.
        m_inflight.insert(serverId, running);
    }
    // The service may be destroyed while the look-up runs. The members are touched afterwards only
    // if this pointer still holds.
    QPointer<PetService> self(this);
    auto waiting = caught(running.result());
    const Caught<std::optional<QString>> got = co_await std::move(waiting);
    if (self) {
        // Several callers can wake from one look-up, and a new one may have started once the first
        // of them cleared the entry. The comparison keeps a late caller from removing that newer
        // one. Failed look-ups are cleared too, so the next call tries again.
        if (m_inflight.value(serverId).sameAs(running))
            m_inflight.remove(serverId);
        // Only a found address is remembered; after a none, the next call asks the central service
        // again.
        if (!got.failed() && *got.value)
            rememberApiUrl(serverId, **got.value);
    }
    if (got.failed())
        std::rethrow_exception(got.error);
    co_return *got.value;
}

QCoro::Task<std::shared_ptr<ApiClient>> PetService::community(QString serverId)
{
    std::optional<QString> url = apiUrlOf(serverId);
    if (!url)
        url = co_await coreApiUrl(serverId);
    if (!url || url->isEmpty())
        throw PetUnknownServer(serverId);
    co_return m_api.clientFor(*url);
}

QCoro::Task<PetView> PetService::load(QString serverId, QString tz, bool withCore)
{
    auto client = co_await community(serverId);
    ApiClient::QueryParams query;
    if (!tz.isEmpty())
        query.append({QStringLiteral("tz"), tz});
    auto request = caught(client->get(QStringLiteral("/pet"), query));
    const Caught<Json> answer = co_await std::move(request);
    if (answer.failed()) {
        // A 404 means there is nothing to show, not a failure; other errors go on to the caller.
        if (isStatus(answer.error, 404))
            co_return PetView{};
        std::rethrow_exception(answer.error);
    }
    PetView view = PetView::fromJson(*answer.value);
    // With neither a pet nor an egg there is nothing to complete, so the central request is
    // spared.
    if (!withCore || (!view.pet && !view.egg))
        co_return view;
    co_return co_await addCore(serverId, std::move(view));
}

QCoro::Task<PetView> PetService::addCore(QString serverId, PetView view)
{
    if (!m_api.coreApi) {
        qCInfo(lcPets).noquote() << QStringLiteral("[pets] core pet: no central service");
        co_return view;
    }
    const QString path = QStringLiteral("/servers/") + api::pathSegment(serverId) + QStringLiteral("/pet");
    auto request = caught(m_api.coreApi->get(path));
    const Caught<Json> answer = co_await std::move(request);
    // The central part is an extra: its failure must not cost the caller the community view
    // already loaded.
    if (answer.failed()) {
        qCInfo(lcPets).noquote() << QStringLiteral("[pets] core pet: ") + async::describe(answer.error);
        co_return view;
    }
    co_return view.withCore(*answer.value);
}

QCoro::Task<PetPetResult> PetService::pet(QString serverId)
{
    auto client = co_await community(serverId);
    const Json answer = co_await client->post(QStringLiteral("/pet/pet"));
    co_return PetPetResult{pet_json::integer(json::member(answer, "hearts")),
                           pet_json::flag(json::member(answer, "woke"))};
}

QCoro::Task<> PetService::trick(QString serverId, QString trickId)
{
    auto client = co_await community(serverId);
    Json body = Json::object();
    body["trick"] = trickId;
    co_await client->post(QStringLiteral("/pet/trick"), std::move(body));
}

QCoro::Task<> PetService::visitorTrick(QString serverId, QString visitId, QString trickId)
{
    auto client = co_await community(serverId);
    Json body = Json::object();
    body["visit_id"] = visitId;
    body["trick"] = trickId;
    co_await client->post(QStringLiteral("/pet/visitor-trick"), std::move(body));
}

QCoro::Task<> PetService::setCoat(QString serverId, QString coat)
{
    auto client = co_await community(serverId);
    Json body = Json::object();
    body["coat"] = coat;
    co_await client->put(QStringLiteral("/pet/coat"), std::move(body));
}

QCoro::Task<> PetService::setPersonality(QString serverId, QString text)
{
    auto client = co_await community(serverId);
    Json body = Json::object();
    body["text"] = text;
    co_await client->put(QStringLiteral("/pet/personality"), std::move(body));
}

QCoro::Task<PetSettings> PetService::saveSettings(QString serverId, PetSettings settings, bool withTz)
{
    auto client = co_await community(serverId);
    Json body = settings.toJson(withTz);
    const Json answer = co_await client->put(QStringLiteral("/pet/settings"), std::move(body));
    // Returns the settings as the server answered them, which may differ from those sent. An
    // answer that is no object is parsed as an empty one.
    co_return PetSettings::fromJson(answer.is_object() ? answer : Json::object());
}

QCoro::Task<PetPlace> PetService::summon(QString serverId, PetPlace place)
{
    auto client = co_await community(serverId);
    Json body = place.toJson();
    const Json answer = co_await client->post(QStringLiteral("/pet/summon"), std::move(body));
    const Json *got = json::member(answer, "place");
    co_return got && got->is_object() ? PetPlace::fromJson(got) : place;
}

QCoro::Task<QList<VisitHost>> PetService::visitHosts(QString serverId)
{
    auto client = co_await community(serverId);
    const Json answer = co_await client->get(QStringLiteral("/pet/visit-hosts"));
    QList<VisitHost> hosts;
    // A missing or mistyped list gives no hosts, and entries that are not objects are skipped.
    if (const Json *list = json::member(answer, "hosts"); list && list->is_array())
        for (const Json &host : *list)
            if (host.is_object())
                hosts.append(VisitHost::fromJson(host));
    co_return hosts;
}

QCoro::Task<PetVisit> PetService::answerVisit(QString serverId, QString visitId, bool accept)
{
    auto client = co_await community(serverId);
    Json body = Json::object();
    body["accept"] = accept;
    const QString path = QStringLiteral("/pet/visits/") + api::pathSegment(visitId) + QStringLiteral("/answer");
    const Json answer = co_await client->post(path, std::move(body));
    co_return PetVisit::fromJson(answer.is_object() ? answer : Json::object());
}

QCoro::Task<qint64> PetService::feedServer(QString serverId, QString pack, QString requestId)
{
    auto client = co_await community(serverId);
    Json body = Json::object();
    body["pack"] = pack;
    body["request_id"] = requestId;
    auto request = caught(client->post(QStringLiteral("/pet/feed-server"), std::move(body)));
    const Caught<Json> answer = co_await std::move(request);
    if (answer.failed()) {
        // Both the status and the text must match. A 409 with another text stays an ApiException.
        if (const auto refused = refusalOf(answer.error, 409, "hosting")) {
            // The refusal may come without a body; the empty object then leaves both numbers as
            // none.
            const Json detail = refused->body.value_or(Json::object());
            throw PetHostingRefused(pet_json::integerOrNone(json::member(detail, "days_left")),
                                    pet_json::integerOrNone(json::member(detail, "sparks")));
        }
        std::rethrow_exception(answer.error);
    }
    co_return pet_json::integer(json::member(*answer.value, "food"));
}

QCoro::Task<qint64> PetService::feedMine(QString serverId, QString pack, QString requestId)
{
    // Checked before anything is sent, so this failure means that nothing was paid.
    if (!m_api.coreApi)
        throw PetUnknownServer(serverId);
    Json paid = Json::object();
    paid["pack"] = pack;
    paid["request_id"] = requestId;
    const QString path = QStringLiteral("/servers/") + api::pathSegment(serverId) + QStringLiteral("/pet/feed");
    auto paying = caught(m_api.coreApi->post(path, std::move(paid)));
    const Caught<Json> central = co_await std::move(paying);
    if (central.failed()) {
        // No text is given, so a 402 matches whatever its error text says.
        if (refusalOf(central.error, 402))
            throw PetNotEnoughSparks();
        std::rethrow_exception(central.error);
    }
    // The central count is the fallback for the case that the community names none.
    qint64 food = pet_json::integer(json::member(*central.value, "food"));
    // The central post has succeeded by now, so a failure from here on, even in finding the
    // community address, does not mean the payment failed.
    auto client = co_await community(serverId);
    Json told = Json::object();
    told["request_id"] = requestId;
    auto telling = caught(client->post(QStringLiteral("/pet/fed"), std::move(told)));
    const Caught<Json> fed = co_await std::move(telling);
    if (fed.failed()) {
        // The community already knows this key, so the feeding is complete and the central count
        // stands. Another 409 is still a failure.
        if (refusalOf(fed.error, 409, "already posted"))
            co_return food;
        std::rethrow_exception(fed.error);
    }
    // If the central service said 40 and the community says 42, the result is 42; without a count
    // from the community it stays 40.
    if (const auto newer = pet_json::integerOrNone(json::member(*fed.value, "food")))
        food = *newer;
    co_return food;
}

std::shared_ptr<WsClient> PetService::wsOf(const QString &serverId) const
{
    const auto url = apiUrlOf(serverId);
    if (!url || url->isEmpty())
        return nullptr;
    if (m_voicePresence) {
        // The voice socket is tried first, so it wins when both sockets serve the address. Its own
        // base is trimmed because the remembered address was trimmed when stored.
        if (auto voice = m_voicePresence->defaultWs().value(); voice && trimmedBase(voice->baseUrl()) == *url)
            return voice;
    }
    if (m_api.communityWs && trimmedBase(m_api.communityWs->baseUrl()) == *url)
        return m_api.communityWs;
    // Reached when the address is known but neither socket serves it, so callers must expect null
    // even for a known server.
    return nullptr;
}
