#pragma once
// GIF search and the signed-in user's favourite GIFs. Every request goes to the central service,
// which talks to the GIF provider; the program never calls a provider itself. In offgrid mode
// searches come back empty, the favourites stay empty and changes answer `failed`.
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/base/async.h"
#include "core/base/json.h"
#include "core/base/optimistic.h"
#include "core/base/reactive.h"

class ApiClients;
class AppModeState;
class TokenManager;

// One GIF. Its URL is its identity: two items with the same URL are equal.
struct GifItem
{
    QString url;
    QString previewUrl; // a smaller rendition for tiles; the URL itself when the answer has none
    int width = 0;      // pixels, 0 when unknown
    int height = 0;

    // "url", "previewUrl", "width", "height" (camel case on this route). Never throws.
    static GifItem fromJson(const Json &object);
    Json toJson() const;
    friend bool operator==(const GifItem &a, const GifItem &b) { return a.url == b.url; }
};

// One page of results.
struct GifResults
{
    QList<GifItem> items;
    QString provider;               // "giphy" when the answer names none; empty after a failure
    std::optional<qint64> nextPage; // none: no further page
};

enum class GifFavoriteOutcome { added, removed, full, failed };
// "GifFavoriteOutcome." followed by the value's name.
QString toString(GifFavoriteOutcome outcome);

// True for an https URL whose host is one of the two GIF providers' domains or a subdomain of one.
bool isProviderGifUrl(const QString &url);

namespace gifs {
// The items of "data" (absent or null: none): elements that are objects, read by GifItem::fromJson,
// without those whose URL is empty. Never throws.
QList<GifItem> itemsOf(const Json &answer);
// A whole number from a number (cut toward zero) or a text of decimal digits with an optional sign;
// 0 for anything else.
int asInt(const Json *value);
} // namespace gifs

class GiphyService
{
public:
    // GET "/giphy/search" with "q" (the query trimmed) and, above page 1, "page", through the
    // session's central client (nothing in offgrid `mode`). Never fails: a failure gives an empty
    // page with an empty provider and no next page.
    static QCoro::Task<GifResults> searchGifs(ApiClients &api, const AppModeState &mode, QString query,
                                              qint64 page = 1);
    // GET "/giphy/trending", with "page" above page 1.
    static QCoro::Task<GifResults> getTrendingGifs(ApiClients &api, const AppModeState &mode, qint64 page = 1);
    static GifResults parseProxyData(const Json &answer);
};

// The favourite GIFs of the signed-in user, stored on the central service, newest first. One per
// session context; changes are optimistic and roll back when the server refuses them.
class GifFavorites : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultMax = 500;
    using UserIdSource = std::function<std::optional<QString>()>;

    GifFavorites(ApiClients &api, const AppModeState &mode, TokenManager &tokens, QObject *parent = nullptr);

    // Most favourites allowed: the server's "max" once it gave a number above 0.
    int max() const { return m_max; }
    reactive::ValueNotifier<QList<GifItem>> &favorites() { return m_favorites; }
    bool isFavorite(const QString &url) const;
    // Where the signed-in user's id comes from (the token manager's unless replaced).
    void setUserIdSource(UserIdSource source) { m_userId = std::move(source); }

    // GET "/gifs/favorites" unless this user's list is loaded (and `refresh` is false); a load under
    // way is joined. A failed load changes nothing.
    QCoro::Task<> load(bool refresh = false);
    QCoro::Task<GifFavoriteOutcome> add(GifItem item);
    QCoro::Task<GifFavoriteOutcome> remove(QString url);
    QCoro::Task<GifFavoriteOutcome> toggle(GifItem item);

private:
    QCoro::Task<> fetch(QString userId);
    std::optional<QString> userId() const;

    ApiClients &m_api;
    const AppModeState &m_mode;
    TokenManager &m_tokens;
    int m_max = kDefaultMax;
    reactive::ValueNotifier<QList<GifItem>> m_favorites{QList<GifItem>{}};
    std::optional<QString> m_loadedFor;
    async::SharedTask<void> m_inflight;
    optimistic::Ledger<QString> m_changes; // by URL
    UserIdSource m_userId;
};
