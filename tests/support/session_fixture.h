#pragma once
// A fresh session for one test: an in-memory secret store, a preferences file in a temporary
// folder, a new TokenManager and the system clock. Undone when the fixture dies.
#include <QTemporaryDir>

#include "core/api/token_manager.h"
#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/base/preferences.h"
#include "memory_secret_store.h"

namespace testsupport {

// A JWT with the given claims (the signature is not checked by the client).
inline QString makeJwt(const Json &claims)
{
    const auto part = [](const QByteArray &bytes) {
        return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(part(R"({"alg":"HS256","typ":"JWT"})") + '.' + part(json::dump(claims)) + '.' +
                               part("signature"));
}

// A token whose "exp" lies `seconds` from now (by the Clock), with extra claims merged in.
inline QString jwtExpiringIn(qint64 seconds, Json extra = Json::object())
{
    Json claims = {{"sub", "user-1"}, {"exp", Clock::nowSecs() + seconds}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        claims[it.key()] = it.value();
    return makeJwt(claims);
}

struct SessionFixture
{
    QTemporaryDir dir;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<Preferences> prefs;

    SessionFixture()
    {
        prefs = std::make_shared<Preferences>(dir.filePath(QStringLiteral("preferences.json")));
        SecretStore::setInstance(secrets);
        Preferences::setInstance(prefs);
        Clock::setForTesting({});
        TokenManager::resetForTesting();
    }
    ~SessionFixture()
    {
        TokenManager::resetForTesting();
        Clock::setForTesting({});
        SecretStore::setInstance(nullptr);
        Preferences::setInstance(nullptr);
    }
};

} // namespace testsupport
