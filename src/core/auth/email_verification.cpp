/*
 * Tracks which address still awaits confirmation and limits how often a new mail is requested.
 * start() ties refresh() to sign-in and to the app becoming active; refresh() fetches the account
 * and hands it to apply(), which sets or empties the address. Signing out runs clear(), so no
 * state passes to the next account. resend() reads the waiting address and sets the cooldown that
 * secondsLeft() counts down. The inbox lookup is a separate table search that shares none of this
 * state.
 */
#include "core/auth/email_verification.h"

#include <QGuiApplication>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/request_failure.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/services/app_mode.h"

namespace auth {

std::optional<InboxLink> inboxFor(const QString &email)
{
    // The last "@" separates the domain, because a quoted local part may contain one itself.
    const qsizetype at = email.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return std::nullopt;
    const QString domain = email.mid(at + 1).trimmed().toLower();
    struct Row
    {
        QString label;
        QString url;
        QStringList domains;
    };
    // The country-domain checks below pick Outlook and Yahoo as rows[1] and rows[2], so reordering
    // this table would return the wrong inbox.
    static const QList<Row> rows = {
        {"Gmail", "https://mail.google.com/mail/u/0/#inbox", {"gmail.com", "googlemail.com"}},
        {"Outlook", "https://outlook.live.com/mail/0/inbox", {"outlook.com", "hotmail.com", "live.com", "msn.com"}},
        {"Yahoo Mail", "https://mail.yahoo.com/d/folders/1", {"yahoo.com", "ymail.com"}},
        {"Proton Mail", "https://mail.proton.me/u/0/inbox", {"proton.me", "protonmail.com", "pm.me"}},
    };
    for (const Row &row : rows)
        if (row.domains.contains(domain))
            return InboxLink{row.label, row.url};
    // Country domains of the same services ("hotmail.co.uk", "yahoo.fr").
    const QString brand = domain.section(QLatin1Char('.'), 0, 0);
    // Just the first label is compared: "hotmail.co.uk" gives "hotmail" and the Outlook inbox,
    // while "mail.yahoo.fr" gives "mail" and no inbox.
    if (brand == QLatin1String("outlook") || brand == QLatin1String("hotmail") || brand == QLatin1String("live"))
        return InboxLink{rows[1].label, rows[1].url};
    if (brand == QLatin1String("yahoo"))
        return InboxLink{rows[2].label, rows[2].url};
    return std::nullopt;
}

// `core` is taken by value so that the coroutine frame keeps the client alive while the request
// runs.
QCoro::Task<> requestConfirmationResend(std::shared_ptr<ApiClient> core, QString email)
{
    Json body = Json::object();
    body["email"] = email.trimmed();
    auto request = core->post(QStringLiteral("/auth/resend-confirmation"), std::move(body));
    co_await std::move(request);
}

} // namespace auth

namespace {
void verificationLog(const QString &line)
{
    qCInfo(lcAuth).noquote() << QStringLiteral("[auth] ") + line;
}

QCoro::Task<Json> defaultFetchMe(std::shared_ptr<ApiClient> core)
{
    Json me = co_await core->get(QStringLiteral("/profiles/me"));
    co_return me;
}
} // namespace

// `clients` is stored and called again for each request, not once here, so a request made after a
// session switch uses the clients current at that time.
EmailVerification::EmailVerification(TokenManager &tokens, const AppModeState &mode, const Clock &clock,
                                     std::function<ApiClients &()> clients, QObject *parent)
    : QObject(parent), m_tokens(tokens), m_mode(mode), m_clock(clock),
      m_fetchMe([clients] { return defaultFetchMe(clients().coreApi); }), m_requestResend([clients](QString email) {
          return auth::requestConfirmationResend(clients().coreApi, std::move(email));
      })
{}

void EmailVerification::start()
{
    if (m_started)
        return;
    // Set before the listeners are attached; a second call would otherwise register them twice and
    // double the refreshes.
    m_started = true;
    m_tokens.authStateStream().listen(this, [this](const AuthStatus &status) {
        if (status == AuthStatus::authenticated)
            async::detach(this, refresh(), "e-mail verification refresh");
        else
            clear();
    });
    // The cast gives null when the application object is a plain QCoreApplication; the foreground
    // hook is then left out and the rest still works.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive && m_pendingEmail.value())
                async::detach(this, refresh(), "e-mail verification refresh");
        });
    // Covers a session that exists before start() runs. Should the stream report the same session
    // as well, m_refreshing drops the overlapping call.
    if (m_tokens.isAuthenticated())
        async::detach(this, refresh(), "e-mail verification refresh");
}

QCoro::Task<> EmailVerification::refresh()
{
    // A self-hosted account has no address to confirm, and the central service is off meanwhile.
    if (m_refreshing || !m_fetchMe || m_mode.offgrid())
        co_return;
    m_refreshing = true;
    // The object may be destroyed while the fetch is suspended, so the guard is tested before any
    // member is touched again.
    async::OwnerGuard guard(this);
    // A failure comes back as a value instead of an exception, so m_refreshing is reset on failure
    // too; otherwise one failed fetch would block later refreshes.
    auto task = caught([this] { return m_fetchMe(); });
    const Caught<Json> me = co_await std::move(task);
    if (!guard)
        co_return;
    m_refreshing = false;
    if (me.error) {
        verificationLog(QStringLiteral("EmailVerification: refresh failed: ") + logsafe::text(failureText(me.error)));
        co_return;
    }
    apply(*me.value);
}

void EmailVerification::apply(const Json &me)
{
    if (!me.is_object()) {
        m_pendingEmail.set(std::nullopt);
        return;
    }
    const auto flag = [&me](const char *key) -> std::optional<bool> {
        const auto it = me.find(key);
        if (it == me.end() || !it->is_boolean())
            return std::nullopt;
        return it->get<bool>();
    };
    const auto text = [&me](const char *key) -> QString {
        const auto it = me.find(key);
        if (it == me.end() || !it->is_string())
            return {};
        return json::text(*it).value_or(QString()).trimmed();
    };
    // A missing or non-boolean "email_verified" yields nullopt, which also differs from false, so
    // an address is kept waiting just for an explicit false on an account not marked as guest.
    if (flag("is_guest") == true || flag("email_verified") != false) {
        m_pendingEmail.set(std::nullopt);
        return;
    }
    // The texts are trimmed first: with "pending_email" set to " " the result is empty and "email"
    // is used instead. If both are empty, nothing waits.
    QString address = text("pending_email");
    if (address.isEmpty())
        address = text("email");
    m_pendingEmail.set(address.isEmpty() ? std::nullopt : std::optional<QString>(address));
}

void EmailVerification::clear()
{
    m_pendingEmail.set(std::nullopt);
    m_dismissed.set(false);
    m_cooldownUntil.set(std::nullopt);
}

void EmailVerification::dismiss()
{
    m_dismissed.set(true);
}

void EmailVerification::showAgain()
{
    m_dismissed.set(false);
}

QCoro::Task<> EmailVerification::resend()
{
    const std::optional<QString> email = m_pendingEmail.value();
    if (!email || !m_requestResend)
        co_return;
    const qint64 now = m_clock.nowMs();
    if (const auto until = m_cooldownUntil.value(); until && now < *until)
        co_return;
    // Because this is set before the request suspends, a second call made while the first is still
    // running returns at the check above.
    m_cooldownUntil.set(now + std::chrono::duration_cast<std::chrono::milliseconds>(kResendCooldown).count());
    auto task = m_requestResend(*email);
    // No member is used after this wait, so no owner guard is needed here.
    co_await std::move(task);
}

int EmailVerification::secondsLeft(std::optional<qint64> until, qint64 nowMs)
{
    if (!until)
        return 0;
    const qint64 left = *until - nowMs;
    // Adding 999 rounds up: 59001 ms left gives 60, 1000 gives 1, and 1 ms still gives 1, so zero
    // appears just when the cooldown is over.
    return left > 0 ? int((left + 999) / 1000) : 0;
}

int EmailVerification::secondsLeft() const
{
    return secondsLeft(m_cooldownUntil.value(), m_clock.nowMs());
}
