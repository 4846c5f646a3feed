/*
 * Turns a bot's permission mask and slash commands into short English texts. optionSummary()
 * combines the two private helpers, either of which may return an empty string to be left out; the
 * other functions stand alone.
 */
#include "core/utils/text/bot_command_docs.h"

#include <QStringList>

#include "core/utils/text/text_basics.h"

namespace botdocs {
namespace {

// Choices take precedence over bounds, and bounds count only for integers. With a minimum of 1 and
// no maximum the result is "1 or more".
QString constraint(const CommandOption &option)
{
    if (option.hasChoices()) {
        QStringList names;
        for (const CommandChoice &c : option.choices())
            names.append(c.name);
        return QStringLiteral("one of ") + names.join(QStringLiteral(", "));
    }
    if (option.type() != CommandOptionType::integer)
        return QString();
    const auto min = option.min();
    const auto max = option.max();
    if (min && max)
        return QString::number(*min) + QStringLiteral(" to ") + QString::number(*max);
    if (min)
        return QString::number(*min) + QStringLiteral(" or more");
    if (max)
        return QStringLiteral("up to ") + QString::number(*max);
    return QString();
}

QString noun(const CommandOption &option)
{
    switch (option.type()) {
    case CommandOptionType::integer:
        return QStringLiteral("number");
    case CommandOptionType::boolean:
        return QStringLiteral("yes or no");
    case CommandOptionType::user:
        return QStringLiteral("somebody here");
    case CommandOptionType::channel:
        // The type is named only when exactly one is allowed, as in "a voice channel"; none or
        // several give the general wording.
        if (option.channelTypes().size() == 1)
            return QStringLiteral("a ") + option.channelTypes().constFirst() + QStringLiteral(" channel");
        return QStringLiteral("a channel");
    case CommandOptionType::role:
        return QStringLiteral("a role");
    // These types have no noun, so their summary relies on the description and the choices.
    case CommandOptionType::string:
    case CommandOptionType::unsupported:
        break;
    }
    return QString();
}

} // namespace

std::vector<permissions::PermissionInfo> grantedList(qint64 bits)
{
    std::vector<permissions::PermissionInfo> out;
    for (const auto &info : permissions::permissionCatalogue())
        if ((bits & info.bit) != 0)
            out.push_back(info);
    return out;
}

QString optionSummary(const CommandOption &option)
{
    // A description that is empty after trimming gives way to the noun.
    QString first = text::trimmed(option.description());
    if (first.isEmpty())
        first = noun(option);
    QStringList parts;
    for (const QString &p : {first, constraint(option)})
        if (!p.isEmpty())
            parts.append(p);
    // Avoids a dangling colon, for example for a string option with no description and no choices.
    if (parts.isEmpty())
        return option.name();
    return option.name() + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

// A required "count" and an optional "sides" on "roll" give "/roll <count> [sides]".
QString commandSignature(const BotCommand &command)
{
    QStringList parts{QLatin1Char('/') + command.name()};
    for (const CommandOption &o : command.options())
        parts.append(o.required() ? QLatin1Char('<') + o.name() + QLatin1Char('>')
                                  : QLatin1Char('[') + o.name() + QLatin1Char(']'));
    return parts.join(QLatin1Char(' '));
}

} // namespace botdocs
