// The profile card's moderation in the server it was opened in: kick, ban and the owner's end of
// their own timeout (which entries show is decided where the action bar is built).
#include <QPointer>

#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/community/moderation_service.h"
#include "features/home/account_pane.h"
#include "features/profiles/profile_card.h"
#include "features/server_settings/moderation_dialogs.h"
#include "kit/controls/toasts/toast_messenger.h"

namespace profiles {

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

} // namespace profiles
