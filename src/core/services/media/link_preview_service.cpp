/*
 * Fetches sanitized previews for links and classifies links to a few well-known sites.
 * fetchPreview picks a client, answers from the cache if it can, and otherwise joins or starts one
 * shared request per key. That request runs fetchAndKeep, which awaits unfurl, stores the outcome
 * and takes the key out of m_pending. unfurl passes the raw answer through sanitizePreview, which
 * asks isProxiedImage about each picture. The classifiers use no service state: they match against
 * one lazily built set of regular expressions, and the Facebook kinds come from plain substring
 * tests.
 */
#include "core/services/media/link_preview_service.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/request_failure.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/cache/cache_manager.h"
#include "core/services/media/media_domains.h"
#include "core/utils/text/text_basics.h"

namespace {
constexpr const char *kTextKeys[] = {"title",    "description", "site_name", "url",
                                     "provider", "author_name", "text",      "video_id"};
constexpr const char *kPictureKeys[] = {"image", "favicon"};
// One of these must survive for a preview to count, so an answer left with only a site name and a
// favicon gives none.
constexpr const char *kCountingKeys[] = {"title", "description", "image", "text", "author_name"};

// The patterns follow ECMAScript's case-insensitive matching: every letter is spelt in both ASCII
// cases (PCRE2's caseless mode would also take U+212A for "k" and U+017F for "s").
QString ci(const char *literal)
{
    QString out;
    for (const char *c = literal; *c; ++c) {
        const QChar ch = QLatin1Char(*c);
        // Only letters get a two-case class; the rest is escaped. "x.com" becomes
        // "[xX]\.[cC][oO][mM]", where the dot matches nothing but a dot.
        if (ch.isLetter()) {
            out += QLatin1Char('[');
            out += ch.toLower();
            out += ch.toUpper();
            out += QLatin1Char(']');
        } else {
            out += QRegularExpression::escape(QString(ch));
        }
    }
    return out;
}

// A domain where it starts a host name label: not right after a letter, digit or hyphen.
QString domain(const char *name)
{
    return QStringLiteral("(?<![A-Za-z0-9-])") + ci(name);
}

const QString kWord = QStringLiteral("[A-Za-z0-9_]");

struct Patterns
{
    QRegularExpression youtube;
    QRegularExpression youtubeShorts;
    QRegularExpression twitter;
    QRegularExpression instagram;
    QRegularExpression instagramType;
    QRegularExpression facebook;
    QRegularExpression youtubeTime;

    Patterns()
    {
        using namespace media_domains;
        const QString yt = domain(kYouTube);
        // Four link forms share one capturing group, the 11-character id that extractYouTubeId
        // reads as group 1, so any group added before it must be non-capturing. The optional part
        // ending in "&" lets "v" follow other parameters, as in "watch?list=a&v=".
        youtube.setPattern(QStringLiteral("(?:") + yt + QStringLiteral("/") + ci("watch") + QStringLiteral("\\?(?:") +
                           QString::fromUtf16(text::kLineChar) + QStringLiteral("*&)?") + ci("v") +
                           QStringLiteral("=|") + domain(kYouTubeShort) + QStringLiteral("/|") + yt +
                           QStringLiteral("/") + ci("embed") + QStringLiteral("/|") + yt + QStringLiteral("/") +
                           ci("shorts") + QStringLiteral("/)([A-Za-z0-9_-]{11})"));
        youtubeShorts.setPattern(yt + QStringLiteral("/") + ci("shorts") + QStringLiteral("/"));
        twitter.setPattern(QStringLiteral("(?:") + domain(kX) + QStringLiteral("|") + domain(kTwitter) +
                           QStringLiteral(")/") + kWord + QStringLiteral("+/") + ci("status") +
                           QStringLiteral("/[0-9]+"));
        // The slash that follows this group in both patterns makes "reels/" backtrack from "reel"
        // to "reels". extractInstagramType reads the kind as group 1.
        const QString kinds = QStringLiteral("(") + ci("p") + QStringLiteral("|") + ci("reel") + QStringLiteral("|") +
                              ci("reels") + QStringLiteral("|") + ci("tv") + QStringLiteral(")");
        instagram.setPattern(domain(kInstagram) + QStringLiteral("/") + kinds + QStringLiteral("/[A-Za-z0-9_-]+"));
        // Unlike the pattern above, this one needs no post id after the kind.
        instagramType.setPattern(domain(kInstagram) + QStringLiteral("/") + kinds + QStringLiteral("/"));
        facebook.setPattern(QStringLiteral("(?:") + domain(kFacebook) + QStringLiteral("|") + domain(kFacebookVideo) +
                            QStringLiteral(")/"));
        // Each part is optional but the order is fixed, so "1h30s" matches and "30s1h" does not.
        // Bare digits fall into the seconds group. An empty text would match too, which is why
        // parseYouTubeTime turns it away first.
        youtubeTime.setPattern(QStringLiteral("\\A(?:([0-9]+)[hH])?(?:([0-9]+)[mM])?(?:([0-9]+)[sS]?)?\\z"));
        for (QRegularExpression *re :
             {&youtube, &youtubeShorts, &twitter, &instagram, &instagramType, &facebook, &youtubeTime})
            re->optimize();
    }
};

const Patterns &patterns()
{
    // Built on the first call and initialised once even if several threads arrive together;
    // afterwards it is only read.
    static const Patterns built;
    return built;
}

QRegularExpressionMatch firstMatch(const QRegularExpression &re, const QString &link)
{
    // PCRE2 refuses a subject with a lone surrogate, so the link goes through withValidUtf16
    // first. The match keeps its own hold on the subject, so captures stay readable after this
    // temporary is gone.
    return re.match(text::withValidUtf16(link));
}

int previewDefaultPort(const QString &scheme)
{
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    return 0;
}

// None when the key is absent, its value is not a string, or nothing is left after trimming.
std::optional<QString> nonEmptyTrimmed(const Json &answer, const char *key)
{
    const Json *value = json::member(answer, key);
    if (!value || !value->is_string())
        return std::nullopt;
    QString trimmed = text::trimmed(QString::fromStdString(value->get<std::string>()));
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(std::move(trimmed));
}

// Presence decides, not content: "t=&start=30" gives the empty value of "t", and parseYouTubeTime
// then makes that none.
std::optional<QString> timeParameter(const QUrlQuery &query)
{
    for (const QString &key : {QStringLiteral("t"), QStringLiteral("start")})
        if (query.hasQueryItem(key))
            return query.queryItemValue(key, QUrl::FullyDecoded);
    return std::nullopt;
}

void previewLog(const QString &line)
{
    qCInfo(lcMedia).noquote() << QStringLiteral("[LinkPreview] ") + line;
}

// The client is taken as a shared pointer by value, so it lives in the coroutine frame until the
// answer has been checked against its base URL.
QCoro::Task<std::optional<Json>> unfurl(std::shared_ptr<ApiClient> client, QString link)
{
    auto request = caught(client->get(QStringLiteral("/unfurl"), {{QStringLiteral("url"), link}}));
    const Caught<Json> answer = co_await std::move(request);
    if (answer.error) {
        previewLog(QStringLiteral("unfurl failed: ") + logsafe::text(failureText(answer.error)));
        co_return std::nullopt;
    }
    co_return LinkPreviewService::sanitizePreview(*answer.value, client->baseUrl());
}
} // namespace

LinkPreviewService::LinkPreviewService(ApiClients &api, CacheManager &caches, QObject *parent)
    : QObject(parent), m_api(api), m_caches(caches)
{}

QCoro::Task<std::optional<Json>> LinkPreviewService::fetchPreview(QString link,
                                                                  std::optional<CommunityTarget> community)
{
    const std::shared_ptr<ApiClient> client = community ? m_api.clientFor(*community) : m_api.coreApi;
    if (!client)
        co_return std::nullopt;
    // The base URL is part of the key because the same link may be answered differently by two
    // servers, and pictures are accepted only from the one that answered.
    const QString key = CacheManager::linkPreviewKey(client->baseUrl(), link);
    // The outer optional tells whether the cache has an entry, the inner one is the kept outcome.
    // A kept "no preview" therefore returns here without a new request.
    if (std::optional<std::optional<Json>> cached = m_caches.linkPreviews.get(key))
        co_return std::move(*cached);
    auto running = m_pending.value(key);
    if (!running.isValid()) {
        // There is no co_await between the look-up and the insert, so a second caller on this
        // thread finds the running task. A task that is already done has run its m_pending.remove,
        // and inserting it now would leave an entry that nothing takes out.
        running = async::SharedTask<std::optional<Json>>::start(fetchAndKeep(key, client, link));
        // A preview answered without a suspension has already been kept.
        if (!running.isDone())
            m_pending.insert(key, running);
    }
    std::optional<Json> preview = co_await running.result();
    co_return preview;
}

QCoro::Task<std::optional<Json>> LinkPreviewService::fetchAndKeep(QString key, std::shared_ptr<ApiClient> client,
                                                                  QString link)
{
    async::OwnerGuard guard(this);
    auto request = unfurl(client, link);
    std::optional<Json> preview = co_await std::move(request);
    // The service may be gone by the time the answer arrives, so its members are touched only
    // while the guard holds. The preview is returned to the waiting callers either way.
    if (guard) {
        // A failed unfurl arrives here as none and is kept as well, so it is not repeated while
        // the entry lasts.
        m_caches.linkPreviews.put(key, preview);
        m_pending.remove(key);
    }
    co_return preview;
}

std::optional<Json> LinkPreviewService::sanitizePreview(const Json &answer, const QString &apiBaseUrl)
{
    if (!answer.is_object())
        return std::nullopt;
    // The result is built from nothing and filled by key lists, so a field the server adds later
    // stays out until it is listed.
    Json out = Json::object();
    for (const char *key : kTextKeys)
        if (auto value = nonEmptyTrimmed(answer, key))
            out[key] = *value;
    // A refused picture is left out on its own; the texts already copied stay.
    for (const char *key : kPictureKeys)
        if (auto value = nonEmptyTrimmed(answer, key); value && isProxiedImage(*value, apiBaseUrl))
            out[key] = *value;
    for (const char *key : kCountingKeys)
        if (out.contains(key))
            return out;
    return std::nullopt;
}

bool LinkPreviewService::isProxiedImage(const QString &pictureUrl, const QString &apiBaseUrl)
{
    if (pictureUrl.isEmpty() || apiBaseUrl.isEmpty())
        return false;
    const QUrl picture(pictureUrl);
    const QUrl base(apiBaseUrl);
    if (!picture.isValid() || !base.isValid())
        return false;
    const QString scheme = picture.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return false;
    // A signed picture keeps the API server's scheme: an https server's pictures never come over http.
    if (scheme != base.scheme().toLower())
        return false;
    if (picture.host().isEmpty() || picture.host().compare(base.host(), Qt::CaseInsensitive) != 0)
        return false;
    // Default ports are filled in on both sides, so an https base without a port equals a picture
    // URL with ":443", while ":8443" differs.
    if (picture.port(previewDefaultPort(scheme)) != base.port(previewDefaultPort(base.scheme().toLower())))
        return false;
    // Testing the end of the path allows a prefix, as in "/api/unfurl/img". The encoded form keeps
    // "%2F" as written, so it does not pass for a slash.
    if (!picture.path(QUrl::FullyEncoded).endsWith(QLatin1String("/unfurl/img")))
        return false;
    return QUrlQuery(picture).hasQueryItem(QStringLiteral("s"));
}

bool LinkPreviewService::isYouTubeUrl(const QString &link)
{
    return firstMatch(patterns().youtube, link).hasMatch();
}

bool LinkPreviewService::isYouTubeShorts(const QString &link)
{
    return firstMatch(patterns().youtubeShorts, link).hasMatch();
}

bool LinkPreviewService::isTwitterUrl(const QString &link)
{
    return firstMatch(patterns().twitter, link).hasMatch();
}

bool LinkPreviewService::isInstagramUrl(const QString &link)
{
    return firstMatch(patterns().instagram, link).hasMatch();
}

bool LinkPreviewService::isFacebookUrl(const QString &link)
{
    return firstMatch(patterns().facebook, link).hasMatch();
}

std::optional<QString> LinkPreviewService::extractYouTubeId(const QString &link)
{
    const QRegularExpressionMatch m = firstMatch(patterns().youtube, link);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

std::optional<qint64> LinkPreviewService::extractYouTubeStartSeconds(const QString &link)
{
    if (!isYouTubeUrl(link))
        return std::nullopt;
    const QUrl url(link);
    if (!url.isValid())
        return std::nullopt;
    std::optional<QString> value = timeParameter(QUrlQuery(url));
    // The fragment is tried only when the query has neither name: "watch?v=...#t=1m30s" gives 90.
    if (!value && url.hasFragment())
        value = timeParameter(QUrlQuery(url.fragment(QUrl::FullyEncoded)));
    if (!value)
        return std::nullopt;
    return parseYouTubeTime(*value);
}

std::optional<qint64> LinkPreviewService::parseYouTubeTime(const QString &value)
{
    const QString t = text::trimmed(value);
    if (t.isEmpty())
        return std::nullopt;
    const QRegularExpressionMatch m = firstMatch(patterns().youtubeTime, t);
    if (!m.hasMatch())
        return std::nullopt;
    // A group that took no part in the match is captured as empty text, fails to convert and
    // counts as 0.
    const auto part = [&m](int group) {
        bool ok = false;
        const qint64 n = m.captured(group).toLongLong(&ok);
        return ok ? n : 0;
    };
    qint64 total = 0;
    qint64 hours = 0;
    qint64 minutes = 0;
    // "1h2m3s" gives 3600 + 120 + 3 = 3723. The checked operations end in none where plain signed
    // arithmetic would be undefined.
    if (__builtin_mul_overflow(part(1), qint64(3600), &hours) ||
        __builtin_mul_overflow(part(2), qint64(60), &minutes) || __builtin_add_overflow(hours, minutes, &total) ||
        __builtin_add_overflow(total, part(3), &total))
        return std::nullopt;
    // Zero means starting at the beginning, so "0" and "0s" give none like a missing time.
    return total > 0 ? std::optional<qint64>(total) : std::nullopt;
}

std::optional<QString> LinkPreviewService::extractInstagramType(const QString &link)
{
    const QRegularExpressionMatch m = firstMatch(patterns().instagramType, link);
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern accepts either case, so the kind is lowered before it is compared. What remains
    // after the tests below is "p".
    const QString kind = m.captured(1).toLower();
    if (kind == QLatin1String("reel") || kind == QLatin1String("reels"))
        return QStringLiteral("Reel");
    if (kind == QLatin1String("tv"))
        return QStringLiteral("IGTV");
    return QStringLiteral("Post");
}

QString LinkPreviewService::extractFacebookType(const QString &link)
{
    const auto has = [&link](const char *part) { return link.contains(QLatin1String(part)); };
    // The first hit wins, so the order matters: "/groups/1/videos/2" is a Video, not a Group. The
    // domain is not checked here, and a link without any of these parts is a Post.
    if (has(media_domains::kFacebookVideo) || has("/videos/") || has("/watch"))
        return QStringLiteral("Video");
    if (has("/photos/") || has("/photo"))
        return QStringLiteral("Photo");
    if (has("/events/"))
        return QStringLiteral("Event");
    if (has("/groups/"))
        return QStringLiteral("Group");
    return QStringLiteral("Post");
}
