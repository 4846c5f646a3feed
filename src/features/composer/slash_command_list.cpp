/*
 * Puts together the rows of the command list in the order in which they are returned, with names
 * and texts looked up by translation key. The flags and permissions decide which groups are added;
 * the list is built anew on each call and nothing is kept between calls.
 */
#include "features/composer/slash_command_list.h"

#include "core/composer/moderation_commands.h"
#include "core/l10n/translations.h"
#include "core/utils/text/kaomoji.h"

using namespace composer;

QList<SlashCommand> slashCommandList(bool poll, bool dm, qint64 permissions, const Json &botCommands)
{
    QList<SlashCommand> rows;
    // The key picks the description: "roll" looks up "cmd_roll_desc", while usageOf("roll") looks
    // up "cmd_roll_usage".
    const auto builtIn = [&rows](const QString &name, const QString &key, const QString &usage, const QString &icon) {
        rows.append({name, i18n::tr(QStringLiteral("cmd_") + key + QStringLiteral("_desc")), usage, icon});
    };
    const auto usageOf = [](const char *key) { return i18n::tr(QStringLiteral("cmd_%1_usage").arg(key)); };
    if (poll)
        builtIn(QStringLiteral("/poll"), QStringLiteral("poll"), usageOf("poll"), QStringLiteral("📊"));
    builtIn(QStringLiteral("/roll"), QStringLiteral("roll"), usageOf("roll"), QStringLiteral("🎲"));
    builtIn(QStringLiteral("/spoiler"), QStringLiteral("spoiler"), usageOf("spoiler"), QStringLiteral("◌"));
    builtIn(QStringLiteral("/style"), QStringLiteral("style"), usageOf("style"), QStringLiteral("?"));
    if (!dm) {
        builtIn(QStringLiteral("/discord"), QStringLiteral("discord"),
                QStringLiteral("/discord [link | status | unlink]"), QStringLiteral("💬"));
        builtIn(QStringLiteral("/tiphat"), QStringLiteral("tiphat"), usageOf("tiphat"), QStringLiteral("🎩"));
        for (const ModerationPickerEntry &e : moderationPickerEntriesFor(permissions))
            rows.append({e.command, i18n::tr(e.descriptionKey), i18n::tr(e.usageKey), QStringLiteral("🛡")});
    }
    // A face takes the place of the description, so the list shows what the command stands for;
    // the usage is just the command itself.
    for (const auto &[key, face] : Kaomoji::all())
        rows.append({QLatin1Char('/') + key, face, QLatin1Char('/') + key, QStringLiteral("☺")});
    // In a direct message `botCommands` is not read.
    if (!dm)
        rows += botSlashCommands(botCommands);
    return rows;
}
