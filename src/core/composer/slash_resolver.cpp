/*
 * Splits a typed line into a command name and its arguments, then tests the built-in names one
 * after another. A line that no built-in name claims goes on to the kaomoji rewrite and, with
 * canModerate, to the moderation parser. SlashRefused means that the command was recognised but
 * its arguments were not accepted, while none leaves the line to the caller.
 */
#include "core/composer/slash_resolver.h"

#include <QRegularExpression>

#include "core/utils/text/kaomoji.h"
#include "core/utils/text/text_basics.h"

namespace composer {

namespace {

const QRegularExpression &commandRe()
{
    // "^/(\S+)(?:\s+([\s\S]*))?$" with ECMAScript white space and end.
    static const QRegularExpression re(QStringLiteral("^/(") + text::nonSpaceClass() + QStringLiteral("+)(?:") +
                                       text::spaceClass() + QStringLiteral("+([\\s\\S]*))?\\z"));
    return re;
}

} // namespace

std::optional<SlashAction> resolveSlashCommand(const QString &rawLine, bool inChannel, bool canModerate)
{
    const QString line = text::trimmed(rawLine);
    const QRegularExpressionMatch m = commandRe().match(text::withValidUtf16(line));
    if (!m.hasMatch())
        return std::nullopt;
    // Only the name is lower-cased; the arguments keep their case because they can become message
    // text.
    const QString name = m.captured(1).toLower();
    const QString args = text::trimmed(m.captured(2));

    if (name == QLatin1String("style")) {
        if (args.isEmpty())
            return SlashStyleHelp{};
        return std::nullopt;
    }
    if (name == QLatin1String("roll")) {
        if (const auto spec = DiceRoller::parse(args))
            return SlashRoll{*spec};
        return SlashRefused{DiceRoller::parseFailureKey(args).value_or(QStringLiteral("roll_invalid_notation")), {}};
    }
    if (name == QLatin1String("spoiler")) {
        // "/spoiler hi" is sent as "||hi||"; without this test an empty argument would send four
        // bare bars.
        if (args.isEmpty())
            return SlashRefused{QStringLiteral("spoiler_empty"), {}};
        return SlashSend{QStringLiteral("||") + args + QStringLiteral("||")};
    }
    if (name == QLatin1String("tiphat"))
        return inChannel ? std::optional<SlashAction>(SlashTipHat{args}) : std::nullopt;
    if (name == QLatin1String("discord")) {
        if (!inChannel)
            return std::nullopt;
        const QString a = args.toLower();
        if (a.isEmpty() || a == QLatin1String("link"))
            return SlashDiscord{DiscordAction::link};
        if (a == QLatin1String("status"))
            return SlashDiscord{DiscordAction::status};
        if (a == QLatin1String("unlink"))
            return SlashDiscord{DiscordAction::unlink};
        // An unknown word ends here with none and does not reach the kaomoji or moderation steps.
        return std::nullopt;
    }
    if (name == QLatin1String("poll")) {
        if (!inChannel)
            return std::nullopt;
        const PollDraft poll = PollDraft::parse(args);
        // Only the upper limit is checked here, so a draft with no question or too few options
        // still passes.
        if (poll.options.size() > kMaxPollOptions)
            return SlashRefused{QStringLiteral("poll_too_many_options"),
                                {{QStringLiteral("max"), QString::number(kMaxPollOptions)}}};
        return SlashPoll{poll};
    }
    // Both remaining steps get the whole trimmed line, slash included, and not the split name and
    // arguments.
    if (const auto face = Kaomoji::rewriteIfMatch(line))
        return SlashSend{*face};
    if (canModerate)
        if (auto command = parseModerationCommand(line))
            return SlashModeration{std::move(*command)};
    return std::nullopt;
}

} // namespace composer
