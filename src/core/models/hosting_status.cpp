/*
 * Builds the hosting state from one JSON record. Texts fall back to empty, and times pass through
 * one helper that turns a missing or unreadable value into none, so a bad date does not cost the
 * rest of the record.
 */
#include "core/models/hosting_status.h"

#include "core/base/json.h"
#include "core/models/record_rules.h"

namespace {
// A non-empty text holding a date-time gives that time in local time; anything else gives none.
std::optional<QDateTime> hostingTime(const Json &object, std::string_view key)
{
    const auto text = rules::lenientText(object, key);
    if (!text)
        return std::nullopt;
    const auto time = rules::parseTime(*text);
    // The instant stays the same and only its presentation changes: 12:00 UTC becomes 14:00 on a
    // machine at UTC+2.
    return time ? std::optional<QDateTime>(time->toLocalTime()) : std::nullopt;
}
} // namespace

HostingStatus HostingStatus::fromJson(const Json &object)
{
    HostingStatus s;
    s.m_serverId = rules::text(object, "server_id", {});
    s.m_subdomain = rules::text(object, "subdomain", {});
    s.m_size = rules::text(object, "size", {});
    s.m_status = rules::text(object, "status", {});
    s.m_url = rules::text(object, "url", {});
    s.m_error = rules::text(object, "error", {});
    s.m_done = rules::flag(object, "done");
    s.m_resuming = rules::flag(object, "resuming");
    // "suspended_at" is sent too; nothing reads it.
    s.m_deleteAfter = hostingTime(object, "delete_after");
    s.m_reservedUntil = hostingTime(object, "reserved_until");
    s.m_phase = rules::text(object, "phase", {});
    s.m_phaseAt = hostingTime(object, "phase_at");
    s.m_startedAt = hostingTime(object, "started_at");
    // Feeds isStartingUp() and through it settled(): a record that is "running" and done, with a
    // start time but not reachable, is not settled yet.
    s.m_reachable = rules::flag(object, "reachable");
    return s;
}
