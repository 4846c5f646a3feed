/*
 * Keeps the discovery view's data in step with its filters. A filter change ends in loadFirstPage,
 * which raises the generation and detaches a coroutine; the answer replaces the list and is
 * announced by changed and pageArrived. The host answers pageArrived with fillViewport, and
 * scrolling calls onScroll, so next pages are appended through loadMore while hasMore holds.
 * Facets, trending and joins run beside the pages and do not depend on the generation. Each
 * coroutine checks its OwnerGuard after an await, before it touches a member, because the state
 * may be gone by then.
 */
#include "core/servers/discovery_state.h"

#include <QPointer>

#include <algorithm>

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/servers/join_flow.h"

namespace discovery {

bool isDefaultView(const Filters &f)
{
    return f.query.isEmpty() && !f.category && f.tags.isEmpty() && f.sort == QLatin1String("relevant") &&
           !f.officialOnly;
}

// The sort is left out on purpose: with only the sort set to "new", this is false and
// isDefaultView is false as well, so the two are not opposites.
bool hasActiveFilters(const Filters &f)
{
    return !f.query.isEmpty() || f.category || !f.tags.isEmpty() || f.officialOnly;
}

DiscoverQuery queryFor(const Filters &f, int offset)
{
    DiscoverQuery q;
    q.query = f.query;
    q.category = f.category.value_or(QString());
    q.tags = f.tags;
    q.sort = f.sort;
    q.onlineOnly = true;
    q.officialOnly = f.officialOnly;
    q.limit = kPageSize;
    q.offset = offset;
    return q;
}

// A tag with a count of 1 is dropped; one with 2 stays.
QList<TagFacet> browsableTags(const DiscoveryFacets &facets)
{
    QList<TagFacet> out;
    for (const TagFacet &tag : facets.topTags())
        if (tag.count() >= 2)
            out.append(tag);
    return out;
}

QString sortLabelKey(const QString &sort)
{
    if (sort == QLatin1String("popular"))
        return QStringLiteral("sort_popular");
    if (sort == QLatin1String("new"))
        return QStringLiteral("sort_newest");
    return QStringLiteral("sort_relevant");
}

// The TimerSource is held by reference and must outlive the state. The caches may be null, so each
// use checks them first.
DiscoveryState::DiscoveryState(Steps steps, std::shared_ptr<Caches> caches, TimerSource &timers, QObject *parent)
    : QObject(parent), m_steps(std::move(steps)), m_caches(std::move(caches)), m_timers(timers)
{
}

DiscoveryState::~DiscoveryState()
{
    if (m_searchTimer)
        m_searchTimer->cancel();
}

// Cached servers stay in the list while the fresh first page loads, since loadFirstPage does not
// clear it; firstPage replaces them when its answer comes.
void DiscoveryState::start()
{
    if (m_caches && m_caches->defaultPage) {
        m_servers = m_caches->defaultPage->servers;
        m_total = m_caches->defaultPage->total;
        m_loading = false;
    }
    if (m_caches && m_caches->trending)
        m_trending = *m_caches->trending;
    loadFirstPage();
    async::detach(this, loadFacets(), "discovery facets");
    async::detach(this, loadTrending(), "discovery trending");
}

void DiscoveryState::loadFirstPage()
{
    // Raised before the coroutine starts, so a first or next page still under way no longer
    // matches and leaves the members alone. With three quick tag clicks, only the third answer is
    // taken.
    ++m_generation;
    m_loading = true;
    Q_EMIT changed();
    async::detach(this, firstPage(m_generation), "discovery first page");
}

QCoro::Task<> DiscoveryState::firstPage(quint64 generation)
{
    async::OwnerGuard guard(this);
    auto loading = m_steps.discover(queryFor(m_filters, 0));
    DiscoverPage page = co_await std::move(loading);
    if (!guard || generation != m_generation)
        co_return;
    // The answer may hold more than was asked for; anything past 30 is cut off.
    if (page.servers.size() > kPageSize)
        page.servers = page.servers.mid(0, kPageSize);
    m_failure = page.failure;
    m_servers.clear();
    // A server id that comes twice is kept once, at its first place.
    QSet<QString> seen;
    for (const Server &server : page.servers)
        if (!seen.contains(server.id())) {
            seen.insert(server.id());
            m_servers.append(server);
        }
    // The total is never below what is listed: 25 servers with a reported total of 10 give 25, so
    // hasMore is false. A failure gives 0, which also stops paging.
    m_total = page.failure ? 0 : std::max<qint64>(page.total, m_servers.size());
    m_loading = false;
    m_loadingMore = false;
    // The filters still belong to this answer, because each change to them raises the generation.
    // Only the unfiltered view in the first sort is cached, and a failure leaves the older cached
    // page in place.
    if (isDefaultView(m_filters) && !page.failure && m_caches)
        m_caches->defaultPage = DiscoverPage{m_servers, m_total, std::nullopt};
    Q_EMIT changed();
    Q_EMIT pageArrived();
}

void DiscoveryState::loadMore()
{
    // One page at a time: a second request before the answer would ask for the same offset again.
    if (m_loadingMore || m_loading || !hasMore())
        return;
    m_loadingMore = true;
    Q_EMIT changed();
    async::detach(this, nextPage(m_generation), "discovery next page");
}

QCoro::Task<> DiscoveryState::nextPage(quint64 generation)
{
    async::OwnerGuard guard(this);
    // The offset is the number of servers held, after duplicates were dropped, not a page number
    // times 30.
    auto loading = m_steps.discover(queryFor(m_filters, int(m_servers.size())));
    DiscoverPage page = co_await std::move(loading);
    // A page of an older generation leaves loading-more set until the newer first page clears it.
    if (!guard || generation != m_generation)
        co_return;
    if (page.servers.size() > kPageSize)
        page.servers = page.servers.mid(0, kPageSize);
    // Servers already listed are skipped, as the list behind the service can shift between two
    // requests and bring one back on the next page.
    QSet<QString> seen;
    for (const Server &server : std::as_const(m_servers))
        seen.insert(server.id());
    for (const Server &server : page.servers)
        if (!seen.contains(server.id())) {
            seen.insert(server.id());
            m_servers.append(server);
        }
    // A failed next page ends paging until the next first page.
    m_total = page.failure ? 0 : page.total;
    m_loadingMore = false;
    Q_EMIT changed();
    Q_EMIT pageArrived();
}

// Needed because a grid that hardly scrolls gives the user no way to reach onScroll's threshold.
// With a maxScroll of 0 after the first page, the next is loaded, and again after each pageArrived
// until the grid scrolls more than 300.
void DiscoveryState::fillViewport(int maxScroll)
{
    if (maxScroll <= kLoadAhead && hasMore() && !m_loadingMore)
        loadMore();
}

// With a maxScroll of 1000, loading starts at position 700.
void DiscoveryState::onScroll(int position, int maxScroll)
{
    if (position >= maxScroll - kLoadAhead && hasMore() && !m_loadingMore)
        loadMore();
}

// Each keystroke cancels the previous wait, so only the text that stood for 300 ms becomes the
// query. Until then searchText() is ahead of filters().query.
void DiscoveryState::setSearchText(const QString &text)
{
    m_searchText = text;
    if (m_searchTimer)
        m_searchTimer->cancel();
    QPointer<DiscoveryState> self(this);
    m_searchTimer = m_timers.start(this, kSearchWait, [self] {
        if (!self)
            return;
        self->m_filters.query = self->m_searchText.trimmed();
        self->loadFirstPage();
    });
}

void DiscoveryState::toggleTag(const QString &tag)
{
    if (m_filters.tags.contains(tag))
        m_filters.tags.removeAll(tag);
    else
        m_filters.tags.append(tag);
    loadFirstPage();
}

// Picking the selected category again clears it; another one replaces it, so at most one is set.
void DiscoveryState::selectCategory(const QString &slug)
{
    if (m_filters.category == slug)
        m_filters.category.reset();
    else
        m_filters.category = slug;
    loadFirstPage();
}

void DiscoveryState::setSort(const QString &value)
{
    if (value == m_filters.sort)
        return;
    m_filters.sort = value;
    loadFirstPage();
}

void DiscoveryState::setOfficialOnly(bool on)
{
    if (on == m_filters.officialOnly)
        return;
    m_filters.officialOnly = on;
    loadFirstPage();
}

void DiscoveryState::clearFacets()
{
    if (!m_filters.category && m_filters.tags.isEmpty())
        return;
    m_filters.category.reset();
    m_filters.tags.clear();
    loadFirstPage();
}

// Unlike clearFacets, this also resets the search, the sort and the official switch. The wait is
// cancelled first, or it would fire later and load the first page a second time.
void DiscoveryState::clearFilters()
{
    if (m_searchTimer)
        m_searchTimer->cancel();
    m_searchText.clear();
    m_filters = Filters{};
    loadFirstPage();
}

void DiscoveryState::retry()
{
    loadFirstPage();
}

bool DiscoveryState::showTrending() const
{
    return !m_trending.isEmpty() && m_filters.query.isEmpty() && !m_filters.category && m_filters.tags.isEmpty() &&
           !m_filters.officialOnly;
}

// Filtering happens on reading and m_servers stays whole, since its size is the next offset and is
// compared with the total. With 30 loaded and 5 of them in the trending row, the grid shows 25
// while paging goes on from 30.
QList<Server> DiscoveryState::gridServers() const
{
    if (!showTrending())
        return m_servers;
    QSet<QString> row;
    for (const Server &server : m_trending)
        row.insert(server.id());
    QList<Server> out;
    for (const Server &server : m_servers)
        if (!row.contains(server.id()))
            out.append(server);
    return out;
}

QCoro::Task<> DiscoveryState::loadFacets()
{
    async::OwnerGuard guard(this);
    auto loading = m_steps.facets();
    DiscoveryFacets facets = co_await std::move(loading);
    if (!guard)
        co_return;
    // No generation check: the facets are requested without filters, so a filter change does not
    // make them stale.
    m_facets = std::move(facets);
    Q_EMIT changed();
}

QCoro::Task<> DiscoveryState::loadTrending()
{
    async::OwnerGuard guard(this);
    auto loading = m_steps.trending();
    QList<Server> list = co_await std::move(loading);
    if (!guard)
        co_return;
    // The row holds at most 8 servers, and the cache gets the same shortened list.
    m_trending = list.mid(0, 8);
    if (m_caches)
        m_caches->trending = m_trending;
    Q_EMIT changed();
}

// The server is taken by value because the coroutine outlives the call. The id stays in m_joining
// during the request, so a second click on the same card returns at once, while joins of other
// servers may run side by side.
QCoro::Task<> DiscoveryState::join(Server server)
{
    async::OwnerGuard guard(this);
    const QString id = server.id();
    if (id.isEmpty() || server.apiUrl().isEmpty() || m_joining.contains(id))
        co_return;
    // The session's token goes only to a server that keeps it off the wire.
    if (!join_flow::mayCarryCredentials(server.apiUrl())) {
        Q_EMIT notice(QStringLiteral("join_failed"), {});
        co_return;
    }
    m_joining.insert(id);
    Q_EMIT changed();
    auto joining = m_steps.joinPublic(server.apiUrl(), id);
    const JoinResult result = co_await std::move(joining);
    if (!guard)
        co_return;
    // Removed before the outcome is looked at, so each kind of answer frees the card's button.
    m_joining.remove(id);
    switch (result.kind) {
    case JoinResult::Kind::ok:
        Q_EMIT joined(id);
        break;
    case JoinResult::Kind::full:
        // The id is remembered for the life of this state, so isFull can hold even when the
        // server's own counts do not show it.
        m_full.insert(id);
        if (result.limit)
            Q_EMIT notice(QStringLiteral("server_full_limit"), {{QStringLiteral("limit"), QString::number(*result.limit)}});
        else
            Q_EMIT notice(QStringLiteral("server_full_message"), {});
        break;
    // No notice here: the refusal shows only through isBanned, after the changed below.
    case JoinResult::Kind::banned:
        m_banned.insert(id);
        break;
    case JoinResult::Kind::rateLimited:
        Q_EMIT notice(QStringLiteral("join_rate_limited"), {});
        break;
    case JoinResult::Kind::guestsNotAllowed:
        Q_EMIT notice(QStringLiteral("join_guests_not_allowed"), {});
        break;
    case JoinResult::Kind::inviteInvalid:
        Q_EMIT notice(QStringLiteral("invalid_invite_code"), {});
        break;
    case JoinResult::Kind::failed:
        Q_EMIT notice(QStringLiteral("error_prefix"), {});
        break;
    }
    Q_EMIT changed();
}

} // namespace discovery
