#pragma once
// Mobile push and the phone's system call screen. Neither has a back end on this desktop
// platform: both keep their whole interface so the rest of the program calls them unchanged, but
// nothing arrives through them. The work done here is storing the call-decline base and keeping
// the (always empty) pending notification payload.
#include <QHash>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/base/async.h"
#include "core/base/json.h"
#include "core/base/reactive.h"

using PushPayload = QHash<QString, QString>;

class ApiClients;
class Preferences;

// The call-kit bridge of platforms that have one; here its steps do nothing and its streams stay
// silent. Each push service holds its own.
class IosCallKit
{
public:
    QCoro::Task<> start();
    QCoro::Task<> reportMuted(bool muted);

    reactive::Broadcast<QHash<QString, QString>> &answers() { return m_answers; }
    reactive::Broadcast<QHash<QString, QString>> &hangups() { return m_hangups; }
    reactive::Broadcast<bool> &mutes() { return m_mutes; }

private:
    reactive::Broadcast<QHash<QString, QString>> m_answers;
    reactive::Broadcast<QHash<QString, QString>> m_hangups;
    reactive::Broadcast<bool> m_mutes;
};

// One per application context (AppContext::push()). It reads the current session's clients and
// stores in the preferences through the hooks it is given (both change over time).
class PushService
{
public:
    static constexpr auto kCallDeclineBaseKey = "call_decline_base";

    PushService(std::function<ApiClients &()> clients, std::function<Preferences &()> preferences)
        : m_clients(std::move(clients)), m_preferences(std::move(preferences))
    {}
    PushService(const PushService &) = delete;
    PushService &operator=(const PushService &) = delete;

    // Push is supported on mobile platforms only.
    static bool isSupported() { return false; }

    // Completes the back-end readiness with `ok` the first time; later calls are ignored.
    void backendSettled(bool ok);
    // The boot's call: no push back end in this launch (backendSettled(false)).
    void markUnavailable() { backendSettled(false); }
    // The last settled readiness (false until settled).
    bool backendReady() const { return m_ready; }
    bool backendIsSettled() const { return m_settled.isDone(); }
    // Waits for the readiness to settle and gives it.
    QCoro::Task<bool> waitForBackend();

    // Unsupported here: return at once.
    QCoro::Task<> init();
    QCoro::Task<> registerTokenIfLoggedIn();
    // Starts the call kit, stores the call-decline base and registers no token (called when the
    // user saves another language).
    QCoro::Task<> registerToken();

    // Keeps the text form of every entry whose value is not null; an empty result changes nothing.
    void handleOpenPayload(const std::optional<Json> &data);
    // The pending payload, cleared by the call.
    std::optional<PushPayload> getPendingOpenPayload();

    // The central service's base URL without trailing slashes, when it starts with "https://".
    static std::optional<QString> callDeclineBaseFor(const QString &coreBaseUrl);

    IosCallKit &callKit() { return m_callKit; }

private:
    std::function<ApiClients &()> m_clients;
    std::function<Preferences &()> m_preferences;
    IosCallKit m_callKit;
    std::optional<PushPayload> m_pending;
    async::CompletionSignal m_settled;
    bool m_ready = false;
};

// The bridge to a system call screen; inert here: its streams never emit.
