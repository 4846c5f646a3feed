#pragma once
// The audit log of one community server as its settings page pages through it: the first page
// on a reload, older pages after it while the cursor lasts, names of actors and targets who are
// no longer members fetched in batches, and the rows the user opened. Every reload raises the
// generation; a page answered for an older one is dropped. A failed older page keeps the list
// and waits for a retry.
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/api/community_target.h"
#include "core/models/audit_log.h"
#include "core/models/member.h"
#include "core/models/user.h"
#include "core/services/community/staff_service.h"

class AuditLogService;

namespace server_settings {

class AuditPager : public QObject
{
    Q_OBJECT
public:
    AuditPager(AuditLogService &auditLog, CommunityTarget target, QObject *parent = nullptr);

    const QList<AuditEntry> &entries() const { return m_entries; }
    // Only until the first page answered (a reload with entries shown keeps them).
    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    bool loadMoreFailed() const { return m_loadMoreFailed; }
    const std::optional<AuditLogFailure> &failure() const { return m_failure; }
    bool hasMore() const { return m_cursor.has_value(); }
    quint64 generation() const { return m_generation; }

    // The rows opened to show their changes: kept across reloads.
    bool isExpanded(const QString &entryId) const { return m_expanded.contains(entryId); }
    void toggleExpanded(const QString &entryId);

    // The server's members, whose names need no fetch.
    void setMembers(QList<Member> members);
    // A member's name, else a fetched profile's display name or username, else none.
    std::optional<QString> nameOf(const QString &userId) const;
    // A member's picture, else a fetched profile's.
    std::optional<QString> avatarOf(const QString &userId) const;

    QCoro::Task<> reload();
    // The next older page; nothing while one loads, after a failed one (see retryMore) or at
    // the end.
    QCoro::Task<> loadMore();
    // The footer's retry: clears the failed flag and loads the next page.
    QCoro::Task<> retryMore();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> resolveProfiles(QList<AuditEntry> entries);
    const Member *memberOf(const QString &userId) const;

    AuditLogService &m_auditLog;
    CommunityTarget m_target;
    QList<AuditEntry> m_entries;
    QList<Member> m_members;
    QHash<QString, qsizetype> m_memberAt; // a member's place in m_members, by user id
    QHash<QString, User> m_profiles;
    QSet<QString> m_expanded;
    std::optional<QString> m_cursor;
    std::optional<AuditLogFailure> m_failure;
    quint64 m_generation = 0;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_loadMoreFailed = false;
};

// An entry's time in full, as its tooltip shows it: "d MMMM yyyy, HH:mm" in the date locale of
// the current language (4 March 2026, 09:05).
QString auditFullTime(const QDateTime &time);

} // namespace server_settings
