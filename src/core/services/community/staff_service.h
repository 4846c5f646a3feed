#pragma once
// The operator's staff actions on the central service ("/admin/...") with their result keys, and
// the audit log of a community server (the one each call names). One each per session context
// (SessionContext::staff(), SessionContext::auditLog()).
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

#include "core/api/request_failure.h"
#include "core/models/audit_log.h"
#include "core/models/staff_user.h"
#include "core/models/user.h"

struct CommunityTarget;
class ApiClients;
class ProfileService;
class TokenManager;

struct StaffResult
{
    bool ok = false;
    QString key; // translation key of the message to show
};
StaffResult staffResultFromError(std::exception_ptr error);

class StaffService
{
public:
    StaffService(ApiClients &api, TokenManager &tokens) : m_api(api), m_tokens(tokens) {}

    // None when unknown (a failure other than a refusal).
    QCoro::Task<std::optional<bool>> amIStaff();
    // The session's staff flag: asked once (amIStaff; unknown counts as no, and is not asked
    // again while the session lasts, which is one sign-in), then held.
    QCoro::Task<bool> isStaff();
    // The flag as held: none before the first answer.
    std::optional<bool> knownStaff() const { return *m_staff; }
    QCoro::Task<std::optional<StaffUser>> loadUser(QString userId);
    QCoro::Task<StaffResult> setUserBan(QString userId, bool banned, QString reason);
    QCoro::Task<StaffResult> setServerListingBan(QString serverId, bool banned, QString reason);
    QCoro::Task<StaffResult> setBotListingBan(QString botId, bool banned, QString reason);
    QCoro::Task<StaffResult> resetDisplayName(QString userId);
    QCoro::Task<StaffResult> resetAvatar(QString userId);

private:
    ApiClients &m_api;
    TokenManager &m_tokens;
    // Shared with a check under way, which may answer after the session (and this) ended.
    std::shared_ptr<std::optional<bool>> m_staff = std::make_shared<std::optional<bool>>();
};

enum class AuditLogFailure { forbidden, needsUpdate, failed };
QString toString(AuditLogFailure failure);
// The translation key the audit log view shows for a failure.
QString auditLogFailureKey(AuditLogFailure failure);

class AuditLogException : public std::exception
{
public:
    explicit AuditLogException(AuditLogFailure f);
    AuditLogFailure failure;
    QString toString() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

class AuditLogService
{
public:
    static constexpr int kPageSize = 50;

    // `owner` is the session: a profile load that outlives it answers a failure.
    AuditLogService(ApiClients &api, ProfileService &profiles, QObject &owner)
        : m_api(api), m_profiles(profiles), m_owner(owner)
    {}

    // One page, newest first; `before` is the previous page's nextBefore. Raises AuditLogException.
    QCoro::Task<AuditPage> fetchPage(const CommunityTarget &target, std::optional<QString> before = std::nullopt);
    // Profiles of the actors (an id without a profile is left out), or the failure of their load
    // (with the profiles read before it).
    QCoro::Task<ListLoad<User>> profiles(QStringList userIds);

private:
    ApiClients &m_api;
    ProfileService &m_profiles;
    QObject &m_owner;
};
