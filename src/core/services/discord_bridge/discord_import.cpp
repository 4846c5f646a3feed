/*
 * Copies the chosen part of a guild's structure into a community server, reusing what is already
 * there by name. Each stage feeds the next through maps from Discord ids to ids here: roles are
 * needed for the channels' overrides, categories for the channels' parents, and the paired
 * channels for the welcome text. An item that cannot be made is noted and left out of its map, so
 * later stages go on without it.
 */
#include "discord_import.h"

#include <QHash>

#include <algorithm>

#include "core/l10n/translations.h"

namespace discord {
namespace {

// The name is passed apart from the channel because a separate copy is made under a different name
// than the Discord one.
QString channelLabel(const Channel &channel, const QString &name)
{
    return channel.isText() ? QStringLiteral("#") + name : name;
}

// A name that already begins with "@" is not given a second one.
QString roleLabel(const QString &name)
{
    return name.startsWith(QLatin1Char('@')) ? name : QStringLiteral("@") + name;
}

void progress(const ImportRequest &request, const QString &label)
{
    if (request.onProgress)
        request.onProgress(label);
}

} // namespace

// The switch has no default: a new ImportRead value needs its own key here, or the lookup runs
// with an empty one.
QString ImportStop::text() const
{
    QString key;
    switch (read) {
    case ImportRead::roles:
        key = QStringLiteral("discord_import_stopped_roles");
        break;
    case ImportRead::categories:
        key = QStringLiteral("discord_import_stopped_categories");
        break;
    case ImportRead::channels:
        key = QStringLiteral("discord_import_stopped_channels");
        break;
    }
    return i18n::tr(key) + QLatin1Char(' ') + failure.text();
}

// The request is taken by value and lives in the coroutine's frame, so the reference to its
// structure holds across the awaits. `ops` is a reference and must outlive the task.
QCoro::Task<ImportResult> runDiscordImport(ImportRequest request, DiscordImportOps &ops)
{
    ImportResult result;
    const Structure &s = request.structure;

    // What the server holds, read before anything is made: a guess here would make duplicates.
    auto readingRoles = ops.roles();
    const ListLoad<ServerItem> roles = co_await std::move(readingRoles);
    if (roles.failure) {
        result.stopped = ImportStop{ImportRead::roles, *roles.failure};
        co_return result;
    }
    auto readingCategories = ops.categories();
    const ListLoad<ServerItem> categories = co_await std::move(readingCategories);
    if (categories.failure) {
        result.stopped = ImportStop{ImportRead::categories, *categories.failure};
        co_return result;
    }
    auto readingChannels = ops.channels();
    const ListLoad<ServerItem> channels = co_await std::move(readingChannels);
    if (channels.failure) {
        result.stopped = ImportStop{ImportRead::channels, *channels.failure};
        co_return result;
    }
    const QList<ServerItem> &existingRoles = roles.items;
    const QList<ServerItem> &existingCategories = categories.items;
    const QList<ServerItem> &existingChannels = channels.items;

    // Roles: the everyone role maps to the server's default role; others by name, else created.
    QHash<QString, QString> roleMap;
    QHash<QString, QString> roleNames; // Discord role id -> name, for failure labels
    std::optional<QString> everyoneId;
    for (const Role &r : s.roles) {
        roleNames.insert(r.id, r.name);
        if (r.everyone && !everyoneId)
            everyoneId = r.id;
    }
    std::optional<ServerItem> defaultRole;
    for (const ServerItem &r : existingRoles) {
        if (r.kind == QLatin1String("default")) {
            defaultRole = r;
            break;
        }
    }
    // If either side is missing, the everyone role gets no entry and its channel overrides are
    // skipped below.
    if (everyoneId && defaultRole)
        roleMap.insert(*everyoneId, defaultRole->id);

    QList<Role> wanted;
    for (const Role &r : s.importableRoles()) {
        if (request.roleIds.contains(r.id))
            wanted.append(r);
    }
    // Roles are made from the lowest position up, and equal positions keep the structure's order:
    // positions 3, 1, 3 run as 1, first 3, second 3.
    std::stable_sort(wanted.begin(), wanted.end(),
                     [](const Role &a, const Role &b) { return a.position < b.position; });
    for (const Role &r : wanted) {
        std::optional<QString> reused;
        for (const ServerItem &existing : existingRoles) {
            // The default role is left out so that an ordinary role sharing its name is not mapped
            // to it. Case is ignored, so "Mods" reuses "mods"; a reused role keeps its own colour
            // and permissions and is not counted as created.
            if (existing.kind != QLatin1String("default") && existing.name.compare(r.name, Qt::CaseInsensitive) == 0) {
                reused = existing.id;
                break;
            }
        }
        if (reused) {
            roleMap.insert(r.id, *reused);
            continue;
        }
        progress(request, r.name);
        const std::optional<QString> id = co_await ops.createRole(r.color, r.name, r.permissions, r.position);
        // Without a map entry, the overrides that name this role are passed over later.
        if (!id) {
            result.failures.append(roleLabel(r.name));
            continue;
        }
        roleMap.insert(r.id, *id);
        ++result.rolesCreated;
    }

    // Channels chosen, in structure order; categories only for their parents.
    QList<Channel> chosen;
    // Collected from the chosen channels, so a category with none of them is not created.
    QSet<QString> usedParents;
    for (const Channel &c : s.channels) {
        if (!request.channelIds.contains(c.id))
            continue;
        chosen.append(c);
        if (c.parentId)
            usedParents.insert(*c.parentId);
    }

    QHash<QString, QString> categoryMap;
    for (const Category &cat : s.categories) {
        if (!usedParents.contains(cat.id))
            continue;
        std::optional<QString> reused;
        for (const ServerItem &existing : existingCategories) {
            if (existing.name.compare(cat.name, Qt::CaseInsensitive) == 0) {
                reused = existing.id;
                break;
            }
        }
        if (reused) {
            categoryMap.insert(cat.id, *reused);
            continue;
        }
        progress(request, cat.name);
        // When this fails, the category's channels are still made, just outside any category.
        const std::optional<QString> id = co_await ops.createCategory(cat.name);
        if (id)
            categoryMap.insert(cat.id, *id);
        else
            result.failures.append(cat.name);
    }

    for (const Channel &c : chosen) {
        const std::optional<ServerItem> existing = existingChannelFor(c, existingChannels);
        // A text channel that already holds messages is not paired unless the user chose to merge;
        // a new channel under another name is made instead. So a quiet match is reused, a busy one
        // only if listed in `mergeIds`, and a match that is not a text channel always.
        const bool separate =
            existing && c.isText() && request.busyChannelIds.contains(existing->id) && !request.mergeIds.contains(c.id);
        std::optional<QString> target;
        if (existing && !separate) {
            target = existing->id;
        } else {
            const QString name = separate ? separateChannelName(c.name) : c.name;
            progress(request, channelLabel(c, name));
            // Stays unset, rather than an empty id, when the channel has no parent or its category
            // could not be made.
            std::optional<QString> category;
            if (c.parentId && categoryMap.contains(*c.parentId))
                category = categoryMap.value(*c.parentId);
            const bool isPrivate = c.isPrivateFor(everyoneId);
            const std::optional<QString> id = co_await ops.createChannel(category, name, isPrivate, c.type);
            if (!id) {
                result.failures.append(channelLabel(c, c.name));
                continue;
            }
            ++result.channelsCreated;
            target = id;
            // Overrides are applied to newly made channels only; a reused channel keeps the access
            // rules it has.
            for (const Overwrite &w : c.overwrites) {
                if (!roleMap.contains(w.role))
                    continue;
                // An overwrite that neither allows nor denies anything changes nothing, so the
                // request is saved.
                if (w.allow == 0 && w.deny == 0)
                    continue;
                const qint64 allow = w.allow;
                const bool applied = co_await ops.setRoleOverride(allow, *id, w.deny, roleMap.value(w.role));
                // A refused override leaves the channel in place and is listed like "#general
                // @Mods"; the role's id stands in if its name is unknown.
                if (!applied)
                    result.failures.append(channelLabel(c, name) + QStringLiteral(" ") +
                                           roleLabel(roleNames.value(w.role, w.role)));
            }
        }
        // Reused and new text channels are both paired, in structure order, which decides the
        // fallback for the welcome text below.
        if (c.isText() && target)
            result.bridged.append({c.id, *target});
    }

    // Welcome text, only when the server has none of its own.
    const QString welcome = s.welcomeMessage.trimmed();
    if (!welcome.isEmpty()) {
        const std::optional<QString> own = co_await ops.welcomeMessage();
        // An unreadable welcome text is not taken for an empty one: nullopt leaves the server's
        // setting alone, while "" or blanks let the guild's text in.
        if (own && own->trimmed().isEmpty()) {
            std::optional<QString> channel;
            for (const ChannelPair &p : result.bridged) {
                if (s.systemChannelId && p.discord == *s.systemChannelId) {
                    channel = p.vebrin;
                    break;
                }
            }
            // The guild's system channel comes first if it was paired, then the first paired
            // channel. With no pairs the text is set without a channel.
            if (!channel && !result.bridged.isEmpty())
                channel = result.bridged.first().vebrin;
            co_await ops.setWelcome(channel, welcome);
        }
    }
    co_return result;
}

} // namespace discord
