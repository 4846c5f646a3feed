#pragma once
// Safety numbers: a 60-digit number (two 30-digit fingerprints, smaller first) that two users
// compare out of band, and the QR payload that carries both identities.
#include <QString>

#include "core/crypto/envelopes.h"

namespace crypto {

QString userFingerprint(const PeerIdentity &identity, const QString &userId);
QString safetyNumber(const PeerIdentity &a, const QString &userIdA, const PeerIdentity &b, const QString &userIdB);
// Groups of five separated by single spaces; a last group shorter than five is dropped.
QString formatSafetyNumber(const QString &digits);
// Base64 of 01, then per participant (ordered by user id) the 65-byte blob and the 16-byte id.
// Raises "not a UUID: " for an id that is not one.
QString safetyNumberQrPayload(const PeerIdentity &a, const QString &userIdA, const PeerIdentity &b,
                              const QString &userIdB);

} // namespace crypto
