#pragma once
// The built-in slash commands: a typed line becomes one SlashAction that tells the view what to
// do instead of sending the line, or none when the line is an ordinary message (or a bot command).
#include <QString>

#include <optional>
#include <variant>

#include "core/composer/moderation_commands.h"
#include "core/l10n/translations.h"
#include "core/utils/text/dice_roller.h"
#include "core/utils/text/poll_draft.h"

namespace composer {

constexpr int kMaxPollOptions = 10;

enum class DiscordAction { link, status, unlink };

struct SlashRefused
{
    QString key;
    i18n::Args args;
    bool operator==(const SlashRefused &) const = default;
};
struct SlashSend
{
    QString text;
    bool operator==(const SlashSend &) const = default;
};
struct SlashRoll
{
    DiceSpec spec;
    bool operator==(const SlashRoll &) const = default;
};
struct SlashPoll
{
    PollDraft poll;
    bool operator==(const SlashPoll &) const = default;
};
struct SlashTipHat
{
    QString target;
    bool operator==(const SlashTipHat &) const = default;
};
struct SlashStyleHelp
{
    bool operator==(const SlashStyleHelp &) const = default;
};
struct SlashDiscord
{
    DiscordAction action;
    bool operator==(const SlashDiscord &) const = default;
};
struct SlashModeration
{
    ParsedModerationCommand command;
    bool operator==(const SlashModeration &) const = default;
};

using SlashAction = std::variant<SlashRefused, SlashSend, SlashRoll, SlashPoll, SlashTipHat, SlashStyleHelp,
                                 SlashDiscord, SlashModeration>;

// /tiphat, /discord and /poll exist only `inChannel`; the moderation commands are read only with
// `canModerate` (the server checks the permission).
std::optional<SlashAction> resolveSlashCommand(const QString &line, bool inChannel = false, bool canModerate = false);

} // namespace composer
