/*
 * Turns the server's JSON into audit pages and entries. The page parser hands the "entries" array
 * to the entry parser, and both send optional texts through one helper, so an empty text reads the
 * same as an absent one.
 */
#include "core/models/audit_log.h"

#include "core/models/record_rules.h"

namespace {
std::optional<QString> nonEmptyAnyText(const Json &object, const char *key)
{
    auto t = rules::anyAsText(object, key);
    return t && !t->isEmpty() ? t : std::nullopt;
}
} // namespace

AuditEntry AuditEntry::fromJson(const Json &object)
{
    AuditEntry e;
    e.m_id = rules::anyAsText(object, "id").value_or(QString());
    e.m_actorId = rules::anyAsText(object, "actor_id").value_or(QString());
    e.m_action = rules::anyAsText(object, "action").value_or(QString());
    e.m_targetType = nonEmptyAnyText(object, "target_type");
    e.m_targetId = nonEmptyAnyText(object, "target_id");
    e.m_targetName = nonEmptyAnyText(object, "target_name");
    // Anything but an object leaves the empty object that m_details starts with.
    if (const Json *details = rules::value(object, "details"); details && details->is_object())
        e.m_details = *details;
    const auto created = rules::anyAsText(object, "created_at");
    const auto time = created ? rules::parseTime(*created) : std::nullopt;
    e.m_createdAt = time ? time->toLocalTime() : QDateTime::fromMSecsSinceEpoch(0);
    return e;
}

AuditPage AuditPage::fromJson(const Json &object)
{
    AuditPage p;
    if (const Json *entries = rules::value(object, "entries")) {
        // A missing list leaves the page empty; a present value of another kind throws, so it
        // cannot pass for the end of the log.
        if (!entries->is_array())
            throw RecordParseError("entries", "array", *entries);
        p.m_entries = rules::lenientRecordListOf<AuditEntry>(*entries, &AuditEntry::fromJson);
    }
    p.m_nextBefore = nonEmptyAnyText(object, "next_before");
    return p;
}
