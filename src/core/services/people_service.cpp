#include "core/services/people_service.h"

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/base/async.h"
#include "core/base/json.h"
#include "core/models/record_rules.h"
#include "core/services/app_mode.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/utils/text/text_basics.h"

namespace {

using Params = ApiClient::QueryParams;

std::shared_ptr<ApiClient> needClient(std::shared_ptr<ApiClient> client)
{
    if (!client)
        throw NetworkException(QStringLiteral("no client"));
    return client;
}

const Json &listOr(const Json &reply, const char *key)
{
    static const Json empty = Json::array();
    const Json *items = json::member(reply, key);
    return items && items->is_array() ? *items : empty;
}

QCoro::Task<QList<FacetOption>> peopleFacets(std::shared_ptr<ApiClient> client)
{
    const Json reply = co_await needClient(client)->get(QStringLiteral("/people/facets"));
    co_return PeopleService::readFacets(reply);
}

QCoro::Task<PeoplePage> getPeople(std::shared_ptr<ApiClient> client, Params params)
{
    const Json reply = co_await needClient(client)->get(QStringLiteral("/people"), params);
    co_return PeopleService::readPage(reply);
}

QCoro::Task<QList<Answer>> getCatalogue(std::shared_ptr<ApiClient> client, Params params, int limit)
{
    const Json reply = co_await needClient(client)->get(QStringLiteral("/people/catalogue"), params);
    co_return PeopleService::readCatalogue(reply, limit);
}

QCoro::Task<MyListing> getMine(std::shared_ptr<ApiClient> client)
{
    const Json reply = co_await needClient(client)->get(QStringLiteral("/people/me"));
    co_return MyListing::fromJson(reply);
}

QCoro::Task<std::optional<MyListing>> getMineOrNone(std::shared_ptr<ApiClient> client)
{
    const Json reply = co_await needClient(client)->get(QStringLiteral("/people/me"));
    co_return MyListing::fromJson(reply);
}

QCoro::Task<std::optional<MyListing>> putMine(std::shared_ptr<ApiClient> client, Json body)
{
    const Json reply = co_await needClient(client)->put(QStringLiteral("/people/me"), std::move(body));
    co_return MyListing::fromJson(reply);
}

QCoro::Task<bool> peopleWriteOk(std::shared_ptr<ApiClient> client, QByteArray verb, QString path,
                                std::optional<Json> body)
{
    if (verb == "PUT")
        co_await needClient(client)->put(path, std::move(body));
    else if (verb == "POST")
        co_await needClient(client)->post(path, std::move(body));
    else
        co_await needClient(client)->del(path);
    co_return true;
}

QCoro::Task<bool> peopleCoreWrite(const AppModeState &mode, std::shared_ptr<ApiClient> client, QByteArray verb,
                                  QString path, std::optional<Json> body, QString name)
{
    auto call = coreOnlyCall<bool>(
        mode, false, [client, verb, path, body] { return peopleWriteOk(client, verb, path, body); }, std::move(name));
    co_return co_await std::move(call);
}

Json slugs(const QList<Answer> &answers)
{
    Json list = Json::array();
    for (const Answer &a : answers)
        list.push_back(a.slug());
    return list;
}

void addRepeated(Params &params, const QString &key, const QStringList &values)
{
    for (const QString &v : values)
        if (!v.isEmpty())
            params.append({key, v});
}

} // namespace

QString facetWireName(Facet facet)
{
    switch (facet) {
    case Facet::lang:
        return QStringLiteral("lang");
    case Facet::game:
        return QStringLiteral("game");
    case Facet::interest:
        return QStringLiteral("interest");
    }
    return {};
}

std::optional<Facet> facetFromWire(const QString &text)
{
    for (Facet f : {Facet::lang, Facet::game, Facet::interest})
        if (facetWireName(f) == text)
            return f;
    return std::nullopt;
}

QString facetIcon(Facet facet)
{
    switch (facet) {
    case Facet::lang:
        return QStringLiteral("translate");
    case Facet::game:
        return QStringLiteral("sports_esports");
    case Facet::interest:
        return QStringLiteral("interests");
    }
    return {};
}

std::optional<FacetOption> FacetOption::fromJson(const Json &object)
{
    const Json *facet = json::member(object, "facet");
    const auto wire = facet ? json::text(*facet) : std::nullopt;
    const auto known = wire ? facetFromWire(*wire) : std::nullopt;
    if (!known)
        return std::nullopt;
    FacetOption option;
    option.facet = *known;
    try {
        option.slug = rules::text(object, "slug", QString());
        option.label = rules::text(object, "label", QString());
        option.count = rules::integer(object, "count", 0);
    } catch (...) {
        return std::nullopt; // an option of the wrong shape is dropped like an unknown one
    }
    return option;
}

MyListing MyListing::fromJson(const Json &object)
{
    MyListing listing;
    const Json *listed = json::member(object, "listed");
    listing.listed = listed && listed->is_boolean() && listed->get<bool>();
    const Json *visible = json::member(object, "visible");
    listing.visible = !(visible && visible->is_boolean() && !visible->get<bool>());
    const Json *answers = json::member(object, "answers");
    if (answers && answers->is_object())
        listing.answers = PersonAnswers::fromJson(*answers);
    return listing;
}

QList<FacetOption> PeopleService::readFacets(const Json &reply)
{
    QList<FacetOption> options;
    for (const Json &element : listOr(reply, "options"))
        if (auto option = FacetOption::fromJson(element))
            options.push_back(*option);
    return options;
}

PeoplePage PeopleService::readPage(const Json &reply)
{
    PeoplePage page;
    for (const Json &element : listOr(reply, "people")) {
        if (page.people.size() >= kPageSize)
            break; // a page keeps no more than it asked for
        page.people.push_back(Person::fromJson(element));
    }
    page.total = rules::integer(reply, "total", 0);
    return page;
}

QList<Answer> PeopleService::readCatalogue(const Json &reply, int limit)
{
    QList<Answer> answers;
    for (const Json &element : listOr(reply, "entries")) {
        if (answers.size() >= limit)
            break; // no more than asked for
        answers.push_back(Answer::fromJson(element));
    }
    return answers;
}

QCoro::Task<QList<FacetOption>> PeopleService::facets()
{
    auto client = m_api.coreApi;
    auto call = coreOnlyCall<QList<FacetOption>>(
        m_mode, {}, [client] { return peopleFacets(client); }, QStringLiteral("peopleFacets"));
    co_return co_await std::move(call);
}

QCoro::Task<PeoplePage> PeopleService::list(QString query, QStringList langs, QStringList games, QStringList interests)
{
    Params params;
    const QString q = text::trimmed(query);
    if (!q.isEmpty())
        params.append({QStringLiteral("q"), q});
    params.append({QStringLiteral("limit"), QString::number(kPageSize)});
    params.append({QStringLiteral("offset"), QStringLiteral("0")});
    addRepeated(params, QStringLiteral("lang"), langs);
    addRepeated(params, QStringLiteral("game"), games);
    addRepeated(params, QStringLiteral("interest"), interests);
    auto client = m_api.coreApi;
    async::OwnerGuard guard(&m_owner);
    auto call = coreOnlyCall<PeoplePage>(
        m_mode, {}, [client, params] { return getPeople(client, params); }, QStringLiteral("listPeople"));
    PeoplePage page = co_await std::move(call);
    if (guard)
        for (const Person &person : std::as_const(page.people))
            m_cosmetics.remember(person.worn());
    co_return page;
}

QCoro::Task<QList<Answer>> PeopleService::catalogue(Facet facet, int limit, QString query)
{
    Params params{{QStringLiteral("facet"), facetWireName(facet)}};
    const QString q = text::trimmed(query);
    if (!q.isEmpty())
        params.append({QStringLiteral("q"), q});
    params.append({QStringLiteral("limit"), QString::number(limit)});
    auto client = m_api.coreApi;
    auto call = coreOnlyCall<QList<Answer>>(
        m_mode, {}, [client, params, limit] { return getCatalogue(client, params, limit); }, QStringLiteral("peopleCatalogue"));
    co_return co_await std::move(call);
}

QCoro::Task<MyListing> PeopleService::loadMine()
{
    auto client = m_api.coreApi;
    auto call = coreOnlyCall<MyListing>(
        m_mode, {}, [client] { return getMine(client); }, QStringLiteral("loadMyListing"));
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<MyListing>> PeopleService::tryLoadMine()
{
    if (m_mode.offgrid())
        co_return MyListing{};
    auto client = m_api.coreApi;
    auto call = safeApiCall<std::optional<MyListing>>(
        std::nullopt, [client] { return getMineOrNone(client); }, QStringLiteral("loadMyListing"));
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<MyListing>> PeopleService::saveMine(PersonAnswers answers)
{
    // A listing needs at least one language.
    if (answers.langs().isEmpty())
        co_return std::nullopt;
    Json weights = Json::object();
    for (const Answer &game : answers.games())
        if (game.weight() > 0)
            weights[game.slug().toStdString()] = game.weight();
    Json body{{"langs", slugs(answers.langs())},
              {"games", slugs(answers.games())},
              {"interests", slugs(answers.interests())},
              {"weights", weights}};
    auto client = m_api.coreApi;
    auto call = coreOnlyCall<std::optional<MyListing>>(
        m_mode, std::nullopt, [client, body] { return putMine(client, body); }, QStringLiteral("saveMyListing"));
    co_return co_await std::move(call);
}

QCoro::Task<bool> PeopleService::setVisible(bool visible)
{
    return peopleCoreWrite(m_mode, m_api.coreApi, "PUT", QStringLiteral("/people/me/visibility"),
                           Json{{"visible", visible}}, QStringLiteral("setListingVisibility"));
}

QCoro::Task<bool> PeopleService::hide(QString userId)
{
    return peopleCoreWrite(m_mode, m_api.coreApi, "POST", QStringLiteral("/people/hide"), Json{{"user_id", userId}},
                           QStringLiteral("hidePerson"));
}

QCoro::Task<bool> PeopleService::unhide(QString userId)
{
    return peopleCoreWrite(m_mode, m_api.coreApi, "DELETE", QStringLiteral("/people/hide/") + api::pathSegment(userId),
                           std::nullopt, QStringLiteral("unhidePerson"));
}
