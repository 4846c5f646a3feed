/*
 * Parses slash commands from JSON and decides what a typed command line means for them. The text
 * after the command word is matched against the options, and that result tells whether sending has
 * to open the form first. Unsupported options stay in the command's list but are left out of the
 * input options, so a command can be listed and still be reported as not runnable. The text
 * helpers share one definition of white space.
 */
#include "core/models/bot_command.h"

#include "core/base/json.h"
#include "core/models/record_rules.h"

// The default branch covers just the space-separator category. Tab and line feed are control
// characters, U+2028 and U+2029 have categories of their own and U+FEFF is a format character, so
// they must be listed.
bool isPatternSpace(QChar c)
{
    switch (c.unicode()) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x2028:
    case 0x2029:
    case 0xFEFF:
        return true;
    default:
        return c.category() == QChar::Separator_Space;
    }
}

namespace {

// Returns a view into the caller's text, not a copy, so that text must outlive the result.
QStringView trimStart(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && isPatternSpace(s[i]))
        ++i;
    return s.mid(i);
}

QStringView trimBoth(QStringView s)
{
    s = trimStart(s);
    qsizetype end = s.size();
    while (end > 0 && isPatternSpace(s[end - 1]))
        --end;
    return s.left(end);
}

qsizetype firstSpace(QStringView s)
{
    for (qsizetype i = 0; i < s.size(); ++i)
        if (isPatternSpace(s[i]))
            return i;
    return -1;
}

// A missing or unknown type becomes unsupported instead of dropping the option, because canRun()
// has to see a required option that cannot be filled.
CommandOptionType optionTypeFrom(const Json &o)
{
    const auto type = rules::lenientText(o, "type");
    if (type == u"string")
        return CommandOptionType::string;
    if (type == u"integer")
        return CommandOptionType::integer;
    if (type == u"boolean")
        return CommandOptionType::boolean;
    if (type == u"user")
        return CommandOptionType::user;
    if (type == u"channel")
        return CommandOptionType::channel;
    if (type == u"role")
        return CommandOptionType::role;
    return CommandOptionType::unsupported;
}

} // namespace

std::optional<CommandOption> CommandOption::fromJson(const Json &o)
{
    CommandOption opt;
    opt.m_name = rules::text(o, "name", QString());
    // Options are filled by name, so one without a name could never receive a value.
    if (opt.m_name.isEmpty())
        return std::nullopt;
    opt.m_description = rules::text(o, "description", QString());
    opt.m_type = optionTypeFrom(o);
    opt.m_required = rules::flag(o, "required");
    opt.m_min = rules::looseInteger(o, "min");
    opt.m_max = rules::looseInteger(o, "max");
    if (const Json *choices = rules::value(o, "choices"); choices && choices->is_array()) {
        for (const Json &c : *choices) {
            const Json *value = rules::value(c, "value");
            if (!value)
                continue;
            const QString text = rules::plainText(*value);
            // The value's text doubles as the label when the choice has no name: {"value": 5}
            // gives name "5" and value "5".
            opt.m_choices.append(CommandChoice{rules::text(c, "name", text), text});
        }
    }
    if (const Json *types = rules::value(o, "channel_types"); types && types->is_array())
        for (const Json &t : *types)
            if (t.is_string() && !t.get_ref<const std::string &>().empty())
                opt.m_channelTypes.append(QString::fromStdString(t.get_ref<const std::string &>()));
    return opt;
}

BotCommand BotCommand::fromJson(const Json &o)
{
    BotCommand c;
    c.m_name = rules::text(o, "name", QString());
    c.m_description = rules::text(o, "description", QString());
    c.m_botId = rules::text(o, "bot_id", QString());
    c.m_botName = rules::text(o, "bot_name", QString());
    c.m_botIconUrl = rules::text(o, "bot_icon_url");
    c.m_options = rules::lenientRecordList<CommandOption>(o, "options", &CommandOption::fromJson);
    return c;
}

QList<BotCommand> BotCommand::listFrom(const Json &value)
{
    // fromJson() accepts a command without a name, so the empty name is turned away here.
    return rules::lenientRecordListOf<BotCommand>(value, [](const Json &e) -> std::optional<BotCommand> {
        BotCommand c = fromJson(e);
        return c.m_name.isEmpty() ? std::nullopt : std::optional<BotCommand>(std::move(c));
    });
}

QList<CommandOption> BotCommand::inputOptions() const
{
    QList<CommandOption> out;
    for (const CommandOption &o : m_options)
        if (o.type() != CommandOptionType::unsupported)
            out.append(o);
    return out;
}

// An optional option of an unsupported type does not block the command; it is simply not offered
// as input.
bool BotCommand::canRun() const
{
    for (const CommandOption &o : m_options)
        if (o.required() && o.type() == CommandOptionType::unsupported)
            return false;
    return true;
}

bool BotCommand::needsInput() const
{
    for (const CommandOption &o : inputOptions())
        if (o.required())
            return true;
    return false;
}

std::optional<CommandOption> BotCommand::firstTextOption() const
{
    for (const CommandOption &o : inputOptions())
        if (o.type() == CommandOptionType::string && !o.hasChoices())
            return o;
    return std::nullopt;
}

// A typed text fills at most one option, so a command with two required inputs needs the form
// whatever was typed. With a required text option and a required user option, "hi" fills the first
// and the second is still missing.
bool BotCommand::needsInputFor(const QString &args) const
{
    if (!needsInput())
        return false;
    const QMap<QString, QString> filled = optionsFromArgs(*this, args);
    for (const CommandOption &o : inputOptions())
        if (o.required() && !filled.contains(o.name()))
            return true;
    return false;
}

bool BotCommand::opensFormFor(const QString &args) const
{
    if (needsInputFor(args))
        return true;
    if (!trimBoth(args).isEmpty())
        return false;
    // Here nothing was typed and no input is required. A free text option can be left out without
    // asking; several inputs, or a single one without choices such as an integer, open the form. A
    // single input with choices does not.
    const QList<CommandOption> inputs = inputOptions();
    if (inputs.isEmpty() || firstTextOption())
        return false;
    if (inputs.size() > 1)
        return true;
    // The list is not empty here, as the check above has returned for that case.
    return !inputs.first().hasChoices();
}

// For " /roll 2 d6 " the leading space is skipped, the first space is found at index 5 and the
// rest is trimmed to "2 d6". A line without white space after the word gives an empty text.
QString BotCommand::argsIn(const QString &text)
{
    const QStringView rest = trimStart(text);
    const qsizetype space = firstSpace(rest);
    return space < 0 ? QString() : trimBoth(rest.mid(space)).toString();
}

// Several bots may offer the same name, so every match is returned. "/Roll 5" gives the word
// "Roll", compared as "roll"; "/" alone and "/ roll" name no command.
QList<BotCommand> BotCommand::matchAll(const QList<BotCommand> &commands, const QString &text)
{
    const QStringView line = trimStart(text);
    if (line.size() < 2 || !line.startsWith(u'/'))
        return {};
    QStringView word = line.mid(1);
    if (const qsizetype space = firstSpace(word); space >= 0)
        word = word.left(space);
    if (word.isEmpty())
        return {};
    const QString wanted = word.toString().toLower();
    QList<BotCommand> out;
    for (const BotCommand &c : commands)
        if (c.name().toLower() == wanted)
            out.append(c);
    return out;
}

QMap<QString, QString> optionsFromArgs(const BotCommand &command, const QString &args)
{
    const QString text = trimBoth(args).toString();
    if (text.isEmpty())
        return {};
    // Free text wins over choices: once such an option exists, the text is not compared with the
    // choices of other options.
    if (const auto first = command.firstTextOption())
        return {{first->name(), text}};
    const QString lowered = text.toLower();
    for (const CommandOption &o : command.inputOptions()) {
        if (o.type() != CommandOptionType::string || !o.hasChoices())
            continue;
        // The first match in option and choice order wins. With a choice named "Red" of value "r",
        // typing "RED" yields "r". A text that matches nothing fills nothing, so a required option
        // stays open and needsInputFor() reports it.
        for (const CommandChoice &c : o.choices())
            if (c.value.toLower() == lowered || c.name.toLower() == lowered)
                return {{o.name(), c.value}};
    }
    return {};
}
