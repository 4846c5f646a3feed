#pragma once
// The state of the server discovery view without its widgets: the filters (search, sort,
// category, tags, official only), the pages of public servers loaded for them, the facets and the
// trending row, and the joins started from cards. Every first-page load takes a new generation;
// an answer of an older one is dropped. Typing waits 300 ms (on the app's TimerSource) before it
// loads. A page that failed is told apart from an empty one (the view offers Retry).
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/api/request_failure.h"
#include "core/l10n/translations.h"
#include "core/models/discovery_facets.h"
#include "core/models/server.h"
#include "core/services/community/invite_service.h"
#include "core/services/community/server_service.h"

class TimerHandle;
class TimerSource;

namespace discovery {

inline constexpr int kPageSize = 30;
inline constexpr std::chrono::milliseconds kSearchWait{300};
// A next page is asked for this close to the end of the grid (logical px).
inline constexpr int kLoadAhead = 300;

struct Filters
{
    QString query; // trimmed
    QString sort = QStringLiteral("relevant");
    std::optional<QString> category;
    QStringList tags; // in the order they were picked
    bool officialOnly = false;
    friend bool operator==(const Filters &, const Filters &) = default;
};

// Nothing filtered and the first sort.
bool isDefaultView(const Filters &filters);
// A search, a category, a tag or the official switch.
bool hasActiveFilters(const Filters &filters);
// The service query of a page at `offset` (30 a page, online servers only).
DiscoverQuery queryFor(const Filters &filters, int offset);
// The facets' top tags used by at least two servers, in the service's order.
QList<TagFacet> browsableTags(const DiscoveryFacets &facets);
// The label key of a sort value; an unknown value takes the first row's.
QString sortLabelKey(const QString &sort);
inline const QStringList &sortValues()
{
    static const QStringList values{QStringLiteral("relevant"), QStringLiteral("popular"), QStringLiteral("new")};
    return values;
}

// The services the state calls.
struct Steps
{
    std::function<QCoro::Task<DiscoverPage>(DiscoverQuery)> discover;
    std::function<QCoro::Task<QList<Server>>()> trending;
    std::function<QCoro::Task<DiscoveryFacets>()> facets;
    std::function<QCoro::Task<JoinResult>(QString apiUrl, QString serverId)> joinPublic;
};

// What outlives one open view, per session: the last default first page and trending list.
struct Caches
{
    std::optional<DiscoverPage> defaultPage;
    std::optional<QList<Server>> trending;
};

class DiscoveryState : public QObject
{
    Q_OBJECT
public:
    DiscoveryState(Steps steps, std::shared_ptr<Caches> caches, TimerSource &timers, QObject *parent = nullptr);
    ~DiscoveryState() override;

    // Takes the cached page and trending row, then loads the first page, the facets and the row.
    void start();

    // ---- the user's changes (each but typing loads the first page at once)
    void setSearchText(const QString &text);
    void toggleTag(const QString &tag);
    void selectCategory(const QString &slug);
    void setSort(const QString &value);
    void setOfficialOnly(bool on);
    void clearFacets();
    void clearFilters();
    // Loads the first page again (the Retry of a failed page).
    void retry();

    // ---- paging: the grid tells how far it can scroll and where it is
    // After a page arrived: chains the next page while the grid scrolls no more than kLoadAhead.
    void fillViewport(int maxScroll);
    void onScroll(int position, int maxScroll);
    void loadMore();

    // ---- joins from cards; answers when the join ended
    QCoro::Task<> join(Server server);

    // ---- what the view shows
    const Filters &filters() const { return m_filters; }
    const QString &searchText() const { return m_searchText; }
    const QList<Server> &servers() const { return m_servers; }
    qint64 total() const { return m_total; }
    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    // The last first page failed (as opposed to being empty).
    const std::optional<RequestFailure> &failure() const { return m_failure; }
    const DiscoveryFacets &facets() const { return m_facets; }
    const QList<Server> &trending() const { return m_trending; }
    bool showTrending() const;
    // The loaded servers without those of the trending row while it shows.
    QList<Server> gridServers() const;
    bool hasMore() const { return m_servers.size() < m_total; }
    quint64 generation() const { return m_generation; }
    bool isJoining(const QString &id) const { return m_joining.contains(id); }
    bool isBanned(const QString &id) const { return m_banned.contains(id); }
    bool isFull(const QString &id) const { return m_full.contains(id); }

Q_SIGNALS:
    void changed();
    // A short notice for the user (a snack bar of 4 s).
    void notice(const QString &key, const i18n::Args &args);
    // A join succeeded: the host opens the server.
    void joined(const QString &serverId);
    // A first page arrived: the host tells how far the grid scrolls (fillViewport).
    void pageArrived();

private:
    void loadFirstPage();
    QCoro::Task<> firstPage(quint64 generation);
    QCoro::Task<> nextPage(quint64 generation);
    QCoro::Task<> loadFacets();
    QCoro::Task<> loadTrending();

    Steps m_steps;
    std::shared_ptr<Caches> m_caches;
    TimerSource &m_timers;
    std::shared_ptr<TimerHandle> m_searchTimer;

    Filters m_filters;
    QString m_searchText;
    QList<Server> m_servers;
    qint64 m_total = 0;
    bool m_loading = true;
    bool m_loadingMore = false;
    std::optional<RequestFailure> m_failure;
    DiscoveryFacets m_facets;
    QList<Server> m_trending;
    quint64 m_generation = 0;
    QSet<QString> m_joining;
    QSet<QString> m_banned;
    QSet<QString> m_full;
};

} // namespace discovery
