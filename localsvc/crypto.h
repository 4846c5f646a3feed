#pragma once
// Secrets of the local service: Argon2id password hashes, HS256 JSON Web Tokens, random
// tokens and the self-signed certificate of the TLS listener.
#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <nlohmann/json.hpp>
#include <optional>

namespace localsvc {

using Json = nlohmann::ordered_json;

namespace crypto {

QByteArray randomBytes(int count);
// `count` random bytes as unpadded base64url text.
QString randomToken(int count = 32);
QString sha256Hex(const QString &text);

// An encoded Argon2id hash ("$argon2id$v=19$...") with a fresh salt.
QString hashPassword(const QString &password);
bool verifyPassword(const QString &password, const QString &encoded);

// A signed HS256 token of `claims`.
QString signJwt(const Json &claims, const QByteArray &key);
// The claims of a token whose signature is good and which holds a text "sub" and a whole "exp"
// (the expiry is the caller's to check).
std::optional<Json> verifyJwt(const QString &token, const QByteArray &key);

struct Certificate
{
    QSslCertificate certificate;
    QSslKey key;
};
// A self-signed certificate for 127.0.0.1 and localhost, valid for ten years.
Certificate makeSelfSigned(const QString &commonName);

} // namespace crypto
} // namespace localsvc
