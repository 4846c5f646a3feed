#pragma once
// A fresh application context for a test (SessionFixture), and JWT helpers.
#include <QTemporaryDir>

#include "core/api/token_manager.h"
#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "manual_timers.h"
#include "memory_secret_store.h"
#include "test_context.h"
#ifdef VEBRIN_TEST_GUI
#include "kit/images/ui_services_app.h"
#endif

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
    Json claims = {{"sub", "user-1"}, {"exp", testsupport::app().clock().nowSecs() + seconds}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        claims[it.key()] = it.value();
    return makeJwt(claims);
}

// A fresh application context for one test, installed as the test's (testsupport::app()): an in-memory secret
// store, a preferences file in a temporary folder, the system clock and, when asked for, manual
// timers. Its token manager, trust store and session context are new; everything a test puts in
// them dies with the fixture, and the context installed before comes back. Services are replaced
// on the context itself (fx.app().ui().setImages(...), shellHooks(fx.app()).guestStarter = ...).
//
//     testsupport::SessionFixture fx({.manualTimers = true});
//     fx.tokens().init(peer.baseUrl());
//     fx.session().caches().users.put(...);
//     fx.timers->fireNext();
struct SessionFixtureOptions
{
    bool manualTimers = false; // install ManualTimers (SessionFixture::timers) in the context
};

struct SessionFixture
{
    using Options = SessionFixtureOptions;

    QTemporaryDir dir;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<Preferences> prefs;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<ManualTimers> timers;

    SessionFixture() : SessionFixture(Options{}) {}
    explicit SessionFixture(Options options)
    {
        prefs = std::make_shared<Preferences>(dir.filePath(QStringLiteral("preferences.json")));
        m_previous = &testsupport::app();
        AppContext::Options appOptions;
        appOptions.preferences = prefs;
        appOptions.secrets = secrets;
        appOptions.blobDirectory = dir.filePath(QStringLiteral("device_settings"));
        context = std::make_unique<AppContext>(appOptions);
#ifdef VEBRIN_TEST_GUI
        // The program's picture and glyph caches, as main registers them; a test may put its own in.
        installUiServices(*context);
#endif
        testsupport::setApp(context.get());
        if (options.manualTimers)
            timers = std::make_unique<ManualTimers>(); // installs itself in this test's context
    }
    ~SessionFixture()
    {
        timers.reset();
        testsupport::setApp(m_previous == context.get() ? nullptr : m_previous);
        context.reset();
    }
    SessionFixture(const SessionFixture &) = delete;
    SessionFixture &operator=(const SessionFixture &) = delete;

    AppContext &app() { return *context; }
    TokenManager &tokens() { return context->tokens(); }
    SessionContext &session() { return context->session(); }

private:
    AppContext *m_previous = nullptr;
};

} // namespace testsupport
