// The direct-message view's encryption steps: the safety number, a changed key, restoring or
// setting up this account's identity, and loading the conversation again with fresh keys.
#include <QPointer>

#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/crypto/conversation_keys.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/e2ee_service.h"
#include "core/crypto/identity_pin_store.h"
#include "core/dm/dm_chat_state.h"
#include "features/dm/dm_view.h"
#include "features/e2ee/e2ee_flows.h"
#include "features/e2ee/safety_number_dialogs.h"

namespace dm_view {

// Reloads the conversation only when its key state is peerChanged and the pin store no longer
// reports this peer as changed; otherwise looking at the number costs no reload.
QCoro::Task<> DmView::showSafetyNumber(QString peer)
{
    async::OwnerGuard guard(this);
    std::optional<QString> name;
    if (m_partner)
        name = conversationTitle();
    co_await showSafetyNumberDialog(this, *m_session, name, peer);
    // The look-up found a new key and the user accepted it there: the conversation's keys follow.
    if (!guard || !m_session)
        co_return;
    // Read after the dialog has closed, since the state can change while it is open.
    const auto &key = m_state->keyState();
    if (key && key->kind == crypto::ConvKeyState::Kind::peerChanged &&
        !m_session->e2ee().identityPins().isChanged(peer)) {
        auto retry = retryKeys();
        co_await std::move(retry);
    }
}

// Only an accepted key change leads to retryKeys(); a dismissed dialog ends here without a reload.
QCoro::Task<> DmView::verifyPeerKey(QString peer)
{
    async::OwnerGuard guard(this);
    std::optional<QString> name;
    if (m_partner)
        name = conversationTitle();
    auto dialog = showKeyChangeDialog(this, *m_session, name, peer);
    const bool accepted = co_await std::move(dialog);
    if (!guard || !accepted)
        co_return;
    auto retry = retryKeys();
    co_await std::move(retry);
}

// The restore flow also returns true when the user started over with a new identity, so the keys
// are fetched again in that case too.
QCoro::Task<> DmView::promptForPhrase()
{
    async::OwnerGuard guard(this);
    crypto::E2eeService &service = m_session->e2ee().service();
    auto flow = showE2eeRestoreFlow(this, service, service.lostFingerprint());
    const bool restored = co_await std::move(flow);
    if (!guard || !restored)
        co_return;
    auto retry = retryKeys();
    co_await std::move(retry);
}

bool DmView::plainUntilSetUp() const
{
    if (!m_session || m_conversation.isGroup() || m_conversation.isSelf())
        return false;
    // Either source is enough to count as encrypted: the conversation's own record or the flag in
    // the chat state.
    const bool encrypted = m_conversation.e2eeSince().has_value() || m_state->conversation().knownEncrypted;
    return !encrypted && m_session->e2ee().service().status() == crypto::E2eeStatus::needsEnrollment;
}

QCoro::Task<> DmView::setUpEncryption()
{
    async::OwnerGuard guard(this);
    // False means no rotation; E2eeRestoreFlow::startOver() is the path that passes true.
    auto flow = showE2eeEnrollFlow(this, m_session->e2ee().service(), false);
    const bool enrolled = co_await std::move(flow);
    if (!guard || !enrolled || !m_session)
        co_return;
    auto retry = retryKeys();
    co_await std::move(retry);
}

QCoro::Task<> DmView::retryKeys()
{
    async::OwnerGuard guard(this);
    // Must come before load(), which could otherwise work with the keys still cached for this
    // conversation.
    m_session->e2ee().conversationKeys().invalidate(m_conversation.id());
    auto load = m_state->load();
    co_await std::move(load);
    // The view can be destroyed while the load is awaited, so sync() runs only if it still exists.
    if (guard)
        sync();
}

} // namespace dm_view
