#pragma once
// Moderation on a community server (bans, kicks, timeouts of one member or a whole group, invites,
// nicknames, voice moderation), each call to the server its CommunityTarget names, and the
// moderation notices the central service addresses to the user. One per session context
// (SessionContext::moderation()).
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/api/request_failure.h"
#include "core/base/json_fwd.h"
#include "core/models/ban.h"
#include "core/models/invite.h"

class ApiException;
struct CommunityTarget;
class ApiClients;
class AppModeState;

struct GroupTimeoutResult
{
    qint64 affected = 0;
    std::optional<QString> errorKey; // a translation key; none on success
};
// The translation key of a refused group timeout (404 "role not found", 403, 404/405, other).
QString groupTimeoutErrorKey(const ApiException &error);

class ModerationNotice
{
public:
    static ModerationNotice fromJson(const Json &object);
    QString id, action, facts, reason, ground, contactEmail;
    bool automated = false;
    bool isReportOutcome() const { return action == QLatin1String("report_outcome"); }
};

// The readers of the answers: "/invites" (missing or null: none; another type fails the read;
// an entry that is not an object fails it too) and "/moderation/notices" (entries without an id
// or facts left out).
QList<Invite> invitesOfReply(const Json &reply);
QList<ModerationNotice> noticesOfReply(const Json &reply);

class ModerationService
{
public:
    ModerationService(ApiClients &api, const AppModeState &mode) : m_api(api), m_mode(mode) {}

    // `deleteMessages`: "none", "hour" or "all".
    QCoro::Task<bool> banMember(const CommunityTarget &target, QString userId, QString reason, bool blockIp = false,
                                QString deleteMessages = QStringLiteral("none"));
    QCoro::Task<bool> unbanUser(const CommunityTarget &target, QString userId);
    QCoro::Task<bool> kickMember(const CommunityTarget &target, QString userId);
    QCoro::Task<bool> timeoutMember(const CommunityTarget &target, QString userId, qint64 durationSeconds,
                                    QString reason);
    QCoro::Task<bool> clearTimeout(const CommunityTarget &target, QString userId);
    QCoro::Task<bool> updateNickname(const CommunityTarget &target, QString userId, QString nickname);
    QCoro::Task<bool> voiceServerMute(const CommunityTarget &target, QString userId, bool muted);
    QCoro::Task<bool> voiceServerDeafen(const CommunityTarget &target, QString userId, bool deafened);
    QCoro::Task<bool> voiceDisconnect(const CommunityTarget &target, QString userId);
    QCoro::Task<bool> voiceMove(const CommunityTarget &target, QString userId, QString channelId);
    QCoro::Task<bool> deleteInvite(const CommunityTarget &target, QString inviteId);

    // `expiresAt`: an ISO-8601 UTC time.
    QCoro::Task<std::optional<Invite>> createInvite(const CommunityTarget &target,
                                                    std::optional<QString> expiresAt = std::nullopt,
                                                    std::optional<qint64> maxUses = std::nullopt);
    // Raise the request's failure.
    QCoro::Task<QList<Invite>> fetchInvites(const CommunityTarget &target);
    QCoro::Task<QList<Ban>> fetchBans(const CommunityTarget &target);
    // The invites of the server, or the failure of their load.
    QCoro::Task<ListLoad<Invite>> listInvites(const CommunityTarget &target);

    // A group: everyone when `roleId` is none, else the members holding that role. A dry run
    // counts without changing anything.
    QCoro::Task<GroupTimeoutResult> timeoutGroup(const CommunityTarget &target, std::optional<QString> roleId,
                                                 qint64 durationSeconds, QString reason, bool dryRun);
    QCoro::Task<GroupTimeoutResult> clearGroupTimeout(const CommunityTarget &target, std::optional<QString> roleId,
                                                      bool dryRun);

    // ---- notices of the central service
    // The unread notices, or the failure of their load (offgrid: none, loaded).
    QCoro::Task<ListLoad<ModerationNotice>> unreadNotices();
    QCoro::Task<> markNoticeRead(QString id);

private:
    ApiClients &m_api;
    const AppModeState &m_mode;
};
