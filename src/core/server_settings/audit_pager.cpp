/*
 * Pages through an audit log by cursor and works out names and pictures for the users it mentions.
 * reload() replaces the entries with the first page, and loadMore() appends the page behind
 * m_cursor; both fetch through fetchAuditPage(), which turns exceptions into a failure value, and
 * both end in resolveProfiles(). m_generation ties a running fetch to the reload it belongs to, so
 * a late page can't mix into a newer list. State changes are announced through changed(), after
 * which nameOf() and avatarOf() may answer differently.
 */
#include "core/server_settings/audit_pager.h"

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/l10n/translations.h"
#include "core/services/community/staff_service.h"

#include <QLocale>

namespace server_settings {

namespace {
// What a load of a page ended with: the page, or the failure the view shows.
struct AuditPageAnswer
{
    std::optional<AuditPage> page;
    AuditLogFailure failure = AuditLogFailure::failed;
};

QCoro::Task<AuditPageAnswer> fetchAuditPage(AuditLogService &service, CommunityTarget target, std::optional<QString> before)
{
    auto fetching = caught([&service, target, before] { return service.fetchPage(target, before); });
    Caught<AuditPage> answer = co_await std::move(fetching);
    AuditPageAnswer result;
    if (answer.value) {
        result.page = std::move(answer.value);
        co_return result;
    }
    // Rethrowing is how the stored exception gets its type back: an AuditLogException brings its
    // own failure, anything else counts as the general one.
    try {
        std::rethrow_exception(answer.error);
    } catch (const AuditLogException &e) {
        result.failure = e.failure;
    } catch (...) {
        result.failure = AuditLogFailure::failed;
    }
    co_return result;
}

std::optional<QString> auditCursorOf(const AuditPage &page)
{
    // An empty cursor counts as none, so hasMore() turns false instead of loadMore() asking with a
    // blank one.
    if (!page.nextBefore() || page.nextBefore()->isEmpty())
        return std::nullopt;
    return page.nextBefore();
}
} // namespace

AuditPager::AuditPager(AuditLogService &auditLog, CommunityTarget target, QObject *parent)
    : QObject(parent), m_auditLog(auditLog), m_target(std::move(target))
{}

void AuditPager::toggleExpanded(const QString &entryId)
{
    // remove() returns false when the id was not in the set, which makes this one call both the
    // test and the collapse.
    if (!m_expanded.remove(entryId))
        m_expanded.insert(entryId);
    Q_EMIT changed();
}

void AuditPager::setMembers(QList<Member> members)
{
    m_members = std::move(members);
    // The hash holds positions in m_members, so it must be rebuilt whenever the list is replaced.
    m_memberAt.clear();
    m_memberAt.reserve(m_members.size());
    for (qsizetype i = 0; i < m_members.size(); ++i)
        if (!m_memberAt.contains(m_members.at(i).userId())) // the first of one user counts
            m_memberAt.insert(m_members.at(i).userId(), i);
    Q_EMIT changed();
}

// The pointer leads into m_members and is good only until setMembers() replaces that list; null
// for a user who is no member.
const Member *AuditPager::memberOf(const QString &userId) const
{
    const auto at = m_memberAt.constFind(userId);
    return at == m_memberAt.cend() ? nullptr : &m_members.at(*at);
}

std::optional<QString> AuditPager::nameOf(const QString &userId) const
{
    if (const Member *m = memberOf(userId))
        return m->effectiveName();
    const auto profile = m_profiles.constFind(userId);
    if (profile == m_profiles.cend())
        return std::nullopt;
    if (profile->displayName() && !profile->displayName()->isEmpty())
        return profile->displayName();
    return profile->username();
}

std::optional<QString> AuditPager::avatarOf(const QString &userId) const
{
    // A member without a picture falls through to the fetched profile, unlike nameOf(), where a
    // member's name is final.
    if (const Member *m = memberOf(userId))
        if (auto picture = m->effectiveAvatarUrl(m_target.baseUrl))
            return picture;
    const auto profile = m_profiles.constFind(userId);
    return profile == m_profiles.cend() ? std::nullopt : profile->avatarUrl();
}

QCoro::Task<> AuditPager::reload()
{
    async::OwnerGuard guard(this);
    const quint64 generation = ++m_generation;
    // With entries on screen the flag stays false, so a refresh doesn't swap the list for a
    // loading state.
    m_loading = m_entries.isEmpty();
    m_failure.reset();
    m_loadMoreFailed = false;
    m_loadingMore = false; // an older page still on its way is dropped when it answers
    Q_EMIT changed();
    auto fetching = fetchAuditPage(m_auditLog, m_target, std::nullopt);
    AuditPageAnswer answer = co_await std::move(fetching);
    // The guard is tested first because m_generation may only be read while the pager still
    // exists.
    if (!guard || generation != m_generation)
        co_return;
    m_loading = false;
    // On failure the old entries and cursor stay, but m_failure blocks loadMore() until another
    // reload clears it.
    if (!answer.page) {
        m_failure = answer.failure;
        Q_EMIT changed();
        co_return;
    }
    m_entries = answer.page->entries();
    m_cursor = auditCursorOf(*answer.page);
    // The rows are announced before their names are known; resolveProfiles() signals again once
    // profiles arrive.
    Q_EMIT changed();
    auto resolving = resolveProfiles(answer.page->entries());
    co_await std::move(resolving);
}

QCoro::Task<> AuditPager::loadMore()
{
    if (!m_cursor || m_loadingMore || m_loading || m_loadMoreFailed || m_failure)
        co_return;
    async::OwnerGuard guard(this);
    // Read, not raised: an older page belongs to the current list, and only a reload makes it
    // outdated.
    const quint64 generation = m_generation;
    m_loadingMore = true;
    Q_EMIT changed();
    auto fetching = fetchAuditPage(m_auditLog, m_target, m_cursor);
    AuditPageAnswer answer = co_await std::move(fetching);
    // An outdated page leaves m_loadingMore alone, since the reload already reset it and a newer
    // loadMore() may have set it again.
    if (!guard || generation != m_generation)
        co_return;
    m_loadingMore = false;
    if (!answer.page) {
        // The cursor is not moved, so a retry asks for the same page again.
        m_loadMoreFailed = true;
        Q_EMIT changed();
        co_return;
    }
    m_entries.append(answer.page->entries());
    m_cursor = auditCursorOf(*answer.page);
    Q_EMIT changed();
    auto resolving = resolveProfiles(answer.page->entries());
    co_await std::move(resolving);
}

QCoro::Task<> AuditPager::retryMore()
{
    // Must be cleared first, as loadMore() returns at once while the flag is set.
    m_loadMoreFailed = false;
    auto loading = loadMore();
    co_await std::move(loading);
}

QCoro::Task<> AuditPager::resolveProfiles(QList<AuditEntry> entries)
{
    QStringList ids;
    const auto want = [&](const QString &id) {
        // Skips blank ids, repeats within this batch, and users already known as a profile or a
        // member; one actor behind ten entries is asked for once.
        if (id.isEmpty() || ids.contains(id) || m_profiles.contains(id) || m_memberAt.contains(id))
            return;
        ids << id;
    };
    for (const AuditEntry &e : entries) {
        want(e.actorId());
        if (e.targetType() == QStringLiteral("member") && e.targetId())
            want(*e.targetId());
        const Json &details = e.details();
        // A permission override can name a member inside the details rather than as the entry's
        // target, so that id is collected too.
        if (details.is_object() && json::text(details.value("override_target_type", Json())) == QStringLiteral("member"))
            want(json::text(details.value("override_target_id", Json())).value_or(QString()));
    }
    if (ids.isEmpty())
        co_return;
    async::OwnerGuard guard(this);
    auto reading = m_auditLog.profiles(ids);
    const ListLoad<User> found = co_await std::move(reading);
    // No generation check here: profiles are keyed by user id and stay useful after a reload. Ids
    // that brought no profile are not remembered and are asked for again when a later page names
    // them.
    if (!guard || found.items.isEmpty())
        co_return;
    for (const User &u : found.items)
        m_profiles.insert(u.id(), u);
    Q_EMIT changed();
}

QString auditFullTime(const QDateTime &time)
{
    return QLocale(i18n::getDateLocale()).toString(time, QStringLiteral("d MMMM yyyy, HH:mm"));
}

} // namespace server_settings
