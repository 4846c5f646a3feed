/*
 * Holds the access and refresh token of the current server's session in memory, mirrors them in
 * the secret store and trades the refresh token for a new pair when the access token nears its
 * end. init, initForServer or switchServer must set the base URL and namespace first, since the
 * namespace picks the storage keys. Loading and token requests go through performRefresh, which
 * joins an exchange already under way and ends in setTokens or clearTokens. Those two change
 * memory before they await storage and publish the status last. accessTokenFor also serves other
 * servers' sessions, straight from storage.
 */
#include "core/api/token_manager.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QUrl>

#include "core/api/http.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/base/preferences.h"
#include "core/base/secret_store.h"
#include "core/boot_support/prefs_repair.h"

namespace {
constexpr auto kAccessKey = "access_token";
constexpr auto kRefreshKey = "refresh_token";
constexpr auto kMigratedKey = "token_migrated_to_secure";
constexpr qint64 kExpirySlackSecs = 60;                    // a token this close to "exp" counts as expiring
constexpr auto kRefreshTimeout = std::chrono::seconds(30); // one exchange with the server
// Shorter than kRefreshTimeout, so loadFromStorage can stop waiting while the exchange is still
// running.
constexpr auto kForegroundRefreshWait = std::chrono::seconds(4);
constexpr auto kBackoffMin = std::chrono::seconds(2);
// Both bounds apply before the jitter is added, so a real wait can reach 90 seconds.
constexpr auto kBackoffMax = std::chrono::seconds(60);

void authLog(const QString &line)
{
    qCInfo(lcAuth).noquote() << QStringLiteral("[auth] ") + line;
}
QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}
QString quoted(const QString &key)
{
    return QLatin1Char('"') + key + QLatin1Char('"');
}
// Makes a server URL with and without its final slash the same for requests and for the namespace.
// Only one slash goes: "a//" becomes "a/".
QString withoutOneTrailingSlash(const QString &url)
{
    return url.endsWith(QLatin1Char('/')) ? url.chopped(1) : url;
}

// Runs `action` under the named lock shared by all running instances. No lock is taken: the
// refresh's single-flight signal prevents overlap within the process, and instances coordinate
// through the stored tokens.
template <typename Action> auto runExclusive(const QString & /*name*/, Action action)
{
    return action();
}
} // namespace

QString toString(AuthStatus status)
{
    return status == AuthStatus::authenticated ? QStringLiteral("AuthStatus.authenticated")
                                               : QStringLiteral("AuthStatus.unauthenticated");
}

QString TokenManager::toString(RefreshOutcome outcome)
{
    switch (outcome) {
    case RefreshOutcome::refreshed:
        return QStringLiteral("_RefreshOutcome.refreshed");
    case RefreshOutcome::authFailed:
        return QStringLiteral("_RefreshOutcome.authFailed");
    case RefreshOutcome::throttled:
        return QStringLiteral("_RefreshOutcome.throttled");
    case RefreshOutcome::transient:
        break;
    }
    return QStringLiteral("_RefreshOutcome.transient");
}

// The stores come as functions and are asked for again by each operation, so a store replaced in
// the meantime is picked up by the next one.
TokenManager::TokenManager(QObject *parent, const Clock &clock,
                           std::function<std::shared_ptr<Preferences>()> preferences,
                           std::function<std::shared_ptr<SecretStore>()> secrets)
    : QObject(parent), m_clock(clock), m_preferences(std::move(preferences)), m_secrets(std::move(secrets))
{}

// ---- claims ----------------------------------------------------------------------------------

std::optional<Json> TokenManager::claimsOf(const QString &token)
{
    // A JWT has three parts separated by dots, and the middle one holds the claims. The signature
    // part is not checked here: the claims are only what the token says of itself.
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    QByteArray payload = parts[1].toLatin1();
    // Maps the standard Base64 alphabet to the URL one, so a payload in either form decodes.
    payload.replace('+', '-').replace('/', '_');
    const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::Base64UrlEncoding |
                                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // Callers look up members by name, which needs an object; any other JSON counts as no claims.
    auto value = json::parse(*decoded);
    if (!value || !value->is_object())
        return std::nullopt;
    return value;
}

// True from 60 seconds before "exp" on: at time 1000, an "exp" of 1060 is expiring and 1061 is
// not. A token without readable claims or a numeric "exp" never counts as expiring, so it is used
// until the server refuses it.
bool TokenManager::isExpiringSoon(const QString &token) const
{
    const auto claims = claimsOf(token);
    if (!claims)
        return false;
    const Json *exp = json::member(*claims, "exp");
    if (!exp || !exp->is_number())
        return false;
    // JSON may carry the time as a fraction; it is cut to whole seconds, 1060.9 to 1060.
    const qint64 expSecs = exp->is_number_float() ? qint64(exp->get<double>()) : exp->get<qint64>();
    return m_clock.nowSecs() + kExpirySlackSecs >= expSecs;
}

std::optional<QString> TokenManager::currentUserId() const
{
    if (!m_accessToken)
        return std::nullopt;
    const auto claims = claimsOf(*m_accessToken);
    // The default stands in for a missing claim, so the lookup does not throw; claimsOf has
    // already made sure of an object.
    return claims ? json::text(claims->value("sub", Json())) : std::nullopt;
}

std::optional<QString> TokenManager::currentEmail() const
{
    if (!m_accessToken)
        return std::nullopt;
    const auto claims = claimsOf(*m_accessToken);
    return claims ? json::text(claims->value("email", Json())) : std::nullopt;
}

bool TokenManager::isGuest() const
{
    if (!m_accessToken)
        return false;
    const auto claims = claimsOf(*m_accessToken);
    if (!claims)
        return false;
    const Json *guest = json::member(*claims, "guest");
    // Only a JSON true makes a guest; the number 1 or the text "true" does not.
    return guest && guest->is_boolean() && guest->get<bool>();
}

// The first 16 hex digits of the URL's SHA-256. This is part of the stored key names, so another
// hash, length or URL form would leave existing sessions unfound.
QString TokenManager::namespaceFor(const QString &url)
{
    const QByteArray digest =
        QCryptographicHash::hash(withoutOneTrailingSlash(url).toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(digest.left(16));
}

// Gives "access_token@<namespace>" for a server's session and the bare name for the core session,
// which has no namespace.
QString TokenManager::keyFor(const QString &name, const std::optional<QString> &ns)
{
    return ns ? name + QLatin1Char('@') + *ns : name;
}

// ---- session state -----------------------------------------------------------------------------

void TokenManager::init(const QString &url)
{
    m_baseUrl = withoutOneTrailingSlash(url);
    m_namespace.reset();
    // Only forgets the refresh of the previous server, without stopping it. When it ends,
    // refreshHoldingLock sees that the namespace or base URL has changed and drops its answer.
    m_refreshInFlight = {};
}

// The namespace is set after init, which resets it. Tokens in memory are not touched here; a
// caller that changes servers has to clear them, as switchServer does.
void TokenManager::initForServer(const QString &url)
{
    init(url);
    m_namespace = namespaceFor(url);
}

// Clears memory only: the stored tokens stay, and no status is published.
void TokenManager::resetToCore(const QString &url)
{
    init(url);
    m_accessToken.reset();
    m_refreshToken.reset();
    syncFromTokens();
}

// The old server's tokens are gone before the first await, so no caller can be given them for the
// new base URL. The load refreshes in the foreground, so a stale token can hold this up by the
// length of that wait.
QCoro::Task<> TokenManager::switchServer(const QString &url)
{
    initForServer(url);
    m_accessToken.reset();
    m_refreshToken.reset();
    syncFromTokens();
    co_await loadFromStorage(false);
}

// Has to follow each change of the access token or namespace, since observers see the guest flag
// and the identity only through these two values. A token without a readable "sub" gives an empty
// user id, while no token leaves the field at its default.
void TokenManager::syncFromTokens()
{
    m_isGuest.set(isGuest());
    SessionIdentity identity;
    identity.storageNamespace = m_namespace.value_or(QStringLiteral("core"));
    if (m_accessToken)
        identity.userId = currentUserId().value_or(QString());
    m_identity.set(identity);
}

void TokenManager::emitStatus(AuthStatus status)
{
    m_status.add(status);
}

// ---- storage ----------------------------------------------------------------------------------

QCoro::Task<> TokenManager::writeToken(const QString &key, const QString &value)
{
    async::OwnerGuard guard(this);
    const std::shared_ptr<SecretStore> secrets = m_secrets(); // held across the awaits
    QString error;
    try {
        co_await secrets->write(key, value);
        // A value left from an earlier failed write has to go, because readTokenSafe prefers it to
        // the store and would keep answering with the old token.
        if (guard)
            m_memoryFallback.remove(key);
        co_return;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // After a failed write the store may still hold the previous token, which the next start would
    // load as if it were current. Removing it makes that start find nothing instead.
    auto removing = caught([&] { return secrets->remove(key); });
    const auto removed = co_await std::move(removing);
    const bool staleCleared = !removed.error;
    if (removed.error)
        error += QStringLiteral("; clearing the stale entry failed too: ") + async::describe(removed.error);
    if (!guard)
        co_return;
    // A token never goes to a plain file: it stays in memory for this run only.
    m_memoryFallback.insert(key, value);
    authLog(QStringLiteral("secure write failed for ") + quoted(key) +
            QStringLiteral(", keeping it in memory for this run (staleSecureEntryCleared=") + boolText(staleCleared) +
            QStringLiteral("): ") + logsafe::text(error));
}

QCoro::Task<> TokenManager::deleteToken(const QString &key)
{
    async::OwnerGuard guard(this);
    auto removing = caught([&] { return m_secrets()->remove(key); });
    const auto removed = co_await std::move(removing);
    // A failed removal is logged and not thrown, so clearing a session still gets to the second
    // token and to the status.
    if (removed.error)
        authLog(QStringLiteral("secure delete failed for ") + quoted(key) + QStringLiteral(": ") +
                async::describe(removed.error));
    if (!guard)
        co_return;
    // The copies in memory and in the preferences go as well, since readTokenSafe can answer from
    // either and would bring the token back.
    m_memoryFallback.remove(key);
    if (!m_preferences()->remove(key))
        qCWarning(lcAuth).noquote() << QStringLiteral("[auth] an old copy of ") + quoted(key) +
                                           QStringLiteral(" in the preferences file may not have been removed");
}

// Looks in the secret store, then lets the memory copy override it, then tries the old
// preferences. `faulted` means that the answer is unknown, which is not the same as an absent
// token: loadFromStorage deletes the pair when one is absent but keeps it after a fault.
QCoro::Task<TokenManager::ReadResult> TokenManager::readTokenSafe(const QString &key)
{
    async::OwnerGuard guard(this);
    QString error;
    try {
        auto value = co_await m_secrets()->read(key);
        // Reported as a fault, not as an absent token, so that nobody concludes the session is
        // gone.
        if (!guard)
            co_return ReadResult{std::nullopt, true};
        // Present only when the last write of this key failed, so it is newer than anything in the
        // store.
        if (auto it = m_memoryFallback.constFind(key); it != m_memoryFallback.constEnd())
            value = *it;
        // Tokens of older versions stay in the preferences until the secret store took them.
        if (!value && !m_preferences()->flag(QLatin1String(kMigratedKey)))
            value = m_preferences()->string(key);
        co_return ReadResult{value, false};
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!guard)
        co_return ReadResult{std::nullopt, true};
    // Here the preferences are tried whatever the migration flag says, as the store gave no
    // answer.
    std::optional<QString> value;
    if (auto it = m_memoryFallback.constFind(key); it != m_memoryFallback.constEnd())
        value = *it;
    else
        value = m_preferences()->string(key); // written by older versions, moved out at start
    authLog(QStringLiteral("secure read failed for ") + quoted(key) + QStringLiteral(" (prefsFallback=") +
            boolText(value.has_value()) + QStringLiteral("): ") + logsafe::text(error));
    // A value found in a fallback counts as a good read; only finding nothing is passed on as a
    // fault.
    co_return ReadResult{value, !value.has_value()};
}

// Rereads the preferences file first, so changes made there by another running instance are seen.
// If that fails, the read goes on with what is loaded.
QCoro::Task<TokenManager::ReadResult> TokenManager::readTokenFresh(const QString &key)
{
    if (!m_preferences()->reload())
        authLog(QStringLiteral("prefs reload failed: the preferences file could not be read"));
    co_return co_await readTokenSafe(key);
}

// Only writes a log line; setTokens reports the session as authenticated whatever is found here.
// Lengths are logged instead of tokens, with -1 for a missing one. A token held only in memory
// also counts as found, because the read goes through readTokenSafe.
QCoro::Task<> TokenManager::verifyPersisted()
{
    async::OwnerGuard guard(this);
    const auto ns = m_namespace;
    try {
        const auto access = co_await readTokenSafe(keyFor(QLatin1String(kAccessKey), ns));
        if (!guard)
            co_return;
        const auto refresh = co_await readTokenSafe(keyFor(QLatin1String(kRefreshKey), ns));
        if (!guard)
            co_return;
        const auto len = [](const ReadResult &r) { return r.value ? r.value->size() : qsizetype(-1); };
        authLog(QStringLiteral("write verify: access=") + QString::number(len(access)) + QStringLiteral(" refresh=") +
                QString::number(len(refresh)) + QStringLiteral(" threw=") +
                boolText(access.faulted || refresh.faulted) + QStringLiteral(" ok=") +
                boolText(access.value && refresh.value) + QStringLiteral(" (secure=true ns=") +
                ns.value_or(QStringLiteral("core")) + QLatin1Char(')'));
    } catch (const std::exception &e) {
        authLog(QStringLiteral("write verify failed: ") + logsafe::text(QString::fromUtf8(e.what())));
    }
}

// Moves the core session's tokens in an order that can be repeated: write them to the secret
// store, remove them from the file, remove them from its backup, set the flag. A failure at any
// step leaves the flag unset, so the next core load tries again; tokens already removed from the
// file are then skipped.
QCoro::Task<> TokenManager::migrateFromPrefs()
{
    // Held for the whole migration: the store may be replaced while a write is awaited.
    const auto prefsHolder = m_preferences();
    auto &prefs = *prefsHolder;
    const std::shared_ptr<SecretStore> secrets = m_secrets();
    if (prefs.flag(QLatin1String(kMigratedKey)))
        co_return;
    QString error;
    try {
        for (const char *name : {kAccessKey, kRefreshKey}) {
            const QString key = QLatin1String(name);
            if (const auto value = prefs.string(key))
                co_await secrets->write(key, *value);
        }
        if (!prefs.remove(QLatin1String(kAccessKey)) || !prefs.remove(QLatin1String(kRefreshKey)))
            throw std::runtime_error("the preferences file could not be written");
        // The backup beside the file holds them too; the move is done once that copy is gone.
        if (!prefs_repair::removeFromBackup(prefs.filePath(), {QLatin1String(kAccessKey), QLatin1String(kRefreshKey)}))
            throw std::runtime_error("the preferences backup could not be written");
        // Has to be last: once it is set, a normal read no longer looks in the preferences, and
        // the migration does not run again.
        if (!prefs.setValue(QLatin1String(kMigratedKey), true))
            throw std::runtime_error("the preferences file could not be written");
        co_return;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    authLog(QStringLiteral("prefs->secure migration deferred: ") + logsafe::text(error));
}

// Ends in one of four ways: a fault publishes unauthenticated and keeps what is stored, a missing
// token clears the pair, a token still valid publishes authenticated, and a stale one starts a
// refresh.
QCoro::Task<> TokenManager::loadFromStorage(bool refreshInBackground)
{
    authLog(QStringLiteral("loadFromStorage: start (ns=") + m_namespace.value_or(QStringLiteral("core")) +
            QStringLiteral(" base=") + logsafe::url(m_baseUrl.value_or(QStringLiteral("unset"))) + QLatin1Char(')'));
    async::OwnerGuard guard(this);
    m_readingStorage.set(true);
    // The old preferences used the bare key names, which belong to the core session, so a server's
    // session has nothing to move.
    if (!m_namespace)
        co_await migrateFromPrefs();
    if (!guard)
        co_return;

    const auto access = co_await readTokenSafe(keyFor(QLatin1String(kAccessKey), m_namespace));
    if (!guard)
        co_return;
    const auto refresh = co_await readTokenSafe(keyFor(QLatin1String(kRefreshKey), m_namespace));
    if (!guard)
        co_return;
    m_readingStorage.set(false);
    // Must come before the test for missing tokens: a store that could not be read would otherwise
    // pass for an empty one, and clearTokens would delete a good session.
    if (access.faulted || refresh.faulted) {
        authLog(QStringLiteral("storage read faulted (access=") + boolText(access.faulted) +
                QStringLiteral(" refresh=") + boolText(refresh.faulted) +
                QStringLiteral(") — keeping stored tokens, showing login"));
        emitStatus(AuthStatus::unauthenticated);
        co_return;
    }
    // Half a pair is not kept: without the refresh token the session could not be renewed.
    if (!access.value || !refresh.value) {
        co_await clearTokens(QStringLiteral("no stored tokens (access=") + boolText(access.value.has_value()) +
                             QStringLiteral(" refresh=") + boolText(refresh.value.has_value()) + QLatin1Char(')'));
        co_return;
    }
    m_accessToken = access.value;
    m_refreshToken = refresh.value;
    syncFromTokens();
    if (!isExpiringSoon(*m_accessToken)) {
        authLog(QStringLiteral("loadFromStorage: restored, access token still valid"));
        emitStatus(AuthStatus::authenticated);
        co_return;
    }

    authLog(QStringLiteral("loadFromStorage: access token stale, refreshing") +
            (refreshInBackground ? QStringLiteral(" in the background") : QString()));
    auto refreshTask = async::SharedTask<RefreshOutcome>::start(performRefresh());
    if (refreshInBackground) {
        // The user is let in with the stale token at once. If the server then refuses the refresh,
        // clearTokens publishes unauthenticated later on.
        emitStatus(AuthStatus::authenticated);
        // Bound to this manager: a refresh that ends after it is gone reports nothing.
        async::detach(
            this,
            [](async::SharedTask<RefreshOutcome> task) -> QCoro::Task<> {
                try {
                    const auto outcome = co_await task.result();
                    authLog(QStringLiteral("loadFromStorage: background refresh done (") + toString(outcome) +
                            QLatin1Char(')'));
                } catch (const std::exception &e) {
                    authLog(QStringLiteral("loadFromStorage: background refresh failed: ") +
                            logsafe::text(QString::fromUtf8(e.what())));
                }
            }(refreshTask),
            "background token refresh");
        co_return;
    }
    // Stands when the wait runs out before the refresh has ended.
    RefreshOutcome outcome = RefreshOutcome::transient;
    const auto finished = co_await async::withTimeout(refreshTask, kForegroundRefreshWait);
    if (!guard)
        co_return;
    if (finished)
        outcome = *finished;
    // After authFailed, clearTokens has already published unauthenticated. Every other outcome, a
    // passed wait included, keeps the user signed in with the tokens held, so being offline at
    // start does not sign anyone out.
    if (outcome != RefreshOutcome::authFailed) {
        authLog(QStringLiteral("loadFromStorage: restored via refresh (") + toString(outcome) + QLatin1Char(')'));
        emitStatus(AuthStatus::authenticated);
    }
}

// Memory changes before the first await, so requests use the new pair while storage is still being
// written. `refresh` is read after an await, so both arguments must live until the task ends. A
// failed write does not stop the sign-in, since writeToken then keeps the token in memory.
QCoro::Task<> TokenManager::setTokens(const QString &access, const QString &refresh)
{
    m_accessToken = access;
    m_refreshToken = refresh;
    // A working pair ends any backoff, so the next refresh may go out at once.
    m_throttledAttempts = 0;
    m_refreshNotBeforeMs.reset();
    syncFromTokens();
    async::OwnerGuard guard(this);
    // Copied before the awaits: a server switch between the two writes must not file the second
    // token under the other server's key.
    const auto ns = m_namespace;
    co_await writeToken(keyFor(QLatin1String(kAccessKey), ns), access);
    if (!guard)
        co_return;
    co_await writeToken(keyFor(QLatin1String(kRefreshKey), ns), refresh);
    if (!guard)
        co_return;
    co_await verifyPersisted();
    if (!guard)
        co_return;
    emitStatus(AuthStatus::authenticated);
}

// Forgets the session in memory at once and then deletes both stored tokens. Observers see the
// identity change first and the status only after the deletions.
QCoro::Task<> TokenManager::clearTokens(const QString &reason)
{
    authLog(QStringLiteral("clearing session (reason=") + reason + QLatin1Char(')'));
    m_accessToken.reset();
    m_refreshToken.reset();
    m_refreshInFlight = {};
    m_throttledAttempts = 0;
    m_refreshNotBeforeMs.reset();
    syncFromTokens();
    async::OwnerGuard guard(this);
    const auto ns = m_namespace;
    co_await deleteToken(keyFor(QLatin1String(kAccessKey), ns));
    if (!guard)
        co_return;
    co_await deleteToken(keyFor(QLatin1String(kRefreshKey), ns));
    if (!guard)
        co_return;
    emitStatus(AuthStatus::unauthenticated);
}

// Signs out of a server by URL, whether or not it is the current one. Another server's session
// only loses its stored pair.
QCoro::Task<> TokenManager::clearTokensFor(const QString &url)
{
    async::OwnerGuard guard(this);
    const QString ns = namespaceFor(url);
    co_await deleteToken(keyFor(QLatin1String(kAccessKey), ns));
    if (!guard)
        co_return;
    co_await deleteToken(keyFor(QLatin1String(kRefreshKey), ns));
    if (!guard)
        co_return;
    // Compared after the deletions, because the current server may have changed while they ran.
    if (m_namespace == ns) {
        m_accessToken.reset();
        m_refreshToken.reset();
        m_refreshInFlight = {};
        syncFromTokens();
        emitStatus(AuthStatus::unauthenticated);
    }
}

// ---- refresh ----------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> TokenManager::getValidAccessToken()
{
    if (!m_accessToken || !m_refreshToken)
        co_return std::nullopt;
    if (isExpiringSoon(*m_accessToken)) {
        async::OwnerGuard guard(this);
        const RefreshOutcome outcome = co_await performRefresh();
        // A transient outcome falls through and hands out the token held. It may still be good for
        // the rest of the 60 seconds, and if it is not, the server's refusal tells the caller.
        if (!guard || outcome == RefreshOutcome::authFailed)
            co_return std::nullopt;
    }
    co_return std::optional<QString>(m_accessToken); // a copy: co_return of an lvalue moves from it
}

// Refreshes without looking at the expiry. A transient failure or a running backoff still returns
// the current token, so an answer here does not prove that the token is new.
QCoro::Task<std::optional<QString>> TokenManager::refreshAccessToken()
{
    async::OwnerGuard guard(this);
    const RefreshOutcome outcome = co_await performRefresh();
    if (!guard || outcome == RefreshOutcome::authFailed)
        co_return std::nullopt;
    co_return std::optional<QString>(m_accessToken); // a copy: co_return of an lvalue moves from it
}

// The current server goes through the normal refresh with its shared state. For any other server
// the stored access token is used while it lasts, and otherwise its stored refresh token is
// exchanged; `force` skips the stored access token.
QCoro::Task<std::optional<QString>> TokenManager::accessTokenFor(const QString &rawUrl, bool force)
{
    const QString url = withoutOneTrailingSlash(rawUrl);
    if (url.isEmpty())
        co_return std::nullopt;
    const QString ns = namespaceFor(url);
    if (m_namespace == ns) {
        // (co_await inside a conditional expression is miscompiled by GCC 12.)
        if (force)
            co_return co_await refreshAccessToken();
        co_return co_await getValidAccessToken();
    }
    if (!force) {
        const auto stored = co_await readTokenSafe(keyFor(QLatin1String(kAccessKey), ns));
        if (stored.value && !isExpiringSoon(*stored.value))
            co_return stored.value;
    }
    auto it = m_sideRefreshes.find(ns);
    // Calls for the same server share one exchange, so the same refresh token is not sent twice at
    // once. A finished task is replaced, not reused.
    if (it == m_sideRefreshes.end() || it->isDone()) {
        auto task = async::SharedTask<std::optional<QString>>::start(refreshSideSession(url, ns));
        // It ended without suspending, so nobody else can join it and it need not be entered.
        if (task.isDone())
            co_return co_await task.result();
        it = m_sideRefreshes.insert(ns, task);
    }
    auto task = *it;
    async::OwnerGuard guard(this);
    // Keeps the exception for later, so that the entry is removed before it is thrown on.
    auto waiting = caught(task.result());
    const Caught<std::optional<QString>> token = co_await std::move(waiting);
    if (!guard)
        co_return std::nullopt;
    // Every waiting caller gets here. The first removes the entry, and a later one may find a
    // newer refresh in its place, which must stay.
    if (auto again = m_sideRefreshes.find(ns); again != m_sideRefreshes.end() && again->sameAs(task))
        m_sideRefreshes.erase(again);
    if (token.error)
        std::rethrow_exception(token.error);
    co_return *token.value;
}

// Doubles from 2 seconds per attempt: 2, 4, 8, 16, 32, and then 64 cut to 60. A server's hint
// replaces the doubling but keeps the same bounds, so 120 seconds becomes 60. Up to half of the
// base is added at random, so attempt 3 waits 8 to 12 seconds and clients throttled together do
// not all return together.
std::chrono::milliseconds TokenManager::refreshBackoff(qint64 attempt, std::optional<std::chrono::seconds> retryAfter)
{
    using namespace std::chrono;
    milliseconds base;
    if (retryAfter) {
        base = *retryAfter;
    } else {
        // Limits the shift as well, so a long run of attempts cannot overflow it.
        const qint64 e = std::clamp<qint64>(attempt - 1, 0, 5);
        base = kBackoffMin * (qint64(1) << e);
    }
    base = std::clamp<milliseconds>(base, kBackoffMin, kBackoffMax);
    std::uniform_int_distribution<qint64> jitter(0, base.count() / 2);
    return base + milliseconds(jitter(m_jitter));
}

// Lets callers share one refresh and respects the backoff. A missing URL or refresh token is
// transient, not authFailed, because no server has refused anything.
QCoro::Task<TokenManager::RefreshOutcome> TokenManager::performRefresh()
{
    if (!m_baseUrl || m_baseUrl->isEmpty() || !m_refreshToken)
        co_return RefreshOutcome::transient;
    async::OwnerGuard guard(this);
    if (m_refreshInFlight.isValid() && !m_refreshInFlight.isDone()) {
        // Its outcome, failure included, is handled by the call that started it.
        auto inFlight = m_refreshInFlight;
        co_await inFlight.settled();
        if (!guard)
            co_return RefreshOutcome::transient;
        // Judged by what is left in memory: a refused refresh has cleared the token, which a
        // joining call sees as transient. In turn, refreshed here says only that a token is held,
        // even if the exchange itself came to nothing.
        co_return m_accessToken ? RefreshOutcome::refreshed : RefreshOutcome::transient;
    }
    // Applies to forced refreshes too; nothing is sent until the time set after the last 429 has
    // passed.
    if (m_refreshNotBeforeMs && m_clock.nowMs() < *m_refreshNotBeforeMs)
        co_return RefreshOutcome::transient;

    const QString lockName = QStringLiteral("vebrin-auth-refresh-") + m_namespace.value_or(QStringLiteral("core"));
    auto task =
        runExclusive(lockName, [this] { return async::SharedTask<RefreshOutcome>::start(refreshHoldingLock()); });
    // A task that ended without suspending is not kept, since there is nothing left to join.
    if (!task.isDone())
        m_refreshInFlight = task;
    auto waiting = caught(task.result());
    const Caught<RefreshOutcome> outcome = co_await std::move(waiting);
    if (!guard)
        co_return RefreshOutcome::transient;
    // A sign-out or server switch may have emptied this slot and a later call filled it again, so
    // only its own task is removed.
    if (m_refreshInFlight.sameAs(task))
        m_refreshInFlight = {};
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return *outcome.value;
}

// A stored refresh token that differs from the one in memory means that another running instance
// has refreshed. Answers true only if the access token beside it is usable as well, which saves
// the exchange.
QCoro::Task<bool> TokenManager::adoptNewerStoredSession()
{
    async::OwnerGuard guard(this);
    const auto storedRefresh = co_await readTokenFresh(keyFor(QLatin1String(kRefreshKey), m_namespace));
    if (!guard)
        co_return false;
    if (storedRefresh.faulted || !storedRefresh.value || storedRefresh.value == m_refreshToken)
        co_return false;
    // Taken even when the stored access token turns out stale, so that the exchange that follows
    // sends the newer refresh token.
    m_refreshToken = storedRefresh.value;
    const auto storedAccess = co_await readTokenFresh(keyFor(QLatin1String(kAccessKey), m_namespace));
    if (!guard)
        co_return false;
    if (storedAccess.value && !isExpiringSoon(*storedAccess.value)) {
        m_accessToken = storedAccess.value;
        syncFromTokens();
        authLog(QStringLiteral("adopted a session another tab refreshed"));
        co_return true;
    }
    co_return false;
}

// First looks for a session stored by another instance, then makes the exchange and acts on its
// outcome. Throttling is reported to callers as transient; the backoff fields carry the rest.
QCoro::Task<TokenManager::RefreshOutcome> TokenManager::refreshHoldingLock()
{
    // Every step below may resume after the manager is gone (a background refresh outlives a
    // sign-out of the whole context): the guard is checked after each co_await.
    async::OwnerGuard guard(this);
    // Kept to notice a server switch during the awaits below.
    const auto ns = m_namespace;
    const auto base = m_baseUrl;
    const bool adopted = co_await adoptNewerStoredSession();
    if (!guard)
        co_return RefreshOutcome::transient;
    if (adopted)
        co_return RefreshOutcome::refreshed;
    // Tested again because a sign-out may have run during the await above.
    if (!m_refreshToken)
        co_return RefreshOutcome::transient;
    const QString sent = *m_refreshToken;
    const Exchange result = co_await exchange(base.value_or(QString()), sent);
    // The answer belongs to the server that was asked. After a switch, setTokens would store it
    // under the new server's keys, and a 401 would clear the wrong session.
    if (!guard || m_namespace != ns || m_baseUrl != base)
        co_return RefreshOutcome::transient;

    switch (result.outcome) {
    case RefreshOutcome::authFailed: {
        const auto storedRefresh = co_await readTokenFresh(keyFor(QLatin1String(kRefreshKey), m_namespace));
        if (!guard)
            co_return RefreshOutcome::transient;
        // A 401 for a token that is no longer the stored one says nothing about the newer session,
        // so that session is adopted instead of cleared. The outcome is transient because the
        // adopted access token has not been checked for expiry.
        if (storedRefresh.value && *storedRefresh.value != sent) {
            m_refreshToken = storedRefresh.value;
            const auto storedAccess = co_await readTokenFresh(keyFor(QLatin1String(kAccessKey), m_namespace));
            if (!guard)
                co_return RefreshOutcome::transient;
            if (storedAccess.value)
                m_accessToken = storedAccess.value;
            syncFromTokens();
            authLog(QStringLiteral("refresh refused for a token another tab replaced; adopted the stored session"));
            co_return RefreshOutcome::transient;
        }
        co_await clearTokens(QStringLiteral("refresh rejected (401)"));
        if (!guard)
            co_return RefreshOutcome::transient;
        co_return RefreshOutcome::authFailed;
    }
    case RefreshOutcome::throttled: {
        ++m_throttledAttempts;
        const auto wait = refreshBackoff(m_throttledAttempts, result.retryHint);
        // performRefresh tests this time before each new exchange; setTokens and clearTokens
        // remove it.
        m_refreshNotBeforeMs = m_clock.nowMs() + wait.count();
        authLog(QStringLiteral("refresh throttled (429), backing off ") + QString::number(wait.count() / 1000) +
                QStringLiteral("s (attempt ") + QString::number(m_throttledAttempts) + QLatin1Char(')'));
        co_return RefreshOutcome::transient;
    }
    case RefreshOutcome::refreshed:
        if (result.access && result.refresh) {
            co_await setTokens(*result.access, *result.refresh);
            if (!guard)
                co_return RefreshOutcome::transient;
            co_return RefreshOutcome::refreshed;
        }
        break;
    case RefreshOutcome::transient:
        break;
    }
    co_return RefreshOutcome::transient;
}

// One POST with a client of its own, which lives in the coroutine until the reply is in. Only 200
// with both tokens, 401 and 429 set an outcome; any other answer returns the Exchange as it was
// constructed.
QCoro::Task<TokenManager::Exchange> TokenManager::exchange(QString baseUrl, QString refreshToken)
{
    Exchange out;
    std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
    QNetworkRequest request(QUrl(baseUrl + QStringLiteral("/auth/refresh")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray body = json::dump(Json{{"refresh_token", refreshToken}});
    const http::Result reply =
        co_await http::send(client.get(), request, QByteArrayLiteral("POST"), body, kRefreshTimeout);
    if (!reply.ok())
        co_return out;
    if (reply.status == 200) {
        const auto replyJson = json::parse(reply.body);
        if (replyJson && replyJson->is_object()) {
            const auto access = json::text(replyJson->value("access_token", Json()));
            const auto refresh = json::text(replyJson->value("refresh_token", Json()));
            // One token alone is not accepted, since storing it would mix an old and a new pair.
            if (access && refresh) {
                out.outcome = RefreshOutcome::refreshed;
                out.access = access;
                out.refresh = refresh;
            }
        }
    } else if (reply.status == 401) {
        out.outcome = RefreshOutcome::authFailed;
    } else if (reply.status == 429) {
        out.outcome = RefreshOutcome::throttled;
        bool ok = false;
        // Reads the header as whole seconds. A date, zero or a negative number gives no hint, and
        // refreshBackoff then uses its doubling.
        const qint64 secs = reply.header("retry-after").trimmed().toLongLong(&ok);
        if (ok && secs > 0)
            out.retryHint = std::chrono::seconds(secs);
    }
    co_return out;
}

// Renews another server's session from storage alone; the current session's tokens, identity and
// status are left as they are.
QCoro::Task<std::optional<QString>> TokenManager::refreshSideSession(QString url, QString ns)
{
    const auto stored = co_await readTokenSafe(keyFor(QLatin1String(kRefreshKey), ns));
    if (!stored.value)
        co_return std::nullopt;
    const Exchange result = co_await exchange(url, *stored.value);
    // With the refused pair deleted, the next call finds no refresh token and ends without asking
    // the server.
    if (result.outcome == RefreshOutcome::authFailed) {
        co_await deleteToken(keyFor(QLatin1String(kAccessKey), ns));
        co_await deleteToken(keyFor(QLatin1String(kRefreshKey), ns));
        co_return std::nullopt;
    }
    if (result.outcome == RefreshOutcome::refreshed && result.access && result.refresh) {
        // Both tokens are stored before the new one is returned, so the next call for this server
        // finds it there.
        co_await writeToken(keyFor(QLatin1String(kAccessKey), ns), *result.access);
        co_await writeToken(keyFor(QLatin1String(kRefreshKey), ns), *result.refresh);
        co_return result.access;
    }
    // Throttling and passing failures leave the stored pair for a later try.
    co_return std::nullopt;
}
