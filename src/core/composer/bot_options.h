#pragma once
// The rules of the dialog that asks for a bot command's options: which control each option gets,
// what the dialog starts with, and the checks of "Run", which answer either the values to run the
// command with or one error per option.
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

#include "core/base/json.h"
#include "core/models/bot_command.h"

struct CommandTarget
{
    QString id;
    QString label;
    QString kind; // a channel's type; empty for members and roles
};

struct CommandOptionCatalog
{
    QList<CommandTarget> members;
    QList<CommandTarget> channels;
    QList<CommandTarget> roles;

    // user: the members; channel: the channels (only those of the option's channel types, or
    // without a type, when it names any); role: the roles; anything else: none.
    QList<CommandTarget> forOption(const CommandOption &option) const;
};

namespace bot_options {

enum class Control { toggle, picker, text };
Control controlFor(const CommandOption &option, const CommandOptionCatalog &catalog);

// "Between {min} and {max}" for an integer option with a bound (a missing bound left empty);
// empty otherwise.
QString rangeHint(const CommandOption &option);
// Whether typed text may stand in an integer field: only "-" and digits.
bool integerTextAllowed(const QString &text);

// What the user did with one option.
struct Input
{
    std::optional<bool> toggled; // a switch the user flipped, with its value
    QString pick;                // a picker's value; empty for none or "Leave empty"
    QString text;                // a text field as typed
};

struct Outcome
{
    Json values = Json::object();  // option name -> text, integer or bool; in option order
    QMap<QString, QString> errors; // option name -> translated error
    bool ok() const { return errors.isEmpty(); }
};

Outcome run(const BotCommand &command, const CommandOptionCatalog &catalog, const QMap<QString, Input> &inputs);

} // namespace bot_options
