// Arbitrary JSON as discovery's answers (a page, the facets, a join preview, an invite preview)
// into their readers, DiscoveryState, the cards' rules and join_flow: reading may only fail by
// throwing (a key of another kind), the state keeps no id twice and never more than it asked for,
// a card's chips and pictures stay in bounds, and the preview's card and join never throw and
// never send a token to an address that may not carry it.
#include <QSet>

#include <cstdlib>
#include <exception>

#include "core/base/async.h"
#include "core/base/json.h"
#include "core/models/discovery_facets.h"
#include "core/models/server.h"
#include "core/servers/discovery_card.h"
#include "core/servers/discovery_state.h"
#include "core/servers/join_flow.h"
#include "fuzz_support.h"

namespace {

// Timers that never fire: the state's search wait is not part of this.
class NoTimers final : public TimerSource
{
public:
    std::shared_ptr<TimerHandle> start(QObject *, std::chrono::milliseconds, std::function<void()>) override
    {
        struct Idle final : TimerHandle
        {
            void cancel() override {}
            bool isActive() const override { return false; }
        };
        return std::make_shared<Idle>();
    }
};

DiscoverPage pageOf(const Json &reply)
{
    DiscoverPage page;
    if (const Json *servers = json::member(reply, "servers"); servers && servers->is_array())
        for (const Json &s : *servers)
            page.servers.push_back(Server::fromJson(s));
    page.total = rules::integer(reply, "total").value_or(page.servers.size());
    return page;
}

void checkState(const Json &reply)
{
    DiscoverPage page;
    DiscoveryFacets facets;
    try {
        page = pageOf(reply);
        facets = DiscoveryFacets::fromJson(reply);
    } catch (const std::exception &) {
        return;
    }
    NoTimers timers;
    discovery::Steps steps;
    steps.discover = [page](DiscoverQuery) -> QCoro::Task<DiscoverPage> { co_return page; };
    steps.trending = [page]() -> QCoro::Task<QList<Server>> { co_return page.servers; };
    steps.facets = [facets]() -> QCoro::Task<DiscoveryFacets> { co_return facets; };
    steps.joinPublic = [](QString apiUrl, QString) -> QCoro::Task<JoinResult> {
        if (!join_flow::mayCarryCredentials(apiUrl))
            std::abort();
        co_return JoinResult::ok();
    };
    discovery::DiscoveryState state(steps, std::make_shared<discovery::Caches>(), timers);
    state.start();
    state.fillViewport(0);
    state.fillViewport(0);
    QSet<QString> seen;
    for (const Server &server : state.servers()) {
        if (seen.contains(server.id()))
            std::abort();
        seen.insert(server.id());
    }
    if (state.servers().size() > 3 * discovery::kPageSize || state.trending().size() > 8)
        std::abort();
    for (const Server &server : state.gridServers()) {
        // What a card shows of it: at most 5 chips, pictures only on http(s) addresses.
        const QList<discovery::CardChip> chips = discovery::cardChips(server);
        if (chips.size() > 2 + discovery::kTagChips)
            std::abort();
        for (const QString &url : {discovery::iconUrlOf(server), discovery::bannerUrlOf(server)})
            if (!url.isEmpty() && !url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
                !url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
                std::abort();
        (void)discovery::joinAreaOf(server, false, false, false);
        (void)discovery::activityOf(server);
        if (discovery::avatarLetter(server.name()).isEmpty())
            std::abort();
        async::detach(state.join(server), "fuzz join");
    }
    (void)discovery::browsableTags(facets);
}

void checkPreview(const Json &reply)
{
    const join_flow::Card card = join_flow::cardOf(reply, QStringLiteral("slug"));
    for (const QString &url : {card.iconUrl, card.bannerUrl})
        if (!url.isEmpty() && !url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
            !url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            std::abort();
    if (card.memberCount < 0)
        std::abort();
    join_flow::JoinSteps steps;
    steps.slugPreview = [reply](QString, QString) -> QCoro::Task<std::optional<Json>> { co_return reply; };
    steps.invitePreview = [reply](QString) -> QCoro::Task<std::optional<Json>> { co_return reply; };
    steps.isMember = [](QString) -> QCoro::Task<bool> { co_return false; };
    steps.joinWithCode = [](QString apiUrl, QString, QString) -> QCoro::Task<JoinResult> {
        if (!join_flow::mayCarryCredentials(apiUrl))
            std::abort();
        co_return JoinResult::full(3);
    };
    steps.joinBySlug = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    async::detach(
        [](join_flow::JoinSteps s, Json preview) -> QCoro::Task<> {
            auto loading = join_flow::load(s, QStringLiteral("slug"), QString());
            co_await std::move(loading);
            for (const QString &code : {QString(), QStringLiteral("c0de")}) {
                auto joining = join_flow::join(s, preview, QStringLiteral("slug"), code);
                const join_flow::Joined joined = co_await std::move(joining);
                if (!joined.ok && joined.error.isEmpty())
                    std::abort();
            }
        }(steps, reply),
        "fuzz preview");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::initialise();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<Json> parsed = json::parse(bytes);
    if (!parsed)
        return 0;
    checkState(*parsed);
    checkPreview(*parsed);
    return 0;
}
