#pragma once
// Link previews: the API server unfurls a link (GET "/unfurl") and answers with its title, text
// and pictures; only safe fields are kept, and pictures only when they come through the answering
// server's own signed picture path, so the program never loads a picture from an outside host.
// Results are cached per server and link for an hour (a link without a usable preview too), and
// identical requests still running are shared. Also the classifiers that pick a preview view for
// YouTube, X, Instagram and Facebook links. One per session context.
#include <QHash>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/api/community_target.h"
#include "core/base/async.h"
#include "core/base/json.h"

class ApiClient;
class ApiClients;
class CacheManager;

class LinkPreviewService : public QObject
{
    Q_OBJECT
public:
    // Unfurls through the session's clients and keeps the answers in its caches.
    LinkPreviewService(ApiClients &api, CacheManager &caches, QObject *parent = nullptr);

    // The preview of `link` through the community server `community` (channel messages) or,
    // without one, the central service (direct messages); none when the link has no usable
    // preview, the unfurl failed or no client can be had. Never fails.
    QCoro::Task<std::optional<Json>> fetchPreview(QString link, std::optional<CommunityTarget> community);
    // Unfurls running now (tests).
    qsizetype pendingCount() const { return m_pending.size(); }

    // The kept fields of an unfurl answer: "title", "description", "site_name", "url", "provider",
    // "author_name", "text", "video_id" as trimmed non-empty texts, "image" and "favicon" only when
    // `isProxiedImage` accepts them. None unless it holds a title, description, image, text or
    // author name.
    static std::optional<Json> sanitizePreview(const Json &answer, const QString &apiBaseUrl);
    // True for an http(s) picture URL with the API base URL's scheme, host and port whose path ends
    // with "/unfurl/img" and whose query has "s".
    static bool isProxiedImage(const QString &pictureUrl, const QString &apiBaseUrl);

    // Classifiers. Each looks anywhere in the link, ignoring case; a domain counts only where it
    // starts a host name label (so "netflix.com" is no "x.com").
    static bool isYouTubeUrl(const QString &link);
    static bool isYouTubeShorts(const QString &link);
    static bool isTwitterUrl(const QString &link);
    static bool isInstagramUrl(const QString &link);
    static bool isFacebookUrl(const QString &link);
    // The 11-character video id of the first YouTube match.
    static std::optional<QString> extractYouTubeId(const QString &link);
    // "t", else "start", of the query, else of the fragment read as a query; whole seconds.
    static std::optional<qint64> extractYouTubeStartSeconds(const QString &link);
    // "1h2m3s", "90m", "45s", "45": whole seconds above 0; none otherwise (also on overflow).
    static std::optional<qint64> parseYouTubeTime(const QString &value);
    // "Post", "Reel", "IGTV" or none.
    static std::optional<QString> extractInstagramType(const QString &link);
    // "Video", "Photo", "Event", "Group" or "Post".
    static QString extractFacebookType(const QString &link);

private:
    QCoro::Task<std::optional<Json>> fetchAndKeep(QString key, std::shared_ptr<ApiClient> client, QString link);

    ApiClients &m_api;
    CacheManager &m_caches;
    QHash<QString, async::SharedTask<std::optional<Json>>> m_pending;
};
