/*
 * Prepares the local service and the program for the composer widget tests. Constructing a
 * BotServer on a started ServiceFixture points the program at the service, signs up ada, creates a
 * server with a scripted bot and makes it the current community. Tests then act through session()
 * or send plain requests with ada's token, and openDialog waits for a dialog to appear.
 */
#pragma once
// A signed-in program session against the local service, with a server that has a scripted bot,
// for the composer's widgets.
#include <QApplication>
#include <QDialog>
#include <QtTest>

#include "await.h"
#include "core/api/api_config.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/services/env.h"
#include "localsvc/localsvc_fixture.h"
#include "screens.h"
#include "test_context.h"

namespace composertest {

using namespace svctest;

struct BotServer
{
    explicit BotServer(ServiceFixture &fx)
    {
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), fx.base()}});
        testsupport::await(ApiConfig::initApiClients(fx.session.app()));
        ada = fx.signUp(QStringLiteral("ada"));
        const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                    Json{{"name", "Tea room"}, {"api_url", ""}, {"is_public", true}}, ada.access);
        api = json::text(created.body["server"]["api_url"]).value_or(QString());
        const Raw channels = request("GET", api + QStringLiteral("/channels"), std::nullopt, ada.access);
        general = json::text(channels.body["channels"][0]["id"]).value_or(QString());
        // The service knows the server by the last part of its address: one ending in "/abc" gives
        // "abc".
        botId = fx.service->addScriptedBot(api.section(QLatin1Char('/'), -1));
        fx.useSession(ada);
        testsupport::await(ApiConfig::setCurrentCommunityBaseUrl(fx.session.session(), api));
    }
    SessionContext &session() { return testsupport::app().session(); }

    Account ada;
    QString api, general, botId;
};

// The visible top-level dialog of type T, waiting for it up to `timeoutMs`.
template <typename T> T *openDialog(int timeoutMs = 5000)
{
    // Stays null when the time runs out, so callers must check it. If several dialogs match, the
    // last one visited wins.
    T *found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<T *>(w); d && d->isVisible())
                    found = d;
            for (QWidget *w : QApplication::allWidgets())
                if (auto *d = qobject_cast<T *>(w); d && d->isVisible())
                    found = d;
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

using testsupport::saveLive;

} // namespace composertest
