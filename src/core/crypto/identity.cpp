/*
 * Derives an identity's X25519 pair and Ed25519 public key from one seed through two HKDF calls,
 * and shortens hashes into printable fingerprints.
 */
#include "core/crypto/identity.h"

namespace crypto {

Identity Identity::fromSeed(const SecretBytes &seed)
{
    if (seed.size() != kSeedBytes)
        throw EnvelopeException(QStringLiteral("identity seed is ") + QString::number(seed.size()) +
                                QStringLiteral(" bytes, want ") + QString::number(kSeedBytes));
    Identity identity;
    // The two info labels keep the outputs separate although the input is the same; changing a
    // label changes the key derived from every existing seed.
    identity.m_x25519 = x25519FromSeed(hkdfSha256(seed, QByteArrayLiteral("vebrin/ik/x25519/v1"), 32));
    identity.m_ed25519Public =
        ed25519PublicKeyFromSeed(hkdfSha256(seed, QByteArrayLiteral("vebrin/ik/ed25519/v1"), 32));
    return identity;
}

SecretBytes identitySeedFromPhraseEntropy(const SecretBytes &entropy)
{
    return hkdfSha256(entropy, QByteArrayLiteral("vebrin/ik/seed/v1"), kSeedBytes);
}

QString identityFingerprint(const QByteArray &bytes)
{
    return QString::fromLatin1(sha256(bytes).left(8).toHex());
}

} // namespace crypto
