/*
 * Creates an account's encryption objects on first request and hands out references to them.
 * Whatever needs the unlocked identity goes through `service()`, which builds the service, the
 * conversation keys and the opener in one step and connects them. The lower-level getters create
 * just their own object, so they work without starting the service.
 */
#include "core/crypto/e2ee_context.h"

#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/crypto/conversation_keys.h"
#include "core/crypto/dm_crypto.h"
#include "core/crypto/e2ee_service.h"
#include "core/crypto/identity_pin_store.h"
#include "core/crypto/secure_key_store.h"
#include "core/services/caps.h"
#include "core/services/keys_api.h"

namespace crypto {

E2eeSession::E2eeSession(SessionContext &session) : m_session(session) {}

E2eeSession::~E2eeSession()
{
    // Runs in the destructor body because `lock` reaches the conversation keys and the opener
    // through raw pointers, and the members are destroyed only after the body ends.
    if (m_service)
        m_service->lock(); // nothing of this account stays unlocked in memory
}

E2eeService &E2eeSession::service()
{
    if (!m_service) {
        AppContext &app = m_session.app();
        m_service = std::make_unique<E2eeService>(
            E2eeService::Services{.tokens = app.tokens(),
                                  .api = m_session.api(),
                                  .timers = app.timers(),
                                  .preferences = [&app]() -> Preferences & { return app.preferences(); },
                                  .enabled = [&app] { return caps::e2ee(app.mode()); },
                                  .vault = [&app]() -> VaultProbe & { return vaultProbeOf(app); }},
            keysApi(), keyStore(), identityPins());
        // The order is fixed: the conversation keys read the identity through the service, and the
        // opener needs both. `attach` then gives the service the way back, so that its lock also
        // clears these two.
        m_conversationKeys = std::make_unique<ConversationKeyStore>(
            [&app] { return caps::e2ee(app.mode()); }, keysApi(), identityPins(), m_session.app().preferences(),
            m_session.app().clock(), *m_service, [app = &m_session.app()] { return app->tokens().currentUserId(); });
        m_dmCrypto = std::make_unique<DmCrypto>(*m_service, *m_conversationKeys);
        m_service->attach(m_conversationKeys.get(), m_dmCrypto.get());
    }
    return *m_service;
}

ConversationKeyStore &E2eeSession::conversationKeys()
{
    service();
    return *m_conversationKeys;
}

DmCrypto &E2eeSession::dmCrypto()
{
    service();
    return *m_dmCrypto;
}

KeysApi &E2eeSession::keysApi()
{
    if (!m_keysApi)
        m_keysApi = std::make_unique<KeysApi>(m_session.api(), m_session.app().mode());
    return *m_keysApi;
}

IdentityPinStore &E2eeSession::identityPins()
{
    if (!m_identityPins)
        m_identityPins = std::make_unique<IdentityPinStore>(m_session.app().preferences());
    return *m_identityPins;
}

SecureKeyStore &E2eeSession::keyStore()
{
    if (!m_keyStore)
        m_keyStore = std::make_unique<SecureKeyStore>(vaultProbeOf(m_session.app()), m_session.app().secretsPtr(),
                                                      m_session.app().preferences());
    return *m_keyStore;
}

// The AppContext owns the probe as a direct child, and later calls find it there, so sessions that
// follow one another share the same probe and its result.
VaultProbe &vaultProbeOf(AppContext &app)
{
    if (auto *existing = app.findChild<VaultProbe *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    auto *probe = new VaultProbe(app.secretsPtr());
    probe->setParent(&app);
    return *probe;
}

} // namespace crypto
