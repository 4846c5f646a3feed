/*
 * Loads the selected server's members and roles into the home state, and lets the user pick the
 * hat worn there. sync() turns the state into a key and starts load() when the key changes; load()
 * waits for two lists, checks after each that the same server is still selected, then applies both
 * in one state change. A saved hat raises membersReloadTick, which changes the key, so the next
 * sync() loads again.
 */
#include "features/home/home_members.h"

#include "core/api/api_config.h"
#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/home/home_controller.h"
#include "core/home/member_snapshot.h"
#include "core/home/open_community.h"
#include "core/services/community/member_service.h"
#include "core/services/community/role_service.h"
#include "core/services/mention_patterns.h"
#include "core/utils/permissions/permissions.h"
#include "features/home/wear_hat_dialog.h"

namespace {
// Saves the picked hat as the member's worn hat on the open server ("" for none), then the member
// rows reload; a failed save keeps the old hat.
QCoro::Task<> saveWornHat(QPointer<SessionContext> session, QPointer<HomeController> controller, CommunityTarget server,
                          std::optional<QString> hat)
{
    if (!session)
        co_return;
    auto saving = session->members().patchMemberMe(server, Json{{"worn_hat_id", hat.value_or(QString())}});
    const std::optional<Member> saved = co_await std::move(saving);
    // The controller is tested after the wait because it may have gone while the save was running.
    if (saved && controller)
        controller->setState([](HomeState &s) { ++s.membersReloadTick; });
}
} // namespace

HomeMembers::HomeMembers(QPointer<SessionContext> session, HomeController &controller, QString userId,
                         std::function<QString()> username, QWidget &window)
    : QObject(&window), m_session(std::move(session)), m_controller(controller), m_userId(std::move(userId)),
      m_username(std::move(username)), m_window(window)
{}

void HomeMembers::sync()
{
    const HomeState &s = m_controller.state();
    const bool wanted = !s.showHome && s.selectedServer && s.serverReachable == true &&
                        !s.kickedBanned.contains(s.selectedServer->id());
    // For a server id "abc" and a tick of 2 the key is "abc#2"; a saved hat makes it "abc#3". When
    // no list is wanted the key is empty, so coming back to the same server loads it again.
    const QString serverId =
        wanted ? s.selectedServer->id() + QLatin1Char('#') + QString::number(s.membersReloadTick) : QString();
    if (serverId == m_loadedKey)
        return;
    // Stored before the load starts, so further calls with the same key don't start a second one
    // while it runs.
    m_loadedKey = serverId;
    if (wanted)
        async::detach(this, load(CommunityTarget::of(*s.selectedServer)), "home members");
}

QCoro::Task<> HomeMembers::load(CommunityTarget server)
{
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    const QString serverId = server.serverId;
    auto loading = m_session->members().loadMembers(server);
    const ListLoad<Member> load = co_await std::move(loading);
    // The guard comes first, since the other tests read members of this object. A list that
    // arrives after the user moved to another server is dropped.
    if (!guard || !m_session || load.failed() || !m_controller.state().selectedServer ||
        m_controller.state().selectedServer->id() != serverId)
        co_return;
    // The default role's bits come from the role list: no member record carries that role.
    auto rolesLoading = m_session->roles().listRoles(server);
    const ListLoad<Role> roles = co_await std::move(rolesLoading);
    if (!guard || !m_session || !m_controller.state().selectedServer ||
        m_controller.state().selectedServer->id() != serverId)
        co_return;
    const QString serverBase = home::openCommunityUrl(m_session->api());
    std::optional<Member> me;
    // `me` is filled through a reference and read right below, which relies on setState running
    // the callback before it returns.
    m_controller.setState([&](HomeState &s) { me = home::applyMemberSnapshot(s, load.items, roles.items, m_userId, serverBase); });
    if (me) {
        const QString username = m_username();
        const QStringList patterns = permissions::buildMentionPatterns(&*me, username);
        m_session->mentionPatterns().setPatterns(serverBase, QSet<QString>(patterns.begin(), patterns.end()));
    }
}

QCoro::Task<> HomeMembers::pickHat()
{
    // Offgrid only: the hat is worn on the selected server, among those its roles grant.
    const HomeState &s = m_controller.state();
    if (!m_session || !m_controller.isOffgrid() || !s.loadedMembers || !s.selectedServer ||
        s.loadedMembersServerId != s.selectedServer->id())
        co_return;
    // A copy, because the list in the state may be replaced while the picker is open.
    std::optional<Member> me;
    for (const Member &member : *s.loadedMembers)
        if (member.userId() == m_userId)
            me = member;
    if (!me)
        co_return;
    QPointer<SessionContext> session = m_session;
    QPointer<HomeController> controller = &m_controller;
    // Worn on the server whose roles offered the hats, whatever is selected when one is picked.
    const CommunityTarget server = CommunityTarget::of(*s.selectedServer);
    auto picking = WearHatDialog::showPicker(&m_window, *me, [session, controller, server](std::optional<QString> hat) {
        return saveWornHat(session, controller, server, std::move(hat));
    });
    co_await std::move(picking);
}
