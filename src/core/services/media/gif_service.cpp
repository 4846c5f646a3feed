/*
 * Fetches pages of GIFs through the core server and keeps the user's favourites in step with it.
 * Searches are stateless: they build a query, go through one guarded call and parse the answer
 * into a page. Favourites are a shared observable list, loaded once per user and then changed
 * optimistically: the new list is shown first, the write follows, and a refusal puts back only the
 * entry concerned. An entry is identified by its URL throughout the loading, changing and undoing
 * of that list.
 */
#include "core/services/media/gif_service.h"

#include <QUrl>

#include <limits>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/request_failure.h"
#include "core/api/token_manager.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/models/record_rules.h"
#include "core/services/app_mode.h"
#include "core/services/media/media_domains.h"
#include "core/utils/text/text_basics.h"

namespace {
const QString kFavoritesPath = QStringLiteral("/gifs/favorites");
const QString kDefaultProvider = QStringLiteral("giphy");

void gifLog(const QString &line)
{
    qCInfo(lcMedia).noquote() << QStringLiteral("[gifs] ") + line;
}

// Limits instead of wrapping: 3,000,000,000 becomes 2,147,483,647.
int clampToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QString plainOrEmpty(const Json &object, const char *key)
{
    return rules::anyAsText(object, key).value_or(QString());
}

// The dot in front of the domain matters: for the domain x.y, the host a.x.y matches but ax.y does
// not. The host has to be lower case already, as the comparison is case sensitive.
bool hostIsOrUnder(const QString &host, const char *domain)
{
    const QString d = QLatin1String(domain);
    return host == d || host.endsWith(QLatin1Char('.') + d);
}

// Holds its own reference to the client, so the client outlives the request even if the session
// drops it meanwhile.
QCoro::Task<GifResults> fetchPage(std::shared_ptr<ApiClient> core, QString path, ApiClient::QueryParams query)
{
    auto request = core->get(path, query);
    Json answer = co_await std::move(request);
    co_return GiphyService::parseProxyData(answer);
}

// The common path of search and trending. Without a core client the answer is an empty page;
// otherwise the fetch is handed to coreOnlyCall with an empty page as its fallback. The lambda
// captures copies, so it does not depend on this coroutine's parameters.
QCoro::Task<GifResults> guardedPage(ApiClients &api, const AppModeState &mode, QString path,
                                    ApiClient::QueryParams query, QString name)
{
    const std::shared_ptr<ApiClient> core = api.coreApi;
    if (!core)
        co_return GifResults{};
    auto call = coreOnlyCall<GifResults>(
        mode, GifResults{}, [core, path, query] { return fetchPage(core, path, query); }, name);
    GifResults page = co_await std::move(call);
    co_return page;
}
} // namespace

// ---- records ----------------------------------------------------------------------------------

int gifs::asInt(const Json *value)
{
    if (!value)
        return 0;
    if (const auto n = rules::numberValue(*value))
        return clampToInt(*n);
    if (!value->is_string())
        return 0;
    const QString t = QString::fromStdString(value->get<std::string>());
    qsizetype i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        ++i;
    if (i == t.size())
        return 0;
    // The digits are checked by hand because toLongLong would also accept surrounding spaces; here
    // " 12" gives 0, while "+12" gives 12.
    for (qsizetype j = i; j < t.size(); ++j)
        if (t[j] < QLatin1Char('0') || t[j] > QLatin1Char('9'))
            return 0;
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    // Two kinds of too large differ: "3000000000" fits 64 bits and is limited to the largest int,
    // whereas a text of twenty nines overflows the conversion and gives 0.
    return ok ? clampToInt(n) : 0;
}

GifItem GifItem::fromJson(const Json &object)
{
    GifItem item;
    item.url = plainOrEmpty(object, "url");
    item.width = gifs::asInt(rules::value(object, "width"));
    item.height = gifs::asInt(rules::value(object, "height"));
    const QString preview = plainOrEmpty(object, "previewUrl");
    // A view can rely on previewUrl whenever url is set: without a preview of its own the item
    // shows the full picture.
    item.previewUrl = preview.isEmpty() ? item.url : preview;
    return item;
}

Json GifItem::toJson() const
{
    return Json{{"url", url}, {"previewUrl", previewUrl}, {"width", width}, {"height", height}};
}

// Reads the "data" array shared by search pages and the favourites answer, keeping the server's
// order. An answer without that array gives an empty list.
QList<GifItem> gifs::itemsOf(const Json &answer)
{
    QList<GifItem> items;
    const Json *data = rules::value(answer, "data");
    if (!data || !data->is_array())
        return items;
    for (const Json &element : *data) {
        if (!element.is_object())
            continue;
        GifItem item = GifItem::fromJson(element);
        // An item without a URL could be neither shown nor told apart from others, so it is
        // dropped.
        if (!item.url.isEmpty())
            items.append(std::move(item));
    }
    return items;
}

QString toString(GifFavoriteOutcome outcome)
{
    switch (outcome) {
    case GifFavoriteOutcome::added:
        return QStringLiteral("GifFavoriteOutcome.added");
    case GifFavoriteOutcome::removed:
        return QStringLiteral("GifFavoriteOutcome.removed");
    case GifFavoriteOutcome::full:
        return QStringLiteral("GifFavoriteOutcome.full");
    case GifFavoriteOutcome::failed:
        break;
    }
    // Reached by failed through the break above, and by a value outside the enum, so every path
    // returns a text.
    return QStringLiteral("GifFavoriteOutcome.failed");
}

// True for an https URL on one of the two provider domains or a subdomain of them. Strict parsing
// rejects malformed text instead of repairing it, and plain http is refused even on the right
// host.
bool isProviderGifUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return false;
    const QString host = url.host().toLower();
    return hostIsOrUnder(host, media_domains::kGiphy) || hostIsOrUnder(host, media_domains::kKlipy);
}

// ---- search ---------------------------------------------------------------------------------

GifResults GiphyService::parseProxyData(const Json &answer)
{
    GifResults page;
    page.items = gifs::itemsOf(answer);
    page.provider = rules::anyAsText(answer, "provider").value_or(kDefaultProvider);
    if (const Json *next = rules::value(answer, "nextPage"))
        page.nextPage = rules::numberValue(*next);
    return page;
}

// Not a coroutine itself: it passes the arguments on and returns the task. The api and mode
// references are kept by that task, so both must live until it finishes. Page 1 or lower is sent
// without a page parameter.
QCoro::Task<GifResults> GiphyService::searchGifs(ApiClients &api, const AppModeState &mode, QString query, qint64 page)
{
    ApiClient::QueryParams params{{QStringLiteral("q"), text::trimmed(query)}};
    if (page > 1)
        params.append({QStringLiteral("page"), QString::number(page)});
    return guardedPage(api, mode, QStringLiteral("/giphy/search"), params, QStringLiteral("searchGifs"));
}

QCoro::Task<GifResults> GiphyService::getTrendingGifs(ApiClients &api, const AppModeState &mode, qint64 page)
{
    ApiClient::QueryParams params;
    if (page > 1)
        params.append({QStringLiteral("page"), QString::number(page)});
    return guardedPage(api, mode, QStringLiteral("/giphy/trending"), params, QStringLiteral("getTrendingGifs"));
}

// ---- favourites -------------------------------------------------------------------------------

GifFavorites::GifFavorites(ApiClients &api, const AppModeState &mode, TokenManager &tokens, QObject *parent)
    : QObject(parent), m_api(api), m_mode(mode), m_tokens(tokens)
{}

// A lookup set in m_userId takes precedence over the token manager.
std::optional<QString> GifFavorites::userId() const
{
    if (m_userId)
        return m_userId();
    return m_tokens.currentUserId();
}

bool GifFavorites::isFavorite(const QString &url) const
{
    for (const GifItem &item : m_favorites.value())
        if (item.url == url)
            return true;
    return false;
}

// Loads the favourites once per user; later calls return at once unless refresh is set. Callers
// that arrive while a fetch is running await that same fetch, a refresh included. Without a
// signed-in user nothing happens and the list stays as it is.
QCoro::Task<> GifFavorites::load(bool refresh)
{
    const std::optional<QString> uid = userId();
    if (!uid)
        co_return;
    if (m_loadedFor && *m_loadedFor != *uid) {
        // The previous user's list is emptied before the new fetch starts, so it is not shown to
        // the next user even if that fetch fails.
        m_favorites.set({});
        m_loadedFor.reset();
    } else if (m_loadedFor && !refresh) {
        co_return;
    }
    if (!m_inflight.isValid() || m_inflight.isDone())
        m_inflight = async::SharedTask<void>::start(fetch(*uid));
    // A local copy, because the member can be replaced or destroyed while this caller is
    // suspended.
    const async::SharedTask<void> running = m_inflight;
    co_await running.result();
}

// Replaces the list with the server's. On failure the list and m_loadedFor stay untouched, so the
// next load tries again.
QCoro::Task<> GifFavorites::fetch(QString uid)
{
    async::OwnerGuard guard(this);
    const std::shared_ptr<ApiClient> core = m_api.coreApi;
    if (!core || m_mode.offgrid())
        co_return;
    auto request = caught(core->get(kFavoritesPath));
    const Caught<Json> fetched = co_await std::move(request);
    if (fetched.error)
        gifLog(QStringLiteral("favourites not loaded: ") + logsafe::text(failureText(fetched.error)));
    const std::optional<Json> &answer = fetched.value;
    // The order counts: userId reads members, so the guard has to be tested first. An answer for a
    // user who is no longer the current one is discarded.
    if (!answer || !guard || userId() != uid)
        co_return;
    if (const Json *max = rules::value(*answer, "max")) {
        // A limit of 0 or less is ignored and the earlier one stays, since it would make every add
        // answer full.
        if (const auto n = rules::numberValue(*max); n && *n > 0)
            m_max = clampToInt(*n);
    }
    m_favorites.set(gifs::itemsOf(*answer));
    m_loadedFor = uid;
}

namespace {

// The list with the entry of `url` as it stood in `before` (or without it, when `before` had none).
QList<GifItem> withEntryAsBefore(const QList<GifItem> &now, const QList<GifItem> &before, const QString &url)
{
    QList<GifItem> out;
    for (const GifItem &existing : now)
        if (existing.url != url)
            out.append(existing);
    for (qsizetype i = 0; i < before.size(); ++i)
        if (before.at(i).url == url) {
            // The old index can lie past the end of a list that has shrunk: index 5 in a list of
            // two is limited to 2, which appends.
            out.insert(std::min(i, out.size()), before.at(i));
            break;
        }
    return out;
}

// None when the server took the write; else the refusal's status (0: no answer, logged).
QCoro::Task<std::optional<qint64>> writeFavorite(std::shared_ptr<ApiClient> core, std::optional<GifItem> add,
                                                 QString url)
{
    // The URL is percent-encoded so that its own "&" or "?" stays part of the value and does not
    // split the query.
    auto request = caught(
        add ? core->post(kFavoritesPath, add->toJson())
            : core->del(kFavoritesPath + QStringLiteral("?url=") + QString::fromLatin1(QUrl::toPercentEncoding(url))));
    const Caught<Json> written = co_await std::move(request);
    if (!written.error)
        co_return std::nullopt;
    const RequestFailure failure = describeFailure(written.error);
    const bool refused = failure.kind == RequestFailure::Kind::refused;
    if (!add || !refused)
        gifLog((add ? QStringLiteral("favourite not added: ") : QStringLiteral("favourite not removed: ")) +
               logsafe::text(failureText(written.error)));
    // Only a refused add passes its status on, for add to recognise a full list. A refused removal
    // gives 0 like a request without an answer, and is logged.
    co_return std::optional<qint64>(add && refused ? failure.status : 0);
}

} // namespace

// A full list is answered before any request. Otherwise the item goes to the front at once, and an
// entry with the same URL is left out of the rest, so adding again moves it instead of doubling
// it.
QCoro::Task<GifFavoriteOutcome> GifFavorites::add(GifItem item)
{
    const QList<GifItem> previous = m_favorites.value();
    if (previous.size() >= m_max && !previous.contains(item))
        co_return GifFavoriteOutcome::full;
    const std::shared_ptr<ApiClient> core = m_api.coreApi;
    if (!core || m_mode.offgrid())
        co_return GifFavoriteOutcome::failed;
    const QString url = item.url;
    auto changing = optimistic::change<std::optional<qint64>>(
        this, m_changes, url,
        {
            .apply =
                [this, item, previous] {
                    QList<GifItem> next{item};
                    for (const GifItem &existing : previous)
                        if (existing.url != item.url)
                            next.append(existing);
                    m_favorites.set(next);
                },
            .send = [core, item] { return writeFavorite(core, item, item.url); },
            .refused = [](const std::optional<qint64> &failedWith) { return failedWith.has_value(); },
            .rollBack = [this, previous,
                         url] { m_favorites.set(withEntryAsBefore(m_favorites.value(), previous, url)); },
        });
    const auto settled = co_await std::move(changing);
    if (!settled.result)
        co_return GifFavoriteOutcome::added;
    // A 409 is taken as the server's own limit, which can be reached although the local count was
    // still below m_max. A set result of 0 is a plain failure.
    co_return settled.result == 409 ? GifFavoriteOutcome::full : GifFavoriteOutcome::failed;
}

// Does not check that the URL is in the list: for an unknown one the list keeps its content and
// the request is still sent.
QCoro::Task<GifFavoriteOutcome> GifFavorites::remove(QString url)
{
    const std::shared_ptr<ApiClient> core = m_api.coreApi;
    if (!core || m_mode.offgrid())
        co_return GifFavoriteOutcome::failed;
    const QList<GifItem> previous = m_favorites.value();
    auto changing = optimistic::change<std::optional<qint64>>(
        this, m_changes, url,
        {
            .apply =
                [this, previous, url] {
                    QList<GifItem> next;
                    for (const GifItem &existing : previous)
                        if (existing.url != url)
                            next.append(existing);
                    m_favorites.set(next);
                },
            .send = [core, url] { return writeFavorite(core, std::nullopt, url); },
            .refused = [](const std::optional<qint64> &failedWith) { return failedWith.has_value(); },
            .rollBack = [this, previous,
                         url] { m_favorites.set(withEntryAsBefore(m_favorites.value(), previous, url)); },
        });
    const auto settled = co_await std::move(changing);
    co_return settled.result ? GifFavoriteOutcome::failed : GifFavoriteOutcome::removed;
}

QCoro::Task<GifFavoriteOutcome> GifFavorites::toggle(GifItem item)
{
    // Decided by the local list, which already holds changes still on their way to the server, so
    // a second toggle reverses the first without waiting for its answer.
    if (isFavorite(item.url))
        return remove(item.url);
    return add(std::move(item));
}
