/*
 * Chooses a control for each option of a bot command and turns what the user entered into JSON
 * values or per-option errors. controlFor decides from the option's type, its choices and the
 * catalog, and run asks it again to know which member of Input to read. The catalog given to run
 * must therefore lead to the same controls the dialog showed. An outcome ends with values or with
 * errors, never with both.
 */
#include "core/composer/bot_options.h"

#include <QRegularExpression>

#include "core/l10n/translations.h"

QList<CommandTarget> CommandOptionCatalog::forOption(const CommandOption &option) const
{
    switch (option.type()) {
    case CommandOptionType::user:
        return members;
    case CommandOptionType::role:
        return roles;
    case CommandOptionType::channel: {
        if (option.channelTypes().isEmpty())
            return channels;
        QList<CommandTarget> out;
        for (const CommandTarget &c : channels)
            if (c.kind.isEmpty() || option.channelTypes().contains(c.kind))
                out.append(c);
        return out;
    }
    default:
        return {};
    }
}

namespace bot_options {

namespace {
QString bound(std::optional<qint64> value)
{
    return value ? QString::number(*value) : QString();
}

QString rangeText(const CommandOption &option)
{
    return i18n::trArgs(QStringLiteral("command_option_range"),
                        {{QStringLiteral("min"), bound(option.min())}, {QStringLiteral("max"), bound(option.max())}});
}

std::optional<qint64> parseInteger(const QString &text)
{
    bool ok = false;
    // Fails for empty text, for numbers outside the qint64 range and for text such as "1-2", which
    // integerTextAllowed lets through.
    const qint64 n = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}
} // namespace

Control controlFor(const CommandOption &option, const CommandOptionCatalog &catalog)
{
    if (option.type() == CommandOptionType::boolean)
        return Control::toggle;
    // A user, channel or role option with no candidates falls through to a text field, and run
    // then passes the typed text on.
    if (option.hasChoices() || !catalog.forOption(option).isEmpty())
        return Control::picker;
    return Control::text;
}

QString rangeHint(const CommandOption &option)
{
    if (option.type() != CommandOptionType::integer || (!option.min() && !option.max()))
        return {};
    return rangeText(option);
}

bool integerTextAllowed(const QString &text)
{
    // The star admits an empty field and a lone "-", so a number can be typed step by step; "\z"
    // also refuses a trailing newline, which "$" would accept.
    static const QRegularExpression allowed(QStringLiteral("^[-0-9]*\\z"));
    return allowed.match(text).hasMatch();
}

Outcome run(const BotCommand &command, const CommandOptionCatalog &catalog, const QMap<QString, Input> &inputs)
{
    Outcome out;
    const QString required = i18n::tr(QStringLiteral("interaction_required_field"));
    for (const CommandOption &option : command.inputOptions()) {
        const QString name = option.name();
        // An option missing from the inputs gets a default Input, which counts as unanswered
        // below.
        const Input input = inputs.value(name);
        const std::string key = name.toStdString();
        switch (controlFor(option, catalog)) {
        case Control::toggle:
            // A switch flipped to off stores false, while an untouched optional one leaves its key
            // out.
            if (input.toggled)
                out.values[key] = *input.toggled;
            else if (option.required())
                out.errors.insert(name, required);
            break;
        case Control::picker:
            if (!input.pick.isEmpty()) {
                // An integer option's choice "5" becomes the number 5. Ids of users, channels and
                // roles stay text even when they are all digits.
                const std::optional<qint64> n = option.type() == CommandOptionType::integer && option.hasChoices()
                                                    ? parseInteger(input.pick)
                                                    : std::nullopt;
                out.values[key] = n ? Json(*n) : Json(input.pick);
            } else if (option.required()) {
                out.errors.insert(name, required);
            }
            break;
        case Control::text: {
            const QString text = input.text.trimmed();
            if (text.isEmpty()) {
                if (option.required())
                    out.errors.insert(name, required);
            } else if (option.type() == CommandOptionType::integer) {
                const std::optional<qint64> n = parseInteger(text);
                // Both bounds are inclusive: with 1 and 10, the text "10" passes and "11" gets the
                // range error.
                if (!n)
                    out.errors.insert(name, i18n::tr(QStringLiteral("command_option_number")));
                else if ((option.min() && *n < *option.min()) || (option.max() && *n > *option.max()))
                    out.errors.insert(name, rangeText(option));
                else
                    out.values[key] = *n;
            } else {
                out.values[key] = text;
            }
            break;
        }
        }
    }
    // One error discards the values already collected, so a partial set never leaves here.
    if (!out.ok())
        out.values = Json::object();
    return out;
}

} // namespace bot_options
