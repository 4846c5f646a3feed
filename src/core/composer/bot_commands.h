#pragma once
// Bot commands in the composer: the rows of the slash list, suggestions for a command's first
// argument, the check and conversion of a typed option value, and the bot a remembered pick names
// when several bots offer the same command.
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

#include "core/base/json_fwd.h"
#include "core/models/bot_command.h"

namespace composer {

struct SlashCommand
{
    QString name; // with its "/"
    QString description;
    QString usage;
    QString icon;
    bool isBot = false;
    std::optional<QString> botIconUrl;
    std::optional<QString> botId;
    bool operator==(const SlashCommand &other) const = default;
};

struct ArgSuggestion
{
    QString label;
    QString option;
    bool operator==(const ArgSuggestion &other) const = default;
};

struct SlashOptionValue
{
    QVariant value;               // text, qint64, bool, or an id as text
    std::optional<QString> error; // a translation key
};

struct BotPick
{
    QString botId;
    QString command; // as picked, with its "/"
    QString name() const;
};

// One row per entry with a name (JSON maps with "name", "description", "bot_name",
// "bot_icon_url", "bot_id", "options").
QList<SlashCommand> botSlashCommands(const Json &commands);
// "/name <required> [optional]".
QString botUsage(const QString &name, const Json &options);
// The choices of the first string option with choices, for "/name " and a partial first argument.
QList<ArgSuggestion> argSuggestions(const Json &commands, const QString &text);

// Answers the id of the user, channel or role a text names, or none.
using OptionResolver = std::function<std::optional<QString>(CommandOptionType, const QString &)>;
SlashOptionValue slashOptionValue(const CommandOption &option, const QString &raw, const OptionResolver &resolve);
std::optional<bool> parseSlashBool(const QString &text);

// The candidate the pick names, when the line is the picked command (and not merely begins with
// its letters).
std::optional<BotCommand> rememberedChoice(const QList<BotCommand> &candidates, const std::optional<BotPick> &pick,
                                           const QString &line);

// Links from bots are opened only with these schemes; anything else is copied instead.
bool isLaunchableLink(const QUrl &url);

} // namespace composer
