#pragma once
// The own identity: one 32-byte seed (derived from the recovery phrase's entropy) from which the
// X25519 key pair and the Ed25519 public key are derived; its public blob and fingerprint.
#include <QByteArray>
#include <QString>

#include "core/crypto/envelopes.h"
#include "core/crypto/primitives.h"

namespace crypto {

constexpr int kSeedBytes = 32;
constexpr int kEntropyBytes = 16;

class Identity
{
public:
    // Raises "identity seed is N bytes, want 32".
    static Identity fromSeed(const SecretBytes &seed);

    const X25519Pair &x25519() const { return m_x25519; }
    const QByteArray &ed25519Public() const { return m_ed25519Public; }
    PeerIdentity asPeer() const { return {m_x25519.publicKey(), m_ed25519Public}; }
    QByteArray publicKeyBlob() const { return asPeer().toBytes(); }
    QString publicKeyBase64() const { return asPeer().toBase64(); }

private:
    X25519Pair m_x25519;
    QByteArray m_ed25519Public;
};

// HKDF-SHA-256(entropy, info "vebrin/ik/seed/v1", empty salt) to 32 bytes.
SecretBytes identitySeedFromPhraseEntropy(const SecretBytes &entropy);
// The first 8 bytes of SHA-256 of `bytes` as 16 lower-case hexadecimal digits.
QString identityFingerprint(const QByteArray &bytes);

} // namespace crypto
