#pragma once
// Where the encryption services live. Per account (`SessionContext::e2ee()`, so it dies with the
// session and nothing of one account reaches the next): the keys API client, the identity
// pins, the seed's key store, the encryption service, the conversation keys and the message
// opener. Process-wide (a child of the AppContext): the vault probe, which
// decides once whether the OS secret store works. Each is made on first use.
#include <QObject>

#include <memory>

class AppContext;
class KeysApi;
class SessionContext;

namespace crypto {

class ConversationKeyStore;
class DmCrypto;
class E2eeService;
class IdentityPinStore;
class SecureKeyStore;
class VaultProbe;

class E2eeSession : public QObject
{
    Q_OBJECT
public:
    explicit E2eeSession(SessionContext &session);
    ~E2eeSession() override;

    KeysApi &keysApi();
    IdentityPinStore &identityPins();
    SecureKeyStore &keyStore();
    // The device's encryption state and the two readers of its unlocked identity, made together.
    E2eeService &service();
    ConversationKeyStore &conversationKeys();
    DmCrypto &dmCrypto();

private:
    SessionContext &m_session;
    std::unique_ptr<KeysApi> m_keysApi;
    std::unique_ptr<IdentityPinStore> m_identityPins;
    std::unique_ptr<SecureKeyStore> m_keyStore;
    std::unique_ptr<E2eeService> m_service;
    std::unique_ptr<ConversationKeyStore> m_conversationKeys;
    std::unique_ptr<DmCrypto> m_dmCrypto;
};

VaultProbe &vaultProbeOf(AppContext &app);

} // namespace crypto
