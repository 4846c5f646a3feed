#pragma once
// The commands the composer's "/" list offers, in order: the built-in ones (the poll only when the
// host takes polls; the server commands and the moderation ones the permissions allow only in a
// channel), the text faces, then the bots' commands of a channel.
#include <QList>

#include "core/base/json.h"
#include "core/composer/bot_commands.h"

QList<composer::SlashCommand> slashCommandList(bool poll, bool dm, qint64 permissions, const Json &botCommands);
