/*
 * Turns the JSON list of bot commands into composer rows and argument suggestions, and typed
 * arguments into option values. It also finds the command a user picked earlier and checks which
 * links may be opened. The JSON is read field by field with a fallback for missing or mistyped
 * ones, so one bad entry does not cost the rest of the list. The functions keep no state between
 * calls; the command list is passed in each time.
 */
#include "core/composer/bot_commands.h"

#include <QRegularExpression>
#include <QSet>

#include <exception>

#include "core/base/json.h"
#include "core/utils/text/text_basics.h"

namespace composer {

namespace {

QString textAt(const Json &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    // Trimming makes a field of nothing but blanks count as missing in the callers' isEmpty
    // checks.
    return text::trimmed(QString::fromStdString(it->get<std::string>()));
}

QString withoutSlash(QString name)
{
    if (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return name;
}

std::optional<qint64> readInteger(const QString &s)
{
    // Unlike "$", "\z" does not match before a final newline, and without the Unicode option "\d"
    // takes ASCII digits only.
    static const QRegularExpression re(QStringLiteral("^[+-]?\\d+\\z"));
    if (!re.match(s).hasMatch())
        return std::nullopt;
    bool ok = false;
    // A number too large for 64 bits passes the pattern but clears ok: 9223372036854775808 gives
    // none.
    const qint64 n = s.toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

} // namespace

// Trims before removing the slash, which has to be the first character to be found: " /Play "
// becomes "play". rememberedChoice relies on the lower case.
QString BotPick::name() const
{
    return withoutSlash(text::trimmed(command)).toLower();
}

QString botUsage(const QString &name, const Json &options)
{
    QString usage = QLatin1Char('/') + name;
    if (!options.is_array())
        return usage;
    for (const Json &o : options) {
        std::optional<CommandOption> option;
        try {
            if (o.is_object())
                option = CommandOption::fromJson(o);
        } catch (const std::exception &) {
            // An option whose fields have the wrong kinds is left out of the usage.
        }
        if (!option)
            continue;
        // Required options stand in angle brackets and the others in square ones, in the order
        // listed, as in "/play <song> [volume]".
        usage += option->required() ? QStringLiteral(" <%1>").arg(option->name())
                                    : QStringLiteral(" [%1]").arg(option->name());
    }
    return usage;
}

QList<SlashCommand> botSlashCommands(const Json &commands)
{
    QList<SlashCommand> rows;
    if (!commands.is_array())
        return rows;
    for (const Json &entry : commands) {
        // The slash is removed here and put back below, so "play" and "/play" give the same row. A
        // lone "/" leaves nothing and is skipped.
        const QString name = withoutSlash(textAt(entry, "name"));
        if (name.isEmpty())
            continue;
        const QString description = textAt(entry, "description");
        const QString botName = textAt(entry, "bot_name");
        const QString icon = textAt(entry, "bot_icon_url");
        const QString botId = textAt(entry, "bot_id");
        SlashCommand row;
        row.name = QLatin1Char('/') + name;
        // The name stands in for a missing description, and the bot's name goes in front: "play"
        // from a bot called "DJ" reads "DJ · play".
        row.description = description.isEmpty() ? name : description;
        if (!botName.isEmpty())
            row.description = botName + QStringLiteral(" · ") + row.description;
        const auto options = entry.find("options");
        // Missing options are passed on as an empty Json, which is not an array, so the usage is
        // just the slash and the name.
        row.usage = botUsage(name, options == entry.end() ? Json() : *options);
        row.icon = QStringLiteral("smart_toy");
        row.isBot = true;
        if (!icon.isEmpty())
            row.botIconUrl = icon;
        if (!botId.isEmpty())
            row.botId = botId;
        rows.append(row);
    }
    return rows;
}

QList<ArgSuggestion> argSuggestions(const Json &commands, const QString &text)
{
    QList<ArgSuggestion> out;
    if (!text.startsWith(QLatin1Char('/')) || !commands.is_array())
        return out;
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    // Until a space ends the command word there is no argument to complete.
    if (space < 0)
        return out;
    const QString word = text::trimmed(text.mid(1, space - 1)).toLower();
    if (word.isEmpty())
        return out;
    const QString argument = text.mid(space + 1);
    // A blank at the end means the argument is finished. acceptChoice ends its text with a space,
    // so accepting a row closes the list; after "/roll " the argument is still empty and all
    // choices are offered.
    if (!argument.isEmpty() && text::isWhiteSpace(argument.back().unicode()))
        return out;
    const QString query = text::trimmed(argument).toLower();
    QSet<QString> seen;
    for (const Json &entry : commands) {
        // word is not empty, so a match also proves that entry is an object with a name. contains
        // has to come before the subscript, because reading a missing key from a const Json is not
        // allowed.
        if (textAt(entry, "name").toLower() != word || !entry.contains("options") || !entry["options"].is_array())
            continue;
        for (const Json &option : entry["options"]) {
            if (!option.is_object())
                continue;
            // An option without a type counts as a string. A type that is not text reads as empty
            // and rules the option out.
            const QString type = option.contains("type") ? textAt(option, "type") : QStringLiteral("string");
            const auto choices = option.find("choices");
            if (type != QLatin1String("string") || choices == option.end() || !choices->is_array() || choices->empty())
                continue;
            const QString optionName = textAt(option, "name");
            for (const Json &choice : *choices) {
                if (!choice.is_object())
                    continue;
                QString label = textAt(choice, "name");
                // Name and value fill in for each other: a choice with just the value "hq" is
                // shown and matched as "hq". One with neither is skipped below.
                if (label.isEmpty())
                    label = textAt(choice, "value");
                QString value = textAt(choice, "value");
                if (value.isEmpty())
                    value = label;
                if (label.isEmpty() || value.isEmpty())
                    continue;
                if (!query.isEmpty() && !label.toLower().startsWith(query) && !value.toLower().startsWith(query))
                    continue;
                // The null character keeps the two parts apart; without it option "ab" with value
                // "c" and option "a" with value "bc" would share a key. seen spans all entries, so
                // bots offering the same command, option and value yield one row.
                const QString key = optionName + QChar(0) + value;
                if (seen.contains(key))
                    continue;
                seen.insert(key);
                out.append({label, optionName});
            }
            // Ends the option loop: each command suggests from its first string option with
            // choices, even when none of them matched the query.
            break;
        }
    }
    return out;
}

// Case and outer blanks do not matter, so " Yes " is true. Anything outside the two sets, empty
// text included, gives none, which slashOptionValue reports as unknown.
std::optional<bool> parseSlashBool(const QString &text)
{
    const QString s = text::trimmed(text).toLower();
    static const QSet<QString> yes{QStringLiteral("true"), QStringLiteral("yes"), QStringLiteral("y"),
                                   QStringLiteral("on"),   QStringLiteral("1"),   QStringLiteral("tak")};
    static const QSet<QString> no{QStringLiteral("false"), QStringLiteral("no"), QStringLiteral("n"),
                                  QStringLiteral("off"),   QStringLiteral("0"),  QStringLiteral("nie")};
    if (yes.contains(s))
        return true;
    if (no.contains(s))
        return false;
    return std::nullopt;
}

// Choices come before the type: an option that has them accepts nothing else, and its range is not
// consulted. Otherwise the type decides how the text is read. The result carries either a value or
// an error string next to an empty value.
SlashOptionValue slashOptionValue(const CommandOption &option, const QString &raw, const OptionResolver &resolve)
{
    const QString value = text::trimmed(raw);
    const auto unknown = [] { return SlashOptionValue{{}, QStringLiteral("command_option_unknown")}; };
    if (option.hasChoices()) {
        const QString lower = value.toLower();
        for (const CommandChoice &choice : option.choices()) {
            if (choice.value.toLower() != lower && choice.name.toLower() != lower)
                continue;
            // An integer choice is returned as a number when its value can be read as one;
            // otherwise its text is returned below.
            if (option.type() == CommandOptionType::integer)
                if (const auto n = readInteger(choice.value))
                    return {QVariant::fromValue(*n), std::nullopt};
            return {choice.value, std::nullopt};
        }
        return unknown();
    }
    switch (option.type()) {
    case CommandOptionType::string:
    case CommandOptionType::unsupported:
        return {value, std::nullopt};
    case CommandOptionType::integer: {
        const auto n = readInteger(value);
        if (!n)
            return {{}, QStringLiteral("command_option_number")};
        // Both bounds are inclusive and apply when set: with 1 and 10, the values 1 and 10 pass
        // while 0 and 11 are refused.
        if ((option.min() && *n < *option.min()) || (option.max() && *n > *option.max()))
            return {{}, QStringLiteral("command_option_range")};
        return {QVariant::fromValue(*n), std::nullopt};
    }
    case CommandOptionType::boolean: {
        const auto b = parseSlashBool(value);
        if (!b)
            return unknown();
        return {*b, std::nullopt};
    }
    case CommandOptionType::user:
    case CommandOptionType::channel:
    case CommandOptionType::role: {
        QString name = value;
        // One leading mark is dropped with the blanks after it, so "@ mods" is looked up as
        // "mods".
        if (name.startsWith(QLatin1Char('@')) || name.startsWith(QLatin1Char('#')))
            name = text::trimmed(name.mid(1));
        // An empty resolver is not called and counts as a name that was not found.
        const auto id = resolve ? resolve(option.type(), name) : std::nullopt;
        if (!id)
            return unknown();
        return {*id, std::nullopt};
    }
    }
    return {value, std::nullopt};
}

// Returns the picked command while the line still begins with it, which settles the choice when
// several bots offer the same name.
std::optional<BotCommand> rememberedChoice(const QList<BotCommand> &candidates, const std::optional<BotPick> &pick,
                                           const QString &line)
{
    if (candidates.isEmpty() || !pick)
        return std::nullopt;
    const QString name = pick->name();
    const QString lower = text::trimmed(line).toLower();
    const QString head = QLatin1Char('/') + name;
    if (!lower.startsWith(head))
        return std::nullopt;
    // The name has to end where the pick ends: "play" matches "/play" and "/play x" but not
    // "/playlist".
    if (lower.size() > head.size() && lower[head.size()] != QLatin1Char(' '))
        return std::nullopt;
    if (pick->botId.isEmpty())
        return std::nullopt;
    for (const BotCommand &c : candidates)
        if (c.botId() == pick->botId && c.name().toLower() == name)
            return c;
    return std::nullopt;
}

// Accepts three schemes and refuses the rest, so "file:" links and text without a scheme are
// turned down.
bool isLaunchableLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
}

} // namespace composer
