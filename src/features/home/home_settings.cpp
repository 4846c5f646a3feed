// The user settings and the server Sparks dialog opened from the home window (the open server, the
// profile line that follows a profile change, the voice engine's controls behind the voice and video
// tabs), the plan notice over a server's chat, and the end of whatever is open over the window.
#include <QDialog>
#include <QPointer>

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/home_controller.h"
#include "core/soundboard/clip_settings_launcher.h"
#include "core/utils/permissions/permissions.h"
#include "core/voice/session_voice.h"
#include "core/voice/voice_engine.h"
#include "features/home/global_voice_keys.h"
#include "features/home/home_screen.h"
#include "features/settings/settings_window.h"
#include "features/settings/voice_hooks.h"
#include "features/chat/chat_view.h"
#include "features/wallet/plan_notice.h"
#include "features/wallet/server_wallet_tab.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/sheets/bottom_sheet.h"

// The clip indicator of a voice room leads to the consent switch on the voice tab while this
// screen lives.
void HomeScreen::offerClipSettings(bool offer)
{
    if (!m_session)
        return;
    if (offer)
        m_clipSettingsTicket =
            m_session->clipSettings().registerOpener([this] { openSettings(QStringLiteral("voice")); });
    else
        m_session->clipSettings().unregister(m_clipSettingsTicket);
}

void HomeScreen::openSettings(std::optional<QString> tab)
{
    if (!m_session)
        return;
    const HomeState &s = m_controller->state();
    SettingsInputs inputs;
    inputs.initialTab = tab;
    if (s.selectedServer) {
        inputs.selectedServerId = s.selectedServer->id();
        inputs.server = CommunityTarget::of(*s.selectedServer);
        inputs.canManageServerEmoji =
            s.selectedServer->ownerId() == m_userId ||
            (s.myPermissions & (permissions::kAdministrator | permissions::kManageEmojiPolicy)) != 0;
    }
    const QPointer<HomeController> controller(m_controller.get());
    inputs.removeServer = [controller](const QString &serverId, bool isOwner) {
        if (controller)
            controller->removeServerFromList(serverId, isOwner);
    };
    inputs.initialAvatarUrl = s.profileAvatarUrl;
    inputs.onProfileUpdated = [controller](const QString &name, const std::optional<QString> &avatarUrl) {
        if (controller)
            controller->setState([&](HomeState &state) {
                state.displayName = name;
                state.profileAvatarUrl = avatarUrl;
            });
    };
    const QPointer<HomeScreen> self(this);
    const QPointer<SessionContext> session = m_session;
    inputs.voice = voiceCallbacksFor(
        this, m_session->app(),
        [session]() -> voice::VoiceEngine * { return session ? session->voice().engine() : nullptr; },
        [self] {
            if (self && self->m_voiceKeys)
                async::detach(self.data(), self->m_voiceKeys->update(), "home voice keys");
        });
    // Only a screen outside a session's root has nowhere to open them.
    if (!SettingsWindow::openOver(this, *m_session, std::move(inputs)))
        showSnack({QStringLiteral("action_failed"), {}, home::Snack::kDuration});
}

void HomeScreen::closeWindowsAbove()
{
    QWidget *host = overlay::hostFor(this);
    if (!host)
        return;
    // Sheets first: one may hang on a dialog that goes below.
    for (BottomSheet *sheet : host->findChildren<BottomSheet *>())
        if (!sheet->isFinished())
            sheet->dismiss();
    const QList<QDialog *> dialogs = host->findChildren<QDialog *>();
    for (const QPointer<QDialog> &dialog : QList<QPointer<QDialog>>(dialogs.cbegin(), dialogs.cend()))
        // done() rather than reject(): a dialog of steps goes back one step on reject.
        if (dialog && dialog->isVisible() && !dialog->isAncestorOf(this))
            dialog->done(QDialog::Rejected);
}

void HomeScreen::showServerSparks(const Server &server)
{
    if (!m_session)
        return;
    async::detach(this, wallet::showServerSparksDialog(*m_session, this, server), "server sparks dialog");
}

QWidget *HomeScreen::withPlanNotice(ChatView *chat, const Server &server)
{
    if (m_session && !m_session->app().offgridMode())
        chat->setTopNotice(new ServerPlanNotice(*m_session, server));
    return chat;
}
