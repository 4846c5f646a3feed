/*
 * Keeps the push interface callable where isSupported() is false: init and registerTokenIfLoggedIn
 * return early, while the readiness signal, the pending payload and the stored call-decline base
 * still work. Readiness settles once through backendSettled, and a payload stays in a single slot
 * until getPendingOpenPayload takes it.
 */
#include "core/push/push_service.h"

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/base/log.h"
#include "core/base/preferences.h"
#include "core/utils/misc/prefs_put.h"

void PushService::backendSettled(bool ok)
{
    if (m_settled.isDone())
        return;
    // Stored before the signal completes, because a resumed waiter reads m_ready as its answer.
    m_ready = ok;
    m_settled.complete();
}

QCoro::Task<bool> PushService::waitForBackend()
{
    co_await m_settled.wait();
    co_return bool(m_ready);
}

QCoro::Task<> PushService::init()
{
    if (!isSupported())
        co_return;
    // Where push exists: wait for the back end, then subscribe to opened notifications.
    auto waiting = waitForBackend();
    const bool ready = co_await std::move(waiting);
    if (!ready) {
        qCInfo(lcPush).noquote() << QStringLiteral("[Push] back end unavailable: push is off for this launch");
        co_return;
    }
    qCInfo(lcPush).noquote() << QStringLiteral("[Push] init start");
}

QCoro::Task<> PushService::registerTokenIfLoggedIn()
{
    if (!isSupported())
        co_return;
}

std::optional<QString> PushService::callDeclineBaseFor(const QString &coreBaseUrl)
{
    QString base = coreBaseUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (!base.startsWith(QLatin1String("https://")))
        return std::nullopt;
    return base;
}

QCoro::Task<> PushService::registerToken()
{
    auto starting = m_callKit.start();
    co_await std::move(starting);
    // Only once the central service's clients exist; any failure is ignored.
    if (auto core = m_clients().coreApi) {
        if (const auto base = callDeclineBaseFor(core->baseUrl()))
            PrefsPut::putString(m_preferences(), QString::fromLatin1(kCallDeclineBaseKey), *base);
    }
    // No push token exists on this platform: nothing is registered.
}

void PushService::handleOpenPayload(const std::optional<Json> &data)
{
    if (!data || !data->is_object() || data->empty())
        return;
    PushPayload copy;
    for (auto it = data->begin(); it != data->end(); ++it) {
        if (it.value().is_null())
            continue;
        // Strings are kept without JSON quotes; numbers, lists and objects are stored as their
        // JSON text.
        copy.insert(QString::fromStdString(it.key()), it.value().is_string()
                                                          ? QString::fromStdString(it.value().get<std::string>())
                                                          : json::dumpText(it.value()));
    }
    // A new payload replaces one not yet taken, but one holding only nulls leaves it in place.
    if (!copy.isEmpty())
        m_pending = std::move(copy);
}

std::optional<PushPayload> PushService::getPendingOpenPayload()
{
    auto pending = std::move(m_pending);
    // Moving from an optional leaves it engaged, so without the reset the next call would still
    // report a payload.
    m_pending.reset();
    return pending;
}

QCoro::Task<> IosCallKit::start()
{
    co_return;
}

QCoro::Task<> IosCallKit::reportMuted(bool)
{
    co_return;
}
