/*
 * Builds the staff view of an account and its owned servers from JSON. Ids and names of any kind
 * are read as text and fall back to an empty string, while the optional texts treat empty as not
 * given. Only a "servers" value that is no array fails the whole account.
 */
#include "core/models/staff_user.h"

#include "core/base/json.h"

namespace {

// Any value as text, with an empty text counted as none.
std::optional<QString> nonEmptyStaffText(const Json &o, std::string_view key)
{
    auto t = rules::anyAsText(o, key);
    return t && !t->isEmpty() ? t : std::nullopt;
}

} // namespace

StaffUserServer StaffUserServer::fromJson(const Json &o)
{
    StaffUserServer s;
    s.m_id = rules::anyAsText(o, "id").value_or(QString());
    s.m_name = rules::anyAsText(o, "name").value_or(QString());
    s.m_publicListingBanned = rules::flag(o, "public_listing_banned");
    return s;
}

StaffUser StaffUser::fromJson(const Json &o)
{
    StaffUser u;
    u.m_id = rules::anyAsText(o, "id").value_or(QString());
    u.m_username = rules::anyAsText(o, "username").value_or(QString());
    u.m_displayName = nonEmptyStaffText(o, "display_name");
    // An empty "banned_at" leaves the time unset, which readers take as not banned.
    if (auto banned = nonEmptyStaffText(o, "banned_at"))
        u.m_bannedAt = rules::TimeText(*banned);
    u.m_banReason = nonEmptyStaffText(o, "ban_reason");
    const Json *servers = rules::value(o, "servers");
    // Tested before the list is read, so the error names the key.
    if (servers && !servers->is_array())
        throw RecordParseError("servers", "array", *servers);
    if (servers)
        u.m_servers = rules::lenientRecordListOf<StaffUserServer>(*servers, &StaffUserServer::fromJson);
    return u;
}
