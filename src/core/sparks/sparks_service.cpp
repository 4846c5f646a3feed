/*
 * Wraps the Sparks billing endpoints in coroutines that build a path and body, await the given
 * client and parse the reply into records. Nothing is kept between calls, and failures travel to
 * the caller as exceptions, which errorKey can turn into a translation key. Two of the writes also
 * make a SupporterLevels cache forget the server once the request has succeeded. Syncing level
 * roles is the exception: it uses the community client and reports no failure.
 */
#include "core/sparks/sparks_service.h"


#include <algorithm>
#include <stdexcept>

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/base/json.h"
#include "core/models/record_rules.h"
#include "core/sparks/supporter_levels.h"
#include "core/utils/links/open_link.h"

namespace sparks {

namespace {

constexpr auto kBase = "/billing/sparks";

// Codes must be written in upper case here, because errorKeyOfCode raises its input to upper case
// before comparing.
constexpr std::pair<const char *, const char *> kErrorKeys[] = {
    {"SPARKS_SALES_PAUSED", "sparks_error_sales_paused"},      {"SPARKS_BLOCKED", "sparks_error_blocked"},
    {"SERVER_INACTIVE", "sparks_error_server_gone"},           {"GUEST_CANNOT_BUY", "guest_buy_sparks_prompt"},
    {"EMAIL_NOT_VERIFIED", "sparks_error_email_not_verified"},
};

// Turns a missing client into an exception of the network kind. Called inside a coroutine, it
// reaches the caller when the task is awaited, like a failed request.
std::shared_ptr<ApiClient> needSparksClient(std::shared_ptr<ApiClient> client)
{
    if (!client)
        throw NetworkException(QStringLiteral("no client"));
    return client;
}

// The id is encoded so that it stays one path segment: "a/b" becomes "a%2Fb". The tail is appended
// as it is, so it must bring its own leading slash and need no encoding.
QString serverPath(const QString &serverId, const QString &tail = {})
{
    return QLatin1String(kBase) + QStringLiteral("/servers/") + QString::fromLatin1(QUrl::toPercentEncoding(serverId)) +
           tail;
}

ApiClient::QueryParams historyQuery(const std::optional<QString> &before)
{
    ApiClient::QueryParams query{{QStringLiteral("limit"), QString::number(kHistoryPageSize)}};
    // Without a cursor the parameter is left out, not sent empty, which asks for the newest page.
    if (before)
        query.push_back({QStringLiteral("before"), *before});
    return query;
}

// A reply that is not an object is read as an empty one, so the parsers fall back to their
// defaults; a wallet, for instance, comes out with a balance of 0 and no plan.
Json objectOr(const Json &reply)
{
    return reply.is_object() ? reply : Json::object();
}

} // namespace

QList<SparksPack> packsFromJson(const Json &reply)
{
    QList<SparksPack> out;
    const Json *list = json::member(reply, "packs");
    // A missing or null list means nothing is on sale; a value of any other kind is an error.
    if (!list || list->is_null())
        return out;
    if (!list->is_array())
        throw RecordParseError("packs", "a list", *list);
    for (const Json &entry : *list) {
        if (!entry.is_object())
            throw RecordParseError("packs", "a list of objects", entry);
        SparksPack pack = SparksPack::fromJson(entry);
        // A pack without a key could not be named in a checkout, and one without Sparks would buy
        // nothing, so both are left out without failing the list.
        if (!pack.key.isEmpty() && pack.sparks > 0)
            out.push_back(pack);
    }
    return out;
}

QCoro::Task<QList<SparksPack>> packs(std::shared_ptr<ApiClient> core)
{
    const Json reply = co_await needSparksClient(core)->get(QLatin1String(kBase) + QStringLiteral("/packs"));
    co_return packsFromJson(reply);
}

// Picks the smallest pack that pays for the starting days. At a daily cost of 100, a pack of 699
// gives 99 a day and fails, 700 gives exactly 100 and passes, and 1000 passes but loses to 700.
// Between equal packs the first in the list stays. None means that no pack is large enough.
std::optional<SparksPack> packToStart(const QList<SparksPack> &packs, qint64 dailyCost)
{
    std::optional<SparksPack> best;
    for (const SparksPack &pack : packs)
        // sparks / 7 >= cost is sparks >= 7 x cost without overflowing a large cost.
        if (pack.sparks / kStartDays >= dailyCost && (!best || pack.sparks < best->sparks))
            best = pack;
    return best;
}

// The arguments are taken by value because the coroutine outlives the call expression: references
// to a caller's temporaries could dangle once it suspends.
QCoro::Task<QString> checkout(std::shared_ptr<ApiClient> core, QString serverId, QString pack,
                              std::optional<QString> startPlan)
{
    Json body{{"server_id", serverId.toStdString()}, {"pack", pack.toStdString()}};
    if (startPlan)
        body["start_plan"] = startPlan->toStdString();
    const Json reply = co_await needSparksClient(core)->post(QLatin1String(kBase) + QStringLiteral("/checkout"), body);
    // An absent address comes back as an empty string and not as an error, so the result has to
    // pass isOpenableCheckoutUrl before it is opened.
    co_return rules::text(objectOr(reply), "checkout_url", {});
}

QCoro::Task<QString> checkoutForMe(std::shared_ptr<ApiClient> core, QString pack)
{
    // Same endpoint as checkout(), but with no server_id in the body: the pack is for the user and
    // not for a server.
    const Json body{{"pack", pack.toStdString()}};
    const Json reply = co_await needSparksClient(core)->post(QLatin1String(kBase) + QStringLiteral("/checkout"), body);
    co_return rules::text(objectOr(reply), "checkout_url", {});
}

// Fetches the packs afresh so that the chosen key is one currently on sale, then opens a checkout
// which also names the plan to start.
QCoro::Task<QString> resumeHostingCheckout(std::shared_ptr<ApiClient> core, QString serverId)
{
    auto listing = packs(core);
    const QList<SparksPack> all = co_await std::move(listing);
    const std::optional<SparksPack> pack = packToStart(all, kResumeDailyCost);
    if (!pack)
        throw std::runtime_error("no pack starts the plan");
    auto call = checkout(core, serverId, pack->key, QStringLiteral("hosting_small"));
    co_return co_await std::move(call);
}

bool isOpenableCheckoutUrl(const QUrl &url)
{
    return links::isSecureWebLink(url);
}

QCoro::Task<MySparks> me(std::shared_ptr<ApiClient> core)
{
    const Json reply = co_await needSparksClient(core)->get(QLatin1String(kBase) + QStringLiteral("/me"));
    co_return MySparks::fromJson(objectOr(reply));
}

QCoro::Task<ServerWallet> serverWallet(std::shared_ptr<ApiClient> core, QString serverId)
{
    const Json reply = co_await needSparksClient(core)->get(serverPath(serverId));
    co_return ServerWallet::fromJson(objectOr(reply));
}

QCoro::Task<MemberLevels> memberLevels(std::shared_ptr<ApiClient> core, QString serverId)
{
    const Json reply = co_await needSparksClient(core)->get(serverPath(serverId, QStringLiteral("/member-levels")));
    co_return MemberLevels::fromJson(objectOr(reply));
}

QCoro::Task<> transfer(std::shared_ptr<ApiClient> core, QString serverId, qint64 amount, QString requestId,
                       SupporterLevels *levels)
{
    const Json body{{"server_id", serverId.toStdString()}, {"amount", amount}, {"request_id", requestId.toStdString()}};
    // The cache is a session member that outlives no request of its session; hold it by guard.
    QPointer<SupporterLevels> cache(levels);
    co_await needSparksClient(core)->post(QLatin1String(kBase) + QStringLiteral("/transfer"), body);
    // Reached only when the post did not throw, so a failed transfer leaves the cached levels
    // alone. The guard is null if the cache was destroyed during the wait or if none was passed.
    if (cache)
        cache->forget(serverId);
}

QCoro::Task<SparksHistoryPage> serverHistory(std::shared_ptr<ApiClient> core, QString serverId,
                                             std::optional<QString> before)
{
    const Json reply =
        co_await needSparksClient(core)->get(serverPath(serverId, QStringLiteral("/history")), historyQuery(before));
    co_return SparksHistoryPage::fromJson(objectOr(reply));
}

QCoro::Task<SparksHistoryPage> myHistory(std::shared_ptr<ApiClient> core, std::optional<QString> before)
{
    const Json reply = co_await needSparksClient(core)->get(QLatin1String(kBase) + QStringLiteral("/me/history"),
                                                            historyQuery(before));
    co_return SparksHistoryPage::fromJson(objectOr(reply));
}

QCoro::Task<> startPlan(std::shared_ptr<ApiClient> core, QString serverId, QString plan)
{
    // Bodies are built before the co_await: a braced list inside one does not compile.
    const Json body{{"plan", plan.toStdString()}};
    co_await needSparksClient(core)->post(serverPath(serverId, QStringLiteral("/plan")), body);
}

// Uses the same path as startPlan; only the method differs, POST to start and DELETE to cancel.
QCoro::Task<> cancelPlan(std::shared_ptr<ApiClient> core, QString serverId)
{
    co_await needSparksClient(core)->del(serverPath(serverId, QStringLiteral("/plan")));
}

// Sends the whole ladder in one request, in the order given. Nothing is validated here, so the
// rules for thresholds and names have to be applied before the call.
QCoro::Task<> setLevels(std::shared_ptr<ApiClient> core, QString serverId, QList<SparksLevelConfig> levels)
{
    Json list = Json::array();
    for (const SparksLevelConfig &c : levels)
        list.push_back(c.toJson());
    const Json body{{"levels", list}};
    co_await needSparksClient(core)->put(serverPath(serverId, QStringLiteral("/levels")), body);
}

QCoro::Task<> syncLevelRoles(std::shared_ptr<ApiClient> community)
{
    // A missing community client is a quiet no-op here, unlike in needSparksClient, because the
    // sync is only an extra step.
    if (!community)
        co_return;
    try {
        co_await community->post(QStringLiteral("/sparks/level-roles/sync"));
    } catch (const std::exception &) {
        // The server grants the roles again on its own next change; nothing to tell the user.
    }
}

QCoro::Task<> setShowMe(std::shared_ptr<ApiClient> core, QString serverId, bool show, SupporterLevels *levels)
{
    QPointer<SupporterLevels> cache(levels);
    const Json body{{"show_publicly", show}};
    co_await needSparksClient(core)->put(serverPath(serverId, QStringLiteral("/contribution/visibility")), body);
    // As in transfer, the cache is touched only after the server has accepted the change.
    if (cache)
        cache->forget(serverId);
}

// Matches without regard to case: "sparks_blocked" finds SPARKS_BLOCKED and gives
// "sparks_error_blocked". An unlisted code gives none, leaving the wording to the caller.
std::optional<QString> errorKeyOfCode(const QString &code)
{
    const QString upper = code.toUpper();
    for (const auto &[c, key] : kErrorKeys)
        if (upper == QLatin1String(c))
            return QString::fromLatin1(key);
    return std::nullopt;
}

std::optional<QString> errorKey(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined, so the empty case is answered first.
    if (!error)
        return std::nullopt;
    // An exception_ptr can be inspected only by throwing it again. Both handlers return, so
    // nothing escapes, and an error that is not an ApiException, or is one without a code, gives
    // none.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.code ? errorKeyOfCode(*e.code) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace sparks
