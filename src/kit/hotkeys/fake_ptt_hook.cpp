/*
 * Records each call before deciding its outcome, so a test sees failed calls too. A call then
 * fails by a queued failure, fails because the hook is switched off, or goes on to the shared key
 * table of WatchedKeysHook.
 */
#include "kit/hotkeys/fake_ptt_hook.h"

namespace hotkeys {

QCoro::Task<> FakePttHook::invokeMethod(QString method, Json arguments)
{
    m_calls.push_back({method, arguments});
    for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
        if (it->method == method) {
            // Copied first, since the erase destroys the entry; each queued failure thus serves
            // one call.
            const QString code = it->code;
            m_failures.erase(it);
            throw PttHookException(code, QStringLiteral("%1 failed").arg(method));
        }
    }
    if (!m_available && method == QLatin1String("register"))
        throw PttHookException(kErrorUnavailable, QStringLiteral("no global key hook"));
    auto call = WatchedKeysHook::invokeMethod(std::move(method), std::move(arguments));
    co_await std::move(call);
}

void FakePttHook::setIncoming(IncomingCall handler)
{
    // The base class catches what its receiver throws, so callProgram here needs its own copy to
    // let a refusal through.
    m_receiver = handler;
    WatchedKeysHook::setIncoming(std::move(handler));
}

void FakePttHook::callProgram(const QString &method, const Json &arguments)
{
    if (m_receiver)
        m_receiver(method, arguments);
}

QStringList FakePttHook::methods() const
{
    QStringList names;
    for (const Call &call : m_calls)
        names << call.method;
    return names;
}

} // namespace hotkeys
