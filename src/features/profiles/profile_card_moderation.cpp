// The profile card in the server it was opened in: the member's roles there (from the list it was
// given, else loaded), kick, ban and the owner's end of their own timeout (which entries show is
// decided where the action bar is built).
#include <QLabel>
#include <QPointer>

#include <algorithm>

#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/community/member_service.h"
#include "core/services/community/moderation_service.h"
#include "features/home/account_pane.h"
#include "features/profiles/profile_card.h"
#include "features/server_settings/moderation_dialogs.h"
#include "kit/controls/toasts/toast_messenger.h"

namespace profiles {
namespace {

// A member list of the server at most this old is reused for the roles and the moderation steps.
constexpr auto kMembersReuse = std::chrono::seconds(10);

} // namespace

QCoro::Task<> ProfileCard::kick()
{
    if (!m_session || !m_in.community)
        co_return;
    const QPointer<ProfileCard> self(this);
    const ProfileCommunity community = *m_in.community;
    const QString id = m_in.userId;
    auto asking = DangerConfirmDialog::ask(this, i18n::tr(QStringLiteral("kick")),
                                           i18n::tr(QStringLiteral("kick_confirm")) + QLatin1Char(' ') + shownName() +
                                               QLatin1Char('?'),
                                           i18n::tr(QStringLiteral("kick")));
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed || !m_session)
        co_return;
    auto kicking = m_session->moderation().kickMember(community.target, id);
    const bool ok = co_await std::move(kicking);
    if (community.onChanged)
        community.onChanged();
    if (!self)
        co_return;
    if (!ok) {
        note(i18n::tr(QStringLiteral("action_failed")));
        co_return;
    }
    Q_EMIT closeRequested();
}

QCoro::Task<> ProfileCard::ban()
{
    if (!m_session || !m_in.community)
        co_return;
    const QPointer<ProfileCard> self(this);
    const ProfileCommunity community = *m_in.community;
    auto asking = server_settings::showBanDialog(*m_session, community.target, m_in.userId, shownName(), this,
                                                 community.permissions);
    const bool banned = co_await std::move(asking);
    if (banned && community.onChanged)
        community.onChanged();
    if (self && banned)
        Q_EMIT closeRequested();
}

QCoro::Task<> ProfileCard::endOwnTimeout()
{
    if (!m_session || !m_in.community)
        co_return;
    const QPointer<ProfileCard> self(this);
    const ProfileCommunity community = *m_in.community;
    // The note is told on the window found before the request.
    QPointer<ToastMessenger> toasts = ToastMessenger::install(window());
    auto clearing = m_session->moderation().clearTimeout(community.target, m_in.userId);
    const bool ok = co_await std::move(clearing);
    if (ok && community.onChanged)
        community.onChanged();
    if (!ok && toasts)
        toasts->show(Toast{i18n::tr(QStringLiteral("clear_timeout_failed"))});
    if (self && ok && m_in.community) {
        // The timeout has ended: the button goes with it.
        for (Member &m : m_in.community->members)
            if (m.userId() == m_in.userId)
                m = Member::fromJson([&] {
                    Json j = m.toJson();
                    j["timed_out_until"] = nullptr;
                    return j;
                }());
        rebuildActions();
    }
}

// The card's member on the server it was opened in: their roles, highest first, under the name.
void ProfileCard::showRoles()
{
    if (!m_in.community)
        return;
    for (const Member &member : m_in.community->members) {
        if (member.userId() != m_in.userId)
            continue;
        QList<Role> roles = member.roles();
        std::stable_sort(roles.begin(), roles.end(),
                         [](const Role &a, const Role &b) { return a.position() > b.position(); });
        QStringList names;
        for (const Role &role : roles)
            if (!role.isDefault() && !role.name().isEmpty())
                names << role.name();
        setRoles(names);
        return;
    }
}

QCoro::Task<> ProfileCard::loadMembers()
{
    QPointer<ProfileCard> self(this);
    if (!m_session || !m_in.community || !m_in.community->members.isEmpty())
        co_return;
    auto call = m_session->members().loadMembers(m_in.community->target, kMembersReuse);
    const ListLoad<Member> members = co_await std::move(call);
    if (!self || !m_in.community || !m_in.community->members.isEmpty())
        co_return;
    m_in.community->members = members.items;
    showRoles();
    rebuildActions();
}

void ProfileCard::setRoles(const QStringList &roles)
{
    m_roles->setText(roles.join(QStringLiteral(" · ")));
    m_roles->setVisible(!roles.isEmpty());
}

} // namespace profiles
