/*
 * Loads the ban list and reloads it after a lifted ban. Each reload() takes a new number from
 * m_generation, and only the holder of the latest one may write the list and the failed flag.
 * m_running counts loads under way separately, so overlapping reloads keep the loading state until
 * the last has answered.
 */
#include "core/server_settings/bans_state.h"

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/services/community/moderation_service.h"

namespace server_settings {

namespace {
constexpr qsizetype kBanDayLength = 10; // "yyyy-MM-dd"
} // namespace

BansState::BansState(ModerationService &moderation, CommunityTarget target, QObject *parent)
    : QObject(parent), m_moderation(moderation), m_target(std::move(target))
{}

QCoro::Task<> BansState::reload()
{
    async::OwnerGuard guard(this);
    const quint64 load = ++m_generation;
    ++m_running;
    Q_EMIT changed();
    // Local copies let the fetch run without reaching through this, which may be gone before it
    // ends.
    ModerationService &moderation = m_moderation;
    const CommunityTarget target = m_target;
    auto loading = caught([&moderation, target] { return moderation.fetchBans(target); });
    Caught<QList<Ban>> answer = co_await std::move(loading);
    if (!guard)
        co_return;
    // Every answered load is counted down, outdated ones included; otherwise isLoading() would
    // stay true after overlapping reloads.
    --m_running;
    if (load == m_generation) {
        // The flag changes only here, so an earlier failure stays visible while a new load runs.
        m_failed = answer.failed();
        // A failed load brings no value, and the held list remains.
        if (answer.value)
            m_bans = std::move(answer.value);
    }
    Q_EMIT changed();
}

QCoro::Task<bool> BansState::unban(QString userId)
{
    async::OwnerGuard guard(this);
    auto lifting = m_moderation.unbanUser(m_target, userId);
    const bool lifted = co_await std::move(lifting);
    // The result is returned even when the owner is gone; only the reload needs it alive.
    if (!guard || !lifted)
        co_return lifted;
    auto loading = reload();
    co_await std::move(loading);
    // Tells about the unban alone: a reload that fails afterwards shows in loadFailed(), not here.
    co_return lifted;
}

QString banDay(const QString &createdAt)
{
    return createdAt.size() >= kBanDayLength ? createdAt.left(kBanDayLength) : createdAt;
}

bool banHasReason(const Ban &ban)
{
    return ban.reason() && !ban.reason()->trimmed().isEmpty();
}

} // namespace server_settings
