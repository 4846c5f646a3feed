#pragma once
// Whether the signed-in account still has to confirm its e-mail address: the address waiting for
// confirmation (read from the account when a session starts and when the app comes back to the
// foreground, or handed over by a sign-in answer), whether the user hid the banner for now, and
// the one-minute cooldown between confirmation mails. One per application context.
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/json.h"
#include "core/base/reactive.h"

class ApiClient;
class ApiClients;
class AppModeState;
class Clock;
class TokenManager;

namespace auth {
// A webmail inbox: the provider's name and the address of its inbox page.
struct InboxLink
{
    QString label;
    QString url;
    bool operator==(const InboxLink &) const = default;
};
// The inbox of the large webmail services an address belongs to, or none.
std::optional<InboxLink> inboxFor(const QString &email);

// POST "/auth/resend-confirmation" {"email"} on the central service's client `core`; refusals and
// transport failures reach the caller as ApiException and NetworkException.
QCoro::Task<> requestConfirmationResend(std::shared_ptr<ApiClient> core, QString email);
} // namespace auth

class EmailVerification : public QObject
{
    Q_OBJECT
public:
    using FetchMe = std::function<QCoro::Task<Json>()>;
    using RequestResend = std::function<QCoro::Task<>(QString email)>;

    static constexpr std::chrono::seconds kResendCooldown{60};

    // Follows `tokens`' sign-in and asks the central service of the clients `clients` gives (those
    // of the session signed in now); nothing while `mode` is offgrid. The cooldown runs on `clock`.
    EmailVerification(TokenManager &tokens, const AppModeState &mode, const Clock &clock,
                      std::function<ApiClients &()> clients, QObject *parent = nullptr);

    reactive::ValueNotifier<std::optional<QString>> &pendingEmail() { return m_pendingEmail; }
    reactive::ValueNotifier<bool> &dismissed() { return m_dismissed; }
    // Milliseconds since the epoch before which no confirmation mail is asked for.
    reactive::ValueNotifier<std::optional<qint64>> &resendCooldownUntil() { return m_cooldownUntil; }
    // True while the banner has something to show: an address waits and it was not hidden.
    bool bannerVisible() const { return m_pendingEmail.value().has_value() && !m_dismissed.value(); }

    // Once: follows the session (signed in: refresh; otherwise clear) and the app's return to the
    // foreground (refresh while an address waits); refreshes at once when a session exists.
    void start();
    // Reads the account and applies it; one at a time (a call during a refresh returns at once).
    // A failure is logged and changes nothing.
    QCoro::Task<> refresh();
    // Sets the waiting address from an account ("/profiles/me" or a sign-in answer's "user").
    void apply(const Json &me);
    void clear();
    void dismiss();
    void showAgain();
    // Asks for a new confirmation mail unless the cooldown runs; the cooldown starts before the
    // request, so a failed one counts too. The request's failure reaches the caller.
    QCoro::Task<> resend();
    // Whole seconds left of the cooldown at `nowMs`, rounded up (0 when none).
    static int secondsLeft(std::optional<qint64> until, qint64 nowMs);
    int secondsLeft() const;

    void setFetchMe(FetchMe fetchMe) { m_fetchMe = std::move(fetchMe); }
    void setRequestResend(RequestResend requestResend) { m_requestResend = std::move(requestResend); }

private:
    TokenManager &m_tokens;
    const AppModeState &m_mode;
    const Clock &m_clock;
    reactive::ValueNotifier<std::optional<QString>> m_pendingEmail;
    reactive::ValueNotifier<bool> m_dismissed{false};
    reactive::ValueNotifier<std::optional<qint64>> m_cooldownUntil;
    FetchMe m_fetchMe;
    RequestResend m_requestResend;
    bool m_refreshing = false;
    bool m_started = false;
};
