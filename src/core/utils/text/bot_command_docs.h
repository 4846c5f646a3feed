#pragma once
// One-line descriptions of a bot's permissions and slash commands, for the bot details view and
// the user profile dialog. The option nouns are fixed English texts, as bots write their own
// descriptions in one language.
#include <QList>
#include <QString>

#include <vector>

#include "core/models/bot_command.h"
#include "core/utils/permissions/permissions.h"

namespace botdocs {

// The catalogue entries whose bit is set in `bits`, in catalogue order.
std::vector<permissions::PermissionInfo> grantedList(qint64 bits);

// "count: number, 1 to 10": the name, then the description (or a noun for the option's type)
// and the constraint (choices or integer bounds), those that are not empty joined by ", ".
QString optionSummary(const CommandOption &option);

// "/name <required> [optional]" in option order.
QString commandSignature(const BotCommand &command);

} // namespace botdocs
