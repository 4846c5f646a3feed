/*
 * Reads and changes a server's fortress style and clan banner through the central service's
 * client, and builds a whole state record from each reply. Loads go through coreOnlyCall with none
 * as the fallback, while changes catch the failure and turn its HTTP status into an error value.
 * The requests run in free coroutines that own their arguments, so they do not depend on the
 * service object while they wait. A banner change that succeeds also starts the refresh hook and
 * does not wait for it. The list helpers work on a BannerState already loaded and send nothing.
 */
#include "core/services/community/clan_service.h"

#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/l10n/translations.h"
#include "core/models/record_rules.h"
#include "core/services/app_mode.h"
#include "core/services/community/community_support.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/services/profile_service.h"

namespace clans {

// Upper-casing comes before the range test, so "a-b 1c" gives "AB1": the dash and the space fall
// out and the loop stops at the third character.
QString filterTagInput(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        const QChar up = c.toUpper();
        if ((up >= QLatin1Char('A') && up <= QLatin1Char('Z')) || (up >= QLatin1Char('0') && up <= QLatin1Char('9')))
            out.append(up);
        if (out.size() == 3)
            break;
    }
    return out;
}

// The size test is needed beside the filter test, since "" and "AB" also pass the filter
// unchanged. "ab1" fails because it filters to "AB1".
bool isValidClanTag(const QString &tag)
{
    return tag.size() == 3 && filterTagInput(tag) == tag;
}

std::optional<QString> normalizeClanTag(const QString &text)
{
    // Nothing is dropped here, unlike in filterTagInput: " ab1 " becomes "AB1", but "a-b1" is
    // refused rather than cut down to a tag.
    const QString tag = text.trimmed().toUpper();
    if (tag.isEmpty() || isValidClanTag(tag))
        return tag;
    return std::nullopt;
}

const QStringList &fortressStyles()
{
    // Built once on first use, so the returned reference stays valid. The list is also the filter
    // for replies: knownStyle drops a style that is not in it.
    static const QStringList styles{QStringLiteral("roman"), QStringLiteral("gothic"), QStringLiteral("medieval"),
                                    QStringLiteral("japanese"), QStringLiteral("desert")};
    return styles;
}

QString fortressStyleName(const QString &style)
{
    return i18n::tr(QStringLiteral("quorin_fortress_style_") + style);
}

namespace {
// Only a JSON true counts. A missing key, 1 or "true" gives false, so an odd reply leaves the flag
// off instead of failing the whole read.
bool exactlyTrue(const Json &reply, const char *key)
{
    const Json *value = json::member(reply, key);
    return value && value->is_boolean() && value->get<bool>();
}

// Takes the pointer json::member returns, null included, so callers need no check of their own. A
// value that is no text and a style outside the list both become none.
std::optional<QString> knownStyle(const Json *value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    const QString style = QString::fromStdString(value->get<std::string>());
    return fortressStyles().contains(style) ? std::optional<QString>(style) : std::nullopt;
}

// Declared without a general body: an error type used here needs its own specialization, or the
// program does not link.
template <typename Error> Error statusError(std::exception_ptr error);

// Only a 403 refusal has a meaning of its own. A failure that carries no API refusal, such as a
// lost connection, ends as failed as well.
template <> FortressError statusError<FortressError>(std::exception_ptr error)
{
    const auto api = community::apiError(error);
    return api && api->status == 403 ? FortressError::notOwner : FortressError::failed;
}

// Buying, claiming and flying share this table through bannerChange, so a status must mean the
// same for all three.
template <> BannerError statusError<BannerError>(std::exception_ptr error)
{
    const auto api = community::apiError(error);
    if (!api)
        return BannerError::failed;
    switch (api->status) {
    case 402:
        return BannerError::notEnoughSparks;
    case 403:
        return BannerError::notOwner;
    case 404:
        return BannerError::notForSale;
    case 409:
        return BannerError::alreadyOwned;
    default:
        return BannerError::failed;
    }
}

// The id is encoded as one path segment, while the tail is a literal that brings its own slash:
// "s1" with "/banners" gives "/servers/s1/banners".
QString serverPath(const QString &serverId, const char *tail)
{
    return QStringLiteral("/servers/") + api::pathSegment(serverId) + QLatin1String(tail);
}

// The body decides the method: with one it is a PUT, without one a GET. Parameters are taken by
// value because the frame must keep them across the await. A failed request and a reply that
// fromJson rejects both leave as exceptions for the caller to handle.
QCoro::Task<FortressState> fortressCall(std::shared_ptr<ApiClient> core, QString path, std::optional<Json> body)
{
    Json reply;
    if (body)
        reply = co_await community::need(core)->put(path, *body);
    else
        reply = co_await community::need(core)->get(path);
    co_return FortressState::fromJson(reply);
}

// Any method other than "GET" and "PUT" is sent as a POST, and a GET ignores the body.
QCoro::Task<BannerState> bannerCall(std::shared_ptr<ApiClient> core, QString method, QString path,
                                    std::optional<Json> body)
{
    Json reply;
    if (method == QLatin1String("GET"))
        reply = co_await community::need(core)->get(path);
    else if (method == QLatin1String("PUT"))
        reply = co_await community::need(core)->put(path, body);
    else
        reply = co_await community::need(core)->post(path, body);
    co_return BannerState::fromJson(reply);
}

// Everything the change needs is held by its frame: the service that started it may be gone
// when the answer comes.
QCoro::Task<BannerResult> bannerChange(std::shared_ptr<ApiClient> core, QString method, QString path, Json body,
                                       QPointer<QObject> owner, ClanService::RefreshHook refresh)
{
    // Refusals, transport failures and unreadable replies all end up in result.error here, so no
    // exception reaches the panel from a change; value is read only when error is empty.
    auto call = caught(bannerCall(std::move(core), std::move(method), std::move(path), std::move(body)));
    auto result = co_await std::move(call);
    if (result.error)
        co_return BannerResult{std::nullopt, statusError<BannerError>(result.error)};
    // A failed refresh ends in its own log line; the change stands.
    if (owner && refresh)
        async::detach(owner.data(), refresh(), "refreshMyBanner");
    co_return BannerResult{std::move(*result.value), std::nullopt};
}

// The reply is wrapped in an optional so that setShown can tell an answer from the empty fallback
// of coreOnlyCall.
QCoro::Task<std::optional<Json>> shownCall(std::shared_ptr<ApiClient> core, bool shown)
{
    Json body = Json::object();
    body["shown"] = shown;
    Json reply = co_await community::need(core)->put(QStringLiteral("/rewards/me/clan-banner"), std::move(body));
    co_return std::optional<Json>(std::move(reply));
}
} // namespace

// Strict about the containers, lenient about their entries: a reply that is no object throws, but
// a bad entry is skipped. With "unlocked" as [{"style":"gothic"}, 5, {"style":"gothic"}] the
// result is just "gothic". A missing or null "unlocked" leaves the list empty.
FortressState FortressState::fromJson(const Json &reply)
{
    FortressState state;
    if (!reply.is_object())
        throw std::runtime_error("type error: fortress state is not an object");
    if (const Json *unlocked = json::member(reply, "unlocked"); unlocked && !unlocked->is_null()) {
        if (!unlocked->is_array())
            throw std::runtime_error("type error: unlocked is not a list");
        for (const Json &entry : *unlocked) {
            if (!entry.is_object())
                continue;
            if (const auto style = knownStyle(json::member(entry, "style")); style && !state.unlocked.contains(*style))
                state.unlocked.append(*style);
        }
    }
    state.active = knownStyle(json::member(reply, "active"));
    state.isOwner = exactlyTrue(reply, "is_owner");
    return state;
}

// A wrong type in a main field fails the whole read, so no half-filled state gets out. Single
// entries of "items" and "owned" that have the wrong type are skipped.
BannerState BannerState::fromJson(const Json &reply)
{
    BannerState state;
    if (!reply.is_object())
        throw std::runtime_error("type error: banner state is not an object");
    for (const Json &item : community::strictList(reply, "items"))
        if (item.is_object())
            state.items.append(RewardItem::fromJson(item));
    for (const Json &id : community::strictList(reply, "owned"))
        if (id.is_string())
            state.owned.insert(QString::fromStdString(id.get<std::string>()));
    // A missing key leaves the active banner as none; a value that is present, null included, is
    // left to resolveBanner to judge.
    if (const Json *active = json::member(reply, "active"))
        state.active = cosmetics::resolveBanner(*active);
    if (const Json *balance = json::member(reply, "balance"); balance && !balance->is_null()) {
        if (!balance->is_number())
            throw std::runtime_error("type error: balance is not a number");
        const double value = balance->get<double>();
        // Converting a double outside the range of qint64 is undefined, so the value is clamped
        // first, and one that is not finite becomes 0. The bound lies below 2^53, where doubles
        // still hold every whole number. A fraction is cut: 12.9 gives 12.
        state.balance = std::isfinite(value) ? qint64(std::clamp(value, -9.0e15, 9.0e15)) : 0;
    }
    if (const Json *tag = json::member(reply, "clan_tag"); tag && !tag->is_null()) {
        if (!tag->is_string())
            throw std::runtime_error("type error: clan_tag is not a text");
        // The tag is kept as it came, without the input rules, and an empty text stays distinct
        // from none.
        state.clanTag = QString::fromStdString(tag->get<std::string>());
    }
    state.freeAvailable = exactlyTrue(reply, "free_available");
    state.isOwner = exactlyTrue(reply, "is_owner");
    return state;
}

// Walks the catalogue rather than the owned set, since a QSet has no order. It does not look at
// freeAvailable, so the caller decides whether a free choice is on offer at all.
QStringList freeBannerChoices(const BannerState &state)
{
    QStringList out;
    for (const QString &id : cosmetics::catalogIds(cosmetics::CatalogKind::banner))
        if (cosmetics::bannerIsPlain(id) && !state.owned.contains(id))
            out.append(id);
    return out;
}

// Keeps the order of the reply's items, unlike the two lists that follow the catalogue.
QList<BannerOffer> shopOffers(const BannerState &state)
{
    QList<BannerOffer> out;
    for (const RewardItem &item : state.items) {
        const QString &ref = item.ref();
        if (!cosmetics::inCatalog(cosmetics::CatalogKind::banner, ref) || ref == QLatin1String("vice") ||
            state.owned.contains(ref))
            continue;
        // A plain banner is left out here only while a free one can be claimed; once freeAvailable
        // is false it is listed again with its price.
        if (state.freeAvailable && cosmetics::bannerIsPlain(ref))
            continue;
        // An item without a price is listed at 0.
        out.append(BannerOffer{ref, item.priceSparks().value_or(0)});
    }
    return out;
}

QStringList ownedBanners(const BannerState &state)
{
    QStringList out;
    for (const QString &id : cosmetics::catalogIds(cosmetics::CatalogKind::banner))
        if (state.owned.contains(id))
            out.append(id);
    return out;
}

QString newRequestId()
{
    quint32 words[2];
    QRandomGenerator::system()->fillRange(words, 2);
    QString out;
    // Each word is padded to eight digits, so 0x2a gives "0000002a"; without the padding the
    // length would vary and different word pairs could give the same text.
    for (const quint32 word : words)
        out += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    return out;
}

// The default hook captures the owner and the profile service but not this, so the copy
// bannerChange holds stays usable after the ClanService is gone. The owner is tested before the
// profile pointer is used because both belong to the same session.
ClanService::ClanService(Services services) : m_services(services)
{
    QPointer<QObject> owner(&services.owner);
    ProfileService *profiles = &services.profiles;
    m_refresh = [owner, profiles]() -> QCoro::Task<> {
        if (!owner)
            co_return;
        // Captures of a coroutine lambda live in the closure, not in its frame, and the closure
        // can be gone while the reading waits. Use no capture after the await.
        auto reading = profiles->getMyProfile();
        co_await std::move(reading);
    };
}

QCoro::Task<std::optional<FortressState>> ClanService::loadFortress(QString serverId)
{
    // The lambda below holds its own copy of the client and the path, so the request does not
    // reach back through this object.
    auto core = m_services.api.coreApi;
    const QString path = serverPath(serverId, "/fortress-styles");
    auto call = coreOnlyCall<std::optional<FortressState>>(
        m_services.mode, std::nullopt, [core, path] { return fortressCall(core, path, std::nullopt); },
        QStringLiteral("loadClanFortressStyles"));
    co_return co_await std::move(call);
}

// No style is sent as an empty "style" text. The call does not pass through coreOnlyCall, so a
// failure comes back as a FortressError rather than as none.
QCoro::Task<FortressResult> ClanService::setFortress(QString serverId, std::optional<QString> style)
{
    auto core = m_services.api.coreApi;
    const Json body{{"style", style.value_or(QString()).toStdString()}};
    auto call = caught(fortressCall(core, serverPath(serverId, "/fortress-style"), body));
    auto result = co_await std::move(call);
    if (!result.error)
        co_return FortressResult{std::move(*result.value), std::nullopt};
    co_return FortressResult{std::nullopt, statusError<FortressError>(result.error)};
}

QCoro::Task<std::optional<BannerState>> ClanService::loadBanners(QString serverId)
{
    auto core = m_services.api.coreApi;
    const QString path = serverPath(serverId, "/banners");
    auto call = coreOnlyCall<std::optional<BannerState>>(
        m_services.mode, std::nullopt,
        [core, path] { return bannerCall(core, QStringLiteral("GET"), path, std::nullopt); },
        QStringLiteral("loadServerBanners"));
    co_return co_await std::move(call);
}

// The request id comes from the caller and is sent as it is; no new one is made here, so calling
// again with the same id repeats the same "request_id".
QCoro::Task<BannerResult> ClanService::buyBanner(QString serverId, QString bannerId, QString requestId)
{
    auto call = bannerChange(m_services.api.coreApi, QStringLiteral("POST"), serverPath(serverId, "/banners/buy"),
                             Json{{"banner_id", bannerId.toStdString()}, {"request_id", requestId.toStdString()}},
                             &m_services.owner, m_refresh);
    co_return co_await std::move(call);
}

QCoro::Task<BannerResult> ClanService::claimFreeBanner(QString serverId, QString bannerId)
{
    auto call = bannerChange(m_services.api.coreApi, QStringLiteral("POST"), serverPath(serverId, "/banners/free"),
                             Json{{"banner_id", bannerId.toStdString()}}, &m_services.owner, m_refresh);
    co_return co_await std::move(call);
}

// Taking the banner down sends an empty "banner_id", not a missing key or null.
QCoro::Task<BannerResult> ClanService::flyBanner(QString serverId, std::optional<QString> bannerId)
{
    auto call =
        bannerChange(m_services.api.coreApi, QStringLiteral("PUT"), serverPath(serverId, "/banner"),
                     Json{{"banner_id", bannerId.value_or(QString()).toStdString()}}, &m_services.owner, m_refresh);
    co_return co_await std::move(call);
}

QCoro::Task<bool> ClanService::setShown(bool shown)
{
    // These are copied out before the await because the service may be destroyed while the request
    // waits; after it, only the locals are used.
    QPointer<QObject> owner(&m_services.owner);
    const TokenManager *tokens = &m_services.tokens;
    WornCosmetics *cosmetics = &m_services.cosmetics;
    auto core = m_services.api.coreApi;
    auto call = coreOnlyCall<std::optional<Json>>(
        m_services.mode, std::nullopt, [core, shown] { return shownCall(core, shown); },
        QStringLiteral("setClanBannerShown"));
    const std::optional<Json> reply = co_await std::move(call);
    // The owner must be tested before tokens and cosmetics are touched, as these plain pointers
    // belong to its session. If the session has ended the answer is false even when the request
    // succeeded.
    if (!reply || !owner)
        co_return false;
    // A banner the catalogue lacks (or none) is stored as none.
    if (const std::optional<QString> me = tokens->currentUserId()) {
        // A reply that is no object, or lacks the key, hands on a null value, which clears the
        // remembered banner.
        const Json *worn = reply->is_object() ? json::member(*reply, "worn_banner_id") : nullptr;
        cosmetics->rememberBanner(*me, worn ? *worn : Json());
    }
    co_return true;
}

} // namespace clans
