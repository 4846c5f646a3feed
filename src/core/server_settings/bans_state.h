#pragma once
// The bans of one community server: the list (loading, failed or held), its reload and unbans.
// Only the newest load applies; a failed one keeps the held list and says so. Kept by the
// server's scope (ServerScope::bansState). Also what a ban row shows of a ban.
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/api/community_target.h"
#include "core/models/ban.h"

class ModerationService;

namespace server_settings {

class BansState : public QObject
{
    Q_OBJECT
public:
    BansState(ModerationService &moderation, CommunityTarget target, QObject *parent = nullptr);

    // None until a load answered.
    const std::optional<QList<Ban>> &bans() const { return m_bans; }
    bool isLoading() const { return m_running > 0; }
    bool loadFailed() const { return m_failed; }

    QCoro::Task<> reload();
    // Lifts the ban; on success the list loads again. Whether the server lifted it.
    QCoro::Task<bool> unban(QString userId);

Q_SIGNALS:
    void changed();

private:
    ModerationService &m_moderation;
    CommunityTarget m_target;
    std::optional<QList<Ban>> m_bans;
    quint64 m_generation = 0;
    int m_running = 0;
    bool m_failed = false;
};

// The day a ban was made: the date part of its time (its first 10 characters), or the whole
// text when shorter.
QString banDay(const QString &createdAt);
// Whether the ban has a reason to show (a blank one counts as none).
bool banHasReason(const Ban &ban);

} // namespace server_settings
