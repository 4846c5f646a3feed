// Arbitrary bytes as what a community server answers the moderation screens: a page of its
// audit log, a role list (also a move's answer), a ban list. The page reader may only fail by
// throwing (when "entries" is no list); every entry it keeps is read from an object, the cursor
// of the next page is never an empty text, and every entry, whatever its details, gets a
// sentence, its information lines and its changes. Roles go through the tab's order, locks and
// drops: a drop never moves a locked role and sends its role with the one that ends below it.
// Bans give their day.
#include <cstdlib>
#include <exception>

#include "core/base/json.h"
#include "core/models/audit_log.h"
#include "core/models/ban.h"
#include "core/models/role.h"
#include "core/server_settings/bans_state.h"
#include "core/server_settings/roles_rules.h"
#include "core/utils/audit/audit_sentence.h"
#include "fuzz_support.h"

namespace {
constexpr qsizetype kMostRoles = 24; // drops are tried between each pair of the first ones

void auditPage(const Json &reply)
{
    std::optional<AuditPage> page;
    try {
        page = AuditPage::fromJson(reply);
    } catch (const std::exception &) {
        return;
    }
    const Json *entries = json::member(reply, "entries");
    qsizetype objects = 0;
    if (entries && entries->is_array())
        for (const Json &e : *entries)
            objects += e.is_object() ? 1 : 0;
    if (page->entries().size() != objects)
        std::abort();
    if (page->nextBefore() && page->nextBefore()->isEmpty())
        std::abort();
    const audit::NameLookup nameOf = [](const QString &id) -> std::optional<QString> {
        if (id.startsWith(QLatin1Char('a')))
            return id + QStringLiteral(" name");
        return std::nullopt;
    };
    for (const AuditEntry &e : page->entries()) {
        (void)e.createdAt().isValid();
        if (!e.details().is_object())
            std::abort();
        if (audit::auditSentence(e, nameOf).isEmpty() || audit::auditSentence(e, {}).isEmpty())
            std::abort();
        (void)audit::auditInfoLines(e);
        for (const audit::Change &c : audit::auditChanges(e))
            (void)c.label.size();
    }
}

void roleList(const Json &reply)
{
    const Json *list = json::member(reply, "roles");
    if (!list || !list->is_array())
        return;
    // A role with a value of the wrong kind fails its whole list, as the role service reads it.
    QList<Role> roles;
    try {
        for (const Json &r : *list)
            if (r.is_object() && roles.size() < kMostRoles)
                roles << Role::fromJson(r);
    } catch (const RecordParseError &) {
        return;
    }
    const QList<Role> shown = server_settings::displayOrder(roles, std::nullopt);
    if (shown.size() != roles.size())
        std::abort();
    for (qsizetype i = 1; i < shown.size(); ++i)
        if (shown.at(i - 1).position() < shown.at(i).position())
            std::abort();
    for (const server_settings::ViewerRank &rank :
         {server_settings::ViewerRank{}, server_settings::ViewerRank{true, true, 0},
          server_settings::ViewerRank{true, false, shown.isEmpty() ? 0 : shown.first().position()}}) {
        const QSet<QString> locked = server_settings::lockedRoleIds(shown, rank);
        for (const Role &r : shown)
            if (r.isDefault() && !locked.contains(r.id()))
                std::abort();
        for (int from = 0; from < shown.size(); ++from)
            for (int to = 0; to < shown.size(); ++to) {
                const server_settings::RoleMove move = server_settings::reorderRoles(shown, locked, from, to);
                if (move.kind != server_settings::RoleMove::Kind::send)
                    continue;
                if (locked.contains(shown.at(from).id()) || move.order.size() != shown.size() ||
                    move.order.at(to) != move.roleId || to + 1 >= shown.size() || move.order.at(to + 1) != move.belowId)
                    std::abort();
            }
    }
}

void banList(const Json &reply)
{
    const Json *list = json::member(reply, "bans");
    if (!list || !list->is_array())
        return;
    for (const Json &b : *list) {
        if (!b.is_object())
            continue;
        std::optional<Ban> read;
        try {
            read = Ban::fromJson(b);
        } catch (const RecordParseError &) {
            return; // a ban with a value of the wrong kind fails its whole list, as the service reads it
        }
        const Ban &ban = *read;
        if (server_settings::banDay(ban.createdAt()).size() > 10)
            std::abort();
        (void)server_settings::banHasReason(ban);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::initialise();
    const std::optional<Json> reply = json::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!reply)
        return 0;
    auditPage(*reply);
    roleList(*reply);
    banList(*reply);
    return 0;
}
