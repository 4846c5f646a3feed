#pragma once
// Profiles of users: a short-lived cache of other users' profiles (batched fetches, remembered
// misses, stale fallbacks), the signed-in user's own profile, and the account operations of the
// central service (edits, username, birthday, join visibility, calls, clan tag, export, deletion).
// One per session context, so nothing cached for one account is seen by the next.
#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include "core/api/request_failure.h"
#include "core/base/json_fwd.h"
#include "core/base/reactive.h"
#include "core/models/user.h"

class ApiClient;
class ApiClients;
class AppModeState;
class CacheManager;
class Clock;
class TokenManager;
class WornCosmetics;

// Profiles by user id, shared read-only with the cache: a look-up of hundreds of profiles copies
// pointers, not records.
using ProfileMap = QHash<QString, std::shared_ptr<const User>>;

enum class DeleteAccountResult {
    deleted,
    alreadyGone,
    unconfirmed,
    unauthorized,
    ownsHostedServer,
    serverError,
    unsupported
};
QString toString(DeleteAccountResult result);

enum class UsernameChangeError { taken, reserved, cooldown, invalid, unsupported, failed };
QString toString(UsernameChangeError error);

// What changeUsername raises when the change was refused or failed.
class UsernameChangeException : public std::exception
{
public:
    explicit UsernameChangeException(UsernameChangeError e) : error(e) {}
    UsernameChangeError error;
    const char *what() const noexcept override { return "username change failed"; }
};

struct ClanWearResult
{
    std::optional<QString> errorKey; // a translation key
    std::optional<User> me;
};

// The translation key for a failed clan-tag wear; `atCommunity` when the community step failed.
std::optional<QString> clanWearErrorKey(std::exception_ptr error, bool atCommunity);

class ProfileService
{
public:
    // How long a fetched profile stays fresh.
    static constexpr std::chrono::seconds kProfileFresh{30};
    // How long an id the server did not return is not asked for again.
    static constexpr std::chrono::seconds kMissFresh{120};
    // How long the batch endpoint is left alone after it answered 404 or 405.
    static constexpr std::chrono::seconds kBatchPause{600};
    static constexpr int kBatchChunk = 500; // ids per batch request
    static constexpr int kSingleGroup = 8;  // single requests in flight per getProfiles call
    static constexpr std::chrono::seconds kDeleteTimeout{90};

    // What the service reads and sends with, from its session; `owner` is that session: a reply
    // that comes after it ended is dropped.
    struct Services
    {
        ApiClients &api;
        const AppModeState &mode;
        const TokenManager &tokens;
        const Clock &clock;
        CacheManager &caches;
        WornCosmetics &cosmetics;
        QObject &owner;
    };

    // Made by its session context (SessionContext::profiles()).
    explicit ProfileService(Services services);

    // ---- other users' profiles
    // A fresh cached profile at once; else GET "/profiles/<id>", falling back to the expired
    // profile on failure. None for an invalid id, a remembered miss or a failure without stale data.
    QCoro::Task<std::optional<User>> getProfile(QString userId);
    // As getProfile, telling a definite "no such profile" (the server answered 404, or a miss is
    // remembered) apart from a failure, which may be tried again later.
    struct Lookup
    {
        std::optional<User> user;
        bool notFound = false;
        std::optional<RequestFailure> failure; // neither a profile nor a definite "none": why
    };
    QCoro::Task<Lookup> lookupProfile(QString userId);
    // Profiles of many ids (duplicates and invalid ids dropped); unresolved ids are absent.
    QCoro::Task<ProfileMap> getProfiles(QStringList userIds);
    // An entry (profile or remembered miss) exists and has not expired.
    bool hasFresh(const QString &userId) const;
    // Drop a user's profile (or all of them) here and in the session's shared users cache.
    void invalidateCache(const QString &userId);
    void invalidateAll();
    // Profiles new to the cache or whose visible presence changed.
    reactive::Broadcast<User> &updates() { return m_updates; }
    QCoro::Task<QList<User>> searchByUsername(QString username);

    // ---- own profile
    // GET "/profiles/me", remembered as the own profile; then the theme's accent is synced.
    QCoro::Task<std::optional<User>> getMyProfile();
    // The own profile as last read, only while it belongs to the signed-in user.
    std::optional<User> cachedMe() const;
    std::optional<QString> cachedMyName() const;
    const std::optional<User> &myProfile() const { return m_ownProfile; }
    QCoro::Task<std::optional<User>> updateMyProfile(std::optional<QString> displayName = std::nullopt,
                                                     std::optional<QString> avatarUrl = std::nullopt,
                                                     std::optional<QString> bio = std::nullopt);
    QCoro::Task<> syncAccentColor(QColor primary, QColor secondary);
    QCoro::Task<std::optional<User>> setBirthday(int month, int day, bool isPublic);
    QCoro::Task<std::optional<User>> removeBirthday();
    // Who may join the game being played: "friends" on any failure. The load variant answers
    // none on a failure instead, so a screen can tell it from a stored value.
    QCoro::Task<QString> joinVisibility();
    QCoro::Task<std::optional<QString>> loadJoinVisibility();
    QCoro::Task<bool> setJoinVisibility(QString value);
    // Whether calls to the user ring: true in offgrid mode and on any failure; the load variant
    // answers none on a failure.
    QCoro::Task<bool> callsEnabled();
    QCoro::Task<std::optional<bool>> loadCallsEnabled();
    QCoro::Task<bool> setCallsEnabled(bool enabled);
    // Raises UsernameChangeException on refusal or failure.
    QCoro::Task<User> changeUsername(QString username);
    QCoro::Task<ClanWearResult> wearClanWithReason(std::optional<QString> serverId = std::nullopt,
                                                   std::optional<QString> communityUrl = std::nullopt);
    QCoro::Task<std::optional<QString>> exportMyData();
    QCoro::Task<DeleteAccountResult> deleteMyAccount();

    // Tests and benchmarks: the batch pause deadline (ms since the epoch), if any.
    std::optional<qint64> batchPausedUntilMs() const { return m_batchPausedUntilMs; }

private:
    struct CacheEntry
    {
        std::shared_ptr<const User> profile; // none: a remembered miss
        qint64 expiresAtMs = 0;
    };

    std::shared_ptr<ApiClient> readClient() const;
    std::shared_ptr<ApiClient> coreClient() const;
    // In offgrid mode: the client of the self-hosted server the account is signed in to.
    std::shared_ptr<ApiClient> accountServerClient() const;
    bool offgrid() const;
    std::optional<QString> currentUserId() const;
    bool isFresh(const CacheEntry &entry) const;
    // The cached record of `user`.
    std::shared_ptr<const User> remember(const User &user);
    void rememberMiss(const QString &userId);
    QCoro::Task<bool> fetchBatch(std::shared_ptr<ApiClient> client, QStringList ids, ProfileMap *result);
    QCoro::Task<std::optional<User>> patchOwnBirthday(Json body);
    void storeOwnKeepingId(const User &user);
    // Patches one field of the signed-in user's profile and keeps the profile the server returns.
    QCoro::Task<bool> patchOwnProfile(Json body, QString name);

    Services m_services;
    QObject &m_owner;
    QHash<QString, CacheEntry> m_cache;
    std::optional<qint64> m_batchPausedUntilMs;
    std::optional<User> m_ownProfile;
    std::optional<QString> m_ownUserId;
    std::optional<QString> m_accentInFlight;
    reactive::Broadcast<User> m_updates;
};
