/*
 * Turns loosely typed preview JSON into a card, decides whether a link leads to a card, a member's
 * server or nothing, and carries out the join. The small readers at the top give an empty or
 * missing value for a field of the wrong kind, and the functions below rely on that instead of
 * checking kinds themselves. A screen first awaits load, draws cardOf of its preview, and later
 * hands the same preview to join. There the address is checked by mayCarryCredentials before a
 * step is called, and refusals become a Message whose text is looked up only when text() is
 * called.
 */
#include "core/servers/join_flow.h"

#include <QHostAddress>
#include <QUrl>

#include <cmath>
#include <exception>

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/base/caught.h"
#include "core/models/server.h"
#include "core/services/community/community_support.h"
#include "core/services/pending_server_url.h"
#include "core/utils/links/share_links.h"

namespace join_flow {
namespace {

// A preview is the service's word, read without trusting its kinds: a value of another kind
// counts as missing.
QString textAt(const Json &object, std::string_view key)
{
    const Json *value = json::member(object, key);
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

// None means missing or unusable, which callers can tell from a real 0.
std::optional<qint64> countAt(const Json &object, std::string_view key)
{
    const Json *value = json::member(object, key);
    if (!value)
        return std::nullopt;
    if (value->is_number_integer())
        return value->get<qint64>();
    if (value->is_number_unsigned()) {
        const auto n = value->get<quint64>();
        return n > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(n);
    }
    if (value->is_number_float()) {
        const double d = value->get<double>();
        // The bound lies below the qint64 maximum of about 9.22e18, since converting a double out
        // of range is undefined. A value of 12.7 becomes 12; NaN and infinity count as missing.
        if (std::isfinite(d) && std::abs(d) < 9.0e18)
            return qint64(d);
    }
    return std::nullopt;
}

// Only a JSON true counts: the number 1 and the string "true" give false.
bool flagAt(const Json &object, std::string_view key)
{
    const Json *value = json::member(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

// Other than "localhost", only a literal address can match. QHostAddress does not look names up,
// so a host name gives a null address and false, even if it resolves to this machine.
bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QString Message::text() const
{
    if (key.isEmpty())
        return plain;
    return args.empty() ? i18n::tr(key) : i18n::trArgs(key, args);
}

// A boolean "is_public_effective" wins even when it is false and "is_public" is true.
bool effectivelyPublic(const Json &preview)
{
    if (const Json *effective = json::member(preview, "is_public_effective"); effective && effective->is_boolean())
        return effective->get<bool>();
    return flagAt(preview, "is_public");
}

// The scheme test is strict, so "data:..." or "//host/a.png" is not taken as absolute but appended
// to the server's address. "a.png" and "/a.png" give the same result, because exactly one slash is
// put between when the path has none.
QString pictureUrl(const QString &url, const QString &apiUrl)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return trimmed;
    // A path on the server's own address.
    QString base = apiUrl.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (!base.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !base.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return {};
    return base + (trimmed.startsWith(QLatin1Char('/')) ? trimmed : QLatin1Char('/') + trimmed);
}

Card cardOf(const Json &preview, const QString &slug)
{
    Card card;
    card.serverId = textAt(preview, "server_id");
    card.apiUrl = textAt(preview, "api_url");
    card.name = textAt(preview, "name");
    if (card.name.isEmpty())
        card.name = slug;
    // The card's apiUrl must be set before this, as relative pictures are resolved against it.
    card.iconUrl = pictureUrl(textAt(preview, "icon_url"), card.apiUrl);
    card.bannerUrl = pictureUrl(textAt(preview, "banner_url"), card.apiUrl);
    const Json *position = json::member(preview, "banner_position");
    card.bannerPosition = parseBannerPosition(position ? *position : Json());
    // A missing or negative member count shows as 0, while the online count stays empty when
    // missing, so the card can leave it out.
    card.memberCount = std::max<qint64>(0, countAt(preview, "member_count").value_or(0));
    card.onlineCount = countAt(preview, "online_count");
    card.description = textAt(preview, "description").trimmed();
    card.official = flagAt(preview, "is_official");
    card.isPublic = effectivelyPublic(preview);
    card.inviter = textAt(preview, "inviter_name").trimmed();
    if (card.inviter.isEmpty())
        card.inviter = textAt(preview, "inviter").trimmed();
    const QString color = textAt(preview, "name_color");
    card.nameColor = parseServerNameColor(color.isEmpty() ? std::nullopt : std::optional<QString>(color));
    return card;
}

// The URL is parsed strictly, and one without a host or with a user name or password in it is
// refused. Any https host passes; plain http passes for "localhost" or a loopback address, and
// other schemes fail. discovery::DiscoveryState::join relies on this check too.
bool mayCarryCredentials(const QString &apiUrl)
{
    const QUrl url(apiUrl.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

QCoro::Task<Loaded> load(JoinSteps steps, QString slug, QString codeInput)
{
    Loaded out;
    auto fetching = steps.slugPreview(slug, codeInput.trimmed());
    std::optional<Json> preview = co_await std::move(fetching);
    // An answer that is not an object, such as a JSON null or a list, is treated like no preview,
    // so the invite fallback still gets its turn.
    if (preview && !preview->is_object())
        preview.reset();
    // With a code typed in, the slug is not tried as an invite: the user has already said which
    // code to use, and the result is invalid.
    if (!preview && codeInput.trimmed().isEmpty()) {
        auto asInvite = steps.invitePreview(slug);
        const std::optional<Json> invite = co_await std::move(asInvite);
        const QString serverId = invite && invite->is_object() ? textAt(*invite, "server_id") : QString();
        if (!serverId.isEmpty()) {
            // An invite answer is reshaped into the keys cardOf and join read. Fields not copied
            // take cardOf's defaults: no pictures, 0 members, not official.
            preview = Json{{"server_id", serverId},
                           {"name", textAt(*invite, "name")},
                           {"api_url", textAt(*invite, "api_url")},
                           {"is_public", false}};
            const Json *code = json::member(*invite, "code");
            // The code field gets the invite's own code, or the slug if that is not a string, so a
            // following join can go by code.
            out.code = code && code->is_string() ? QString::fromStdString(code->get<std::string>()) : slug;
        }
    }
    // Read before the preview is moved into the result. A preview without "server_id" skips the
    // membership question and still becomes a card.
    out.serverId = preview ? textAt(*preview, "server_id") : QString();
    if (!out.serverId.isEmpty()) {
        auto checking = steps.isMember(out.serverId);
        const bool member = co_await std::move(checking);
        if (member) {
            out.kind = Loaded::Kind::member;
            out.preview = std::move(preview);
            co_return out;
        }
    }
    out.kind = preview ? Loaded::Kind::card : Loaded::Kind::invalid;
    out.preview = std::move(preview);
    co_return out;
}

// An ok result gives an empty Message. Only a failed one may show the server's own words, and an
// error of nothing but spaces falls back to "join_failed".
Message refusalMessage(const JoinResult &result)
{
    switch (result.kind) {
    case JoinResult::Kind::ok:
        return {};
    case JoinResult::Kind::failed:
        if (result.error && !result.error->trimmed().isEmpty())
            return Message::verbatim(*result.error);
        return Message::of(QStringLiteral("join_failed"));
    case JoinResult::Kind::rateLimited:
        return Message::of(QStringLiteral("join_rate_limited"));
    case JoinResult::Kind::guestsNotAllowed:
        return Message::of(QStringLiteral("join_guests_not_allowed"));
    case JoinResult::Kind::full:
        if (result.limit)
            return Message::of(QStringLiteral("server_full_limit"), {{QStringLiteral("limit"), QString::number(*result.limit)}});
        return Message::of(QStringLiteral("server_full_message"));
    case JoinResult::Kind::banned:
        return Message::of(QStringLiteral("banned_from_server_desc"));
    case JoinResult::Kind::inviteInvalid:
        return Message::of(QStringLiteral("invalid_invite_code"));
    }
    // Reached only by a value outside the enum; there is no default case, so a compiler can warn
    // about a kind that is not handled.
    return Message::of(QStringLiteral("join_failed"));
}

QCoro::Task<Joined> join(JoinSteps steps, Json preview, QString slug, QString code)
{
    // Both are read from the preview, so join must be given the one load returned, not just the
    // slug.
    const QString apiUrl = textAt(preview, "api_url");
    const QString serverId = textAt(preview, "server_id");
    code = code.trimmed();
    Joined out;
    // A join with a code talks to the server's own API, which is impossible without an address. By
    // slug, an empty address is no obstacle.
    if (!code.isEmpty() && apiUrl.isEmpty()) {
        out.error = Message::of(QStringLiteral("join_not_deployed"));
        co_return out;
    }
    // The session's token goes only to a server that keeps it off the wire.
    const bool sendsToServer = !code.isEmpty() || (!apiUrl.isEmpty() && !server_urls::isPendingUrl(apiUrl));
    // Checked before either step runs. Without a code, an empty or pending address passes on to
    // joinBySlug; with a code, even a pending address has to pass the check.
    if (sendsToServer && !mayCarryCredentials(apiUrl)) {
        out.error = Message::of(QStringLiteral("join_failed"));
        co_return out;
    }
    if (!code.isEmpty()) {
        auto joining = caught([&] { return steps.joinWithCode(apiUrl, code, serverId); });
        const Caught<JoinResult> result = co_await std::move(joining);
        if (result.error || !result.value) {
            out.error = Message::of(QStringLiteral("join_failed"));
        } else if (result.value->kind != JoinResult::Kind::ok) {
            out.error = refusalMessage(*result.value);
        } else {
            out.ok = true;
        }
    } else {
        auto joining = caught([&] { return steps.joinBySlug(slug); });
        // Two layers of optional: the outer is empty when the step gave no value, the inner when
        // it ended without a server id. Both count as a failure below.
        const Caught<std::optional<QString>> result = co_await std::move(joining);
        // An API error is tested first because it holds a status and perhaps a reason; other
        // errors end in the plain "join_failed".
        if (const auto api = community::apiError(result.error)) {
            // The mapping may also yield ok, in which case the raised error counts as a join. A
            // failure without text names the status instead: a 500 shows "join_code_rejected" with
            // code "500".
            const JoinResult mapped = joinResultFromApiException(*api);
            if (mapped.kind == JoinResult::Kind::ok)
                out.ok = true;
            else if (mapped.kind == JoinResult::Kind::failed && (!mapped.error || mapped.error->isEmpty()))
                out.error = Message::of(QStringLiteral("join_code_rejected"),
                                        {{QStringLiteral("code"), QString::number(api->status)}});
            else
                out.error = refusalMessage(mapped);
        } else if (result.error || !result.value || !*result.value) {
            out.error = Message::of(QStringLiteral("join_failed"));
        } else {
            out.ok = true;
        }
    }
    // The id comes from the preview in both branches, not from what joinBySlug returned. The last
    // branch makes sure a failure is never left without a text, even if a refusal gave an empty
    // Message.
    if (out.ok)
        out.serverId = serverId;
    else if (out.error.isEmpty())
        out.error = Message::of(QStringLiteral("join_failed"));
    co_return out;
}

QString reportPageUrl(const QString &slug)
{
    const QString base = QString::fromLatin1(links::kDefaultAppUrl);
    const QString link = base + QStringLiteral("/j/") + api::pathSegment(slug);
    // The whole link is a query value, so it is encoded once more: its ":" and "/" become %3A and
    // %2F, and a "%" already in the slug's segment becomes %25. Without this, such characters
    // could be read as part of the outer address.
    return base + QStringLiteral("/report?url=") + QString::fromLatin1(QUrl::toPercentEncoding(link));
}

} // namespace join_flow
