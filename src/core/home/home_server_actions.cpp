// The home state's side of the rail, the status panes and the server menu: the hosting question
// about an unreachable open server, the suspended server's data export, the retry, a server's own
// permission bits for its menu, and the "open it first" step of the menu's actions.
#include <QUrl>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/api/community_target.h"
#include "core/api/request_failure.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/home_controller.h"
#include "core/home/home_view.h"
#include "core/models/member.h"
#include "core/models/record_rules.h"
#include "core/services/community/bot_service.h"
#include "core/services/community/role_service.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/services/hosting_service.h"
#include "core/utils/links/open_link.h"
#include "core/utils/permissions/permissions.h"

namespace {

// Connects HomeController to the core API and to single community servers, and writes what comes
// back into HomeState or into a snack. A hosting check passes through requestHostingCheck, the
// next frame and checkHostingWhenOffline, and m_hostingGate is asked at both ends. Its result,
// hostingStatus, is also the precondition of exportSuspendedServer, which takes the server id from
// it. Since the controller can go away during an await, the coroutines test a guard or a QPointer
// before they use members or the session again.
constexpr qint64 kStatusNotFound = 404;
constexpr qint64 kStatusTooManyRequests = 429;

// The status of an ApiException, else none.
std::optional<qint64> apiStatusOf(const std::exception_ptr &error)
{
    // An exception_ptr can only be examined by throwing it again.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.status;
    } catch (...) {
        // Errors without a status give none, which equals neither constant above, so callers treat
        // them as ordinary failures.
        return std::nullopt;
    }
}

} // namespace

void HomeController::requestHostingCheck()
{
    if (!m_state.selectedServer)
        return;
    const QString id = m_state.selectedServer->id();
    if (!m_hostingGate.mayAsk(id, m_app.clock().now()))
        return;
    QPointer<HomeController> self(this);
    m_view.afterFirstFrame([self, id] {
        if (self)
            async::detach(self, self->checkHostingWhenOffline(id), "hosting check");
    });
}

QCoro::Task<> HomeController::checkHostingWhenOffline(QString serverId)
{
    // Asked a second time because a frame has passed since requestHostingCheck asked, and another
    // queued check may have changed the gate meanwhile.
    if (!m_session || !m_hostingGate.mayAsk(serverId, m_app.clock().now()))
        co_return;
    async::OwnerGuard guard(this);
    m_hostingGate.setInFlight(true);
    const quint64 generation = m_openGeneration;
    // The lambda may hold serverId by reference because the parameter was taken by value and lives
    // in this coroutine's frame across the await.
    auto asking = caught([this, &serverId] { return hosting::status(m_session->api().coreApi, serverId); });
    const Caught<HostingStatus> asked = co_await std::move(asking);
    const std::exception_ptr error = asked.error;
    const std::optional<HostingStatus> status = asked.value;
    if (!guard)
        co_return;
    // Cleared before the stillOpen test, so an answer that is dropped as stale does not leave the
    // gate marked as in flight.
    m_hostingGate.setInFlight(false);
    // Both the generation and the id must match: the same server under a newer generation counts
    // as no longer open.
    const bool stillOpen =
        generation == m_openGeneration && m_state.selectedServer && m_state.selectedServer->id() == serverId;
    if (!stillOpen)
        co_return;
    if (status) {
        m_hostingGate.answered(serverId);
        // Only a suspended status is stored. Any other answer empties the field, including one
        // left from an earlier check.
        setState([&status](HomeState &s) { s.hostingStatus = status->isSuspended() ? status : std::nullopt; });
        co_return;
    }
    const bool notFound = apiStatusOf(error) == kStatusNotFound;
    qCInfo(lcHome).noquote() << "hosting state not read; not hosted:" << notFound;
    m_hostingGate.failed(serverId, m_app.clock().now(), notFound);
    // A 404 clears the field through setState even when it is already empty; other failures do so
    // only when an earlier status has to go.
    if (notFound || m_state.hostingStatus)
        setState([](HomeState &s) { s.hostingStatus.reset(); });
}

void HomeController::resetHostingCheck()
{
    m_hostingGate.reset();
    if (m_state.hostingStatus)
        setState([](HomeState &s) { s.hostingStatus.reset(); });
}

QCoro::Task<> HomeController::exportSuspendedServer()
{
    // exportingServer doubles as the lock: it is set before the first await, so a second call
    // during the export returns here.
    if (!m_session || !m_state.hostingStatus || m_state.exportingServer)
        co_return;
    async::OwnerGuard guard(this);
    // Copied, because resetHostingCheck may empty hostingStatus while the export is awaited.
    const QString serverId = m_state.hostingStatus->serverId();
    setState([](HomeState &s) { s.exportingServer = true; });
    auto exporting = caught([this, &serverId] { return hosting::exportData(m_session->api().coreApi, serverId); });
    const Caught<HostingExport> exported = co_await std::move(exporting);
    std::exception_ptr error = exported.error;
    const std::optional<HostingExport> prepared = exported.value;
    if (!guard)
        co_return;
    bool opened = false;
    // Only a secure link leaves the program: anything else is a broken answer.
    const QUrl link(prepared ? prepared->downloadUrl : QString());
    if (prepared && link.isValid() && link.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        auto launching = caught([&link] { return links::launchExternal(link); });
        const Caught<bool> launched = co_await std::move(launching);
        error = launched.error;
        opened = launched.value.value_or(false);
        if (!guard)
            co_return;
    }
    if (opened) {
        // opened becomes true only in the branch that tested prepared, so prepared can be
        // dereferenced here.
        m_view.showSnack(
            {QStringLiteral("hosted_export_ready"),
             {{QStringLiteral("size"), home::formatExportSize(prepared->sizeBytes)},
              {QStringLiteral("minutes"), QString::number(home::exportMinutes(prepared->expiresInSeconds))}},
             home::Snack::kDuration});
    } else {
        if (prepared && !error)
            qCWarning(lcHome).noquote() << "export link refused: not an https link";
        // error is tested first because apiStatusOf rethrows it, and a refused link arrives here
        // with no error set.
        const bool tooMany = error && apiStatusOf(error) == kStatusTooManyRequests;
        m_view.showSnack(
            {tooMany ? QStringLiteral("billing_too_many_attempts") : QStringLiteral("hosted_export_failed"),
             {},
             home::Snack::kDuration});
    }
    // Success and failure both end here and release the lock; the earlier exits after it was taken
    // happen only when the controller is gone.
    setState([](HomeState &s) { s.exportingServer = false; });
}

QCoro::Task<> HomeController::retryServerReachable()
{
    if (!m_state.selectedServer)
        co_return;
    // Reset before the fetch, so what the gate remembers of earlier answers does not carry over
    // into the new attempt.
    resetHostingCheck();
    auto fetching = fetchServerAndSetCommunityUrl();
    co_await std::move(fetching);
}

// Reads the user's member record, then the role list, and combines the two. The result is none
// without a session, an API address, a client or a readable member record; a role list that failed
// does not make it none.
QCoro::Task<std::optional<qint64>> HomeController::loadPermissionsOn(Server server)
{
    if (!m_session || server.apiUrl().isEmpty())
        co_return std::nullopt;
    auto client = m_session->api().clientFor(server.apiUrl());
    if (!client)
        co_return std::nullopt;
    std::optional<Member> own;
    // After the awaits only the session and locals are used, not the controller, so watching the
    // session is enough.
    const QPointer<SessionContext> session = m_session;
    try {
        auto asking = client->get(QStringLiteral("/members/me"));
        const Json reply = co_await std::move(asking);
        const Member member = Member::fromJson(reply);
        if (session)
            session->cosmetics().remember(member.worn());
        own = member;
    } catch (...) {
        qCInfo(lcHome).noquote() << "own membership not read for the server menu";
    }
    if (!own || !session)
        co_return std::nullopt;
    // The role every member has is in the role list, not in the member record; without the list
    // the member's own roles still count.
    auto listing = session->roles().listRoles(CommunityTarget::of(server));
    const ListLoad<Role> roles = co_await std::move(listing);
    co_return permissions::effectiveMemberPermissions(false, &*own, roles.items);
}

// Runs the action at once when the server is already selected, otherwise after openServer has
// finished. An empty action just opens the server.
QCoro::Task<> HomeController::onServer(Server server, std::function<void()> action)
{
    async::OwnerGuard guard(this);
    if (!m_state.selectedServer || m_state.selectedServer->id() != server.id()) {
        auto opening = openServer(server);
        co_await std::move(opening);
        if (!guard)
            co_return;
    }
    if (action)
        action();
}

QCoro::Task<> HomeController::loadVoiceBotDisplayNames()
{
    if (!m_session)
        co_return;
    if (!state().selectedServer)
        co_return;
    async::OwnerGuard guard(this);
    auto loading = m_session->bots().loadBotList(CommunityTarget::of(*state().selectedServer));
    const ListLoad<Json> bots = co_await std::move(loading);
    // A failed load keeps the names already shown.
    if (!guard || bots.failed())
        co_return;
    QHash<QString, QString> names;
    // Keys carry a prefix: a bot with id 42 and name Echo is stored as bot:42 with Echo, and one
    // without a name gets Bot.
    for (const Json &bot : bots.items)
        names.insert(QStringLiteral("bot:") + rules::text(bot, "id", QString()),
                     rules::text(bot, "name", QStringLiteral("Bot")));
    // The whole map is replaced, so bots no longer in the list drop out.
    setState([&names](HomeState &s) { s.voiceBotNames = names; });
}
